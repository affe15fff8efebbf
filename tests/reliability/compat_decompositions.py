#!/usr/bin/env python3
"""Writes the compatibility decomposition (NFKC) of every code point whose
decomposition differs from the code point itself, one per line: the code
point and the decomposition's code points, in hex. Every plane, since UTF-8
input holds characters beyond the BMP.

    compat_decompositions.py <output file>

The reference model of the tests reads it to know which characters a
transliterating conversion may write in place of one it cannot write.
"""
import sys
import unicodedata


def main():
    lines = []
    for cp in range(0x110000):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        text = unicodedata.normalize("NFKC", chr(cp))
        if text != chr(cp):
            lines.append("%04X\t%s\n" % (cp, " ".join("%04X" % ord(c) for c in text)))
    with open(sys.argv[1], "w", encoding="ascii") as out:
        out.writelines(lines)


if __name__ == "__main__":
    main()
