"""Read2 on the main thread, where Ctrl-C must end it.

Python runs a signal's handler only once the main thread is back from the
library, and Read2 waits in the library with no time-out of its own. So on
the main thread the wait goes in slices of TavRead2Ex with a short time-out
each, and KeyboardInterrupt comes between two slices. What the host sees is
one Read2: its loggers hear what one call logs (a slice's "Wait timed out."
only at the call's own time-out, "Not enough data. Waiting for new data..."
once per wait, not once per slice), and skipped counts the whole call.

While a Python logger may run on this thread during the call, the host's
SIGINT handler is replaced by one that only notes the signal, and the host's
is run between slices: raised inside a logger, KeyboardInterrupt would be
printed and dropped by ctypes.
"""

from __future__ import annotations

import math
import signal
import threading
import time
from typing import Any, Optional

from . import _loggers, _status
from ._library import fast, library

# Each slice waits at most this long: Ctrl-C ends the call within about it.
SLICE_MS = 50
# A no-Writer silence of more than this many bytes (32 per millisecond)
# could outlast a slice; its pace is not cut short (see _slice_ms).
PACED_IN_A_SLICE = 32 * (SLICE_MS - 10)

_TIMED_OUT = _status.READ_TIMED_OUT
WAIT_TIMED_OUT = "Wait timed out."
WAITING = "Not enough data. Waiting for new data..."

_main = threading.main_thread().ident


class Slices:
    """What the call's loggers may hear of the current slice."""

    __slots__ = ("final", "resumed")

    def __init__(self) -> None:
        self.final = False  # this slice ends at the call's own time-out
        self.resumed = False  # this slice goes on with a wait that an earlier one began

    def admit(self, message: str) -> bool:
        if message == WAIT_TIMED_OUT:
            return self.final
        if self.resumed:
            self.resumed = False
            if message == WAITING:
                return False
        return True


class _Signals:
    """SIGINT noted while the call runs, the host's handler run between slices."""

    def __init__(self) -> None:
        self.pending: Optional[tuple] = None
        self.host = signal.getsignal(signal.SIGINT)
        # Only a Python handler runs on this thread; SIG_DFL and SIG_IGN stay.
        self.active = callable(self.host)
        if self.active:
            signal.signal(signal.SIGINT, self._note)

    def _note(self, signum: int, frame: Any) -> None:
        self.pending = (signum, frame)

    def deliver(self) -> None:
        if self.pending is not None:
            signum, frame = self.pending
            self.pending = None
            self.host(signum, frame)  # by default: raises KeyboardInterrupt

    def restore(self) -> None:
        if self.active:
            signal.signal(signal.SIGINT, self.host)
            self.active = False
        self.deliver()


def _writer_started() -> bool:
    status = _status.new_status()
    library().TavGetStatus(status)
    return bool(status.flags & _status.StatusFlags.WRITER_STARTED)


def _slice_ms(bytes_: int) -> int:
    # Without a Writer the library sleeps the pace of the silence and only
    # then delivers it; a time-out cut into that sleep delivers nothing and
    # the next call's pace would start afresh. So such a call gets the whole
    # pace (bytes/32 ms, with room for the timer): Ctrl-C then ends it when
    # its silence is due.
    if bytes_ > PACED_IN_A_SLICE and not _writer_started():
        return math.ceil(bytes_ / 32) + 10
    return SLICE_MS


def read2(data: Any, bytes_: int, timeout_ms: int, logger: Any, heard: bool, info: Any,
          info_pointer: Any, resumed: bool = False) -> int:
    """TavRead2Ex(data, bytes_, timeout_ms, info, logger), on the main thread
    in slices; heard: a Python logger may run on this thread meanwhile.
    Returns what the call returned; info holds the whole call's report.
    resumed: a first slice of a call with no logger and no time-out timed
    out (info holds its report), and the call goes on."""
    if timeout_ms == 0 or threading.get_ident() != _main:
        skipped = info.skipped if resumed else 0
        got = fast.read2_ex(data, bytes_, timeout_ms, info_pointer, logger)
        info.skipped += skipped
        return got
    slices = signals = None
    if heard:
        slices = Slices()
        _loggers.local.slices = slices
        signals = _Signals()
    try:
        deadline = None if timeout_ms < 0 else time.monotonic() + timeout_ms / 1000
        skipped = info.skipped if resumed else 0
        while True:
            slice_ms = _slice_ms(bytes_)
            final = False
            if deadline is not None:
                left = math.ceil((deadline - time.monotonic()) * 1000)
                if left <= slice_ms:
                    slice_ms, final = max(left, 0), True
            if slices is not None:
                slices.final = final
            got = fast.read2_ex(data, bytes_, slice_ms, info_pointer, logger)
            if info.outcome != _TIMED_OUT or final:
                info.skipped += skipped
                return got
            # Nothing delivered: the buffer is untouched, the call goes on.
            skipped += info.skipped
            if slices is not None:
                slices.resumed = True
            if signals is not None:
                signals.deliver()
            # Without a logger here nothing ran Python meanwhile: the signal's
            # own handler runs as this loop goes round.
    finally:
        if slices is not None:
            _loggers.local.slices = None
        if signals is not None:
            signals.restore()
