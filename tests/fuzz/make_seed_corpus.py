#!/usr/bin/env python3
"""Writes the hand-made seed inputs of the fuzz targets into corpus/<target>/.

fuzz_module_<pair id> input, for every pair of the build's list (the text in
the pair's input encoding): two bytes of flag selector (little-endian), one byte L,
L script bytes, then the text. Selector bits, in order: SKIP_NUL,
ILLEGAL_REPLACE_CHARS, ILLEGAL_DISCARD, ILLEGAL_REPLACE_HEX,
ILLEGAL_RESTORE_HEX, NON_ID_DISCARD, NON_ID_REPLACE_HEX, NON_ID_RESTORE_HEX,
NON_ID_TRANSLITERATE, 0x10, 0x8000. Script operations (first byte % 8):
0-2 convert (piece, room), 3 plain reset, 4 flushing reset (room),
5 control (request + 1, value), 6 one-shot (length, start, room, flags x2),
7 reopen.

fuzz_levels input: byte 0 = 1 for one-shot mode (else 0), then the pair's
name (as "BIG5+%UTF-8") and a NUL byte, then the layout of the module
targets (selector, L, script, text). Script operations (first byte % 4):
0-1 convert (more input, room), 2 flushing reset (room), 3 plain reset. Its
texts are long enough for the block paths of the run kernels: the bundled
samples, text made from a fixed seed, and blocks that end inside a
character. Every pair of the build's list (the big5p_add_pair lines of
modules/CMakeLists.txt) gets seeds, named after the pair, so that adding a
pair changes no other pair's seeds.

fuzz_converter input: byte 0 = policy (0 none, 1 discard, 2 "?", 3 hex) plus
restoration (0, 1 IL, 2 NI, 3 both) times 4, plus 16 for UCS-2BE to BIG5+
and 32 for --translit; bytes 1-2 = block size - 1 (little-endian); byte 3 =
where the output starts to refuse data, in units of 37 bytes (0: never);
then the text.

fuzz_converter_system input: byte 0 = the source encoding's index in
SYSTEM_ENCODINGS (the table of fuzz_converter_system.cpp), byte 1 = policy
(0 none, 1 -c, 2 --replace, 3 --replace-hex) plus 4 for --translit, byte 2 =
block size - 1; then the text in that encoding.

fuzz_gconv input: see gconv_seeds.py.

Files whose names start with "seed-" are rewritten by this script;
reproducers of findings keep other names and are never touched. With
--check it writes nothing and fails if a committed seed differs from what it
would write (a test runs it).
"""
import pathlib
import re
import struct
import sys

import gconv_seeds

HERE = pathlib.Path(__file__).resolve().parent

DISCARD, CHARS, HEX, IL, NI, SKIP = 1 << 2, 1 << 1, 1 << 3, 1 << 4, 1 << 7, 1 << 0
NON_ID_DISCARD, NON_ID_HEX, TRANSLIT = 1 << 5, 1 << 6, 1 << 8

TEXTS = {
    "ascii": b"Hello, world.\n",
    "big5": bytes.fromhex("A440 A4A4 A4E5 A140 A1B1 A244 C6A1 C77B F9FE"),
    "extension": bytes.fromhex("8140 817E 8180 818F 81FE 8E40 A040 A0FC A3E1 C7F3 C8FE 8480 FEA0"),
    "replacement-cells": bytes.fromhex("817F FEFE 8440 FAA1 A0FD"),
    "illegal-first": bytes.fromhex("41 80 42 FF 43"),
    "illegal-trail": bytes.fromhex("A40A A4FF A400 A43F 41"),
    "trail-edges": bytes.fromhex("A440 A47E A47F A480 A4A0 A4A1 A4FE"),
    "truncated": bytes.fromhex("41 A440 A4"),
    "nul": bytes.fromhex("41 00 42 00"),
    "il-strings": b"IL--41IL--4aIL--4GNI--42IIL--41IL--414il--41",
    "il-truncated": b"AIL-",
    "mixed": b"A" + bytes.fromhex("A440 80 8140") + b"IL--80" + bytes.fromhex("A40A FF 817F 00 A4"),
}


def ucs2be(text):
    return text.encode("utf-16-be")


UCS2BE_TEXTS = {
    "ascii": ucs2be("Hello, world.\n"),
    "big5": bytes.fromhex("4E00 4E01 3000 FF01 2554 5341 55C0"),
    "unwritable": bytes.fromhex("00E9 0100 AC00 FFFD FEFF 0041"),
    "substitutes": bytes.fromhex("2F00 F900 00A0 2126 FF21 3380"),
    "illegal": bytes.fromhex("0041 D800 0042 DFFF FFFE FFFF 0043"),
    "odd-end": bytes.fromhex("0041 4E00 4E"),
    "nul": bytes.fromhex("0041 0000 0042 0000"),
    "il-strings": ucs2be("IL--41IL--4aIL--4GNI--42IIL--41IL--414il--41"),
    "il-truncated": ucs2be("AIL-") + b"\x00",
    "mixed": ucs2be("A") + bytes.fromhex("4E00 00E9 D800 2F00") + ucs2be("NI--E9") + bytes.fromhex("FFFD 0000 41"),
}

UTF8_TEXTS = {
    "ascii": "Hello, world.\n".encode(),
    "big5": "一丁\u3000！╔卅嗀".encode(),
    "extension": bytes.fromhex("E4B880 E4B881 E4B883 F0A08080"),
    "unwritable": "é\u0100가\ufffd\ufeff\ufffe\uffffA".encode(),
    "beyond-bmp": "\U0001F600\U0002F800\U0001D400\U0010FFFFA".encode(),
    "substitutes": "⼀豈\u00a0Ω！㎀".encode(),
    "ill-formed": bytes.fromhex("41 C0 80 42 E4 B8 41 ED A0 80 F4 90 80 80 F0 9F 98 41 FF 80 BF F5"),
    "boundaries": bytes.fromhex("7F C280 DFBF E0A080 EFBFBF F0908080 F48FBFBF E09F80 F08F8080"),
    "odd-end": "A一".encode() + bytes.fromhex("F0 9F 98"),
    "nul": b"A\0B\0",
    "il-strings": b"IL--41IL--4aIL--4GNI--42IIL--41IL--414il--41",
    "il-truncated": b"AIL-" + bytes.fromhex("E4"),
    "mixed": "A一é".encode() + bytes.fromhex("ED A0 80") + "⼀NI--C3NI--A9\U0001F600".encode() + bytes.fromhex("00 E4 B8"),
}

# Scripts (bytes): whole text at once; many small pieces with small rooms;
# resets, control requests and one-shot calls in between.
SCRIPTS = {
    "whole": b"",
    "pieces": bytes([0, 1, 1, 1, 1, 3, 2, 2, 5, 0, 3, 0, 5, 7, 1, 4, 0]),
    "rooms-0-to-3": bytes([0, 4, 0, 0, 4, 1, 0, 4, 2, 0, 4, 3, 1, 255, 255]),
    "resets": bytes([0, 3, 2, 3, 11, 4, 0, 12, 3, 0, 3, 255, 4, 255]),
    "controls": bytes([5, 2, 0, 5, 5, 1, 5, 3, 0, 5, 0, 0, 5, 9, 0, 5, 6, 1, 0, 40, 255,
                       5, 5, 0x00, 0x80, 5, 8, 0, 5, 4, 0]),
    "one-shot": bytes([6, 40, 0, 255, 0, 0, 6, 40, 0, 255, 3, 0, 6, 3, 0, 3, 2, 0, 6, 10, 1, 255, 1, 0]),
    "reopen": bytes([0, 3, 255, 7, 0, 3, 255, 15, 0, 40, 255]),
}

SEEDS = [
    ("ascii", 0, "whole"), ("ascii", 0, "pieces"),
    ("big5", 0, "whole"), ("big5", 0, "rooms-0-to-3"),
    ("extension", 0, "pieces"), ("replacement-cells", 0, "whole"),
    ("illegal-first", 0, "whole"), ("illegal-first", DISCARD, "pieces"),
    ("illegal-first", CHARS, "rooms-0-to-3"), ("illegal-first", HEX, "pieces"),
    ("illegal-trail", HEX, "rooms-0-to-3"), ("illegal-trail", DISCARD | CHARS | HEX, "whole"),
    ("trail-edges", 0, "pieces"), ("truncated", 0, "pieces"), ("truncated", CHARS, "one-shot"),
    ("nul", SKIP, "one-shot"), ("nul", 0, "one-shot"),
    ("il-strings", IL, "pieces"), ("il-strings", NI, "whole"), ("il-strings", IL | NI, "rooms-0-to-3"),
    ("il-truncated", IL, "resets"), ("il-truncated", IL, "controls"),
    ("mixed", HEX, "controls"), ("mixed", IL | HEX, "reopen"), ("mixed", 0, "resets"),
]

UCS2BE_SEEDS = [
    ("ascii", 0, "pieces"), ("big5", 0, "rooms-0-to-3"), ("unwritable", 0, "whole"),
    ("unwritable", NON_ID_DISCARD, "pieces"), ("unwritable", NON_ID_HEX, "rooms-0-to-3"),
    ("substitutes", TRANSLIT, "pieces"), ("substitutes", TRANSLIT | NON_ID_HEX, "whole"),
    ("illegal", 0, "whole"), ("illegal", HEX, "pieces"), ("illegal", DISCARD | CHARS, "one-shot"),
    ("odd-end", 0, "pieces"), ("odd-end", CHARS, "one-shot"), ("nul", SKIP, "one-shot"),
    ("il-strings", IL | NI, "pieces"), ("il-truncated", IL, "resets"),
    ("mixed", HEX | NON_ID_HEX, "controls"), ("mixed", IL | NI | NON_ID_HEX, "reopen"),
]

UTF8_SEEDS = [
    ("ascii", 0, "pieces"), ("big5", 0, "rooms-0-to-3"), ("extension", 0, "pieces"),
    ("unwritable", 0, "whole"), ("unwritable", NON_ID_DISCARD, "pieces"),
    ("unwritable", NON_ID_HEX, "rooms-0-to-3"), ("beyond-bmp", NON_ID_HEX, "pieces"),
    ("beyond-bmp", TRANSLIT, "rooms-0-to-3"), ("substitutes", TRANSLIT, "pieces"),
    ("substitutes", TRANSLIT | NON_ID_HEX, "whole"), ("ill-formed", 0, "whole"),
    ("ill-formed", HEX, "pieces"), ("ill-formed", HEX | NON_ID_HEX, "rooms-0-to-3"),
    ("ill-formed", DISCARD | CHARS, "one-shot"), ("boundaries", HEX, "pieces"),
    ("odd-end", 0, "pieces"), ("odd-end", CHARS, "one-shot"), ("nul", SKIP, "one-shot"),
    ("il-strings", IL | NI, "pieces"), ("il-truncated", IL, "resets"),
    ("mixed", HEX | NON_ID_HEX, "controls"), ("mixed", IL | NI | NON_ID_HEX, "reopen"),
]

# (text, policy, restoration, block size, refusal point)
CONVERTER_SEEDS = [
    ("ascii", 0, 0, 4096, 0), ("big5", 0, 0, 1, 0), ("extension", 0, 0, 3, 0),
    ("illegal-first", 0, 0, 2, 0), ("illegal-first", 1, 0, 1, 0), ("illegal-trail", 2, 0, 1, 0),
    ("illegal-trail", 3, 0, 5, 0), ("trail-edges", 3, 0, 2, 0), ("truncated", 2, 0, 2, 0),
    ("nul", 0, 0, 1, 0), ("il-strings", 0, 1, 4, 0), ("il-strings", 3, 3, 1, 0),
    ("il-truncated", 0, 1, 2, 0), ("mixed", 3, 0, 7, 1), ("mixed", 1, 2, 3, 0),
    ("big5", 0, 0, 64, 1), ("truncated", 3, 0, 2, 0),
]

# The same for UCS-2BE to BIG5+: (text, policy, restoration, translit, block
# size, refusal point)
CONVERTER_UCS2BE_SEEDS = [
    ("big5", 0, 0, 0, 3, 0), ("unwritable", 0, 0, 0, 4, 0), ("unwritable", 1, 0, 0, 1, 0),
    ("unwritable", 3, 0, 0, 5, 0), ("substitutes", 0, 0, 1, 2, 0), ("substitutes", 2, 0, 1, 7, 0),
    ("illegal", 3, 0, 0, 3, 0), ("odd-end", 3, 0, 0, 2, 0), ("il-strings", 0, 3, 0, 3, 0),
    ("mixed", 3, 3, 1, 5, 0), ("mixed", 1, 1, 0, 1, 1),
]

# The order of the table in fuzz_converter_system.cpp.
SYSTEM_ENCODINGS = ["UTF-16", "UTF-16LE", "UTF-32BE", "UTF-8", "CP1258", "CP1255", "TCVN5712-1",
                    "BIG5-HKSCS", "ISO-2022-JP", "SHIFT_JIS", "GB18030", "EUC-KR", "UTF-7"]

# (name, encoding, text, policy, translit, block size)
SYSTEM_SEEDS = [
    ("utf16-bom", "UTF-16", bytes.fromhex("FFFE 4100 004E 00DC 4200 3DD8 00DE 43"), 1, 0, 1),
    ("utf16-be-bom", "UTF-16", bytes.fromhex("FEFF 0041 D800 4E00 DC00 0042"), 3, 0, 3),
    ("utf16le-surrogates", "UTF-16LE", bytes.fromhex("4100 00DC 004E 00D8 4200 3DD8 00DE"), 2, 0, 2),
    ("utf16le-odd-end", "UTF-16LE", bytes.fromhex("4100 004E 42"), 3, 0, 1),
    ("utf32be-beyond", "UTF-32BE", bytes.fromhex("00000041 00110000 00004E00 0001F600 0000D800 00000042"), 3, 0, 5),
    ("utf32be-strict", "UTF-32BE", bytes.fromhex("00000041 00004E00 0000FFFE 00000042"), 0, 0, 4),
    ("utf8-mixed", "UTF-8", "A一é⼀😀".encode() + bytes.fromhex("C0 80 E4 B8 41 ED A0 80 F4 90 80 80 E4"), 3, 1, 2),
    ("utf8-discard", "UTF-8", "A一é⼀😀".encode() + bytes.fromhex("C0 80 E4 B8 41 FF"), 1, 1, 1),
    ("cp1258-held", "CP1258", bytes.fromhex("61 41 CC C3 CC 7A 78 79 C3"), 3, 0, 1),
    ("cp1258-illegal", "CP1258", bytes.fromhex("61 62 81 CC 63 41"), 1, 0, 2),
    ("cp1258-strict", "CP1258", bytes.fromhex("61 62 81 63"), 0, 0, 1),
    ("cp1255-held", "CP1255", bytes.fromhex("78 E0 C8 E9 41 CA FF"), 2, 1, 1),
    ("tcvn-held", "TCVN5712-1", bytes.fromhex("78 41 B0 61 C3 7A 41"), 3, 0, 3),
    ("hkscs", "BIG5-HKSCS", bytes.fromhex("A440 8862 8864 88A3 88A5 41 FF A4"), 3, 0, 1),
    ("hkscs-discard", "BIG5-HKSCS", bytes.fromhex("A440 8862 8864 41 80 8840"), 1, 1, 2),
    ("iso2022jp", "ISO-2022-JP", bytes.fromhex("41 1B2442 3021 3022 1B2842 42 1B2442 30 1B2842"), 3, 0, 1),
    ("iso2022jp-illegal", "ISO-2022-JP", bytes.fromhex("1B2442 3021 7F7F 1B2849 41 1B2842 43 8E"), 1, 0, 3),
    ("shift-jis", "SHIFT_JIS", bytes.fromhex("41 889F 82A0 A1 FF 81 7F 88"), 2, 0, 1),
    ("gb18030", "GB18030", bytes.fromhex("41 D2BB 8139EF30 9530 8232 81308130 FF 81"), 3, 1, 2),
    ("gb18030-strict", "GB18030", bytes.fromhex("41 D2BB 9032 8336 42"), 0, 0, 3),
    ("euc-kr", "EUC-KR", bytes.fromhex("41 B0A1 C7D1 A1A1 FF B0"), 1, 0, 1),
    ("utf7", "UTF-7", b"A+AGEAYg-B+2D3eAA-C+ZeVnLIqe-+-+AG", 3, 0, 2),
]


def system_seeds():
    files = {}
    for name, encoding, text, policy, translit, block in SYSTEM_SEEDS:
        header = bytes([SYSTEM_ENCODINGS.index(encoding), policy | translit << 2, block - 1])
        files[f"seed-{name}-p{policy}-t{translit}-b{block}"] = header + text
    return files


# --- fuzz_levels -------------------------------------------------------------

SAMPLES = HERE.parent.parent / "samples"


class Lcg:
    """Numbers from a fixed seed, the same on every Python."""

    def __init__(self, seed):
        self.state = seed

    def below(self, n):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        return (self.state >> 33) % n


def big5p_text(seed, length):
    """ASCII runs and pairs (common ideographs, any lead and trail byte)."""
    r = Lcg(seed)
    out = bytearray()
    while len(out) < length:
        kind = r.below(8)
        if kind < 2:
            out += bytes(0x20 + r.below(0x5F) for _ in range(1 + r.below(70 if kind == 0 else 6)))
        elif kind == 2:
            out += bytes([0x81 + r.below(0x7E), 0x40 + r.below(0xBF)])
        else:
            out += bytes([0xA4 + r.below(0x20), 0x40 + r.below(0xBF)])
    return bytes(out)


def ucs2be_text(seed, units):
    """ASCII runs and characters of the CJK block and of other scripts."""
    r = Lcg(seed)
    out = []
    while len(out) < units:
        kind = r.below(8)
        if kind < 2:
            out += [0x20 + r.below(0x5F) for _ in range(1 + r.below(70 if kind == 0 else 6))]
        elif kind == 2:
            out.append([0x00E9, 0x0391, 0x3000, 0xFF01, 0x2554, 0xAC00, 0xFFFD][r.below(7)])
        else:
            out.append(0x4E00 + r.below(0x5000))
    return b"".join(struct.pack(">H", u) for u in out)


def utf8_text(seed, length):
    """The same characters as UTF-8, now and then one beyond the BMP."""
    r = Lcg(seed)
    out = bytearray()
    while len(out) < length:
        kind = r.below(10)
        if kind < 3:
            out += bytes(0x20 + r.below(0x5F) for _ in range(1 + r.below(70 if kind == 0 else 6)))
        elif kind == 3:
            out += chr([0x00E9, 0x0391, 0x00D7, 0x1F600, 0xFFFD][r.below(5)]).encode()
        else:
            out += chr(0x4E00 + r.below(0x5000)).encode()
    return bytes(out)


def block_ends_in_lead():
    """A block of ASCII and pairs whose last byte is a lead byte, for each
    place a block can start at."""
    return b"".join(b"a" * a + bytes.fromhex("A4A1") * 31 + bytes.fromhex("A4") + b"\0"
                    for a in range(16, 20))


def level_pairs():
    """The build's pairs, (from, to), in the order of their lines."""
    lines = (HERE.parent.parent / "modules" / "CMakeLists.txt").read_text().splitlines()
    return [tuple(m.groups()) for m in
            (re.match(r"big5p_add_pair\((\S+) (\S+)[ )]", line) for line in lines) if m]


# Python's codec for each Unicode form the modules read beside UCS-2BE and
# UTF-8; the forms that honour a byte-order mark read big-endian without one.
PYTHON_CODECS = {
    "UCS-2LE": "utf-16-le", "UTF-16": "utf-16-be", "UTF-16BE": "utf-16-be",
    "UTF-16LE": "utf-16-le", "UTF-32": "utf-32-be", "UTF-32BE": "utf-32-be",
    "UTF-32LE": "utf-32-le",
}


def unicode_form_texts(form):
    """The UTF-8 texts in another Unicode form, with units it cannot read."""
    codec = PYTHON_CODECS[form]
    bmp_only = form.startswith("UCS-2")
    wide = form.startswith("UTF-32")
    def enc(text):
        if bmp_only:
            text = "".join(c if ord(c) < 0x10000 else "\ufffd" for c in text)
        return text.encode(codec)
    little = codec.endswith("le")
    def unit(value):
        return value.to_bytes(4 if wide else 2, "little" if little else "big")
    sample = (SAMPLES / "sample.utf8").read_bytes().decode()
    texts = {
        "sample": enc(sample),
        "mixed": enc(utf8_text(1, 700).decode()),
        "ascii": enc("The quick brown fox jumps over the lazy dog. " * 8),
        "odd-units": enc(utf8_text(2, 200).decode()) + unit(0xD800) + enc(utf8_text(3, 200).decode())
        + unit(0xDC00) + unit(0x110000 if wide else 0xFFFF) + enc(utf8_text(4, 100).decode())
        + unit(0x4E00)[:-1],
        "short-mixed": enc(UTF8_TEXTS["mixed"].decode("utf-8", "replace")),
    }
    if form in ("UTF-16", "UTF-32"):  # a little-endian mark, then little-endian text
        texts["marked-little"] = ("\ufeff" + sample).encode(codec.replace("be", "le"))
    return texts


def level_texts(form):
    """{text name: bytes}: the level seeds' texts in the input encoding form."""
    if form == "BIG5+":
        return {
            "sample": (SAMPLES / "sample.big5p").read_bytes(),
            "mixed": big5p_text(1, 600),
            "ascii": b"The quick brown fox jumps over the lazy dog. " * 8,
            "ends-in-lead": bytes.fromhex("61") * 18 + bytes.fromhex("A4A1") * 31
            + bytes.fromhex("A4"),
            "block-ends-in-lead": block_ends_in_lead(),
            "odd-bytes": big5p_text(2, 200) + bytes.fromhex("80") + big5p_text(3, 150)
            + bytes.fromhex("A439") + big5p_text(4, 150) + b"\0" + big5p_text(5, 100) + b"IL--A4",
            "short-mixed": TEXTS["mixed"],
        }
    if form == "UCS-2BE":
        return {
            "sample": (SAMPLES / "sample.ucs2be").read_bytes(),
            "mixed": ucs2be_text(1, 400),
            "ascii": ucs2be("The quick brown fox jumps over the lazy dog. " * 8),
            "odd-units": ucs2be_text(2, 100) + bytes.fromhex("D800") + ucs2be_text(3, 100)
            + bytes.fromhex("0000") + ucs2be_text(4, 100) + bytes.fromhex("2F00 4E"),
            "short-mixed": UCS2BE_TEXTS["mixed"],
        }
    if form == "UTF-8":
        return {
            "sample": (SAMPLES / "sample.utf8").read_bytes(),
            "mixed": utf8_text(1, 700),
            "ascii": b"The quick brown fox jumps over the lazy dog. " * 8,
            "ill-formed": utf8_text(2, 200) + bytes.fromhex("E4B8") + utf8_text(3, 200)
            + bytes.fromhex("EDA080") + utf8_text(4, 100) + bytes.fromhex("E4"),
            "short-mixed": UTF8_TEXTS["mixed"],
        }
    return unicode_form_texts(form)


LEVEL_SCRIPTS = {
    "whole": b"",
    "pieces": bytes([0, 40, 255, 1, 70, 255, 0, 100, 30, 0, 200, 255, 2, 255, 0, 255, 255]),
    "small-rooms": bytes([0, 255, 3, 1, 0, 7, 0, 0, 20, 0, 0, 60, 3, 0, 255, 255, 0, 255, 1]),
    "resets": bytes([0, 100, 255, 2, 3, 3, 0, 255, 255, 2, 255, 0, 255, 90]),
}

# (text, selector, script, one-shot) for every pair.
LEVEL_SEEDS = [
    ("sample", 0, "whole", 0), ("sample", 0, "pieces", 1), ("mixed", 0, "whole", 0),
    ("mixed", HEX, "small-rooms", 0), ("mixed", IL | NI, "pieces", 0), ("ascii", 0, "pieces", 0),
    ("short-mixed", HEX | NON_ID_HEX, "resets", 0), ("short-mixed", DISCARD, "whole", 1),
]
# Seeds of the texts of one input encoding or another, where it has them.
LEVEL_OWN_SEEDS = [
    ("ends-in-lead", 0, "whole", 0), ("block-ends-in-lead", SKIP, "pieces", 0),
    ("odd-bytes", HEX, "whole", 0), ("odd-bytes", IL, "small-rooms", 1),
    ("odd-units", HEX | NON_ID_HEX, "whole", 0), ("odd-units", TRANSLIT, "pieces", 0),
    ("ill-formed", HEX | NON_ID_HEX, "whole", 0), ("ill-formed", CHARS, "pieces", 1),
    ("marked-little", 0, "pieces", 0),
]


def level_seeds():
    files = {}
    for source, target in level_pairs():
        texts = level_texts(source)
        name = f"{source}%{target}"
        for text, selector, script, one_shot in LEVEL_SEEDS + LEVEL_OWN_SEEDS:
            if text not in texts:
                continue
            body = LEVEL_SCRIPTS[script]
            data = (bytes([one_shot]) + name.encode() + b"\0"
                    + struct.pack("<HB", selector, len(body)) + body + texts[text])
            files[f"seed-{source}-to-{target}-{text}-{selector:x}-{script}"
                  f"{'-one-shot' if one_shot else ''}"] = data
    return files


def module_seeds(texts, seeds):
    """{file name: bytes} of a module target's seeds."""
    files = {}
    for text, selector, script in seeds:
        body = SCRIPTS[script]
        files[f"seed-{text}-{selector:x}-{script}"] = (
            struct.pack("<HB", selector, len(body)) + body + texts[text])
    return files


def converter_seeds():
    files = {}
    for text, policy, restoration, block, refusal in CONVERTER_SEEDS:
        data = struct.pack("<BHB", policy | restoration << 2, block - 1, refusal) + TEXTS[text]
        files[f"seed-{text}-p{policy}-r{restoration}-b{block}-s{refusal}"] = data
    for text, policy, restoration, translit, block, refusal in CONVERTER_UCS2BE_SEEDS:
        selector = policy | restoration << 2 | 16 | translit << 5
        data = struct.pack("<BHB", selector, block - 1, refusal) + UCS2BE_TEXTS[text]
        name = f"seed-ucs2be-{text}-p{policy}-r{restoration}-t{translit}-b{block}-s{refusal}"
        files[name] = data
    return files


def codec_ids():
    """{codec name: id}, from the codecs' registrations."""
    text = (HERE.parent.parent / "encodings" / "CMakeLists.txt").read_text()
    return dict(re.findall(r"^big5p_codec\((\S+) ID (\S+)", text, re.M))


def form_module_texts(form):
    """The UTF-8 module texts in another Unicode form, with its odd units."""
    texts = {name: text for name, text in unicode_form_texts(form).items()
             if name in ("odd-units", "marked-little")}
    codec = PYTHON_CODECS[form]
    for name, text in UTF8_TEXTS.items():
        decoded = text.decode("utf-8", "replace")
        if form.startswith("UCS-2"):
            decoded = "".join(c if ord(c) < 0x10000 else "\ufffd" for c in decoded)
        texts[name] = decoded.encode(codec)
    return texts


def module_target_seeds(source):
    """{file name: bytes} of the module target of a pair from source."""
    if source == "BIG5+":
        return module_seeds(TEXTS, SEEDS)
    if source == "UCS-2BE":
        return module_seeds(UCS2BE_TEXTS, UCS2BE_SEEDS)
    if source == "UTF-8":
        return module_seeds(UTF8_TEXTS, UTF8_SEEDS)
    texts = form_module_texts(source)
    seeds = [seed for seed in UTF8_SEEDS if seed[0] in texts] + [
        ("odd-units", 0, "whole"), ("odd-units", HEX, "pieces"),
        ("odd-units", DISCARD | CHARS, "one-shot"), ("marked-little", 0, "pieces")]
    return module_seeds(texts, [seed for seed in seeds if seed[0] in texts])


def every_seed():
    """{target: {file name: bytes}}."""
    ids = codec_ids()
    seeds = {f"fuzz_module_{ids[source]}_{ids[target]}": module_target_seeds(source)
             for source, target in level_pairs()}
    seeds.update({
        "fuzz_converter": converter_seeds(),
        "fuzz_levels": level_seeds(),
        "fuzz_converter_system": system_seeds(),
        "fuzz_gconv": gconv_seeds.seeds(
            {name: TEXTS[name] for name in ("ascii", "big5", "extension", "replacement-cells",
                                            "illegal-trail", "truncated", "mixed")},
            big5p_text(29, 3000)),
    })
    return seeds


def seed_group(target, name):
    """What a seed belongs to: its pair's in fuzz_levels, else its target."""
    if target == "fuzz_levels":
        for source, dest in level_pairs():
            if name.startswith(f"seed-{source}-to-{dest}-"):
                return f"{source}%{dest}"
    return target


def stale_files():
    """The committed seed files that differ from what this script writes. A
    pair that has no seeds committed yet (a pair just added to the list) is
    not stale: its targets start from no seeds until this script is run."""
    stale = []
    for target, files in every_seed().items():
        folder = HERE / "corpus" / target
        committed = {p.name: p.read_bytes() for p in folder.glob("seed-*")}
        seeded = {seed_group(target, name) for name in committed}
        for name in sorted(set(files) | set(committed)):
            if name not in committed and seed_group(target, name) not in seeded:
                continue
            if files.get(name) != committed.get(name):
                stale.append(f"{target}/{name}")
    return stale


def main():
    if sys.argv[1:] == ["--check"]:
        stale = stale_files()
        for name in stale:
            print(f"stale seed: {name} (run tests/fuzz/make_seed_corpus.py)")
        sys.exit(1 if stale else 0)
    for target, files in every_seed().items():
        out = HERE / "corpus" / target
        out.mkdir(parents=True, exist_ok=True)
        for old in out.glob("seed-*"):
            old.unlink()
        for name, data in files.items():
            (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
