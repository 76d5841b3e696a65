"""The message and creation-argument fuzzer of tests/fuzz, bounded for
CI: every class, a fixed seed, 20,000 messages each. A failure names the
class and seed; `tests/fuzz/pdfuzz.py --seed S --keep DIR Name~`
replays it and keeps the score, the patch and Pd's console."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz"))
import pdfuzz  # noqa: E402

SEED = 8
MESSAGES = 20000


class Fuzz(unittest.TestCase):
    def test_every_class_survives_random_messages_and_arguments(self):
        listings = pdfuzz.read_listings(pdfuzz.OBJECTS)
        for name in pdfuzz.OBJECTS:
            with self.subTest(name=name):
                self.assertTrue(listings[name], "%s lists no controls" % name)
                try:
                    pdfuzz.run(name, SEED, MESSAGES, listing=listings[name])
                except pdfuzz.Failure as failure:
                    self.fail(str(failure))


if __name__ == "__main__":
    unittest.main()
