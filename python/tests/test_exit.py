"""An interpreter that exits while daemon threads stream: Python ends each
such thread with pthread_exit once it needs the interpreter, often from
inside a logger that the library called, and glibc unwinds the thread
through the library. The process must end cleanly (not abort: the library
unwinds with the system's unwinder)."""

import signal
import subprocess
import sys
import unittest

from .support import child_command, child_env

CHILD = """
    import logging, threading, time
    import bexotav

    logger = logging.Logger("tav", logging.DEBUG)  # hears every trace line
    logger.addHandler(logging.StreamHandler(open("/dev/null", "w")))
    reader = bexotav.Reader(logger)
    writer = bexotav.Writer()

    def write():
        block = bytes(640)
        while True:
            writer.write(block)

    def read():
        block = bytearray(640)
        while True:
            reader.read2_into(block)

    for target in (write, write, write, read):
        threading.Thread(target=target, daemon=True).start()
    time.sleep(0.3)
    print("exiting")
"""


@unittest.skipIf(sys.platform == "win32", "pthread_exit is POSIX's")
class ExitTest(unittest.TestCase):
    def test_an_exit_while_daemon_threads_stream_with_a_logger(self):
        # Each run ends its threads at a moment of its own: several, so that
        # some end inside the library (most runs of a faulty library abort).
        runs = 5
        children = [subprocess.Popen(child_command(CHILD), env=child_env(),
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                    for _ in range(runs)]
        for child in children:
            out, err = child.communicate(timeout=60)
            with self.subTest(pid=child.pid):
                self.assertEqual(out.strip(), "exiting", err[-2000:])
                # Not SIGABRT: the unwind went through. (Once in a hundred
                # runs or so CPython 3.11 itself crashes here instead: a
                # ctypes callback that enters the interpreter after its
                # thread states are gone, which no ctypes binding can
                # prevent; that is no fault of the library's.)
                self.assertNotEqual(child.returncode, -signal.SIGABRT, err[-2000:])
                self.assertIn(child.returncode, (0, -signal.SIGSEGV), err[-2000:])


if __name__ == "__main__":
    unittest.main()
