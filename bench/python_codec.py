#!/usr/bin/env python3
"""Speed of the big5plus codec against Python's own cp950 codec.

Usage: PYTHONPATH=<build>/python python3 bench/python_codec.py [--size-mib N]
           [--sizes] [--first] [--processes N] [--rounds N] [--catalogs DIR]

The text is the benchmark's real text: the translations of the system's
zh_TW message catalogues, decompiled with msgunfmt and converted into BIG5
with the system iconv, each translation that BIG5 cannot hold dropped, joined
with line feeds and repeated to the size asked for. Both codecs convert the
same bytes (decoding) and the same text (encoding), alternately in each
round; the figures are the median MB/s (of input bytes for decoding, of
output bytes for encoding) and the median of the per-round ratios.

With --sizes the same is measured at each size from 64 KiB to 256 MiB, with
the floor of each direction (making the result and writing it once, no
conversion: MB/s, and cp950's time over it, the best ratio any codec could
reach at that size), and for decoding and encoding with errors="replace" and
"surrogateescape" on the same text with one error per MiB (an illegal byte
0x80 to decode, a lone surrogate U+DC80 to encode) against strict on the
clean text, printed as one table.

With --first, what a user converting one file once sees: at each size from
64 KiB to 1 GiB, for decoding and encoding, --processes fresh interpreters
(default 6) each convert the same input once with each codec, the one first
in half of them and the other in the rest, every result kept until both
have run so that neither reuses memory the other freed; the input is made
in one piece and whatever its making freed is handed back to the system
first, and both codecs are looked up (cp950's module imported) before any
timing. The table gives the median and the worst (slowest) first call of
each codec in MB/s, the median and the worst of the per-process ratios,
then the warm figure: the median of further alternating calls in the same
processes. Run it pinned to one CPU (taskset -c N ...): the interpreters
it starts inherit the pinning.
"""
import argparse
import codecs
import ctypes
import ctypes.util
import glob
import json
import os
import statistics
import subprocess
import sys
import time

try:
    import big5plus  # noqa: F401  (registers the codec where no start-up hook does)
except ImportError:
    pass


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


def timed_rounds(calls, rounds):
    """The median seconds of each call, and the median of each call's time
    over the first's, the calls alternating within every round."""
    times = [[] for _ in calls]
    for _ in range(rounds):
        for i, (fn, arg) in enumerate(calls):
            times[i].append(seconds(fn, arg))
    medians = [statistics.median(t) for t in times]
    ratios = [statistics.median(a / b for a, b in zip(t, times[0])) for t in times]
    return medians, ratios


def compare(title, ours, theirs, ours_arg, theirs_arg, size_of, rounds):
    (t_ours, t_theirs), (_, ratio) = timed_rounds([(ours, ours_arg), (theirs, theirs_arg)], rounds)
    print(f"{title:<8} big5plus {size_of / t_ours / 1e6:8.1f} MB/s   "
          f"cp950 {size_of / t_theirs / 1e6:8.1f} MB/s   ratio {ratio:5.2f}x")
    return ratio


SIZES = [("64 KiB", 64 << 10), ("1 MiB", 1 << 20), ("16 MiB", 16 << 20), ("64 MiB", 64 << 20),
         ("256 MiB", 256 << 20)]
HANDLERS = ("replace", "surrogateescape")


def with_errors(sequence, bad, every):
    """sequence with bad put in after every every items (at a character's
    start: sequence is text, or bytes cut at a line feed)."""
    pieces = []
    at = 0
    while at < len(sequence):
        end = min(at + every, len(sequence))
        if isinstance(sequence, bytes):
            line_end = sequence.find(b"\n", end)
            end = len(sequence) if line_end < 0 else line_end + 1
        pieces.append(sequence[at:end])
        at = end
    return bad.join(pieces)


def size_table(usable, rounds):
    """The table of --sizes: the ratio to cp950 at each size, and the time
    with each handler over strict."""
    print("| size | decode MB/s | cp950 | ratio | floor (bound) | encode MB/s | cp950 | ratio | "
          "floor (bound) | "
          + " | ".join(f"decode {h} / strict | encode {h} / strict" for h in HANDLERS) + " |")
    print("|---" * (9 + 2 * len(HANDLERS)) + "|")
    for name, size in SIZES:
        data = repeated(usable, size)[:size]
        data = data[: data.rfind(b"\n") + 1]
        text = data.decode("big5plus")
        theirs_text = data.decode("cp950")
        # Fewer rounds for the large sizes: each takes a while.
        n = max(3, rounds if size <= 16 << 20 else rounds // 3)
        # The floor: making the result (a str of the text's length and of the
        # kind of its start, a bytes object of the data's length) and writing
        # it once, with no conversion; cp950's time over it bounds the ratio
        # any codec could reach.
        widest = max(text[: 1 << 16]) if text else "a"
        (d_ours, d_theirs, d_floor), (_, d_ratio, _) = timed_rounds(
            [(lambda b: b.decode("big5plus"), data), (lambda b: b.decode("cp950"), data),
             (lambda k: widest * k, len(text))], n)
        (e_ours, e_theirs, e_floor), (_, e_ratio, _) = timed_rounds(
            [(lambda s: s.encode("big5plus"), text), (lambda s: s.encode("cp950"), theirs_text),
             (lambda k: b"a" * k, len(data))], n)
        row = [name, f"{len(data) / d_ours / 1e6:.0f}", f"{len(data) / d_theirs / 1e6:.0f}",
               f"{d_ratio:.2f}x", f"{len(data) / d_floor / 1e6:.0f} ({d_theirs / d_floor:.1f}x)",
               f"{len(data) / e_ours / 1e6:.0f}", f"{len(data) / e_theirs / 1e6:.0f}",
               f"{e_ratio:.2f}x", f"{len(data) / e_floor / 1e6:.0f} ({e_theirs / e_floor:.1f}x)"]
        bad_data = with_errors(data, b"\x80", 1 << 20)
        bad_text = with_errors(text, "\udc80", len(text) * (1 << 20) // max(1, len(data)))
        for handler in HANDLERS:
            _, (_, d_over) = timed_rounds(
                [(lambda b: b.decode("big5plus"), data),
                 (lambda b, h=handler: b.decode("big5plus", h), bad_data)], n)
            _, (_, e_over) = timed_rounds(
                [(lambda s: s.encode("big5plus"), text),
                 (lambda s, h=handler: s.encode("big5plus", h), bad_text)], n)
            row += [f"{d_over:.2f}", f"{e_over:.2f}"]
        print("| " + " | ".join(row) + " |", flush=True)


FIRST_SIZES = SIZES + [("1 GiB", 1 << 30)]


def cut_input(usable, size):
    """The benchmark's bytes at a size, cut at a line end, as the pieces
    that joined make them: the whole text k times and a part of it."""
    once = b"".join(p + b"\n" for p in usable)
    whole, rest = divmod(size, len(once))
    tail = once[:rest]
    tail = tail[: tail.rfind(b"\n") + 1]
    if whole == 0 and not tail:
        raise SystemExit("the text has no line end within the smallest size")
    return once, whole, tail


def first_call_child(direction, size, ours_first, catalogue_file, rounds):
    """One fresh process's figures, printed as JSON: the first call of each
    codec, and the median of rounds further calls of each."""
    import gc
    with open(catalogue_file, "rb") as f:
        usable = f.read().split(b"\n")[:-1]
    once, whole, tail = cut_input(usable, size)
    codecs_ = ("big5plus", "cp950")
    if direction == "decode":
        data = b"".join([once] * whole + [tail])
        args = (data, data)
        calls = [lambda b, c=c: b.decode(c) for c in codecs_]
    else:
        once_text, tail_text = once.decode("cp950"), tail.decode("cp950")
        text = "".join([once_text] * whole + [tail_text])
        del once_text, tail_text
        args = (text, text)
        calls = [lambda s, c=c: s.encode(c) for c in codecs_]
        data = None
    del once, tail, usable
    for c in codecs_:
        codecs.lookup(c)
    gc.collect()
    libc = ctypes.CDLL(ctypes.util.find_library("c"))
    libc.malloc_trim(0)
    order = (0, 1) if ours_first else (1, 0)
    first = [0.0, 0.0]
    kept = []
    for i in order:
        start = time.perf_counter()
        kept.append(calls[i](args[i]))
        first[i] = time.perf_counter() - start
    del kept
    warm = [[], []]
    for _ in range(rounds):
        for i in order:
            warm[i].append(seconds(calls[i], args[i]))
    size_of = len(data) if data is not None else len(args[0].encode("cp950"))
    print(json.dumps({"bytes": size_of, "first": first,
                      "warm": [statistics.median(w) for w in warm]}))


def first_call_table(usable, processes, rounds, sizes):
    """The table of --first, each process started afresh from this script."""
    import tempfile
    with tempfile.NamedTemporaryFile("wb", suffix=".big5", delete=False) as f:
        f.write(b"".join(p + b"\n" for p in usable))
        catalogue_file = f.name
    try:
        print("| size | direction | big5plus first MB/s: median (worst) | cp950 first | "
              "first-call ratio: median (worst) | big5plus warm MB/s | cp950 warm | warm ratio |")
        print("|---" * 8 + "|")
        for name, size in sizes:
            for direction in ("decode", "encode"):
                runs = []
                for p in range(processes):
                    done = subprocess.run(
                        [sys.executable, os.path.abspath(__file__), "--child", direction,
                         str(size), str(p % 2), catalogue_file, str(rounds)],
                        capture_output=True, text=True, check=True)
                    runs.append(json.loads(done.stdout))
                n = runs[0]["bytes"]
                mbs = [[n / r["first"][i] / 1e6 for r in runs] for i in (0, 1)]
                ratios = [r["first"][1] / r["first"][0] for r in runs]
                warm = [statistics.median(n / r["warm"][i] / 1e6 for r in runs) for i in (0, 1)]
                warm_ratio = statistics.median(r["warm"][1] / r["warm"][0] for r in runs)
                print(f"| {name} | {direction} | {statistics.median(mbs[0]):.0f} ({min(mbs[0]):.0f}) | "
                      f"{statistics.median(mbs[1]):.0f} ({min(mbs[1]):.0f}) | "
                      f"{statistics.median(ratios):.2f}x ({min(ratios):.2f}x) | "
                      f"{warm[0]:.0f} | {warm[1]:.0f} | {warm_ratio:.2f}x |", flush=True)
    finally:
        os.unlink(catalogue_file)


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--child":
        direction, size, ours_first, catalogue_file, rounds = sys.argv[2:7]
        first_call_child(direction, int(size), ours_first == "0", catalogue_file, int(rounds))
        return
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size-mib", type=float, default=4)
    parser.add_argument("--sizes", action="store_true",
                        help="a table of every size from 64 KiB to 256 MiB, with handlers")
    parser.add_argument("--first", action="store_true",
                        help="first calls in fresh processes at every size from 64 KiB to 1 GiB")
    parser.add_argument("--processes", type=int, default=6,
                        help="fresh processes per size and direction with --first")
    parser.add_argument("--max-mib", type=float, default=1024,
                        help="the largest size with --first")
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
    if args.first:
        print(f"text: {note}; {len(translations) - len(usable)} left out for cp950; "
              f"{args.processes} processes per row; load average {os.getloadavg()[0]:.1f} "
              f"on {os.cpu_count()} CPUs")
        sizes = [(n, s) for n, s in FIRST_SIZES if s <= args.max_mib * (1 << 20)]
        first_call_table(usable, args.processes, min(args.rounds, 3), sizes)
        print(f"load average at the end: {os.getloadavg()[0]:.1f}")
        return
    if args.sizes:
        print(f"text: {note}; {len(translations) - len(usable)} left out for cp950; "
              f"repeated and cut at a line end to each size")
        size_table(usable, args.rounds)
        return
    data = repeated(usable, int(args.size_mib * (1 << 20)))
    ours_text = data.decode("big5plus")
    theirs_text = data.decode("cp950")
    print(f"text: {note}; {len(translations) - len(usable)} left out for cp950; "
          f"{len(data)} bytes, {len(ours_text)} characters")

    decode = compare("decode", lambda b: b.decode("big5plus"), lambda b: b.decode("cp950"),
                     data, data, len(data), args.rounds)
    encode = compare("encode", lambda s: s.encode("big5plus"), lambda s: s.encode("cp950"),
                     ours_text, theirs_text, len(data), args.rounds)
    print(f"goals: decode >= 4x cp950 ({'met' if decode >= 4 else 'NOT met'}), "
          f"encode >= 3x cp950 ({'met' if encode >= 3 else 'NOT met'})")


if __name__ == "__main__":
    main()
