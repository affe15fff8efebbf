"""The memory of large results: pages are populated a stretch ahead of the
writer, including after the result's room moves (a wider kind, a handler's
replacements making it grow), and the result's memory never asks for
transparent huge pages, whose faults can wait for the kernel to compact
memory."""
import codecs
import pathlib
import sys

import pytest

import big5plus  # noqa: F401  (registers the codec)

MIB = 1 << 20
CJK = "\u4e2d\u6587\u8488"  # 中文蒈
CJK_BYTES = CJK.encode("big5plus")


def grow(exc):
    """A replacement far longer than what it replaces, so that the room the
    result started with is too small and moves."""
    return CJK * (MIB // 2), exc.end


codecs.register_error("test.memory_grow", grow)

# (id, parts of the input, handler): the whole input decodes or encodes to
# the parts converted one by one.
DECODE_CASES = [
    ("ascii_then_two_byte_kind", [b"a" * (3 * MIB), CJK_BYTES * MIB], "strict"),
    ("latin1_then_two_byte_kind", [b"\xa1\xb1" * MIB, CJK_BYTES * MIB], "strict"),
    ("handler_grows_the_room", [CJK_BYTES * MIB, b"\x80", CJK_BYTES * MIB], "test.memory_grow"),
]
ENCODE_CASES = [
    ("handler_grows_the_room", [CJK * MIB, "\u00e9", CJK * MIB], "test.memory_grow"),
    ("ascii_and_two_bytes", ["a" * (3 * MIB), CJK * MIB], "strict"),
]


@pytest.mark.parametrize("parts, handler", [c[1:] for c in DECODE_CASES],
                         ids=[c[0] for c in DECODE_CASES])
def test_decode_over_many_stretches_equals_the_parts(parts, handler):
    expected = "".join(p.decode("big5plus", handler) for p in parts)
    assert b"".join(parts).decode("big5plus", handler) == expected


@pytest.mark.parametrize("parts, handler", [c[1:] for c in ENCODE_CASES],
                         ids=[c[0] for c in ENCODE_CASES])
def test_encode_over_many_stretches_equals_the_parts(parts, handler):
    expected = b"".join(p.encode("big5plus", handler) for p in parts)
    assert "".join(parts).encode("big5plus", handler) == expected


def mapping_flags(address):
    """The VmFlags of the mapping of this process that holds address."""
    smaps = pathlib.Path("/proc/self/smaps")
    if not smaps.exists():
        pytest.skip("no /proc/self/smaps on this system")
    inside = False
    for line in smaps.read_text().splitlines():
        head = line.split()[0]
        if "-" in head and ":" not in head:
            start, end = (int(x, 16) for x in head.split("-"))
            inside = start <= address < end
        elif inside and line.startswith("VmFlags:"):
            return line.split()[1:]
    pytest.fail(f"no mapping holds {address:#x}")


@pytest.mark.parametrize("convert", [
    lambda: (CJK_BYTES * (2 * MIB)).decode("big5plus"),
    lambda: (CJK * (2 * MIB)).encode("big5plus"),
], ids=["decode", "encode"])
def test_results_do_not_ask_for_huge_pages(convert):
    result = convert()
    # id() is the object's address in CPython; the middle of its data lies
    # in whatever part of its mapping a request for huge pages would mark.
    assert "hg" not in mapping_flags(id(result) + sys.getsizeof(result) // 2)
