"""scripts/test_summary.py on a JUnit file as ctest writes it: each skipped
test is listed with the reason its output gives, in each of the forms our
tests print one; a reason that many instances of a test share is one line;
skips inside passing tests are listed; the stage line counts the tests."""
import os
import subprocess
import sys
import tempfile
import unittest
from xml.sax.saxutils import escape

SUMMARY = os.path.join(sys.argv.pop(1), "scripts", "test_summary.py")

TYPED = "P.Trip<P/{}.  # TypeParam = ns::{}>.scalar"
# (test name, status, output)
CASES = [
    ("script.skip_upper", "notrun", "checking\nSKIP: no mount namespace\n"),
    ("script.skip_lower", "notrun", "skipped: matplotlib is missing\n"),
    ("gtest.skip", "notrun", "[ RUN      ] A.B\nt.cpp:9: Skipped\nno qemu here\n"),
    ("silent.skip", "notrun", ""),
    ("unittest.inside", "run", "test_x (m.T) ... skipped 'needs root'\nOK\n"),
    ("pytest.inside", "run", "SKIPPED [1] t.py:3: no dask\n"),
    ("plain.pass", "run", "all good\n"),
    ("plain.fail", "fail", "FAIL: wrong\n"),
] + [(TYPED.format(p, p), "notrun", "t.cpp:1: Skipped\nstarts in BIG5+\n")
     for p in ("a", "b", "c", "d")]
EXPECTED = [
    "s: skipped inside unittest.inside: needs root",
    "s: skipped inside pytest.inside: t.py:3: no dask",
    "s: skipped script.skip_upper: no mount namespace",
    "s: skipped script.skip_lower: matplotlib is missing",
    "s: skipped gtest.skip: no qemu here",
    "s: skipped silent.skip: no reason given",
    "s: skipped 4 tests such as P.Trip<P/a>.scalar: starts in BIG5+",
    "s: 12 tests, 3 passed, 8 skipped, 1 failed",
]


def junit(cases):
    parts = ['<?xml version="1.0" encoding="UTF-8"?>\n<testsuite>']
    for name, status, output in cases:
        inner = "<skipped/>" if status == "notrun" else ""
        inner += '<failure message="Failed"/>' if status == "fail" else ""
        parts.append(f'<testcase name="{escape(name)}" status="{status}">{inner}'
                     f"<system-out>{escape(output)}</system-out></testcase>")
    parts.append("</testsuite>\n")
    return "".join(parts)


class TestSummary(unittest.TestCase):
    def test_lists_every_skip_with_its_reason_and_counts_the_stage(self):
        with tempfile.NamedTemporaryFile("w", suffix=".xml") as f:
            f.write(junit(CASES))
            f.flush()
            out = subprocess.run([sys.executable, SUMMARY, "s", f.name], check=True,
                                 capture_output=True, text=True).stdout.splitlines()
        self.assertEqual(out, EXPECTED)


if __name__ == "__main__":
    unittest.main()
