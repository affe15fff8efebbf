"""The whole mapping both ways, the agreement with cp950, and the names."""
import codecs
import sys
import threading

import pytest

from conftest import REVERSE, TABLE, code_bytes


def test_every_code_decodes_to_its_value():
    codes = sorted(TABLE)
    data = bytes(range(0x80)) + b"".join(code_bytes(c) for c in codes)
    expected = "".join(map(chr, range(0x80))) + "".join(chr(TABLE[c]) for c in codes)
    assert data.decode("big5plus") == expected


@pytest.mark.parametrize("text", ["", "plain ASCII", "\u00a7 \u00b0", "\u4e2d\u8488 \u2554"])
def test_decoded_text_is_in_canonical_form(text):
    # Python relies on each str being stored in the narrowest form that holds
    # it (ASCII, Latin-1, two bytes a character).
    decoded = text.encode("big5plus").decode("big5plus")
    assert decoded == text
    assert decoded.isascii() == text.isascii()
    assert sys.getsizeof(decoded) == sys.getsizeof(text)


def test_every_reverse_row_encodes_to_its_code():
    points = sorted(REVERSE)
    text = "".join(map(chr, range(0x80))) + "".join(map(chr, points))
    expected = bytes(range(0x80)) + b"".join(code_bytes(REVERSE[p]) for p in points)
    assert text.encode("big5plus") == expected


def test_exactly_the_characters_without_code_are_unwritable():
    # Every code point of the basic plane and a few beyond, in one text; a
    # handler records every character it is handed.
    points = list(range(0x10000)) + [0x10000, 0x20000, 0x10FFFF]
    text = "".join(map(chr, points))
    handed = []

    def record(exc):
        handed.extend(range(exc.start, exc.end))
        return "", exc.end

    codecs.register_error("test.record", record)
    text.encode("big5plus", "test.record")
    unwritable = [i for i, p in enumerate(points) if p >= 0x80 and p not in REVERSE]
    assert handed == unwritable
    assert 0xFFFD in [points[i] for i in handed]


def test_threads_convert_at_once():
    # Long inputs are converted with the interpreter lock released.
    points = sorted(REVERSE)
    text = "".join(map(chr, points)) * 4
    data = b"".join(code_bytes(REVERSE[p]) for p in points) * 4
    failures = []

    def work(n):
        for _ in range(5):
            if data.decode("big5plus") != text or text.encode("big5plus") != data:
                failures.append(n)

    threads = [threading.Thread(target=work, args=(n,)) for n in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []


def cp950_value(code):
    try:
        text = code_bytes(code).decode("cp950")
    except UnicodeDecodeError:
        return None
    return ord(text) if len(text) == 1 else None


def test_agrees_with_cp950_where_the_tables_agree():
    big5_trails = list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF))
    area = [lead * 256 + trail for lead in range(0xA1, 0xFA) for trail in big5_trails]
    agreeing = [c for c in area if cp950_value(c) == TABLE[c]]
    assert len(agreeing) == 13488

    data = b"".join(code_bytes(c) for c in agreeing)
    text = data.decode("cp950")
    assert data.decode("big5plus") == text
    # Both write each of these characters with the same code, but where
    # cp950's code for it holds another character in BIG5+ (U+2550, U+255E,
    # U+2561 and U+256A, which cp950 also has at 0xA2A4-0xA2A7).
    differing = []
    for char in text:
        ours, theirs = char.encode("big5plus"), char.encode("cp950")
        assert ours.decode("big5plus") == char
        if ours != theirs:
            assert theirs.decode("big5plus") != char
            differing.append(char)
    assert sorted(differing) == ["\u2550", "\u255e", "\u2561", "\u256a"]


@pytest.mark.parametrize("name", ["big5plus", "big5-plus", "big5_plus", "big5p", "BIG5PLUS",
                                  "Big5-Plus", "BIG5 PLUS", "BIG5P"])
def test_names(name):
    assert codecs.lookup(name).name == "big5plus"
    assert b"\xa4\xa4\x81\x40".decode(name) == "\u4e2d\u8488"
    assert "\u4e2d\u8488".encode(name) == b"\xa4\xa4\x81\x40"


@pytest.mark.parametrize("name", ["big5plu", "big5pluss", "big5+", "big5"])
def test_other_names_are_not_ours(name):
    try:
        assert codecs.lookup(name).name != "big5plus"
    except LookupError:
        pass
