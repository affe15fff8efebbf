#!/usr/bin/env python3
"""Cross-checks the Big5 area of the compiled mapping table against Python's
built-in cp950 codec.

Usage: cp950_crosscheck.py DUMP_PROGRAM [ARG...]

The Big5 area is lead bytes 0xA1-0xF9 with trail bytes 0x40-0x7E and
0xA1-0xFE. All of its cells but a known set must hold the cp950 value; the
known set is where the table deliberately departs from it.
"""
import subprocess
import sys

BIG5_TRAILS = list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF))


def big5_cells(first, last):
    """The Big5-area codes from first to last, in code order."""
    return {c for c in range(first, last + 1) if (c & 0xFF) in BIG5_TRAILS}


EXPECTED_DIFFERENCES = (
    {0xA156, 0xA1C2, 0xA2A4, 0xA2A5, 0xA2A6, 0xA2A7, 0xC255, 0xC94A, 0xDDFC}
    | big5_cells(0xA3C0, 0xA3E0)  # control pictures
    | big5_cells(0xA3E1, 0xA3FE)  # extension ideographs
    | big5_cells(0xC6A1, 0xC7F2)  # symbols, radicals and kana
    | big5_cells(0xC7F3, 0xC8FE)  # extension ideographs
    | big5_cells(0xF9FA, 0xF9FE)  # box corners and shade
)


def cp950_value(code):
    try:
        text = bytes([code >> 8, code & 0xFF]).decode("cp950")
    except UnicodeDecodeError:
        return None
    return ord(text) if len(text) == 1 else None


def main(argv):
    if not argv:
        sys.exit(__doc__)
    dump = subprocess.run(argv, check=True, capture_output=True, text=True).stdout
    table = {}
    for line in dump.splitlines():
        code, value = line.split()
        table[int(code, 16)] = int(value, 16)

    failures = []
    area = [lead * 256 + trail for lead in range(0xA1, 0xFA) for trail in BIG5_TRAILS]
    missing = [c for c in area if c not in table]
    if missing:
        failures.append(f"{len(missing)} Big5-area codes have no row, first 0x{missing[0]:04X}")
    equal = {c for c in area if c in table and table[c] == cp950_value(c)}
    differing = set(area) - equal
    if len(area) != 13973:
        failures.append(f"Big5 area has {len(area)} cells, expected 13973")
    if len(equal) != 13488:
        failures.append(f"{len(equal)} rows equal cp950, expected 13488")
    for code in sorted(differing - EXPECTED_DIFFERENCES):
        cp = cp950_value(code)
        shown = "none" if cp is None else f"U+{cp:04X}"
        failures.append(f"0x{code:04X}: U+{table.get(code, 0):04X}, cp950 gives {shown}")
    for code in sorted(EXPECTED_DIFFERENCES - differing):
        failures.append(f"0x{code:04X}: expected to differ from cp950, holds U+{table[code]:04X}")

    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
