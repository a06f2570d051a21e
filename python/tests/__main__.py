"""Runs every test and ends with one count line for scripts/test,
    python tests: N passed, M failed
from the folder that holds tests/ (python/, or a copy of tests/ beside an
installed package): python -m tests."""

import os
import sys
import unittest

here = os.path.dirname(os.path.abspath(__file__))
suite = unittest.defaultTestLoader.discover(here, top_level_dir=os.path.dirname(here))
result = unittest.TextTestRunner(verbosity=1).run(suite)
failed = len(result.failures) + len(result.errors) + len(result.unexpectedSuccesses)
passed = result.testsRun - failed - len(result.skipped)
print(f"python tests: {passed} passed, {failed} failed")
sys.exit(0 if result.wasSuccessful() else 1)
