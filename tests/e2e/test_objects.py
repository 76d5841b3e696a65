"""objects.json against the built objects in Pd: the list the build, the
fuzzer, the pictures and the benchmarks read names every external of the
library folder, gives each its real signal inlets and outlets, and sets
only controls that exist, within their ranges."""

import unittest

from zeltapd import listing, load_line, objects, pins
from test_help import externals


class ObjectList(unittest.TestCase):
    def test_names_every_external_of_the_library(self):
        self.assertEqual(sorted(o.pd for o in objects()), externals())

    def test_inputs_and_outputs_are_the_objects_own(self):
        for o in objects():
            with self.subTest(object=o.pd):
                self.assertEqual(load_line(o.pd), ["[zelta] %s: %d inputs, %d outputs"
                                                   % (o.pd, o.inputs, o.outputs)])
                # The main inlet takes a signal too; the control outlet comes first.
                self.assertEqual(pins(o.pd), (1 + o.inputs, 1 + o.outputs))

    def test_bench_settings_address_real_controls_within_range(self):
        for o in objects():
            controls = {}
            for line in listing(o.pd):
                _, path, _, _, low, high, _ = line.split(" ")
                controls[path.rsplit("/", 1)[1]] = (float(low), float(high))
            for selector, value in o.bench_settings:
                with self.subTest(object=o.pd, control=selector):
                    self.assertIn(selector, controls)
                    low, high = controls[selector]
                    self.assertTrue(low <= value <= high, "%s %s outside %s..%s"
                                    % (selector, value, low, high))


if __name__ == "__main__":
    unittest.main()
