"""The fuzzer's model of the control protocol: what one live object knows
(its controls' paths, values and "active" state) and the console lines
every message to it must print; each class's controls read from Pd."""

import math
import struct

import zeltapd

KINDS = ["button", "checkbox", "vslider", "hslider", "nentry", "vbargraph", "hbargraph"]
NAN = "<nan>"  # stands for a NaN argument, made inside the patch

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
