"""read2_ex's outcomes and time-outs, and status()'s counts and balance."""

import sys
import threading
import time
import unittest

import bexotav
from bexotav import (CAPACITY, LOG_ERROR, LOG_INFO, READ_DATA, READ_REFUSED,
                     READ_SILENCE_NO_WRITER, READ_SILENCE_NOT_STARTED, READ_SILENCE_STOPPED,
                     READ_TIMED_OUT)

from .support import LibraryTest, Recorder

BLOCK = 640
TIMED_OUT = (LOG_INFO, "TavRead2", "Wait timed out.")
WAITING = (LOG_INFO, "TavRead2", "Not enough data. Waiting for new data...")


def block(number):
    return number.to_bytes(4, "little") * (BLOCK // 4)


def balance(status):
    """What the library accounts for of every byte it stored."""
    return (status.total_read + status.total_skipped + status.total_discarded +
            status.pending_skip + status.buffered)


def change(before, after):
    """The totals' change between two snapshots (the ring is the process's:
    other tests counted before this one)."""
    return {name: getattr(after, name) - getattr(before, name)
            for name in after._fields if name.startswith("total_")}


def counts(written=0, read=0, skipped=0, discarded=0, truncated=0, silence=0):
    return {"total_written": written, "total_read": read, "total_skipped": skipped,
            "total_discarded": discarded, "total_truncated": truncated,
            "total_silence": silence}


class ReadInfoTest(LibraryTest):
    def start(self, writer=True):
        recorder = Recorder()
        self.assertTrue(bexotav.initialize(True, recorder))
        if writer:
            self.assertTrue(bexotav.initialize(False))
        recorder.clear()
        return recorder

    def test_a_time_out_with_the_writer_started_delivers_nothing(self):
        recorder = self.start()
        began = time.monotonic()
        data, info = bexotav.read2_ex(BLOCK, 100, recorder)
        elapsed = time.monotonic() - began
        self.assertEqual(data, b"")
        self.assertEqual(info, bexotav.ReadInfo(READ_TIMED_OUT, 0, 0, 0, 0))
        self.assertEqual(recorder.heard(), [WAITING, TIMED_OUT])
        self.assertGreaterEqual(elapsed, 0.09)
        self.assertLess(elapsed, 10)  # loose: the machine is shared

    def test_a_zero_time_out_never_waits(self):
        recorder = self.start()
        self.assertEqual(bexotav.write(block(1)), BLOCK)
        cases = [
            # (what, expected bytes, expected info, expected messages)
            ("with a block buffered", block(1), bexotav.ReadInfo(READ_DATA, BLOCK, 0, 0, 0),
             ["Bytes read: 640, "]),
            ("with nothing buffered", b"", bexotav.ReadInfo(READ_TIMED_OUT, 0, 0, 0, BLOCK),
             ["Wait timed out."]),
        ]
        for what, expected, expected_info, messages in cases:
            with self.subTest(what):
                recorder.clear()
                data, info = bexotav.read2_ex(BLOCK, 0, recorder)
                self.assertEqual(data, expected)
                self.assertEqual(info, expected_info)
                heard = recorder.messages()
                self.assertEqual(len(heard), len(messages), heard)
                for message, prefix in zip(heard, messages):
                    self.assertTrue(message.startswith(prefix), message)

    def test_data_arriving_during_a_timed_wait_ends_it(self):
        recorder = self.start()
        result = []
        reader = threading.Thread(
            target=lambda: result.append(bexotav.read2_ex(BLOCK, 20000, recorder)), daemon=True)
        reader.start()
        deadline = time.monotonic() + 10
        while not bexotav.status().read2_waiting and time.monotonic() < deadline:
            time.sleep(0.001)
        self.assertTrue(bexotav.status().read2_waiting, "read2_ex never waited")
        self.assertEqual(bexotav.write(block(7)), BLOCK)
        reader.join(10)
        self.assertFalse(reader.is_alive())
        self.assertEqual(result, [(block(7), bexotav.ReadInfo(READ_DATA, BLOCK, 0, 0, 0))])
        self.assertFalse(bexotav.status().read2_waiting)

    def test_blocks_come_with_their_stream_offsets(self):
        recorder = self.start()
        for number in range(3):
            self.assertEqual(bexotav.write(block(number)), BLOCK)
        for number in range(3):
            data, info = bexotav.read2_ex(BLOCK, -1, recorder)
            self.assertEqual(data, block(number))
            self.assertEqual(info, bexotav.ReadInfo(READ_DATA, BLOCK, 0, 0, number * BLOCK))

    def test_each_kind_of_silence_and_refusal(self):
        recorder = Recorder()

        def stop_during_wait():
            self.assertTrue(bexotav.initialize(True, recorder))
            self.assertTrue(bexotav.initialize(False))
            threading.Timer(0.2, bexotav.uninitialize, args=(False,)).start()

        def no_writer():
            self.assertTrue(bexotav.initialize(True, recorder))
            bexotav.uninitialize(False)

        def reader_stopped():
            bexotav.uninitialize(False)
            bexotav.uninitialize(True)

        cases = [
            # (what, set-up, n, time-out, bytes, outcome, silence bytes, last message)
            ("a stop ends the wait", stop_during_wait, 64, 20000, bytes(64), READ_SILENCE_STOPPED,
             64, (LOG_INFO, "TavRead2", "Terminate event received.")),
            ("no Writer: paced silence", no_writer, 64, -1, bytes(64), READ_SILENCE_NO_WRITER, 64,
             (LOG_INFO, "TavRead2", "TavRingBuffer not initialized by Writer.")),
            ("no Reader", reader_stopped, 64, -1, bytes(64), READ_SILENCE_NOT_STARTED, 64,
             (LOG_ERROR, "TavRead2", "TavRingBuffer not initialized by Reader.")),
            ("a count of 0", no_writer, 0, -1, b"", READ_REFUSED, 0,
             (LOG_ERROR, "TavRead2", "Invalid argument (bytes).")),
            ("a count above the capacity", no_writer, CAPACITY + 1, 0, b"", READ_REFUSED, 0,
             (LOG_ERROR, "TavRead2", "Invalid argument (bytes).")),
        ]
        for what, set_up, n, timeout_ms, expected, outcome, silence, last in cases:
            with self.subTest(what):
                set_up()
                recorder.clear()
                before = bexotav.status()
                data, info = bexotav.read2_ex(n, timeout_ms, recorder)
                self.assertEqual(data, expected)
                self.assertEqual((info.outcome, info.data_bytes, info.silence_bytes),
                                 (outcome, 0, silence))
                self.assertEqual(recorder.heard()[-1], last)
                self.assertEqual(change(before, bexotav.status()), counts(silence=silence))

    def test_bad_time_outs_never_reach_the_library(self):
        recorder = self.start()
        for what, timeout_ms, error in [("beyond a 32-bit int", 2**31, OverflowError),
                                        ("not an integer", 0.5, TypeError)]:
            with self.subTest(what):
                self.assertRaises(error, bexotav.read2_ex, BLOCK, timeout_ms, recorder)
        self.assertEqual(recorder.heard(), [])


class StatusTest(LibraryTest):
    def test_counts_follow_writes_reads_skips_and_starts(self):
        self.assertTrue(bexotav.initialize(True))
        self.assertTrue(bexotav.initialize(False))
        start = bexotav.status()
        self.assertEqual(start[:10], (True, True, True, False, False, CAPACITY, 0, 0, 0, 0))
        self.assertEqual(balance(start), start.total_written)
        steps = [
            # (what, action, buffered, stream_written, stream_read, pending_skip, totals' change)
            ("three blocks written", lambda: [bexotav.write(block(n)) for n in range(3)],
             3 * BLOCK, 3 * BLOCK, 0, 0, counts(written=3 * BLOCK)),
            ("one read", lambda: bexotav.read2_ex(BLOCK),
             2 * BLOCK, 3 * BLOCK, BLOCK, 0, counts(written=3 * BLOCK, read=BLOCK)),
            # The Reader's start drops what is held: discarded, offsets reset.
            ("a Reader start", lambda: bexotav.initialize(True),
             0, 0, 0, 0, counts(written=3 * BLOCK, read=BLOCK, discarded=2 * BLOCK)),
            # A whole lap and a block more: the oldest block is pending skip.
            ("a lap and a block", lambda: [bexotav.write(bytes(CAPACITY)), bexotav.write(block(9))],
             CAPACITY, CAPACITY + BLOCK, BLOCK, BLOCK,
             counts(written=3 * BLOCK + CAPACITY + BLOCK, read=BLOCK, discarded=2 * BLOCK)),
            ("a read skips it", lambda: self.assertEqual(
                bexotav.read2_ex(BLOCK)[1], bexotav.ReadInfo(READ_DATA, BLOCK, 0, BLOCK, BLOCK)),
             CAPACITY - BLOCK, CAPACITY + BLOCK, 2 * BLOCK, 0,
             counts(written=3 * BLOCK + CAPACITY + BLOCK, read=2 * BLOCK, skipped=BLOCK,
                    discarded=2 * BLOCK)),
            # More than the capacity in one Write: the rest is never stored.
            ("a Write above the capacity", lambda: bexotav.write(bytes(CAPACITY + 10)),
             CAPACITY, 2 * CAPACITY + BLOCK, CAPACITY + BLOCK, CAPACITY - BLOCK,
             counts(written=3 * BLOCK + 2 * CAPACITY + BLOCK, read=2 * BLOCK,
                    skipped=BLOCK, discarded=2 * BLOCK, truncated=10)),
        ]
        for what, action, buffered, written, read, pending, totals in steps:
            with self.subTest(what):
                action()
                now = bexotav.status()
                self.assertEqual(
                    (now.buffered, now.stream_written, now.stream_read, now.pending_skip),
                    (buffered, written, read, pending))
                self.assertEqual(change(start, now), totals)
                self.assertEqual(balance(now), now.total_written)

    def test_the_balance_holds_while_a_stream_runs(self):
        # A third thread takes snapshots while the Writer writes and the
        # Reader reads: every one balances, and the Reader's data_bytes add
        # up to what the library counts as read.
        self.assertTrue(bexotav.initialize(True))
        self.assertTrue(bexotav.initialize(False))
        before = bexotav.status()
        blocks = 2000
        done = threading.Event()
        unbalanced = []
        snapshots = [0]

        def watch():
            deadline = time.monotonic() + 60
            while not done.is_set() and time.monotonic() < deadline:
                status = bexotav.status()
                snapshots[0] += 1
                if balance(status) != status.total_written:
                    unbalanced.append(status)

        def write():
            for number in range(blocks):
                bexotav.write(block(number))

        watcher = threading.Thread(target=watch, daemon=True)
        writer = threading.Thread(target=write, daemon=True)
        watcher.start()
        writer.start()
        data_bytes = 0
        for number in range(blocks):
            data, info = bexotav.read2_ex(BLOCK, 10000)
            self.assertEqual(info.outcome, READ_DATA, f"block {number}")
            self.assertEqual(data, block(number))
            data_bytes += info.data_bytes
        done.set()
        writer.join(10)
        watcher.join(10)
        self.assertEqual(unbalanced, [])
        self.assertGreater(snapshots[0], 0)
        self.assertEqual(change(before, bexotav.status()),
                         counts(written=blocks * BLOCK, read=data_bytes))
        self.assertEqual(data_bytes, blocks * BLOCK)

    @unittest.skipIf(sys.platform == "win32", "the library's events are for Linux")
    def test_the_flags_say_who_is_started(self):
        def flags():
            now = bexotav.status()
            return (now.reader_started, now.writer_started, now.notify_event)

        with bexotav.Event() as event:
            steps = [
                ("nothing started", lambda: [bexotav.uninitialize(False),
                                             bexotav.uninitialize(True)], (False, False, False)),
                ("the Writer", lambda: bexotav.initialize(False), (False, True, False)),
                ("the Reader with an event", lambda: bexotav.initialize(True, None, event),
                 (True, True, True)),
                # A stop drops the notify event.
                ("the Writer stopped", lambda: bexotav.uninitialize(False), (True, False, False)),
                ("the Reader stopped", lambda: bexotav.uninitialize(True), (False, False, False)),
            ]
            for what, action, expected in steps:
                with self.subTest(what):
                    action()
                    self.assertEqual(flags(), expected)


if __name__ == "__main__":
    unittest.main()
