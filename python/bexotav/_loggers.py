"""Python loggers as the library's loggers (TavCreateLogger).

A logger is a callable taking (level, module, message, class_name,
function, line), or a logging.Logger. Each one gets one native logger, made
on its first use and kept for as long as the Python object lives (a bound
method: as long as its object), so a logger passed with every call costs no
allocation per call. The native logger is destroyed when the object is
collected: the library can use it only while a call that passed it runs or
while it is the Reader's stored logger, and both hold the object.

A logger that cannot be held weakly (an instance of a class with __slots__,
its bound method) gets a native logger per holder instead, which the holder
destroys once no call can use it any more: a call's own after the call, a
Reader's with the Reader object (a read still running when close() comes, or
one that closes the Reader from inside a message, holds the object), the
stored logger's once the Reader's stop has returned.

One C callback serves every logger: it lives as long as the process, so the
library can never call a freed one.
"""

from __future__ import annotations

import ctypes
import itertools
import logging
import sys
import threading
import types
import weakref
from typing import Any, Callable, Dict, Optional, Tuple, Union

from . import _errors
from ._library import LOG_FUNCTION, library

LOG_ERROR = 0
LOG_INFO = 2

LogFunction = Callable[[int, str, str, str, str, int], Any]
Logger = Union[LogFunction, logging.Logger]

# The functions whose messages are the roles' lifecycle, which a
# logging.Logger hears at INFO; the others' Info messages are per call.
_LIFECYCLE = ("TavInitialize", "Uninitialize")
# A failure, though the library logs it at Info.
_WAIT_FAILED = _errors.message(_errors.REFUSAL_WAIT_FAILED)

_lock = threading.Lock()
_keys = itertools.count(1)
# context key -> Native, for every native logger alive.
_natives: Dict[int, "Native"] = {}
# (id of the object held weakly, function) -> Native, for the loggers the
# natives hold weakly.
_by_logger: Dict[Tuple[int, Any], "Native"] = {}

# On the thread of a read2 that waits in slices, what its loggers may hear
# (see _read2.Slices).
local = threading.local()

# A KeyboardInterrupt raised inside a logger: ctypes would print it and drop
# it, so it is kept and raised again once the library call is back.
interrupted = False


def severity(level: int, message: str, function: str) -> int:
    """The logging level a logging.Logger hears a message at: ERROR for
    every failure, INFO for the lifecycle of the roles (the messages of
    starts and stops), DEBUG for what each read and write says (the trace
    lines, "Not enough data. Waiting for new data...", "New data event
    received.", a time-out, "Nothing to write.", ...)."""
    if level == LOG_ERROR or message == _WAIT_FAILED:
        return logging.ERROR
    if function in _LIFECYCLE:
        return logging.INFO
    return logging.DEBUG


def _to_logging(logger: logging.Logger, level: int, module: str, message: str,
                class_name: str, function: str, line: int) -> None:
    at = severity(level, message, function)
    if logger.isEnabledFor(at):
        # The record names the library's function and line, not this one.
        logger.handle(logger.makeRecord(logger.name, at, class_name, line, message, (),
                                        None, function, {"tav_module": module}))


def _dispatch(context: int, level: int, module: str, message: str, class_name: str,
              function: str, line: int) -> int:
    # Runs on the thread that logs, with the interpreter lock taken by ctypes.
    global interrupted
    native = _natives.get(context)
    if native is None:
        return 0
    slices = getattr(local, "slices", None)
    if slices is not None and not slices.admit(message):
        return 0
    logger = native.target()
    if logger is None:
        return 0
    try:
        if native.logging:
            _to_logging(logger, level, module, message, class_name, function, line)
        else:
            logger(level, module, message, class_name, function, line)
    except KeyboardInterrupt:
        interrupted = True
    except BaseException:
        # Reported once per logger, through sys.unraisablehook (ctypes
        # reports what leaves a callback); the library goes on either way.
        if not native.reported:
            native.reported = True
            raise
    return 0


_DISPATCH = LOG_FUNCTION(_dispatch)
# Never freed, not even while the interpreter shuts down and clears this
# module: a thread still in the library then (a Read2 a stop ends late, a
# host that never stopped its Reader) may yet call it.
ctypes.pythonapi.Py_IncRef(ctypes.py_object(_DISPATCH))


class Native:
    """The native logger of one Python logger."""

    __slots__ = ("key", "pointer", "target", "logging", "reported", "index", "strong",
                 "__weakref__")

    def __init__(self, logger: Any, weak: bool) -> None:
        self.logging = isinstance(logger, logging.Logger)
        self.reported = False
        self.index: Optional[Tuple[int, Any]] = None
        self.strong = None if weak else logger
        if not weak:
            self.target: Callable[[], Any] = lambda: logger
        elif isinstance(logger, types.MethodType):
            self.target = weakref.WeakMethod(logger, self._collected)
            self.index = (id(logger.__self__), logger.__func__)
        else:
            self.target = weakref.ref(logger, self._collected)
            self.index = (id(logger), None)
        self.key = next(_keys)
        _natives[self.key] = self
        self.pointer = library().TavCreateLogger(_DISPATCH, self.key)
        if not self.pointer:
            del _natives[self.key]
            raise MemoryError("TavCreateLogger failed")

    def _collected(self, _reference: Any) -> None:
        with _lock:
            if self.index is not None and _by_logger.get(self.index) is self:
                del _by_logger[self.index]
        self.close()

    def close(self) -> None:
        """Frees it: only once the library can no longer call it."""
        if self.pointer and not sys.is_finalizing():
            library().TavDestroyLogger(self.pointer)
            self.pointer = None
            _natives.pop(self.key, None)

    def serves(self, logger: Any) -> bool:
        held = self.target()
        if isinstance(logger, types.MethodType):
            return held is not None and held.__self__ is logger.__self__
        return held is logger


def _check(logger: Any) -> None:
    if not (callable(logger) or isinstance(logger, logging.Logger)):
        raise TypeError("a logger must be a callable or a logging.Logger, "
                        f"not {type(logger).__name__}")


def native(logger: Any) -> Tuple[Optional[Native], bool]:
    """The native logger for logger, and whether it is the caller's to
    close once the library no longer uses it (a logger that cannot be held
    weakly gets one per use). (None, False) for None."""
    if logger is None:
        return None, False
    if isinstance(logger, types.MethodType):
        index: Tuple[int, Any] = (id(logger.__self__), logger.__func__)
    else:
        index = (id(logger), None)
    found = _by_logger.get(index)
    if found is not None and found.serves(logger):
        return found, False
    _check(logger)
    with _lock:
        found = _by_logger.get(index)
        if found is not None and found.serves(logger):
            return found, False
        try:
            made = Native(logger, weak=True)
        except TypeError:  # no weak reference to it
            return Native(logger, weak=False), True
        _by_logger[index] = made
        return made, False


def pointer(made: Optional[Native]) -> Any:
    return None if made is None else made.pointer


def raise_interrupt() -> None:
    """Raises the KeyboardInterrupt a logger met, if any."""
    global interrupted
    if interrupted and threading.current_thread() is threading.main_thread():
        interrupted = False
        raise KeyboardInterrupt
