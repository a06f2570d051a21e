"""Read2 as the package calls it (TavRead2Ex): on the main thread in
slices, so that Ctrl-C ends a wait, and never at the cost of what a call
delivered.

Python runs a signal's handler only once the main thread is back from the
library, and Read2 waits in the library with no time-out of its own. So on
the main thread the wait goes in slices of TavRead2Ex with a short time-out
each, and a Ctrl-C that came meanwhile (noted, see _interrupts) ends the
call between two slices, where nothing was delivered. A call that delivered
returns what it delivered, and the Ctrl-C comes at the next read. What the
host sees is one Read2: its loggers hear what one call logs (a slice's "Wait
timed out." only at the call's own time-out, "Not enough data. Waiting for
new data..." once per wait, not once per slice), and skipped counts the
whole call.
"""

from __future__ import annotations

import math
import time
from typing import Any, Optional

from . import _interrupts, _lifecycle, _loggers, _status
from ._library import fast, library
from ._status import Outcome

# Each slice waits at most this long: Ctrl-C ends the call within about it.
SLICE_MS = 50
# A no-Writer silence of more than this many bytes (32 per millisecond)
# could outlast a slice; its pace is not cut short (see _slice_ms).
PACED_IN_A_SLICE = 32 * (SLICE_MS - 10)

WAIT_TIMED_OUT = "Wait timed out."
WAITING = "Not enough data. Waiting for new data..."

_TIMED_OUT = Outcome.TIMED_OUT
# Outcomes of a call that delivered nothing to the host's buffer.
_NOTHING_DELIVERED = (Outcome.TIMED_OUT, Outcome.REFUSED, Outcome.WAIT_FAILED)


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


@_interrupts.guarded
def read2(data: Any, size: int, timeout_ms: int, logger: Any, info: Any, info_ref: Any) -> int:
    """TavRead2Ex(data, size, timeout_ms, info_ref, logger), on the main
    thread in slices, with Ctrl-C noted meanwhile; info is what info_ref
    points to. Returns what the call returned; info holds the whole call's
    report."""
    if not _interrupts.watch() or timeout_ms == 0:
        got = fast.read2_ex(data, size, timeout_ms, info_ref, logger)
    elif (timeout_ms < 0 and size <= PACED_IN_A_SLICE and logger is None
          and not _lifecycle.loggers_held):
        # The usual call: no Python logger to hear how it waits, so its
        # first slice goes straight to the library, and most often it is
        # the last.
        got = fast.read2_ex(data, size, SLICE_MS, info_ref, None)
        if got:
            # Delivered: a Ctrl-C noted meanwhile comes at the next read.
            # Returning at once spares the usual call the checks below.
            return got
        if info.outcome == _TIMED_OUT:
            _interrupts.deliver()  # nothing delivered yet
            got = _in_slices(data, size, timeout_ms, None, info, info_ref, info.skipped)
    else:
        got = _in_slices(data, size, timeout_ms, logger, info, info_ref)
    if _interrupts.noted is not None and info.outcome in _NOTHING_DELIVERED:
        _interrupts.deliver()  # nothing to lose: Ctrl-C now
    return got


@_interrupts.guarded
def _in_slices(data: Any, size: int, timeout_ms: int, logger: Any, info: Any, info_ref: Any,
               skipped: int = 0) -> int:
    """skipped: what a first slice of the call skipped."""
    slices: Optional[Slices] = None
    if logger is not None or _lifecycle.loggers_held:
        # A Python logger may hear this thread's messages meanwhile.
        slices = _loggers.local.slices = Slices()
    try:
        deadline = None if timeout_ms < 0 else time.monotonic() + timeout_ms / 1000
        while True:
            slice_ms = _slice_ms(size)
            final = False
            if deadline is not None:
                left = math.ceil((deadline - time.monotonic()) * 1000)
                if left <= slice_ms:
                    slice_ms, final = max(left, 0), True
            if slices is not None:
                slices.final = final
            got = fast.read2_ex(data, size, slice_ms, info_ref, logger)
            if info.outcome != _TIMED_OUT or final:
                info.skipped += skipped
                return got
            # Nothing delivered: the buffer is untouched, the call goes on
            # unless Ctrl-C came.
            skipped += info.skipped
            if slices is not None:
                slices.resumed = True
            _interrupts.deliver()
    finally:
        if slices is not None:
            _loggers.local.slices = None
