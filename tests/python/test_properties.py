"""Properties of the codec over generated inputs (Hypothesis): decoding in
pieces equals one call, the error handlers agree with cp950 wherever the two
codecs write the same, error positions agree with the conversion modules,
and surrogateescape gives back the bytes it was given.

Runs are deterministic: a fixed seed and no example database, so that CI
sees the same examples every time; a failure is shrunk to a small input.
"""
import codecs
import io

import pytest

hypothesis = pytest.importorskip(
    "hypothesis", reason="Hypothesis is missing (Debian's python3-hypothesis, installed by "
                         "scripts/install-deps.sh)")
from hypothesis import HealthCheck, given, settings, strategies as st  # noqa: E402

from conftest import (ILLEGAL_REPLACE_HEX, NON_ID_REPLACE_HEX, REVERSE, TABLE,  # noqa: E402
                      code_bytes, round_trips)

# No time limits: a loaded machine or a sanitizer build must not turn slow
# examples into failures.
settings.register_profile("big5plus", derandomize=True, database=None, max_examples=150,
                          deadline=None, print_blob=False,
                          suppress_health_check=[HealthCheck.too_slow])
settings.load_profile("big5plus")


def outcome(convert, *args):
    """What a conversion gives: ("ok", result) or ("raised", exception)."""
    try:
        return "ok", convert(*args)
    except UnicodeError as e:
        return "raised", e


# Inputs built from pieces. Lead bytes are 0x81-0xFE; every lead byte with
# a byte 0x40-0xFE is a code.
ascii_bytes = st.lists(st.integers(0, 0x7F), min_size=1, max_size=3).map(bytes)
lone_illegal_byte = st.sampled_from([b"\x80", b"\xff"])
lead_bytes = st.integers(0x81, 0xFE)
any_code = st.sampled_from(sorted(TABLE)).map(code_bytes)
# A lead byte before a byte that cannot follow it: one illegal sequence.
broken_pair = st.tuples(lead_bytes, st.sampled_from([0x00, 0x0A, 0x3F, 0xFF])).map(bytes)


def joined(pieces, max_size=40):
    return st.lists(pieces, max_size=max_size).map(b"".join)


# Every kind of BIG5+ input, a lead byte at the end (an incomplete
# character) included.
big5plus_bytes = st.tuples(
    joined(st.one_of(ascii_bytes, any_code, any_code, lone_illegal_byte, broken_pair)),
    st.one_of(st.just(b""), lead_bytes.map(lambda b: bytes([b])))).map(b"".join)

PYTHON_DECODE_HANDLERS = ["strict", "replace", "ignore", "backslashreplace", "surrogateescape"]
DECODE_HANDLERS = PYTHON_DECODE_HANDLERS + ["test.il_hex"]
ENCODE_HANDLERS = ["strict", "replace", "ignore", "backslashreplace", "xmlcharrefreplace",
                   "namereplace", "surrogateescape"]


def cuts_of(data, length):
    """Sorted cut points in [0, length]."""
    return data.draw(st.lists(st.integers(0, length), max_size=6).map(sorted), label="cuts")


@given(big5plus_bytes, st.sampled_from(DECODE_HANDLERS), st.data())
def test_incremental_decoding_at_random_splits_equals_one_call(raw, errors, data):
    whole = outcome(codecs.decode, raw, "big5plus", errors)
    bounds = [0, *cuts_of(data, len(raw)), len(raw)]

    def in_pieces():
        decoder = codecs.getincrementaldecoder("big5plus")(errors)
        parts = [decoder.decode(raw[a:b]) for a, b in zip(bounds, bounds[1:])]
        return "".join(parts) + decoder.decode(b"", final=True)

    pieces = outcome(in_pieces)
    if whole[0] == "raised":
        assert pieces[0] == "raised"
    else:
        assert pieces == whole


@given(big5plus_bytes, st.sampled_from(DECODE_HANDLERS[1:]), st.data())  # not strict
def test_stream_reads_of_random_sizes_equal_one_call(raw, errors, data):
    sizes = data.draw(st.lists(st.integers(1, 8), max_size=len(raw) + 1), label="sizes")
    reader = codecs.getreader("big5plus")(io.BytesIO(raw), errors)
    parts = [reader.read(size, size) for size in sizes]
    assert "".join(parts) + reader.read() == raw.decode("big5plus", errors)


@given(st.text(), st.sampled_from(ENCODE_HANDLERS), st.data())
def test_incremental_encoding_at_random_splits_equals_one_call(text, errors, data):
    whole = outcome(str.encode, text, "big5plus", errors)
    bounds = [0, *cuts_of(data, len(text)), len(text)]

    def in_pieces():
        encoder = codecs.getincrementalencoder("big5plus")(errors)
        parts = [encoder.encode(text[a:b]) for a, b in zip(bounds, bounds[1:])]
        return b"".join(parts) + encoder.encode("", final=True)

    pieces = outcome(in_pieces)
    if whole[0] == "raised":
        assert pieces[0] == "raised"
    else:
        assert pieces == whole


# What BIG5+ and cp950 both read and write alike: the codes that decode to
# the same character in both, where both write that character with that
# code; the characters neither writes.
def cp950_value(code):
    try:
        text = code_bytes(code).decode("cp950")
    except UnicodeDecodeError:
        return None
    return ord(text) if len(text) == 1 else None


def cp950_writes(point):
    try:
        chr(point).encode("cp950")
        return True
    except UnicodeEncodeError:
        return False


SHARED_CODES = sorted(code for code, value in TABLE.items()
                      if cp950_value(code) == value and REVERSE.get(value) == code
                      and chr(value).encode("cp950") == code_bytes(code))
SHARED_CHARACTERS = [chr(TABLE[code]) for code in SHARED_CODES]
UNWRITABLE_IN_BOTH = [chr(p) for p in range(0x80, 0x10000)
                      if not 0xD800 <= p <= 0xDFFF and p not in REVERSE and not cp950_writes(p)]


def test_shared_sets_are_what_they_say():
    # The codes that decode alike (13,488, see test_mapping) less the two
    # second codes of doubled ideographs, which both write with the first,
    # and the four box-drawing characters cp950 writes with other codes;
    # U+00E9 and U+FFFD neither writes, the euro sign only cp950.
    assert len(SHARED_CODES) == 13488 - 2 - 4
    assert {0xA2CC, 0xA2CE, 0xF9E9, 0xF9EA, 0xF9EB, 0xF9F9}.isdisjoint(SHARED_CODES)
    assert {"\u00e9", "\ufffd"} <= set(UNWRITABLE_IN_BOTH)
    assert "\u20ac" not in UNWRITABLE_IN_BOTH


# Bytes both read alike: ASCII, shared codes, a lone 0x80 or 0xFF after
# anything but a lead byte, and a lead byte at the end. (After a lead byte
# cp950 reports the lead byte alone and reads the next byte again, where
# BIG5+ reports both as one sequence or reads a code.)
shared_bytes = st.tuples(
    joined(st.one_of(ascii_bytes, st.sampled_from(SHARED_CODES).map(code_bytes),
                     lone_illegal_byte)),
    st.one_of(st.just(b""), lead_bytes.map(lambda b: bytes([b])))).map(b"".join)

# Text both write alike, or fail on alike: ASCII, shared characters,
# characters neither writes (beyond the basic plane and lone surrogates
# among them; surrogateescape writes U+DC80-U+DCFF as bytes in both).
shared_text = st.lists(st.one_of(
    st.characters(max_codepoint=0x7F),
    st.sampled_from(SHARED_CHARACTERS),
    st.sampled_from(UNWRITABLE_IN_BOTH),
    st.characters(min_codepoint=0x10000),
    st.characters(min_codepoint=0xDC00, max_codepoint=0xDCFF, blacklist_categories=()),
), max_size=30).map("".join)


@given(shared_bytes, st.sampled_from(PYTHON_DECODE_HANDLERS))
def test_decode_handlers_agree_with_cp950(raw, errors):
    ours, theirs = outcome(codecs.decode, raw, "big5plus", errors), outcome(
        codecs.decode, raw, "cp950", errors)
    if theirs[0] == "raised":
        # The same first error; its end and reason may differ (cp950 takes
        # 0x80 at the end for an incomplete character).
        assert ours[0] == "raised" and ours[1].start == theirs[1].start
    else:
        assert ours == theirs


@given(shared_text, st.sampled_from(ENCODE_HANDLERS))
def test_encode_handlers_agree_with_cp950(text, errors):
    ours, theirs = outcome(str.encode, text, "big5plus", errors), outcome(
        str.encode, text, "cp950", errors)
    if theirs[0] == "raised":
        # BIG5+ hands the handler the whole run of characters it cannot
        # write, cp950 one character at a time: strict reports the same
        # first error, but surrogateescape fails on a run as soon as any of
        # it is no escaped byte, from the run's start.
        assert ours[0] == "raised"
        if errors == "strict":
            assert ours[1].start == theirs[1].start
    else:
        assert ours == theirs


def roundtrip_safe(data):
    """data with each valid pair that does not encode back to itself (codes
    of U+FFFD, the second code of a doubled character) made illegal by a line
    feed in place of its trail byte."""
    out = bytearray(data)
    i = 0
    while i < len(out):
        b = out[i]
        if 0x81 <= b <= 0xFE and i + 1 < len(out):
            if 0x40 <= out[i + 1] <= 0xFE and not round_trips(b * 256 + out[i + 1]):
                out[i + 1] = 0x0A
            i += 2
        else:
            i += 1
    return bytes(out)


@given(st.one_of(st.binary(max_size=300), big5plus_bytes).map(roundtrip_safe))
def test_surrogateescape_round_trip(data):
    text = data.decode("big5plus", "surrogateescape")
    assert text.encode("big5plus", "surrogateescape") == data


# Inputs the modules read to the end: no lead byte at the end.
module_bytes = joined(st.one_of(ascii_bytes, any_code, any_code, lone_illegal_byte, broken_pair),
                      max_size=200)


@given(module_bytes)
def test_decode_error_positions_equal_the_module(module, raw):
    expected, rest = module.convert(raw, ILLEGAL_REPLACE_HEX)
    assert rest == b""
    assert raw.decode("big5plus", "test.il_hex") == expected.decode("utf-16-be")


# Basic-plane text without surrogates, which the reverse module reads as
# UCS-2BE: ASCII, characters with a code, and characters without (U+FFFD
# among them), alone or doubled into runs.
UNWRITABLE = [chr(p) for p in range(0x80, 0x10000)
              if p not in REVERSE and not 0xD800 <= p <= 0xDFFF]
module_text = st.lists(st.tuples(st.one_of(
    st.characters(min_codepoint=1, max_codepoint=0x7F),
    st.sampled_from(sorted(map(chr, REVERSE))),
    st.sampled_from(UNWRITABLE),
    st.just("\ufffd"),
), st.integers(1, 2)).map(lambda run: run[0] * run[1]), max_size=200).map("".join)


@given(module_text)
def test_encode_error_positions_equal_the_reverse_module(reverse_module, text):
    expected, rest = reverse_module.convert(text.encode("utf-16-be"), NON_ID_REPLACE_HEX)
    assert rest == b""
    assert text.encode("big5plus", "test.ni_hex") == expected
