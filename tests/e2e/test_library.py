"""The library folder as Pd meets it: every external exports its set-up
routine alone, and all of them load and run side by side in one patch."""

import glob
import os
import subprocess
import unittest

from test_package import EXPECTED_OBJECTS
from zeltapd import LIBRARY, Patch, PdTestCase, run_pd


def externals():
    return sorted(os.path.basename(p)[:-len(".pd_linux")]
                  for p in glob.glob(os.path.join(LIBRARY, "*~.pd_linux")))


class Library(PdTestCase):
    def test_each_external_exports_only_its_setup_routine(self):
        self.assertEqual(externals(), EXPECTED_OBJECTS, "the externals objects.json lists, in " + LIBRARY)
        for name in externals():
            with self.subTest(external=name):
                table = subprocess.run(
                    ["nm", "-D", "--defined-only", os.path.join(LIBRARY, name + ".pd_linux")],
                    check=True, stdout=subprocess.PIPE).stdout.decode()
                symbols = [line.split()[-1] for line in table.splitlines() if line.strip()]
                self.assertEqual(symbols, [name[:-1] + "_tilde_setup"])

    def test_all_externals_load_and_run_side_by_side(self):
        names = externals()
        patch = Patch()
        source = patch.obj("noise~")
        listen = patch.obj("r zall")
        printer = patch.obj("print reply")
        for name in names:
            box = patch.obj(name)
            patch.connect(listen, 0, box, 0)
            patch.connect(box, 0, printer, 0)
            for inlet in range(1, 3):
                patch.connect(source, 0, box, inlet)
        start = patch.obj("loadbang")
        script = patch.msg("; pd dsp 1; zall bang")
        stop = patch.obj("delay 500")
        end = patch.msg("; zall bang; pd quit")
        patch.connect(start, 0, script, 0)
        patch.connect(start, 0, stop, 0)
        patch.connect(stop, 0, end, 0)
        console = run_pd(patch.text())
        loads = [l for l in console.splitlines() if l.startswith("[zelta] ")]
        self.assertEqual(sorted(l.split(":")[0][len("[zelta] "):] for l in loads), names,
                         "one load line per external")
        self.assertNotIn("error", console.replace("connection failed", ""))
        listed = [l for l in console.splitlines() if l.startswith("reply: ")]
        self.assertEqual(len(listed) % 2, 0)
        self.assertGreaterEqual(len(listed), 2 * len(names), "every object lists its controls")


if __name__ == "__main__":
    unittest.main()
