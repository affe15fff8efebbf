"""The codec in processes that never import it: with the package where
Python's start-up reads its big5plus.pth (a site directory), a directory of
BIG5+ files is converted by worker processes of multiprocessing and of
Dask's distributed scheduler, whose code names only the encoding.

The environment is a virtual environment that sees Debian's packages (Dask
among them) and whose site directory holds a path file naming the package
as built and the build's big5plus.pth, read in that order; the scripts run
without PYTHONPATH, so nothing of ours is on the path but through them."""
import json
import os
import pathlib
import shutil
import subprocess
import sys

import pytest

import big5plus
from conftest import REVERSE, code_bytes

BUILT = pathlib.Path(big5plus.__file__).resolve().parents[1]

# Each worker reports whether the package was loaded before the file was
# opened: start-up registers the search function but imports nothing.
MULTIPROCESSING_SCRIPT = r'''
import json
import multiprocessing
import pathlib
import sys


def convert(paths):
    source, target = paths
    loaded = "big5plus" in sys.modules
    with open(source, encoding="big5plus", newline="") as f:
        text = f.read()
    pathlib.Path(target).write_text(text, encoding="utf-8", newline="")
    return loaded


if __name__ == "__main__":
    source, target = map(pathlib.Path, sys.argv[1:3])
    jobs = [(str(p), str(target / (p.stem + ".txt"))) for p in sorted(source.glob("*.big5p"))]
    # A fresh interpreter for every file.
    context = multiprocessing.get_context("spawn")
    with context.Pool(2, maxtasksperchild=1) as pool:
        loaded = pool.map(convert, jobs, chunksize=1)
    print(json.dumps({"parent_loaded": "big5plus" in sys.modules, "workers_loaded": loaded}))
'''

DASK_SCRIPT = r'''
import json
import pathlib
import sys

import dask.bag
from dask.distributed import Client, LocalCluster


def loaded():
    return "big5plus._codec" in sys.modules


if __name__ == "__main__":
    source, target = sys.argv[1:3]
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        before = list(client.run(loaded).values())
        lines = dask.bag.read_text(f"{source}/*.big5p", encoding="big5plus")
        # One partition per file, written as <its index>.txt in file order;
        # to_textfiles puts the line feeds back between the lines.
        lines.map(lambda line: line[:-1] if line.endswith("\n") else line).to_textfiles(
            f"{target}/*.txt", encoding="utf-8", last_endline=True)
        after = list(client.run(loaded).values())
    print(json.dumps({"parent_loaded": "big5plus" in sys.modules,
                      "before": before, "after": after}))
'''


@pytest.fixture(scope="module")
def environment(tmp_path_factory):
    """The interpreter of the environment, and the variables to run it with."""
    root = tmp_path_factory.mktemp("env")
    venv = root / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--without-pip", "--system-site-packages",
                    str(venv)], check=True)
    python = venv / "bin" / "python3"
    site = subprocess.run([str(python), "-c", "import site; print(site.getsitepackages()[0])"],
                          check=True, capture_output=True, text=True).stdout.strip()
    pathlib.Path(site, "00-big5plus-build.pth").write_text(f"{BUILT}\n")
    shutil.copy(BUILT / "big5plus.pth", site)
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONSTARTUP")}
    return str(python), env


@pytest.fixture(scope="module")
def archive(tmp_path_factory):
    """A directory of BIG5+ files and the text of each, by file stem. Each
    ends with a line feed: Dask's text files put one after the last line."""
    folder = tmp_path_factory.mktemp("archive")
    sample = (pathlib.Path(__file__).resolve().parents[2] / "samples" / "sample.big5p").read_bytes()
    codes = [code_bytes(code) for _, code in sorted(REVERSE.items())]
    files = {
        "sample": sample,
        "every_code": b"".join(b"".join(codes[i : i + 40]) + b"\n" for i in range(0, len(codes), 40)),
        "lines": b"".join(b"line %d \xa4\xa4\xa4\xe5 \x81\x40\n" % i for i in range(500)),
    }
    for stem, data in files.items():
        (folder / f"{stem}.big5p").write_bytes(data)
    return folder, {stem: data.decode("big5plus") for stem, data in files.items()}


def run_script(environment, tmp_path, script, source, target):
    python, env = environment
    path = tmp_path / "convert.py"
    path.write_text(script)
    done = subprocess.run([python, str(path), str(source), str(target)], cwd=tmp_path, env=env,
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.splitlines()[-1])


def test_startup_registers_the_search_function_and_imports_nothing(environment):
    python, env = environment
    check = ("import sys; loaded = 'big5plus' in sys.modules; "
             "print(loaded, b'\\xa4\\xa4\\x81\\x40'.decode('BIG5-Plus'), 'big5plus' in sys.modules)")
    done = subprocess.run([python, "-c", check], env=env, capture_output=True, text=True,
                          check=True)
    assert done.stdout == "False \u4e2d\u8488 True\n"


def test_multiprocessing_workers_convert_without_an_import(environment, archive, tmp_path):
    source, texts = archive
    target = tmp_path / "out"
    target.mkdir()
    report = run_script(environment, tmp_path, MULTIPROCESSING_SCRIPT, source, target)
    assert report == {"parent_loaded": False, "workers_loaded": [False] * len(texts)}
    for stem, text in texts.items():
        assert (target / f"{stem}.txt").read_text(encoding="utf-8") == text, stem


def test_dask_distributed_workers_convert_without_an_import(environment, archive, tmp_path):
    pytest.importorskip("distributed", reason="Debian's python3-distributed is not installed")
    source, texts = archive
    target = tmp_path / "out"
    report = run_script(environment, tmp_path, DASK_SCRIPT, source, target)
    # Whichever workers ran a task imported the package then.
    assert report["parent_loaded"] is False
    assert report["before"] == [False, False] and any(report["after"]), report
    # Partitions follow the files in name order.
    for index, stem in enumerate(sorted(texts)):
        assert (target / f"{index}.txt").read_text(encoding="utf-8") == texts[stem], stem
