"""Python loggers: how long the library may call them, and errors they raise."""

import ctypes
import gc
import logging
import sys
import threading
import unittest
import weakref

import bexotav
from bexotav import _loggers

from .support import FUNCTIONS, LibraryTest, Recorder, run_child


class LoggerLifetimeTest(LibraryTest):
    def test_the_stored_logger_lives_until_the_readers_stop(self):
        recorder = Recorder()
        heard, kept = recorder.lines, weakref.ref(recorder)
        self.assertTrue(bexotav.initialize(True, recorder))
        del recorder
        gc.collect()
        self.assertIsNotNone(kept(), "the stored logger was let go while the Reader runs")
        self.assertTrue(bexotav.initialize(False))
        self.assertEqual(bexotav.write(b"abc"), 3)  # heard through the stored logger
        bexotav.uninitialize(False)
        self.assertIsNotNone(kept(), "a Writer stop let the stored logger go")
        bexotav.uninitialize(True)
        self.assertEqual(heard[-1][2], "TavRingBuffer uninitialized by Reader.")
        gc.collect()
        self.assertIsNone(kept(), "the Reader's stop kept its logger")
        count = len(heard)
        self.assertTrue(bexotav.initialize(False))
        bexotav.write(b"abc")  # no stored logger now: nobody hears it
        self.assertEqual(len(heard), count)

    def test_a_readers_new_start_replaces_the_stored_logger(self):
        first, second = Recorder(), Recorder()
        kept = weakref.ref(first)
        self.assertTrue(bexotav.initialize(True, first))
        self.assertTrue(bexotav.initialize(True, second))
        heard_by_first = first.lines
        del first
        gc.collect()
        self.assertIsNone(kept(), "the replaced logger was kept")
        count = len(heard_by_first)
        self.assertTrue(bexotav.initialize(False))
        self.assertEqual(len(heard_by_first), count)
        self.assertEqual(second.messages()[0], "Initializing TavRingBuffer by Reader...")
        self.assertEqual(second.messages()[-1], "TavRingBuffer initialized by Writer.")

    def test_a_calls_logger_lives_only_for_its_call(self):
        self.assertTrue(bexotav.initialize(True))
        self.assertTrue(bexotav.initialize(False))
        bexotav.write(b"abcdef")
        for call in (bexotav.read, bexotav.read2):
            recorder = Recorder()
            kept = weakref.ref(recorder)
            self.assertEqual(call(3, recorder), b"abc" if call is bexotav.read else b"def")
            self.assertEqual(len(recorder.lines), 1)  # the read trace line
            del recorder
            gc.collect()
            self.assertIsNone(kept(), f"{call.__name__} kept its logger")

    @unittest.skipUnless(sys.platform.startswith("linux"), "glibc's allocator statistics")
    def test_no_native_logger_is_left_behind_per_call(self):
        # Each call makes a TavLogger for its logger (C heap); a leak of one
        # per call shows as heap growth, which glibc counts.
        libc = ctypes.CDLL(None)

        class MallInfo2(ctypes.Structure):
            _fields_ = [(name, ctypes.c_size_t) for name in (
                "arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks",
                "uordblks", "fordblks", "keepcost")]

        libc.mallinfo2.restype = MallInfo2

        def heap_in_use():
            gc.collect()
            return libc.mallinfo2().uordblks

        def log(*line):
            pass

        self.assertTrue(bexotav.initialize(True, log))
        calls = 20000
        bexotav.read(16, log)  # the first call's own allocations aside
        before = heap_in_use()
        for _ in range(calls):
            bexotav.read(16, log)
        growth = heap_in_use() - before
        # A leaked logger is at least 24 bytes: 480 kB for these calls.
        self.assertLess(growth, 100_000, f"the heap grew by {growth} bytes in {calls} calls")


class NativeLifetimeTest(unittest.TestCase):
    """A native logger outlives every call that was handed it, whatever the
    Python logger is. A logger that cannot be held weakly has natives of its
    own; a Reader closed from inside a message of its read, or while another
    thread waits in its read, must leave the read its native to the end (in
    a child: a use after free would end it with a crash)."""

    CHILD = """
        import sys, threading, time
        import bexotav

        class Slotted:  # no weak reference to it, nor to its bound method
            __slots__ = ("heard", "action")

            def __init__(self):
                self.heard, self.action = [], None

            def __call__(self, level, module, message, *rest):
                self.heard.append(message)
                if message.startswith("Not enough data. Waiting") and self.action:
                    action, self.action = self.action, None
                    action()

            def log(self, *line):
                self(*line)

        kind, when = sys.argv[1:]
        logger = Slotted()
        reader = bexotav.Reader(logger if kind == "instance" else logger.log)
        writer = bexotav.Writer()
        result = []
        read = lambda: result.append(reader.read2_into(bytearray(640)))
        if when == "inside":
            logger.action = reader.close
            read()
        else:
            thread = threading.Thread(target=read)
            thread.start()
            while not bexotav.status().read2_waiting:
                time.sleep(0.01)
            reader.close()
            thread.join(20)
        writer.close()
        print(result[0].outcome.name, logger.heard[logger.heard.index(
            "TavRingBuffer uninitialized by Reader."):])
    """

    def test_a_reader_closed_during_its_read(self):
        cases = [("an instance, closed from inside its read's message", "instance", "inside"),
                 ("a bound method, closed from inside", "method", "inside"),
                 ("an instance, closed while another thread reads", "instance", "racing"),
                 ("a bound method, closed while another thread reads", "method", "racing")]
        for what, kind, when in cases:
            with self.subTest(what):
                child = run_child(self.CHILD.replace("sys.argv[1:]", repr([kind, when])))
                self.assertEqual(child.returncode, 0, child.stderr)
                # The read's own last message, after the Reader's stop.
                self.assertIn("'Terminate event received.'", child.stdout)
                self.assertTrue(child.stdout.startswith("SILENCE_STOPPED"), child.stdout)


class RaisingLoggerTest(LibraryTest):
    def setUp(self):
        self.reported = []
        self.addCleanup(setattr, sys, "unraisablehook", sys.unraisablehook)
        sys.unraisablehook = self.reported.append

    def test_its_first_error_is_reported_and_the_library_goes_on(self):
        class LoggerError(Exception):
            pass

        def raising(*line):
            raise LoggerError(line[2])

        def also_raising(*line):
            raise LoggerError("also " + line[2])

        self.assertTrue(bexotav.initialize(True, raising))
        self.assertTrue(bexotav.initialize(False))
        self.assertEqual(bexotav.write(b"0123456789"), 10)
        self.assertEqual(bexotav.read(4, raising), b"0123")
        self.assertEqual(bexotav.read2(3, also_raising), b"456")
        self.assertEqual(bexotav.read2(3, also_raising), b"789")
        bexotav.uninitialize(False)
        bexotav.uninitialize(True)
        # Once per logger, not once per message: the first start's first
        # message, and the first read trace line of the second logger.
        errors = [str(report.exc_value) for report in self.reported]
        self.assertEqual(len(errors), 2, errors)
        self.assertEqual(errors[0], "Initializing TavRingBuffer by Reader...")
        self.assertTrue(errors[1].startswith("also Bytes read: 3,"), errors)


class LoggingLoggerTest(LibraryTest):
    def setUp(self):
        self.records = []
        self.logger = logging.Logger("bexotav-test", logging.DEBUG)  # not the global tree

        class Keep(logging.Handler):
            def emit(handler, record):
                self.records.append(record)

        self.logger.addHandler(Keep())

    def heard(self):
        return [(record.levelname, record.funcName, record.getMessage().split(",")[0])
                for record in self.records]

    def test_levels_by_kind_of_message(self):
        # Errors at ERROR, the roles' lifecycle at INFO, what each read and
        # write says at DEBUG: a waiting read at real-time pace floods no
        # INFO log.
        with bexotav.Reader(self.logger) as reader, bexotav.Writer() as writer:
            threading.Timer(0.2, writer.write, args=(b"abc",)).start()
            reader.read2(3)  # waits for the write
            self.assertRaises(bexotav.Error, reader.read2_into, bytearray())
        expected = {
            "Initializing TavRingBuffer by Reader...": "INFO",
            "TavRingBuffer initialized by Writer.": "INFO",
            "Not enough data. Waiting for new data...": "DEBUG",
            "Bytes written: 3": "DEBUG",
            "New data event received.": "DEBUG",
            "Bytes read: 3": "DEBUG",
            "Invalid argument (bytes).": "ERROR",
            "TavRingBuffer uninitialized by Writer.": "INFO",
            "TavRingBuffer uninitialized by Reader.": "INFO",
        }
        heard = {message: level for level, _, message in self.heard()}
        self.assertEqual({message: heard.get(message) for message in expected}, expected)
        self.assertTrue(all(record.lineno > 0 for record in self.records))
        self.assertTrue(all(record.funcName in FUNCTIONS for record in self.records))
        # Logged at Info, but a failure.
        self.assertEqual(_loggers.severity(bexotav.LOG_INFO, "WaitForSingleObjects failed.",
                                           "TavRead2"), logging.ERROR)

    def test_its_level_decides_what_is_formatted(self):
        self.logger.setLevel(logging.INFO)
        with bexotav.Reader(self.logger), bexotav.Writer() as writer:
            writer.write(b"abc")
        self.assertNotIn("DEBUG", [level for level, _, _ in self.heard()])
        self.assertIn(("INFO", "TavInitialize", "TavRingBuffer initialized by Reader."),
                      self.heard())


class NativeLoggerReuseTest(LibraryTest):
    def test_a_logger_passed_with_each_call_gets_one_native_logger(self):
        class Host:
            def __init__(self):
                self.lines = 0

            def log(self, *line):
                self.lines += 1

        host = Host()
        cases = [("a function", lambda *line: None), ("a bound method", host.log),
                 ("a logging.Logger", logging.Logger("bexotav-reuse"))]
        self.assertTrue(bexotav.initialize(True))
        for what, logger in cases:
            with self.subTest(what):
                bexotav.read(16, logger)
                before = dict(_loggers._natives)
                for _ in range(100):
                    bexotav.read(16, logger if what != "a bound method" else host.log)
                self.assertEqual(_loggers._natives, before)
        self.assertEqual(host.lines, 2 * 101)  # "Not enough data." and the trace line
        count = len(_loggers._natives)
        del host, cases, logger
        gc.collect()
        self.assertLess(len(_loggers._natives), count, "a collected logger kept its native logger")


if __name__ == "__main__":
    unittest.main()
