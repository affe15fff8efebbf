"""Reference counts of what the codec takes from and hands to error
handlers, over many calls: a reference the extension takes and never gives
back shows as a count that grows with the number of calls, an object it
makes and never frees as memory that does.

Every call path is covered: the codec's functions through str.encode and
bytes.decode, the incremental classes and the stream classes, under the
strict handler and under registered handlers that answer well, answer
badly or raise.
"""
import codecs
import gc
import io
import os
import sys
import tracemalloc

import pytest

CALLS = 1000

# Inputs with two errors each, so that the exception made for the first is
# reused for the second.
DATA = b"a\x80b\xa4\nc"
TEXT = "a\uffffb\u00e9\u00e8c"


def fresh_copy(obj):
    """An equal object that is not obj (bytes(b) and str(s) give b and s
    themselves)."""
    return obj[:1] + obj[1:]


# Each way of calling the codec: (name, direction, call(input, errors)).
def incremental_decode(data, errors):
    return codecs.getincrementaldecoder("big5plus")(errors).decode(data, final=True)


def incremental_encode(text, errors):
    return codecs.getincrementalencoder("big5plus")(errors).encode(text, final=True)


def stream_read(data, errors):
    return codecs.getreader("big5plus")(io.BytesIO(data), errors).read()


def stream_write(text, errors):
    raw = io.BytesIO()
    codecs.getwriter("big5plus")(raw, errors).write(text)
    return raw.getvalue()


CODERS = [
    ("bytes.decode", "decode", lambda data, errors: data.decode("big5plus", errors)),
    ("IncrementalDecoder", "decode", incremental_decode),
    ("StreamReader", "decode", stream_read),
    ("str.encode", "encode", lambda text, errors: text.encode("big5plus", errors)),
    ("IncrementalEncoder", "encode", incremental_encode),
    ("StreamWriter", "encode", stream_write),
]


def coder_params():
    """(call, input) for each way of calling the codec."""
    return [pytest.param(call, DATA if direction == "decode" else TEXT, id=name)
            for name, direction, call in CODERS]


class Position:
    """The position of a handler's answer: an integer through __index__, so
    that the object itself can be counted."""

    def __init__(self):
        self.value = 0

    def __index__(self):
        return self.value


class HandlerError(Exception):
    pass


class Handler:
    """A registered error handler whose answers are objects it keeps: the
    replacement, the position and the answer itself are the same objects on
    every call, and so is the exception it raises, if it raises. It can set
    exc.object to an input of its own."""

    def __init__(self, name, replacement="<>", *, position=None, as_list=False, shift=0,
                 own_object=None, error=None):
        self.name = name
        self.replacement = replacement
        self.position = Position() if position is None else position
        answer = [replacement, self.position]
        self.answer = answer if as_list else tuple(answer)
        self.shift = shift
        self.own_object = own_object
        self.error = error
        codecs.register_error(name, self)

    def __call__(self, exc):
        if self.own_object is not None:
            exc.object = self.own_object
        if self.error is not None:
            # Raised afresh: a raise adds to the traceback the exception
            # already has, which would keep every earlier call's frames.
            raise self.error.with_traceback(None)
        if isinstance(self.position, Position):
            self.position.value = exc.end + self.shift
        return self.answer

    def counted(self):
        """Everything of the handler's whose count must not move."""
        kept = [self, self.replacement, self.position, self.answer]
        return kept + [obj for obj in (self.own_object, self.error) if obj is not None]


def handler_cases(direction, value):
    """(id, handler arguments, exception the call ends with or None) for the
    given direction; value is the input, for the handler's own copy."""
    cases = [
        ("str", {}, None),
        ("own_object", {"own_object": fresh_copy(value)}, None),
        ("raises", {"error": HandlerError("from the handler")}, HandlerError),
        ("not_a_tuple", {"as_list": True}, TypeError),
        ("out_of_range", {"shift": 100}, IndexError),
        ("position_not_int", {"position": "2"}, TypeError),
    ]
    if direction == "decode":
        cases.append(("bytes", {"replacement": b"<>"}, TypeError))
    else:
        cases += [
            ("bytes", {"replacement": b"<>"}, None),
            ("neither_str_nor_bytes", {"replacement": 2.5}, TypeError),
            # A replacement that cannot be written either: the exception
            # handed to the handler is raised.
            ("unwritable", {"replacement": "?\u00e8"}, UnicodeEncodeError),
        ]
    return cases


def all_cases():
    for coder_id, direction, call in CODERS:
        value = DATA if direction == "decode" else TEXT
        for case_id, arguments, raised in handler_cases(direction, value):
            yield pytest.param(call, value, arguments, raised, id=f"{coder_id}-{case_id}")


def counts(objects):
    """The reference count of each object, and the number of exceptions
    alive (exceptions take no weak references, so they are counted)."""
    gc.collect()
    alive = sum(isinstance(obj, BaseException) for obj in gc.get_objects())
    return [sys.getrefcount(obj) for obj in objects] + [alive]


def growth(action, objects):
    """How much each count of counts(objects) grows over CALLS calls of
    action, after one call that fills whatever caches a first call fills:
    {index: growth} for the counts that moved, the last index for the
    exceptions."""
    action()
    before = counts(objects)
    for _ in range(CALLS):
        action()
    after = counts(objects)
    return {i: b - a for i, (a, b) in enumerate(zip(before, after)) if a != b}


def calling(call, value, errors, raised):
    """call(value, errors), as an action that expects raised (None: no
    exception)."""
    expected = raised or ()

    def action():
        try:
            call(value, errors)
        except expected:
            pass
        else:
            assert raised is None, f"{raised.__name__} expected"

    return action


@pytest.mark.parametrize("call, value, arguments, raised", list(all_cases()))
def test_registered_handler_references_balance(call, value, arguments, raised):
    # The input, the handler and all it answers with, and the exceptions
    # (the one the handler is given, the one the call raises).
    handler = Handler("test.counted", **arguments)
    action = calling(call, value, handler.name, raised)
    assert growth(action, [value, *handler.counted()]) == {}


@pytest.mark.parametrize("call, value", coder_params())
def test_strict_references_balance(call, value):
    strict = codecs.lookup_error("strict")
    action = calling(call, value, "strict", UnicodeError)
    assert growth(action, [value, strict]) == {}


# A sanitizer build preloads AddressSanitizer into the interpreter.
SANITIZED = "libclang_rt.asan" in os.environ.get("LD_PRELOAD", "")

# Handlers that work on one kind of input only.
ONE_WAY_HANDLERS = {"xmlcharrefreplace": str, "surrogateescape": bytes}


@pytest.mark.parametrize("errors", ["replace", "backslashreplace", "xmlcharrefreplace",
                                    "surrogateescape", "ignore", "test.fresh"])
@pytest.mark.parametrize("call, value", coder_params())
def test_nothing_made_for_a_call_outlives_it(call, value, errors):
    if SANITIZED:
        pytest.skip("the sanitizer's leak check sees what this test looks for, and tracemalloc "
                    "itself leaves memory behind that it would report")
    # Handlers that answer with new objects each time (Python's own, and one
    # registered here): the exception, its copy of the input, each answer
    # and replacement, the pieces of the result must all be freed. Any
    # object left behind by every call would grow the traced memory by at
    # least CALLS times its size; caches and free lists do not grow.
    if errors in ONE_WAY_HANDLERS and ONE_WAY_HANDLERS[errors] != type(value):
        pytest.skip(f"{errors} handles errors of one direction only")
    codecs.register_error("test.fresh", lambda exc: (fresh_copy("<>"), exc.end))
    action = calling(call, value, errors, None)
    tracemalloc.start()
    try:
        for _ in range(100):
            action()
        gc.collect()
        before = tracemalloc.get_traced_memory()[0]
        for _ in range(CALLS):
            action()
        gc.collect()
        grown = tracemalloc.get_traced_memory()[0] - before
    finally:
        tracemalloc.stop()
    assert grown < 8 * CALLS, f"{grown} bytes more after {CALLS} calls"


# Many errors in one call, then a stretch long enough to be converted with
# the interpreter lock released; the handler sets exc.object to its own copy
# of the input each time.
LONG = 64 << 10
LONG_INPUTS = [
    pytest.param(b"a\x80" * CALLS + b"b" * LONG, "a<>" * CALLS + "b" * LONG, id="decode"),
    pytest.param("a\uffff" * CALLS + "b" * LONG, b"a<>" * CALLS + b"b" * LONG, id="encode"),
]


@pytest.mark.parametrize("value, expected", LONG_INPUTS)
def test_references_balance_over_one_long_call(value, expected):
    handler = Handler("test.counted", own_object=fresh_copy(value))
    convert = value.decode if isinstance(value, bytes) else value.encode
    before = counts([value, *handler.counted()])
    result = convert("big5plus", handler.name)
    after = counts([value, *handler.counted()])  # not in the assert: pytest would hold the method
    assert after == before
    assert result == expected
