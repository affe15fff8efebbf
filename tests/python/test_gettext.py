"""gettext reads a catalogue whose charset is BIG5PLUS."""
import gettext
import os
import shutil
import subprocess

import pytest

# Extension ideographs (0x8140, 0x84A0, 0xA3E1, 0xC7F3) beside Big5 ones.
MESSAGES = {
    "File": "\u6a94\u6848",
    "Extension %s": "\u8488\u534f %s",
    "Rare": "\u532c\u6bb9",
}
PLURAL = ("%d file", "%d files", "%d \u500b\u8488")


def po_text():
    lines = ['msgid ""', 'msgstr ""',
             '"Content-Type: text/plain; charset=BIG5PLUS\\n"',
             '"Plural-Forms: nplurals=1; plural=0;\\n"', ""]
    for msgid, msgstr in MESSAGES.items():
        lines += [f'msgid "{msgid}"', f'msgstr "{msgstr}"', ""]
    lines += [f'msgid "{PLURAL[0]}"', f'msgid_plural "{PLURAL[1]}"', f'msgstr[0] "{PLURAL[2]}"']
    return "\n".join(lines) + "\n"


@pytest.fixture
def catalogue(tmp_path):
    if shutil.which("msgfmt") is None:
        pytest.skip("msgfmt (gettext) is not installed")
    po = po_text().encode("big5plus")
    # msgfmt does not know the charset and reads the bytes as they are: a
    # trail byte 0x5C would pass for a backslash.
    assert b"\\" not in po.replace(b"\\n", b"")
    directory = tmp_path / "zh_TW" / "LC_MESSAGES"
    directory.mkdir(parents=True)
    (tmp_path / "app.po").write_bytes(po)
    # msgfmt runs without the sanitizer runtime a sanitizer build preloads
    # into the interpreter: it is not built with it, and its leak check
    # would report msgfmt's own memory.
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    subprocess.run(["msgfmt", "-o", str(directory / "app.mo"), str(tmp_path / "app.po")],
                   check=True, capture_output=True, env=env)
    return tmp_path


def test_gnu_translations_loads_a_big5plus_catalogue(catalogue):
    with open(catalogue / "zh_TW" / "LC_MESSAGES" / "app.mo", "rb") as f:
        translations = gettext.GNUTranslations(f)
    assert translations.charset() == "BIG5PLUS"
    for msgid, msgstr in MESSAGES.items():
        assert translations.gettext(msgid) == msgstr
    assert translations.ngettext(PLURAL[0], PLURAL[1], 3) == PLURAL[2]


def test_translation_lookup_by_language(catalogue):
    translations = gettext.translation("app", str(catalogue), languages=["zh_TW"])
    assert translations.gettext("Extension %s") % "x" == "\u8488\u534f x"
