#!/usr/bin/env python3
"""Writes the bundled sample: samples/sample.big5p, a short BIG5+ text, and its
expected conversions samples/sample.ucs2be (the module's output) and
samples/sample.utf8 (the same text as UTF-8).

The text is ASCII and ordinary Traditional Chinese, encoded with Python's
cp950 codec, plus a line of extension ideographs taken from data/big5plus.tsv
under the lead bytes 0x81-0xA0, which cp950 does not have. The expected
UCS-2BE comes from data/big5plus.tsv alone, not from the converter.

  scripts/make_sample.py           write the three files
  scripts/make_sample.py --check   fail if the committed files are stale
"""
import argparse
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
TABLE = ROOT / "data" / "big5plus.tsv"
SAMPLE = ROOT / "samples" / "sample.big5p"
EXPECTED_UCS2BE = ROOT / "samples" / "sample.ucs2be"
EXPECTED_UTF8 = ROOT / "samples" / "sample.utf8"

LINES = [
    "BIG5+ sample text / 範例文字",
    "今天早上下了一場小雨，山上的空氣特別清新。",
    "我們在老街的茶館喝了一壺烏龍茶，也買了幾本舊書。",
    "圖書館每天早上九點開門，晚上十點關門。",
    "Numbers and ASCII stay as they are: 2024-05-01, 100%.",
]
# Lead bytes whose first few extension ideographs go into the sample.
EXTENSION_LEADS = [0x81, 0x84, 0x88, 0x8C, 0x90, 0x94, 0x98, 0x9C, 0xA0]
EXTENSIONS_PER_LEAD = 2


def load_table():
    table = {}
    with TABLE.open(encoding="ascii") as f:
        next(f)
        for line in f:
            code, uni = line.split()
            table[int(code, 16)] = int(uni[2:], 16)
    return table


def extension_codes(table):
    codes = []
    for lead in EXTENSION_LEADS:
        found = [c for c in sorted(table) if c >> 8 == lead and table[c] != 0xFFFD]
        codes += found[:EXTENSIONS_PER_LEAD]
    return codes


def decode_with_table(data, table):
    """BIG5+ bytes to code points, by the mapping table only."""
    out = []
    i = 0
    while i < len(data):
        b = data[i]
        if b < 0x80:
            out.append(b)
            i += 1
        else:
            out.append(table[b << 8 | data[i + 1]])
            i += 2
    return out


def build():
    table = load_table()
    sample = b""
    for line in LINES:
        encoded = line.encode("cp950")
        # Every cp950 character used here must mean the same in BIG5+.
        if "".join(map(chr, decode_with_table(encoded, table))) != line:
            sys.exit(f"cp950 and BIG5+ disagree on a character of: {line}")
        sample += encoded + b"\n"
    sample += "擴充字：".encode("cp950")
    sample += b" ".join(bytes([c >> 8, c & 0xFF]) for c in extension_codes(table)) + b"\n"
    points = decode_with_table(sample, table)
    ucs2be = b"".join(p.to_bytes(2, "big") for p in points)
    utf8 = ucs2be.decode("utf-16-be").encode("utf-8")
    return {SAMPLE: sample, EXPECTED_UCS2BE: ucs2be, EXPECTED_UTF8: utf8}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="fail if the files are stale")
    args = parser.parse_args()
    files = build()
    if args.check:
        stale = [p for p, data in files.items() if not p.exists() or p.read_bytes() != data]
        if stale:
            sys.exit("stale: " + ", ".join(str(p.relative_to(ROOT)) for p in stale) +
                     " (run scripts/make_sample.py)")
        print("sample files are up to date")
        return
    for path, data in files.items():
        path.write_bytes(data)
        print(f"wrote {path.relative_to(ROOT)} ({len(data)} bytes)")


if __name__ == "__main__":
    main()
