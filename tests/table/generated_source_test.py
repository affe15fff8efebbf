#!/usr/bin/env python3
"""Fails when the generated tables in encodings/ are not what
scripts/gen_big5p_table.py makes of data/big5plus.tsv, and makes sure the
staleness check itself notices a changed row in each of them.

Usage: generated_source_test.py SOURCE_DIR
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile

# A generated file and a row of it to change.
GENERATED = {
    "big5p_unicode_tab.cpp": ("{0x8140, 0x8488}", "{0x8140, 0x8489}"),
    "unicode_big5p_tab.cpp": ("{0x00A7, 0xA1B1}", "{0x00A7, 0xA1B2}"),
}


def check(generator, *paths):
    return subprocess.run([sys.executable, str(generator), "--check", *map(str, paths)],
                          capture_output=True, text=True)


def main(argv):
    if len(argv) != 1:
        sys.exit(__doc__)
    root = pathlib.Path(argv[0])
    generator = root / "scripts" / "gen_big5p_table.py"
    tsv = root / "data" / "big5plus.tsv"
    encodings = root / "encodings"

    current = check(generator, tsv, encodings)
    if current.returncode != 0:
        print(current.stderr, end="", file=sys.stderr)
        return 1

    failures = 0
    for name, (row, changed_row) in GENERATED.items():
        with tempfile.TemporaryDirectory() as tmp:
            for other in GENERATED:
                shutil.copy(encodings / other, tmp)
            stale = pathlib.Path(tmp) / name
            text = stale.read_text(encoding="ascii")
            changed = text.replace(row, changed_row, 1)
            assert changed != text, f"{row} not found in {name}"
            stale.write_text(changed, encoding="ascii")
            result = check(generator, tsv, tmp)
            if result.returncode != 1 or name not in result.stderr:
                print(f"the staleness check accepted a changed row of {name}", file=sys.stderr)
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
