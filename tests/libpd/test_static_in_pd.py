"""The single-instance static library in the pd program: a library made of
libzelta.a alone (zelta_all), no zelta module on the path, registers every
object of objects.json with one zelta_setup() call, and each lists its controls."""

import unittest

from zeltapd import PdTestCase, objects, run_pd

OBJECTS = [o.pd for o in objects()]


class StaticLibrary(PdTestCase):
    def test_one_call_registers_every_object(self):
        lines = ["#N canvas 0 0 600 400 12;", "#X obj 10 10 loadbang;"]
        for k, name in enumerate(OBJECTS):
            lines.append("#X obj 10 40 %s;" % name)
            lines.append("#X obj 10 70 print o%d;" % k)
        lines.append("#X msg 10 100 \\; pd quit;")
        for k in range(len(OBJECTS)):
            lines.append("#X connect 0 0 %d 0;" % (1 + 2 * k))
            lines.append("#X connect %d 0 %d 0;" % (1 + 2 * k, 2 + 2 * k))
        lines.append("#X connect 0 0 %d 0;" % (1 + 2 * len(OBJECTS)))
        console = run_pd("\n".join(lines) + "\n", args=["-lib", "zelta_all"])
        for k, name in enumerate(OBJECTS):
            with self.subTest(object=name):
                self.assertIn("[zelta] %s: " % name, console)
                self.assertIn("o%d: " % k, console)
        self.assertNotIn("couldn't create", console)


if __name__ == "__main__":
    unittest.main()
