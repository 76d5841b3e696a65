#!/usr/bin/env python3
"""Writes help/<Name>~-help.pd, the help patch Pd opens on right-click → Help,
for every zelta object.

The controls (paths, defaults, ranges, steps) are read from the real objects'
bang listing, so build the externals first:

    ZELTA_LIBRARY=build/zelta python3 help/make_help.py

All sixteen patches share one layout, in the style of Pd's reference help:
title and summary, a working example (an audio source built from vanilla
objects, message boxes for the controls, the object, [dac~]), a table of the
controls, a second object that shows the control messages, a [pd reference]
subpatch with inlets, outlets and arguments, and a "see also" line. What
differs per object is the table OBJECTS below.
"""

import os
import re
import sys
import textwrap

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import zelta_pd  # noqa: E402

# Pd runs in a scratch directory: give it the library folder as an absolute path.
zelta_pd.LIBRARY = os.path.abspath(zelta_pd.LIBRARY)

# Pd's font size 12 draws characters 7 pixels wide and lines 16 pixels high.
CHAR, LINE = 7, 16
BOX_HEIGHT = LINE + 5
ROW = 28          # vertical pitch of stacked boxes
STEP = 10         # rightward shift per row of a staircase of message boxes
WIDTH = 780       # canvas width, unless the example needs more
TABLE_COLUMNS = 38  # narrowest control table, in characters
VERSION_FILE = os.path.join(ROOT, "CMakeLists.txt")


def version():
    with open(VERSION_FILE) as f:
        found = re.search(r"project\(zelta VERSION ([0-9.]+)", f.read())
    return found.group(1) if found else "0"


# --- Per-object content -------------------------------------------------------
#
# about: two sentences on what the object does. controls: what each control
# does, by its last path component. rows: the example's message boxes, one per
# row, top to bottom. source: the audio source of the example (see SOURCES).
# see: related objects.

STRINGS = ("Each string is a Karplus-Strong loop (a burst of noise circulating in a "
           "short delay line with an averaging filter). The pitches are fixed numbers "
           "of samples, tuned at 44100 Hz, so they follow the sample rate.")

HARP = dict(
    title="strummed harp of eight plucked strings",
    about="{name} is a stereo harp of eight plucked strings, tuned upwards from 440 Hz "
          "in fifths of an octave and panned from left to right. Sweeping the Hand "
          "control across its range plucks every string whose place the smoothed hand "
          "passes, in either direction, so moving Hand from 0 to 1 strums all eight.",
    outputs=["left channel", "right channel"],
    controls={
        "Attenuation": "loss per pass through a string loop: 0 rings longest, 0.01 "
                       "damps fastest.",
        "Hand": "hand position. The eight strings sit at 1/16, 3/16 ... 15/16, and a "
                "string is plucked when the smoothed hand moves across its place.",
        "Level": "pluck level (squared on the way in). 0 plucks in silence.",
    },
    rows=["Hand 1", "Hand 0.5", "Hand 0", "Attenuation 0", "Attenuation 0.01", "Level 0.9"],
    source="strum",
    note=STRINGS,
)

OBJECTS = {
    "Lyrion": dict(HARP, see=["Harp~", "Selfstrum~"]),
    "Harp": dict(HARP, see=["Lyrion~", "Selfstrum~"],
                 about=HARP["about"].replace("{name} is",
                                             "{name} (the same instrument as Lyrion~) is")),
    "Selfstrum": dict(
        title="self-playing harp that loops a 15-step pattern",
        about="Selfstrum~ plays four plucked strings from a loop of 15 steps and adds "
              "them to its input, which passes through unchanged. Whenever a step "
              "begins it records the current Note into it if Note has changed since the "
              "previous step or is 0, so changing Note records, holding a note keeps "
              "the loop, and holding 0 erases it as it passes.",
        inputs=["audio that passes to the output"],
        outputs=["the input plus the strings"],
        controls={
            "Master": "level of the strings in the output: 0 (the default) is silent.",
            "Note": "note to record: 1 to 4 are the four strings (a major pentatonic "
                    "set), 0 a rest.",
            "Rate": "tempo: Rate / 30 steps per second (12 steps per second at 360, "
                    "one loop in 1.25 s).",
            "Timbre": "brightness of the strings: 0 dark, 1 bright.",
        },
        rows=["Master 0.5", "Note 1", "Note 2", "Note 4", "Note 0", "Rate 480",
              "Timbre 0.8"],
        source="record",
        note="Click Master 0.5, then turn record on for a second and off again: the "
             "random notes it sent stay in the loop. Click Note 0 to erase the loop. "
             + STRINGS,
        see=["Lyrion~", "Harp~"]),
    "Dynaquad": dict(
        title="compander on the envelope of the analytic signal",
        about="Dynaquad~ measures the envelope of its input (a Hilbert transformer "
              "followed by a peak follower) and rescales the signal so that the output "
              "envelope follows a sine-shaped curve of it. A level at the threshold "
              "passes at unity gain, quieter levels are pushed further down, louder ones "
              "are compressed, and from an envelope of 1/Factor upwards the output "
              "envelope stays at 1 (full scale).",
        inputs=["audio to compand"],
        outputs=["companded audio"],
        controls={
            "Factor": "curve factor: the output reaches full scale from an input "
                      "envelope of 1/Factor (0.33 at the default 3).",
            "Threshold": "level in dB that passes at unity gain. Below it the "
                         "compander expands.",
            "Attack": "smoothing of a rising envelope, in ms.",
            "Release": "fall time of the peak follower, in ms.",
        },
        rows=["Threshold -30", "Threshold -60", "Factor 1", "Factor 8", "Release 300"],
        source="swell",
        note="The source swells slowly from silence to full scale and back: listen to "
             "how quiet passages sink and loud ones flatten. Steady signals settle "
             "after about 1000 samples, since every control is smoothed.",
        see=["Envquack~", "Trebletilt~"]),
    "Roomwash": dict(
        title="room reverb of eight combs and four all-passes",
        about="Roomwash~ is a mono room reverb of the Freeverb kind: eight parallel "
              "feedback combs with damping low-passes, then four all-passes in series, "
              "mixed with the dry input. Room Size sets the length of the tail, Damp "
              "how fast its high frequencies die away.",
        inputs=["audio to reverberate"],
        outputs=["dry and reverberated mix"],
        controls={
            "Damp": "damping of high frequencies in the tail: 0 bright, 1 dark.",
            "Dry-Wet": "0 dry only, 1 reverb only.",
            "Room-Size": "comb feedback from 0.7 (small room) to 0.98 (long hall).",
        },
        rows=["Room-Size 0.9", "Room-Size 0.2", "Damp 0", "Damp 1", "Dry-Wet 0.6"],
        source="noise_burst",
        note="The delays are fixed numbers of samples (the first echo comes 1116 "
             "samples after the sound), so the room sounds larger at lower sample rates.",
        see=["Monorepeat~", "Duorepeat~", "Glidetap~"]),
    "Monorepeat": dict(
        title="mono feedback echo",
        about="Monorepeat~ adds to its input its own output of a moment ago, so every "
              "sound repeats at a fixed interval and fades by the feedback factor at "
              "each repeat. There is no dry/wet mix: with feedback 0 the input passes "
              "unchanged.",
        inputs=["audio to echo"],
        outputs=["the input plus its echoes"],
        controls={
            "feedback": "percent of the level kept at each repeat.",
            "millisecond": "echo interval in ms, taken in whole samples (at most 65536, and "
                           "0 gives 65536 samples).",
        },
        rows=["millisecond 250", "millisecond 80", "feedback 50", "feedback 85",
              "feedback 0"],
        source="tone_burst",
        note="A feedback above 100 (possible by message) makes the echoes grow without "
             "bound.",
        see=["Duorepeat~", "Glidetap~", "Roomwash~"]),
    "Duorepeat": dict(
        title="stereo feedback echo",
        about="Duorepeat~ echoes two channels with one shared delay and feedback, and the "
              "channels never mix. The delay counts 48 samples per millisecond at every "
              "sample rate (exact milliseconds at 48 kHz), plus one sample.",
        inputs=["left audio", "right audio"],
        outputs=["left with echoes", "right with echoes"],
        controls={
            "Delay": "echo interval in ms (48 samples each, plus one sample).",
            "Feedback": "gain of each repeat: 0 none, 1 repeats forever.",
        },
        rows=["Delay 300", "Delay 120", "Feedback 0.5", "Feedback 0.8", "Feedback 0"],
        source="stereo_burst",
        note="Left plays a tone, right a noise burst, to show that the channels stay "
             "apart.",
        see=["Monorepeat~", "Glidetap~"]),
    "Glidetap": dict(
        title="feedback delay whose time glides without clicks",
        about="Glidetap~ is a mono feedback delay whose time may change while sound "
              "passes: the time is smoothed, and two read taps take turns, the output "
              "cross-fading from one to the other over the Interpolation time. Dry/Wet "
              "mixes the delayed sound with the input, Feedback sends it round again "
              "and Super Wet drives the line harder than the mix alone.",
        inputs=["audio to delay"],
        outputs=["dry and delayed mix"],
        controls={
            "Delay": "delay time in ms. A change is reached through cross-fades.",
            "Dry-Wet": "share of the delayed sound in the output.",
            "Feedback": "percent of the delayed sound fed back into the line.",
            "Interpolation": "length of each cross-fade between the taps, in ms.",
            "Super-Wet": "extra gain of the input into the delay line.",
        },
        rows=["Delay 250", "Delay 40", "Feedback 60", "Dry-Wet 0.5", "Interpolation 50",
              "Super-Wet 0.3"],
        source="tone_burst",
        note="Set Feedback 60, then click Delay 250 and Delay 40 in turn: the echoes "
             "move to the new time without a click.",
        see=["Monorepeat~", "Duorepeat~", "Tonewarp~"]),
    "Tonewarp": dict(
        title="two-channel delay-line pitch shifter",
        about="Tonewarp~ shifts the pitch of two channels by reading a delay line "
              "through two taps one window apart that move at a speed set by the pitch "
              "ratio, with a short cross-fade where a tap wraps around. The shift in "
              "semitones is Pitch Shift plus Super Pitch, and Dry/Wet mixes the result "
              "with the input.",
        inputs=["left audio", "right audio"],
        outputs=["left shifted", "right shifted"],
        controls={
            "Crossfade": "length of the cross-fade at each wrap, in samples.",
            "Dry-Wet": "0 dry only, 1 shifted only.",
            "Pitch-Shift": "shift in semitones (7 is a fifth up, -12 an octave down).",
            "Super-Pitch": "further upward shift in semitones, added to Pitch Shift.",
            "Window": "distance between the two taps in samples: longer windows smear "
                      "less but delay more.",
        },
        rows=["Pitch-Shift 7", "Pitch-Shift -12", "Super-Pitch 12", "Dry-Wet 1",
              "Window 2000", "Crossfade 300"],
        source="stereo_saw",
        note="The ratio is 2 to the power of (semitones x 0.0833333), a hair under an "
             "octave for 12 semitones.",
        see=["Glidetap~", "Duorepeat~"]),
    "Treadquack": dict(
        title="pedal wah",
        about="Treadquack~ is a wah pedal: one resonant filter whose peak moves from "
              "450 Hz at AhAh 0 to about 2.2 kHz at AhAh 1, widening and growing louder "
              "as it rises. The output is the filtered sound alone, and the filter "
              "glides to a new position over about 1000 samples.",
        inputs=["audio to filter"],
        outputs=["filtered audio"],
        controls={
            "AhAh": "pedal position: 0 heel down (450 Hz, narrow), 1 toe down "
                    "(2.2 kHz, wide).",
        },
        rows=["AhAh 0", "AhAh 0.5", "AhAh 1"],
        source="rock",
        note="The rock toggle moves the pedal between 0 and 1 twice a second.",
        see=["Envquack~", "Duoquack~", "Vocaglide~", "Mufflor~"]),
    "Envquack": dict(
        title="envelope-following auto-wah",
        about="Envquack~ is an auto-wah: the amplitude envelope of the input (instant "
              "attack, 0.1 s release) is the pedal position, so louder notes open the "
              "filter and it falls back towards 450 Hz as they decay. Wah plus Super "
              "Wah (at most 1) is the share of the filtered sound in the output, and "
              "Gain scales the result.",
        inputs=["audio to filter"],
        outputs=["dry and filtered mix"],
        controls={
            "Gain": "output level.",
            "Super-Wah": "added to Wah. Their sum is limited to 1.",
            "Wah": "share of the filtered sound: 0 dry only, 1 filtered only.",
        },
        rows=["Wah 1", "Wah 0.3", "Super-Wah 0.4", "Gain 1.5"],
        source="saw_burst",
        note="The envelope is the input's peak level: a full-scale note reaches the "
             "top position 1.",
        see=["Treadquack~", "Duoquack~", "Vocaglide~", "Dynaquad~"]),
    "Duoquack": dict(
        title="stereo wah",
        about="Duoquack~ runs the wah filter of Treadquack~ on two channels with shared "
              "settings: the pedal position is Wah plus Aah (at most 1), and Dry/Wet "
              "blends the filtered sound with the input. Left and right are filtered "
              "identically and never mix.",
        inputs=["left audio", "right audio"],
        outputs=["left filtered", "right filtered"],
        controls={
            "Aah": "second pedal knob, added to Wah.",
            "Dry-Wet": "0 dry only, 1 filtered only.",
            "Wah": "pedal position (450 Hz at 0, 2.2 kHz at 1).",
        },
        rows=["Wah 0.2", "Wah 0.8", "Aah 0.3", "Aah 0", "Dry-Wet 1"],
        source="stereo_saw",
        note="Wah and Aah are vertical sliders: the bang listing names them vslider.",
        see=["Treadquack~", "Envquack~", "Vocaglide~"]),
    "Vocaglide": dict(
        title="sweeping wah",
        about="Vocaglide~ moves the position of the wah filter back and forth with a "
              "sine oscillator, between High and Low at Frequency Hz, and Dry/Wet "
              "blends the filtered sound with the input. High and Low both start at "
              "0.8, so nothing moves until they differ.",
        inputs=["audio to filter"],
        outputs=["dry and filtered mix"],
        controls={
            "Dry-Wet": "0 dry only, 1 filtered only.",
            "Frequency": "sweep rate in Hz.",
            "High": "position at one end of the sweep (0 is 450 Hz, 1 is 2.2 kHz).",
            "Low": "position at the other end of the sweep.",
        },
        rows=["High 1", "Low 0", "Frequency 1", "Frequency 6", "Dry-Wet 1"],
        source="saw",
        note="The sweep starts at the middle of High and Low.",
        see=["Treadquack~", "Envquack~", "Duoquack~"]),
    "Mufflor": dict(
        title="resonant low-pass filter",
        about="Mufflor~ is a resonant low-pass filter, one biquad section with the "
              "Audio EQ Cookbook low-pass coefficients: its gain is 1 at zero frequency "
              "and Q at the cutoff. The coefficients follow the controls at every "
              "block, without smoothing.",
        inputs=["audio to filter"],
        outputs=["filtered audio"],
        controls={
            "Freq": "cutoff frequency in Hz.",
            "Q": "resonance: the gain at the cutoff (0.7 is flat, 10 rings).",
        },
        rows=["Freq 300", "Freq 3000", "Q 0.7", "Q 8"],
        source="saw",
        note="A large Q rings loudly at the cutoff: lower the output level first.",
        see=["Trebletilt~", "Basstilt~", "Treadquack~"]),
    "Trebletilt": dict(
        title="high-shelf equaliser",
        about="Trebletilt~ lifts or cuts everything above its corner frequency by Gain "
              "decibels, with one biquad section of the Audio EQ Cookbook high-shelf "
              "kind. Q sets the slope of the shelf, and high values add a bump at the "
              "corner.",
        inputs=["audio to equalise"],
        outputs=["equalised audio"],
        controls={
            "Freq": "corner frequency in Hz.",
            "Gain": "lift (positive) or cut (negative) above the corner, in dB.",
            "Q": "slope of the shelf (1 is a plain shelf).",
        },
        rows=["Gain 10", "Gain -10", "Freq 4000", "Freq 300", "Q 0.5"],
        source="noise",
        note="With Gain 0 the output equals the input.",
        see=["Basstilt~", "Mufflor~"]),
    "Basstilt": dict(
        title="low-shelf equaliser",
        about="Basstilt~ lifts or cuts everything below its corner frequency by Gain "
              "decibels, with one biquad section of the Audio EQ Cookbook low-shelf "
              "kind. Q sets the slope of the shelf, and high values add a bump at the "
              "corner.",
        inputs=["audio to equalise"],
        outputs=["equalised audio"],
        controls={
            "Freq": "corner frequency in Hz.",
            "Gain": "lift (positive) or cut (negative) below the corner, in dB.",
            "Q": "slope of the shelf (1 is a plain shelf).",
        },
        rows=["Gain 10", "Gain -10", "Freq 200", "Freq 2000", "Q 0.5"],
        source="noise",
        note="With Gain 0 the output equals the input.",
        see=["Trebletilt~", "Mufflor~"]),
}


# --- Patch building -----------------------------------------------------------

def escape(text):
    """Pd file text: commas, semicolons and dollars are escaped."""
    return text.replace("$", "\\$").replace(",", " \\,").replace(";", " \\;")


def wrap(text, width):
    return textwrap.wrap(text, width) or [""]


class Canvas:
    """A Pd canvas: boxes numbered in creation order, their connections, and the
    rectangles they cover (to keep the layout free of overlaps)."""

    def __init__(self, width, height, name=None):
        self.width, self.height, self.name = width, height, name
        self.items = []   # lines of text for each box, in order
        self.rects = []   # (x, y, w, h, label) per box
        self.wires = []

    def _add(self, lines, rect):
        self.items.append(lines)
        self.rects.append(rect)
        return len(self.items) - 1

    def obj(self, x, y, text, width=None):
        w = width or CHAR * max(len(text), 3) + 10
        return self._add(["#X obj %d %d %s;" % (x, y, escape(text))],
                         (x, y, w, BOX_HEIGHT, text))

    def msg(self, x, y, text):
        shown = [part.strip() for part in text.split(";")]
        shown = [part for part in shown if part] or [""]
        w = CHAR * max(len(part) for part in shown) + 14
        h = BOX_HEIGHT + LINE * (len(shown) - 1 + (1 if text.startswith(";") else 0))
        return self._add(["#X msg %d %d %s;" % (x, y, escape(text))], (x, y, w, h, text))

    def text(self, x, y, text, width):
        # Pd breaks a comment's line after every semicolon.
        assert ";" not in text, text
        lines = wrap(text, width)
        rect = (x, y, CHAR * width + 4, LINE * len(lines) + 4, text[:20])
        self._add(["#X text %d %d %s, f %d;" % (x, y, escape(text), width)], rect)
        return y + rect[3]

    def toggle(self, x, y, label="", init=False):
        text = "tgl 19 %d empty empty %s 24 10 0 12 #fcfcfc #000000 #000000 %d 1" % (
            1 if init else 0, label or "empty", 1 if init else 0)
        w = 19 + (24 - 19 + CHAR * len(label) + 4 if label else 0)
        return self._add(["#X obj %d %d %s;" % (x, y, text)], (x, y, w, 19, "tgl " + label))

    def line(self, x, y, width, height=1, label=None, color="#000000"):
        """A bar drawn with [cnv], as Pd's reference patches do."""
        text = "cnv %d %d %d empty empty %s 8 %d 0 13 %s #000000 0" % (
            1 if height == 1 else height, width, height, label or "empty",
            12 if height < 5 else 18, color)
        return self._add(["#X obj %d %d %s;" % (x, y, text)], (x, y, width, height, "cnv"))

    def sub(self, x, y, canvas):
        text = "pd " + canvas.name
        lines = [canvas.header(sub=True)] + canvas.body() + [
            "#X restore %d %d %s;" % (x, y, text)]
        return self._add(lines, (x, y, CHAR * len(text) + 10, BOX_HEIGHT, text))

    def connect(self, a, outlet, b, inlet):
        self.wires.append("#X connect %d %d %d %d;" % (a, outlet, b, inlet))

    def header(self, sub=False):
        if sub:
            return "#N canvas 120 80 %d %d %s 0;" % (self.width, self.height, self.name)
        return "#N canvas 60 40 %d %d 12;" % (self.width, self.height)

    def body(self):
        return [line for item in self.items for line in item] + self.wires

    def bottom(self):
        return max(y + h for x, y, w, h, _ in self.rects)

    def check_overlaps(self, where):
        for i, a in enumerate(self.rects):
            for b in self.rects[i + 1:]:
                if a[4] == "cnv" or b[4] == "cnv":
                    continue
                if (a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and
                        a[1] < b[1] + b[3] and b[1] < a[1] + a[3]):
                    raise SystemExit("%s: boxes overlap: %r and %r" % (where, a, b))

    def text_file(self):
        return "\n".join([self.header()] + self.body()) + "\n"


def box_width(text):
    return CHAR * max(len(text), 3) + 10


def inlet_x(x, text, index, count):
    """Left edge of an inlet or outlet, spread across the box as Pd does."""
    if count <= 1:
        return x
    return x + (box_width(text) - 10 - 7) * index // (count - 1)


# --- Audio sources of the examples ----------------------------------------------
#
# Each builder places its boxes with the top-left corner at (x, y) and returns
# (signals, control, width, height): the (box, outlet) pairs that feed the
# object's signal inlets, the box that sends control messages (or None), and
# the size of the group.

def burst(c, x, y, chain, envelope, period="metro 600", label="play"):
    """A toggle-driven metronome that shapes a tone with a [vline~] envelope."""
    play = c.toggle(x, y, label, init=True)
    metro = c.obj(x, y + 30, period)
    c.connect(play, 0, metro, 0)
    boxes = [c.obj(x, y + 64 + 34 * i, text) for i, text in enumerate(chain)]
    for a, b in zip(boxes, boxes[1:]):
        c.connect(a, 0, b, 0)
    right = x + max(box_width(t) for t in chain) + 14
    shape = c.msg(right, y + 64, envelope)
    c.connect(metro, 0, shape, 0)
    env = c.obj(right, y + 98, "vline~")
    c.connect(shape, 0, env, 0)
    times = c.obj(x, y + 132, "*~")
    c.connect(boxes[-1], 0, times, 0)
    c.connect(env, 0, times, 1)
    width = right + box_width("vline~") - x
    return [(times, 0)], None, max(width, box_width(envelope) + right - x), 153, env


def src_tone_burst(c, x, y):
    signals, ctl, w, h, _ = burst(c, x, y, ["osc~ 440"], "1, 0 200")
    return signals, ctl, w, h


def src_noise_burst(c, x, y):
    signals, ctl, w, h, _ = burst(c, x, y, ["noise~"], "1, 0 40", period="metro 1500")
    return signals, ctl, w, h


def src_saw_burst(c, x, y):
    signals, ctl, w, h, _ = burst(c, x, y, ["phasor~ 110", "-~ 0.5"], "1, 0 900",
                                  period="metro 1000")
    return signals, ctl, w, h


def src_stereo_burst(c, x, y):
    signals, ctl, w, h, env = burst(c, x, y, ["osc~ 440"], "1, 0 120")
    nx = x + w + 14
    noise = c.obj(nx, y + 98, "noise~")
    times = c.obj(nx, y + 132, "*~")
    c.connect(noise, 0, times, 0)
    c.connect(env, 0, times, 1)
    return signals + [(times, 0)], ctl, w + 14 + box_width("noise~"), h


def src_saw(c, x, y):
    osc = c.obj(x, y, "phasor~ 110")
    centre = c.obj(x, y + 34, "-~ 0.5")
    c.connect(osc, 0, centre, 0)
    return [(centre, 0)], None, box_width("phasor~ 110"), 55


def src_stereo_saw(c, x, y):
    left = c.obj(x, y, "phasor~ 110")
    lc = c.obj(x, y + 34, "-~ 0.5")
    rx = x + box_width("phasor~ 110") + 14
    right = c.obj(rx, y, "phasor~ 165")
    rc = c.obj(rx, y + 34, "-~ 0.5")
    c.connect(left, 0, lc, 0)
    c.connect(right, 0, rc, 0)
    return [(lc, 0), (rc, 0)], None, rx - x + box_width("phasor~ 165"), 55


def src_noise(c, x, y):
    noise = c.obj(x, y, "noise~")
    quiet = c.obj(x, y + 34, "*~ 0.5")
    c.connect(noise, 0, quiet, 0)
    return [(quiet, 0)], None, box_width("noise~"), 55


def src_swell(c, x, y):
    lfo = c.obj(x + 90, y, "osc~ 0.1")
    half = c.obj(x + 90, y + 34, "*~ 0.5")
    lift = c.obj(x + 90, y + 68, "+~ 0.5")
    tone = c.obj(x, y + 68, "osc~ 330")
    times = c.obj(x, y + 102, "*~")
    c.connect(lfo, 0, half, 0)
    c.connect(half, 0, lift, 0)
    c.connect(tone, 0, times, 0)
    c.connect(lift, 0, times, 1)
    return [(times, 0)], None, 90 + box_width("osc~ 0.1"), 123


def toggler(c, x, y, label, period, message, init):
    """A metronome that flips a toggle: sends message $1 with 0, 1, 0, ..."""
    play = c.toggle(x, y, label, init=init)
    metro = c.obj(x, y + 30, "metro %d" % period)
    flip = c.toggle(x, y + 64)
    send = c.msg(x, y + 98, message + " $1")
    c.connect(play, 0, metro, 0)
    c.connect(metro, 0, flip, 0)
    c.connect(flip, 0, send, 0)
    return send, max(box_width(message + " $1") + 4, 19 + 24 + CHAR * len(label))


def src_strum(c, x, y):
    send, w = toggler(c, x, y, "strum", 1200, "Hand", True)
    return [], send, w, 119


def src_rock(c, x, y):
    send, w = toggler(c, x, y, "rock", 500, "AhAh", True)
    sx = x + w + 20
    osc = c.obj(sx, y + 64, "phasor~ 110")
    centre = c.obj(sx, y + 98, "-~ 0.5")
    c.connect(osc, 0, centre, 0)
    return [(centre, 0)], send, sx - x + box_width("phasor~ 110"), 119


def src_record(c, x, y):
    play = c.toggle(x, y, "record")
    metro = c.obj(x, y + 30, "metro 170")
    pick = c.obj(x, y + 64, "random 5")
    send = c.msg(x, y + 98, "Note $1")
    c.connect(play, 0, metro, 0)
    c.connect(metro, 0, pick, 0)
    c.connect(pick, 0, send, 0)
    return [], send, 19 + 24 + CHAR * len("record") + 4, 119


SOURCES = {name[4:]: f for name, f in globals().items() if name.startswith("src_")}


# --- The help patch -------------------------------------------------------------

def parse_listing(lines):
    """Bang listing lines into dicts: kind, path, value, init, min, max, step."""
    controls = []
    for line in lines:
        kind, path, value, init, low, high, step = line.split()
        controls.append(dict(kind=kind, path=path, init=init, min=low, max=high, step=step))
    return controls


def short_names(controls):
    """The fewest last path components that name each control alone."""
    names = []
    for control in controls:
        parts = control["path"].strip("/").split("/")
        for n in range(1, len(parts) + 1):
            candidate = "/".join(parts[-n:])
            if sum(1 for other in controls
                   if ("/" + other["path"].strip("/")).endswith("/" + candidate)) == 1:
                break
        names.append(candidate)
    return names


def reference(name, entry, ins, outs):
    """The [pd reference] subpatch: inlets, outlets and arguments."""
    c = Canvas(600, 10, "reference")
    c.obj(20, 14, name + "~")
    c.text(20 + box_width(name + "~") + 10, 14, "- " + entry["title"], 60)
    y = 50
    c.line(10, y, 570, 5, "INLETS:", "#202020")
    y += 30
    entries = [("1st:", "messages - bang, a control name with or without a number, "
                "active (see the main window). A signal connected here is ignored.")]
    for i, what in enumerate(entry.get("inputs", [])):
        entries.append(("%s:" % ordinal(i + 2), "signal - " + what + "."))
    y = entry_list(c, y, entries)
    c.line(10, y, 570, 2, "OUTLETS:", "#202020")
    y += 26
    entries = [("1st:", "messages - the replies to bang, to a control name alone and to "
                "active alone.")]
    for i, what in enumerate(entry["outputs"]):
        entries.append(("%s:" % ordinal(i + 2), "signal - " + what + "."))
    y = entry_list(c, y, entries)
    c.line(10, y, 570, 2, "ARGUMENTS:", "#202020")
    y += 26
    y = c.text(40, y, "float - sample rate to start at (default: Pd's sample rate, taken "
               "when DSP starts).", 76) + 4
    y = c.text(40, y, "symbol - instance name, put in front of every control path "
               "(default: none).", 76) + 4
    y = c.text(40, y, "The two may come in either order. The object has %s and %s."
               % (plural(ins, "audio input"), plural(outs, "audio output")), 76) + 12
    c.line(10, y, 570, 5, None, "#202020")
    c.height = y + 30
    c.check_overlaps(name + " reference")
    return c


def plural(n, what):
    return "%s %s%s" % ("no" if n == 0 else n, what, "" if n == 1 else "s")


def ordinal(n):
    return {1: "1st", 2: "2nd", 3: "3rd"}.get(n, "%dth" % n)


def entry_list(c, y, entries):
    for label, text in entries:
        c.line(12, y, 566, 1, label, "#7c7c7c")
        y = c.text(80, y + 6, text, 70) + 10
    return y + 6


def control_lines(controls, names, entry):
    """One comment per control: path, range, step, default and meaning."""
    out = []
    for control, short in zip(controls, names):
        meaning = entry["controls"].get(short.split("/")[-1], "")
        out.append("%s - %s to %s, step %s, default %s: %s" % (
            control["path"], control["min"], control["max"], control["step"],
            control["init"], meaning))
    return out


class Narrow(Exception):
    """The canvas is too narrow for the control table; args[0] is enough."""


def build(name, entry, listing_lines, width=WIDTH):
    """The help patch's text; raises Narrow if the canvas must be wider."""
    obj = name + "~"
    controls = parse_listing(listing_lines)
    names = short_names(controls)
    ins, outs = len(entry.get("inputs", [])), len(entry["outputs"])
    for row in entry["rows"]:
        if row.split()[0] not in names:
            raise SystemExit("%s: example row %r names no control" % (obj, row))
    c = Canvas(width, 10)
    top = title(c, name, entry, ins, outs)
    bottom, right = example(c, obj, entry, ins, outs, top)
    y = control_table(c, controls, names, entry, top, right, bottom)
    if entry.get("note"):
        y = c.text(20, y, entry["note"], 104) + 12
    c.line(10, y, width - 20)
    y = messages(c, obj, entry, controls, names, ins == outs, y + 12)
    c.line(10, y, width - 20)
    see_also(c, entry, y + 12)
    c.check_overlaps(obj)
    return c.text_file()


def title(c, name, entry, ins, outs):
    """Name, one-line title, [pd reference] and the summary; returns the
    height below them."""
    obj = name + "~"
    c.obj(20, 14, obj)
    c.text(20 + box_width(obj) + 8, 14, "- " + entry["title"], 60)
    c.sub(c.width - 200, 14, reference(name, entry, ins, outs))
    c.text(c.width - 200 + box_width("pd reference") + 8, 14, "<= click", 10)
    c.line(10, 48, c.width - 20)
    y = c.text(20, 58, entry["about"].format(name=obj), 104) + 10
    c.line(10, y, c.width - 20)
    return y + 12


def example(c, obj, entry, ins, outs, top):
    """The working example: DSP switch, audio source, a staircase of message
    boxes, the object, its output to [dac~]. Returns (bottom, right edge)."""
    c.msg(20, top, "; pd dsp 1")
    c.msg(20 + box_width("pd dsp 1") + 16, top, "; pd dsp 0")
    c.text(20 + 2 * box_width("pd dsp 1") + 40, top + 8, "<= DSP on / off", 16)
    rows = entry["rows"]
    # Measure the source on a scratch canvas: the staircase starts right of it.
    _, _, source_w, source_h = SOURCES[entry["source"]](Canvas(c.width, 10), 0, 0)
    x0 = 20 + source_w + 40
    stairs_h = ROW * len(rows)
    obj_y = top + 54 + max(stairs_h + 24, source_h) + 20

    # Each row one step further right, so that no wire crosses a box; the two
    # "active" boxes share the last row.
    boxes = []
    first_y = obj_y - 24 - stairs_h - BOX_HEIGHT
    for i, row in enumerate(rows):
        boxes.append(c.msg(x0 + STEP * i, first_y + ROW * i, row))
    last_x, last_y = x0 + STEP * len(rows), first_y + ROW * len(rows)
    boxes.append(c.msg(last_x, last_y, "active 0"))
    boxes.append(c.msg(last_x + box_width("active 0") + 12, last_y, "active 1"))
    right = max([last_x + 2 * box_width("active 0") + 16] +
                [x0 + STEP * i + box_width(r) + 4 for i, r in enumerate(rows)])
    c.text(right + 6, last_y + 2, "<= off / on", 12)

    # The source, bottom-aligned with the staircase, feeding the signal inlets
    # (and, for the harps and the pedal, the message inlet).
    signals, control, _, _ = SOURCES[entry["source"]](c, 20, obj_y - 10 - source_h)
    box = c.obj(x0, obj_y, obj)
    for b in boxes + ([control] if control is not None else []):
        c.connect(b, 0, box, 0)
    for i in range(ins if signals else 0):
        source_box, outlet = signals[min(i, len(signals) - 1)]
        c.connect(source_box, outlet, box, 1 + i)

    printer = c.obj(20, obj_y + 44, "print " + obj)
    c.connect(box, 0, printer, 0)
    c.text(20, obj_y + 70, "replies show in the Pd window", 18)
    xs = [max(inlet_x(x0, obj, 1, 1 + outs), 20 + box_width("print " + obj) + 16)]
    if outs == 2:
        xs.append(xs[0] + box_width("*~ 0.2") + 16)
    levels = []
    for i, x in enumerate(xs):
        levels.append(c.obj(x, obj_y + 44, "*~ 0.2"))
        c.connect(box, 1 + i, levels[-1], 0)
    dac = c.obj(xs[0], obj_y + 88, "dac~")
    c.connect(levels[0], 0, dac, 0)
    c.connect(levels[-1], 0, dac, 1)
    c.text(xs[-1] + box_width("*~ 0.2") + 8, obj_y + 46, "<= output level", 16)
    return obj_y + 88 + BOX_HEIGHT, max(right + CHAR * 12, xs[-1] + box_width("*~ 0.2") +
                                       CHAR * 18)


def control_table(c, controls, names, entry, top, right, bottom):
    """Every control with its path, range, step, default and meaning, right of
    the example; returns the height below both."""
    x = right + 30
    columns = (c.width - 20 - x) // CHAR
    if columns < TABLE_COLUMNS:
        raise Narrow(x + CHAR * TABLE_COLUMNS + 24)
    y = c.text(x, top, "Controls: full path - range, step, default: what it does. "
               "Send the last part of the path (the message boxes on the left do) or "
               "the full path, with a number to set, alone to read.", columns) + 8
    for line in control_lines(controls, names, entry):
        y = c.text(x, y, line, columns) + 6
    return max(bottom, y) + 16


def messages(c, obj, entry, controls, names, same_counts, y):
    """A second object, with an instance name, and the control messages
    wired to it, each explained; returns the height below."""
    y = c.text(20, y, "Control messages. This object is created with an instance name: "
               "[%s left] puts left in front of every path. A number among the "
               "arguments is a sample rate: the object is made for that rate and keeps "
               "it even where Pd runs at another (the Pd window then says so), so leave "
               "it out and the object takes Pd's rate when DSP starts. Both arguments "
               "are optional and may come in either order." % obj,
               104) + 12
    # The control of the first example row, with the values the example uses.
    selector = entry["rows"][0].split()[0]
    first = controls[names.index(selector)]
    values = [r.split()[1] for r in entry["rows"] if r.split()[0] == selector]
    path = first["path"].strip("/")
    ending = "/".join(path.split("/")[-2:])
    demo = [
        ("bang", "lists every control on the left outlet, one message each: %s <path> "
                 "<value> <default> <min> <max> <step>." % " or ".join(
                     sorted(set(control["kind"] for control in controls)))),
        (selector, "reads one control: replies /left/%s <value>." % path),
        ("%s %s" % (ending, values[-1]), "sets it, named by its last two components: "
                                          "any run of whole components at the end of "
                                          "the path will do."),
        ("/left/%s %s" % (path, values[0]), "the full path, with its leading slash "
                                            "and the instance name."),
        ("active", "replies active <state>: 1 processing, 0 bypassed."),
    ]
    x = 20 + max([box_width(m) + 4 + STEP * i for i, (m, _) in enumerate(demo)] +
                 [STEP * len(demo) + 2 * box_width("active 0") + 16]) + 24
    columns = (c.width - 20 - x) // CHAR
    boxes = []
    for i, (message, comment) in enumerate(demo):
        boxes.append(c.msg(20 + STEP * i, y, message))
        y = max(y + ROW, c.text(x, y + 2, comment, columns) + 8)
    last_x = 20 + STEP * len(demo)
    boxes.append(c.msg(last_x, y, "active 0"))
    boxes.append(c.msg(last_x + box_width("active 0") + 12, y, "active 1"))
    bypass = ("the input passes through unchanged" if same_counts
              else "the output is silent")
    y = max(y + ROW, c.text(x, y + 2, "switch off (bypass: %s) and on again, each with "
                            "a 0.1 s cross-fade." % bypass, columns) + 8)
    second = c.obj(20, y + 6, obj + " left")
    for b in boxes:
        c.connect(b, 0, second, 0)
    c.connect(second, 0, c.obj(20, y + 50, "print left"), 0)
    rules = ("A name matches every control whose path ends in it, in whole components: "
             "left/%s works too, while /%s (a leading slash without the instance name), "
             "a part of a word or a different case match nothing. Values are taken as "
             "sent, not limited to the range. A name with a word in place of the number "
             "prints [zelta] %s left: bad control argument in the Pd window."
             % (path, path, obj))
    return max(y + 50 + BOX_HEIGHT, c.text(x, y + 6, rules, columns)) + 16


def see_also(c, entry, y):
    c.text(20, y + 2, "see also:", 10)
    x = 20 + CHAR * 10 + 10
    for other in entry["see"]:
        c.obj(x, y, other)
        x += box_width(other) + 12
    c.text(c.width - 200, y + 2, "zelta %s" % version(), 24)
    c.height = y + 50


def main():
    only = sys.argv[1:]
    for name in sorted(OBJECTS):
        if only and name + "~" not in only and name not in only:
            continue
        lines = zelta_pd.listing(name + "~")
        if not lines:
            raise SystemExit("%s~ listed no controls: is %s built?" % (name, zelta_pd.LIBRARY))
        path = os.path.join(HERE, name + "~-help.pd")
        try:
            text = build(name, OBJECTS[name], lines)
        except Narrow as wider:
            text = build(name, OBJECTS[name], lines, wider.args[0])
        with open(path, "w") as f:
            f.write(text)
        print("wrote", os.path.relpath(path, ROOT))


if __name__ == "__main__":
    main()
