#!/usr/bin/env python3
"""Fails when encodings/big5p_unicode_tab.cpp is not what
scripts/gen_big5p_table.py makes of data/big5plus.tsv, and makes sure the
staleness check itself notices a changed row.

Usage: generated_source_test.py SOURCE_DIR
"""
import pathlib
import subprocess
import sys
import tempfile


def check(generator, *paths):
    return subprocess.run([sys.executable, str(generator), "--check", *map(str, paths)],
                          capture_output=True, text=True)


def main(argv):
    if len(argv) != 1:
        sys.exit(__doc__)
    root = pathlib.Path(argv[0])
    generator = root / "scripts" / "gen_big5p_table.py"
    tsv = root / "data" / "big5plus.tsv"
    source = root / "encodings" / "big5p_unicode_tab.cpp"

    current = check(generator, tsv, source)
    if current.returncode != 0:
        print(current.stderr, end="", file=sys.stderr)
        return 1

    text = source.read_text(encoding="ascii")
    changed = text.replace("{0x8140, 0x8488}", "{0x8140, 0x8489}", 1)
    assert changed != text, "first row not found in the generated source"
    with tempfile.TemporaryDirectory() as tmp:
        stale = pathlib.Path(tmp) / "big5p_unicode_tab.cpp"
        stale.write_text(changed, encoding="ascii")
        if check(generator, tsv, stale).returncode != 1:
            print("the staleness check accepted a changed row", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
