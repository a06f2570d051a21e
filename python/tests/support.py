"""What the tests share: a recording logger, a fixture that stops both
roles, and a child interpreter for what could crash or end the process."""

import os
import subprocess
import sys
import textwrap
import threading
import unittest

import bexotav

FUNCTIONS = {"TavInitialize", "Uninitialize", "TavWrite", "TavRead", "TavRead2"}


class Recorder:
    """A logger that keeps every message; it locks itself, since both threads log."""

    def __init__(self):
        self._lock = threading.Lock()
        self.lines = []

    def __call__(self, level, module, message, class_name, function, line):
        with self._lock:
            self.lines.append((level, module, message, class_name, function, line))

    def messages(self):
        with self._lock:
            return [line[2] for line in self.lines]

    def heard(self):
        """(level, function, message) of each line, in order."""
        with self._lock:
            return [(line[0], line[4], line[2]) for line in self.lines]

    def clear(self):
        with self._lock:
            self.lines.clear()

    def bad_labels(self):
        """The lines whose level, labels or line number are not the library's."""
        with self._lock:
            return [
                line for line in self.lines
                if line[0] not in (bexotav.LOG_ERROR, bexotav.LOG_INFO) or line[1] != "BexoAudio"
                or line[3] != "TavRingBuffer" or line[4] not in FUNCTIONS
                or not isinstance(line[5], int) or line[5] <= 0
            ]


class LibraryTest(unittest.TestCase):
    """The library holds one ring per process: every test leaves both roles stopped."""

    def tearDown(self):
        bexotav.uninitialize(False)
        bexotav.uninitialize(True)


def child_env():
    """The environment of a child interpreter that imports this bexotav
    (the same library). glibc's allocator fills what is freed with a
    pattern there, so that a use after free shows."""
    return dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(bexotav.__file__)),
                PYTHONDONTWRITEBYTECODE="1", MALLOC_PERTURB_="165")


def child_command(source):
    return [sys.executable, "-c", textwrap.dedent(source)]


def run_child(source, timeout=60):
    """Runs source in a child interpreter (see child_env): the
    CompletedProcess, its output as text."""
    return subprocess.run(child_command(source), env=child_env(), capture_output=True,
                          text=True, timeout=timeout)
