"""Starts and stops from inside a message, and the notify event the library
holds."""

import ctypes
import gc
import sys
import threading
import unittest
import weakref

import bexotav

from .support import LibraryTest, Recorder


def within(test, seconds, action):
    """Runs action on a thread of its own: a deadlock fails the test instead
    of hanging it."""
    failure = []

    def run():
        try:
            action()
        except BaseException as error:  # reported below
            failure.append(error)

    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    thread.join(seconds)
    test.assertFalse(thread.is_alive(), "deadlocked")
    if failure:
        raise failure[0]


class InsideMessageTest(LibraryTest):
    def test_a_logger_starts_and_stops_roles_from_inside_a_message(self):
        def acting_on(trigger, action):
            done = []

            def log(level, module, message, *rest):
                if message == trigger and not done:
                    done.append(message)
                    action()
            return log

        cases = [
            # (what, the start or stop, the message, what the logger does, roles after)
            ("a Writer start inside the Reader's start",
             lambda log: bexotav.initialize(True, log), "TavRingBuffer initialized by Reader.",
             lambda: bexotav.initialize(False), (True, True)),
            ("a Writer stop inside the Reader's stop",
             lambda log: (bexotav.initialize(True, log), bexotav.initialize(False),
                          bexotav.uninitialize(True)),
             "Uninitializing TavRingBuffer by Reader...", lambda: bexotav.uninitialize(False),
             (False, False)),
            ("a Reader restart inside its own start",
             lambda log: bexotav.initialize(True, log), "Initializing TavRingBuffer by Reader...",
             lambda: bexotav.initialize(True), (True, False)),
            ("a Writer object inside a Reader object's start",
             lambda log: bexotav.Reader(log), "TavRingBuffer initialized by Reader.",
             lambda: bexotav.Writer(), (True, True)),
        ]
        for what, run, trigger, action, roles in cases:
            with self.subTest(what):
                log = acting_on(trigger, action)
                within(self, 10, lambda: run(log))
                now = bexotav.status()
                self.assertEqual((now.reader_started, now.writer_started), roles)
                bexotav.uninitialize(False)
                bexotav.uninitialize(True)

    def test_the_stored_logger_is_the_one_that_took_effect_last(self):
        # The outer start takes effect after the inner one, begun from its
        # first message: the outer's logger is stored, and kept.
        outer, inner = Recorder(), Recorder()

        def log(*line):
            outer(*line)
            if line[2] == "Initializing TavRingBuffer by Reader..." and len(outer.lines) == 1:
                bexotav.initialize(True, inner)

        kept = weakref.ref(log)
        within(self, 10, lambda: bexotav.initialize(True, log))
        del log
        gc.collect()
        self.assertIsNotNone(kept(), "the stored logger was let go")
        self.assertTrue(bexotav.initialize(False))
        bexotav.write(b"abc")
        self.assertTrue(outer.messages()[-1].startswith("Bytes written: 3,"))
        self.assertFalse(any(m.startswith("Bytes written") for m in inner.messages()))
        bexotav.uninitialize(True)
        gc.collect()
        self.assertIsNone(kept(), "the Reader's stop kept its logger")


@unittest.skipIf(sys.platform == "win32", "the library's events are for Linux")
class NotifyEventTest(LibraryTest):
    def test_only_an_event_of_the_package_is_taken(self):
        with bexotav.Event() as event:
            for what, value in [("its address", event.handle),
                                ("a ctypes pointer", ctypes.c_void_p(event.handle))]:
                with self.subTest(what):
                    self.assertRaises(TypeError, bexotav.initialize, True, None, value)
                    self.assertRaises(TypeError, bexotav.Reader, None, value)
            self.assertFalse(bexotav.status().notify_event)

    def test_the_event_is_kept_while_the_library_holds_it(self):
        stops = [("the Reader's stop", lambda: bexotav.uninitialize(True)),
                 ("the Writer's stop", lambda: bexotav.uninitialize(False))]
        for what, stop in stops:
            with self.subTest(what):
                self.assertTrue(bexotav.initialize(False))
                self.assertTrue(bexotav.initialize(True, None, bexotav.Event()))
                gc.collect()  # the package holds the only reference
                self.assertEqual(bexotav.write(b"abc"), 3)  # sets the event
                self.assertTrue(bexotav.status().notify_event)
                stop()
                self.assertFalse(bexotav.status().notify_event)
                bexotav.uninitialize(False)
                bexotav.uninitialize(True)

    def test_close_is_refused_while_the_library_holds_it(self):
        event = bexotav.Event()
        reader = bexotav.Reader(notify_event=event)
        with self.assertRaises(bexotav.Error):
            event.close()
        writer = bexotav.Writer()
        writer.write(b"abc")
        self.assertTrue(event.wait(1000), "the event still works")
        reader.close()
        writer.close()
        event.close()  # the library let it go
        self.assertRaises(ValueError, lambda: event.handle)


if __name__ == "__main__":
    unittest.main()
