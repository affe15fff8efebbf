#!/usr/bin/env python3
"""Checks the built module file: with "needed", that the dynamic section
needs the C library alone; with "exports", that the defined dynamic symbols
are exactly the module's entry points.

Usage: check_module_file.py needed|exports MODULE_FILE
"""
import subprocess
import sys

ENTRY_POINTS = {"_icv_open", "_icv_open_attr", "_icv_iconv", "_icv_close", "_icv_iconvctl",
                "_icv_iconvstr"}


def output(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def needed(module):
    return [line.split("[", 1)[1].rstrip("]")
            for line in output("readelf", "-d", module).splitlines() if "(NEEDED)" in line]


def exports(module):
    return [line.split()[-1] for line in output("nm", "-D", "--defined-only", module).splitlines()
            if line.strip()]


def main(argv):
    if len(argv) != 2 or argv[0] not in ("needed", "exports"):
        sys.exit(__doc__)
    what, module = argv
    if what == "needed":
        found, expected = needed(module), ["libc.so.6"]
    else:
        found, expected = sorted(exports(module)), sorted(ENTRY_POINTS)
    if found != expected:
        print(f"{module}: {what} {found}, expected {expected}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
