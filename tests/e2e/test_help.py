"""The help patches as a Pd user meets them: one beside every external in the
library folder, opening in Pd without a single error line, naming every
control with its range, whose message boxes all address real controls, and
whose example makes sound once those boxes are clicked."""

import glob
import math
import os
import re
import tempfile
import unittest

from zeltapd import LIBRARY, PdTestCase, escape, listing, render, run_pd

LIBRARY = os.path.abspath(LIBRARY)
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "help")

# What Pd prints when a patch goes wrong: "error: ..." lines from pd_error,
# "... couldn't create" for a missing object, "... connection failed" for a
# wire to a missing inlet or outlet, warnings, and the verbose lines of
# levels 0 and 1 (critical and error) that accompany them.
ERROR_LINE = re.compile(r"error|warning|couldn't create|connection failed|^verbose\([01]\)",
                        re.IGNORECASE)


def console_errors(console):
    return [line for line in console.splitlines() if ERROR_LINE.search(line)]


def externals():
    return sorted(os.path.basename(p)[:-len(".pd_linux")]
                  for p in glob.glob(os.path.join(LIBRARY, "*~.pd_linux")))


def help_path(name):
    return os.path.join(LIBRARY, name + "-help.pd")


def statements(text):
    """The statements of a Pd file, without their closing semicolons."""
    return [s.strip() for s in re.split(r"(?<!\\);\s*\n", text) if s.strip()]


def unescape(text):
    return re.sub(r"\s*\\([,;$])", r"\1", text)


class TopLevel:
    """The boxes of a patch's main canvas, numbered as Pd numbers them, and
    its connections."""

    def __init__(self, text):
        self.boxes = []    # (kind, text) for each box, in order
        self.wires = []    # (from box, outlet, to box, inlet)
        depth = 0
        for s in statements(text):
            if s.startswith("#N canvas"):
                depth += 1
            elif s.startswith("#X restore"):
                depth -= 1
                if depth == 1:
                    self.boxes.append(("obj", " ".join(s.split()[3:])))
            elif depth == 1:
                m = re.match(r"#X (obj|msg|text|floatatom|symbolatom|listbox) -?\d+ -?\d+ ?(.*)",
                             s, re.S)
                if m:
                    body = re.sub(r", f \d+$", "", m.group(2))
                    self.boxes.append((m.group(1), body))
                c = re.match(r"#X connect (\d+) (\d+) (\d+) (\d+)$", s)
                if c:
                    self.wires.append(tuple(int(v) for v in c.groups()))

    def objects_named(self, name):
        return [i for i, (kind, text) in enumerate(self.boxes)
                if kind == "obj" and text.split()[:1] == [name]]

    def fed_messages(self, box):
        """The message boxes wired into the box's left inlet, in patch order."""
        return sorted(a for a, _, b, inlet in self.wires
                      if b == box and inlet == 0 and self.boxes[a][0] == "msg")

    def feeds_signal(self, box):
        return any(a == box and outlet > 0 for a, outlet, _, _ in self.wires)


def messages_of(box_text):
    """The messages of a message box, with Pd's escapes undone; $1, the value
    a toggle sends in, stands for 1."""
    box_text = box_text.replace("\\$1", "1")
    return [m.strip() for m in re.split(r"\s*\\,\s*", box_text) if m.strip()]


def example_of(name, patch):
    """The object of the working example: the one whose signal outlets are wired."""
    examples = [i for i in patch.objects_named(name) if patch.feeds_signal(i)]
    if len(examples) != 1:
        raise AssertionError("%s help: expected one example object wired to the output, "
                             "found %d" % (name, len(examples)))
    return examples[0]


METER = ("#N canvas 0 0 300 200 meter 0;\n"
         "#X obj 10 10 inlet~;\n#X obj 120 10 inlet~;\n"
         "#X obj 10 50 env~ 4096;\n#X obj 120 50 env~ 4096;\n"
         "#X obj 10 90 print meter;\n"
         "#X connect 0 0 2 0;\n#X connect 1 0 3 0;\n"
         "#X connect 2 0 4 0;\n#X connect 3 0 4 0;\n"
         "#X restore %s %s pd meter")


def opener(directory, patch_name, clicks=(), run_ms=500, gap_ms=120):
    """A patch that switches DSP on, opens the help patch, sends the clicks one
    after another on the receive name zhelp-click, and quits."""
    lines = ["#N canvas 0 0 400 300 12;", "#X obj 10 10 loadbang;",
             "#X msg 10 40 \\; pd dsp 1 \\; pd open %s %s;" % (patch_name, directory),
             "#X obj 10 80 delay %d;" % (run_ms + gap_ms * len(clicks)),
             "#X msg 10 110 \\; pd quit;",
             "#X connect 0 0 1 0;", "#X connect 0 0 2 0;", "#X connect 2 0 3 0;"]
    for k, click in enumerate(clicks):
        box = 4 + 2 * k
        lines += ["#X obj 200 %d delay %d;" % (10 + 30 * k, gap_ms * (k + 1)),
                  "#X msg 300 %d \\; zhelp-click %s;" % (10 + 30 * k, escape(click)),
                  "#X connect 0 0 %d 0;" % box, "#X connect %d 0 %d 0;" % (box, box + 1)]
    return "\n".join(lines) + "\n"


class HelpPatches(PdTestCase):
    def test_every_external_has_a_help_patch_and_every_help_patch_an_external(self):
        names = externals()
        self.assertTrue(names, "no externals in " + LIBRARY)
        for name in names:
            self.assertTrue(os.path.exists(help_path(name)),
                            "%s has no help patch in %s" % (name, LIBRARY))
        sources = sorted(os.path.basename(p)[:-len("-help.pd")]
                         for p in glob.glob(os.path.join(SOURCE, "*~-help.pd")))
        self.assertEqual(sources, names, "help/ holds one patch per external")

    def test_each_help_patch_opens_and_runs_without_an_error(self):
        for name in externals():
            with self.subTest(name=name):
                console = run_pd(opener(LIBRARY, name + "-help.pd"))
                self.assertEqual(console_errors(console), [],
                                 "%s-help.pd in Pd:\n%s" % (name, console))
                self.assertIn("[zelta] %s:" % name, console, "the object loaded")

    def test_each_help_patch_names_every_control_with_its_range(self):
        for name in externals():
            with self.subTest(name=name):
                with open(help_path(name)) as f:
                    text = unescape(f.read())
                for line in listing(name):
                    kind, path, _, init, low, high, step = line.split()
                    self.assertTrue(path in text, "%s help does not name %s" % (name, path))
                    entry = "%s - %s to %s, step %s, default %s" % (path, low, high, step,
                                                                    init)
                    self.assertTrue(entry in text, "%s help lacks %r: is it stale? Run "
                                    "help/make_help.py" % (name, entry))

    def test_every_message_box_addresses_a_control(self):
        """Each message box wired into an object box of the help patch, sent
        to such an object: a bang lists, a name reads, a name and a number
        set the value it reads back, and nothing prints an error."""
        for name in externals():
            with open(help_path(name)) as f:
                patch = TopLevel(f.read())
            count = len(listing(name))
            for box in patch.objects_named(name):
                messages = [m for b in patch.fed_messages(box)
                            for m in messages_of(patch.boxes[b][1])]
                if not messages:
                    continue
                obj_text = patch.boxes[box][1]
                with self.subTest(name=name, box=obj_text):
                    self.check_messages(name, obj_text, messages, count)

    def check_messages(self, name, obj_text, messages, count):
        for message in messages:
            selector, args = message.split()[0], message.split()[1:]
            if selector == "bang":
                replies = count
            elif selector == "active":
                replies = 0 if args else 1
            else:
                replies = 0 if args else 1
            # A value that was set reads back.
            sent = [message] + ([selector] if args and selector != "active" else [])
            result = render(obj_text, inputs=(), length=64, outputs=0, before_dsp=sent)
            what = "[%s] of %s-help.pd, message box %r" % (obj_text, name, message)
            self.assertEqual(console_errors(result.console), [], what)
            if len(sent) == 2:
                self.assertEqual(len(result.replies), 1, "%s names no control: read back "
                                 "%r" % (what, result.replies))
                read = float(result.replies[0].split()[-1])
                self.assertTrue(math.isclose(read, float(args[0]), rel_tol=1e-6),
                                "%s: reads back %s" % (what, result.replies[0]))
            else:
                self.assertEqual(len(result.replies), replies, "%s: replies %r" % (
                    what, result.replies))

    def test_each_example_sounds_once_its_message_boxes_are_clicked(self):
        """The example with [dac~] swapped for a level meter: its message
        boxes are sent one after another to the example object, and the
        output must carry sound and no NaN."""
        for name in externals():
            with self.subTest(name=name):
                with open(help_path(name)) as f:
                    text = f.read()
                patch = TopLevel(text)
                example = example_of(name, patch)
                clicks = [m for b in patch.fed_messages(example)
                          for m in messages_of(patch.boxes[b][1])]
                dacs = patch.objects_named("dac~")
                self.assertEqual(len(dacs), 1, "%s help: one [dac~]" % name)
                metered = re.sub(r"#X obj (-?\d+) (-?\d+) dac~;",
                                 lambda m: METER % (m.group(1), m.group(2)) + ";", text, count=1)
                metered += "#X obj 10 10 r zhelp-click;\n#X connect %d 0 %d 0;\n" % (
                    len(patch.boxes), example)
                with tempfile.TemporaryDirectory() as directory:
                    with open(os.path.join(directory, name + "-help.pd"), "w") as f:
                        f.write(metered)
                    console = run_pd(opener(directory, name + "-help.pd", clicks,
                                            run_ms=1500))
                self.assertEqual(console_errors(console), [], console)
                levels = [line.split()[-1] for line in console.splitlines()
                          if line.startswith("meter:")]
                self.assertTrue(levels, "%s help: the meter printed nothing" % name)
                self.assertFalse([v for v in levels if v in ("nan", "-nan", "inf")],
                                 "%s help: the output is not finite: %r" % (name, levels))
                self.assertGreater(max(float(v) for v in levels), 40,
                                   "%s help: the example stays silent (meter in dB, 100 is "
                                   "full scale) after the clicks %r" % (name, clicks))


if __name__ == "__main__":
    unittest.main()
