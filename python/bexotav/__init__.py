"""BexoTavRingBuffer from Python: one stream of bytes from a Writer thread to
a Reader thread, through the library's plain C exports (ctypes).

The objects read into and write from the host's own buffers, without a copy:

    import bexotav
    with bexotav.Reader(logger=logging.getLogger("tav")) as reader, \\
            bexotav.Writer() as writer:
        writer.write(block)                  # on the Writer's thread
        info = reader.read2_into(buffer)     # on the Reader's thread
        info.outcome                         # bexotav.Outcome.DATA

The module-level calls are the library's calls of the same names, with its
raw results (counts, b"" when refused):

    bexotav.initialize(True, logger=print)   # the Reader, with its logger
    bexotav.initialize(False)                # the Writer
    bexotav.write(b"...")
    data = bexotav.read2(640)
    data, info = bexotav.read2_ex(640, timeout_ms=100)
    bexotav.status().buffered                # a snapshot of the ring's counts

The library loaded is the file BEXO_TAV_LIBRARY names if it is set, else the
one in this package, else the one of the release archive the package lies
in, else the system's; one of another major version, or older than the
package, fails the import.

A logger is a logging.Logger (errors at ERROR, the roles' starts and stops
at INFO, what each read and write says at DEBUG) or any callable taking
(level, module, message, class_name, function, line): level is LOG_ERROR
or LOG_INFO, line an int, the rest str. It is called on the thread that
logs, from both the Reader's and the Writer's threads; an exception it
raises is reported once per logger through sys.unraisablehook and the
library goes on. The Reader's logger is kept until the Reader stops (or
starts again); one passed to read, read2 or read2_ex for that call. Every
call releases the interpreter lock. On the main thread, Ctrl-C ends a read2
that waits; a read that delivered returns what it delivered, and the
interrupt comes from the next read. One Reader object and one Writer object
at a time: a second one while the first is open raises Error.

The guide is python/README.md, also the wheel's description.
"""

from __future__ import annotations

import ctypes
from typing import Any, Optional, Tuple

from . import _arguments, _events, _interrupts, _lifecycle, _loggers, _read2, _status
from ._errors import Error
from ._events import Event
from ._library import library, library_version
from ._loggers import LOG_ERROR, LOG_INFO, Logger, LogFunction
from ._objects import Reader, Writer
from ._status import (READ_DATA, READ_REFUSED, READ_SILENCE_NO_WRITER, READ_SILENCE_NOT_STARTED,
                      READ_SILENCE_STOPPED, READ_TIMED_OUT, READ_WAIT_FAILED, Outcome, ReadInfo,
                      Status, StatusFlags)
from ._version import __version__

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
    "Error",
    "Event",
    "LogFunction",
    "Logger",
    "Outcome",
    "ReadInfo",
    "Reader",
    "Status",
    "StatusFlags",
    "Writer",
    "__version__",
    "initialize",
    "library_version",
    "read",
    "read2",
    "read2_ex",
    "status",
    "uninitialize",
    "write",
]

CAPACITY = 5760000  # bytes in the ring: 180 s at 32 bytes per millisecond


def initialize(reader: bool, logger: Optional[Logger] = None, notify_event: Any = None) -> bool:
    """Starts the Reader (reader true) or the Writer; Initialize2 of the library.

    A Reader start stores logger as the logger of every lifecycle and write
    message, and notify_event (on Linux an Event; on Windows an event handle
    from CreateEventA, as an int) as the event that every write sets. A
    Writer's logger and event are never used. Returns False only when the
    library cannot allocate its storage.
    """
    reader = bool(reader)
    address = _events.address(notify_event)
    if logger is not None:
        _loggers.native(logger)  # TypeError before the library is called
    return _lifecycle.start(reader, logger, notify_event if reader else None, address)


def uninitialize(reader: bool) -> None:
    """Stops the Reader (reader true) or the Writer; ends a waiting read2.

    A Reader stop lets the stored logger go once its last message is logged;
    a stop of either role lets the notify event go.
    """
    _lifecycle.stop(bool(reader))


def write(data: Any) -> int:
    """Stores the bytes of data (any bytes-like object); returns the count stored.

    0 when refused (nothing to write, no Writer, no storage yet); at most
    CAPACITY. The Writer's call; its messages go to the stored logger.
    """
    if not isinstance(data, bytes):
        data = memoryview(data).tobytes()
    stored = library().Write(data, _arguments.int32(len(data), "the length of data"))
    _loggers.raise_interrupt()
    return stored


@_interrupts.guarded
def _read(wait: bool, n: int, logger: Any, timeout_ms: int = -1) -> Tuple[bytes, Any]:
    """Read (wait false) or Read2 as TavRead2Ex: (the bytes, the report or None)."""
    n = _arguments.int32(n, "n")
    # No call ever fills more than min(n, CAPACITY) bytes: Read copies at
    # most what is buffered, Read2 refuses counts above the capacity.
    buffer = (ctypes.c_char * max(1, min(n, CAPACITY)))()
    native, ours = _loggers.native(logger)
    pointer = _loggers.pointer(native)
    info = None
    try:
        if wait:
            info = _status.new_read_info()
            got = _read2.read2(buffer, n, timeout_ms, pointer, info, ctypes.byref(info))
        else:
            on_main_thread = _interrupts.watch()
            got = library().Read(buffer, n, pointer)
            if not got and on_main_thread:
                _interrupts.deliver()  # nothing to lose: Ctrl-C now
    finally:
        if ours:
            native.close()  # the call is back: nothing can use it any more
    _loggers.raise_interrupt()
    return buffer[:got], info


def read(n: int, logger: Optional[Logger] = None) -> bytes:
    """Up to n of the oldest unread bytes, at once (b"" when refused).

    With a notify event stored it is all or nothing. The Reader's call.
    """
    return _read(False, n, logger)[0]


def read2(n: int, logger: Optional[Logger] = None) -> bytes:
    """Exactly n bytes, data or silence (zero bytes); b"" when refused.

    While a Writer is started and fewer than n bytes are buffered it waits,
    until enough is written or either role stops (uninitialize from another
    thread ends the wait). The Reader's call.
    """
    return _read(True, n, logger)[0]


def read2_ex(n: int, timeout_ms: int = -1,
             logger: Optional[Logger] = None) -> Tuple[bytes, ReadInfo]:
    """read2 that can time out and says what it delivered: (bytes, ReadInfo).

    timeout_ms: negative waits as read2 does; 0 never waits; positive
    bounds the whole call, the pace of the silence included. On time-out the
    bytes are b"" and info.outcome is READ_TIMED_OUT ("Wait timed out." is
    logged). Otherwise the bytes are what read2 would return, and
    info.outcome (an Outcome, equal to one of the READ_* constants) tells
    data from each kind of silence and from a refusal; info.skipped counts
    what the call skipped of an overrun, info.stream_offset where its bytes
    begin in the stream. The Reader's call.
    """
    data, info = _read(True, n, logger, _arguments.timeout(timeout_ms))
    return data, _status.read_info(info)


def status() -> Status:
    """A snapshot of the ring's state and counts, as a Status (see its doc).

    Any thread, any time; it changes nothing and logs nothing.
    """
    native = _status.new_status()
    if not library().TavGetStatus(ctypes.byref(native)):
        # Only a null status or a short structSize is refused: neither is ours.
        raise RuntimeError(f"TavGetStatus refused a TavStatus of {native.structSize} bytes")
    return _status.status_from(native)
