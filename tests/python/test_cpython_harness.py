"""CPython's own test support for its CJK codecs, applied to big5plus the way
CPython's test_codecencodings_tw and test_codecmaps_tw apply it to big5 and
cp950: multibytecodec_support.TestBase and TestBase_Mapping run unchanged,
and only the fixtures below are ours.

The harness comes from Debian's libpython3.X-testsuite; without it the file
is skipped. TestBase_Mapping reads its mapping file through
test.support.open_urlresource, which takes the file of the URL's name from
support.TEST_DATA_DIR when it is there: the file is written there from
data/big5plus.tsv before the tests, and the fetching that open_urlresource
would fall back to is switched off as CPython's test runner switches it off.
"""
import unittest

import pytest

from conftest import PREFERRED_CODES, ROOT, TABLE, code_bytes

multibytecodec_support = pytest.importorskip(
    "test.multibytecodec_support",
    reason="CPython's CJK codec test support is missing (Debian's libpython3.X-testsuite, "
           "installed by scripts/install-deps.sh)")
support = pytest.importorskip("test.support")

# A name without a host: open_urlresource uses the last part of the URL.
MAPPING_FILE = "BIG5PLUS.TXT"


def mapping_file_lines():
    """The mapping in the plain form the harness reads: ASCII, then every
    double-byte code of the data file, in ascending order."""
    yield "# BIG5+ to Unicode, made from data/big5plus.tsv for the harness\n"
    for byte in range(0x80):
        yield f"0x{byte:02X}\t0x{byte:04X}\n"
    for code in sorted(TABLE):
        yield f"0x{code:04X}\t0x{TABLE[code]:04X}\n"


@pytest.fixture(scope="module", autouse=True)
def local_mapping_file(tmp_path_factory):
    directory = tmp_path_factory.mktemp("mapping")
    (directory / MAPPING_FILE).write_text("".join(mapping_file_lines()), encoding="utf-8")
    with pytest.MonkeyPatch.context() as patch:
        patch.setattr(support, "TEST_DATA_DIR", str(directory))
        patch.setattr(support, "use_resources", [])  # no "urlfetch": nothing is fetched
        yield


def doubled(preferred):
    """(code, character) of the ten characters that two codes decode to: the
    code BIG5+ writes (preferred) or the other one."""
    return [(code_bytes(code), chr(value)) for code, value in sorted(TABLE.items())
            if value in PREFERRED_CODES and (PREFERRED_CODES[value] == code) == preferred]


def load_text():
    """CPython's Big5 test text, which BIG5+ reads and writes alike, followed
    by the bundled sample with its extension ideographs."""
    big5, big5_utf8 = multibytecodec_support.load_teststring("big5")
    sample = (ROOT / "samples" / "sample.big5p").read_bytes()
    sample_utf8 = (ROOT / "samples" / "sample.utf8").read_bytes()
    return big5 + sample, big5_utf8 + sample_utf8


class Test_Big5Plus(multibytecodec_support.TestBase, unittest.TestCase):
    encoding = "big5plus"
    tstring = load_text()
    codectests = (
        # Big5's own cases (test_codecencodings_tw): 0x80 is no lead byte,
        # 0xC8 at the end is an incomplete character.
        (b"abc\x80\x80\xc1\xc4", "strict", None),
        (b"abc\xc8", "strict", None),
        (b"abc\x80\x80\xc1\xc4", "replace", "abc\ufffd\ufffd\u8b10"),
        (b"abc\x80\x80\xc1\xc4\xc8", "replace", "abc\ufffd\ufffd\u8b10\ufffd"),
        (b"abc\x80\x80\xc1\xc4", "ignore", "abc\u8b10"),
        # A lead byte followed by a byte that no trail byte may be (0x00-0x3F,
        # 0xFF) is one illegal sequence of two bytes in BIG5+, where Big5
        # reports the lead byte alone and reads the second byte again (a line
        # feed or "?" survives there, here it is part of the error).
        (b"abc\xa4\x0adef", "strict", None),
        (b"abc\xa4\x0adef", "replace", "abc\ufffddef"),
        (b"abc\xa4\x3f\xa4\xff\xa4\x00def", "ignore", "abcdef"),
        (b"abc\xa4\xffdef", "backslashreplace", "abc\\xa4\\xffdef"),
        # Trail bytes 0x7F and 0x80-0xA0 are trail bytes in BIG5+: every lead
        # byte with every byte 0x40-0xFE is a code. Those in Big5's area are
        # extension ideographs or codes without a character.
        (b"\xa4\x80\xc8\x40\x81\x40", "strict", "\u80ff\u7b29\u8488"),
        # Codes without a character decode to U+FFFD and are no error, like
        # the conversion module (0xA17F: trail 0x7F; 0x8440: a row without
        # ideographs; 0xFEFE: the last code). U+FFFD itself has no code.
        (b"a\xa1\x7f\x84\x40\xfe\xfeb", "strict", "a\ufffd\ufffd\ufffdb"),
        ("a\ufffdb", "strict", None),
        ("a\ufffdb", "replace", b"a?b"),
        # The ten characters that two codes decode to are written with one
        # of them, the one common Big5 codecs write (U+5341: 0xA451, not
        # 0xA2CC).
        (b"\xa2\xcc\xa4\x51", "strict", "\u5341\u5341"),
        ("\u5341", "strict", b"\xa4\x51"),
    )


class TestBig5PlusMap(multibytecodec_support.TestBase_Mapping, unittest.TestCase):
    encoding = "big5plus"
    mapfileurl = MAPPING_FILE
    # The harness tests each character at the first code the file gives it
    # and skips later codes of the same character: of the ten doubled
    # characters, the codes BIG5+ does not write are only decoded (as
    # test_codecmaps_tw does for cp950), and every code of them is tested
    # here, the codes BIG5+ writes both ways.
    pass_enctest = doubled(preferred=False)
    supmaps = doubled(preferred=False) + doubled(preferred=True)
    # The harness skips the codes that decode to U+FFFD (2,483 of them: no
    # character): each decodes to U+FFFD without an error, as the module
    # decodes them.
    codectests = tuple((code_bytes(code), "strict", "\ufffd")
                       for code, value in sorted(TABLE.items()) if value == 0xFFFD)
