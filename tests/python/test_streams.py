"""Incremental and stream use: decoders that keep an incomplete character,
encoders, stream readers and writers, files and text wrappers."""
import codecs
import io

import pytest


# ASCII, a Big5 ideograph, extension ideographs (0x8140, 0x84A0, 0xA3E1), a
# symbol, line ends.
TEXT = "a\u4e2d\u8488\r\n\u534f x\n\u532c\u00a7\r!"
DATA = b"a\xa4\xa4\x81\x40\r\n\x84\xa0 x\n\xa3\xe1\xa1\xb1\r!"


def test_sample_is_what_it_says():
    assert DATA.decode("big5plus") == TEXT


def decode_in_pieces(data, cuts, errors="strict"):
    decoder = codecs.getincrementaldecoder("big5plus")(errors)
    bounds = [0, *cuts, len(data)]
    parts = [decoder.decode(data[a:b]) for a, b in zip(bounds, bounds[1:])]
    return "".join(parts) + decoder.decode(b"", final=True)


def test_incremental_decoding_at_every_split_point():
    # Generated inputs with illegal sequences, cut anywhere, are in
    # test_properties.
    assert all(decode_in_pieces(DATA, [cut]) == TEXT for cut in range(len(DATA) + 1))


def test_incremental_decoder_holds_a_lead_byte():
    decoder = codecs.getincrementaldecoder("big5plus")()
    assert decoder.decode(b"a\xa4") == "a"
    assert decoder.getstate() == (b"\xa4", 0)
    assert decoder.decode(b"\xa4") == "\u4e2d"
    assert decoder.decode(b"\x81") == ""
    with pytest.raises(UnicodeDecodeError) as info:
        decoder.decode(b"", final=True)
    assert info.value.reason == "incomplete multibyte sequence"
    decoder.reset()
    assert decoder.decode(b"\x40") == "@"
    decoder.setstate((b"\x81", 0))
    assert decoder.decode(b"\x40") == "\u8488"
    decoder = codecs.getincrementaldecoder("big5plus")("replace")
    assert decoder.decode(b"\xa4") + decoder.decode(b"", final=True) == "\ufffd"


def test_held_lead_byte_joins_an_illegal_sequence():
    decoder = codecs.getincrementaldecoder("big5plus")("backslashreplace")
    assert decoder.decode(b"\xa4") + decoder.decode(b"\nz") == "\\xa4\\x0az"


@pytest.mark.parametrize("chunk", [1, 2, 3, 5, 64])
def test_iterdecode_and_iterencode_equal_one_call(chunk):
    data = DATA * 50
    pieces = [data[i : i + chunk] for i in range(0, len(data), chunk)]
    assert "".join(codecs.iterdecode(pieces, "big5plus")) == TEXT * 50
    text = TEXT * 50
    parts = [text[i : i + chunk] for i in range(0, len(text), chunk)]
    assert b"".join(codecs.iterencode(parts, "big5plus")) == text.encode("big5plus")


def test_incremental_encoder():
    encoder = codecs.getincrementalencoder("big5plus")("xmlcharrefreplace")
    out = encoder.encode("a\u4e2d") + encoder.encode("\u00e9") + encoder.encode("", final=True)
    assert out == b"a\xa4\xa4&#233;"
    encoder = codecs.getincrementalencoder("big5plus")()
    with pytest.raises(UnicodeEncodeError):
        encoder.encode("\ufffd")


def test_stream_writer_and_reader():
    raw = io.BytesIO()
    writer = codecs.getwriter("big5plus")(raw)
    writer.write("\u4e2d\n")
    writer.writelines(["\u8488", "\n"])
    assert raw.getvalue() == b"\xa4\xa4\n\x81\x40\n"

    reader = codecs.getreader("big5plus")(io.BytesIO(b"\xa4\xa4\n\x81\x40\nz"))
    assert reader.readline() == "\u4e2d\n"
    assert reader.read(1) == "\u8488"
    assert reader.read() == "\nz"
    # None reads everything, as with Python's CJK stream readers.
    reader = codecs.getreader("big5plus")(io.BytesIO(b"\xa4\xa4\n\x81\x40\nz"))
    assert reader.read(1) == "\u4e2d"
    assert reader.read(None) == "\n\u8488\nz"
    # Reads of one byte at a time split every pair.
    reader = codecs.getreader("big5plus")(io.BytesIO(DATA))
    assert "".join(iter(lambda: reader.read(1, 1), "")) == TEXT


def write_and_look(writer, text):
    writer.write(text)
    return writer.stream.getvalue()


# Each object, and what it gives for an illegal sequence or an unwritable
# character under "ignore".
CODERS = [
    (codecs.getincrementalencoder("big5plus"), lambda c: c.encode("\u00e9")),
    (codecs.getincrementaldecoder("big5plus"), lambda c: c.decode(b"\x80", final=True)),
    (lambda: codecs.getreader("big5plus")(io.BytesIO(b"\x80")), lambda c: c.read()),
    (lambda: codecs.getwriter("big5plus")(io.BytesIO()), lambda c: write_and_look(c, "\u00e9")),
]


@pytest.mark.parametrize("make, use", CODERS, ids=["encoder", "decoder", "reader", "writer"])
def test_errors_attribute_can_be_set_but_not_deleted(make, use):
    # As with Python's CJK codecs, whose objects are never without a handler.
    coder = make()
    with pytest.raises(AttributeError):
        del coder.errors
    assert coder.errors == "strict"
    coder.errors = "ignore"
    assert coder.errors == "ignore"
    assert not use(coder)


@pytest.mark.parametrize("errors, expected", [("strict", None), ("replace", "a\ufffd"),
                                              ("ignore", "a")])
def test_stream_reader_reports_an_incomplete_character_at_the_end(errors, expected):
    reader = codecs.getreader("big5plus")(io.BytesIO(b"a\xa4"), errors)
    if expected is None:
        with pytest.raises(UnicodeDecodeError):
            reader.read()
    else:
        assert reader.read() == expected


@pytest.mark.parametrize("name", ["big5plus", "big5-plus", "big5_plus", "big5p"])
def test_open_reads_and_writes(tmp_path, name):
    path = tmp_path / "text.txt"
    with open(path, "w", encoding=name, newline="") as f:
        f.write(TEXT)
    assert path.read_bytes() == DATA
    with open(path, encoding=name, newline="") as f:
        assert f.read() == TEXT
    with open(path, encoding=name) as f:
        assert f.readlines() == ["a\u4e2d\u8488\n", "\u534f x\n", "\u532c\u00a7\n", "!"]


@pytest.mark.parametrize("newline", [None, "", "\n", "\r", "\r\n"])
def test_text_wrapper_newline_modes(newline):
    # The same text through the same wrapper with UTF-8 is the reference:
    # line ends are the wrapper's business, and BIG5+ bytes never contain CR
    # or LF inside a character.
    def through(encoding):
        raw = io.BytesIO()
        writer = io.TextIOWrapper(raw, encoding=encoding, newline=newline)
        writer.write(TEXT)
        writer.flush()
        written = raw.getvalue()
        reader = io.TextIOWrapper(io.BytesIO(written), encoding=encoding, newline=newline)
        return written, reader.readlines()

    ours_bytes, ours_lines = through("big5plus")
    utf8_bytes, utf8_lines = through("utf-8")
    assert ours_bytes.decode("big5plus") == utf8_bytes.decode("utf-8")
    assert ours_lines == utf8_lines


def test_text_wrapper_tell_and_seek():
    wrapper = io.TextIOWrapper(io.BytesIO(DATA * 3), encoding="big5plus", newline="")
    assert wrapper.read(3) == TEXT[:3]
    mark = wrapper.tell()
    rest = wrapper.read()
    wrapper.seek(mark)
    assert wrapper.read() == rest == (TEXT * 3)[3:]
