"""The seeds of fuzz_gconv, written by make_seed_corpus.py.

Input: two bytes of selector (little-endian; the low byte is the chain's
index in CHAINS, bit 8 adds //IGNORE, bit 9 //TRANSLIT, and bits 10 and 11
together repeat the text to 20000 bytes), one byte L, L
script bytes (operations of two bytes a, b: a % 4 of 0 or 1 is a call with
b + 256 * (a >> 2 & 1) bytes of room and a >> 4 bytes of canary, 2 delivers
b + 1 + 256 * (a >> 2 & 3) more bytes of the text, 3 is a reset, plain when
a & 4, else flushing with b bytes of room, given a pointer to NULL as input
when a & 8), then the text.
"""
import struct

# The order of the table in fuzz_gconv.cpp.
CHAINS = [("BIG5PLUS", "UTF-8"), ("BIG5PLUS", "UTF-16LE"), ("BIG5PLUS", "ISO-8859-1"),
          ("BIG5PLUS", "WCHAR_T"), ("UTF-8", "BIG5PLUS"), ("UTF-16LE", "BIG5PLUS"),
          ("ISO-8859-1", "BIG5PLUS"), ("WCHAR_T", "BIG5PLUS"), ("BIG5PLUS", "BIG5PLUS")]

IGNORE, TRANSLIT, LONG = 1, 2, 12


def call(room, canary=0):
    return bytes([(room >> 8 & 1) << 2 | canary << 4, room & 0xFF])


def deliver(count):
    return bytes([2 | ((count - 1) >> 8 & 3) << 2, (count - 1) & 0xFF])


PLAIN_RESET = bytes([7, 0])
NULL_INPUT_RESET = bytes([11, 4])


def flushing_reset(room):
    return bytes([3, room])


SCRIPTS = {
    # A byte at a time into rooms of 0 to 5 bytes, a canary after each.
    "bytewise": b"".join(deliver(1) + call(room, 1 + room) for room in range(6)),
    # Everything at once, then rooms of 0 to 9 bytes with resets between.
    "rooms": deliver(1024) + b"".join(call(room, 3) for room in range(10)) + PLAIN_RESET +
             flushing_reset(2) + call(300, 15),
    # Three bytes at a time, rooms just short of a character and a reset.
    "threes": deliver(3) + call(3) + call(1) + flushing_reset(0) + deliver(3) + call(7, 2) +
              PLAIN_RESET + call(2) + NULL_INPUT_RESET,
}


def utf16le(s):
    return s.encode("utf-16-le")


def wchar(units):
    return b"".join(struct.pack("<I", u) for u in units)


UNICODE_TEXT = "A一丁 ⼀㈲é\u00a0Ω😀\ufffd\u2f800\n"


def source_texts():
    """{chain index: {text name: bytes}} for the chains into BIG5PLUS."""
    return {
        4: {
            "text": UNICODE_TEXT.encode(),
            "illegal": b"A" + bytes.fromhex("C0 80 E4 B8 41 ED A0 80 F4 90 80 80 FF 80") + b"B",
            "truncated": "一A".encode() + bytes.fromhex("E4 B8"),
        },
        5: {
            "text": utf16le(UNICODE_TEXT),
            "surrogates": bytes.fromhex("4100 00DC 004E 00D8 4200 3DD8 00DE"),
            "odd-end": bytes.fromhex("4100 004E 42"),
        },
        6: {"latin1": bytes.fromhex("41 E9 A0 B5 BC 00 FF 0A")},
        7: {
            "units": wchar([0x41, 0x4E00, 0xD800, 0x110000, 0xFFFFFFFF, 0x3232, 0x2F00, 0xE9]),
            "odd-end": wchar([0x41, 0x4E00]) + bytes.fromhex("00 4E 00"),
        },
    }


def seeds(big5p_texts, long_big5p):
    """{file name: bytes}, from BIG5+ texts (for the chains from BIG5PLUS)
    and a longer BIG5+ text."""
    few = ("big5", "replacement-cells", "illegal-trail", "mixed")
    texts = {0: dict(big5p_texts, long=long_big5p)}
    for index in (1, 2, 3, 8):
        texts[index] = {name: big5p_texts[name] for name in few}
    texts.update(source_texts())
    script_names = list(SCRIPTS)
    files = {}
    n = 0
    for index, named in texts.items():
        frm, to = CHAINS[index]
        for text_name, text in named.items():
            for policy in (0, IGNORE, TRANSLIT, IGNORE | TRANSLIT):
                script_name = script_names[n % len(script_names)]
                n += 1
                script = SCRIPTS[script_name]
                data = struct.pack("<HB", index | policy << 8, len(script)) + script + text
                files[f"seed-{frm}-{to}-{text_name}-p{policy}-{script_name}"] = data
    # Repeated texts, through several of the C library's intermediate
    # buffers: (chain, text, policy).
    long_seeds = [(0, "big5", 0), (0, "mixed", IGNORE), (1, "illegal-trail", IGNORE),
                  (2, "big5", TRANSLIT), (2, "mixed", IGNORE | TRANSLIT), (8, "mixed", IGNORE),
                  (4, "text", TRANSLIT), (4, "illegal", IGNORE), (5, "surrogates", IGNORE),
                  (7, "units", IGNORE | TRANSLIT)]
    for index, text_name, policy in long_seeds:
        frm, to = CHAINS[index]
        script_name = script_names[n % len(script_names)]
        n += 1
        script = SCRIPTS[script_name]
        selector = index | (policy | LONG) << 8
        data = struct.pack("<HB", selector, len(script)) + script + texts[index][text_name]
        files[f"seed-{frm}-{to}-{text_name}-p{policy}-long-{script_name}"] = data
    return files
