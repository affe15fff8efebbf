#!/usr/bin/env python3
"""ICU's converter big5plus (big5plus.cnv, loaded through ICU_DATA) against
the data file and the modules: uconv over the whole table both ways, ICU's
callbacks (stop, skip, substitute) against big5p-iconv's policies (none, -c,
--replace) on illegal input and on characters BIG5+ cannot write, PHP intl's
UConverter::transcode and Python's PyICU both ways.

Usage: icu_converter_test.py GROUP, GROUP one of Uconv, Callbacks, Php, PyIcu.
A group whose program is missing is skipped (exit 77) with a message.

Environment: BIG5P_ICU_DATA_DIR (the directory for ICU_DATA), BIG5P_TOOL
(big5p-iconv), BIG5P_MODULE_DIR, BIG5P_TSV (data/big5plus.tsv).
"""
import os
import re
import shutil
import subprocess
import sys
import unittest

ICU_DATA = os.environ["BIG5P_ICU_DATA_DIR"]
TOOL = os.environ["BIG5P_TOOL"]
TSV = os.environ["BIG5P_TSV"]
os.environ["ICU_DATA"] = ICU_DATA  # for PyICU in this process, and every child


def table():
    """[(code bytes, code point)] of every row, in the data file's order."""
    with open(TSV, encoding="ascii") as f:
        lines = f.read().splitlines()[1:]
    return [(int(c, 16).to_bytes(2, "big"), int(u[2:], 16))
            for c, u in (line.split("\t") for line in lines)]


ROWS = table()
ASCII = bytes(range(0x80))
# Reading: ASCII, then every code of the table.
ALL_CODES = ASCII + b"".join(code for code, _ in ROWS)
ALL_CODES_TEXT = ASCII.decode("ascii") + "".join(chr(cp) for _, cp in ROWS)
# Writing: ASCII, then every code point BIG5+ can write, in order.
WRITABLE = sorted({cp for _, cp in ROWS if cp != 0xFFFD})
WRITABLE_TEXT = ASCII.decode("ascii") + "".join(map(chr, WRITABLE))


def run(args, data, check=True):
    result = subprocess.run(args, input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=300)
    if check and result.returncode != 0:
        raise AssertionError("%s exited with %d: %s" % (args, result.returncode,
                                                         result.stderr.decode(errors="replace")))
    return result


def module_writes(text):
    """What UCS-2BE%BIG5+.so writes for BMP text, through big5p-iconv."""
    return run([TOOL, "-f", "UCS-2BE", "-t", "BIG5+"], text.encode("utf-16-be")).stdout


def expected_writing():
    """The module's BIG5+ for WRITABLE_TEXT, checked against the data file:
    ASCII as it stands, then for each code point one code that the table
    maps to it (for the ten with two codes, the one the modules chose)."""
    out = module_writes(WRITABLE_TEXT)
    codes_of = {}
    for code, cp in ROWS:
        codes_of.setdefault(cp, set()).add(code)
    assert out[:0x80] == ASCII
    pairs = [out[i:i + 2] for i in range(0x80, len(out), 2)]
    assert len(pairs) == len(WRITABLE) == 21573, len(pairs)
    for cp, code in zip(WRITABLE, pairs):
        assert code in codes_of[cp], "U+%04X written as %s" % (cp, code.hex())
    return out


class Uconv(unittest.TestCase):
    def test_reads_every_code(self):
        # uconv stops at the first fault by default: every code is read, the
        # codes without a character as U+FFFD.
        result = run(["uconv", "-f", "big5plus", "-t", "UTF-16BE"], ALL_CODES)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(len(ROWS), 24066)
        self.assertEqual(result.stdout, ALL_CODES_TEXT.encode("utf-16-be"))

    def test_writes_every_code_point(self):
        result = run(["uconv", "-f", "UTF-16BE", "-t", "big5plus"],
                     WRITABLE_TEXT.encode("utf-16-be"))
        self.assertEqual(result.stderr, b"")
        self.assertEqual(result.stdout, expected_writing())

    def test_names(self):
        # The file's name is the converter's only name: ICU's aliases live in
        # its own data, and the name of a loose file is matched as written.
        for name in ("BIG5PLUS", "Big5Plus", "big5-plus"):
            with self.subTest(name):
                result = run(["uconv", "-f", name, "-t", "UTF-8"], b"A", check=False)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(b"Couldn't open converter", result.stderr)
        self.assertEqual(run(["uconv", "-f", "big5plus", "-t", "UTF-8"], b"A").stdout, b"A")
        # ICU matches its aliases without punctuation: "BIG5+" is its own
        # Big5, which reads the extension code 8140 as a private-use
        # character instead of U+8488, without a word.
        result = run(["uconv", "-f", "BIG5+", "-t", "UTF-16BE"], b"\x81\x40")
        self.assertEqual(len(result.stdout), 2)
        self.assertTrue(0xE000 <= int.from_bytes(result.stdout, "big") <= 0xF8FF, result.stdout)


# Reading BIG5+: (input, fault) with fault the illegal sequence, or None.
READING = [
    ("41 80 42", "80"),
    ("41 FF 42", "FF"),
    # A lead byte with a byte that cannot follow it is one sequence of two,
    # also where the second byte would start a character (A4 0A).
    ("41 A4 0A 42", "A4 0A"),
    ("41 A4 3F 42", "A4 3F"),
    ("41 A4 FF 42", "A4 FF"),
    ("A4 40 81 7F 42", None),  # 817F has no character: U+FFFD, no fault
]
# Writing BIG5+: (UTF-8 text, the first character BIG5+ cannot write, or None).
WRITING = [
    ("x\u00e9y", 0x00E9),
    ("x\ufffdy", 0xFFFD),
    ("x\U0001F600y\u0080z", 0x1F600),
    ("\u2554\u5341 \u4e00", None),
]
ICU_CALLBACK = {"stop": "stop", "skip": "skip", "substitute": "substitute"}
TOOL_POLICY = {"stop": [], "skip": ["-c"], "substitute": ["--replace"]}


def uconv_reading(callback, data):
    return run(["uconv", "--from-callback", callback, "-f", "big5plus", "-t", "UTF-16BE"], data,
               check=False)


def tool_reading(policy, data):
    return run([TOOL, "-t", "UCS-2BE"] + TOOL_POLICY[policy], data, check=False)


class Callbacks(unittest.TestCase):
    def test_illegal_input(self):
        for hex_input, fault in READING:
            data = bytes.fromhex(hex_input)
            for policy in ICU_CALLBACK:
                with self.subTest(input=hex_input, policy=policy):
                    icu = uconv_reading(ICU_CALLBACK[policy], data)
                    ours = tool_reading(policy, data)
                    # Ours writes "?" for an illegal sequence, ICU U+FFFD.
                    ours_text = ours.stdout.decode("utf-16-be")
                    if policy == "substitute":
                        ours_text = ours_text.replace("?", "\ufffd")
                    self.assertEqual(icu.stdout.decode("utf-16-be"), ours_text)
                    self.assertEqual(ours.returncode, 0 if fault is None else 1)
                    if fault is None:
                        self.assertEqual(icu.returncode, 0, icu.stderr)
                        continue
                    if policy != "stop":
                        continue
                    # The same sequence at the same position.
                    self.assertNotEqual(icu.returncode, 0)
                    at = re.search(rb"position (\d+)\. Bytes: ([0-9a-f ]+) Error: (\w+)",
                                   icu.stderr)
                    self.assertIsNotNone(at, icu.stderr)
                    self.assertEqual(int(at.group(1)), hex_input.split().index(fault[:2]))
                    self.assertEqual(at.group(2).decode().upper(), fault)
                    self.assertIn(("position %s: %s" % (at.group(1).decode(), fault)).encode(),
                                  ours.stderr)
                    # ICU calls a lead byte with a byte 00-3F unassigned (the
                    # state table's way to keep both bytes one sequence).
                    second = int(fault.split()[1], 16) if " " in fault else 0xFF
                    self.assertEqual(at.group(3), b"Invalid" if second < 0x40 else b"Illegal")

    def test_incomplete_final_character(self):
        # A lead byte at the end: ICU's stop and skip agree with ours; under
        # substitute ICU writes U+FFFD, ours writes nothing and reports it.
        data = bytes.fromhex("41 A4")
        expected = {"stop": "A", "skip": "A", "substitute": "A\ufffd"}
        for policy, text in expected.items():
            with self.subTest(policy=policy):
                icu = uconv_reading(ICU_CALLBACK[policy], data)
                ours = tool_reading(policy, data)
                self.assertEqual(icu.stdout.decode("utf-16-be"), text)
                self.assertEqual(ours.stdout.decode("utf-16-be"), "A")
                self.assertEqual(ours.returncode, 1)
                self.assertIn(b"incomplete character", ours.stderr)
                if policy == "stop":
                    self.assertIn(b"Truncated character", icu.stderr)

    def test_characters_big5plus_cannot_write(self):
        for text, first in WRITING:
            data = text.encode("utf-8")
            for policy in ICU_CALLBACK:
                with self.subTest(text=ascii(text), policy=policy):
                    icu = run(["uconv", "--to-callback", ICU_CALLBACK[policy], "-f", "UTF-8", "-t",
                               "big5plus"], data, check=False)
                    ours = run([TOOL, "-f", "UTF-8", "-t", "BIG5+"] + TOOL_POLICY[policy], data,
                               check=False)
                    # Both write "?" for each character, one beyond U+FFFF too.
                    self.assertEqual(icu.stdout, ours.stdout)
                    self.assertEqual(ours.returncode, 0 if first is None else 1)
                    if first is None:
                        self.assertEqual(icu.returncode, 0, icu.stderr)
                    elif policy == "stop":
                        self.assertNotEqual(icu.returncode, 0)
                        position = len(text[:text.index(chr(first))].encode("utf-8"))
                        self.assertIn(b"position %d. Unicode: %04x " % (position, first), icu.stderr)
                        self.assertIn(b"U+%04X to BIG5+ at position %d" % (first, position),
                                      ours.stderr)


    def test_default_ignorable_code_points(self):
        # ICU writes nothing for a default-ignorable code point it cannot
        # map, under every callback, stop included; ours treats it as any
        # other character BIG5+ cannot write.
        text = "A\u00adB\u200bC\U000E0001D\ufe0fE"
        data = text.encode("utf-8")
        expected = {"stop": (b"ABCDE", b"A"), "skip": (b"ABCDE", b"ABCDE"),
                    "substitute": (b"ABCDE", b"A?B?C?D?E")}
        for policy, (icu_out, ours_out) in expected.items():
            with self.subTest(policy=policy):
                icu = run(["uconv", "--to-callback", ICU_CALLBACK[policy], "-f", "UTF-8", "-t",
                           "big5plus"], data, check=False)
                ours = run([TOOL, "-f", "UTF-8", "-t", "BIG5+"] + TOOL_POLICY[policy], data,
                           check=False)
                self.assertEqual((icu.stdout, icu.returncode), (icu_out, 0), icu.stderr)
                self.assertEqual((ours.stdout, ours.returncode), (ours_out, 1))
        self.assertIn(b"U+00AD to BIG5+ at position 1",
                      run([TOOL, "-f", "UTF-8", "-t", "BIG5+"], data, check=False).stderr)

    def test_every_code_point_big5plus_cannot_write(self):
        # Each scalar value BIG5+ has no code for, on a line of its own:
        # ICU's substitute and ours write "?" alike for all but the
        # default-ignorable ones, 4,174 in ICU 72 (Unicode 15), where ICU
        # writes nothing (the figure the docs quote).
        writable = set(WRITABLE) | set(range(0x80))
        unwritable = [cp for cp in range(0x110000)
                      if cp not in writable and not 0xD800 <= cp <= 0xDFFF and cp != 0x0A]
        data = "\n".join(map(chr, unwritable)).encode("utf-8")
        icu = run(["uconv", "--to-callback", "substitute", "-f", "UTF-8", "-t", "big5plus"], data)
        ours = run([TOOL, "-f", "UTF-8", "-t", "BIG5+", "--replace"], data, check=False)
        self.assertEqual(ours.stdout.split(b"\n"), [b"?"] * len(unwritable))
        lines = icu.stdout.split(b"\n")
        self.assertEqual(len(lines), len(unwritable))
        self.assertEqual(set(lines), {b"?", b""})
        dropped = [cp for cp, line in zip(unwritable, lines) if line == b""]
        self.assertEqual(len(dropped), 4174)
        for cp in (0x00AD, 0x034F, 0x115F, 0x180E, 0x200B, 0x200D, 0x2060, 0xFE0F, 0xFEFF,
                   0xE0001, 0xE0FFF):
            self.assertIn(cp, dropped)


PHP_TRANSCODE = (
    '$out = UConverter::transcode(file_get_contents("php://stdin"), $argv[2], $argv[1]);'
    'if ($out === false) { fwrite(STDERR, intl_get_error_message() . "\\n"); exit(1); }'
    'echo $out;')


def php_transcode(data, from_code, to_code):
    return run(["php", "-r", PHP_TRANSCODE, from_code, to_code], data).stdout


class Php(unittest.TestCase):
    def test_reads_every_code(self):
        self.assertEqual(php_transcode(ALL_CODES, "big5plus", "UTF-16BE"),
                         ALL_CODES_TEXT.encode("utf-16-be"))

    def test_writes_every_code_point(self):
        self.assertEqual(php_transcode(WRITABLE_TEXT.encode("utf-8"), "UTF-8", "big5plus"),
                         expected_writing())

    def test_substitutes(self):
        # transcode substitutes: U+FFFD for an illegal sequence, "?" for a
        # character BIG5+ cannot write.
        self.assertEqual(php_transcode(bytes.fromhex("41 A4 0A 80 42"), "big5plus", "UTF-8"),
                         "A\ufffd\ufffdB".encode("utf-8"))
        self.assertEqual(php_transcode("\u00e9\u4e00".encode("utf-8"), "UTF-8", "big5plus"),
                         b"?\xa4\x40")


class PyIcu(unittest.TestCase):
    def setUp(self):
        import icu
        self.icu = icu

    def test_reads_every_code(self):
        # Strict: an illegal sequence would raise.
        self.assertEqual(str(self.icu.UnicodeString(ALL_CODES, "big5plus")), ALL_CODES_TEXT)

    def test_writes_every_code_point(self):
        self.assertEqual(self.icu.UnicodeString(WRITABLE_TEXT).encode("big5plus"),
                         expected_writing())

    def test_faults(self):
        for data, reason in ((b"A\x80", "illegal"), (b"A\xa4\x0a", "unassigned")):
            with self.subTest(data=data):
                with self.assertRaisesRegex(ValueError, "position 1: .*" + reason):
                    self.icu.UnicodeString(data, "big5plus")
        self.assertEqual(self.icu.UnicodeString("\u00e9\U0001F600").encode("big5plus"), b"??")


def missing(group):
    """Why the group cannot run here, or None."""
    programs = {"Uconv": ["uconv"], "Callbacks": ["uconv"], "Php": ["php"], "PyIcu": []}[group]
    for program in programs:
        if shutil.which(program) is None:
            return "%s is not installed" % program
    if group == "Php":
        modules = run(["php", "-m"], b"").stdout.split()
        if b"intl" not in modules:
            return "PHP's intl extension is not installed (php-intl)"
    if group == "PyIcu":
        try:
            import icu  # noqa: F401
        except ImportError:
            return "PyICU is not installed for %s (python3-icu)" % sys.executable
    return None


def main():
    group = sys.argv[1] if len(sys.argv) > 1 else ""
    if group not in ("Uconv", "Callbacks", "Php", "PyIcu"):
        sys.exit("usage: icu_converter_test.py {Uconv,Callbacks,Php,PyIcu}")
    why = missing(group)
    if why:
        print("SKIP: " + why)
        sys.exit(77)
    unittest.main(argv=[sys.argv[0], "-v", group])


if __name__ == "__main__":
    main()
