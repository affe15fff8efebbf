#!/usr/bin/python3
"""No shell script of the repository that runs with `pipefail` ends a
pipeline in a reader that stops early (`grep -q`, `head`): the reader exits
at its first match or line, the writer before it then dies of SIGPIPE if it
has more to write, and pipefail turns that into a failure. Whether the
writer had more to write depends on timing, so such a line passes on a quiet
machine and fails on a busy one. Write `| grep PATTERN >/dev/null`, or test
a captured string (`grep -q PATTERN <<<"$out"`), instead.

Usage: pipefail_test.py SOURCE_DIR
"""
import os
import re
import sys

EARLY_READER = re.compile(r"(?<!\|)\|(?!\|)\s*(grep\s+(-\w*q\w*|--quiet)|head)\b")
PIPEFAIL = re.compile(r"set\s+-\w*o\s+pipefail|set\s+-o\s+pipefail|-euo pipefail")


def scripts(top):
    for folder in ("scripts", "tests", ".ci", "packaging"):
        for root, dirs, files in os.walk(os.path.join(top, folder)):
            dirs[:] = [d for d in dirs if d not in ("corpus", "__pycache__")]
            for name in files:
                path = os.path.join(root, name)
                if name.endswith(".sh") or folder == ".ci":
                    yield path


def main():
    top = sys.argv[1]
    found = []
    checked = 0
    for path in scripts(top):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        if not PIPEFAIL.search(text):
            continue
        checked += 1
        for number, line in enumerate(text.splitlines(), 1):
            code = line.split("#", 1)[0] if not line.lstrip().startswith("#") else ""
            if EARLY_READER.search(code):
                found.append("%s:%d: %s" % (os.path.relpath(path, top), number, line.strip()))
    if found:
        print("FAIL: a pipeline under pipefail ends in a reader that stops early:")
        print("\n".join(found))
        return 1
    print("%d scripts with pipefail, no pipeline ending in grep -q or head" % checked)
    return 0


if __name__ == "__main__":
    sys.exit(main())
