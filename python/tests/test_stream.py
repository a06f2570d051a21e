"""Streams of numbered blocks from a Python Writer thread to the Reader."""

import sys
import threading
import unittest

import bexotav

from .support import LibraryTest, Recorder

BLOCKS = 400
BLOCK_BYTES = 640


def block(number):
    # The block's number, repeated: a lost, repeated or reordered block shows.
    return number.to_bytes(4, "little") * (BLOCK_BYTES // 4)


def write_stream():
    for number in range(BLOCKS):
        if bexotav.write(block(number)) != BLOCK_BYTES:
            return


class StreamTest(LibraryTest):
    def start(self, recorder, notify_event=None):
        self.assertTrue(bexotav.initialize(True, recorder, notify_event))
        self.assertTrue(bexotav.initialize(False))
        recorder.clear()
        writer = threading.Thread(target=write_stream, daemon=True)
        # Should the stream stall, a stop of the Writer ends any wait with
        # silence, and the test fails instead of hanging.
        watchdog = threading.Timer(60, bexotav.uninitialize, args=(False,))
        watchdog.daemon = True
        self.addCleanup(watchdog.cancel)
        watchdog.start()
        writer.start()
        return writer

    def check_stream(self, received, recorder):
        self.assertEqual(len(received), BLOCKS)
        for number, data in enumerate(received):
            self.assertEqual(data, block(number), f"block {number}")
        messages = recorder.messages()
        self.assertEqual(sum(m.startswith("Bytes written: 640,") for m in messages), BLOCKS)
        self.assertEqual(sum(m.startswith("Bytes read: 640,") for m in messages), BLOCKS)
        self.assertEqual(recorder.bad_labels(), [])
        self.assertNotIn(bexotav.LOG_ERROR, [line[0] for line in recorder.lines])

    def test_read2_takes_every_block_in_order(self):
        # The Writer's trace lines reach the stored logger on the Writer's
        # thread, under the library's lock, while the Reader waits in Read2:
        # with the interpreter lock held across a call this would deadlock.
        recorder = Recorder()
        writer = self.start(recorder)
        received = [bexotav.read2(BLOCK_BYTES, recorder) for _ in range(BLOCKS)]
        writer.join(30)
        self.assertFalse(writer.is_alive())
        self.check_stream(received, recorder)

    @unittest.skipIf(sys.platform == "win32", "the library's events are for Linux")
    def test_read_waits_on_the_notify_event(self):
        recorder = Recorder()
        with bexotav.Event() as event:
            writer = self.start(recorder, event)
            received = []
            while len(received) < BLOCKS:
                data = bexotav.read(BLOCK_BYTES, recorder)
                if data:
                    received.append(data)
                else:  # all or nothing with an event: wait for the next write
                    self.assertTrue(event.wait(10000), "the notify event was not set")
            writer.join(30)
            bexotav.uninitialize(True)  # before the event goes
        self.check_stream(received, recorder)

    def test_a_stop_from_another_thread_ends_a_waiting_read2(self):
        recorder = Recorder()
        self.assertTrue(bexotav.initialize(True, recorder))
        self.assertTrue(bexotav.initialize(False))
        stopper = threading.Timer(0.2, bexotav.uninitialize, args=(False,))
        stopper.start()
        self.assertEqual(bexotav.read2(BLOCK_BYTES, recorder), bytes(BLOCK_BYTES))
        stopper.join()
        self.assertIn("Not enough data. Waiting for new data...", recorder.messages())
        # The Reader's thread hears it as the stopper's thread logs its stop:
        # in either order.
        self.assertIn("Terminate event received.", recorder.messages()[-2:])


if __name__ == "__main__":
    unittest.main()
