"""Reader and Writer: their roles, the host's buffers filled and read in
place, their outcomes and their errors."""

import array
import sys
import threading
import unittest

import bexotav
from bexotav import CAPACITY, Outcome

from .support import LibraryTest, Recorder

try:
    import numpy
except ImportError:  # the tests of numpy arrays then skip
    numpy = None

BLOCK = 640
# The header's TAV_REFUSAL_* codes.
BYTES, READER_NOT_STARTED, WRITER_NOT_STARTED = 2, 4, 6


def block(number):
    return number.to_bytes(4, "little") * (BLOCK // 4)


class RolesTest(LibraryTest):
    def test_each_object_starts_its_role_and_stops_it_once(self):
        with bexotav.Reader() as reader:
            self.assertTrue(bexotav.status().reader_started)
            with bexotav.Writer() as writer:
                self.assertTrue(bexotav.status().writer_started)
                self.assertFalse(writer.closed)
            self.assertTrue(writer.closed)
            self.assertFalse(bexotav.status().writer_started)
            writer.close()  # again: nothing
            self.assertTrue(bexotav.status().reader_started)
        self.assertFalse(bexotav.status().reader_started)
        reader.close()

    def test_a_second_object_of_a_role_is_refused_while_the_first_is_open(self):
        cases = [("a second Reader", bexotav.Reader, "reader_started",
                  "a Reader is open already: close it before opening another "
                  "(the ring is one per process)"),
                 ("a second Writer", bexotav.Writer, "writer_started",
                  "a Writer is open already: close it before opening another "
                  "(the ring is one per process)")]
        for what, role, started, message in cases:
            with self.subTest(what):
                with bexotav.Reader() as reader, bexotav.Writer() as writer:
                    first = reader if role is bexotav.Reader else writer
                    writer.write(b"abc")
                    with self.assertRaises(bexotav.Error) as raised:
                        role()
                    self.assertEqual(str(raised.exception), message)
                    # Nothing of the first changed: its role, what it buffered.
                    self.assertFalse(first.closed)
                    self.assertTrue(getattr(bexotav.status(), started))
                    self.assertEqual(reader.read2(3), b"abc")
                    first.close()
                    with role() as second:  # once the first is closed
                        self.assertFalse(second.closed)
                self.assertFalse(bexotav.status().reader_started)

    def test_the_modules_start_takes_the_role_from_an_object(self):
        # The module's calls are the library's own: a start from there is
        # the library's takeover, and the object refuses its calls since.
        reader = bexotav.Reader()
        self.assertTrue(bexotav.initialize(True))
        self.assertTrue(reader.closed)
        reader.close()  # not its role any more: the module's start keeps it
        self.assertTrue(bexotav.status().reader_started)
        with bexotav.Reader() as second:  # the first is no longer open
            self.assertFalse(second.closed)

    def test_a_closed_or_stopped_object_refuses_its_calls(self):
        reader, writer = bexotav.Reader(), bexotav.Writer()
        writer.close()
        bexotav.uninitialize(True)  # stopped elsewhere
        cases = [
            ("a closed Writer", lambda: writer.write(b"abc"), "the Writer is closed"),
            ("a stopped Reader", lambda: reader.read2(4),
             "the Reader was stopped or another start took the role over"),
            ("a stopped Reader's read_into", lambda: reader.read_into(bytearray(4)),
             "the Reader was stopped or another start took the role over"),
        ]
        for what, call, message in cases:
            with self.subTest(what):
                with self.assertRaises(bexotav.Error) as raised:
                    call()
                self.assertEqual(str(raised.exception), message)


class BuffersTest(LibraryTest):
    def setUp(self):
        self.reader = bexotav.Reader()
        self.writer = bexotav.Writer()
        self.addCleanup(self.writer.close)
        self.addCleanup(self.reader.close)

    def targets(self):
        made = [("bytearray", lambda: bytearray(BLOCK)),
                ("memoryview", lambda: memoryview(bytearray(BLOCK))),
                ("array", lambda: array.array("h", bytes(BLOCK)))]
        if numpy is not None:
            made += [("numpy", lambda: numpy.zeros(BLOCK // 2, dtype=numpy.int16)),
                     ("numpy row", lambda: numpy.zeros((3, BLOCK // 4), dtype=numpy.int32)[1])]
        return made

    def test_read2_into_fills_the_hosts_own_buffer(self):
        for what, make in self.targets():
            with self.subTest(what):
                target = make()
                self.assertEqual(self.writer.write(block(7)), BLOCK)
                info = self.reader.read2_into(target)
                self.assertIs(info.outcome, Outcome.DATA)
                self.assertEqual(info.data_bytes, BLOCK)
                self.assertEqual(bytes(memoryview(target).cast("B")), block(7))

    def test_read_into_takes_what_is_there(self):
        target = bytearray(BLOCK * 2)
        self.assertEqual(self.reader.read_into(target), 0)  # nothing yet: no error
        self.writer.write(block(1))
        self.assertEqual(self.reader.read_into(target), BLOCK)
        self.assertEqual(target[:BLOCK], block(1))

    def test_write_reads_any_buffer_where_it_lies(self):
        sources = [("bytes", block(1)), ("bytearray", bytearray(block(2))),
                   ("a read-only memoryview", memoryview(b"x" + block(3))[1:]),
                   ("array", array.array("i", block(4)))]
        if numpy is not None:
            readonly = numpy.frombuffer(block(5), dtype=numpy.int32)
            sources += [("a read-only numpy array", readonly),
                        ("numpy", numpy.frombuffer(block(6), dtype=numpy.int32).copy())]
        for what, source in sources:
            with self.subTest(what):
                self.assertEqual(self.writer.write(source), BLOCK)
                self.assertEqual(self.reader.read2(BLOCK), bytes(memoryview(source).cast("B")))

    def test_buffers_that_cannot_be_used(self):
        cases = [("a read-only target", lambda: self.reader.read2_into(bytes(BLOCK)), TypeError),
                 ("a target of another kind", lambda: self.reader.read2_into("text"), TypeError),
                 ("text to write", lambda: self.writer.write("text"), TypeError),
                 ("a target with gaps",
                  lambda: self.reader.read2_into(memoryview(bytearray(BLOCK * 2))[::2]),
                  (TypeError, BufferError))]
        for what, call, error in cases:
            with self.subTest(what):
                self.assertRaises(error, call)
        self.assertEqual(bexotav.status().buffered, 0)

    def test_a_stream_from_a_writer_thread_into_one_array(self):
        blocks = 300
        received = bytearray(blocks * BLOCK)

        def write():
            for number in range(blocks):
                self.writer.write(block(number))

        thread = threading.Thread(target=write, daemon=True)
        watchdog = threading.Timer(60, bexotav.uninitialize, args=(False,))
        watchdog.start()
        self.addCleanup(watchdog.cancel)
        thread.start()
        view = memoryview(received)
        for number in range(blocks):
            info = self.reader.read2_into(view[number * BLOCK:(number + 1) * BLOCK])
            self.assertEqual(info, (Outcome.DATA, BLOCK, 0, 0, number * BLOCK))
        thread.join(30)
        self.assertEqual(received, b"".join(block(n) for n in range(blocks)))


class ArgumentsTest(LibraryTest):
    def test_every_call_checks_its_time_out_and_count_alike(self):
        # A C int, given as an integer: not a float, not a bool.
        values = [("-1.0", -1.0, TypeError), ("0.5", 0.5, TypeError), ("True", True, TypeError),
                  ("text", "5", TypeError), ("2**31", 2**31, OverflowError),
                  ("-2**31 - 1", -2**31 - 1, OverflowError)]
        with bexotav.Reader() as reader, bexotav.Writer():
            calls = [("read2_into", lambda value: reader.read2_into(bytearray(4), value)),
                     ("read2", lambda value: reader.read2(4, value)),
                     ("the module's read2_ex", lambda value: bexotav.read2_ex(4, value)),
                     ("read2's count", lambda value: reader.read2(value)),
                     ("the module's read count", lambda value: bexotav.read(value))]
            if sys.platform != "win32":
                event = bexotav.Event()
                self.addCleanup(event.close)
                calls.append(("Event.wait", event.wait))
            for what, call in calls:
                for label, value, error in values:
                    with self.subTest(f"{what}({label})"):
                        self.assertRaises(error, call, value)
            # What passes: any integer, a numpy one included.
            self.assertIs(reader.read2_into(bytearray(4), 0).outcome, Outcome.TIMED_OUT)
            if numpy is not None:
                self.assertEqual(reader.read2(numpy.int32(4), numpy.int64(0)), b"")
        self.assertEqual(bexotav.status().buffered, 0)


class DrainTest(LibraryTest):
    def test_after_the_writers_stop_read_into_takes_what_is_left(self):
        with bexotav.Reader() as reader:
            with bexotav.Writer() as writer:
                writer.write(block(1) + b"tail")
            target = bytearray(BLOCK)
            self.assertIs(reader.read2_into(target).outcome, Outcome.DATA)
            # Less than a block is left: read2 delivers silence, and leaves it.
            info = reader.read2_into(target)
            self.assertEqual((info.outcome, target), (Outcome.SILENCE_NO_WRITER, bytes(BLOCK)))
            self.assertEqual(reader.read_into(target), 4)
            self.assertEqual(target[:4], b"tail")
            self.assertEqual(reader.read_into(target), 0)  # drained


class OutcomesTest(LibraryTest):
    def test_time_outs_and_silence_are_outcomes(self):
        recorder = Recorder()
        with bexotav.Reader(recorder) as reader:
            target = bytearray(b"\xff" * 64)
            cases = [
                # (what, with a Writer, time-out, outcome, what the buffer holds)
                ("a time-out", True, 50, Outcome.TIMED_OUT, b"\xff" * 64),
                ("no Writer: paced silence", False, -1, Outcome.SILENCE_NO_WRITER, bytes(64)),
            ]
            for what, writer, timeout_ms, outcome, holds in cases:
                with self.subTest(what):
                    started = bexotav.Writer() if writer else None
                    info = reader.read2_into(target, timeout_ms)
                    self.assertIs(info.outcome, outcome)
                    self.assertEqual(target, holds)
                    if started:
                        started.close()
            self.assertEqual(reader.read2(64, 10), bytes(64))  # silence as bytes

    def test_a_stop_ends_a_wait_with_silence(self):
        with bexotav.Reader() as reader:
            writer = bexotav.Writer()
            threading.Timer(0.2, writer.close).start()
            self.assertIs(reader.read2_into(bytearray(BLOCK)).outcome, Outcome.SILENCE_STOPPED)

    def test_the_librarys_refusals_raise_its_message(self):
        recorder = Recorder()
        reader = bexotav.Reader(recorder)
        self.addCleanup(reader.close)
        writer = bexotav.Writer()
        self.addCleanup(writer.close)
        cases = [
            ("read2_into an empty buffer", lambda: reader.read2_into(bytearray()),
             "Invalid argument (bytes).", Outcome.REFUSED),
            ("read2 above the capacity", lambda: reader.read2(CAPACITY + 1),
             "Invalid argument (bytes).", Outcome.REFUSED),
            ("read_into an empty buffer", lambda: reader.read_into(bytearray()),
             "Invalid argument (bytes).", None),
        ]
        for what, call, message, outcome in cases:
            with self.subTest(what):
                recorder.clear()
                with self.assertRaises(bexotav.Error) as raised:
                    call()
                self.assertEqual(str(raised.exception), message)
                self.assertEqual(raised.exception.outcome, outcome)
                self.assertEqual(raised.exception.refusal, BYTES)  # the library's code
                self.assertEqual(recorder.messages(), [message])  # the library's own line
        self.assertEqual(writer.write(b""), 0)  # "Nothing to write." is Info: no error
        # Stops the package cannot see (a C host's): the library refuses.
        bexotav.library().Uninitialize(False)
        bexotav.library().Uninitialize(True)
        cases = [("write", lambda: writer.write(b"abc"), "TavRingBuffer not initialized by Writer.",
                  WRITER_NOT_STARTED),
                 ("read2_into", lambda: reader.read2_into(bytearray(4)),
                  "TavRingBuffer not initialized by Reader.", READER_NOT_STARTED),
                 ("read_into", lambda: reader.read_into(bytearray(4)),
                  "TavRingBuffer not initialized by Reader.", READER_NOT_STARTED)]
        for what, call, message, code in cases:
            with self.subTest(what):
                with self.assertRaises(bexotav.Error) as raised:
                    call()
                self.assertEqual((str(raised.exception), raised.exception.refusal), (message, code))
        # The package's own refusals carry no code of the library's.
        writer.close()
        with self.assertRaises(bexotav.Error) as raised:
            writer.write(b"abc")
        self.assertIsNone(raised.exception.refusal)


if __name__ == "__main__":
    unittest.main()
