"""Reader and Writer: the two roles as objects that read into and write from
the host's own buffers."""

from __future__ import annotations

import ctypes
import weakref
from typing import Any, Optional

from . import _arguments, _events, _interrupts, _lifecycle, _loggers, _read2, _status
from ._buffers import readable, writable
from ._errors import Error, refusal, refused
from ._library import fast
from ._loggers import Logger
from ._status import Outcome, ReadInfo

CAPACITY = 5760000

# What a read2 raises for instead of returning: nothing was delivered
# because the library refused the call, or the Reader is not started.
_REFUSALS = (Outcome.SILENCE_NOT_STARTED, Outcome.REFUSED, Outcome.WAIT_FAILED)


class _Role:
    """One role, held by one object at a time: a second object of the same
    role is refused while the first is open (see _lifecycle.claim)."""

    _reader = False
    _live = False  # holds its role: started, not closed, stopped or taken over since
    _closed = False

    def _start(self, *start: Any) -> None:
        _lifecycle.claim(self._reader, self)
        self._live = True
        try:
            started = _lifecycle.start(self._reader, *start, new_owner=self)
        except BaseException:
            self._live = False
            self._closed = True
            raise
        if not started:  # the storage could not be allocated
            self._live = False
            self._closed = True
            raise refused()

    def _superseded(self) -> None:
        # A stop ended the role, or a start of the module took it over.
        self._live = False

    def _refuse(self) -> Error:
        name = "Reader" if self._reader else "Writer"
        if self._closed:
            return Error(f"the {name} is closed")
        return Error(f"the {name} was stopped or another start took the role over")

    @property
    def closed(self) -> bool:
        """Whether this object no longer holds its role (closed, stopped or taken over)."""
        return not self._live

    def close(self) -> None:
        """Stops the role, unless it was stopped or taken over since; again: nothing."""
        if self._closed:
            return
        self._closed = True
        if self._live and _lifecycle.owner(self._reader) is self:
            _lifecycle.stop(self._reader)
        self._live = False

    def __exit__(self, *exception: Any) -> None:
        self.close()


class Writer(_Role):
    """The Writer's role, started at once, stopped by close() or at the end
    of a with block. Its messages go to the Reader's logger. While one is
    open a second Writer is refused (Error).

        with bexotav.Writer() as writer:
            writer.write(block)   # any bytes-like object, not copied
    """

    def __init__(self) -> None:
        self._start()

    def __enter__(self) -> "Writer":
        return self

    def write(self, buffer: Any) -> int:
        """Stores the bytes of buffer (any C-contiguous buffer: bytes,
        bytearray, memoryview, array, a numpy array), read from where they
        lie; returns the count stored, at most CAPACITY (the rest is
        dropped). An empty buffer stores nothing and returns 0 ("Nothing to
        write."); Error when the library refuses (the role not started)."""
        if not self._live:
            raise self._refuse()
        if type(buffer) is bytes and len(buffer) <= CAPACITY:
            # The usual block, straight to the library: ctypes passes the
            # bytes' own memory, and a count no larger than the ring is a
            # valid C int. Sparing readable()'s call here saves about 40 ns
            # of a wrapped write-and-read pair's 1200 (bench/python/pair.py).
            stored = fast.write(buffer, len(buffer))
        else:
            data, size, holder = readable(buffer)
            stored = fast.write(data, size)
            del holder  # the buffer may go once the call is back
        if not stored:
            error = refusal()  # None for an empty buffer: "Nothing to write." is no refusal
            if error is not None:
                raise error
        if _loggers.interrupted:
            _loggers.raise_interrupt()
        return stored


class Reader(_Role):
    """The Reader's role, started at once (a start discards what was
    buffered), stopped by close() or at the end of a with block. While one is
    open a second Reader is refused (Error).

    logger (a callable or a logging.Logger) hears the lifecycle messages of
    both roles, every write's, and this Reader's reads; notify_event (on
    Linux an Event) is set by every write. The reads fill the host's own
    buffer, without a copy:

        with bexotav.Reader() as reader:
            info = reader.read2_into(buffer)   # exactly len(buffer) bytes
    """

    _reader = True

    def __init__(self, logger: Optional[Logger] = None, notify_event: Any = None) -> None:
        address = _events.address(notify_event)
        native, own = _loggers.native(logger)
        self._logger = logger
        # This object's reads pass their native logger to the library; it
        # lives as long as the object, which every read holds, so that a
        # read still running when close() comes (or one that closes the
        # Reader from inside a message) can use it to its end.
        self._native = native
        if own:
            weakref.finalize(self, native.close).atexit = False
        self._log = _loggers.pointer(native)
        # The report of every read.
        self._info = _status.new_read_info()
        self._info_ref = ctypes.byref(self._info)
        self._start(logger, notify_event, address)

    def __enter__(self) -> "Reader":
        return self

    @property
    def logger(self) -> Optional[Logger]:
        return self._logger

    @_interrupts.guarded
    def read_into(self, buffer: Any) -> int:
        """Copies up to the buffer's size of the oldest unread bytes into it,
        at once; returns the count (0: nothing buffered; with a notify event
        all or nothing). buffer: any writable C-contiguous buffer. Error
        when the library refuses (an empty buffer, the role not started).

        After the Writer's stop this is the way to drain the ring: read2
        of more than what is left delivers silence, read_into what is left:

            while (got := reader.read_into(block)):
                output.write(block[:got])
        """
        if not self._live:
            raise self._refuse()
        data, size, holder = writable(buffer)
        on_main_thread = _interrupts.watch()
        got = fast.read(data, size, self._log)
        del holder
        if not got:
            error = refusal()  # None when nothing was buffered
            if on_main_thread:
                _interrupts.deliver()  # nothing delivered, nothing to lose: Ctrl-C now
            if error is not None:
                raise error
        if _loggers.interrupted:
            _loggers.raise_interrupt()
        return got

    @_interrupts.guarded
    def read2_into(self, buffer: Any, timeout_ms: int = -1) -> ReadInfo:
        """Fills the whole buffer (any writable C-contiguous buffer), data or
        silence (zero bytes), and says which: Read2 with a time-out.

        While a Writer is started and too little is buffered it waits, until
        enough is written, either role stops or timeout_ms passes (negative:
        no time-out; 0: never waits). A time-out delivers nothing and leaves
        the buffer as it was (outcome TIMED_OUT). Ctrl-C ends a wait on the
        main thread. Error when the library refuses: a size of 0 or above
        CAPACITY, the Reader not started.

        Once the Writer has stopped, a buffer larger than what is left gets
        silence: read_into takes the rest."""
        if timeout_ms != -1 or type(timeout_ms) is not int:  # the default passes at once
            timeout_ms = _arguments.timeout(timeout_ms)
        if not self._live:
            raise self._refuse()
        data, size, holder = writable(buffer)
        _read2.read2(data, size, timeout_ms, self._log, self._info, self._info_ref)
        del holder
        info = _status.read_info(self._info)
        if info.outcome in _REFUSALS:
            raise refused(info.outcome)
        if _loggers.interrupted:
            _loggers.raise_interrupt()
        return info

    @_interrupts.guarded
    def read2(self, n: int, timeout_ms: int = -1) -> bytes:
        """n bytes, data or silence, as read2_into delivers them; b"" on
        time-out."""
        n = _arguments.int32(n, "n")
        timeout_ms = _arguments.timeout(timeout_ms)
        if not self._live:
            raise self._refuse()
        # No call fills more than CAPACITY: larger counts are refused.
        buffer = (ctypes.c_char * max(1, min(n, CAPACITY)))()
        got = _read2.read2(buffer, n, timeout_ms, self._log, self._info, self._info_ref)
        outcome = _status.outcome(self._info.outcome)
        if outcome in _REFUSALS:
            raise refused(outcome)
        if _loggers.interrupted:
            _loggers.raise_interrupt()
        return buffer.raw[:got]
