"""The audio sources of the help examples, built from vanilla objects.

Each builder places its boxes with the top-left corner at (x, y) and returns
(signals, drives, width, height): the (box, outlet) pairs that feed the
object's signal inlets, a dict from a control's name to the box whose
numbers move that control's slider, and the size of the group."""

from canvas import CHAR, box_width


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
    return [(times, 0)], {}, max(width, box_width(envelope) + right - x), 153, env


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
    return [(centre, 0)], {}, box_width("phasor~ 110"), 55


def src_stereo_saw(c, x, y):
    left = c.obj(x, y, "phasor~ 110")
    lc = c.obj(x, y + 34, "-~ 0.5")
    rx = x + box_width("phasor~ 110") + 14
    right = c.obj(rx, y, "phasor~ 165")
    rc = c.obj(rx, y + 34, "-~ 0.5")
    c.connect(left, 0, lc, 0)
    c.connect(right, 0, rc, 0)
    return [(lc, 0), (rc, 0)], {}, rx - x + box_width("phasor~ 165"), 55


def src_noise(c, x, y):
    noise = c.obj(x, y, "noise~")
    quiet = c.obj(x, y + 34, "*~ 0.5")
    c.connect(noise, 0, quiet, 0)
    return [(quiet, 0)], {}, box_width("noise~"), 55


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
    return [(times, 0)], {}, 90 + box_width("osc~ 0.1"), 123


def toggler(c, x, y, label, period, init):
    """A metronome that flips a toggle: its 0, 1, 0, ... go to a slider."""
    play = c.toggle(x, y, label, init=init)
    metro = c.obj(x, y + 24, "metro %d" % period)
    flip = c.toggle(x, y + 48)
    c.connect(play, 0, metro, 0)
    c.connect(metro, 0, flip, 0)
    return flip, max(box_width("metro %d" % period), 19 + 24 + CHAR * len(label))


def src_strum(c, x, y):
    flip, w = toggler(c, x, y, "strum", 1200, True)
    return [], {"Hand": flip}, w, 71


def src_rock(c, x, y):
    flip, w = toggler(c, x, y, "rock", 500, True)
    sx = x + w + 20
    osc = c.obj(sx, y + 64, "phasor~ 110")
    centre = c.obj(sx, y + 98, "-~ 0.5")
    c.connect(osc, 0, centre, 0)
    return [(centre, 0)], {"AhAh": flip}, sx - x + box_width("phasor~ 110"), 119


def once_at_dsp_start(c, x, y):
    """[r pd-dsp-started] through a [spigot] that closes after the first
    bang: Pd bangs it whenever the DSP chain is rebuilt (an edit while DSP
    is on), and the example should start once. Returns the [t b b] whose
    left outlet fires, and the width taken."""
    started = c.obj(x, y, "r pd-dsp-started")
    once = c.obj(x, y + 30, "spigot 1")
    order = c.obj(x, y + 60, "t b b")
    close = c.msg(x + box_width("spigot 1") + 10, y + 60, "0")
    c.connect(started, 0, once, 0)
    c.connect(once, 0, order, 0)
    c.connect(order, 1, close, 0)
    c.connect(close, 0, once, 1)
    return order, box_width("r pd-dsp-started")


def src_record(c, x, y):
    """A quiet tone to play over, and a record toggle that is on for the
    first loop after DSP starts, sending random notes and rests to Note."""
    start, w = once_at_dsp_start(c, x, y)
    on = c.msg(x, y + 90, "1")
    wait = c.obj(x + 34, y + 90, "delay 1300")
    off = c.msg(x + 80, y + 120, "0")
    play = c.toggle(x, y + 120, "record")
    metro = c.obj(x, y + 146, "metro 170")
    note = c.obj(x, y + 172, "random 5")
    c.connect(start, 0, on, 0)
    c.connect(start, 0, wait, 0)
    c.connect(wait, 0, off, 0)
    c.connect(on, 0, play, 0)
    c.connect(off, 0, play, 0)
    c.connect(play, 0, metro, 0)
    c.connect(metro, 0, note, 0)
    tx = x + w + 10
    tone = c.obj(tx, y, "osc~ 110")
    quiet = c.obj(tx, y + 34, "*~ 0.1")
    c.connect(tone, 0, quiet, 0)
    return [(quiet, 0)], {"Note": note}, tx - x + box_width("osc~ 110"), 193


SOURCES = {name[4:]: f for name, f in globals().items() if name.startswith("src_")}
