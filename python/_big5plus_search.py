"""The BIG5+ codec's search function, registered when Python starts.

An installation of the big5plus package puts big5plus.pth beside this
module; Python's site module runs its one line, ``import _big5plus_search``,
at start-up, so that every process of that Python, a worker of a process
pool or of a distributed scheduler included, finds the codec by name
(``codecs.lookup("big5plus")``, ``open(path, encoding="big5-plus")``,
pandas' ``encoding=``) without importing anything first.

Start-up pays for this module alone: it imports nothing that Python has not
imported already, and the package, with its compiled extension, is imported
only when a BIG5+ name is first asked for. Importing the package registers
the same function, so it is never registered twice.
"""
import codecs

# The names of the codec, after lower-casing and turning "-" and " " into
# "_" (Python's lookup turns them into "_" already).
NAMES = frozenset({"big5plus", "big5_plus", "big5p"})


def search(name):
    """The CodecInfo of BIG5+ for one of its names, else None."""
    if name.lower().replace("-", "_").replace(" ", "_") not in NAMES:
        return None
    import big5plus

    return big5plus.CODEC_INFO


codecs.register(search)
