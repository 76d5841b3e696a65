"""The help patches as a Pd user meets them: one beside every external in the
library folder, opening in Pd without a single error line, naming every
control with its range, whose message boxes all address real controls, with a slider over each
control's range in an example that makes sound as they move."""

import glob
import math
import os
import re
import shutil
import sys
import tempfile
import textwrap
import unittest

from newer_pd import has_multichannel
from zeltapd import (LIBRARY, PdTestCase, escape, listing, object_named, objects, read_wav,
                     render, run_pd)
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


def has_output_abstraction(pd):
    """Whether a Pd ships vanilla's [output~] in its extra/ folder: 0.52
    and later do, Pd 0.51 (Debian 11) keeps it among its audio examples."""
    folder = os.path.dirname(os.path.dirname(os.path.realpath(pd)))
    return any(os.path.exists(os.path.join(folder, extra, "output~.pd"))
               for extra in ("lib/pd/extra", "extra", "lib/puredata/extra"))


def without_missing_output(console):
    """The console without Pd's two lines for an [output~] it cannot create."""
    lines = console.splitlines()
    kept = []
    for i, line in enumerate(lines):
        if line.strip() == "output~" and i + 1 < len(lines) and "couldn't create" in lines[i + 1]:
            continue
        if "couldn't create" in line and i > 0 and lines[i - 1].strip() == "output~":
            continue
        kept.append(line)
    return "\n".join(kept)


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
        self.places = []      # (x, y, text as in the file) for each box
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
            stack[-1].boxes.append(("obj", " ".join(s.split()[4:])))
            stack[-1].places.append((int(s.split()[2]), int(s.split()[3]),
                                     " ".join(s.split()[4:])))
        elif stack:
            m = re.match(r"#X (obj|msg|text|floatatom|symbolatom|listbox) (-?\d+) (-?\d+) ?(.*)",
                         s, re.S)
            if m:
                body = re.sub(r", f \d+$", "", m.group(4))
                stack[-1].boxes.append((m.group(1), body))
                stack[-1].places.append((int(m.group(2)), int(m.group(3)), m.group(4)))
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


# What stands for [dac~] inside the copy of [output~] the tests use: a level
# meter printing in dB, and a recorder of both channels: a bang to
# zhelp-record starts it, and [soundfiler] messages to zhelp-save write
# what it holds (RECORDED seconds at most).
RECORDED = 3
TAP = ("#N canvas 0 0 300 200 12;\n"
       "#X obj 10 10 inlet~;\n#X obj 120 10 inlet~;\n"
       "#X obj 10 50 env~ 4096;\n#X obj 120 50 env~ 4096;\n"
       "#X obj 10 90 print meter;\n#X obj 200 10 r zhelp-record;\n"
       "#X obj 200 50 tabwrite~ zhelp-left;\n#X obj 340 50 tabwrite~ zhelp-right;\n"
       "#X obj 200 90 r zhelp-save;\n#X obj 200 130 soundfiler;\n"
       "#X obj 340 90 table zhelp-left %d;\n#X obj 340 130 table zhelp-right %d;\n"
       "#X connect 0 0 2 0;\n#X connect 1 0 3 0;\n#X connect 2 0 4 0;\n#X connect 3 0 4 0;\n"
       "#X connect 5 0 6 0;\n#X connect 5 0 7 0;\n#X connect 0 0 6 0;\n#X connect 1 0 7 0;\n"
       "#X connect 8 0 9 0;\n") % (RECORDED * 44100, RECORDED * 44100)


def output_abstraction():
    """The output~.pd of the Pd under test (in its extra folder), or None."""
    binary = os.path.realpath(shutil.which(runner.PD) or runner.PD)
    prefix = os.path.dirname(os.path.dirname(binary))
    for extra in (os.path.join(prefix, "extra"), os.path.join(prefix, "lib", "pd", "extra"),
                  "/usr/lib/puredata/extra"):
        if os.path.exists(os.path.join(extra, "output~.pd")):
            return os.path.join(extra, "output~.pd")
    return None


def tapped_output(directory):
    """Writes into directory, where the help patch will be opened from and
    which Pd searches first, a copy of Pd's [output~] whose [dac~] is TAP:
    the level, mute and filters the user hears, and then a meter."""
    source = output_abstraction()
    if source is None:
        raise unittest.SkipTest("no output~.pd in the extra folder of %s" % runner.PD)
    with open(source) as f:
        text = f.read()
    text, count = re.subn(r"(#X obj -?\d+ -?\d+ )dac~[^;]*;", r"\1zhelp-tap;", text)
    assert count == 1, "%s holds %d [dac~]" % (source, count)
    with open(os.path.join(directory, "output~.pd"), "w") as f:
        f.write(text)
    with open(os.path.join(directory, "zhelp-tap.pd"), "w") as f:
        f.write(TAP)


def rms(values):
    return math.sqrt(sum(v * v for v in values) / max(1, len(values)))


def opener(directory, patch_name, clicks=(), run_ms=500, gap_ms=120, last=None):
    """A patch that switches DSP on, opens the help patch, sends the clicks one
    after another, and quits (first sending the message last, if given). A
    click is a message for the receive name zhelp-click, or a (receive name,
    message) pair, as last is."""
    lines = ["#N canvas 0 0 400 300 12;", "#X obj 10 10 loadbang;",
             "#X msg 10 40 \\; pd dsp 1 \\; pd open %s %s;" % (patch_name, directory),
             "#X obj 10 80 delay %d;" % (run_ms + gap_ms * len(clicks)),
             "#X msg 10 110 %s\\; pd quit;" % ("\\; %s %s " % (last[0], escape(last[1]))
                                                if last else ""),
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
                if not has_output_abstraction(runner.PD):
                    # Pd 0.51: the patch plays as soon as [output~] is on
                    # the path (Pd's doc/3.audio.examples holds it there).
                    console = without_missing_output(console)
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

    def test_every_control_has_a_slider_and_a_number_box_starting_where_the_text_says(self):
        """In the example, each control of the bang listing has one slider
        whose range is the control's, whose output shows in a number box
        that passes it on as "<name> $1" into the object's left inlet, and
        which a [loadbang] sets through a message box: to the default, or to
        a demo value that the patch's text names."""
        for name in externals():
            with self.subTest(name=name):
                with open(help_path(name)) as f:
                    raw = f.read()
                patch, text = TopLevel(raw), unescape(raw)
                example = example_of(name, patch)
                found = {}
                for slider, (low, high) in sliders(patch).items():
                    for number in patch.out_of(slider):
                        if patch.boxes[number][0] != "floatatom":
                            continue
                        for send in patch.out_of(number):
                            kind, box = patch.boxes[send]
                            words = box.split()
                            if (kind == "msg" and len(words) == 2 and words[1] == "\\$1" and
                                    example in patch.out_of(send)):
                                found.setdefault(words[0], []).append((slider, low, high))
                for line in listing(name):
                    _, path, _, init, low, high, _ = line.split()
                    mine = [(s, lo, hi) for selector, entries in found.items()
                            for s, lo, hi in entries
                            if ("/" + path.strip("/")).endswith("/" + selector)]
                    self.assertEqual(len(mine), 1, "%s help: %s has %d sliders shown in a "
                                     "number box into the example" % (name, path, len(mine)))
                    slider, lo, hi = mine[0]
                    self.assertEqual((lo, hi), (float(low), float(high)),
                                     "%s help: the slider of %s spans %s to %s" % (
                                         name, path, lo, hi))
                    starts = [patch.boxes[a][1] for a, _ in patch.into(slider)
                              if patch.boxes[a][0] == "msg" and
                              any(patch.boxes[b][1] == "loadbang" for b, _ in patch.into(a))]
                    self.assertEqual(len(starts), 1, "%s help: the slider of %s is not set "
                                     "at load" % (name, path))
                    selector = [sel for sel, entries in found.items()
                                if any(e[0] == slider for e in entries)][0]
                    if float(starts[0]) != float(init):
                        self.assertIn("%s to %s" % (selector, starts[0]), text,
                                      "%s help: %s starts at %s, not at its default %s, and "
                                      "the text does not say so" % (name, path, starts[0], init))

    def test_after_loading_every_control_of_the_example_holds_its_starting_value(self):
        """The sliders' starting values reach the object exactly: a bang to
        the example object just after loading lists every value at the
        number its slider was set to."""
        for name in externals():
            with self.subTest(name=name):
                with open(help_path(name)) as f:
                    text = f.read()
                patch = TopLevel(text)
                example = example_of(name, patch)
                starts = {}
                for slider in sliders(patch):
                    values = [patch.boxes[a][1] for a, _ in patch.into(slider)
                              if patch.boxes[a][0] == "msg"]
                    sends = [patch.boxes[s][1].split()[0] for n in patch.out_of(slider)
                             for s in patch.out_of(n)]
                    # A slider the example moves by itself (the harps' strum, the
                    # pedal's rock, Selfstrum's record) has left its start by then.
                    moved = any(patch.boxes[a][0] != "msg" for a, _ in patch.into(slider))
                    if not moved:
                        starts[sends[0]] = values[0]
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
                checked = 0
                for kind, path, value, init, low, high, step in listed:
                    for selector, start in starts.items():
                        if path.endswith("/" + selector):
                            self.assertEqual(float(value), float(start), "%s help: %s starts "
                                             "at %s, not at %s" % (name, path, value, start))
                            checked += 1
                self.assertEqual(checked, len(starts), name)

    def test_each_example_sounds_as_its_sliders_move(self):
        """The help patch as a user hears it, through [output~] (a copy of
        Pd's own whose [dac~] is a level meter): every slider is moved to the
        middle of its range, one after another, and the output must carry
        sound and no NaN."""
        for name in externals():
            with self.subTest(name=name):
                with open(help_path(name)) as f:
                    text = f.read()
                patch = TopLevel(text)
                example_of(name, patch)
                clicks = []
                for k, (slider, (low, high)) in enumerate(sorted(sliders(patch).items())):
                    text += "#X obj 10 10 r zhelp-slider-%d;\n#X connect %d 0 %d 0;\n" % (
                        k, len(patch.boxes) + k, slider)
                    clicks.append(("zhelp-slider-%d" % k, "%g" % ((low + high) / 2)))
                with tempfile.TemporaryDirectory() as directory:
                    tapped_output(directory)
                    with open(os.path.join(directory, name + "-help.pd"), "w") as f:
                        f.write(text)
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

    def test_each_example_is_heard_at_work_as_soon_as_dsp_is_on(self):
        """Opened and left alone with DSP on, the help patch's output through
        [output~] differs clearly from the same patch with its object
        bypassed (active 0 at load): the example's starting values show
        what the object does, with no slider touched."""
        for name in externals():
            with self.subTest(name=name):
                with open(help_path(name)) as f:
                    text = f.read()
                example = example_of(name, TopLevel(text))
                bypass = text + "#X obj 10 10 loadbang;\n#X msg 10 40 active 0;\n" \
                    "#X connect %d 0 %d 0;\n#X connect %d 0 %d 0;\n" % (
                        len(TopLevel(text).boxes), len(TopLevel(text).boxes) + 1,
                        len(TopLevel(text).boxes) + 1, example)
                played, bypassed = (self.recorded(name, t) for t in (text, bypass))
                level = rms(played + bypassed)
                self.assertGreater(level, 1e-3, "%s help: silent through [output~]" % name)
                difference = rms([a - b for a, b in zip(played, bypassed)])
                self.assertGreater(difference / level, 0.2, "%s help: with DSP on, the "
                                   "output hardly differs from the object bypassed "
                                   "(rms %.4g against %.4g)" % (name, difference, level))

    def recorded(self, name, text, skip=0.5):
        """Both channels of [output~] for RECORDED seconds, less the first
        skip seconds, with DSP on: one list after the other."""
        with tempfile.TemporaryDirectory() as directory:
            tapped_output(directory)
            with open(os.path.join(directory, name + "-help.pd"), "w") as f:
                f.write(text)
            wav = os.path.join(directory, "out.wav")
            save = ("zhelp-save", "write -bytes 4 %s zhelp-left zhelp-right" % wav)
            console = run_pd(opener(directory, name + "-help.pd", [("zhelp-record", "bang")],
                                    run_ms=RECORDED * 1000 + 200, last=save))
            self.assertEqual(console_errors(console), [], console)
            channels = read_wav(wav)
        start = int(skip * 44100)
        return [v for channel in channels for v in channel[start:]]

    def test_every_window_and_every_box_fits_a_laptop_screen(self):
        """A 1366 x 768 screen, less Pd's menus and title bar, shows 1300 x
        680 px: every window of every help patch is no larger, and every box
        (its position and an estimate of its size) lies inside its window."""
        for name in externals():
            with open(help_path(name)) as f:
                text = f.read()
            for window in canvases(text):  # the main one and every subpatch
                what = "%s help, window %s" % (name, window.name or "main")
                with self.subTest(what):
                    width, height = int(window.header[4]), int(window.header[5])
                    self.assertLessEqual(width, 1300, "%s is %d px wide" % (what, width))
                    self.assertLessEqual(height, 680, "%s is %d px tall" % (what, height))
                    for (kind, _), (x, y, body) in zip(window.boxes, window.places):
                        w, h = extent(kind, body)
                        self.assertTrue(0 <= x and x + w <= width and 0 <= y and
                                        y + h <= height, "%s: %s %r at %d %d, about %d x %d "
                                        "px, leaves the %d x %d window" % (
                                            what, kind, body[:40], x, y, w, h, width, height))

    def test_the_sound_goes_in_on_the_right_and_out_through_output(self):
        """Into the example object's left inlet go messages only, and every
        signal inlet is fed by an audio object (so no audio cord runs among
        the message cords); every signal outlet goes to vanilla's [output~],
        through [hip~ 5] where the text recommends it, and [output~] gets its
        level from a message sent when DSP starts."""
        for name in externals():
            with self.subTest(name=name):
                with open(help_path(name)) as f:
                    text = f.read()
                patch = TopLevel(text)
                example = example_of(name, patch)
                into_left = {patch.boxes[a][0] for a, _ in patch.into(example, 0)}
                self.assertEqual(into_left, {"msg"}, name)
                listed = object_named(name)
                for inlet in range(1, 1 + listed.inputs):
                    feeders = [patch.boxes[a][1].split()[0] for a, _ in
                               patch.into(example, inlet)]
                    self.assertTrue(feeders and all(f.endswith("~") for f in feeders),
                                    "%s help: signal inlet %d is fed by %r" % (
                                        name, inlet, feeders))
                self.assertEqual(patch.objects_named("dac~"), [], name)
                outputs = patch.objects_named("output~")
                self.assertEqual(len(outputs), 1, "%s help: one [output~]" % name)
                filtered = "[hip~ 5]" in unescape(text)
                for outlet in range(1, 1 + listed.outputs):
                    after = patch.out_of(example, outlet)
                    if filtered:
                        self.assertEqual([patch.boxes[b][1] for b in after], ["hip~ 5"], name)
                        after = patch.out_of(after[0])
                    self.assertEqual(sorted(set(after)), outputs,
                                     "%s help: outlet %d" % (name, outlet))
                self.assertEqual({i for a, _, b, i in patch.wires if b == outputs[0] and
                                  patch.boxes[a][0] == "obj"}, {0, 1},
                                 "%s help: both sides of [output~] get sound" % name)
                levels = [patch.boxes[a][1] for a, _ in patch.into(outputs[0], 0)
                          if patch.boxes[a][0] == "msg"]
                self.assertEqual(len(levels), 1, name)
                self.assertRegex(levels[0], r"^level \d+$")
                starts = [b for b, (kind, t) in enumerate(patch.boxes)
                          if t == "r pd-dsp-started"]
                self.assertTrue(starts, name)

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


class IndexPatch(PdTestCase):
    def test_the_index_patch_lists_every_object_beside_its_help_patch(self):
        """zelta-objects.pd, in the library folder beside the help patches,
        is the generator's output, holds one box of each external and a line
        on it, fits the screen, and opens in Pd without an error, every
        object created (so that right-click -> Help reaches each help
        patch)."""
        sys.path.insert(0, SOURCE)
        try:
            import make_help
        finally:
            sys.path.remove(SOURCE)
        with open(make_help.INDEX) as f:
            self.assertTrue(f.read() == make_help.index_text(),
                            "%s is stale: run help/make_help.py" % make_help.INDEX)
        path = os.path.join(LIBRARY, "zelta-objects.pd")
        self.assertTrue(os.path.exists(path), "no index patch in " + LIBRARY)
        with open(path) as f:
            text = f.read()
        patch = TopLevel(text)
        boxes = sorted(t for k, t in patch.boxes if k == "obj" and t.endswith("~"))
        self.assertEqual(boxes, externals())
        for name in boxes:
            self.assertTrue(os.path.exists(help_path(name)), name)
            self.assertIn("%s (%d in / %d out)" % (object_named(name).about,
                                                   object_named(name).inputs,
                                                   object_named(name).outputs),
                          unescape(text))
        width, height = int(patch.header[4]), int(patch.header[5])
        self.assertTrue(width <= 1300 and height <= 680, (width, height))
        for (kind, _), (x, y, body) in zip(patch.boxes, patch.places):
            w, h = extent(kind, body)
            self.assertTrue(x + w <= width and y + h <= height, body)
        console = run_pd(opener(LIBRARY, "zelta-objects.pd"))
        self.assertEqual(console_errors(console), [], console)
        for name in boxes:
            self.assertIn("[zelta] %s:" % name, console)


# Two signals' levels, each printed under its own name.
CHANNEL_METER = ("#N canvas 0 0 300 200 12;\n"
                 "#X obj 10 10 inlet~;\n#X obj 120 10 inlet~;\n"
                 "#X obj 10 50 env~ 4096;\n#X obj 120 50 env~ 4096;\n"
                 "#X obj 10 90 print meter-left;\n#X obj 120 90 print meter-right;\n"
                 "#X connect 0 0 2 0;\n#X connect 1 0 3 0;\n"
                 "#X connect 2 0 4 0;\n#X connect 3 0 5 0;\n")


def extent(kind, body):
    """A box's size on screen at font size 12 (characters 7 x 16 px), from its
    text in the file: an estimate, on the large side."""
    width = re.search(r", f (\d+)$", body)
    text = unescape(re.sub(r", f \d+$", "", body))
    words = text.split()
    if kind == "obj" and words[:1] == ["output~"]:
        return 110, 58  # its graph: 65 x 55 in Pd 0.53, 110 x 58 in Pd 0.56
    if kind == "obj" and words[:1] in (["hsl"], ["vsl"], ["tgl"], ["cnv"]):
        if words[0] == "tgl":
            label = "" if words[5] == "empty" else words[5]
            return int(words[1]) + (5 + 7 * len(label) + 4 if label else 0), int(words[1])
        if words[0] == "cnv":
            return int(words[2]), int(words[3])
        return int(words[1]) + 2, int(words[2]) + 2
    if kind == "floatatom":
        return 7 * int(words[0]) + 6, 21
    if kind == "msg":
        # A line breaks after each semicolon, and at 60 characters.
        parts = [part.strip() for part in text.split(";") if part.strip()] or [""]
        lines = [line for part in parts for line in textwrap.wrap(part, 60) or [""]]
        extra = 1 if text.lstrip().startswith(";") else 0
        return 7 * max(len(p) for p in lines) + 14, 21 + 16 * (len(lines) - 1 + extra)
    chars = int(width.group(1)) if width else min(max(len(text), 3), 60)
    lines = len(textwrap.wrap(text, chars)) or 1
    return 7 * chars + 10, 16 * lines + 5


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
