"""Runs one test file for CTest: python3 -m zeltapd.suite <test file>.

Exits 0 when its tests passed, 1 when one failed or none ran, and SKIPPED
(77) when every test it holds was skipped: tests/CMakeLists.txt gives CTest
that code as SKIP_RETURN_CODE, so a suite that cannot run here (no Pd of the
kind it needs, a build option off) shows as skipped, with its reasons
printed, and never as passed."""

import importlib.util
import os
import sys
import unittest

SKIPPED = 77


def run(path):
    folder = os.path.dirname(os.path.abspath(path))
    sys.path.insert(0, folder)  # the suite's neighbours, as when it runs as a script
    name = os.path.splitext(os.path.basename(path))[0]
    found = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(found)
    sys.modules[name] = module
    found.loader.exec_module(module)
    tests = unittest.defaultTestLoader.loadTestsFromModule(module)
    result = unittest.TextTestRunner(verbosity=2).run(tests)
    # A class skipped in its setUpClass counts no test run, one skip.
    if not result.wasSuccessful() or (result.testsRun == 0 and not result.skipped):
        return 1
    if len(result.skipped) >= result.testsRun:
        reasons = sorted({reason for _, reason in result.skipped})
        print("every test skipped: " + "; ".join(reasons))
        return SKIPPED
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: python3 -m zeltapd.suite <test file>")
    sys.exit(run(sys.argv[1]))
