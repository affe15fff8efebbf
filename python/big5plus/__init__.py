"""BIG5+ for Python: Big5 with the extension ideographs.

The names "big5plus", "big5-plus", "big5_plus" and "big5p" (in any case)
work wherever Python takes an encoding name::

    text = data.decode("big5plus")
    data = text.encode("big5plus", "xmlcharrefreplace")

An installed package (pip, or the Debian package) finds them in every
process without an import: big5plus.pth registers the search function of
_big5plus_search at start-up, which imports this package only when one of
the names is first asked for. Importing the package registers the same
function, for a package used from where no start-up hook runs (a build
tree on PYTHONPATH, python -S).

Decoding reports each illegal sequence (one byte, or a lead byte with the
byte after it) as a UnicodeDecodeError spanning it, and a lead byte at the
end of the input as an incomplete character; encoding reports each run of
characters BIG5+ cannot write (U+FFFD, characters outside the mapping,
characters beyond the basic plane) as a UnicodeEncodeError spanning the run.
Every error handler of Python's machinery then applies, those registered
with codecs.register_error included.

The conversion itself runs in the compiled extension big5plus._codec, on the
conversion engine and the BIG5+ codec linked into it.
"""

import codecs

import _big5plus_search
from big5plus import _codec

__all__ = [
    "CODEC_INFO",
    "NAME",
    "decode",
    "encode",
    "getregentry",
    "IncrementalDecoder",
    "IncrementalEncoder",
    "StreamReader",
    "StreamWriter",
]

NAME = "big5plus"

# encode(text, errors="strict") -> (bytes, characters consumed) and
# decode(data, errors="strict", final=True) -> (str, bytes consumed), the
# codec's functions as Python calls them.
encode = _codec.encode
decode = _codec.decode


class _Errors:
    """The errors attribute of the incremental and stream classes: it may be
    set to another handler's name but not deleted, as with Python's CJK
    codecs (their objects cannot be without a handler)."""

    @property
    def errors(self):
        return self._errors

    @errors.setter
    def errors(self, errors):
        self._errors = errors


class IncrementalEncoder(_Errors, codecs.IncrementalEncoder):
    """Every character is written on its own, so nothing is held."""

    def encode(self, input, final=False):
        return _codec.encode(input, self.errors)[0]


class IncrementalDecoder(_Errors, codecs.BufferedIncrementalDecoder):
    """Holds a lead byte that ends a chunk until the next one; with
    final=True such a byte is an incomplete character."""

    def _buffer_decode(self, input, errors, final):
        return _codec.decode(input, errors, final)


class StreamWriter(_Errors, codecs.StreamWriter):
    def encode(self, input, errors="strict"):
        return _codec.encode(input, errors)


class StreamReader(_Errors, codecs.StreamReader):
    """Holds a lead byte that ends a read until the next one. At the end of
    the stream such a byte is an incomplete character, given to the error
    handler like any other error."""

    def read(self, size=-1, chars=-1, firstline=False):
        # A size of None reads everything, as with readline(None) and
        # Python's CJK stream readers.
        return super().read(-1 if size is None else size, chars, firstline)

    def decode(self, input, errors="strict"):
        # StreamReader.read decodes its held bytes followed by what the
        # stream gave; input no longer than the held bytes means the stream
        # gave nothing: it has ended.
        at_end = len(input) <= len(self.bytebuffer)
        return _codec.decode(input, errors, at_end)


def getregentry():
    """The CodecInfo of BIG5+."""
    return codecs.CodecInfo(
        name=NAME,
        encode=encode,
        decode=decode,
        incrementalencoder=IncrementalEncoder,
        incrementaldecoder=IncrementalDecoder,
        streamreader=StreamReader,
        streamwriter=StreamWriter,
    )


# What the search function answers for every name of the codec.
CODEC_INFO = getregentry()
