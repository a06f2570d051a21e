"""bexotav.Error, and which of the library's messages a refusal stands for.

The objects call the library without a logger of their own (a logger costs
every call a trace line), so a refusal's message is worked out from the
call's arguments, its outcome and a snapshot of the ring: the library's
header names the message of each.
"""

from __future__ import annotations

from typing import Optional

from . import _status
from ._library import library
from ._status import Outcome, StatusFlags

CAPACITY = 5760000

NOT_BY_READER = "TavRingBuffer not initialized by Reader."
NOT_BY_WRITER = "TavRingBuffer not initialized by Writer."
NOT_AT_ALL = "TavRingBuffer not initialized at all."
BAD_BYTES = "Invalid argument (bytes)."
OUT_OF_MEMORY = "Out of memory."
WAIT_FAILED = "WaitForSingleObjects failed."
TOO_MANY_WAITING = "Too many calls waiting in Read2."


class Error(Exception):
    """The library refused a call. str() is the library's message; outcome
    is the read's Outcome for a refused read2, else None."""

    def __init__(self, message: str, outcome: Optional[Outcome] = None) -> None:
        super().__init__(message)
        self.message = message
        self.outcome = outcome


def _flags() -> StatusFlags:
    status = _status.new_status()
    library().TavGetStatus(status)
    return StatusFlags(status.flags)


def not_started(role: StatusFlags) -> Optional[str]:
    """The message of a call refused because role is not started, or None
    when it is."""
    flags = _flags()
    if not flags & StatusFlags.STORAGE:
        return NOT_AT_ALL
    if not flags & role:
        return NOT_BY_READER if role == StatusFlags.READER_STARTED else NOT_BY_WRITER
    return None


def write_refused(size: int) -> Optional[Error]:
    """The Error of a Write that stored nothing, or None when an empty
    buffer stored nothing (the library's Info "Nothing to write.")."""
    if size == 0:
        return None
    return Error(not_started(StatusFlags.WRITER_STARTED) or NOT_BY_WRITER)


def read_refused(size: int) -> Optional[Error]:
    """The Error of a Read that copied nothing, or None when there was only
    nothing to copy."""
    if size == 0:
        return Error(BAD_BYTES)
    message = not_started(StatusFlags.READER_STARTED)
    return None if message is None else Error(message)


def read2_refused(size: int, outcome: int) -> Error:
    """The Error of a read2 whose outcome is a refusal or the Reader not started."""
    if outcome == Outcome.SILENCE_NOT_STARTED:
        return Error(not_started(StatusFlags.READER_STARTED) or NOT_BY_READER,
                     Outcome.SILENCE_NOT_STARTED)
    if outcome == Outcome.WAIT_FAILED:
        return Error(WAIT_FAILED, Outcome.WAIT_FAILED)
    if size <= 0 or size > CAPACITY:
        return Error(BAD_BYTES, Outcome.REFUSED)
    return Error(TOO_MANY_WAITING, _status.outcome(outcome))  # type: ignore[arg-type]
