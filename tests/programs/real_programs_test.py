#!/usr/bin/env python3
"""Programs that use the system iconv, reading and writing BIG5+ through the
build's gconv module (GCONV_PATH): libxml2's xmllint, vim, git, and
gettext (its tools and its run-time conversion).

Usage: real_programs_test.py GROUP, GROUP one of Xmllint, Vim, Git, Gettext.
A group whose program is missing is skipped (exit 77) with a message.

Environment: BIG5P_GCONV_DIR (the build's gconv directory);
BIG5P_GETTEXT_PROBE (gettext_probe, for Gettext).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

GCONV_DIR = os.environ["BIG5P_GCONV_DIR"]

# ASCII, Big5 and extension ideographs, as UTF-8 text and as BIG5+ bytes
# (A440 A4A4 A4E5 from Big5, 8140 8E40 from the extension, each the one code
# of its character).
TEXT = "BIG5+ 一中文 蒈耸"
BIG5P = b"BIG5+ \xa4\x40\xa4\xa4\xa4\xe5 \x81\x40\x8e\x40"
UTF8 = TEXT.encode("utf-8")

PROGRAMS = {"Xmllint": "xmllint", "Vim": "vim", "Git": "git", "Gettext": "msgfmt"}


def environment(**extra):
    env = dict(os.environ, GCONV_PATH=GCONV_DIR, LC_ALL="C.UTF-8")
    env.pop("LANGUAGE", None)
    env.update(extra)
    return env


def run(args, cwd=None, env=None, check=True):
    # No terminal and no standard input: vim -es would read commands from it.
    result = subprocess.run(args, cwd=cwd, env=env or environment(), stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if check and result.returncode != 0:
        raise AssertionError("%s exited with %d: %s" % (args, result.returncode,
                                                         result.stderr.decode(errors="replace")))
    return result


class WorkDir(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.dir = self._dir.name

    def tearDown(self):
        self._dir.cleanup()

    def path(self, name, content=None):
        p = os.path.join(self.dir, name)
        if content is not None:
            with open(p, "wb") as f:
                f.write(content)
        return p


def xml(encoding, body):
    return b'<?xml version="1.0" encoding="%s"?>\n<doc>%s</doc>\n' % (encoding, body)


class Xmllint(WorkDir):
    def test_writes_big5plus(self):
        # A character BIG5+ cannot write (beyond the BMP) becomes a character
        # reference: libxml2 relies on iconv stopping with EILSEQ at it.
        doc = self.path("in.xml", xml(b"UTF-8", UTF8 + "\U0001F600".encode("utf-8")))
        out = run(["xmllint", "--encode", "BIG5PLUS", doc]).stdout
        self.assertEqual(out, xml(b"BIG5PLUS", BIG5P + b"&#128512;"))

    def test_reads_big5plus(self):
        doc = self.path("in.xml", xml(b"BIG5PLUS", BIG5P))
        out = run(["xmllint", "--encode", "UTF-8", doc]).stdout
        self.assertEqual(out, xml(b"UTF-8", UTF8))


class Vim(WorkDir):
    def edit(self, path, *commands):
        args = ["vim", "-N", "-u", "NONE", "-i", "NONE", "-n", "-es", "-c", "set encoding=utf-8",
                "-c", "edit ++enc=big5plus " + path]
        for c in commands:
            args += ["-c", c]
        return run(args + ["-c", "qall!"], cwd=self.dir, check=False)

    def test_edit_and_write(self):
        path = self.path("text.big5p", BIG5P[:10] + b"\n")  # "BIG5+ 一中"
        result = self.edit(path, "normal! A文 蒈", "normal! o耸", "write")
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), BIG5P[:-2] + b"\n\x8e\x40\n")

    def test_reads_into_the_buffer(self):
        path = self.path("text.big5p", BIG5P + b"\n")
        copy = self.path("copy.utf8")
        result = self.edit(path, "set fileencoding=utf-8", "write " + copy)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(copy, "rb") as f:
            self.assertEqual(f.read(), UTF8 + b"\n")


class Git(WorkDir):
    def setUp(self):
        super().setUp()
        self.env = environment(HOME=self.dir, GIT_CONFIG_NOSYSTEM="1", GIT_AUTHOR_NAME="A",
                               GIT_AUTHOR_EMAIL="a@example.invalid", GIT_COMMITTER_NAME="A",
                               GIT_COMMITTER_EMAIL="a@example.invalid")
        self.repo = os.path.join(self.dir, "repo")
        self.git("init", "-q", self.repo, cwd=self.dir)
        self.git("config", "i18n.commitEncoding", "BIG5PLUS")

    def git(self, *args, cwd=None):
        return run(["git", *args], cwd=cwd or self.repo, env=self.env).stdout

    def test_big5plus_commit_message(self):
        self.git("commit", "-q", "--allow-empty", "-F", self.path("message", BIG5P + b"\n"))
        self.assertIn(b"\nencoding BIG5PLUS\n\n" + BIG5P + b"\n", self.git("cat-file", "-p", "HEAD"))
        self.assertEqual(self.git("log", "--encoding=UTF-8", "--format=%s"), UTF8 + b"\n")
        self.assertEqual(self.git("log", "--format=%s"), BIG5P + b"\n")

    def test_utf8_commit_shown_in_big5plus(self):
        # Made in UTF-8, shown in the repository's BIG5PLUS (git keeps the
        # UTF-8 bytes when it cannot convert).
        self.git("-c", "i18n.commitEncoding=UTF-8", "commit", "-q", "--allow-empty", "-m", TEXT)
        self.assertEqual(self.git("log", "--format=%s"), BIG5P + b"\n")


PO_HEADER = (b'msgid ""\nmsgstr ""\n"MIME-Version: 1.0\\n"\n'
             b'"Content-Type: text/plain; charset=%s\\n"\n"Content-Transfer-Encoding: 8bit\\n"\n\n')


class Gettext(WorkDir):
    """What the README says of gettext: its tools do not take BIG5PLUS as a
    portable charset name; the C library's gettext converts catalogues
    from and to it at run time."""

    def catalogue(self, charset, translation):
        po = self.path("demo.po", PO_HEADER % charset + b'msgid "one"\nmsgstr "%s"\n' % translation)
        messages = os.path.join(self.dir, "zh_TW", "LC_MESSAGES")
        os.makedirs(messages, exist_ok=True)
        return po, run(["msgfmt", "-o", os.path.join(messages, "demo.mo"), po])

    def probe(self, *codeset):
        return run([os.environ["BIG5P_GETTEXT_PROBE"], self.dir, *codeset],
                   env=environment(LANGUAGE="zh_TW")).stdout

    def test_tools_warn_or_refuse(self):
        po, compiled = self.catalogue(b"BIG5PLUS", BIG5P)
        warning = b'Charset "BIG5PLUS" is not a portable encoding name'
        self.assertIn(warning, compiled.stderr)
        merged = run(["msgmerge", "-q", "-o", self.path("merged.po"), po, po])
        self.assertIn(warning, merged.stderr)
        source = self.path("source.c", b'const char *s = _("' + BIG5P + b'");\n')
        refused = [  # (command, what it says)
            (["msgconv", "-t", "UTF-8", po], b'"BIG5PLUS" is not a portable encoding name'),
            (["msgcat", "-t", "UTF-8", po], b'"BIG5PLUS" is not a portable encoding name'),
            (["xgettext", "--from-code=BIG5PLUS", "-k_", "-o", "-", source],
             b"'BIG5PLUS' is not a valid encoding name"),
        ]
        for command, message in refused:
            with self.subTest(command[0]):
                result = run(command, check=False)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(message, result.stderr)

    def test_run_time_conversion(self):
        self.catalogue(b"BIG5PLUS", BIG5P)
        self.assertEqual(self.probe(), UTF8)
        self.catalogue(b"UTF-8", UTF8)
        self.assertEqual(self.probe("BIG5PLUS"), BIG5P)


def main():
    group = sys.argv[1] if len(sys.argv) > 1 else ""
    if group not in PROGRAMS:
        sys.exit("usage: real_programs_test.py {%s}" % ",".join(PROGRAMS))
    if shutil.which(PROGRAMS[group]) is None:
        print("SKIP: %s is not installed" % PROGRAMS[group])
        sys.exit(77)
    unittest.main(argv=[sys.argv[0], "-v", group])


if __name__ == "__main__":
    main()
