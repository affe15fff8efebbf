#!/usr/bin/env python3
"""Speed of the big5plus codec against Python's own cp950 codec.

Usage: PYTHONPATH=<build>/python python3 bench/python_codec.py [--size-mib N]
           [--rounds N] [--catalogs DIR]

The text is the benchmark's real text: the translations of the system's
zh_TW message catalogues, decompiled with msgunfmt and converted into BIG5
with the system iconv, each translation that BIG5 cannot hold dropped, joined
with line feeds and repeated to the size asked for. Both codecs convert the
same bytes (decoding) and the same text (encoding), alternately in each
round; the figures are the median MB/s (of input bytes for decoding, of
output bytes for encoding) and the median of the per-round ratios.
"""
import argparse
import ctypes
import ctypes.util
import glob
import os
import statistics
import subprocess
import sys
import time

import big5plus  # noqa: F401  (registers the codec)


class SystemIconv:
    """The system iconv, for converting to BIG5 exactly as the C++ benchmark does."""

    def __init__(self, to_code, from_code):
        self.libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.libc.iconv_open.restype = ctypes.c_void_p
        self.libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        self.libc.iconv.restype = ctypes.c_size_t
        self.libc.iconv.argtypes = [ctypes.c_void_p] + [ctypes.c_void_p] * 4
        self.libc.iconv_close.argtypes = [ctypes.c_void_p]
        self.cd = self.libc.iconv_open(to_code.encode(), from_code.encode())
        if self.cd in (None, ctypes.c_void_p(-1).value):
            raise LookupError(f"iconv cannot convert {from_code} to {to_code}")

    def close(self):
        self.libc.iconv_close(self.cd)

    def convert(self, data):
        """The converted bytes, or None when the target cannot hold them all."""
        failed = ctypes.c_size_t(-1).value
        self.libc.iconv(self.cd, None, None, None, None)
        inbuf = ctypes.create_string_buffer(data, len(data))
        out = ctypes.create_string_buffer(len(data) * 4 + 16)
        in_ptr = ctypes.c_char_p(ctypes.addressof(inbuf))
        in_left = ctypes.c_size_t(len(data))
        out_ptr = ctypes.c_char_p(ctypes.addressof(out))
        out_left = ctypes.c_size_t(len(out))
        refs = [ctypes.byref(x) for x in (in_ptr, in_left, out_ptr, out_left)]
        if self.libc.iconv(self.cd, *refs) == failed or in_left.value != 0:
            return None
        if self.libc.iconv(self.cd, None, None, refs[2], refs[3]) == failed:
            return None
        return out.raw[: len(out) - out_left.value]


def unquote(line):
    """The text between the quotes of a PO string line, C escapes undone."""
    body = line[line.find(b'"') + 1 : line.rfind(b'"')]
    escapes = {ord("n"): b"\n", ord("t"): b"\t", ord("r"): b"\r", ord("a"): b"\a",
               ord("b"): b"\b", ord("f"): b"\f", ord("v"): b"\v"}
    out = bytearray()
    i = 0
    while i < len(body):
        if body[i] == 0x5C and i + 1 < len(body):
            i += 1
            out += escapes.get(body[i], bytes([body[i]]))
        else:
            out.append(body[i])
        i += 1
    return bytes(out)


def msgstrs(po):
    """The msgstr texts of a decompiled catalogue, the header entry (the one
    whose msgid is empty) skipped."""
    texts = []
    msgid, strs, target, have = b"", [], None, False

    def finish():
        if have and msgid:
            texts.extend(s for s in strs if s)

    for line in po.splitlines():
        if line.startswith(b"msgctxt"):
            finish()
            msgid, strs, target, have = b"", [], None, False
        elif line.startswith(b"msgid_plural"):
            target = None
        elif line.startswith(b"msgid"):
            if have and strs:
                finish()
                strs = []
            msgid, have, target = unquote(line), True, "msgid"
        elif line.startswith(b"msgstr"):
            strs.append(unquote(line))
            target = "msgstr"
        elif line.startswith(b'"') and target == "msgid":
            msgid += unquote(line)
        elif line.startswith(b'"') and target == "msgstr":
            strs[-1] += unquote(line)
    finish()
    return texts


def charset_of(po):
    at = po.find(b"charset=")
    if at < 0:
        return "UTF-8"
    end = at + 8
    while end < len(po) and po[end : end + 1] not in (b"\\", b'"', b" "):
        end += 1
    return po[at + 8 : end].decode("ascii")


def catalogue_text(directory):
    """The BIG5 translations of every catalogue in directory, and a note."""
    translations, catalogues, dropped = [], 0, 0
    for path in sorted(glob.glob(os.path.join(directory, "*.mo"))):
        run = subprocess.run(["msgunfmt", path], capture_output=True)
        if run.returncode != 0:
            continue
        try:
            iconv = SystemIconv("BIG5", charset_of(run.stdout))
        except LookupError:
            continue
        catalogues += 1
        for text in msgstrs(run.stdout):
            big5 = iconv.convert(text)
            if big5 is None:
                dropped += 1
            else:
                translations.append(big5)
        iconv.close()
    note = (f"{catalogues} zh_TW message catalogues ({len(translations)} translations "
            f"in BIG5, {dropped} dropped as not convertible)")
    return translations, note


def repeated(parts, min_bytes):
    once = b"".join(p + b"\n" for p in parts)
    return once * (-(-min_bytes // len(once)))


def seconds(fn, arg):
    start = time.perf_counter()
    fn(arg)
    return time.perf_counter() - start


def compare(title, ours, theirs, ours_arg, theirs_arg, size_of, rounds):
    rates_ours, rates_theirs, ratios = [], [], []
    for _ in range(rounds):
        t_ours = seconds(ours, ours_arg)
        t_theirs = seconds(theirs, theirs_arg)
        rates_ours.append(size_of / t_ours / 1e6)
        rates_theirs.append(size_of / t_theirs / 1e6)
        ratios.append(t_theirs / t_ours)
    print(f"{title:<8} big5plus {statistics.median(rates_ours):8.1f} MB/s   "
          f"cp950 {statistics.median(rates_theirs):8.1f} MB/s   "
          f"ratio {statistics.median(ratios):5.2f}x")
    return statistics.median(ratios)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size-mib", type=float, default=4)
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--catalogs", default="/usr/share/locale/zh_TW/LC_MESSAGES")
    args = parser.parse_args()

    translations, note = catalogue_text(args.catalogs)
    # Both codecs must read every byte: translations cp950 cannot decode
    # (none are expected) are left out.
    usable = []
    for t in translations:
        try:
            t.decode("cp950")
            usable.append(t)
        except UnicodeDecodeError:
            pass
    if not usable:
        sys.exit(f"no text: no translation from {args.catalogs} converts to BIG5")
    data = repeated(usable, int(args.size_mib * (1 << 20)))
    ours_text = data.decode("big5plus")
    theirs_text = data.decode("cp950")
    print(f"text: {note}; {len(translations) - len(usable)} left out for cp950; "
          f"{len(data)} bytes, {len(ours_text)} characters")

    decode = compare("decode", lambda b: b.decode("big5plus"), lambda b: b.decode("cp950"),
                     data, data, len(data), args.rounds)
    encode = compare("encode", lambda s: s.encode("big5plus"), lambda s: s.encode("cp950"),
                     ours_text, theirs_text, len(data), args.rounds)
    print(f"goals: decode >= 3x cp950 ({'met' if decode >= 3 else 'NOT met'}), "
          f"encode >= 2x cp950 ({'met' if encode >= 2 else 'NOT met'})")


if __name__ == "__main__":
    main()
