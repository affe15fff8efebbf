"""Prints the Python codec's case tables of illegal input and unwritable
characters (tests/python/test_errors.py) and its table of preferred codes
(tests/python/conftest.py) as JSON, so that the JavaScript package is tested
on the same cases: bytes as lists of numbers, texts as strings."""
import ast
import json
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
WANTED = {"test_errors.py": ["DECODE_ERRORS", "DECODED", "ENCODE_ERRORS", "ENCODED"],
          "conftest.py": ["PREFERRED_CODES"]}


def plain(value):
    if isinstance(value, bytes):
        return list(value)
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dict):
        return {str(k): plain(v) for k, v in value.items()}
    return value


tables = {}
for name, wanted in WANTED.items():
    tree = ast.parse((ROOT / "tests" / "python" / name).read_text(encoding="utf-8"))
    for node in tree.body:
        if isinstance(node, ast.Assign) and len(node.targets) == 1:
            target = node.targets[0]
            if isinstance(target, ast.Name) and target.id in wanted:
                tables[target.id] = plain(ast.literal_eval(node.value))
missing = [n for names in WANTED.values() for n in names if n not in tables]
if missing:
    sys.exit(f"python_cases.py: not found: {missing}")
json.dump(tables, sys.stdout)
