"""The benchmark patches: K instances of an object or a peer, switched on or off."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from zeltapd import Patch  # noqa: E402  (tools/zeltapd, the project's one Pd runner)


def bench_patch(box, control_inlet, inputs, settings, count, duration_ms, on, feed_main=False,
                moving=(), clock=None):
    """count instances of box in a subpatch with switch~, fed by noise~;
    switched on only when on is true. Quits after duration_ms of logical time.
    control_inlet: the box takes messages on its left inlet and signals after
    it (a zelta object, a moving peer). feed_main connects the signal to a
    zelta object's main inlet as well.

    moving: (selector, low, high, period in blocks[, "saw"]) per control.
    After every block [bang~] steps a counter, and each control gets a new
    value on a triangle from low to high and back over its period (or, marked
    "saw", on a sawtooth from low up to high, then back to low), sent as
    "selector value" to every instance, as a [line] into a message box
    would. The messages pass a [spigot] opened only when on is true, so that
    the switched-off run subtracts the driver's own work but not what the
    instances do with the messages.

    clock: a file for the per-block times of the instances ([blockclock~],
    bench/fixtures/blockclock.cpp), written before quitting."""
    sub = Patch(per_column=25)
    inlet = sub.add("obj", "inlet~")
    switch = sub.add("obj", "switch~")
    receive = sub.add("obj", "r bench-switch")
    sub.connect(receive, 0, switch, 0)
    message = None
    trigger = sub.add("obj", "r bench-set")  # present always, so that the start message finds it
    if settings:
        message = sub.add("msg", " \\, ".join("%s %s" % pair for pair in settings))
        sub.connect(trigger, 0, message, 0)
    gate = None
    if moving:
        gate = sub.add("obj", "spigot")
        sub.connect(sub.add("obj", "r bench-move"), 0, gate, 0)
        sub.connect(sub.add("obj", "r bench-gate"), 0, gate, 1)
    stop = sub.add("obj", "blockclock~ stop") if clock else None
    first = 1 if control_inlet else 0
    for _ in range(count):
        instance = sub.add("obj", box)
        if message is not None:
            sub.connect(message, 0, instance, 0)
        if gate is not None:
            sub.connect(gate, 0, instance, 0)
        for c in range(inputs):
            sub.connect(inlet, 0, instance, first + c)
        if feed_main:
            sub.connect(inlet, 0, instance, 0)
        if stop is not None:
            # A zelta object's first outlet is its control outlet.
            sub.connect(instance, 1 if box[0].isupper() else 0, stop, 0)
    if clock:
        sub.add("obj", "blockclock~ start")  # last: the first object Pd schedules here
    top = Patch(per_column=25)
    top.add("obj", "pd dut")  # the subpatch, written in its place below
    noise = top.add("obj", "noise~")
    top.connect(noise, 0, 0, 0)
    loadbang = top.add("obj", "loadbang")
    start = "; bench-set bang; %s%spd dsp 1" % ("bench-switch 1; " if on else "",
                                               "bench-gate 1; " if on and moving else "")
    go = top.add("msg", start.replace(";", " \\;"))
    top.connect(loadbang, 0, go, 0)
    if moving:
        tick = top.add("obj", "bang~")
        counter = top.add("obj", "f")
        step = top.add("obj", "+ 1")
        top.connect(tick, 0, counter, 0)
        top.connect(counter, 0, step, 0)
        top.connect(step, 0, counter, 1)
        for sweep in moving:
            selector, low, high, period = sweep[:4]
            shape = ("fmod($f1 \\, %d) / %d" if sweep[4:] == ("saw",) else
                     "abs(2 * fmod($f1 \\, %d) / %d - 1)") % (period, period)
            law = top.add("obj", "expr %r + %r * %s" % (low, high - low, shape))
            send = top.add("msg", "\\; bench-move %s \\$1" % selector)
            top.connect(counter, 0, law, 0)
            top.connect(law, 0, send, 0)
    stop_run = top.add("obj", "delay %s" % repr(duration_ms))
    top.connect(loadbang, 0, stop_run, 0)
    quit_text = ("\\; blockclock write %s " % clock if clock else "") + "\\; pd quit"
    quit_ = top.add("msg", quit_text)
    top.connect(stop_run, 0, quit_, 0)
    return "#N canvas 0 0 800 600 12;\n" + "\n".join([sub.subpatch("dut")] + top.lines[1:]) + "\n"
