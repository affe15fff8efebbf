#!/usr/bin/env python3
"""scripts/plot_bench.py on a fixture of the benchmark's JSON: a PNG and an
SVG per group that has a measured case, each bar labelled with its case and
figure, nothing for a case or group that was skipped, and the errors a
caller can make; and the script run as the docs run it, as a program, under
a PATH whose first python3 is another interpreter. Skipped (exit 77) where
matplotlib is missing, after the last check, which needs none.

Usage: plot_bench_test.py (PLOT_BENCH: the script; run by the Python whose
matplotlib it should use)."""
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.environ.get("PLOT_BENCH",
                        os.path.join(HERE, "..", "..", "scripts", "plot_bench.py"))
FIXTURE = os.path.join(HERE, "fixture.json")
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def plot(*args):
    return subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True)


def svg_text(path):
    """Every piece of text of an SVG file, in document order."""
    root = ET.parse(path).getroot()
    assert root.tag.endswith("svg"), root.tag
    return [t for el in root.iter() if el.tag.endswith("text") for t in el.itertext()]


class PlotBenchTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.out = os.path.join(self.tmp.name, "charts")

    def tearDown(self):
        self.tmp.cleanup()

    def test_fixture_gives_a_png_and_an_svg_per_measured_group(self):
        r = plot("--json", FIXTURE, "--out", self.out)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(sorted(os.listdir(self.out)),
                         ["open_close.png", "open_close.svg", "text.png", "text.svg"])
        for name in ("open_close.png", "text.png"):
            with open(os.path.join(self.out, name), "rb") as f:
                self.assertEqual(f.read(8), PNG_SIGNATURE, name)
        self.assertIn("restore: no measured case", r.stdout)

        text = " ".join(svg_text(os.path.join(self.out, "text.svg")))
        for shown in ("Real text, one large buffer", "ours BIG5+ -> UCS-2BE",
                      "ours, CPU level scalar", "ours, CPU level avx2",
                      "system iconv BIG5 -> UCS-2BE", "ICU ucnv_toUChars windows-950-2000",
                      "1500", "840   ours 1.79x", "288   ours 5.21x", "MB/s of input"):
            self.assertIn(shown, text)
        self.assertNotIn("encoding_rs Big5", text)  # skipped in the fixture
        text = " ".join(svg_text(os.path.join(self.out, "open_close.svg")))
        self.assertIn("23.3 (43 ns)", text)  # million operations per second, and ns each
        self.assertIn("4.13 (242 ns)   ours 5.63x", text)

    def test_the_same_figures_give_the_same_svg(self):
        other = os.path.join(self.tmp.name, "again")
        for out in (self.out, other):
            r = plot("--json", FIXTURE, "--out", out, "--only", "text")
            self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(sorted(os.listdir(other)), ["text.png", "text.svg"])
        with open(os.path.join(self.out, "text.svg"), "rb") as a, \
                open(os.path.join(other, "text.svg"), "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_errors_are_reported_and_write_nothing(self):
        missing = os.path.join(self.tmp.name, "none.json")
        broken = os.path.join(self.tmp.name, "broken.json")
        with open(broken, "w") as f:
            f.write('{"groups": [')
        for args, message in ((("--json", missing), "cannot read"),
                              (("--json", broken), "cannot read"),
                              (("--json", FIXTURE, "--only", "nosuch"), "no group nosuch")):
            r = plot(*args, "--out", self.out)
            self.assertEqual(r.returncode, 2, args)
            self.assertIn(message, r.stderr)
            self.assertFalse(os.path.exists(self.out))


class ExecutableTest(unittest.TestCase):
    """The docs call scripts/plot_bench.py directly: it must run with Debian's
    /usr/bin/python3 (whose matplotlib is python3-matplotlib) whatever python3
    the PATH finds first."""

    def test_runs_with_the_system_python_whatever_the_path(self):
        with tempfile.TemporaryDirectory() as tmp:
            fake = os.path.join(tmp, "python3")
            with open(fake, "w") as f:
                f.write("#!/bin/sh\necho 'another python3 ran' >&2\nexit 99\n")
            os.chmod(fake, 0o755)
            env = dict(os.environ, PATH=tmp + os.pathsep + os.environ.get("PATH", ""))
            r = subprocess.run([SCRIPT, "--json", os.path.join(tmp, "none.json"),
                                "--out", os.path.join(tmp, "charts")],
                               capture_output=True, text=True, env=env)
        self.assertNotIn("another python3 ran", r.stderr)
        # 2: the missing JSON file reported; 3: no matplotlib, said so.
        self.assertIn(r.returncode, (2, 3), r.stderr)
        self.assertIn("cannot read" if r.returncode == 2 else "matplotlib is missing for",
                      r.stderr)


if __name__ == "__main__":
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        checks = unittest.main(defaultTest="ExecutableTest", exit=False).result
        if not checks.wasSuccessful():
            sys.exit(1)
        print("skipped: matplotlib is missing for %s (Debian: python3-matplotlib)"
              % sys.executable)
        sys.exit(77)
    unittest.main()
