"""Builds the big5plus package: the extension big5plus._codec from its own
sources and the conversion engine and codecs of the repository around this
folder, compiled in (nothing is loaded at run time).

Beside the package it installs _big5plus_search.py and big5plus.pth, which
registers that module's codec search function when Python starts, so that
every process of the environment finds the codec by name without an import.

Offline install into a virtual environment that sees Debian's setuptools:
    python3 -m venv --system-site-packages venv
    venv/bin/python3 -m pip install --no-build-isolation ./python
"""
import glob
import os

from setuptools import Extension, setup
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# The module entry points (iconv_common_impl) belong to the loadable
# modules, not to a program that binds pairs itself.
NOT_LINKED = {"iconv_common_impl.cpp"}


def relative_sources(folder):
    """The C++ sources of a folder of the repository, relative to this one."""
    paths = sorted(glob.glob(os.path.join(ROOT, folder, "*.cpp")))
    if not paths:
        raise SystemExit(f"big5plus: no sources in {os.path.join(ROOT, folder)}: "
                         "build from the python/ folder of a whole checkout")
    return [os.path.relpath(p, HERE) for p in paths if os.path.basename(p) not in NOT_LINKED]


codec = Extension(
    "big5plus._codec",
    sources=relative_sources("python/src")
    + relative_sources("generic_iconv")
    + relative_sources("encodings"),
    include_dirs=[ROOT],
    language="c++",
    extra_compile_args=["-std=c++20", "-O3", "-fno-exceptions", "-fno-rtti",
                        "-fvisibility=hidden", "-fvisibility-inlines-hidden", "-UNDEBUG"],
    extra_link_args=["-static-libgcc", "-Wl,--as-needed"],
)

class build_py_with_pth(build_py):
    """Puts big5plus.pth at the top of what is installed, beside the
    package: in the site directory, where start-up reads it."""

    def run(self):
        super().run()
        self.copy_file(os.path.join(HERE, "big5plus.pth"),
                       os.path.join(self.build_lib, "big5plus.pth"), preserve_mode=False)

    def get_outputs(self, include_bytecode=True):
        return super().get_outputs(include_bytecode) + [os.path.join(self.build_lib, "big5plus.pth")]


setup(packages=["big5plus"], py_modules=["_big5plus_search"], ext_modules=[codec],
      cmdclass={"build_py": build_py_with_pth})
