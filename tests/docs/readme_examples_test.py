#!/usr/bin/python3
"""The README's shell examples, run as a newcomer runs them after its first
command (scripts/run-sample.sh): every ```sh block in order, in one shell,
from a folder laid out as the checkout is (samples/, tools/, an empty out/,
build/release pointing at the build tree). A block preceded by a line
"<!-- readme-check: skip (why) -->" is not run (the first commands
themselves, installing a package as root, a second build). A command that
fails stops the shell (set -e; a command whose failure the example shows is
written with "|| echo ..."), and the test fails naming its block.

Usage: readme_examples_test.py SOURCE_DIR BUILD_DIR
Exit status 77 (skipped) where a program the examples use is missing.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = re.compile(r"<!--\s*readme-check:\s*skip\b")
PROGRAMS = ["iconv", "xxd", "uconv", "php", "cmp"]


def blocks(readme):
    """[(line number, text)] of the ```sh blocks that are run."""
    found, skip_next, inside, start, body = [], False, False, 0, []
    for number, line in enumerate(readme.splitlines(), 1):
        if inside:
            if line.startswith("```"):
                if not skip_next:
                    found.append((start, "\n".join(body)))
                inside, skip_next, body = False, False, []
            else:
                body.append(line)
        elif line.startswith("```sh"):
            inside, start = True, number
        elif line.startswith("```"):
            inside, start, skip_next = True, number, True  # another language: not run
        elif SKIP.search(line):
            skip_next = True
        elif line.strip():
            skip_next = skip_next and line.lstrip().startswith("<!--")
    return found


def main():
    src, build = sys.argv[1], sys.argv[2]
    with open(os.path.join(src, "README.md"), encoding="utf-8") as f:
        runnable = blocks(f.read())
    if not runnable:
        print("FAIL: no runnable example in README.md")
        return 1
    missing = [p for p in PROGRAMS if shutil.which(p) is None]
    if missing:
        print("SKIP: the examples use %s, not installed (scripts/install-deps.sh)" % ", ".join(missing))
        return 77
    with tempfile.TemporaryDirectory() as top:
        for name in ("samples", "tools", "data", "icu"):
            os.symlink(os.path.join(src, name), os.path.join(top, name))
        os.makedirs(os.path.join(top, "build"))
        os.symlink(build, os.path.join(top, "build", "release"))
        os.makedirs(os.path.join(top, "out"))
        script = ["set -e"]
        for line, text in runnable:
            script.append("echo '>>> README.md line %d' >&2" % line)
            script.append(text)
        env = {k: v for k, v in os.environ.items()
               if k not in ("GCONV_PATH", "ICU_DATA", "BIG5P_MODULE_DIR", "PYTHONPATH")}
        env["LC_ALL"] = "C.UTF-8"
        result = subprocess.run(["bash", "-c", "\n".join(script)], cwd=top, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
        sys.stdout.write(result.stdout.decode(errors="replace")[-4000:])
        sys.stdout.write(result.stderr.decode(errors="replace")[-4000:])
        if result.returncode != 0:
            marks = re.findall(r">>> README.md line (\d+)", result.stderr.decode(errors="replace"))
            print("\nFAIL: the block at README.md line %s exited with %d"
                  % (marks[-1] if marks else "?", result.returncode))
            return 1
    print("\n%d README blocks ran" % len(runnable))
    return 0


if __name__ == "__main__":
    sys.exit(main())
