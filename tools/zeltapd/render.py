"""One object box run inside Pd: its audio, its control replies, its
console; and what a fresh object lists and prints."""

import os
import tempfile

from .patch import Patch
from .pd import run_pd
from .wav import read_wav, write_wav


class Result:
    def __init__(self, outputs, console):
        self.outputs = outputs
        self.console = console
        lines = console.splitlines()
        self.replies = [l[len("reply: "):] for l in lines if l.startswith("reply: ")]
        self.errors = [l for l in lines if l.startswith("error:")]


def render(obj, inputs=(), length=None, outputs=None, rate=44100, block=64, before_dsp=(),
           messages=(), timeout=120):
    """Runs one object box on the given input channels for length samples.

    obj: the object box text ("Monorepeat~ 48000 left"); inputs: one list of
    floats per signal inlet after the main one; outputs: the number of signal
    outlets (default: as many as inputs); before_dsp: messages sent to the
    object before DSP starts; messages: (sample time, message) pairs sent to
    the object while audio runs; block: the block size of the subpatch that
    holds the object.
    """
    inputs = [list(channel) for channel in inputs]
    if length is None:
        length = len(inputs[0])
    outputs = len(inputs) if outputs is None else outputs
    with tempfile.TemporaryDirectory() as tmp:
        for c, channel in enumerate(inputs):
            padded = channel + [0.0] * (length - len(channel))
            write_wav(os.path.join(tmp, "in%d.wav" % c), [padded[:length]], rate)

        sub = Patch()
        box = sub.obj(obj)
        receive = sub.obj("r zobj")
        sub.connect(receive, 0, box, 0)
        printer = sub.obj("print reply")
        sub.connect(box, 0, printer, 0)
        start = sub.obj("r zstart")
        reblock = sub.obj("block~ %d" % block)
        sub.connect(sub.obj("r zblock"), 0, reblock, 0)  # "; zblock set N" resizes
        for c in range(len(inputs)):
            sub.obj("table in%d %d" % (c, length))
            player = sub.obj("tabplay~ in%d" % c)
            sub.connect(start, 0, player, 0)
            sub.connect(player, 0, box, 1 + c)
        for c in range(outputs):
            sub.obj("table out%d %d" % (c, length))
            recorder = sub.obj("tabwrite~ out%d" % c)
            sub.connect(start, 0, recorder, 0)
            sub.connect(box, 1 + c, recorder, 0)

        top = Patch()
        top.add("obj", "pd sub")  # placeholder index 0 replaced below
        loadbang = top.obj("loadbang")
        order = top.obj("t b b b b")
        top.connect(loadbang, 0, order, 0)
        # Right to left: read inputs, messages before DSP, DSP on, then start.
        reads = ["; zsoundfiler read in%d.wav in%d" % (c, c) for c in range(len(inputs))]
        if reads:
            m = top.msg(" ".join(reads))
            top.connect(order, 3, m, 0)
        filer = top.obj("soundfiler")
        top.obj("r zsoundfiler")
        top.connect(filer + 1, 0, filer, 0)
        for message in before_dsp:
            m = top.msg("; zobj " + message)
            top.connect(order, 2, m, 0)
        dsp_on = top.msg("; pd dsp 1")
        top.connect(order, 1, dsp_on, 0)
        go = top.msg("; zstart bang")
        top.connect(order, 0, go, 0)
        for time, message in messages:
            delay = top.obj("delay %s 1 samp" % time)
            top.connect(order, 0, delay, 0)
            m = top.msg("; zobj " + message)
            top.connect(delay, 0, m, 0)
        names = " ".join("out%d" % c for c in range(outputs))
        end = top.obj("delay %d 1 samp" % (length + 2 * max(block, 64)))
        top.connect(order, 0, end, 0)
        finish = top.msg("; zsoundfiler write -bytes 4 -rate %d out.wav %s; pd quit"
                         % (rate, names) if outputs else "; pd quit")
        top.connect(end, 0, finish, 0)

        top.lines[0] = sub.subpatch("sub")
        console = run_pd(top.text(), rate=rate, timeout=timeout, directory=tmp)
        channels = []
        if outputs:
            wav = os.path.join(tmp, "out.wav")
            if not os.path.exists(wav):
                raise AssertionError("no output written:\n" + console)
            channels = read_wav(wav)
        return Result(channels, console)


def listing(obj, rate=44100):
    """The bang listing of a fresh object, one line per control."""
    return render(obj, inputs=(), length=64, outputs=0, rate=rate, before_dsp=["bang"]).replies


def load_line(name):
    """The console line Pd shows when it loads the external."""
    console = render(name, inputs=(), length=64, outputs=0).console
    return [l for l in console.splitlines() if l.startswith("[zelta] ")]


def pins(obj, probes=6):
    """(signal-capable inlets, outlets) of an object box, found by trying to
    connect a signal to each inlet and each outlet to a [print~]."""
    patch = Patch()
    source = patch.obj("osc~ 1")
    box = patch.obj(obj)
    sink = patch.obj("print~")
    for k in range(probes):
        patch.connect(source, 0, box, k)
        patch.connect(box, k, sink, 0)
    quit_ = patch.msg("; pd quit")
    patch.connect(patch.obj("loadbang"), 0, quit_, 0)
    console = run_pd(patch.text())
    failed_in = sum(1 for k in range(probes) if "%d 0 %d %d (" % (source, box, k) in console)
    failed_out = sum(1 for k in range(probes) if "%d %d %d 0 (" % (box, k, sink) in console)
    return probes - failed_in, probes - failed_out
