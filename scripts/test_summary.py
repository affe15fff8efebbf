#!/usr/bin/python3
"""Sums up one ctest run from its JUnit file (ctest --output-junit): prints
the skips inside tests that ran (a unittest or pytest case skipped in a
passing file), each skipped test with the reason it gave (one line for a
reason that more than three share), then one line for the stage: the tests
run, passed, skipped and failed.

Usage: test_summary.py STAGE JUNIT_FILE
"""
import re
import sys
import xml.etree.ElementTree as ElementTree

# Where a skip says why: GoogleTest's "file:line: Skipped" and the message on
# the next line; our scripts' "SKIP: why" or "skipped: why" (exit 77); unittest's
# "... skipped 'why'"; pytest's "SKIPPED [n] file:line: why".
INSIDE = [re.compile(r"\.\.\. skipped '(.*)'$"), re.compile(r"^SKIPPED \[\d+\] (.*)$")]
OWN = re.compile(r"^(?:SKIP|skipped): (.*)$")


def reasons(output):
    lines = [line.rstrip() for line in output.splitlines()]
    found = []
    for i, line in enumerate(lines):
        if line.endswith(": Skipped") and i + 1 < len(lines) and lines[i + 1].strip():
            found.append(lines[i + 1].strip())
        for pattern in [OWN] + INSIDE:
            match = pattern.search(line)
            if match:
                found.append(match.group(1))
    return list(dict.fromkeys(found))  # once each, in order


# GoogleTest's note of a typed or parameterised test's parameter, which
# ctest keeps in the name: "Suite<Suite/pair.  # TypeParam = ns::pair>.level".
PARAM_NOTE = re.compile(r"\.?\s+# (?:TypeParam|GetParam\(\)) = [^>]*")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    stage, path = sys.argv[1], sys.argv[2]
    counts = {"passed": 0, "skipped": 0, "failed": 0}
    skipped = {}  # reason: names, in order
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        name = PARAM_NOTE.sub("", case.get("name"))
        out = case.find("system-out")
        why = reasons(out.text or "" if out is not None else "")
        if case.find("skipped") is not None:
            counts["skipped"] += 1
            skipped.setdefault("; ".join(why) or "no reason given", []).append(name)
        elif case.find("failure") is not None or case.get("status") == "fail":
            counts["failed"] += 1
        else:
            counts["passed"] += 1
            for reason in why:
                print(f"{stage}: skipped inside {name}: {reason}")
    # A reason that many instances of a test share (a property that does not
    # apply to some pairs or levels) is one line, with the first of them.
    for reason, names in skipped.items():
        if len(names) > 3:
            print(f"{stage}: skipped {len(names)} tests such as {names[0]}: {reason}")
        else:
            for name in names:
                print(f"{stage}: skipped {name}: {reason}")
    total = sum(counts.values())
    print(f"{stage}: {total} tests, {counts['passed']} passed, {counts['skipped']} skipped, "
          f"{counts['failed']} failed")


if __name__ == "__main__":
    main()
