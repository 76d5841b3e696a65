"""unittest assertions for exact audio comparisons."""

import unittest


class PdTestCase(unittest.TestCase):
    """Assertions for exact audio comparisons."""

    def assertSamplesEqual(self, actual, expected, what="output"):
        self.assertEqual(len(actual), len(expected), "%s: length differs" % what)
        for i, (a, e) in enumerate(zip(actual, expected)):
            if a != e and not (a != a and e != e):
                self.fail("%s differs first at sample %d: got %r, expected %r" % (what, i, a, e))
