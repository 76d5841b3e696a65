"""The fuzzer's score: [qlist] lines that build subpatches of instances with
random creation arguments and send them random messages, each with the
console lines the model predicts for it."""

import re

from pdfuzz_model import NAN, Instance, f32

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
