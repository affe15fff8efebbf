"""The README's install command, on a copy of the repository: a virtual
environment that sees Debian's setuptools, pip building from the python/
folder offline, and the codec found by name in the environment's processes
with no import (the big5plus.pth it installs), the package from there."""
import os
import pathlib
import shutil
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]


def ignore_build_output(directory, names):
    """Build trees, caches and what a build of the package leaves behind."""
    here = pathlib.Path(directory)
    skipped = {n for n in names if n in ("__pycache__", ".git") or n.endswith(".egg-info")}
    if here == ROOT:
        skipped |= {n for n in names if n.startswith("build") or n == "out"}
    if here == ROOT / "python":
        skipped |= {"build"}
    return skipped


def run(command, cwd, env):
    done = subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True)
    assert done.returncode == 0, f"{command} failed:\n{done.stdout}\n{done.stderr}"
    return done.stdout


def test_readme_install_command(tmp_path):
    repo = tmp_path / "repo"
    shutil.copytree(ROOT, repo, ignore=ignore_build_output)
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env.update(PIP_DISABLE_PIP_VERSION_CHECK="1", PIP_NO_INDEX="1", PYTHONIOENCODING="utf-8")

    venv = tmp_path / "venv"
    run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], tmp_path, env)
    python = str(venv / "bin" / "python3")
    run([python, "-m", "pip", "install", "--no-build-isolation", "./python"], repo, env)

    check = "print(b'\\xa4\\xa4\\x81\\x40'.decode('big5plus'))"
    assert run([python, "-c", check], tmp_path, env) == "\u4e2d\u8488\n"
    where = ("import codecs, sys; codecs.lookup('big5p'); "
             "print(sys.modules['big5plus._codec'].__file__)")
    assert run([python, "-c", where], tmp_path, env).startswith(str(venv))
