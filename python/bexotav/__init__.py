"""BexoTavRingBuffer from Python: one stream of bytes from a Writer thread to
a Reader thread, through the library's plain C exports (ctypes).

    import bexotav
    bexotav.initialize(True, logger=print)   # the Reader, with its logger
    bexotav.initialize(False)                # the Writer
    bexotav.write(b"...")                    # on the Writer's thread
    data = bexotav.read2(640)                # on the Reader's thread
    data, info = bexotav.read2_ex(640, timeout_ms=100)  # what it delivered
    bexotav.status().buffered                # a snapshot of the ring's counts

The library is BEXO_TAV_LIBRARY (a path) if set, else the installed one. The
calls do what the library's calls of the same names do (its header is the
contract): counts and refusals are the library's, reported to the logger.

A logger is any callable taking (level, module, message, class_name,
function, line): level is LOG_ERROR or LOG_INFO, line an int, the rest str.
It is called on the thread that logs, from both the Reader's and the
Writer's threads; an exception it raises is printed (sys.unraisablehook) and
the library goes on. The logger passed to initialize for the Reader is kept
until the Reader's uninitialize (or its next start); one passed to read or
read2 only for that call. Every call releases the interpreter lock.
"""

import ctypes
import operator
import threading

from . import _loggers, _status
from ._events import Event
from ._library import library
from ._status import (READ_DATA, READ_REFUSED, READ_SILENCE_NO_WRITER, READ_SILENCE_NOT_STARTED,
                      READ_SILENCE_STOPPED, READ_TIMED_OUT, READ_WAIT_FAILED, ReadInfo, Status)

__all__ = [
    "CAPACITY",
    "LOG_ERROR",
    "LOG_INFO",
    "READ_DATA",
    "READ_REFUSED",
    "READ_SILENCE_NOT_STARTED",
    "READ_SILENCE_NO_WRITER",
    "READ_SILENCE_STOPPED",
    "READ_TIMED_OUT",
    "READ_WAIT_FAILED",
    "Event",
    "ReadInfo",
    "Status",
    "initialize",
    "read",
    "read2",
    "read2_ex",
    "status",
    "uninitialize",
    "write",
]

CAPACITY = 5760000  # bytes in the ring: 180 s at 32 bytes per millisecond
LOG_ERROR = 0
LOG_INFO = 2

_INT_MAX = 2**31 - 1

# What the library holds of ours while the Reader is started: its logger and
# its notify event. _state_lock orders starts and stops as the library does.
_state_lock = threading.Lock()
_stored_logger = None
_stored_event = None


def _count(value, what):
    value = operator.index(value)
    if not -_INT_MAX - 1 <= value <= _INT_MAX:
        raise OverflowError(f"{what} must fit a 32-bit int, not {value}")
    return value


def _event_address(notify_event):
    if notify_event is None:
        return None
    if isinstance(notify_event, Event):
        return notify_event.handle
    if isinstance(notify_event, ctypes.c_void_p):
        return notify_event.value
    if isinstance(notify_event, int) and not isinstance(notify_event, bool):
        return notify_event or None
    raise TypeError("notify_event must be an Event, an event handle (int) or None, "
                    f"not {type(notify_event).__name__}")


def initialize(reader, logger=None, notify_event=None):
    """Starts the Reader (reader true) or the Writer; Initialize2 of the library.

    A Reader start stores logger as the logger of every lifecycle and write
    message, and notify_event (an Event, or a Windows event handle as an int)
    as the event that every write sets. A Writer's logger and event are never
    used. Returns False only when the library cannot allocate its storage.
    """
    global _stored_logger, _stored_event
    reader = bool(reader)
    address = _event_address(notify_event)
    with _state_lock:
        native = _loggers.make(logger)
        try:
            started = library().Initialize2(address, reader, _loggers.pointer(native))
        except BaseException:
            _loggers.close(native)
            raise
        if not reader:
            _loggers.close(native)  # the library never uses a Writer's logger
            return started
        # A Reader start replaces the stored logger, or drops it after "Out
        # of memory.": the one before is no longer used once the call returns.
        previous = _stored_logger
        _stored_logger = native if started else None
        _stored_event = notify_event if started else None
        if not started:
            _loggers.close(native)
        _loggers.close(previous)
        return started


def uninitialize(reader):
    """Stops the Reader (reader true) or the Writer; ends a waiting read2.

    A Reader stop frees the stored logger once its last message is logged.
    """
    global _stored_logger, _stored_event
    reader = bool(reader)
    with _state_lock:
        library().Uninitialize(reader)
        if reader:
            previous, _stored_logger, _stored_event = _stored_logger, None, None
            _loggers.close(previous)


def write(data):
    """Stores the bytes of data (any bytes-like object); returns the count stored.

    0 when refused (nothing to write, no Writer, no storage yet); at most
    CAPACITY. The Writer's call; its messages go to the stored logger.
    """
    if not isinstance(data, bytes):
        data = memoryview(data).tobytes()
    return library().Write(data, _count(len(data), "the length of data"))


def _read(function, n, logger, *more):
    n = _count(n, "n")
    # No call ever fills more than min(n, CAPACITY) bytes: Read copies at
    # most what is buffered, Read2 refuses counts above the capacity.
    buffer = (ctypes.c_char * max(1, min(n, CAPACITY)))()
    native = _loggers.make(logger)
    try:
        got = function(buffer, n, *more, _loggers.pointer(native))
    finally:
        _loggers.close(native)
    return buffer[:got]


def read(n, logger=None):
    """Up to n of the oldest unread bytes, at once (b"" when refused).

    With a notify event stored it is all or nothing. The Reader's call.
    """
    return _read(library().Read, n, logger)


def read2(n, logger=None):
    """Exactly n bytes, data or silence (zero bytes); b"" when refused.

    While a Writer is started and fewer than n bytes are buffered it waits,
    until enough is written or either role stops (uninitialize from another
    thread ends the wait). The Reader's call.
    """
    return _read(library().Read2, n, logger)


def read2_ex(n, timeout_ms=-1, logger=None):
    """read2 that can time out and says what it delivered: (bytes, ReadInfo).

    timeout_ms: negative waits as read2 does; 0 never waits; positive
    bounds the whole call, the pace of the silence included. On time-out the
    bytes are b"" and info.outcome is READ_TIMED_OUT ("Wait timed out." is
    logged). Otherwise the bytes are what read2 would return, and
    info.outcome (one of the READ_* constants) tells data from each kind of
    silence and from a refusal; info.skipped counts what the call skipped
    of an overrun, info.stream_offset where its bytes begin in the stream.
    The Reader's call.
    """
    timeout_ms = _count(timeout_ms, "timeout_ms")
    info = _status.new_read_info()
    data = _read(library().TavRead2Ex, n, logger, timeout_ms, ctypes.byref(info))
    return data, _status.read_info_from(info)


def status():
    """A snapshot of the ring's state and counts, as a Status (see its doc).

    Any thread, any time; it changes nothing and logs nothing.
    """
    native = _status.new_status()
    if not library().TavGetStatus(ctypes.byref(native)):
        # Only a null status or a short structSize is refused: neither is ours.
        raise RuntimeError(f"TavGetStatus refused a TavStatus of {native.structSize} bytes")
    return _status.status_from(native)
