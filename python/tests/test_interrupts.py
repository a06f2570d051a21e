"""Ctrl-C ends a waiting read2 on the main thread, which waits in slices;
its loggers hear what one Read2 logs, and its report covers the whole call.
A read that delivered returns what it delivered: the interrupt comes before
the next wait."""

import os
import signal
import sys
import threading
import time
import unittest

import bexotav
from bexotav import CAPACITY, Outcome

from .support import LibraryTest, Recorder

BLOCK = 640


def interrupt_after(seconds, sent):
    def send():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(seconds, send)
    timer.start()
    return timer


@unittest.skipUnless(hasattr(signal, "SIGINT") and threading.current_thread() is
                     threading.main_thread(), "Ctrl-C reaches the main thread only")
class CtrlCTest(LibraryTest):
    def test_ctrl_c_ends_a_waiting_read_at_once(self):
        recorder = Recorder()
        cases = [
            ("read2_into, no logger", False, lambda reader: reader.read2_into(bytearray(BLOCK))),
            ("read2, with a logger", True, lambda reader: reader.read2(BLOCK)),
            ("read2_into with a time-out", True,
             lambda reader: reader.read2_into(bytearray(BLOCK), 20000)),
            ("the module's read2", False, lambda reader: bexotav.read2(BLOCK)),
            ("the module's read2_ex, with a logger", False,
             lambda reader: bexotav.read2_ex(BLOCK, -1, recorder)),
        ]
        for what, logged, call in cases:
            with self.subTest(what):
                with bexotav.Reader(recorder if logged else None) as reader, bexotav.Writer():
                    sent = []
                    timer = interrupt_after(0.3, sent)
                    watchdog = threading.Timer(20, bexotav.uninitialize, args=(False,))
                    watchdog.start()
                    try:
                        with self.assertRaises(KeyboardInterrupt):
                            call(reader)
                        ended = time.monotonic()
                    finally:
                        watchdog.cancel()
                        timer.join()
                    # 0.2 s at most by design (a slice is 50 ms); loose here,
                    # the machine is shared.
                    self.assertLess(ended - sent[0], 1.0)
                # The Reader's stop gives the host its handler back.
                self.assertIs(signal.getsignal(signal.SIGINT), signal.default_int_handler)

    def heard(self, on_main, timeout_ms, write_after):
        """What the Reader's logger hears of one read2_into on the main thread
        or on another, with a block written after write_after seconds."""
        recorder = Recorder()
        result = []
        with bexotav.Reader(recorder) as reader, bexotav.Writer() as writer:
            recorder.clear()
            if write_after is not None:
                threading.Timer(write_after, writer.write, args=(bytes(BLOCK),)).start()
            call = lambda: result.append(reader.read2_into(bytearray(BLOCK), timeout_ms))
            if on_main:
                call()
            else:
                thread = threading.Thread(target=call)
                thread.start()
                thread.join(20)
            heard = recorder.messages()
        # The trace lines' positions differ from run to run: their heads only.
        return [message.split(",")[0] for message in heard], result[0].outcome

    def test_the_logger_hears_what_one_read2_logs(self):
        cases = [("data after a wait of many slices", -1, 0.4),
                 ("a time-out after many slices", 400, None)]
        for what, timeout_ms, write_after in cases:
            with self.subTest(what):
                elsewhere = self.heard(False, timeout_ms, write_after)
                self.assertEqual(self.heard(True, timeout_ms, write_after), elsewhere)
                self.assertIn(elsewhere, [
                    (["Not enough data. Waiting for new data...", "Bytes written: 640",
                      "New data event received.", "Bytes read: 640"], Outcome.DATA),
                    (["Not enough data. Waiting for new data...", "Wait timed out."],
                     Outcome.TIMED_OUT)])

    def test_skips_and_offsets_cover_the_whole_call(self):
        # The call waits for a whole ring's worth with one block held; the
        # Writer laps it: the call skips that block and delivers the rest.
        with bexotav.Reader() as reader, bexotav.Writer() as writer:
            writer.write(bytes(BLOCK))
            threading.Timer(0.3, writer.write, args=(b"\x01" * CAPACITY,)).start()
            target = bytearray(CAPACITY)
            info = reader.read2_into(target)
            self.assertEqual(info, (Outcome.DATA, CAPACITY, 0, BLOCK, BLOCK))
            self.assertEqual(target, b"\x01" * CAPACITY)


PACKAGE = os.path.dirname(bexotav.__file__)


def in_the_package(frame):
    while frame is not None:
        if os.path.dirname(frame.f_code.co_filename) == PACKAGE:
            return True
        frame = frame.f_back
    return False


@unittest.skipUnless(hasattr(signal, "SIGINT") and threading.current_thread() is
                     threading.main_thread(), "Ctrl-C reaches the main thread only")
class DeliveredTest(LibraryTest):
    """Ctrl-C many times while blocks flow: every block the ring held
    reaches the host, once and in order, however the interrupts land."""

    BLOCKS = 2000  # 1.3 MB: the ring never laps the Reader
    INTERRUPTS = 250

    def setUp(self):
        # The host's handler: KeyboardInterrupt where a read of the package
        # runs it; one that lands in the test's own code between two reads
        # is only counted (there the host would lose what it holds itself).
        self.raised_by_reads = self.elsewhere = 0
        self.streaming = False

        def on_sigint(signum, frame):
            if self.streaming and in_the_package(sys._getframe(2)):
                self.raised_by_reads += 1
                raise KeyboardInterrupt
            self.elsewhere += 1

        self.addCleanup(signal.signal, signal.SIGINT, signal.getsignal(signal.SIGINT))
        signal.signal(signal.SIGINT, on_sigint)

    def test_no_block_is_lost_to_an_interrupt(self):
        recorder = Recorder()
        with bexotav.Reader(recorder) as reader, bexotav.Writer() as writer:
            target = bytearray(BLOCK)
            reads = [
                ("read2_into", lambda: (reader.read2_into(target), bytes(target))[1]),
                ("read2_into with a time-out",
                 lambda: (reader.read2_into(target, 20000), bytes(target))[1]),
                ("read2, with a logger", lambda: bexotav.read2(BLOCK, recorder)),
                ("read_into", lambda: bytes(target[:reader.read_into(target)])),
            ]
            for what, read in reads:
                with self.subTest(what):
                    self.stream(writer, read)

    def stream(self, writer, read):
        done = threading.Event()
        block = lambda number: number.to_bytes(4, "little") * (BLOCK // 4)

        def write():
            for number in range(self.BLOCKS):
                writer.write(block(number))
                if number % 8 == 0:
                    time.sleep(0.0005)  # now and then the Reader waits
            done.set()

        def interrupt():
            for _ in range(self.INTERRUPTS):
                if done.wait(0.002):
                    break
                os.kill(os.getpid(), signal.SIGINT)

        threads = [threading.Thread(target=write), threading.Thread(target=interrupt)]
        self.raised_by_reads = 0
        self.streaming = True
        for thread in threads:
            thread.start()
        received, count, caught = [], 0, 0
        # Should a block be lost the last read would wait: a stop of the
        # Writer then ends it.
        watchdog = threading.Timer(60, bexotav.uninitialize, args=(False,))
        watchdog.start()
        try:
            while count < self.BLOCKS * BLOCK and not watchdog.finished.is_set():
                try:
                    data = read()
                except KeyboardInterrupt:
                    caught += 1
                    continue
                received.append(data)
                count += len(data)
        finally:
            watchdog.cancel()
            done.set()
            for thread in threads:
                thread.join(30)
            self.streaming = False
        received = b"".join(received)
        self.assertGreater(caught, 0, "no interrupt reached a read")
        self.assertEqual(caught, self.raised_by_reads)
        self.assertEqual(len(received), self.BLOCKS * BLOCK, f"{caught} interrupts")
        self.assertTrue(received == b"".join(block(n) for n in range(self.BLOCKS)),
                        f"a block lost or out of place ({caught} interrupts)")


if __name__ == "__main__":
    unittest.main()
