#!/usr/bin/env python3
"""Message and creation-argument fuzzer for the zelta objects in the real Pd.

For one object class at a time it writes a [qlist] score that, with audio
running, creates instances with random creation arguments inside a subpatch,
sends them random messages (real, partial and near-miss paths, "active",
bang, float, list, symbol, numbers from in-range to inf and NaN, wrong types
and counts), rebuilds DSP, switches block sizes, and clears and re-creates
the subpatch between epochs. A model of the control protocol predicts every
reply and error line; the run passes when Pd exits cleanly after printing
the final marker, no sanitizer reported anything and the console holds
exactly the predicted lines.

    python3 tests/reliability/pdfuzz.py                       # every object, CI size
    python3 tests/reliability/pdfuzz.py --messages 100000 --seed 7 Monorepeat~

The externals come from $ZELTA_LIBRARY (default build/zelta); with
$ZELTA_PD_PRELOAD set (sanitizer builds) the runtimes are preloaded into Pd.
"""

import argparse
import math
import os
import random
import re
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import zeltapd  # noqa: E402

OBJECTS = [o.pd for o in zeltapd.objects()]
KINDS = ["button", "checkbox", "vslider", "hslider", "nentry", "vbargraph", "hbargraph"]
MARKER = "marker: fuzz-done"
NAN = "<nan>"  # stands for a NaN argument, made inside the patch


# ---------------------------------------------------------------- the model

def f32(x):
    """x as Pd stores it: the nearest float32, overflow giving an infinity."""
    try:
        return struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


def saturating_truncate(v):
    if math.isnan(v):
        return 0
    if v >= 2147483648.0:
        return 2147483647
    if v < -2147483648.0:
        return -2147483648
    return int(v)


def normpath(path):
    text = "/" + path
    while "//" in text:
        text = text.replace("//", "/", 1)
    if len(text) > 1 and text.endswith("/"):
        text = text[:-1]
    return text


def selector_matches(selector, path):
    ls, lp = len(selector), len(path)
    if ls == 0 or lp == 0:
        return True
    if selector[0] == "/":
        return path == selector
    if lp > ls and path[lp - ls - 1] == "/":
        return path[lp - ls:] == selector
    return path[1:] == selector


def number_text(v):
    """How Pd prints a float atom (%g); NaN's sign is not compared."""
    if math.isnan(v):
        return "nan"
    return "%g" % v


class Element:
    def __init__(self, kind, path, init, lo, hi, step):
        self.kind, self.path = kind, path
        self.init, self.min, self.max, self.step = init, lo, hi, step


class Instance:
    """What the model knows of one live object."""

    def __init__(self, name, elements, instance_name, printer):
        self.label = name + (" " + instance_name if instance_name else "")
        self.printer = printer
        prefix = instance_name or ""
        self.elements = [Element(e.kind, normpath(prefix + e.path), e.init, e.min, e.max, e.step)
                         for e in elements]
        self.values = [e.init for e in self.elements]
        self.active = 1

    def reply(self, selector, *numbers):
        return "%s: %s" % (self.printer, " ".join([selector] + [number_text(n) for n in numbers]))

    def receive(self, selector, args):
        """The lines one message prints. args: floats, str symbols, or NAN."""
        def is_float(a):
            return not isinstance(a, str) or a == NAN

        def value(a):
            return math.nan if a == NAN else a

        if selector == "dsp":
            return ["error: bad arguments for message 'dsp' to object '%s'"
                    % self.label.split(" ")[0]]
        if selector == "signal":
            return []
        if selector == "bang":
            return [self.reply("%s %s" % (KINDS[e.kind], e.path), self.values[i], e.init, e.min,
                               e.max, e.step) for i, e in enumerate(self.elements)]
        lines, handled = [], 0
        for i, e in enumerate(self.elements):
            if not selector_matches(selector, e.path):
                continue
            if not args:
                lines.append(self.reply(e.path, self.values[i]))
                handled += 1
            elif len(args) == 1 and is_float(args[0]):
                self.values[i] = value(args[0])
                handled += 1
            else:
                lines.append("error: [zelta] %s: bad control argument: %s" % (self.label, selector))
        if handled == 0 and selector == "active":
            if not args:
                lines.append(self.reply("active", float(self.active)))
            elif len(args) == 1 and is_float(args[0]):
                self.active = saturating_truncate(value(args[0]))
        return lines


def read_listings(names):
    """The default bang listing of each class, from one Pd run."""
    patch = zeltapd.Patch()
    bang = patch.msg("bang")
    patch.connect(patch.obj("loadbang"), 0, bang, 0)
    for k, name in enumerate(names):
        box = patch.obj(name)
        patch.connect(bang, 0, box, 0)
        patch.connect(box, 0, patch.obj("print L%d" % k), 0)
    quit_ = patch.msg("; pd quit")
    patch.connect(patch.obj("loadbang"), 0, quit_, 0)
    console = zeltapd.run_pd(patch.text())
    listings = {name: [] for name in names}
    for line in console.splitlines():
        head, _, rest = line.partition(": ")
        if head.startswith("L") and head[1:].isdigit():
            kind, path, *numbers = rest.split(" ")
            listings[names[int(head[1:])]].append(
                Element(KINDS.index(kind), path, *[float(n) for n in numbers[1:]]))
    return listings


# ------------------------------------------------------------ the generator

IN_RANGE_WEIGHT = 6


def random_number(rng, element=None):
    """Number text for a message, from in-range values to the extremes."""
    pick = rng.random()
    if element is not None and pick < 0.35:
        return "%.9g" % rng.uniform(element.min, element.max)
    if pick < 0.45:
        return rng.choice(["0", "-0", "1", "-1", "0.5", "2", "100", "1000", "12", "-12"])
    if pick < 0.6:
        return rng.choice(["1e39", "-1e39", "3.40282e+38", "-3.40282e+38", "1e30", "-1e30",
                           "1e-30", "-1e-38", "1e-45", "2147483648", "-2147483649",
                           "4294967296", "65536", "131072", "16777217", "1e10", "-1e10"])
    if pick < 0.8:
        return "%.9g" % (rng.uniform(-1, 1) * 10 ** rng.uniform(-3, 12))
    return "%d" % rng.randint(-70000, 70000)


def random_symbol(rng):
    return rng.choice(["loud", "inf", "nan", "-inf", "NaN", "x", "0x00", "feedback", "active",
                       "bang", "1e", "e5", "a/b", "/", "--", "."])


def number_value(text):
    return f32(float(text))


def paths_of(instance):
    return [e.path for e in instance.elements]


def random_selector(rng, instance):
    """A selector, often a real path or suffix of one, often a near miss."""
    paths = paths_of(instance)
    pick = rng.random()
    if paths and pick < 0.55:
        path = rng.choice(paths)
        parts = path[1:].split("/")
        suffix = "/".join(parts[rng.randrange(len(parts)):])
        variant = rng.random()
        if variant < 0.15:
            return path  # full path
        if variant < 0.7:
            return suffix  # last whole components
        # near misses: leading slash on a suffix, part of a component, case,
        # a box alone, trailing slash, doubled slash
        misses = ["/" + suffix, suffix[1:], suffix.swapcase(), suffix + "/",
                  parts[0], "/" + "/".join(parts[:-1]), path.replace("/", "//", 1),
                  suffix[:-1], suffix + "x", "x" + suffix]
        return rng.choice([m for m in misses if m] or [suffix])
    if pick < 0.7:
        return "active"
    if pick < 0.78:
        return "bang"
    if pick < 0.82:
        return rng.choice(["float", "list", "symbol", "dsp", "signal", "set", "loadbang"])
    if pick < 0.86:
        return "".join(rng.choice("abcdefghijklmnopqrstuvwxyzABC-/_.0123456789")
                       for _ in range(rng.randint(1, 12)))
    if pick < 0.9:
        return "%d" % rng.randint(-5, 5)  # a bare number, sent as float
    return rng.choice(["list", "symbol"])


def random_arguments(rng, element):
    """Argument texts (numbers, symbols, or NAN)."""
    pick = rng.random()
    if pick < 0.25:
        return []
    if pick < 0.75:
        return [random_number(rng, element)]
    if pick < 0.83:
        return [NAN]
    if pick < 0.9:
        return [random_symbol(rng)]
    return [rng.choice([random_number(rng), random_symbol(rng), NAN])
            for _ in range(rng.randint(2, 4))]


def random_creation_arguments(rng):
    texts = []
    for _ in range(rng.choice([0, 0, 1, 1, 2, 3, 5])):
        if rng.random() < 0.55:
            texts.append(rng.choice(["44100", "48000", "96000", "22050", "192000", "1", "0",
                                     "-1", "-48000", "1e39", "-1e39", "2e9", "44100.9", "0.5",
                                     "3.40282e+38", "400000", "8000", "7"]))
        else:
            texts.append(rng.choice(["left", "right", "a", "A1", "x-y", "a/b", "/", "//x",
                                     "0x00", "inf", "nan", "12abc", "left", "_", "a.b",
                                     "very-long-instance-name-" + "n" * 40]))
    return texts


def instance_name_of(texts):
    """The last symbol among the creation arguments, as Pd parses them."""
    symbols = [t for t in texts if not _is_number(t)]
    return symbols[-1] if symbols else None


class Score:
    """The qlist lines and the console lines they must produce."""

    def __init__(self):
        self.lines = []
        self.expected = []  # (line index in the score, console line)
        self.messages = 0
        self.pending_wait = 0.0

    def send(self, receiver, atoms, expect=()):
        wait = "%g " % self.pending_wait if self.pending_wait else ""
        self.pending_wait = 0.0
        self.lines.append("%s%s %s;" % (wait, receiver, " ".join(atoms)))
        for line in expect:
            self.expected.append((len(self.lines), line))

    def wait(self, ms):
        self.pending_wait += ms


def epoch(rng, score, name, listing, inputs, outputs, messages):
    """One subpatch life: build it, fuzz it, then clear it."""
    score.send("pd-fz", ["clear"])
    index = 0

    def obj(text):
        nonlocal index
        score.send("pd-fz", ["obj", "10", "10"] + text.split(" "))
        index += 1
        return index - 1

    if rng.random() < 0.3:
        obj("block~ %d" % rng.choice([1, 2, 8, 16, 128, 256, 1024, 8192]))
    source = obj(rng.choice(["noise~", "osc~ %d" % rng.randint(0, 20000), "phasor~ 3",
                             "sig~ 0"]))
    gain = obj("*~ %s" % rng.choice(["1", "1", "0.1", "1000", "1e30", "1e39", "-1e39", "0"]))
    score.send("pd-fz", ["connect", str(source), "0", str(gain), "0"])
    instances = []
    for k in range(rng.choice([1, 1, 2, 3])):
        args = random_creation_arguments(rng)
        receive = obj("r z%d" % k)
        box = obj(" ".join([name] + args))
        printer = obj("print r%d" % k)
        score.send("pd-fz", ["connect", str(receive), "0", str(box), "0"])
        score.send("pd-fz", ["connect", str(box), "0", str(printer), "0"])
        for c in range(inputs):
            if rng.random() < 0.9:
                score.send("pd-fz", ["connect", str(gain), "0", str(box), str(1 + c)])
        if rng.random() < 0.2:
            score.send("pd-fz", ["connect", str(gain), "0", str(box), "0"])
        if outputs and rng.random() < 0.5:
            sink = obj(rng.choice(["env~", "*~ 0.5", "snapshot~"]))
            score.send("pd-fz", ["connect", str(box), str(1 + rng.randrange(outputs)),
                                 str(sink), "0"])
        instances.append(Instance(name, listing, instance_name_of(args), "r%d" % k))

    for _ in range(messages):
        k = rng.randrange(len(instances))
        instance = instances[k]
        selector = random_selector(rng, instance)
        element = None
        if instance.elements and rng.random() < 0.8:
            element = rng.choice(instance.elements)
        args = random_arguments(rng, element)
        if selector == "dsp" and rng.random() < 0.5:
            args = []
        parsed = [NAN if a == NAN else (number_value(a) if _is_number(a) else a) for a in args]
        if NAN in args:
            # The patch's NaN maker sends <selector> NaN to the instance;
            # it takes symbol selectors and exactly one NaN argument.
            if selector == "bang" or _is_number(selector) or selector in ("list", "symbol",
                                                                         "float"):
                selector = "active"
            parsed = [NAN]
            score.send("znan", ["z%d" % k, selector], instance.receive(selector, parsed))
        elif _is_number(selector):
            # a bare number or a list of numbers: Pd calls it float or list
            numbers = [selector] + [a for a in args if _is_number(a)]
            values = [number_value(a) for a in numbers]
            sel = "float" if len(values) == 1 else "list"
            score.send("z%d" % k, numbers, instance.receive(sel, values))
        elif selector == "symbol":
            symbol = random_symbol(rng)
            score.send("z%d" % k, ["symbol", symbol], instance.receive("symbol", [symbol]))
        elif selector == "list":
            score.send("z%d" % k, ["list"] + args, instance.receive("list", parsed))
        elif selector == "float":
            score.send("z%d" % k, ["float", args[0] if args and _is_number(args[0]) else "0"],
                       instance.receive("float", [number_value(args[0]) if args and
                                                  _is_number(args[0]) else 0.0]))
        elif selector == "bang":
            score.send("z%d" % k, ["bang"] + args, instance.receive("bang", parsed))
        else:
            score.send("z%d" % k, [selector] + args, instance.receive(selector, parsed))
        score.messages += 1
        r = rng.random()
        if r < 0.05:
            score.wait(rng.choice([1.5, 3, 10, 50]))
        elif r < 0.06:
            score.send("pd", ["dsp", "1"])  # rebuilds the chain
        elif r < 0.065:
            score.send("pd", ["dsp", "0"])
            score.wait(2)
            score.send("pd", ["dsp", "1"])
        elif r < 0.3:
            score.wait(0.1)
    score.wait(3)


# Pd reads a token as a number exactly when it has this form (no "+" in
# front, no inf or nan); everything else is a symbol.
PD_NUMBER = re.compile(r"-?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?")


def _is_number(text):
    return isinstance(text, str) and text != NAN and PD_NUMBER.fullmatch(text) is not None


def build_score(rng, name, listing, inputs, outputs, messages, per_epoch):
    score = Score()
    while score.messages < messages:
        epoch(rng, score, name, listing, inputs, outputs,
              min(messages - score.messages, rng.randint(1, per_epoch)))
    score.send("pd-fz", ["clear"])
    return score


# The main patch: the subpatch fz that the score fills, the NaN maker, the
# qlist, and the marker printed when the score has been played to its end.
MAIN_PATCH = """#N canvas 0 0 800 600 12;
#N canvas 0 0 400 300 fz 0;
#X restore 10 10 pd fz;
#X obj 10 40 loadbang;
#X obj 10 70 t b b b;
#X msg 10 100 \\; pd dsp 1;
#X obj 10 130 qlist;
#X msg 10 160 read score.txt \\, bang;
#X obj 10 190 print marker;
#X msg 10 220 fuzz-done \\; pd quit;
#X obj 10 250 r znan;
#X obj 10 280 list append;
#X msg 10 310 \\; \\$1 \\$2 \\$3;
#X msg 200 70 1e39;
#X obj 200 100 t f f;
#X obj 200 130 -;
#X connect 1 0 2 0;
#X connect 2 2 11 0;
#X connect 2 1 3 0;
#X connect 2 0 5 0;
#X connect 5 0 4 0;
#X connect 4 1 7 0;
#X connect 7 0 6 0;
#X connect 8 0 9 0;
#X connect 9 0 10 0;
#X connect 11 0 12 0;
#X connect 12 1 13 1;
#X connect 12 0 13 0;
#X connect 13 0 9 1;
"""


def pins(name):
    """(audio inputs, audio outputs) of a class, from objects.json."""
    o = zeltapd.object_named(name)
    return o.inputs, o.outputs


def same_line(actual, expected):
    if actual == expected:
        return True
    # NaN prints as nan or -nan; a denormal may print as 0 once the
    # perform routine has switched on denormals-are-zero.
    a, e = actual.split(" "), expected.split(" ")
    if len(a) != len(e):
        return False
    for x, y in zip(a, e):
        if x == y:
            continue
        if y == "nan" and x in ("nan", "-nan"):
            continue
        try:
            fy = float(y)
            if 0 < abs(fy) < 1.1754943508222875e-38 and float(x) in (0.0, fy):
                continue
        except ValueError:
            pass
        return False
    return True


class Failure(Exception):
    pass


def run(name, seed, messages, per_epoch=400, timeout=None, keep=None, listing=None):
    """Fuzzes one class; returns (messages, seconds). Raises Failure."""
    rng = random.Random("%s/%d" % (name, seed))
    listing = listing if listing is not None else read_listings([name])[name]
    inputs, outputs = pins(name)
    score = build_score(rng, name, listing, inputs, outputs, messages, per_epoch)
    timeout = timeout or max(120, messages / 200)
    with tempfile.TemporaryDirectory() as tmp:
        directory = keep or tmp
        os.makedirs(directory, exist_ok=True)
        with open(os.path.join(directory, "score.txt"), "w") as f:
            f.write("\n".join(score.lines) + "\n")
        with open(os.path.join(directory, "fuzz.pd"), "w") as f:
            f.write(MAIN_PATCH)
        command = zeltapd.command("fuzz.pd")
        environment = zeltapd.environment()
        start = time.time()
        try:
            done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  timeout=timeout, cwd=directory, env=environment)
        except subprocess.TimeoutExpired:
            raise Failure("%s seed %d: Pd did not finish within %d s (locked up?)"
                          % (name, seed, timeout))
        seconds = time.time() - start
        console = done.stdout.decode("utf-8", "replace")
        if keep:
            with open(os.path.join(directory, "console.txt"), "w") as f:
                f.write(console)
        check(name, seed, done.returncode, console, score)
    return score.messages, seconds


def check(name, seed, returncode, console, score):
    where = "%s seed %d" % (name, seed)
    tail = "\n".join(console.splitlines()[-30:])
    if returncode != 0:
        raise Failure("%s: Pd exited with %d\n%s" % (where, returncode, tail))
    report = zeltapd.sanitizer_report(console, before=2000)
    if report is not None:
        raise Failure("%s: sanitizer report\n%s" % (where, report))
    lines = console.splitlines()
    if MARKER not in lines:
        raise Failure("%s: the final marker is missing\n%s" % (where, tail))
    # An object created for another rate than Pd's says so whenever the DSP
    # chain is built: when depends on the score, so such lines are checked
    # for their form and taken out.
    for line in lines:
        warning = zeltapd.RATE_WARNING.match(line)
        if warning and (warning.group(1).split()[0] != name
                        or warning.group(2) == warning.group(3)):
            raise Failure("%s: a wrong rate warning: %s" % (where, line))
    actual = [l for l in lines
              if not l.startswith("[zelta] %s: " % name) and l != MARKER
              and not zeltapd.RATE_WARNING.match(l)]
    expected = score.expected
    for i in range(max(len(actual), len(expected))):
        got = actual[i] if i < len(actual) else "<nothing>"
        want = expected[i][1] if i < len(expected) else "<nothing>"
        if not same_line(got, want):
            at = expected[min(i, len(expected) - 1)][0] if expected else 0
            context = "\n".join("  %s" % l for l in score.lines[max(0, at - 6):at])
            raise Failure("%s: console line %d differs\n  got:      %s\n  expected: %s\n"
                          "score lines %d-%d:\n%s" % (where, i, got, want, at - 5, at, context))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("objects", nargs="*", help="classes to fuzz (default: all sixteen)")
    parser.add_argument("--messages", type=int, default=3000, help="messages per class")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--per-epoch", type=int, default=400,
                        help="most messages between two re-creations")
    parser.add_argument("--keep", help="directory to keep the score, patch and console in")
    parser.add_argument("--jobs", type=int, default=1)
    options = parser.parse_args()
    names = options.objects or OBJECTS
    listings = read_listings(names)
    failures = 0
    total = 0
    started = time.time()

    def one(name):
        keep = os.path.join(options.keep, name) if options.keep else None
        try:
            count, seconds = run(name, options.seed, options.messages, options.per_epoch,
                                 keep=keep, listing=listings[name])
            return name, count, seconds, None
        except Failure as failure:
            return name, 0, 0, str(failure)

    if options.jobs > 1:
        from concurrent.futures import ThreadPoolExecutor
        with ThreadPoolExecutor(options.jobs) as pool:
            results = list(pool.map(one, names))
    else:
        results = map(one, names)
    for name, count, seconds, error in results:
        if error:
            failures += 1
            print("FAIL %s\n%s" % (name, error), flush=True)
        else:
            total += count
            print("ok   %-12s %7d messages  %6.1f s" % (name, count, seconds), flush=True)
    print("seed %d: %d messages, %d of %d classes failed, %.0f s"
          % (options.seed, total, failures, len(names), time.time() - started))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
