"""bexotav.Error, with the library's own word on why a call was refused.

The library says why the calling thread's last call that moved nothing was
refused (TavGetLastRefusal: a code, thread-local as errno is) and gives its
own message for the code (TavGetRefusalMessage). The objects ask right after
the call whose result said that nothing moved, on the same thread.
"""

from __future__ import annotations

from typing import Any, Optional

from ._library import library

# The header's TAV_REFUSAL_* codes the package looks for.
REFUSAL_NONE = 0  # not refused: nothing to move, silence, a time-out
REFUSAL_WAIT_FAILED = 10  # Read2's wait failed


def message(code: int) -> str:
    """The library's own message for a TAV_REFUSAL_* code ("" for none)."""
    return library().TavGetRefusalMessage(code)


class Error(Exception):
    """A call was refused. str() is the message: the library's own for its
    refusals, whose TAV_REFUSAL_* code is refusal (None for the package's
    own: a closed object, a second Reader); outcome is the read's Outcome
    for a refused read2, else None."""

    def __init__(self, message: str, outcome: Any = None, refusal: Optional[int] = None) -> None:
        super().__init__(message)
        self.message = message
        self.outcome = outcome
        self.refusal = refusal


def refusal(outcome: Any = None) -> Optional[Error]:
    """The Error of the calling thread's last call that moved nothing, or
    None when that call was not refused (a Write of nothing, a Read that
    found nothing buffered). Only right after such a call."""
    code = library().TavGetLastRefusal()
    if code == REFUSAL_NONE:
        return None
    return Error(message(code), outcome, code)


def refused(outcome: Any = None) -> Error:
    """The Error of a call that the library refused for certain (a start
    that returned false, a read2 whose outcome is a refusal)."""
    error = refusal(outcome)
    if error is None:  # the library said nothing: a later outcome, say
        error = Error(f"the library delivered nothing ({outcome!r})", outcome)
    return error
