"""Shared pieces of the big5plus tests: the mapping data, the module loaded
through its entry points as a reference, and seeded mixed inputs.

The package under test is the one on sys.path (CTest puts the build's
python/ folder there); BIG5P_MODULE_DIR names the built modules.
"""
import codecs
import ctypes
import os
import pathlib
import random

import pytest

import big5plus  # noqa: F401  (registers the codec)

ROOT = pathlib.Path(__file__).resolve().parents[2]
TSV = ROOT / "data" / "big5plus.tsv"

ILLEGAL_REPLACE_HEX = 0x0200
NON_ID_REPLACE_HEX = 0x1000

# Code points that two codes decode to, and the code each is written as.
PREFERRED_CODES = {
    0x2554: 0xF9DD, 0x2557: 0xF9DF, 0x255A: 0xF9E3, 0x255D: 0xF9E5, 0x2588: 0xA269,
    0x5140: 0xA461, 0x5341: 0xA451, 0x5344: 0xA2CD, 0x5345: 0xA4CA, 0x55C0: 0xDCD1,
}


def load_table():
    """{code: code point} for every double-byte code of the data file."""
    rows = {}
    with open(TSV, encoding="ascii") as f:
        next(f)
        for line in f:
            code, value = line.split()
            rows[int(code, 16)] = int(value[2:], 16)
    return rows


TABLE = load_table()


def load_reverse():
    """{code point: code} for every code point BIG5+ writes above ASCII."""
    reverse = {}
    for code, value in TABLE.items():
        if value == 0xFFFD:
            continue
        if value in PREFERRED_CODES:
            reverse[value] = PREFERRED_CODES[value]
        else:
            assert value not in reverse, f"U+{value:04X} has two codes"
            reverse[value] = code
    return reverse


REVERSE = load_reverse()


def code_bytes(code):
    return bytes([code >> 8, code & 0xFF])


def round_trips(code):
    """Whether a double-byte code decodes to a character that encodes back to it."""
    return REVERSE.get(TABLE[code]) == code


def mixed_bytes(rng, pieces):
    """A byte string of ASCII, valid pairs and illegal sequences (a lone 0x80
    or 0xFF, a lead byte before a byte that cannot follow it), with no lead
    byte at the end."""
    codes = list(TABLE)
    out = bytearray()
    for _ in range(pieces):
        kind = rng.randrange(6)
        if kind == 0:
            out += bytes(rng.randrange(1, 0x80) for _ in range(rng.randrange(1, 4)))
        elif kind in (1, 2):
            out += code_bytes(rng.choice(codes))
        elif kind == 3:
            out.append(rng.choice((0x80, 0xFF)))
        else:
            out += bytes([rng.randrange(0x81, 0xFF), rng.choice((0x00, 0x0A, 0x3F, 0xFF))])
    return bytes(out)


@pytest.fixture
def rng():
    return random.Random(20261221)


class ModuleConverter:
    """A conversion module, driven through its entry points."""

    def __init__(self, path):
        self.lib = ctypes.CDLL(str(path))
        self.lib._icv_open_attr.restype = ctypes.c_void_p
        self.lib._icv_open_attr.argtypes = [ctypes.c_int, ctypes.c_void_p]
        self.lib._icv_iconv.restype = ctypes.c_size_t
        self.lib._icv_iconv.argtypes = [ctypes.c_void_p] + [ctypes.c_void_p] * 4
        self.lib._icv_close.argtypes = [ctypes.c_void_p]

    def convert(self, data, flags):
        """The module's output for data and the unconverted rest."""
        cd = self.lib._icv_open_attr(flags, None)
        assert cd not in (None, ctypes.c_void_p(-1).value)
        try:
            inbuf = ctypes.create_string_buffer(data, len(data))
            out = ctypes.create_string_buffer(len(data) * 12 + 16)
            in_ptr = ctypes.c_char_p(ctypes.addressof(inbuf))
            in_left = ctypes.c_size_t(len(data))
            out_ptr = ctypes.c_char_p(ctypes.addressof(out))
            out_left = ctypes.c_size_t(len(out))
            self.lib._icv_iconv(cd, ctypes.byref(in_ptr), ctypes.byref(in_left),
                                ctypes.byref(out_ptr), ctypes.byref(out_left))
            return out.raw[: len(out) - out_left.value], data[len(data) - in_left.value :]
        finally:
            self.lib._icv_close(cd)


def load_module(name):
    directory = os.environ.get("BIG5P_MODULE_DIR")
    if not directory:
        pytest.skip("BIG5P_MODULE_DIR is not set (run through CTest)")
    path = pathlib.Path(directory) / name
    if not path.exists():
        pytest.skip(f"{path} is not built")
    return ModuleConverter(path)


@pytest.fixture(scope="session")
def module():
    """The BIG5+ to UCS-2BE module."""
    return load_module("BIG5+%UCS-2BE.so")


@pytest.fixture(scope="session")
def reverse_module():
    """The UCS-2BE to BIG5+ module."""
    return load_module("UCS-2BE%BIG5+.so")


def il_hex(exc):
    """An error handler that writes what the module writes under its hex
    replacement: IL-- and two digits for each byte of the sequence."""
    bad = exc.object[exc.start : exc.end]
    return "".join(f"IL--{b:02X}" for b in bad), exc.end


def ni_hex(exc):
    """An error handler that writes what the reverse module writes under its
    hex replacement of a character it cannot write: NI-- and two digits for
    each byte of the character's UCS-2BE code."""
    text = exc.object[exc.start : exc.end].encode("utf-16-be")
    return "".join(f"NI--{b:02X}" for b in text), exc.end


codecs.register_error("test.il_hex", il_hex)
codecs.register_error("test.ni_hex", ni_hex)
