#!/usr/bin/env python3
"""The gconv module as the system C library drives it: through the system
iconv(1) program and through iconv_pipe, a C program calling iconv(3) with
chosen output-buffer and input-piece sizes.

Expected output is computed here, independently of the module, from the
mapping data (data/big5plus.tsv) and a small reference reader of BIG5+.

Environment: GCONV_PATH and BIG5P_GCONV_DIR (the build's gconv directory),
BIG5P_ICONV_PIPE, BIG5P_TSV; optional BIG5P_SAMPLE (the bundled sample) and
BIG5P_CONVERTER (big5p-iconv).
"""
import functools
import os
import re
import subprocess
import tempfile
import unittest

GCONV_DIR = os.environ["BIG5P_GCONV_DIR"]
ICONV_PIPE = os.environ["BIG5P_ICONV_PIPE"]
TSV = os.environ["BIG5P_TSV"]
SAMPLE = os.environ.get("BIG5P_SAMPLE", "")
CONVERTER = os.environ.get("BIG5P_CONVERTER", "")
# In a sanitizer build the module needs the sanitizer runtime, which the
# system iconv program does not carry: it is preloaded into that program.
SYSTEM_ICONV_PRELOAD = os.environ.get("BIG5P_SYSTEM_ICONV_PRELOAD", "")

# Only stops a conversion that never ends (a module that ignores the
# ignore-errors flag makes iconv -c loop for ever); not a speed limit.
HANG_GUARD_SECONDS = 300


@functools.lru_cache(maxsize=None)
def table():
    """{code: code point} for every row of the mapping data."""
    rows = {}
    with open(TSV, encoding="ascii") as f:
        next(f)
        for line in f:
            code, unicode = line.split()
            rows[int(code, 16)] = int(unicode[2:], 16)
    return rows


# The code BIG5+ writes for each of the ten code points that two codes read
# as (the code common Big5 codecs write).
PREFERRED_CODES = {0xF9DD, 0xF9DF, 0xF9E3, 0xF9E5, 0xA269, 0xA461, 0xA451, 0xA2CD,
                   0xA4CA, 0xDCD1}


@functools.lru_cache(maxsize=None)
def reverse_table():
    """{code point: code} for every code point BIG5+ writes with two bytes:
    every one the table reads but U+FFFD."""
    codes = {}
    for code, code_point in table().items():
        if code_point != 0xFFFD:
            codes.setdefault(code_point, []).append(code)
    out = {}
    for code_point, candidates in codes.items():
        if len(candidates) > 1:
            candidates = [c for c in candidates if c in PREFERRED_CODES]
        assert len(candidates) == 1, hex(code_point)
        out[code_point] = candidates[0]
    return out


def encode_big5p(text):
    """BIG5+ bytes of text that BIG5+ can write."""
    rows = reverse_table()
    return b"".join(bytes([ord(c)]) if ord(c) < 0x80 else rows[ord(c)].to_bytes(2, "big")
                    for c in text)


def decode(data, ignore=False):
    """Reads BIG5+ as the module's reader does. Returns (text, offset, stop):
    stop is None (all read), "illegal" or "incomplete", at offset. With
    ignore, illegal sequences (one byte, or a lead byte with the byte after
    it) are skipped."""
    rows = table()
    out = []
    i = 0
    n = len(data)
    while i < n:
        b = data[i]
        if b < 0x80:
            out.append(chr(b))
            i += 1
            continue
        if b in (0x80, 0xFF):
            bad = 1
        elif i + 1 == n:
            return "".join(out), i, "incomplete"
        elif 0x40 <= data[i + 1] <= 0xFE:
            out.append(chr(rows[b << 8 | data[i + 1]]))
            i += 2
            continue
        else:
            bad = 2
        if not ignore:
            return "".join(out), i, "illegal"
        i += bad
    return "".join(out), n, None


def encode(text, target):
    if target == "UTF-8":
        return text.encode("utf-8")
    if target == "UTF-16":  # the C library writes a BOM and host order
        return b"\xff\xfe" + text.encode("utf-16-le")
    if target == "WCHAR_T":
        return text.encode("utf-32-le")
    raise ValueError(target)


def char_sizes(text, target):
    """Output bytes of each character in turn (the BOM of UTF-16 first)."""
    sizes = [2] if target == "UTF-16" else []
    return sizes + [len(c.encode("utf-8")) if target == "UTF-8" else
                    (2 if target == "UTF-16" else 4) for c in text]


def run(args, data=b"", env=None):
    return subprocess.run(args, input=data, capture_output=True, env=env,
                          timeout=HANG_GUARD_SECONDS)


def system_iconv_env():
    if not SYSTEM_ICONV_PRELOAD:
        return None
    env = dict(os.environ, LD_PRELOAD=SYSTEM_ICONV_PRELOAD)
    # What the iconv program itself keeps at exit is not ours to report.
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    return env


def system_iconv(data, *args):
    return run(["iconv", *args], data, env=system_iconv_env())


def pipe(data, from_code, to_code, *options):
    return run([ICONV_PIPE, *options, from_code, to_code], data)


def iconv_position(stderr):
    m = re.search(rb"illegal input sequence at position (\d+)", stderr)
    return int(m.group(1)) if m else None


def mixed_text():
    """A few kilobytes of everything: ASCII, Big5 ideographs, extension
    ideographs, codes mapped to U+FFFD, symbols, line breaks."""
    codes = sorted(table())
    picks = [codes[i] for i in range(0, len(codes), 23)]
    out = bytearray()
    for i, code in enumerate(picks):
        out += code.to_bytes(2, "big")
        if i % 9 == 0:
            out += b" word%d " % i
        if i % 40 == 0:
            out += b"\n"
    return bytes(out)


@functools.lru_cache(maxsize=None)
def large_text():
    """About 24 MB: every code of the table in lines with ASCII between,
    repeated; every repetition shifted by one ASCII byte so that characters
    straddle the C library's buffer boundaries at every phase."""
    codes = [c.to_bytes(2, "big") for c in sorted(table())]
    lines = []
    for start in range(0, len(codes), 50):
        lines.append(b"".join(codes[start:start + 50]) + b" line %d\n" % start)
    block = b"".join(lines)
    return b"".join(b"x" * (i % 7) + block for i in range(470))


class Case(unittest.TestCase):
    def assert_bytes(self, actual, expected, what="output"):
        """Equality of long byte strings, reported by the first difference
        (a full diff of megabytes would take longer than the test)."""
        if actual == expected:
            return
        i = next((k for k, (a, b) in enumerate(zip(actual, expected)) if a != b),
                 min(len(actual), len(expected)))
        self.fail("%s: %d bytes, expected %d; first difference at byte %d: %r, expected %r"
                  % (what, len(actual), len(expected), i, actual[i:i + 12], expected[i:i + 12]))


def system_gconv_dir():
    """The C library's gconv directory (the one with the cache), or None."""
    multiarch = subprocess.run(["gcc", "-print-multiarch"], capture_output=True, text=True)
    for d in ("/usr/lib/%s/gconv" % multiarch.stdout.strip(), "/usr/lib64/gconv", "/usr/lib/gconv"):
        if os.path.isfile(os.path.join(d, "gconv-modules.cache")):
            return d
    return None


def c_library_names():
    """The names `iconv -l` lists for the C library's own modules: in a
    private mount namespace over a private copy of the system's gconv
    directory with any file of ours taken out and the cache rebuilt, so that
    neither a system-wide installation of ours nor a package manager or
    another test changing the directory meanwhile changes the answer. None
    where no mount namespace can be made."""
    system_dir = system_gconv_dir()
    if system_dir is None:
        return None
    as_root = [] if os.geteuid() == 0 else ["--map-root-user"]
    with tempfile.TemporaryDirectory() as copy:
        script = """set -e
            cp -a "$SYS/." "$COPY/"
            rm -f "$COPY/BIG5PLUS.so" "$COPY/gconv-modules.d/big5plus.conf"
            mount --bind "$COPY" "$SYS"
            iconvconfig
            iconv -l"""
        env = {k: v for k, v in os.environ.items() if k != "GCONV_PATH"}
        env.update(SYS=system_dir, COPY=copy)
        done = subprocess.run(["unshare", "--mount", "--propagation", "private", *as_root,
                               "sh", "-c", script], env=env, capture_output=True)
    if done.returncode != 0:
        return None
    return set(re.split(r"[,\s]+", done.stdout.decode()))


class ModuleFileTest(Case):
    """What the C library needs of the shared object and the names it offers."""

    so = os.path.join(GCONV_DIR, "BIG5PLUS.so")

    def test_exports_exactly_the_gconv_entry_points(self):
        # Without gconv the C library aborts inside iconv_open.
        out = run(["nm", "-D", "--defined-only", self.so]).stdout.decode()
        self.assertEqual(sorted(line.split()[-1] for line in out.splitlines()),
                         ["gconv", "gconv_end", "gconv_init"])

    def test_depends_on_the_c_library_alone(self):
        out = run(["readelf", "-d", self.so]).stdout.decode()
        self.assertEqual(re.findall(r"NEEDED.*\[(.*)\]", out), ["libc.so.6"])

    def test_names_are_listed_and_none_is_a_system_name(self):
        with open(os.path.join(GCONV_DIR, "gconv-modules"), encoding="ascii") as f:
            ours = set()
            for line in f:
                words = line.split("#")[0].split()
                if words and words[0] == "alias":
                    ours.add(words[1])
                elif words and words[0] == "module":
                    ours.update(w for w in words[1:3] if w != "INTERNAL")
        self.assertEqual(ours, {"BIG5PLUS//", "BIG5-PLUS//"})
        system = c_library_names()
        if system is None:
            self.skipTest("no mount namespace for a private copy of the system's gconv directory")
        self.assertIn("BIG5//", system)
        self.assertFalse(ours & system)
        listed = set(re.split(r"[,\s]+", run(["iconv", "-l"]).stdout.decode()))
        self.assertTrue(ours <= listed)


class WholeTableTest(Case):
    """Every one of the 24,066 codes, and the bundled sample."""

    def all_codes(self):
        return b"".join(code.to_bytes(2, "big") for code in sorted(table()))

    def expected(self):
        return "".join(chr(table()[code]) for code in sorted(table()))

    def test_every_code_under_every_name(self):
        data, text = self.all_codes(), self.expected()
        self.assertEqual(len(text), 24066)
        for name in ("BIG5PLUS", "BIG5-PLUS", "big5plus", "Big5-Plus//"):
            with self.subTest(name=name):
                result = system_iconv(data, "-f", name, "-t", "UTF-8")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assert_bytes(result.stdout, text.encode("utf-8"))

    def test_every_code_into_other_targets(self):
        data, text = self.all_codes(), self.expected()
        for target in ("UTF-16", "WCHAR_T"):
            with self.subTest(target=target):
                result = pipe(data, "BIG5PLUS", target, "-o", "333")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assert_bytes(result.stdout, encode(text, target))
        result = system_iconv(data, "-f", "BIG5PLUS", "-t", "UTF-32BE")
        self.assert_bytes(result.stdout, text.encode("utf-32-be"))

    def test_every_code_point_of_the_reverse_table_gives_its_code(self):
        rows = reverse_table()
        self.assertEqual(len(rows), 21573)
        text = "".join(chr(cp) for cp in sorted(rows))
        expected = b"".join(rows[cp].to_bytes(2, "big") for cp in sorted(rows))
        for name in ("BIG5PLUS", "BIG5-PLUS"):
            with self.subTest(name=name):
                result = system_iconv(text.encode("utf-8"), "-f", "UTF-8", "-t", name)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assert_bytes(result.stdout, expected)
        for source in ("UTF-16", "WCHAR_T"):
            with self.subTest(source=source):
                result = pipe(encode(text, source), source, "BIG5PLUS", "-o", "333")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assert_bytes(result.stdout, expected)

    def test_every_code_through_both_directions(self):
        # Codes read as U+FFFD cannot be written and are dropped with -c; a
        # code point with two codes comes back as the one BIG5+ writes.
        rows = reverse_table()
        expected = b"".join(rows[table()[code]].to_bytes(2, "big") for code in sorted(table())
                            if table()[code] != 0xFFFD)
        result = system_iconv(self.all_codes(), "-c", "-f", "BIG5PLUS", "-t", "BIG5-PLUS")
        self.assert_bytes(result.stdout, expected)

    def test_same_codes_as_the_system_big5_and_cp950_encoders(self):
        # On every character both write with a code that BIG5+ reads as that
        # character, the bytes are the same.
        rows = reverse_table()
        code_points = sorted(rows)
        lines = "".join(chr(cp) + "\n" for cp in code_points).encode("utf-8")
        ours = system_iconv(lines, "-f", "UTF-8", "-t", "BIG5PLUS").stdout.split(b"\n")
        for peer in ("BIG5", "CP950"):
            theirs = system_iconv(lines, "-c", "-f", "UTF-8", "-t", peer).stdout.split(b"\n")
            shared = [(cp, mine, their) for cp, mine, their in zip(code_points, ours, theirs)
                      if len(their) == 2 and table().get(int.from_bytes(their, "big")) == cp]
            with self.subTest(peer=peer):
                self.assertGreater(len(shared), 13000)
                self.assertEqual([s for s in shared if s[1] != s[2]], [])

    @unittest.skipUnless(os.path.isfile(SAMPLE), "no bundled sample")
    def test_bundled_sample(self):
        with open(SAMPLE, "rb") as f:
            data = f.read()
        text, _, stop = decode(data)
        self.assertIsNone(stop)
        result = system_iconv(data, "-f", "BIG5PLUS", "-t", "UTF-8")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_bytes(result.stdout, text.encode("utf-8"))


class LargeTextTest(Case):
    """Tens of megabytes, across the C library's internal buffers."""

    @classmethod
    def setUpClass(cls):
        cls.data = large_text()
        cls.text, _, stop = decode(cls.data)
        assert stop is None
        cls.utf8 = cls.text.encode("utf-8")
        cls.dir = tempfile.TemporaryDirectory()
        cls.file = os.path.join(cls.dir.name, "large.big5p")
        with open(cls.file, "wb") as f:
            f.write(cls.data)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def test_system_iconv_from_a_file(self):
        for target in ("UTF-8", "UTF-16"):
            with self.subTest(target=target):
                result = system_iconv(b"", "-f", "BIG5PLUS", "-t", target, self.file)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assert_bytes(result.stdout, encode(self.text, target))

    def test_caller_loop_with_odd_sizes(self):
        for options in (["-o", "4093"], ["-o", "65537", "-i", "32771"], ["-o", "9", "-i", "8161"]):
            with self.subTest(options=options):
                result = pipe(self.data, "BIG5PLUS", "UTF-8", *options)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assert_bytes(result.stdout, self.utf8)

    @unittest.skipUnless(os.access(CONVERTER, os.X_OK), "no big5p-iconv")
    def test_same_characters_as_big5p_iconv(self):
        ours = run([CONVERTER, "-t", "UTF-8", self.file])
        self.assertEqual(ours.returncode, 0, ours.stderr)
        system = system_iconv(b"", "-f", "BIG5PLUS", "-t", "UTF-8", self.file)
        self.assert_bytes(system.stdout, ours.stdout)

    def test_illegal_and_truncated_input_deep_inside(self):
        cut = len(self.data) - 1_000_001
        while decode(self.data[cut - 2:cut])[2] is not None:  # a character boundary
            cut += 1
        prefix = self.data[:cut]
        cases = [  # (input, position reported or None for incomplete)
            (prefix + b"\xff" + self.data[cut:], cut),
            (prefix + b"\xa4\x0a" + self.data[cut:], cut),
            (prefix + b"\xa4", None),
        ]
        expected = decode(prefix)[0].encode("utf-8")
        for data, position in cases:
            with self.subTest(position=position):
                result = system_iconv(data, "-f", "BIG5PLUS", "-t", "UTF-8")
                self.assertEqual(result.returncode, 1)
                self.assert_bytes(result.stdout, expected)
                if position is None:
                    self.assertIn(b"incomplete character", result.stderr)
                else:
                    self.assertEqual(iconv_position(result.stderr), position)

    def test_unmappable_in_a_later_step_is_reported_at_its_byte(self):
        # The next step stops inside one of our rounds; our input has to be
        # wound back to the character it did not take.
        ascii_run = b"".join(b"plain ascii %07d\n" % i for i in range(4000))
        cases = [(b"AB\xa4\x40", "ISO-8859-1", 2), (b"\xa4\x40", "ASCII", 0),
                 # the extension ideographs are not in the system's BIG5
                 (b"A\xa4\x40\x81\x40Z", "BIG5", 3), (b"A\xa4\x40\xa3\xe1Z", "BIG5", 3)]
        for offset in (len(ascii_run), len(ascii_run) - 7):
            data = ascii_run[:offset] + b"\xa4\x40" + ascii_run[offset:]
            cases += [(data, "ASCII", offset), (data, "ISO-8859-1", offset)]
        for data, target, offset in cases:
            with self.subTest(target=target, offset=offset):
                result = system_iconv(data, "-f", "BIG5PLUS", "-t", target)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(iconv_position(result.stderr), offset)
                expected = system_iconv(data[:offset], "-f", "BIG5PLUS", "-t", target).stdout
                self.assert_bytes(result.stdout, expected)


class BufferBoundaryTest(Case):
    """A caller's loop with every output room from 1 to 64 bytes, and input
    handed over in pieces: nothing lost or duplicated at a boundary."""

    data = mixed_text()

    def assert_room_result(self, result, room, expected, sizes):
        """A run with output room for room bytes at a time: all of expected,
        or, where a character (of sizes, its output bytes) can never fit,
        the status that stops the caller with everything before it written
        exactly once."""
        too_big = next((i for i, s in enumerate(sizes) if s > room), None)
        if too_big is None:
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assert_bytes(result.stdout, expected)
        else:
            self.assertEqual(result.returncode, 3, result.stderr)
            self.assert_bytes(result.stdout, expected[:sum(sizes[:too_big])])

    def test_every_output_room_from_1_to_64(self):
        text, _, _ = decode(self.data)
        for target in ("UTF-8", "UTF-16", "WCHAR_T"):
            expected = encode(text, target)
            sizes = char_sizes(text, target)
            for room in range(1, 65):
                with self.subTest(target=target, room=room):
                    result = pipe(self.data, "BIG5PLUS", target, "-o", str(room))
                    self.assert_room_result(result, room, expected, sizes)

    def test_every_output_room_with_the_input_cut_at_every_byte(self):
        # Both directions: BIG5+ read one byte per piece, and BIG5+ written
        # from UTF-8 and UTF-16 handed over one byte at a time.
        text, _, _ = decode(self.data)
        writable = text.replace("\ufffd", "")
        runs = [("BIG5PLUS", "UTF-8", self.data, text.encode("utf-8"),
                 char_sizes(text, "UTF-8"))]
        for source in ("UTF-8", "UTF-16"):
            runs.append((source, "BIG5PLUS", encode(writable, source), encode_big5p(writable),
                         [1 if ord(c) < 0x80 else 2 for c in writable]))
        for source, target, data, expected, sizes in runs:
            for room in range(1, 65):
                with self.subTest(source=source, target=target, room=room):
                    result = pipe(data, source, target, "-o", str(room), "-i", "1")
                    self.assert_room_result(result, room, expected, sizes)

    def test_input_in_pieces(self):
        text, _, _ = decode(self.data)
        for piece in (1, 2, 3, 5, 64, 8161):
            for room in (3, 4096):
                with self.subTest(piece=piece, room=room):
                    result = pipe(self.data, "BIG5PLUS", "UTF-8", "-i", str(piece), "-o", str(room))
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assert_bytes(result.stdout, text.encode("utf-8"))


class IllegalInputTest(Case):
    """Illegal and truncated input, -c and //IGNORE."""

    CASES = [  # input bytes; the reader treats a lead byte and a bad trail as one sequence
        b"AB\x80C",
        b"\xff",
        b"A\xa4\x40\xa4\x0aZ",
        b"\xa4\xffZ",
        b"\xa4\x40\xa4",
        b"\x81\x40\xfe\xfe\xa1",
        b"ok\xff\xa4\x40\x80\xa4\x0a\xa4",
    ]

    def test_stops_at_the_first_byte_of_the_bad_sequence(self):
        for data in self.CASES:
            text, offset, stop = decode(data)
            expected = text.encode("utf-8")
            with self.subTest(data=data):
                result = system_iconv(data, "-f", "BIG5PLUS", "-t", "UTF-8")
                self.assertEqual(result.returncode, 1)
                self.assert_bytes(result.stdout, expected)
                if stop == "illegal":
                    self.assertEqual(iconv_position(result.stderr), offset)
                else:
                    self.assertIn(b"incomplete character", result.stderr)
                for options in ([], ["-o", "3", "-i", "1"], ["-o", "4", "-i", "2"]):
                    result = pipe(data, "BIG5PLUS", "UTF-8", *options)
                    self.assert_bytes(result.stdout, expected)
                    self.assertEqual(result.stderr.split(),
                                     [b"EILSEQ" if stop == "illegal" else b"EINVAL",
                                      b"at", b"%d" % offset])

    def test_dash_c_discards_each_illegal_sequence(self):
        for data in self.CASES:
            text, offset, stop = decode(data, ignore=True)
            with self.subTest(data=data):
                result = system_iconv(data, "-c", "-f", "BIG5PLUS", "-t", "UTF-8")
                self.assert_bytes(result.stdout, text.encode("utf-8"))
                if stop == "incomplete":  # never skipped, even with -c
                    self.assertEqual(result.returncode, 1)
                    self.assertIn(b"incomplete character", result.stderr)
                result = pipe(data, "BIG5PLUS", "UTF-8//IGNORE", "-c", "-o", "3")
                self.assert_bytes(result.stdout, text.encode("utf-8"))
                self.assertEqual(result.returncode, 2 if stop else 1)

    def test_ignoring_reports_as_the_system_big5_module_does(self):
        # On bytes that both read alike (ASCII, common ideographs, and FF,
        # illegal in both), our module and the system's own BIG5 module must
        # give the same output, messages and exit status under -c and
        # //IGNORE, however far apart the illegal bytes are.
        unit = b"ascii \xa4\x40\xa4\xa4\xa4\xe5\xa6\xd3\n"
        body = unit * 20000
        inputs = {
            "small": b"A\xffB\xff\xffC",
            "only-illegal": b"\xff" * 200_000,
            "first-byte": b"\xff" + body,
            "last-byte": body + b"\xff",
            "every-8k": b"\xff".join(body[i:i + 8000] for i in range(0, len(body), 8000)),
        }
        commands = [
            ("iconv", ["-c", "-t", "UTF-8"]),
            ("iconv", ["-t", "UTF-8//IGNORE"]),
            ("iconv", ["-c", "-t", "UTF-16"]),
            ("pipe", ["-c", "-o", "5", "UTF-8//IGNORE"]),
            ("pipe", ["-c", "-o", "100000", "UTF-16//IGNORE"]),
            # room for everything: only a full intermediate buffer after the
            # skipped byte makes the C library's modules forget the report
            ("pipe", ["-c", "-o", "4000000", "UTF-16//IGNORE"]),
        ]
        for name, data in inputs.items():
            for program, options in commands:
                with self.subTest(input=name, program=program, options=options):
                    results = []
                    for code in ("BIG5", "BIG5PLUS"):
                        if program == "iconv":
                            result = system_iconv(data, "-f", code, *options)
                        else:
                            result = run([ICONV_PIPE, *options[:-1], code, options[-1]], data)
                        results.append(result)
                    ours, system = results[1], results[0]
                    self.assert_bytes(ours.stdout, system.stdout)
                    self.assertEqual(ours.stderr, system.stderr)
                    self.assertEqual(ours.returncode, system.returncode)


class WritingTest(Case):
    """Characters BIG5+ cannot write: stops, -c, //IGNORE and //TRANSLIT."""

    def test_unwritable_characters_as_the_system_big5_encoder_meets_them(self):
        # Characters neither can write (Thai, beyond the BMP, U+FFFD) among
        # characters both write alike: the same output, messages and exit
        # status as the system's own BIG5 and CP950 encoders, for stops,
        # -c and //IGNORE, near the start and deep inside the C library's
        # buffers.
        unit = "ascii \u4e00\u4e2d\u6587\u5b57\n"
        body = unit * 20000
        bad = "\u0e01\U0001f600\ufffd"
        inputs = {
            "small": "A" + bad[0] + "B" + bad[1] + bad[2] + "C",
            "first": bad[1] + body,
            "last": body + bad[0],
            "every-8k": bad[2].join(body[i:i + 8000] for i in range(0, len(body), 8000)),
        }
        commands = [
            ("iconv", ["-t", "{}"]),
            ("iconv", ["-c", "-t", "{}"]),
            ("iconv", ["-t", "{}//IGNORE"]),
            ("pipe", ["-o", "7", "{}"]),
            ("pipe", ["-c", "-o", "5", "{}//IGNORE"]),
            ("pipe", ["-c", "-o", "4000000", "{}//IGNORE"]),
        ]
        for name, text in inputs.items():
            data = text.encode("utf-8")
            for program, options in commands:
                results = {}
                for code in ("BIG5", "CP950", "BIG5PLUS"):
                    args = [o.format(code) for o in options]
                    if program == "iconv":
                        results[code] = system_iconv(data, "-f", "UTF-8", *args)
                    else:
                        results[code] = run([ICONV_PIPE, *args[:-1], "UTF-8", args[-1]], data)
                ours = results["BIG5PLUS"]
                for peer in ("BIG5", "CP950"):
                    with self.subTest(input=name, program=program, options=options, peer=peer):
                        self.assert_bytes(ours.stdout, results[peer].stdout)
                        self.assertEqual(ours.stderr, results[peer].stderr)
                        self.assertEqual(ours.returncode, results[peer].returncode)

    def test_stops_at_the_character_it_cannot_write(self):
        for text, position in (("a\u00e9b", 1), ("\u4e00\U0001f600", 3),
                               ("\u4e00" * 20000 + "\ufffd", 60000)):
            with self.subTest(position=position):
                result = system_iconv(text.encode("utf-8"), "-f", "UTF-8", "-t", "BIG5PLUS")
                self.assertEqual(result.returncode, 1)
                self.assertEqual(iconv_position(result.stderr), position)
                self.assert_bytes(result.stdout, encode_big5p(text[:len(text) - 1]
                                                              if position > 1 else "a"))

    def test_transliteration_uses_the_built_in_substitutes_then_a_question_mark(self):
        cases = [  # the character, what BIG5+ gets
            ("\u2f00", "\u4e00"), ("\uf900", "\u8c48"), ("\u00a0", " "),
            ("\u2126", "\u03a9"), ("\u00e9", "?"), ("\U0001f600", "?"), ("\ufffd", "?"),
            ("\u0e01", "?"),
        ]
        text = "".join("<" + c + ">" for c, _ in cases)
        expected = encode_big5p("".join("<" + s + ">" for _, s in cases))
        for options in (["-t", "BIG5PLUS//TRANSLIT"], ["-c", "-t", "BIG5PLUS//TRANSLIT"]):
            with self.subTest(options=options):
                result = system_iconv(text.encode("utf-8"), "-f", "UTF-8", *options)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assert_bytes(result.stdout, expected)


if __name__ == "__main__":
    unittest.main()
