"""The help patches as a Pd user meets them: one beside every external in the
library folder, opening in Pd without a single error line, naming every
control with its range, whose message boxes all address real controls, with a slider over each
control's range in an example that makes sound as they move."""

import glob
import math
import os
import re
import sys
import tempfile
import unittest

from newer_pd import has_multichannel
from zeltapd import (LIBRARY, PdTestCase, escape, listing, object_named, objects, render,
                     run_pd)
from zeltapd import pd as runner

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


class Canvas:
    """The boxes of one canvas of a patch, numbered as Pd numbers them, and its
    connections. A subpatch is a box of its parent and a Canvas of its own."""

    def __init__(self, header):
        self.header = header  # the "#N canvas" line's words
        self.boxes = []       # (kind, text) for each box, in order
        self.wires = []       # (from box, outlet, to box, inlet)
        self.name = None      # a subpatch's name, from its #X restore

    def objects_named(self, name):
        return [i for i, (kind, text) in enumerate(self.boxes)
                if kind == "obj" and text.split()[:1] == [name]]

    def fed_messages(self, box):
        """The message boxes wired into the box's left inlet, in patch order."""
        return sorted(a for a, _, b, inlet in self.wires
                      if b == box and inlet == 0 and self.boxes[a][0] == "msg")

    def feeds_signal(self, box):
        return any(a == box and outlet > 0 for a, outlet, _, _ in self.wires)

    def into(self, box, inlet=None):
        return [(a, outlet) for a, outlet, b, i in self.wires
                if b == box and (inlet is None or i == inlet)]

    def out_of(self, box, outlet=0):
        return [b for a, o, b, _ in self.wires if a == box and o == outlet]


def canvases(text):
    """Every canvas of a patch, the main one first."""
    found, stack = [], []
    for s in statements(text):
        if s.startswith("#N canvas"):
            stack.append(Canvas(s.split()))
            found.append(stack[-1])
        elif s.startswith("#X restore"):
            done = stack.pop()
            done.name = " ".join(s.split()[5:])
            stack[-1].boxes.append(("obj", " ".join(s.split()[3:])))
        elif stack:
            m = re.match(r"#X (obj|msg|text|floatatom|symbolatom|listbox) -?\d+ -?\d+ ?(.*)",
                         s, re.S)
            if m:
                body = re.sub(r", f \d+$", "", m.group(2))
                stack[-1].boxes.append((m.group(1), body))
            c = re.match(r"#X connect (\d+) (\d+) (\d+) (\d+)$", s)
            if c:
                stack[-1].wires.append(tuple(int(v) for v in c.groups()))
    return found


def TopLevel(text):
    return canvases(text)[0]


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
    after another, and quits. A click is a message for the receive name
    zhelp-click, or a (receive name, message) pair."""
    lines = ["#N canvas 0 0 400 300 12;", "#X obj 10 10 loadbang;",
             "#X msg 10 40 \\; pd dsp 1 \\; pd open %s %s;" % (patch_name, directory),
             "#X obj 10 80 delay %d;" % (run_ms + gap_ms * len(clicks)),
             "#X msg 10 110 \\; pd quit;",
             "#X connect 0 0 1 0;", "#X connect 0 0 2 0;", "#X connect 2 0 3 0;"]
    for k, click in enumerate(clicks):
        receiver, click = click if isinstance(click, tuple) else ("zhelp-click", click)
        box = 4 + 2 * k
        lines += ["#X obj 200 %d delay %d;" % (10 + 30 * k, gap_ms * (k + 1)),
                  "#X msg 300 %d \\; %s %s;" % (10 + 30 * k, receiver, escape(click)),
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

    def test_the_committed_patches_are_what_make_help_writes(self):
        """help/*.pd are the generator's output for the objects as built: a
        change to the generator or to a control is followed by a run of
        help/make_help.py."""
        sys.path.insert(0, SOURCE)
        try:
            import make_help
        finally:
            sys.path.remove(SOURCE)
        for listed in objects():
            with self.subTest(listed.pd):
                with open(os.path.join(SOURCE, listed.pd + "-help.pd")) as f:
                    committed = f.read()
                self.assertTrue(make_help.text_of(listed) == committed,
                                "help/%s-help.pd is stale: run help/make_help.py" % listed.pd)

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
                patches = canvases(f.read())
            count = len(listing(name))
            for patch in patches:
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

    def test_every_control_has_a_slider_over_its_range_starting_at_its_default(self):
        """In the example, each control of the bang listing has one slider
        whose range is the control's, whose output goes as "<name> $1" into
        the object's left inlet, and which a [loadbang] sets to the default
        through a message box holding it."""
        for name in externals():
            with self.subTest(name=name):
                with open(help_path(name)) as f:
                    patch = TopLevel(f.read())
                example = example_of(name, patch)
                found = {}
                for slider, (low, high) in sliders(patch).items():
                    for send in patch.out_of(slider):
                        kind, text = patch.boxes[send]
                        words = text.split()
                        if (kind != "msg" or len(words) != 2 or words[1] != "\\$1" or
                                (example, 0) not in [(b, i) for a, _, b, i in patch.wires
                                                     if a == send]):
                            continue
                        found.setdefault(words[0], []).append((slider, low, high))
                for line in listing(name):
                    _, path, _, init, low, high, _ = line.split()
                    mine = [(s, lo, hi) for selector, entries in found.items()
                            for s, lo, hi in entries
                            if ("/" + path.strip("/")).endswith("/" + selector)]
                    self.assertEqual(len(mine), 1, "%s help: %s has %d sliders into the "
                                     "example" % (name, path, len(mine)))
                    slider, lo, hi = mine[0]
                    self.assertEqual((lo, hi), (float(low), float(high)),
                                     "%s help: the slider of %s spans %s to %s" % (
                                         name, path, lo, hi))
                    defaults = [a for a, _ in patch.into(slider)
                                if patch.boxes[a][0] == "msg" and
                                float(patch.boxes[a][1]) == float(init) and
                                any(patch.boxes[b][1] == "loadbang"
                                    for b, _ in patch.into(a))]
                    self.assertEqual(len(defaults), 1, "%s help: the slider of %s is not "
                                     "set to its default %s at load" % (name, path, init))

    def test_after_loading_every_control_of_the_example_holds_its_default(self):
        """The sliders' starting values reach the object exactly: a bang to
        the example object just after loading lists every value at its default."""
        for name in externals():
            with self.subTest(name=name):
                with open(help_path(name)) as f:
                    text = f.read()
                patch = TopLevel(text)
                example = example_of(name, patch)
                text += "#X obj 10 10 r zhelp-click;\n#X connect %d 0 %d 0;\n" % (
                    len(patch.boxes), example)
                with tempfile.TemporaryDirectory() as directory:
                    with open(os.path.join(directory, name + "-help.pd"), "w") as f:
                        f.write(text)
                    console = run_pd(opener(directory, name + "-help.pd", ["bang"],
                                            run_ms=100))
                listed = [line.split()[1:] for line in console.splitlines()
                          if line.startswith(name + ": ") and "slider" in line]
                self.assertEqual(len(listed), len(listing(name)), console)
                # A slider the example moves by itself (the harps' strum, the
                # pedal's rock) has left its default by then.
                moved = [patch.boxes[send][1].split()[0]
                         for slider in sliders(patch) for send in patch.out_of(slider)
                         if any(patch.boxes[a][0] != "msg" for a, _ in patch.into(slider))]
                for kind, path, value, init, low, high, step in listed:
                    if any(path.endswith("/" + m) for m in moved):
                        continue
                    self.assertEqual(value, init, "%s help: %s starts at %s, not at its "
                                     "default" % (name, path, value))

    def test_each_example_sounds_as_its_sliders_move(self):
        """The example with [dac~] swapped for a level meter: every slider is
        moved to the middle of its range, one after another, and the output
        must carry sound and no NaN."""
        for name in externals():
            with self.subTest(name=name):
                with open(help_path(name)) as f:
                    text = f.read()
                patch = TopLevel(text)
                example_of(name, patch)
                dacs = patch.objects_named("dac~")
                self.assertEqual(len(dacs), 1, "%s help: one [dac~]" % name)
                metered = re.sub(r"#X obj (-?\d+) (-?\d+) dac~;",
                                 lambda m: METER % (m.group(1), m.group(2)) + ";", text, count=1)
                clicks = []
                for k, (slider, (low, high)) in enumerate(sorted(sliders(patch).items())):
                    metered += "#X obj 10 10 r zhelp-slider-%d;\n#X connect %d 0 %d 0;\n" % (
                        k, len(patch.boxes) + k, slider)
                    clicks.append(("zhelp-slider-%d" % k, "%g" % ((low + high) / 2)))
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
                                   "full scale) with the sliders at %r" % (name, clicks))

    def test_the_layout_fits_a_laptop_and_shows_where_the_sound_goes_in(self):
        """Every window is at most 750 pixels tall and 1200 wide; into the
        example object's left inlet go messages only, and every signal inlet
        is fed by an audio object (so no audio cord runs among the message
        cords); the output level is a slider, not a fixed gain."""
        for name in externals():
            with self.subTest(name=name):
                with open(help_path(name)) as f:
                    text = f.read()
                patch = TopLevel(text)
                for window in canvases(text):  # the main one and every subpatch
                    width, height = int(window.header[4]), int(window.header[5])
                    what = "%s help, window %s" % (name, window.name or "main")
                    self.assertLessEqual(height, 750, "%s is %d px tall" % (what, height))
                    self.assertLessEqual(width, 1200, "%s is %d px wide" % (what, width))
                example = example_of(name, patch)
                into_left = {patch.boxes[a][0] for a, _ in patch.into(example, 0)}
                self.assertEqual(into_left, {"msg"}, name)
                inputs = object_named(name).inputs
                for inlet in range(1, 1 + inputs):
                    feeders = [patch.boxes[a][1].split()[0] for a, _ in
                               patch.into(example, inlet)]
                    if name == "Selfstrum~":  # its example plays over silence
                        continue
                    self.assertTrue(feeders and all(f.endswith("~") for f in feeders),
                                    "%s help: signal inlet %d is fed by %r" % (
                                        name, inlet, feeders))
                self.assertNotIn("*~ 0.2", [t for _, t in patch.boxes])
                gains = [b for a, outlet, b, _ in patch.wires
                         if a == example and outlet > 0]
                self.assertTrue(gains, name)
                for gain in gains:
                    ramps = [patch.boxes[a][1] for a, _ in patch.into(gain, 1)]
                    self.assertEqual(ramps, ["line~"], "%s help: the output level" % name)

    def test_examples_name_an_instance_without_a_rate(self):
        """Every object box of the help patch is the bare object or the object
        with an instance name: a rate argument would tie it to one rate."""
        for name in externals():
            with open(help_path(name)) as f:
                patches = canvases(f.read())
            for patch in patches:
                for box in patch.objects_named(name):
                    arguments = patch.boxes[box][1].split()[1:]
                    with self.subTest(name=name, box=patch.boxes[box][1]):
                        self.assertTrue(all(not re.match(r"^[-+.\d]", a) for a in arguments))

    def test_the_surprises_are_called_out(self):
        cases = [  # (objects, words the help patch must hold)
            (["Harp~", "Lyrion~", "Selfstrum~"], ["DC offset", "[hip~ 5]"]),
            (["Monorepeat~"], ["65536", "millisecond 683", "grow without bound"]),
            (["Glidetap~", "Duorepeat~"], ["grow without bound"]),
            (None, ["taken as sent"]),
        ]
        for name in externals():
            with open(help_path(name)) as f:
                raw = f.read()
            text = unescape(raw)
            inputs = object_named(name).inputs
            wanted = [w for objects, words in cases for w in words
                      if objects is None or name in objects]
            if inputs:
                wanted += ["audio sent to it is ignored", "Pd 0.54 or later",
                           "snake~ in 2", "snake~ out 2"]
            with self.subTest(name=name):
                for words in wanted:
                    self.assertIn(words, text)
                self.assertEqual(bool(inputs), any(p.name == "multichannel"
                                                   for p in canvases(raw)))


    def test_the_multichannel_example_runs_a_copy_per_channel(self):
        """In a Pd with multichannel signals, [pd multichannel]'s "make the
        example" builds it without an error, and both channels out of the
        object carry sound."""
        if not has_multichannel(runner.PD):
            self.skipTest("%s has no multichannel signals (Pd 0.54 or later)" % runner.PD)
        for name in externals():
            with open(help_path(name)) as f:
                text = f.read()
            found = [p for p in canvases(text) if p.name == "multichannel"]
            if not found:
                continue
            with self.subTest(name=name):
                # The click goes into [pd make], whose message makes the boxes:
                # a box added to [pd multichannel] itself would shift their numbers.
                maker = [p for p in canvases(text) if p.name == "make"]
                self.assertEqual(len(maker), 1, name)
                boxes = [i for i, (kind, _) in enumerate(maker[0].boxes) if kind == "msg"]
                hook = "#X obj 300 10 r zhelp-click;\n#X connect %d 0 %d 0;\n" % (
                    len(maker[0].boxes), boxes[0])
                restore = re.search(r"^#X restore \d+ \d+ pd make;", text, re.M)
                text = text[:restore.start()] + hook + text[restore.start():]
                text = re.sub(r"(obj \d+ \d+ )dac~", r"\1zhelp-meter", text)
                with tempfile.TemporaryDirectory() as directory:
                    with open(os.path.join(directory, name + "-help.pd"), "w") as f:
                        f.write(text)
                    with open(os.path.join(directory, "zhelp-meter.pd"), "w") as f:
                        f.write(CHANNEL_METER)
                    console = run_pd(opener(directory, name + "-help.pd", ["bang"],
                                            run_ms=1000))
                self.assertEqual(console_errors(console), [], console)
                for channel in ("left", "right"):
                    levels = [float(line.split()[-1]) for line in console.splitlines()
                              if line.startswith("meter-%s:" % channel)]
                    self.assertTrue(levels and max(levels) > 40, "%s help, multichannel: "
                                    "the %s channel is silent: %r" % (name, channel, levels))


# Two signals' levels, each printed under its own name.
CHANNEL_METER = ("#N canvas 0 0 300 200 12;\n"
                 "#X obj 10 10 inlet~;\n#X obj 120 10 inlet~;\n"
                 "#X obj 10 50 env~ 4096;\n#X obj 120 50 env~ 4096;\n"
                 "#X obj 10 90 print meter-left;\n#X obj 120 90 print meter-right;\n"
                 "#X connect 0 0 2 0;\n#X connect 1 0 3 0;\n"
                 "#X connect 2 0 4 0;\n#X connect 3 0 5 0;\n")


def sliders(patch):
    """Every slider of a canvas: its box number and (min, max)."""
    found = {}
    for box, (kind, text) in enumerate(patch.boxes):
        words = text.split()
        if kind == "obj" and words[:1] in (["hsl"], ["vsl"]):
            found[box] = (float(words[3]), float(words[4]))
    return found


if __name__ == "__main__":
    unittest.main()
