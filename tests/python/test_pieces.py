"""Long inputs are decoded in pieces, each through a small buffer into the
str: characters, errors and handler results at a piece's end come out as
they do in a short input, and the str has the narrowest form of what it
holds wherever the wider characters first come."""
import codecs
import sys

import pytest

from big5plus import _codec

PIECE = _codec.DECODE_PIECE_BYTES
# Long enough for several pieces, and to be converted with the interpreter
# lock released.
TAIL = b"\xa4\xa4x" * (2 * PIECE)
TAIL_TEXT = "\u4e2dx" * (2 * PIECE)
PAD = b"a" * (PIECE - 1)

# (what lies across the end of the first piece, input, handler): the input
# is PAD (one byte short of a piece), the bytes given, and TAIL.
ACROSS = [
    ("pair", b"\xa4\xa4", "strict"),
    ("pair_after_a_lone_byte", b"\x80\xa4\xa4", "replace"),
    ("illegal_pair_replace", b"\xa4\n", "replace"),
    ("illegal_pair_surrogateescape", b"\xa4\n", "surrogateescape"),
    ("illegal_byte_at_the_end", b"\x80", "backslashreplace"),
    ("illegal_byte_after_the_end", b"b\x80", "surrogateescape"),
    ("latin1_then_two_byte_kind", b"\xa1\xb1", "strict"),
]


def assert_same(got, expected):
    """got == expected, reported by the first difference (the texts are long)."""
    if got == expected:
        return
    at = next((i for i, (a, b) in enumerate(zip(got, expected)) if a != b),
              min(len(got), len(expected)))
    pytest.fail(f"lengths {len(got)}, {len(expected)}; first difference at {at}: "
                f"{got[at - 3:at + 3]!r} for {expected[at - 3:at + 3]!r}; "
                f"sizes {sys.getsizeof(got)}, {sys.getsizeof(expected)}")


def pieces_of(middle, handler):
    """The expected text, each part decoded on its own (shorter than a piece)."""
    return PAD.decode() + middle.decode("big5plus", handler) + TAIL_TEXT


@pytest.mark.parametrize("name, middle, handler", ACROSS, ids=[c[0] for c in ACROSS])
def test_sequence_across_a_piece_end(name, middle, handler):
    assert_same((PAD + middle + TAIL).decode("big5plus", handler), pieces_of(middle, handler))


def test_error_positions_across_piece_ends():
    seen = []

    def record(exc):
        seen.append((exc.start, exc.end))
        return "", exc.end

    codecs.register_error("test.pieces_record", record)
    data = PAD + b"\xa4\n" + b"b" * (PIECE - 2) + b"\x80" + TAIL
    data.decode("big5plus", "test.pieces_record")
    assert seen == [(PIECE - 1, PIECE + 1), (2 * PIECE - 1, 2 * PIECE)]


@pytest.mark.parametrize("final", [True, False])
def test_lead_byte_at_a_piece_end_that_ends_the_input(final):
    data = PAD + b"\xa4"
    text, consumed = _codec.decode(data, "replace", final)
    assert (text, consumed) == ((PAD.decode() + "\ufffd", PIECE) if final else
                                (PAD.decode(), PIECE - 1))


@pytest.mark.parametrize("replacement", ["\u00e9" * PIECE, "\u4e2d" * (PIECE + 3),
                                         "\U0001f600" * (2 * PIECE + 1)],
                         ids=["latin1", "two_bytes", "four_bytes"])
def test_handler_results_across_piece_ends(replacement):
    # A replacement longer than a piece, of a wider kind than the text so
    # far, and a position to go on from beyond the next piece's start.
    skip = 3 * (PIECE // 6)  # a character's start in TAIL

    def long_answer(exc):
        return replacement, exc.end + skip

    codecs.register_error("test.pieces_long", long_answer)
    data = b"a" * (PIECE - PIECE // 4) + b"\x80" + TAIL
    expected = "a" * (PIECE - PIECE // 4) + replacement + TAIL_TEXT[skip // 3 * 2:]
    assert_same(data.decode("big5plus", "test.pieces_long"), expected)


@pytest.mark.parametrize("text", [
    "a" * (3 * PIECE) + "\u00a7",                              # ASCII, then Latin-1 at the end
    "a" * (3 * PIECE) + "\u00a7" * PIECE + "\u4e2d",            # then two bytes a character
    "\u00a7" + "a" * (3 * PIECE),                              # Latin-1 from the start
    "a" * (5 * PIECE),                                         # ASCII throughout
])
def test_kind_follows_the_widest_character(text):
    decoded = text.encode("big5plus").decode("big5plus")
    assert_same(decoded, text)
    assert sys.getsizeof(decoded) == sys.getsizeof(text)


CHARS = _codec.ENCODE_PIECE_CHARS

# What the encoder's block kernel leaves to the character path, placed
# around the ends of the text's pieces: NUL, characters without a code
# (Latin-1, a lone surrogate, U+FFFE, U+FFFF, U+FFFD), and a two-byte code.
ODD = ["\x00", "\u00e9", "\udc80", "\ufffe", "\uffff", "\ufffd", "\u00a7", "\u4e2d"]


@pytest.mark.parametrize("filler", ["a", "\u00a7", "\u4e2d"], ids=["ascii", "latin1", "two_bytes"])
@pytest.mark.parametrize("handler", ["replace", "backslashreplace"])
def test_stops_across_encode_piece_ends(filler, handler):
    # Each odd character, alone or before another, just before, at and just
    # after a piece's end; the rest is filler. Every part is encoded on its
    # own for the expected bytes.
    def enc(part):
        return part.encode("big5plus", handler)

    for at in (CHARS - 1, CHARS, CHARS + 1, 2 * CHARS - 1):
        before, after = filler * at, filler * (2 * CHARS + 3 - at)
        for odd in ODD:
            for middle in (odd, odd + ODD[0], odd + ODD[1], odd + ODD[-1]):
                text = before + middle + after
                assert enc(text) == enc(before) + enc(middle) + enc(after), (at, middle)


def test_encode_error_positions_across_piece_ends():
    seen = []

    def record(exc):
        seen.append((exc.start, exc.end))
        return "", exc.end

    codecs.register_error("test.pieces_record_encode", record)
    # A run without a code across the first piece's end, one alone as the
    # last character of the second piece, and NUL (written) before it.
    text = ("\u4e2d" * (CHARS - 1) + "\u00e9\udc80" + "a" * (CHARS - 3) + "\x00\ufffe"
            + "\u4e2d" * CHARS)
    assert text.encode("big5plus", "test.pieces_record_encode") == (
        "\u4e2d".encode("big5plus") * (CHARS - 1) + b"a" * (CHARS - 3) + b"\x00"
        + "\u4e2d".encode("big5plus") * CHARS)
    assert seen == [(CHARS - 1, CHARS + 1), (2 * CHARS - 1, 2 * CHARS)]
