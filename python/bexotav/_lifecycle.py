"""Starts and stops of the two roles, and what the library holds of ours
meanwhile: the Reader's stored logger and its notify event.

No lock of this module is held across a call into the library: a logger may
start or stop a role from inside a message (the library's own lock is
recursive), on its own thread or on another one that the first waits for.
So what the library holds is worked out from the calls: one that ran alone
(no other start or stop began or ran while it did) leaves exactly what it
stored; after calls that overlapped, whatever any of them stored is kept,
until a snapshot taken while none runs shows the Reader (or its event) gone.
"""

from __future__ import annotations

import ctypes
import threading
from typing import Any, List, Optional, Tuple

from . import _interrupts, _loggers, _status
from ._errors import Error
from ._library import library

# Only for the bookkeeping below, never across a call. Reentrant: dropping an
# event or a logger here may run its finalizer, which asks what is held.
_lock = threading.RLock()
_begun = 0  # starts and stops begun so far
_running = 0  # starts and stops running now
# What the library may hold: (logger, its native logger, whether the native
# is ours to close) for the stored logger (empty: no Python logger of ours
# is stored), and notify events.
loggers_held: List[Tuple[Any, Optional[_loggers.Native], bool]] = []
_events_held: List[Any] = []
# The Reader and Writer objects that started each role last (None: a
# module-level start, or stopped).
_owners: List[Any] = [None, None]


def holds_event(event: Any) -> bool:
    with _lock:
        return any(held is event for held in _events_held)


def owner(reader: bool) -> Any:
    return _owners[reader]


def claim(reader: bool, new_owner: Any) -> None:
    """Reserves the role for a new Reader or Writer object, before its
    start. Error while another object holds it: the ring is one per
    process, and a start would take the role from under the first object,
    ending its reads mid-stream; a host that wants the role closes the first
    object. Nothing of the first changes."""
    with _lock:
        held = _owners[reader]
        if held is not None and not held.closed:
            name = "Reader" if reader else "Writer"
            raise Error(f"a {name} is open already: close it before opening another "
                        f"(the ring is one per process)")
        _owners[reader] = new_owner


def _snapshot() -> _status.TavStatus:
    status = _status.new_status()
    library().TavGetStatus(ctypes.byref(status))
    return status


def _set_owner(reader: bool, new: Any) -> None:
    previous, _owners[reader] = _owners[reader], new
    if previous is not None and previous is not new:
        previous._superseded()


def _call(reader: bool, start: bool, logger: Any, event: Any, address: Any,
          new_owner: Any) -> bool:
    global _begun, _running
    made, ours = _loggers.native(logger) if start else (None, False)
    stored = (logger, made, ours)
    with _lock:
        _begun += 1
        mine = _begun
        alone = _running == 0
        _running += 1
        if start and reader:
            # Held from before the call: its first messages already reach it.
            if made is not None:
                loggers_held.append(stored)
            if event is not None:
                _events_held.append(event)
    result = True
    dropped: List[Tuple[Any, Optional[_loggers.Native], bool]] = []
    try:
        if start:
            result = library().Initialize2(address, reader, _loggers.pointer(made))
        else:
            library().Uninitialize(reader)
    finally:
        with _lock:
            _running -= 1
            quiet, last = _running == 0, _begun
            if not start:
                _set_owner(reader, None)
            elif result:
                _set_owner(reader, new_owner)
        status = _snapshot() if quiet else None
        with _lock:
            if status is not None and _running == 0 and _begun == last:
                if alone and last == mine:
                    # This call alone decided what the library holds.
                    if reader:
                        kept = [stored] if start and result and made is not None else []
                        dropped += [held for held in loggers_held if held is not stored]
                        loggers_held[:] = kept
                        _events_held[:] = [event] if start and result and event is not None else []
                    elif not start:
                        _events_held.clear()  # a stop of either role drops the event
                flags = status.flags
                if not flags & _status.StatusFlags.READER_STARTED:
                    dropped += loggers_held
                    loggers_held.clear()
                    _set_owner(True, None)
                if not flags & _status.StatusFlags.WRITER_STARTED:
                    _set_owner(False, None)
                if not flags & _status.StatusFlags.NOTIFY_EVENT:
                    _events_held.clear()
            still_held = any(held is stored for held in loggers_held)
        if made is not None and ours and not still_held:
            made.close()  # not stored: its one use is over
        for _, native, own in dropped:
            if own and native is not None and native is not made:
                native.close()
    return result


def start(reader: bool, logger: Any = None, event: Any = None, address: Any = None,
          new_owner: Any = None) -> bool:
    """Initialize2; returns what it returned."""
    result = _call(bool(reader), True, logger, event, address, new_owner)
    _loggers.raise_interrupt()
    return result


def stop(reader: bool) -> None:
    """Uninitialize; after the Reader's, the host's SIGINT handler is back
    (see _interrupts)."""
    _call(bool(reader), False, None, None, None, None)
    _loggers.raise_interrupt()
    if reader:
        _interrupts.release()
