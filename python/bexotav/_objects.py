"""Reader and Writer: the two roles as objects that read into and write from
the host's own buffers."""

from __future__ import annotations

import ctypes
import operator
import struct
import threading
from typing import Any, Optional

from . import _events, _lifecycle, _loggers, _read2
from ._buffers import _EMPTY, bytearray_address, readable, size_of, writable
from ._errors import OUT_OF_MEMORY, Error, read2_refused, read_refused, write_refused
from ._library import fast
from ._loggers import Logger
from ._status import (_OUTCOMES, READ_INFO_SIZE, READ_SILENCE_NOT_STARTED, READ_TIMED_OUT, ReadInfo,
                      TavReadInfo)

CAPACITY = 5760000
_INT_MAX = 2**31 - 1
_new_tuple = tuple.__new__
_fast_write = fast.write
_fast_read = fast.read
_fast_read2 = fast.read2_ex
_get_ident = threading.get_ident
_main = threading.main_thread().ident
_SLICE_MS = _read2.SLICE_MS
_PACED_IN_A_SLICE = _read2.PACED_IN_A_SLICE
_TIMED_OUT = READ_TIMED_OUT
# TavReadInfo's fields at once, read from its memory.
_unpack = struct.Struct("=4xiiiqq").unpack_from
assert struct.calcsize("=4xiiiqq") == ctypes.sizeof(TavReadInfo)
_NOT_STARTED = READ_SILENCE_NOT_STARTED
_bytearray_address = bytearray_address
# bytearray, whose memory is found without from_buffer where the C API is
# at hand (CPython); elsewhere a type no buffer is.
_FAST_BYTEARRAY: Any = bytearray if bytearray_address is not None else type("_None", (), {})
_py_object = ctypes.py_object


def _timeout(timeout_ms: int) -> int:
    timeout_ms = operator.index(timeout_ms)
    if not -_INT_MAX - 1 <= timeout_ms <= _INT_MAX:
        raise OverflowError(f"timeout_ms must fit a 32-bit int, not {timeout_ms}")
    return timeout_ms


class _Role:
    _reader = False
    _live = False
    _closed = False
    _plain = False  # live, and no logger of ours to hear its calls

    def _superseded(self) -> None:
        # Another start of the role took it over, or a stop ended it.
        self._live = self._plain = False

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
        self._live = self._plain = False

    def __exit__(self, *exception: Any) -> None:
        self.close()


class Writer(_Role):
    """The Writer's role, started at once, stopped by close() or at the end
    of a with block. Its messages go to the Reader's logger.

        with bexotav.Writer() as writer:
            writer.write(block)   # any bytes-like object, not copied
    """

    def __init__(self) -> None:
        self._live = True
        if not _lifecycle.start(False, new_owner=self):
            self._live = False
            self._closed = True
            raise Error(OUT_OF_MEMORY)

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
        if type(buffer) is bytes:
            size = len(buffer)
            if size > _INT_MAX:
                raise OverflowError(f"a buffer of {size} bytes is beyond a 32-bit count")
            stored = _fast_write(buffer, size)
        else:
            size = size_of(buffer)
            data, holder = readable(buffer, size)
            stored = _fast_write(data, size)
            del holder
        if not stored:
            error = write_refused(size)
            if error is not None:
                raise error
        if _loggers.interrupted:
            _loggers.raise_interrupt()
        return stored


class Reader(_Role):
    """The Reader's role, started at once (a start discards what was
    buffered), stopped by close() or at the end of a with block.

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
        self._native, self._own = _loggers.native(logger)
        self._pointer = _loggers.pointer(self._native)
        self._heard = self._native is not None
        self._logger = logger
        # The report of every read, in memory that struct reads faster than
        # ctypes reads a field.
        self._info_memory = bytearray(READ_INFO_SIZE)
        self._info = TavReadInfo.from_buffer(self._info_memory)
        self._info.structSize = READ_INFO_SIZE
        self._info_pointer = ctypes.pointer(self._info)
        self._live = True
        self._plain = not self._heard
        if not _lifecycle.start(True, logger, notify_event, address, self):
            self._live = self._plain = False
            self._closed = True
            self._drop_native()
            raise Error(OUT_OF_MEMORY)

    def __enter__(self) -> "Reader":
        return self

    @property
    def logger(self) -> Optional[Logger]:
        return self._logger

    def _drop_native(self) -> None:
        if self._own and self._native is not None:
            self._native.close()

    def close(self) -> None:
        super().close()
        self._drop_native()

    def read_into(self, buffer: Any) -> int:
        """Copies up to the buffer's size of the oldest unread bytes into it,
        at once; returns the count (0: nothing buffered; with a notify event
        all or nothing). buffer: any writable C-contiguous buffer. Error
        when the library refuses (an empty buffer, the role not started)."""
        if not self._live:
            raise self._refuse()
        size = size_of(buffer)
        data = writable(buffer, size)
        got = _fast_read(data, size, self._pointer)
        if not got:
            error = read_refused(size)
            if error is not None:
                raise error
        if _loggers.interrupted:
            _loggers.raise_interrupt()
        return got

    def read2_into(self, buffer: Any, timeout_ms: int = -1) -> ReadInfo:
        """Fills the whole buffer (any writable C-contiguous buffer), data or
        silence (zero bytes), and says which: Read2 with a time-out.

        While a Writer is started and too little is buffered it waits, until
        enough is written, either role stops or timeout_ms passes (negative:
        no time-out; 0: never waits). A time-out delivers nothing and leaves
        the buffer as it was (outcome TIMED_OUT). Ctrl-C ends a wait on the
        main thread. Error when the library refuses: a size of 0 or above
        CAPACITY, the Reader not started."""
        if type(buffer) is _FAST_BYTEARRAY:
            size = len(buffer)
            hold = memoryview(buffer)  # no resize while the library writes
            data = _bytearray_address(_py_object(buffer)) if size else _EMPTY
        else:
            size = size_of(buffer)
            data = hold = writable(buffer, size)
        if self._plain and timeout_ms == -1 and size <= _PACED_IN_A_SLICE:
            # The usual call, inline, with the time-out of one slice: on the
            # main thread a wait goes on in slices, elsewhere in one call.
            if _fast_read2(data, size, _SLICE_MS, self._info_pointer, None):
                outcome, data_bytes, silence_bytes, skipped, offset = _unpack(self._info_memory)
                if outcome != _NOT_STARTED:
                    return _new_tuple(ReadInfo, (_OUTCOMES[outcome], data_bytes, silence_bytes,
                                                 skipped, offset))
            elif self._info.outcome == _TIMED_OUT:
                _read2.read2(data, size, -1, None, False, self._info, self._info_pointer,
                             resumed=True)
        else:
            if not self._live:
                raise self._refuse()
            if timeout_ms != -1:
                timeout_ms = _timeout(timeout_ms)
            _read2.read2(data, size, timeout_ms, self._pointer, self._heard, self._info,
                         self._info_pointer)
        del hold
        outcome, data_bytes, silence_bytes, skipped, offset = _unpack(self._info_memory)
        if outcome > 2 and outcome != _TIMED_OUT:
            raise read2_refused(size, outcome)
        if _loggers.interrupted:
            _loggers.raise_interrupt()
        return _new_tuple(ReadInfo, (_OUTCOMES[outcome], data_bytes, silence_bytes, skipped,
                                     offset))

    def read2(self, n: int, timeout_ms: int = -1) -> bytes:
        """n bytes, data or silence, as read2_into delivers them; b"" on
        time-out."""
        n = operator.index(n)
        if not -_INT_MAX - 1 <= n <= _INT_MAX:
            raise OverflowError(f"n must fit a 32-bit int, not {n}")
        if not self._live:
            raise self._refuse()
        # No call fills more than CAPACITY: larger counts are refused.
        buffer = (ctypes.c_char * max(1, min(n, CAPACITY)))()
        timeout_ms = _timeout(timeout_ms)
        info = self._info
        got = _read2.read2(buffer, n, timeout_ms, self._pointer, self._heard, info,
                           self._info_pointer)
        outcome = info.outcome
        if outcome > 2 and outcome != 4:
            raise read2_refused(n, outcome)
        if _loggers.interrupted:
            _loggers.raise_interrupt()
        return buffer.raw[:got] if got != len(buffer) else buffer.raw
