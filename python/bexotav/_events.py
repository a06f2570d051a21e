"""The library's own events (Linux), for the event-driven Reader."""

import sys

from ._library import library


class Event:
    """An event of the library (TavEventCreate), to pass to initialize as
    notify_event on Linux; on Windows pass an event handle from CreateEventA.

    It behaves as a kernel event: set() releases the waits, an auto-reset
    event (manual_reset False) is cleared by the wait it satisfies. Any thread
    may use it. close() (or leaving a with block) destroys it; it must no
    longer be in use by the library: initialize keeps it until the Reader's
    uninitialize.
    """

    def __init__(self, manual_reset=False):
        if sys.platform == "win32":
            raise NotImplementedError("on Windows pass an event handle from CreateEventA")
        self._handle = library().TavEventCreate(bool(manual_reset))
        if not self._handle:
            raise MemoryError("TavEventCreate failed")

    @property
    def handle(self):
        """The event as the library takes it (an address); ValueError once closed."""
        if not self._handle:
            raise ValueError("the event is closed")
        return self._handle

    def set(self):
        library().TavEventSet(self.handle)

    def wait(self, timeout_ms=-1):
        """True when signalled, False after timeout_ms (negative: no time-out)."""
        return library().TavEventWait(self.handle, int(timeout_ms)) == 1

    def close(self):
        if self._handle:
            library().TavEventDestroy(self._handle)
            self._handle = None

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def __del__(self):
        if getattr(self, "_handle", None):
            self.close()
