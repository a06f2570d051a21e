"""The library's own events (Linux), for the event-driven Reader."""

from __future__ import annotations

import ctypes
import sys
from typing import Any, Optional

from . import _arguments, _lifecycle
from ._errors import Error
from ._library import library


class Event:
    """An event of the library (TavEventCreate), to pass to initialize or
    Reader as notify_event on Linux; on Windows pass an event handle from
    CreateEventA.

    It behaves as a kernel event: set() releases the waits, an auto-reset
    event (manual_reset False) is cleared by the wait it satisfies. Any
    thread may use it. The package keeps it while the library holds it
    (from the Reader's start with it until a stop of either role); close()
    (or leaving a with block) destroys it, and raises Error while the
    library holds it.
    """

    def __init__(self, manual_reset: bool = False) -> None:
        self._handle: Optional[int] = None
        if sys.platform == "win32":
            raise NotImplementedError("on Windows pass an event handle from CreateEventA")
        self._handle = library().TavEventCreate(bool(manual_reset))
        if not self._handle:
            raise MemoryError("TavEventCreate failed")

    @property
    def handle(self) -> int:
        """The event as the library takes it (an address); ValueError once closed."""
        if not self._handle:
            raise ValueError("the event is closed")
        return self._handle

    def set(self) -> None:
        library().TavEventSet(self.handle)

    def wait(self, timeout_ms: int = -1) -> bool:
        """True when signalled, False after timeout_ms (negative: no time-out)."""
        return library().TavEventWait(self.handle, _arguments.timeout(timeout_ms)) == 1

    def close(self) -> None:
        if not self._handle:
            return
        if _lifecycle.holds_event(self):
            raise Error("the library holds this event: stop the Reader (or the Writer) first")
        library().TavEventDestroy(self._handle)
        self._handle = None

    def __enter__(self) -> "Event":
        return self

    def __exit__(self, *exception: Any) -> None:
        self.close()

    def __del__(self) -> None:
        # Never while the library holds it: the package keeps it until then.
        if getattr(self, "_handle", None):
            self.close()


def address(notify_event: Any) -> Any:
    """What Initialize2 takes for notify_event; TypeError for what cannot be one.

    On Linux only an Event, which the package can keep while the library
    holds it; on Windows an event handle (an int or a ctypes.c_void_p)."""
    if notify_event is None:
        return None
    if sys.platform == "win32":
        if isinstance(notify_event, int) and not isinstance(notify_event, bool):
            return notify_event or None
        if isinstance(notify_event, ctypes.c_void_p):
            return notify_event.value
        raise TypeError("notify_event must be an event handle (an int or a ctypes.c_void_p) "
                        f"or None, not {type(notify_event).__name__}")
    if isinstance(notify_event, Event):
        return notify_event.handle
    raise TypeError("notify_event must be a bexotav.Event or None, "
                    f"not {type(notify_event).__name__}")
