"""Python callables as the library's loggers (TavCreateLogger).

One C callback serves every logger: it lives as long as the module, so the
library can never call a freed one. Each logger the library holds is a
TavLogger made with a key as its context; the key finds the callable.
"""

import ctypes
import itertools

from ._library import LOG_FUNCTION, library

# key -> callable, for as long as a TavLogger made with that key exists.
_callables = {}
_keys = itertools.count(1)


def _dispatch(context, level, module, message, class_name, function, line):
    # Runs on the thread that logs, with the interpreter lock taken by ctypes.
    # An exception raised here stays on this side: ctypes reports it through
    # sys.unraisablehook (by default printed to stderr) and returns to C.
    logger = _callables.get(context)
    if logger is not None:
        logger(level, module, message, class_name, function, line)
    return 0


_DISPATCH = LOG_FUNCTION(_dispatch)
# Never freed, not even while the interpreter shuts down and clears this
# module: a thread still in the library then (a Read2 a stop ends late, a
# host that never stopped its Reader) may yet call it.
ctypes.pythonapi.Py_IncRef(ctypes.py_object(_DISPATCH))


class NativeLogger:
    """A TavLogger over a Python callable, until close()."""

    def __init__(self, logger):
        if not callable(logger):
            raise TypeError(f"a logger must be callable, not {type(logger).__name__}")
        self._key = next(_keys)
        _callables[self._key] = logger
        self.pointer = library().TavCreateLogger(_DISPATCH, self._key)
        if not self.pointer:
            del _callables[self._key]
            raise MemoryError("TavCreateLogger failed")

    def close(self):
        """Frees it: only once the library can no longer call it."""
        if self.pointer:
            library().TavDestroyLogger(self.pointer)
            self.pointer = None
            del _callables[self._key]


def make(logger):
    """A NativeLogger for logger, or None for None."""
    return None if logger is None else NativeLogger(logger)


def pointer(native):
    return None if native is None else native.pointer


def close(native):
    if native is not None:
        native.close()
