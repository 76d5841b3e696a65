"""Lifetime and load in the real Pd, from tests/soak: 10,000 objects
of every class created and freed (with and without audio, with DSP rebuilt
in between) leave Pd's memory flat and, in the sanitizer build, leak nothing
of ours; a patch of 500 instances of all classes runs 10 s of audio and is
freed cleanly."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "soak"))
import lifetime  # noqa: E402
import load  # noqa: E402
import zeltapd  # noqa: E402


class Lifetime(unittest.TestCase):
    def test_ten_thousand_objects_of_every_class_leave_nothing_behind(self):
        for name in lifetime.OBJECTS:
            with self.subTest(name=name):
                try:
                    _, samples, ours, _, _ = lifetime.run(name, 10000)
                    self.assertEqual(ours, [], "%s leaks from our code:\n%s"
                                     % (name, "\n\n".join(ours[:3])))
                    if not zeltapd.PRELOAD:
                        self.assertIsNotNone(lifetime.check_rss(name, samples),
                                             "%s: too few memory samples" % name)
                except lifetime.Failure as failure:
                    self.fail(str(failure))


class Load(unittest.TestCase):
    def test_five_hundred_mixed_instances_run_ten_seconds_and_are_freed(self):
        try:
            load.run(500, 10)
        except load.Failure as failure:
            self.fail(str(failure))


if __name__ == "__main__":
    unittest.main()
