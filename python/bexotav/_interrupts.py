"""Ctrl-C on the main thread while it reads, without losing what a read
delivered.

Python runs the SIGINT handler (by default: raise KeyboardInterrupt) on the
main thread at the first chance after the signal, in whatever Python frame
runs then. One that came while the library filled the host's buffer would
raise once the call was back, and the host would never see the block the
call took from the ring. So the package's own handler looks at where the
main thread is: inside one of the package's reads (a function marked
@guarded on the stack, a logger called from inside one included) it only
notes the signal, and the read handles it where nothing delivered can be
lost: between two slices of a wait (nothing delivered yet), after a call
that delivered nothing, or, when the call delivered, at the start of the
next read on the main thread, before it takes anything (and at the
Reader's stop). Anywhere else it runs the host's handler at once.

The package's handler goes in at a read on the main thread, over the
host's handler of then (only over a Python callable: SIG_DFL and SIG_IGN
stay as they are); a handler the host sets later is taken over at the next
read. The Reader's stop on the main thread puts the host's handler back.
"""

from __future__ import annotations

import signal
import sys
import threading
from typing import Any, Callable, Optional, Set, Tuple, TypeVar

try:  # the C function: signal.getsignal costs a microsecond, this 20 ns
    from _signal import getsignal as _getsignal
except ImportError:  # pragma: no cover - another Python
    from signal import getsignal as _getsignal

_main = threading.main_thread().ident
_get_ident = threading.get_ident
_SIGINT = signal.SIGINT
_host: Optional[Callable[[int, Any], Any]] = None  # the handler the package's stands for
_reads: Set[Any] = set()  # the code of the functions marked @guarded
noted: Optional[Tuple[int, Any]] = None  # a SIGINT that came during a read

Function = TypeVar("Function", bound=Callable[..., Any])


def guarded(function: Function) -> Function:
    """Marks a function during which the main thread is reading: a Ctrl-C
    that comes while it runs is noted, not handled."""
    _reads.add(function.__code__)
    return function


def _in_a_read(frame: Any) -> bool:
    while frame is not None:
        if frame.f_code in _reads:
            return True
        frame = frame.f_back
    return False


def _note(signum: int, frame: Any) -> None:
    global noted
    if _in_a_read(frame):
        noted = (signum, frame)
    elif _host is not None:
        _host(signum, frame)


def watch() -> bool:
    """Before a read: False on a thread other than the main one (Python
    runs signal handlers on the main thread alone), else the host's handler
    runs for a Ctrl-C that came after the last read delivered, and the
    package's handler is in place. Call it from a @guarded function."""
    global _host
    if _get_ident() != _main:
        return False
    if noted is not None:
        deliver()
    handler = _getsignal(_SIGINT)
    if handler is not _note and callable(handler):
        _host = handler
        signal.signal(_SIGINT, _note)
    return True


def deliver() -> None:
    """Runs the host's handler for the Ctrl-C noted, if any (by default it
    raises KeyboardInterrupt)."""
    global noted
    if noted is not None:
        signum, frame = noted
        noted = None
        (_host or signal.default_int_handler)(signum, frame)


def release() -> None:
    """At the Reader's stop, on the main thread: the host's handler back,
    then run for a Ctrl-C still noted."""
    global _host
    if _get_ident() != _main or _in_a_read(sys._getframe(1)):
        return  # (a logger that stops the Reader from inside a read: the read goes on)
    if _getsignal(_SIGINT) is _note and _host is not None:
        signal.signal(_SIGINT, _host)
    try:
        deliver()
    finally:
        _host = None
