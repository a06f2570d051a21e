"""What the library refuses, and what the module refuses before calling it."""

import unittest

import bexotav
from bexotav import CAPACITY, LOG_ERROR, LOG_INFO

from .support import LibraryTest, Recorder


class RefusalTest(LibraryTest):
    def test_the_librarys_refusals(self):
        # The Reader started with the recorder as its logger, no Writer.
        recorder = Recorder()
        cases = [
            ("write of nothing", lambda: bexotav.write(b""), 0,
             (LOG_INFO, "TavWrite", "Nothing to write.")),
            ("write without a Writer", lambda: bexotav.write(b"abc"), 0,
             (LOG_ERROR, "TavWrite", "TavRingBuffer not initialized by Writer.")),
            ("read of 0 bytes", lambda: bexotav.read(0, recorder), b"",
             (LOG_ERROR, "TavRead", "Invalid argument (bytes).")),
            ("read of a negative count", lambda: bexotav.read(-5, recorder), b"",
             (LOG_ERROR, "TavRead", "Invalid argument (bytes).")),
            ("read2 above the capacity", lambda: bexotav.read2(CAPACITY + 1, recorder), b"",
             (LOG_ERROR, "TavRead2", "Invalid argument (bytes).")),
            ("read2 without a Writer: paced silence", lambda: bexotav.read2(64, recorder),
             bytes(64), (LOG_INFO, "TavRead2", "TavRingBuffer not initialized by Writer.")),
        ]
        self.assertTrue(bexotav.initialize(True, recorder))
        for what, call, result, message in cases:
            with self.subTest(what):
                recorder.clear()
                self.assertEqual(call(), result)
                self.assertEqual(recorder.heard(), [message])

    def test_reads_before_the_readers_start(self):
        recorder = Recorder()
        self.assertEqual(bexotav.read(16, recorder), b"")
        self.assertEqual(recorder.heard(),
                         [(LOG_ERROR, "TavRead", "TavRingBuffer not initialized by Reader.")])

    def test_bad_arguments_never_reach_the_library(self):
        recorder = Recorder()
        self.assertTrue(bexotav.initialize(True, recorder))
        recorder.clear()
        cases = [
            ("a count beyond a 32-bit int", lambda: bexotav.read(2**31, recorder), OverflowError),
            ("a count that is no integer", lambda: bexotav.read2(6.0, recorder), TypeError),
            ("text to write", lambda: bexotav.write("text"), TypeError),
            ("nothing to write", lambda: bexotav.write(None), TypeError),
            ("a logger that is not callable", lambda: bexotav.read(4, "log"), TypeError),
            ("a notify event of another kind",
             lambda: bexotav.initialize(True, recorder, notify_event="event"), TypeError),
            ("True as a notify event",
             lambda: bexotav.initialize(True, recorder, notify_event=True), TypeError),
        ]
        for what, call, error in cases:
            with self.subTest(what):
                self.assertRaises(error, call)
        self.assertEqual(recorder.heard(), [])

    def test_write_takes_any_bytes_like_object(self):
        self.assertTrue(bexotav.initialize(True))
        self.assertTrue(bexotav.initialize(False))
        self.assertEqual(bexotav.write(bytearray(b"ab")), 2)
        self.assertEqual(bexotav.write(memoryview(b"xcdx")[1:3]), 2)
        self.assertEqual(bexotav.read(16), b"abcd")


if __name__ == "__main__":
    unittest.main()
