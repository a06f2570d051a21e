"""The package as a host sees it: the library it loads, the versions, the
types and their hints."""

import ctypes
import inspect
import os
import shutil
import subprocess
import sys
import tempfile
import typing
import unittest

import bexotav
from bexotav import _library

from .support import LibraryTest

PACKAGE = os.path.dirname(bexotav.__file__)


def import_in(environment, python_path=None):
    """Imports bexotav in a fresh interpreter: (exit status, what it printed)."""
    env = {key: value for key, value in os.environ.items()
           if key not in ("BEXO_TAV_LIBRARY", "PYTHONPATH", "LD_LIBRARY_PATH")}
    env.update(environment)
    if python_path:
        env["PYTHONPATH"] = python_path
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    done = subprocess.run(
        [sys.executable, "-c", "import bexotav._library as l; print(l.LOADED_FROM)"],
        env=env, cwd=tempfile.gettempdir(), capture_output=True, text=True, timeout=60)
    return done.returncode, (done.stdout + done.stderr).strip()


class LoadingTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)
        # An archive's layout: python/bexotav (no library) beside lib/.
        self.prefix = os.path.join(self.work, "prefix")
        self.modules = os.path.join(self.prefix, "python", "bexotav")
        os.makedirs(self.modules)
        for name in os.listdir(PACKAGE):
            if name.endswith(".py"):
                shutil.copy(os.path.join(PACKAGE, name), self.modules)
        os.makedirs(os.path.join(self.prefix, "lib"))

    def library_at(self, *where):
        path = os.path.join(*where)
        shutil.copy(_library.LOADED_FROM, path)
        return path

    def test_the_order_in_which_the_library_is_looked_for(self):
        python = os.path.join(self.prefix, "python")
        status, said = import_in({}, python)
        self.assertNotEqual(status, 0)
        self.assertIn("cannot load the BexoTavRingBuffer library", said)
        archive = self.library_at(self.prefix, "lib", _library.FILE_NAME)
        self.assertEqual(import_in({}, python), (0, archive))
        bundled = self.library_at(self.modules, _library.FILE_NAME)
        self.assertEqual(import_in({}, python), (0, bundled))
        named = self.library_at(self.work, "named.so")
        self.assertEqual(import_in({"BEXO_TAV_LIBRARY": named}, python), (0, named))

    @unittest.skipUnless(shutil.which("cc") and sys.platform.startswith("linux"), "needs cc")
    def test_a_library_of_another_version_fails_the_import(self):
        for version, text in [(0x020000, "2.0.0"), (0x000900, "0.9.0")]:
            with self.subTest(text):
                source = os.path.join(self.work, "stub.c")
                stub = os.path.join(self.work, f"stub-{text}.so")
                with open(source, "w") as file:
                    file.write(f"unsigned TavGetVersion(void) {{ return {version}u; }}\n")
                subprocess.run(["cc", "-shared", "-fPIC", "-o", stub, source], check=True)
                status, said = import_in({"BEXO_TAV_LIBRARY": stub},
                                         os.path.join(self.prefix, "python"))
                self.assertNotEqual(status, 0)
                self.assertIn("ImportError", said)
                self.assertIn(f"bexotav {bexotav.__version__} needs", said)
                self.assertIn(f"is {text}", said)

    def test_the_version_rule(self):
        cases = [("the same", 0x010000, True), ("a later minor", 0x010100, True),
                 ("an older one", 0x000900, False), ("another major", 0x020000, False)]
        for what, version, compatible in cases:
            with self.subTest(what):
                self.assertEqual(_library.compatible(version, "1.0.0"), compatible)


class TypesTest(LibraryTest):
    def test_versions(self):
        self.assertRegex(bexotav.__version__, r"^\d+\.\d+\.\d+$")
        self.assertEqual(bexotav.library_version(), bexotav.__version__)

    def test_outcomes_and_flags_are_the_headers_values(self):
        self.assertEqual([(o.name, int(o)) for o in bexotav.Outcome],
                         [("DATA", 0), ("SILENCE_NO_WRITER", 1), ("SILENCE_STOPPED", 2),
                          ("SILENCE_NOT_STARTED", 3), ("TIMED_OUT", 4), ("REFUSED", 5),
                          ("WAIT_FAILED", 6)])
        self.assertEqual(bexotav.Outcome.TIMED_OUT, bexotav.READ_TIMED_OUT)
        self.assertEqual([(f.name, int(f)) for f in bexotav.StatusFlags],
                         [("READER_STARTED", 1), ("WRITER_STARTED", 2), ("STORAGE", 4),
                          ("NOTIFY_EVENT", 8), ("READ2_WAITING", 16)])
        with bexotav.Reader(), bexotav.Writer():
            flags = bexotav.status().flags
            self.assertIsInstance(flags, bexotav.StatusFlags)
            self.assertEqual(flags, bexotav.StatusFlags.READER_STARTED |
                             bexotav.StatusFlags.WRITER_STARTED | bexotav.StatusFlags.STORAGE)
            _, info = bexotav.read2_ex(16, 0)
            self.assertIs(info.outcome, bexotav.Outcome.TIMED_OUT)
            self.assertEqual(str(info.outcome), str(bexotav.Outcome.TIMED_OUT))

    def test_every_public_name_has_type_hints(self):
        self.assertTrue(os.path.isfile(os.path.join(PACKAGE, "py.typed")))
        missing = []
        for name in bexotav.__all__:
            value = getattr(bexotav, name)
            functions = []
            if inspect.isfunction(value):
                functions.append((name, value))
            elif inspect.isclass(value) and not issubclass(value, (int, tuple)):
                functions += [(f"{name}.{attribute}", function)
                              for attribute, function in vars(value).items()
                              if inspect.isfunction(function) and (not attribute.startswith("_")
                                                                   or attribute == "__init__")]
            for label, function in functions:
                hints = typing.get_type_hints(function)
                parameters = [p for p in inspect.signature(function).parameters if p != "self"]
                missing += [f"{label}({p})" for p in parameters if p not in hints]
                if "return" not in hints:
                    missing.append(f"{label} -> ?")
        self.assertEqual(missing, [])


if __name__ == "__main__":
    unittest.main()
