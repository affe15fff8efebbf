#!/usr/bin/env python3
"""Fails when a generated table or the ICU converter's source is not what its
generator makes of data/big5plus.tsv (and, for the substitutes, of this
Python's Unicode character database), and makes sure each staleness check
notices a changed row of each file it writes.

Usage: generated_source_test.py SOURCE_DIR
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile

# generator -> (output folder, {generated file: (a row of it, the row changed)})
# Every generator reads the mapping data but the substitutes', which read
# only Python's character database.
GENERATED = {
    "gen_big5p_table.py": ("encodings", {
        "big5p_unicode_tab.cpp": ("{0x8140, 0x8488}", "{0x8140, 0x8489}"),
        "big5p_ucs2be_tab.cpp": ("C(0x8488)", "C(0x8489)"),
        "unicode_big5p_tab.cpp": ("{0x00A7, 0xA1B1}", "{0x00A7, 0xA1B2}"),
    }),
    "gen_big5p_utf8_table.py": ("modules/big5p_utf8", {
        "cells_tab.h": ("U(0x8488)", "U(0x8489)"),
    }),
    "gen_ucs2be_big5p_table.py": ("modules/ucs2be_big5p", {
        "codes_tab.h": ("0xA1B1, 0xA258,", "0xA1B1, 0xA259,"),
    }),
    "gen_compat_substitutes.py": ("generic_iconv", {
        "generic_iconv_substitutes.cpp": ("{0x2F00, ", "{0x2F01, "),
    }),
    "gen_icu_ucm.py": ("icu", {
        "big5plus.ucm": ("<U2554> \\xF9\\xFA |3", "<U2554> \\xF9\\xFA |0"),
    }),
}

DATABASE_ONLY = {"gen_compat_substitutes.py"}


def check(generator, *paths):
    return subprocess.run([sys.executable, str(generator), "--check", *map(str, paths)],
                          capture_output=True, text=True)


def main(argv):
    if len(argv) != 1:
        sys.exit(__doc__)
    root = pathlib.Path(argv[0])
    tsv = root / "data" / "big5plus.tsv"
    failures = 0
    for script, (folder, files) in GENERATED.items():
        generator = root / "scripts" / script
        inputs = [] if script in DATABASE_ONLY else [tsv]
        current = check(generator, *inputs, root / folder)
        if current.returncode != 0:
            print(current.stderr, end="", file=sys.stderr)
            failures += 1
            continue
        for name, (row, changed_row) in files.items():
            with tempfile.TemporaryDirectory() as tmp:
                for other in files:
                    shutil.copy(root / folder / other, tmp)
                stale = pathlib.Path(tmp) / name
                text = stale.read_text(encoding="ascii")
                changed = text.replace(row, changed_row, 1)
                assert changed != text, f"{row} not found in {name}"
                stale.write_text(changed, encoding="ascii")
                result = check(generator, *inputs, tmp)
                if result.returncode != 1 or name not in result.stderr:
                    print(f"{script} accepted a changed row of {name}", file=sys.stderr)
                    failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
