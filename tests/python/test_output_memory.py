"""The memory of large results: pages are populated a stretch ahead of the
writer, including after the result's room moves (a wider kind, a handler's
replacements making it grow), and the result's memory never asks for
transparent huge pages, whose faults can wait for the kernel to compact
memory."""
import codecs
import pathlib
import sys

import pytest

import big5plus  # noqa: F401  (registers the codec)

MIB = 1 << 20
CJK = "\u4e2d\u6587\u8488"  # 中文蒈
CJK_BYTES = CJK.encode("big5plus")


def grow(exc):
    """A replacement far longer than what it replaces, so that the room the
    result started with is too small and moves."""
    return CJK * (MIB // 2), exc.end


codecs.register_error("test.memory_grow", grow)

# (id, parts of the input, handler): the whole input decodes or encodes to
# the parts converted one by one.
DECODE_CASES = [
    ("ascii_then_two_byte_kind", [b"a" * (3 * MIB), CJK_BYTES * MIB], "strict"),
    ("latin1_then_two_byte_kind", [b"\xa1\xb1" * MIB, CJK_BYTES * MIB], "strict"),
    ("handler_grows_the_room", [CJK_BYTES * MIB, b"\x80", CJK_BYTES * MIB], "test.memory_grow"),
]
ENCODE_CASES = [
    ("handler_grows_the_room", [CJK * MIB, "\u00e9", CJK * MIB], "test.memory_grow"),
    ("ascii_and_two_bytes", ["a" * (3 * MIB), CJK * MIB], "strict"),
]


@pytest.mark.parametrize("parts, handler", [c[1:] for c in DECODE_CASES],
                         ids=[c[0] for c in DECODE_CASES])
def test_decode_over_many_stretches_equals_the_parts(parts, handler):
    expected = "".join(p.decode("big5plus", handler) for p in parts)
    assert b"".join(parts).decode("big5plus", handler) == expected


@pytest.mark.parametrize("parts, handler", [c[1:] for c in ENCODE_CASES],
                         ids=[c[0] for c in ENCODE_CASES])
def test_encode_over_many_stretches_equals_the_parts(parts, handler):
    expected = b"".join(p.encode("big5plus", handler) for p in parts)
    assert "".join(parts).encode("big5plus", handler) == expected


def mapping_flags(address):
    """The VmFlags of the mapping of this process that holds address."""
    smaps = pathlib.Path("/proc/self/smaps")
    if not smaps.exists():
        pytest.skip("no /proc/self/smaps on this system")
    inside = False
    for line in smaps.read_text().splitlines():
        head = line.split()[0]
        if "-" in head and ":" not in head:
            start, end = (int(x, 16) for x in head.split("-"))
            inside = start <= address < end
        elif inside and line.startswith("VmFlags:"):
            return line.split()[1:]
    pytest.fail(f"no mapping holds {address:#x}")


@pytest.mark.parametrize("convert", [
    lambda: (CJK_BYTES * (2 * MIB)).decode("big5plus"),
    lambda: (CJK * (2 * MIB)).encode("big5plus"),
], ids=["decode", "encode"])
def test_results_do_not_ask_for_huge_pages(convert):
    result = convert()
    # id() is the object's address in CPython; the middle of its data lies
    # in whatever part of its mapping a request for huge pages would mark.
    assert "hg" not in mapping_flags(id(result) + sys.getsizeof(result) // 2)


# Texts below 2 MiB are counted before they are decoded and made at their
# length, in the kind the count finds (ASCII, or two bytes when a pair lies
# outside rows 0xA1 and 0xA2); what the count cannot see (the kind of rows
# 0xA1 and 0xA2, errors and handlers) must still give the text exactly, in
# the narrowest kind (equality of str compares kinds first).

def test_rows_outside_a1_and_a2_decode_beyond_latin1():
    pairs = b"".join(bytes([lead, trail]) for lead in range(0x81, 0xFF) if lead not in (0xA1, 0xA2)
                     for trail in range(0x40, 0xFF))
    assert min(pairs.decode("big5plus")) >= "\u0100"


# One-character pieces: ASCII, NUL, pairs with a trail byte below 0x80 and
# from 0x80, the codes of Latin-1, U+FFFD codes, ideographs.
CHARACTER_CODES = [b"a", b"\n", b"\x00", b"\xa4\x40", b"\xa4\xa1", b"\x81\x40", b"\xfe\xfe",
                   b"\xa1\x50", b"\xa1\xb1", b"\xa2\x58", b"\xa1\x41", b"\xa1\x7f", b"\xc6\xa1"]


def test_texts_of_every_kind_and_length_decode_as_their_characters():
    import random
    rng = random.Random(28)
    for n in list(range(0, 140)) + [5000, 70000]:
        # Some texts draw from a few codes only: all ASCII, all Latin-1.
        codes = rng.choice([CHARACTER_CODES, CHARACTER_CODES[:3], CHARACTER_CODES[7:10],
                            CHARACTER_CODES[3:5]])
        chars = [rng.choice(codes) for _ in range(n)]
        expected = "".join(c.decode("big5plus") for c in chars)
        assert b"".join(chars).decode("big5plus") == expected, (n, chars[:20])


@pytest.mark.parametrize("parts, handler", [
    # The kind changes late: ASCII, then Latin-1, then two bytes.
    ([b"a" * 100000, b"\xa1\xb1" * 1000, CJK_BYTES * 1000], "strict"),
    ([b"\xa1\xb1" * 50000, b"\xa1\x41"], "strict"),
    # A lead byte at the end of a block of 64 and of the input.
    ([b"a" * 63, b"\xa4\x40", b"a" * 63, b"\xa4"], "replace"),
    # The pair that made the kind two bytes is an error: the text is narrower.
    ([b"a" * 100000, b"\xa4\x0a", b"b"], "ignore"),
    ([b"a" * 100000, b"\xa4\x0a", b"b"], "backslashreplace"),
    ([b"\xa1\xb1" * 1000, b"\xa4\x0a"], "ignore"),
    # Errors that give more characters than the count found.
    ([CJK_BYTES * 50000, b"\xa4", b"\n", CJK_BYTES * 50000], "surrogateescape"),
    ([CJK_BYTES * 50000, b"\xa4\x0a", CJK_BYTES], "backslashreplace"),
    ([CJK_BYTES * 1000, b"\x80", CJK_BYTES * 1000], "test.memory_grow"),
    # More errors than the counts after them may read.
    ([b"\x80A"] * 100000 + [CJK_BYTES], "replace"),
    ([b"\x80\xa4\x40"] * 50000, "surrogateescape"),
], ids=["ascii_latin1_two_byte", "latin1_then_two_byte", "lead_at_block_and_input_end",
        "ignore_narrows", "backslashreplace_narrows", "ignore_stays_latin1",
        "surrogateescape_grows", "backslashreplace_grows", "handler_grows_counted",
        "many_errors_replace", "many_errors_surrogateescape"])
def test_counted_texts_with_handlers_equal_the_parts(parts, handler):
    expected = "".join(p.decode("big5plus", handler) for p in parts)
    assert b"".join(parts).decode("big5plus", handler) == expected


def test_incremental_decoder_keeps_a_lead_byte_after_a_counted_text():
    decoder = codecs.getincrementaldecoder("big5plus")()
    assert decoder.decode(CJK_BYTES * 30 + b"a" * 3 + b"\xa4") == CJK * 30 + "aaa"
    assert decoder.decode(b"\x40", final=True) == "\u4e00"
