#!/usr/bin/env python3
"""Each Unicode form's modules against the UTF-8 ones, through Python's own
codecs: BIG5+%<form> gives what BIG5+%UTF-8 gives, decoded and encoded
again in the form (a big-endian mark first for UTF-16 and UTF-32), and
<form>%BIG5+ on a text gives what UTF-8%BIG5+ gives on the same text, with
the errors at the same character (at that file's byte offset) and the
NI-- escapes of that file's bytes. Under the CPU level BIG5P_CPU_LEVEL
chooses; CTest runs it once per level.

Usage: forms_check.py <module dir> <big5plus.tsv>
"""
import ctypes
import os
import random
import sys

ILLEGAL_REPLACE_CHARS = 0x0002
ILLEGAL_DISCARD = 0x0100
ILLEGAL_REPLACE_HEX = 0x0200
NON_ID_DISCARD = 0x0800
NON_ID_REPLACE_HEX = 0x1000
CTL_SET_FLAGS = 4
E2BIG, EINVAL, EILSEQ = 7, 22, 84

# Each form: Python's codec for its text, and its mark (written before the
# first character; read at the start).
FORMS = {
    "UCS-2LE": ("utf-16-le", b""),
    "UTF-16": ("utf-16-be", b"\xfe\xff"),
    "UTF-16BE": ("utf-16-be", b""),
    "UTF-16LE": ("utf-16-le", b""),
    "UTF-32": ("utf-32-be", b"\x00\x00\xfe\xff"),
    "UTF-32BE": ("utf-32-be", b""),
    "UTF-32LE": ("utf-32-le", b""),
}


class Module:
    def __init__(self, directory, name):
        self.lib = ctypes.CDLL(os.path.join(directory, name + ".so"))
        self.lib._icv_open.restype = ctypes.c_void_p
        self.lib._icv_iconv.restype = ctypes.c_size_t
        self.lib._icv_iconv.argtypes = [ctypes.c_void_p] + [ctypes.c_void_p] * 4
        self.lib._icv_iconvctl.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p]
        self.lib._icv_close.argtypes = [ctypes.c_void_p]

    def convert(self, data, flags):
        """One call with ample room and a flushing reset: (output, consumed, errno)."""
        cd = self.lib._icv_open()
        assert cd not in (None, ctypes.c_void_p(-1).value), "open failed"
        value = ctypes.c_int(flags)
        assert self.lib._icv_iconvctl(cd, CTL_SET_FLAGS, ctypes.byref(value)) == 0
        inbuf = ctypes.create_string_buffer(data, len(data) + 1)
        room = 64 * len(data) + 64
        outbuf = ctypes.create_string_buffer(room)
        in_ptr = ctypes.c_char_p(ctypes.addressof(inbuf))
        in_left = ctypes.c_size_t(len(data))
        out_ptr = ctypes.c_char_p(ctypes.addressof(outbuf))
        out_left = ctypes.c_size_t(room)
        ctypes.set_errno(0)
        lib = self.lib
        lib._icv_iconv.restype = ctypes.c_size_t
        fn = ctypes.CFUNCTYPE(ctypes.c_size_t, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p,
                              ctypes.c_void_p, ctypes.c_void_p, use_errno=True)(
                                  ("_icv_iconv", lib))
        result = fn(cd, ctypes.byref(in_ptr), ctypes.byref(in_left), ctypes.byref(out_ptr),
                    ctypes.byref(out_left))
        error = ctypes.get_errno() if result == ctypes.c_size_t(-1).value else 0
        fn(cd, None, None, ctypes.byref(out_ptr), ctypes.byref(out_left))
        self.lib._icv_close(cd)
        return outbuf.raw[: room - out_left.value], len(data) - in_left.value, error


def encode(text, form):
    codec, mark = FORMS[form]
    return mark + text.encode(codec) if text else b""


def big5p_texts(tsv):
    """BIG5+ texts: every code of the table in order, ASCII between them,
    and the same with illegal bytes and pairs scattered in."""
    codes = []
    with open(tsv, encoding="ascii") as f:
        next(f)
        for line in f:
            code = int(line.split("\t")[0], 16)
            codes.append(bytes([code >> 8, code & 0xFF]))
    rng = random.Random(5)
    whole = b"".join(c + (b"ab" if i % 7 == 0 else b"") for i, c in enumerate(codes))
    texts = [whole, b"A plain ASCII line\n" * 20]
    for _ in range(40):
        parts = [rng.choice(codes) if rng.random() < 0.6 else bytes([rng.randrange(0x20, 0x7F)])
                 for _ in range(rng.randrange(1, 300))]
        for _ in range(rng.randrange(0, 4)):
            parts.insert(rng.randrange(len(parts) + 1),
                         rng.choice([b"\x80", b"\xff", b"\x81\x30", b"\xa4"]))
        texts.append(b"".join(parts))
    return texts


def check_from_big5p(directory, texts, failures):
    utf8 = Module(directory, "BIG5+%UTF-8")
    for form in FORMS:
        module = Module(directory, "BIG5+%" + form)
        for flags in (0, ILLEGAL_REPLACE_HEX, ILLEGAL_REPLACE_CHARS, ILLEGAL_DISCARD):
            for text in texts:
                want_out, want_consumed, want_error = utf8.convert(text, flags)
                got = module.convert(text, flags)
                want = (encode(want_out.decode("utf-8"), form), want_consumed, want_error)
                if got != want:
                    failures.append(f"BIG5+%{form} flags {flags:#x} on {text[:40].hex()}...: "
                                    f"{got[1:]} against {want[1:]}")


def to_big5p_texts(directory, texts):
    """Unicode texts: what BIG5+%UTF-8 makes of the BIG5+ texts, with
    characters BIG5+ does not have (beyond the BMP among them) mixed in."""
    utf8 = Module(directory, "BIG5+%UTF-8")
    rng = random.Random(9)
    extra = "\U0001F600\u00e9\u0100\u4dc0\ufeff\u2603\U00020000\u00a0"
    out = []
    for text in texts[:12]:
        s = utf8.convert(text, ILLEGAL_DISCARD)[0].decode("utf-8")
        chars = list(s)
        for _ in range(rng.randrange(0, 5)):
            chars.insert(rng.randrange(len(chars) + 1), rng.choice(extra))
        out.append("".join(chars))
    out.append("\ufeffA mark as the first character")
    return out


def check_to_big5p(directory, texts, failures):
    utf8 = Module(directory, "UTF-8%BIG5+")
    for form in FORMS:
        module = Module(directory, form + "%BIG5+")
        codec, mark = FORMS[form]
        marks = [mark] if not mark else [mark, mark[::-1], b""]
        for text in texts:
            if form == "UCS-2LE" and any(ord(c) > 0xFFFF for c in text):
                continue  # no text of UCS-2LE
            for flags in (0, NON_ID_REPLACE_HEX, NON_ID_DISCARD):
                want_out, want_consumed, want_error = utf8.convert(text.encode("utf-8"), flags)
                # The character the UTF-8 module stopped at, and where it
                # starts in the form's file.
                at = len(text.encode("utf-8")[:want_consumed].decode("utf-8"))
                for m in marks:
                    if mark and not m and text.startswith("\ufeff"):
                        continue  # that U+FEFF is the file's mark
                    little = bool(mark) and m == mark[::-1]
                    order = codec.replace("-be", "-le") if little else codec
                    want = want_out
                    if flags == NON_ID_REPLACE_HEX:
                        # Each character's NI-- escape shows that file's bytes.
                        pieces = []
                        for c in text[:at]:
                            one = utf8.convert(c.encode("utf-8"), flags)[0]
                            if one.startswith(b"NI--"):
                                one = b"".join(b"NI--%02X" % b for b in c.encode(order))
                            pieces.append(one)
                        want = b"".join(pieces)
                    data = m + text.encode(order)
                    got = module.convert(data, flags)
                    expected = (want, len(m) + len(text[:at].encode(order)), want_error)
                    if got != expected:
                        failures.append(f"{form}%BIG5+ mark {m.hex()} flags {flags:#x} on "
                                        f"{text[:20]!r}...: {got[1:]} against {expected[1:]}")


def main():
    directory, tsv = sys.argv[1], sys.argv[2]
    texts = big5p_texts(tsv)
    failures = []
    check_from_big5p(directory, texts, failures)
    check_to_big5p(directory, to_big5p_texts(directory, texts), failures)
    for f in failures[:20]:
        print(f)
    print(f"{len(failures)} differences at CPU level {os.environ.get('BIG5P_CPU_LEVEL', 'chosen')}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
