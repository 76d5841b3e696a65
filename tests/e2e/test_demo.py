"""The demo as `./build.sh demo` renders it: every patch writes its whole
length, below full scale, without a line of trouble on Pd's console, and a
second render is the same file bit for bit."""

import importlib.util
import os
import tempfile
import unittest

from zeltapd import objects

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
# demo/run.py is a script, not a package: loaded from its path.
_found = importlib.util.spec_from_file_location("demo_run", os.path.join(ROOT, "demo", "run.py"))
demo = importlib.util.module_from_spec(_found)
_found.loader.exec_module(demo)


class DemoTest(unittest.TestCase):
    def test_every_patch_renders_whole_and_the_same_twice(self):
        patches = demo.patches()
        self.assertEqual(sorted(demo.object_of(p) for p in patches),
                         sorted(o.pd for o in objects()), "one demo patch per object")
        with tempfile.TemporaryDirectory() as first, tempfile.TemporaryDirectory() as second:
            for patch in patches:
                name = demo.object_of(patch)
                with self.subTest(name):
                    demo.render(patch, first)  # checks length, console and peak
                    demo.render(patch, second)
                    with open(os.path.join(first, name + ".wav"), "rb") as a, \
                            open(os.path.join(second, name + ".wav"), "rb") as b:
                        self.assertTrue(a.read() == b.read(), "two renders differ")

    def test_a_stop_before_the_tables_fill_is_refused(self):
        with open(os.path.join(ROOT, "demo", "Monorepeat~-demo.pd")) as f:
            text = f.read()
        frames, _ = demo.plan_of(text)
        early = text.replace("delay %d 1 samp" % (frames + 128), "delay %d 1 samp" % frames)
        with self.assertRaises(ValueError):
            demo.plan_of(early)


if __name__ == "__main__":
    unittest.main()
