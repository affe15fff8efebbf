"""Illegal and incomplete input, unwritable characters, and Python's error
handlers on them."""
import codecs
import io
import subprocess
import sys

import pytest

from conftest import (ILLEGAL_REPLACE_HEX, NON_ID_REPLACE_HEX, REVERSE, TABLE, code_bytes,
                      mixed_bytes, round_trips)

# Illegal sequences as the BIG5+ reader cuts them: a lone 0x80 or 0xFF, a
# lead byte with the byte after it when that cannot be a trail byte (a line
# feed included), and a lead byte at the end (incomplete).
DECODE_ERRORS = [
    (b"a\x80b", 1, 2, "illegal multibyte sequence"),
    (b"a\xffb", 1, 2, "illegal multibyte sequence"),
    (b"a\xa4\nb", 1, 3, "illegal multibyte sequence"),
    (b"a\xa4\xffb", 1, 3, "illegal multibyte sequence"),
    (b"a\xa4", 1, 2, "incomplete multibyte sequence"),
]


@pytest.mark.parametrize("data, start, end, reason", DECODE_ERRORS)
def test_decode_error_spans_the_illegal_sequence(data, start, end, reason):
    with pytest.raises(UnicodeDecodeError) as info:
        data.decode("big5plus")
    e = info.value
    assert (e.encoding, e.object, e.start, e.end, e.reason) == (
        "big5plus", data, start, end, reason)


DECODED = {
    "ignore": ["ab", "ab", "ab", "ab", "a"],
    "replace": ["a\ufffdb", "a\ufffdb", "a\ufffdb", "a\ufffdb", "a\ufffd"],
    "backslashreplace": ["a\\x80b", "a\\xffb", "a\\xa4\\x0ab", "a\\xa4\\xffb", "a\\xa4"],
    # Python's handler leaves ASCII bytes to the decoder: the line feed
    # after the lead byte is read again as itself.
    "surrogateescape": ["a\udc80b", "a\udcffb", "a\udca4\nb", "a\udca4\udcffb", "a\udca4"],
    "test.il_hex": ["aIL--80b", "aIL--FFb", "aIL--A4IL--0Ab", "aIL--A4IL--FFb", "aIL--A4"],
}


@pytest.mark.parametrize("handler", sorted(DECODED))
def test_decode_handlers(handler):
    got = [data.decode("big5plus", handler) for data, *_ in DECODE_ERRORS]
    assert got == DECODED[handler]


def test_codes_without_character_are_not_errors():
    # Valid pairs that stand for no character decode to U+FFFD like the module.
    assert b"\xa1\x7f\x84\x40\xfe\xfe".decode("big5plus") == "\ufffd" * 3


def test_long_input_error_positions_equal_the_module(module, rng):
    # Long enough to be converted with the interpreter lock released; short
    # inputs are compared in test_properties.
    data = mixed_bytes(rng, 60000)
    expected, rest = module.convert(data, ILLEGAL_REPLACE_HEX)
    assert rest == b""
    assert data.decode("big5plus", "test.il_hex") == expected.decode("utf-16-be")


def test_incomplete_end_equals_the_module(module):
    # The module leaves a final lead byte unconverted (EINVAL).
    data = b"\xa4\x40x\xa4"
    expected, rest = module.convert(data, ILLEGAL_REPLACE_HEX)
    assert rest == b"\xa4"
    assert data.decode("big5plus", "test.il_hex") == expected.decode("utf-16-be") + "IL--A4"


def test_bytes_like_input():
    data = b"\xa4\xa4\x81\x40"
    for given in (bytearray(data), memoryview(data)):
        assert codecs.decode(given, "big5plus") == "\u4e2d\u8488"


# Characters BIG5+ cannot write: outside the mapping, U+FFFD, beyond the
# basic plane, lone surrogates. A run of them is one error.
ENCODE_ERRORS = [
    ("a\u00e9b", 1, 2),
    ("a\ufffdb", 1, 2),
    ("a\U0001f600b", 1, 2),
    ("a\u00e9\u00e8\u4e2d", 1, 3),
    ("a\udc80b", 1, 2),
]


@pytest.mark.parametrize("text, start, end", ENCODE_ERRORS)
def test_encode_error_spans_the_unwritable_run(text, start, end):
    with pytest.raises(UnicodeEncodeError) as info:
        text.encode("big5plus")
    e = info.value
    assert (e.encoding, e.object, e.start, e.end) == ("big5plus", text, start, end)


ENCODED = {
    "ignore": [b"ab", b"ab", b"ab", b"a\xa4\xa4", b"ab"],
    "replace": [b"a?b", b"a?b", b"a?b", b"a??\xa4\xa4", b"a?b"],
    "backslashreplace": [b"a\\xe9b", b"a\\ufffdb", b"a\\U0001f600b", b"a\\xe9\\xe8\xa4\xa4",
                         b"a\\udc80b"],
    "xmlcharrefreplace": [b"a&#233;b", b"a&#65533;b", b"a&#128512;b", b"a&#233;&#232;\xa4\xa4",
                          b"a&#56448;b"],
    "namereplace": [b"a\\N{LATIN SMALL LETTER E WITH ACUTE}b",
                    b"a\\N{REPLACEMENT CHARACTER}b", b"a\\N{GRINNING FACE}b",
                    b"a\\N{LATIN SMALL LETTER E WITH ACUTE}\\N{LATIN SMALL LETTER E WITH GRAVE}"
                    b"\xa4\xa4", b"a\\udc80b"],
}


def test_long_text_error_positions_equal_the_reverse_module(reverse_module, rng):
    # Basic-plane text without surrogates, which the module reads as UCS-2BE:
    # ASCII, characters with a code, and characters without (U+FFFD among
    # them), in runs; long enough to be encoded with the interpreter lock
    # released. Short texts are compared in test_properties.
    writable = sorted(REVERSE)
    unwritable = [p for p in range(0x80, 0x10000)
                  if p not in REVERSE and not 0xD800 <= p <= 0xDFFF]
    points = []
    for _ in range(40000):
        pool = rng.choice((range(1, 0x80), writable, unwritable, [0xFFFD]))
        points += [rng.choice(pool)] * rng.choice((1, 1, 2))
    text = "".join(map(chr, points))
    expected, rest = reverse_module.convert(text.encode("utf-16-be"), NON_ID_REPLACE_HEX)
    assert rest == b""
    assert text.encode("big5plus", "test.ni_hex") == expected


@pytest.mark.parametrize("handler", sorted(ENCODED))
def test_encode_handlers(handler):
    got = [text.encode("big5plus", handler) for text, *_ in ENCODE_ERRORS]
    assert got == ENCODED[handler]


def test_encode_surrogateescape():
    assert "a\udc80\udcffb".encode("big5plus", "surrogateescape") == b"a\x80\xffb"
    # Only escaped bytes are handled: anything else stays an error.
    with pytest.raises(UnicodeEncodeError):
        "a\u00e9".encode("big5plus", "surrogateescape")


def register(name, handler):
    codecs.register_error(name, handler)
    return name


def test_registered_handler_gets_each_error_in_turn():
    seen = []

    def mark(exc):
        seen.append((type(exc).__name__, exc.start, exc.end))
        return "<>", exc.end

    name = register("test.mark", mark)
    assert b"\x80a\xa4\n\xa4".decode("big5plus", name) == "<>a<><>"
    assert "\u00e9a\ufffd\u00e9".encode("big5plus", name) == b"<>a<>"
    assert seen == [("UnicodeDecodeError", 0, 1), ("UnicodeDecodeError", 2, 4),
                    ("UnicodeDecodeError", 4, 5), ("UnicodeEncodeError", 0, 1),
                    ("UnicodeEncodeError", 2, 4)]


@pytest.mark.parametrize("answer, error", [
    (lambda exc: "x", TypeError),
    (lambda exc: ("x", "1"), TypeError),
    (lambda exc: (b"x", exc.end), TypeError),  # a decoding handler must give a str
    (lambda exc: ("x", 100), IndexError),
    (lambda exc: ("x", -100), IndexError),
    # Beyond Py_ssize_t: still a position outside the input.
    (lambda exc: ("x", sys.maxsize + 1), IndexError),
    (lambda exc: ("x", -sys.maxsize - 2), IndexError),
])
def test_bad_decode_handler_answers(answer, error):
    name = register("test.bad_answer", answer)
    with pytest.raises(error):
        b"a\x80b".decode("big5plus", name)


@pytest.mark.parametrize("answer, error", [
    (lambda exc: ("x",), TypeError),
    (lambda exc: (1, exc.end), TypeError),
    (lambda exc: ("x", 100), IndexError),
    (lambda exc: ("x", None), TypeError),
    (lambda exc: ("x", sys.maxsize + 1), IndexError),
    (lambda exc: ("x", -sys.maxsize - 2), IndexError),
])
def test_bad_encode_handler_answers(answer, error):
    name = register("test.bad_answer", answer)
    with pytest.raises(error):
        "a\u00e9b".encode("big5plus", name)


def test_handler_positions():
    # From the end, past the error, and back to before it (once).
    name = register("test.from_end", lambda exc: ("|", -1))
    assert b"\x80abc".decode("big5plus", name) == "|c"
    name = register("test.skip", lambda exc: ("|", exc.end + 1))
    assert b"\x80abc".decode("big5plus", name) == "|bc"
    assert "\u00e9abc".encode("big5plus", name) == b"|bc"
    calls = []

    def again(exc):
        calls.append(exc.start)
        return ("|", 0) if len(calls) == 1 else ("", exc.end)

    name = register("test.again", again)
    assert b"a\x80b".decode("big5plus", name) == "a|ab"
    assert calls == [1, 1]


def test_decode_handler_may_replace_the_input():
    def swap(exc):
        exc.object = b"\xa4\xa4" + b"\x81\x40" * 50000
        return "|", 0

    name = register("test.swap", swap)
    assert b"a\x80".decode("big5plus", name) == "a|\u4e2d" + "\u8488" * 50000


def test_encode_replacement_forms():
    # Bytes are written as they are; a str goes through the codec.
    name = register("test.bytes", lambda exc: (b"\xff\x80", exc.end))
    assert "a\u00e9b".encode("big5plus", name) == b"a\xff\x80b"
    name = register("test.ideograph", lambda exc: ("\u4e2d" * 3, exc.end))
    assert "a\u00e9b".encode("big5plus", name) == b"a\xa4\xa4\xa4\xa4\xa4\xa4b"
    # Replacements longer than what they replace, at the end of the input.
    name = register("test.long", lambda exc: ("\u4e2d" * 5000, exc.end))
    assert "ab\u00e9".encode("big5plus", name) == b"ab" + b"\xa4\xa4" * 5000
    assert b"ab\x80".decode("big5plus", name) == "ab" + "\u4e2d" * 5000
    # A str the codec cannot write either raises the original error.
    name = register("test.unwritable", lambda exc: ("?\u00e8", exc.end))
    with pytest.raises(UnicodeEncodeError) as info:
        "a\u00e9\u00e9b".encode("big5plus", name)
    assert (info.value.start, info.value.end) == (1, 3)


def test_long_text_with_errors_in_the_middle():
    # Long enough to be converted with the interpreter lock released.
    codes = [c for c in sorted(TABLE) if round_trips(c)]
    data = b"".join(code_bytes(c) for c in codes) * 3
    middle = 2 * (len(data) // 4)
    broken = data[:middle] + b"\x80" + data[middle:]
    text = broken.decode("big5plus", "replace")
    assert text == data[:middle].decode("big5plus") + "\ufffd" + data[middle:].decode("big5plus")
    clean = data.decode("big5plus")
    mid_char = len(clean) // 2
    spoilt = clean[:mid_char] + "\u00e9" + clean[mid_char:]
    assert spoilt.encode("big5plus", "replace") == (
        clean[:mid_char].encode("big5plus") + b"?" + clean[mid_char:].encode("big5plus"))


# A handler that keeps the exception with a copy of the input as its object,
# and a thread that drops that copy while the rest of a long input (long
# enough to be converted with the interpreter lock released) is decoded:
# the decoder must read the copy through a reference of its own.
REPLACED_INPUT_DROPPED = r"""
import codecs, threading, time
import big5plus

kept = []

def keep_a_copy(exc):
    exc.object = bytes(bytearray(exc.object))
    kept.append(exc)
    return "?", exc.end

def drop_the_copy():
    while not kept:
        time.sleep(0)
    time.sleep(0.002)
    kept[0].object = b""

codecs.register_error("test.keep_a_copy", keep_a_copy)
size = 64 << 20
dropper = threading.Thread(target=drop_the_copy)
dropper.start()
text = (b"\x80" + b"A" * size).decode("big5plus", "test.keep_a_copy")
dropper.join()
print(text == "?" + "A" * size)
"""


def test_decode_holds_the_input_a_handler_replaced():
    run = subprocess.run([sys.executable, "-c", REPLACED_INPUT_DROPPED], capture_output=True,
                         text=True, timeout=300)
    assert (run.returncode, run.stdout, run.stderr) == (0, "True\n", "")


NUL_IN_NAME = "replace\x00junk"


@pytest.mark.parametrize("call", [
    lambda codec: codecs.lookup(codec).decode(b"a\x80", NUL_IN_NAME),
    lambda codec: codecs.lookup(codec).encode("a\u00e9", NUL_IN_NAME),
    lambda codec: codecs.getincrementaldecoder(codec)(NUL_IN_NAME).decode(b"a\x80", True),
    lambda codec: codecs.getincrementalencoder(codec)(NUL_IN_NAME).encode("a\u00e9", True),
    lambda codec: codecs.getreader(codec)(io.BytesIO(b"a\x80"), NUL_IN_NAME).read(),
    lambda codec: codecs.getwriter(codec)(io.BytesIO(), NUL_IN_NAME).write("a\u00e9"),
], ids=["decode", "encode", "incremental_decoder", "incremental_encoder", "reader", "writer"])
def test_handler_name_with_nul_is_refused(call):
    # As Python's own CJK codecs refuse it, rather than cut at the NUL.
    for codec in ("cp950", "big5plus"):
        with pytest.raises(ValueError, match="embedded null character"):
            call(codec)
