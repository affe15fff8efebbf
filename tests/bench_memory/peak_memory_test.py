#!/usr/bin/env python3
"""Checks that big5p_bench's memory grows with the text, not with its cases.

Runs the benchmark binary (argv[1]) on a small and on a larger text, with
every CPU level's rows and the groups that convert the whole text, one short
sample per case, and compares the two runs' peak resident sizes: the growth
per byte of text must stay under a small bound, whatever the number of
cases. When every case kept an output buffer of its own (twelve bytes per
input byte) the growth was hundreds of bytes per byte of text.
"""
import os
import re
import subprocess
import sys

GROUPS = ",".join([
    "text", "ascii", "reverse", "extensions", "illegal", "restore",
    "utf8_decode_text", "utf8_encode_text",
])
SIZES_MIB = (2, 10)
# Inputs held at once (the text, its variants with extension ideographs,
# ASCII and illegal sequences, the UCS-2BE and UTF-8 copies) and the shared
# output buffer with the check's two copies of an output come to about a
# dozen bytes per byte of text.
MOST_BYTES_PER_TEXT_BYTE = 24
TEXT_TITLE = re.compile(r"== Real text, one large buffer \(([0-9.]+) MB\) ==")


def peak_run(bench, size_mib):
    """(peak RSS in bytes, text bytes) of one benchmark run."""
    proc = subprocess.Popen(
        [bench, "--only", GROUPS, "--size-mib", str(size_mib), "--repetitions", "1",
         "--min-sample-ms", "1", "--json", ""],
        stdout=subprocess.PIPE, text=True)
    out = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"big5p_bench --size-mib {size_mib} failed ({proc.returncode}):\n{out}")
    match = TEXT_TITLE.search(out)
    if match is None:
        sys.exit(f"no text group in the output of big5p_bench:\n{out}")
    return usage.ru_maxrss * 1024, float(match.group(1)) * 1e6


def main():
    bench = sys.argv[1]
    (small_peak, small_text), (large_peak, large_text) = (peak_run(bench, s) for s in SIZES_MIB)
    per_byte = (large_peak - small_peak) / (large_text - small_text)
    print(f"peak RSS {small_peak / 1e6:.0f} MB with {small_text / 1e6:.2f} MB of text, "
          f"{large_peak / 1e6:.0f} MB with {large_text / 1e6:.2f} MB: "
          f"{per_byte:.1f} bytes per byte of text (at most {MOST_BYTES_PER_TEXT_BYTE})")
    if per_byte > MOST_BYTES_PER_TEXT_BYTE:
        sys.exit("big5p_bench's memory grows faster than the text")


if __name__ == "__main__":
    main()
