"""Run zelta externals inside the real Pd, in batch mode, and read back what a
user would see: exact float32 audio, the control-outlet replies and the
console.

    result = render("Monorepeat~", inputs=[impulse], length=256,
                    before_dsp=["millisecond 1"], messages=[(128, "feedback 50")])
    result.outputs[0]   # list of floats, one per sample, first signal outlet
    result.replies      # lines the control outlet printed, e.g. "active 1"
    result.console      # everything Pd printed

Input sample i of every inlet and output sample i of every outlet belong to
the same block position. A message at time t (in samples, from the start)
takes effect from the block that contains sample t when t is a multiple of 64.
"""

import os
import re
import struct
import subprocess
import tempfile
import unittest

PD = os.environ.get("ZELTA_PD", "pd")
LIBRARY = os.environ.get(
    "ZELTA_LIBRARY", os.path.join(os.path.dirname(__file__), "..", "..", "build", "zelta"))
FIXTURES = os.environ.get(
    "ZELTA_FIXTURES", os.path.join(os.path.dirname(__file__), "..", "..", "build", "fixtures"))
# -nrt: no real-time priority (as root Pd would take it, and its watchdog
# interrupts long batch runs).
PD_FLAGS = ["-nogui", "-batch", "-noprefs", "-noaudio", "-nrt", "-stderr"]
# Sanitizer runtimes to preload into Pd when the externals are built with them.
PRELOAD = os.environ.get("ZELTA_PD_PRELOAD", "")
SANITIZER_REPORT = ("ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer")
# What an object made for another rate than Pd's prints when DSP starts:
# the object name (with its instance name), the two rates.
RATE_WARNING = re.compile(r"warning: \[zelta\] (\S+(?: \S+)?): created for (\d+) Hz, "
                          r"running at (\d+) Hz$")


def f32(x):
    """x rounded to the nearest float32, as a Python float."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def write_wav(path, channels, rate=44100):
    """Writes equal-length channels as a 32-bit float WAV file."""
    frames = len(channels[0]) if channels else 0
    data = bytearray()
    for i in range(frames):
        for channel in channels:
            data += struct.pack("<f", channel[i])
    fmt = struct.pack("<HHIIHH", 3, len(channels), rate, rate * 4 * len(channels),
                      4 * len(channels), 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(data)) + bytes(data))


def read_wav(path):
    """Reads a 32-bit float WAV file into a list of channels."""
    with open(path, "rb") as f:
        blob = f.read()
    assert blob[:4] == b"RIFF" and blob[8:12] == b"WAVE", path
    pos, count, data = 12, None, None
    while pos + 8 <= len(blob):
        tag, size = blob[pos:pos + 4], struct.unpack("<I", blob[pos + 4:pos + 8])[0]
        body = blob[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt_tag, count = struct.unpack("<HH", body[:4])
            bits = struct.unpack("<H", body[14:16])[0]
            assert bits == 32, "expected 32-bit float samples"
        elif tag == b"data":
            data = body
        pos += 8 + size + (size & 1)
    frames = len(data) // (4 * count)
    values = struct.unpack("<%df" % (frames * count), data[:frames * count * 4])
    return [list(values[c::count]) for c in range(count)]


class Patch:
    """A Pd patch built object by object; objects are numbered from 0."""

    def __init__(self):
        self.lines = []
        self.count = 0

    def add(self, kind, text):
        self.lines.append("#X %s %d %d %s;" % (kind, 10, 10 + 20 * self.count, text))
        self.count += 1
        return self.count - 1

    def obj(self, text):
        return self.add("obj", text)

    def msg(self, text):
        return self.add("msg", escape(text))

    def connect(self, a, outlet, b, inlet):
        self.lines.append("#X connect %d %d %d %d;" % (a, outlet, b, inlet))

    def text(self, header="#N canvas 0 0 800 600 12;"):
        return "\n".join([header] + self.lines) + "\n"


def escape(message):
    """Message-box text: commas and semicolons separate messages."""
    return message.replace(",", " \\,").replace(";", " \\;")


class Result:
    def __init__(self, outputs, console):
        self.outputs = outputs
        self.console = console
        lines = console.splitlines()
        self.replies = [l[len("reply: "):] for l in lines if l.startswith("reply: ")]
        self.errors = [l for l in lines if l.startswith("error:")]


def run_pd(patch_text, rate=None, args=(), timeout=120, directory=None, name="test.pd"):
    """Opens a patch in batch mode and returns everything Pd printed. The
    patch must quit Pd itself."""
    with tempfile.TemporaryDirectory() as tmp:
        directory = directory or tmp
        path = os.path.join(directory, name)
        with open(path, "w") as f:
            f.write(patch_text)
        command = [PD] + PD_FLAGS + ["-path", LIBRARY, "-path", FIXTURES]
        if rate:
            command += ["-r", str(rate)]
        command += list(args) + ["-open", path]
        environment = dict(os.environ)
        if PRELOAD:
            environment["LD_PRELOAD"] = PRELOAD
            # Pd's own allocations outlive it by design; ours are checked by
            # the lifetime tests.
            environment.setdefault("ASAN_OPTIONS", "detect_leaks=0")
            environment.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=timeout, cwd=directory, env=environment)
        console = done.stdout.decode("utf-8", "replace")
        if done.returncode != 0:
            raise AssertionError("pd exited with %d:\n%s" % (done.returncode, console))
        for report in SANITIZER_REPORT:
            if report in console:
                raise AssertionError("sanitizer report from Pd:\n" + console)
        return console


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
            table = sub.obj("table in%d %d" % (c, length))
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

        sub_text = "#N canvas 0 0 600 400 sub 0;\n" + "\n".join(sub.lines) + "\n#X restore 10 10 pd sub;"
        lines = top.lines
        lines[0] = sub_text
        text = "#N canvas 0 0 800 600 12;\n" + "\n".join(lines) + "\n"
        console = run_pd(text, rate=rate, timeout=timeout, directory=tmp)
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


class PdTestCase(unittest.TestCase):
    """Assertions for exact audio comparisons."""

    def assertSamplesEqual(self, actual, expected, what="output"):
        self.assertEqual(len(actual), len(expected), "%s: length differs" % what)
        for i, (a, e) in enumerate(zip(actual, expected)):
            if a != e and not (a != a and e != e):
                self.fail("%s differs first at sample %d: got %r, expected %r" % (what, i, a, e))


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
