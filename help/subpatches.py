"""The subpatches of a help patch: [pd reference] (inlets, outlets,
arguments, controls), [pd messages] (the control messages, on an object with
an instance name) and [pd multichannel] (Pd 0.54 and later)."""

from canvas import BOX_HEIGHT, CHAR, ROW, STEP, Canvas, box_width, escape
from controls import meaning, reference_line

REFERENCE_W = 900                   # [pd reference]'s window
TEXT_W = (REFERENCE_W - 80) // CHAR  # its comments, in characters

RATE_ARGUMENT = (
    "float - the sample rate the object is made for (default: Pd's rate, taken when DSP "
    "starts). An object created with a rate keeps it even when Pd runs at another rate, "
    "so its delays and filters are tuned for that rate, and it prints a warning in the "
    "Pd window when the two differ. Leave it out unless you mean it.")


def reference(name, entry, controls, names, ins, outs):
    """Inlets, outlets, arguments and every control, in the style of Pd's own
    reference subpatches."""
    c = Canvas(REFERENCE_W, 10, "reference")
    c.obj(20, 14, name + "~")
    c.text(20 + box_width(name + "~") + 10, 14, "- " + entry["title"], 60)
    y = 50
    if entry.get("inside"):
        y = c.text(20, y, entry["inside"], TEXT_W) + 12
    c.line(10, y, REFERENCE_W - 30, 5, "INLETS:", "#202020")
    y += 30
    entries = [("1st:", "messages - bang, a control name with or without a number, "
                "active (see [pd messages]). Audio connected here is ignored.")]
    for i, what in enumerate(entry.get("inputs", [])):
        entries.append(("%s:" % ordinal(i + 2), "signal - " + what + "."))
    y = entry_list(c, y, entries)
    c.line(10, y, REFERENCE_W - 30, 2, "OUTLETS:", "#202020")
    y += 26
    entries = [("1st:", "messages - the replies to bang, to a control name alone and to "
                "active alone.")]
    for i, what in enumerate(entry["outputs"]):
        entries.append(("%s:" % ordinal(i + 2), "signal - " + what + "."))
    y = entry_list(c, y, entries)
    c.line(10, y, REFERENCE_W - 30, 2, "ARGUMENTS:", "#202020")
    y += 26
    y = c.text(40, y, RATE_ARGUMENT, TEXT_W) + 4
    y = c.text(40, y, "symbol - instance name, put in front of every control path "
               "(default: none).", TEXT_W) + 4
    y = c.text(40, y, "The two may come in either order. The object has %s and %s."
               % (plural(ins, "audio input"), plural(outs, "audio output")), TEXT_W) + 12
    c.line(10, y, REFERENCE_W - 30, 2, "CONTROLS:", "#202020")
    y += 26
    y = c.text(40, y, "path - range, step, default: what it does. Values sent by message "
               "are taken as sent, not limited to the range.", TEXT_W) + 6
    for control, short in zip(controls, names):
        y = c.text(40, y, reference_line(control, meaning(entry, short)), TEXT_W) + 4
    y += 8
    c.line(10, y, REFERENCE_W - 30, 5, None, "#202020")
    c.height = y + 20
    c.check_overlaps(name + " reference")
    return c


def plural(n, what):
    return "%s %s%s" % ("no" if n == 0 else n, what, "" if n == 1 else "s")


def ordinal(n):
    return {1: "1st", 2: "2nd", 3: "3rd"}.get(n, "%dth" % n)


def entry_list(c, y, entries):
    for label, text in entries:
        c.line(12, y, REFERENCE_W - 34, 1, label, "#7c7c7c")
        y = c.text(80, y + 4, text, TEXT_W - 6) + 6
    return y + 6


def messages(obj, entry, controls, names, same_counts):
    """A second object, with an instance name, and the control messages wired
    to it, each explained."""
    c = Canvas(780, 10, "messages")
    y = c.text(20, 14, "Control messages. This object has an instance name: [%s left] "
               "puts left in front of every control path, so that messages can tell "
               "several objects apart. A number argument would be the sample rate the "
               "object is made for (see [pd reference]): leave it out and the object "
               "takes Pd's rate when DSP starts." % obj, 104) + 12
    # The control of the first example row, with the values the tutorial uses.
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
    c.height = max(y + 50 + BOX_HEIGHT, c.text(x, y + 6, rules, columns)) + 30
    c.check_overlaps(obj + " messages")
    return c


def multichannel(obj, entry, ins):
    """A two-channel example for Pd 0.54 and later. Pd 0.53 has no [snake~]
    and would print an error for each box on opening the help patch, so the
    example's boxes are made only when the reader asks for them, by messages
    to this subpatch (named through [namecanvas] with the patch's own $0)."""
    c = Canvas(640, 10, "multichannel")
    y = c.text(20, 14, "Multichannel signals (Pd 0.54 or later). A multichannel signal "
               "carries N channels on one cord, and %s runs N independent copies of "
               "itself, one per channel, each with its own state. One control message "
               "sets every copy alike. [snake~ in 2] packs two signals into one "
               "two-channel signal, [snake~ out 2] unpacks it again." % obj, 86) + 8
    if ins == 2:
        y = c.text(20, y, "Here both signal inlets take the same two channels, and the "
                   "two channels of the first signal outlet go to the speakers.", 86) + 8
    y = c.text(20, y, "Pd 0.53 has no [snake~]: the example is made only when you click "
               "below (in Pd 0.53 its boxes stay dashed).", 86) + 12
    c.obj(260, y, "namecanvas $0-multichannel")
    click = c.msg(20, y, "make the example")
    once = c.obj(20, y + 34, "spigot 1")
    order = c.obj(20, y + 68, "t b b")
    close = c.msg(100, y + 102, "0")
    c.connect(click, 0, once, 0)
    c.connect(once, 0, order, 0)
    c.connect(order, 1, close, 0)
    c.connect(close, 0, once, 1)
    # The boxes the messages make, numbered after the ones already here
    # (this canvas holds one more, [pd make] below).
    top = y + 150
    first = len(c.items) + 1
    setting = " ".join(entry["rows"][0].split()[:2])
    made = [("obj", 140, top, "osc~ 220"), ("obj", 240, top, "osc~ 330"),
            ("obj", 140, top + 40, "snake~ in 2"), ("msg", 20, top + 40, setting),
            ("obj", 20, top + 80, obj), ("obj", 20, top + 120, "snake~ out 2"),
            ("obj", 20, top + 160, "*~ 0.1"), ("obj", 120, top + 160, "*~ 0.1"),
            ("obj", 20, top + 200, "dac~")]
    osc_a, osc_b, snake_in, message, box, snake_out, left, right, dac = range(
        first, first + len(made))
    wires = [(osc_a, 0, snake_in, 0), (osc_b, 0, snake_in, 1), (message, 0, box, 0)]
    wires += [(snake_in, 0, box, 1 + i) for i in range(ins)]
    wires += [(box, 1, snake_out, 0), (snake_out, 0, left, 0), (snake_out, 1, right, 0),
              (left, 0, dac, 0), (right, 0, dac, 1)]
    parts = ["%s %d %d %s" % made_box for made_box in made]
    parts += ["connect %d %d %d %d" % wire for wire in wires]
    maker = Canvas(480, 200, "make")
    inlet = maker.obj(20, 20, "inlet")
    boxes = maker.msg(20, 60, ", ".join(parts))
    send = maker.obj(20, 150, "s $0-multichannel")
    maker.connect(inlet, 0, boxes, 0)
    maker.connect(boxes, 0, send, 0)
    sub = c.sub(20, y + 102, maker)
    c.connect(order, 0, sub, 0)
    c.height = top + 260
    c.check_overlaps(obj + " multichannel")
    return c
