"""The main window of a help patch: title, the playable example (a slider and
number box per control, the audio source, the object, [output~]), how to
play it, what it sets at load and what may surprise, and the links to the
subpatches. Everything fits a laptop's screen."""

from canvas import BOX_HEIGHT, CHAR, OUTPUT_H, SLIDER_H, SLIDER_W, Canvas, box_width
from controls import is_logarithmic
from sources import SOURCES, once_at_dsp_start
from subpatches import messages, multichannel, reference

# A 1366 x 768 laptop screen, less Pd's menus and the window's title bar.
MAX_WIDTH, MAX_HEIGHT = 1300, 680
SOURCE_X = 340        # the source starts no further left
BLOCK_H = 128         # one control: its starting value, slider, number and message
SIDE_MIN, SIDE_MAX = 260, 460   # the column of words beside the example, in px
OUTPUT_LEVEL = 86     # dB in [output~]'s terms (100 is unity): a gain of 0.2
COLUMNS = 5           # controls side by side before a second row starts


def build(name, entry, controls, names, version):
    """The help patch's canvas."""
    obj = name + "~"
    ins, outs = len(entry.get("inputs", [])), len(entry["outputs"])
    for row in entry["rows"]:
        if row.split()[0] not in names:
            raise SystemExit("%s: message row %r names no control" % (obj, row))
    for control in entry.get("demo", {}):
        if control not in names:
            raise SystemExit("%s: the demo sets %r, which is no control" % (obj, control))
    # The words go beside the example where the screen leaves room, else below.
    scratch = Canvas(0, 0)
    example(scratch, obj, entry, controls, names, ins, outs, 0)
    words_x = scratch.right() + 30
    room = MAX_WIDTH - 20 - words_x
    beside = room >= SIDE_MIN
    words_w = min(room, SIDE_MAX) if beside else 0
    # Below the example the words take the whole width, in two columns.
    width = words_x + words_w + 20 if beside else MAX_WIDTH
    c = Canvas(width, 10)
    y = title(c, name, entry)
    y = links(c, obj, entry, controls, names, ins, outs, y)
    c.line(10, y, width - 20)
    if beside:
        bottom = example(c, obj, entry, controls, names, ins, outs, y + 12)
        y = max(bottom, explanations(c, paragraphs(entry, controls, names, ins),
                                     words_x, y + 12, words_w // CHAR))
    else:
        y = example(c, obj, entry, controls, names, ins, outs, y + 12)
        c.line(10, y, width - 20)
        y = explanations_below(c, paragraphs(entry, controls, names, ins), y + 10)
    c.line(10, y, width - 20)
    see_also(c, entry, y + 12, version)
    c.check_overlaps(obj)
    if c.right() > c.width - 10:
        raise SystemExit("%s: a box reaches %d px, past the window's %d" % (
            obj, c.right(), c.width))
    if c.width > MAX_WIDTH or c.height > MAX_HEIGHT:
        raise SystemExit("%s: the help patch is %d x %d px, more than a laptop shows "
                         "(%d x %d)" % (obj, c.width, c.height, MAX_WIDTH, MAX_HEIGHT))
    return c


def column_width(names):
    return max([SLIDER_W] + [box_width(n + " $1") for n in names]) + 14


def columns(c):
    """Characters of a comment across the whole window."""
    return (c.width - 44) // CHAR


def title(c, name, entry):
    """Name, one-line title, the DSP switches and the summary; returns the
    height below them."""
    obj = name + "~"
    c.obj(20, 14, obj)
    c.text(20 + box_width(obj) + 8, 14, "- " + entry["title"], len(entry["title"]) + 4)
    # DSP switches at the top right, where no cord of the example runs.
    x = c.width - 20 - 2 * box_width("pd dsp 1") - 16
    c.msg(x, 10, "; pd dsp 1")
    c.msg(x + box_width("pd dsp 1") + 16, 10, "; pd dsp 0")
    c.text(x - 15 * CHAR - 12, 18, "DSP on / off =>", 15)
    c.line(10, 56, c.width - 20)
    return c.text(20, 66, entry["about"].format(name=obj), columns(c)) + 10


def control_block(c, x, y, control, short, start, load):
    """A control's starting value (click it to go back), its slider over
    the control's range, a number box showing the value and the message the
    slider sends; returns the message box, which goes to the object, and
    the slider."""
    first = c.msg(x, y, start)
    label_x = box_width(start) + 14
    # The label sits beside the starting value, above the slider: no cord runs there.
    slider = c.slider(x, y + 34, control["min"], control["max"], short,
                      log=is_logarithmic(control), label_x=label_x, label_y=-23)
    number = c.number(x, y + 34 + SLIDER_H + 8)
    send = c.msg(x, y + 34 + SLIDER_H + 8 + BOX_HEIGHT + 10, short + " $1")
    c.connect(load, 0, first, 0)
    c.connect(first, 0, slider, 0)
    c.connect(slider, 0, number, 0)
    c.connect(number, 0, send, 0)
    return send, slider


def starting_value(entry, control, short):
    return entry.get("demo", {}).get(short, control["init"])


def example(c, obj, entry, controls, names, ins, outs, top):
    """The working example; returns the height below it.

    The controls' blocks sit on the left and feed the object's left inlet;
    the audio source sits to their right and comes straight down into the
    signal inlets at the right of a widened object box, so that the sound's
    cord is never among the message cords. Vanilla's [output~] sits in a
    column of its own on the right, under the message that sets its level."""
    load = c.obj(20, top, "loadbang")
    column = column_width(names)
    sends, sliders = [], {}
    # A control the source moves comes last, nearest the source, so that
    # the cord that moves it is short.
    driven = SOURCES[entry["source"]](Canvas(0, 0), 0, 0)[1]
    order = sorted(range(len(controls)), key=lambda i: names[i] in driven)
    controls = [controls[i] for i in order]
    names = [names[i] for i in order]
    for i, (control, short) in enumerate(zip(controls, names)):
        x = 20 + (i % COLUMNS) * column
        y = top + 34 + (i // COLUMNS) * BLOCK_H
        start = starting_value(entry, control, short)
        send, slider = control_block(c, x, y, control, short, start, load)
        sends.append(send)
        sliders[short] = slider
    rows = (len(controls) + COLUMNS - 1) // COLUMNS
    blocks_bottom = top + 34 + rows * BLOCK_H - 19

    source_x = max(20 + min(len(controls), COLUMNS) * column + 10, SOURCE_X)
    signals, drives, source_w, source_h = SOURCES[entry["source"]](c, source_x, top)
    for control, box in drives.items():
        c.connect(box, 0, sliders[control], 0)

    # The object starts under the last control's block, so that every
    # message cord comes from the upper left, and reaches so far right that
    # its signal inlets sit under the source's outlets (with two, the middle
    # inlet under the left one), so that the sound comes down from above.
    obj_y = max(blocks_bottom, top + source_h) + 34
    inputs_x = [source_x] if not signals else [c.rects[b][0] for b, _ in signals]
    obj_x = 20 + (min(len(controls), COLUMNS) - 1) * column
    if len(signals) == 2 and ins == 2:
        obj_x = max(20, min(obj_x, 2 * inputs_x[0] - inputs_x[1]))
    span = max(inputs_x[-1] + 7 - obj_x, 200, box_width(obj))
    box = c.obj(obj_x, obj_y, obj, chars=(span - 10) // CHAR)
    box_w = c.rects[box][2]
    for s in sends:
        c.connect(s, 0, box, 0)
    for i in range(ins if signals else 0):
        source_box, outlet = signals[min(i, len(signals) - 1)]
        c.connect(source_box, outlet, box, 1 + i)
    printer = c.obj(obj_x, obj_y + 44, "print " + obj)
    c.connect(box, 0, printer, 0)

    # The output column: the level [output~] gets when DSP first starts
    # (it starts at 0, silent, and setting it would switch DSP on at load),
    # then [hip~ 5] where the object leaves a DC offset, then [output~].
    lx = max(source_x + source_w, obj_x + box_w) + 40
    start, _ = once_at_dsp_start(c, lx, top)
    level = c.msg(lx, top + 90, "level %d" % OUTPUT_LEVEL)
    c.connect(start, 0, level, 0)
    feeds = [(box, 1 + j) for j in range(outs)]
    out_y = obj_y + 44
    if entry.get("hip"):
        hips = []
        for j in range(outs):
            hips.append(c.obj(lx + j * (box_width("hip~ 5") + 10), out_y, "hip~ 5"))
            c.connect(box, 1 + j, hips[-1], 0)
        feeds = [(h, 0) for h in hips]
        out_y += 44
    output = c.output(lx, out_y)
    c.connect(level, 0, output, 0)
    for side in range(2):
        source_box, outlet = feeds[min(side, len(feeds) - 1)]
        c.connect(source_box, outlet, output, side)

    return max(obj_y + 44 + BOX_HEIGHT, out_y + OUTPUT_H) + 12


def inlets_caption(ins):
    if ins:
        inlets = "the right inlet" if ins == 1 else "the %d right inlets" % ins
        return ("The left inlet takes the messages only: audio sent to it is ignored, "
                "and the Pd window says so when DSP starts. The sound goes into %s."
                % inlets)
    return ("The left inlet takes the messages (audio sent to it is ignored), and the "
            "replies show in the Pd window.")


def demo_line(entry, controls, names):
    """What the example sets at load besides the defaults, and why."""
    demo = entry.get("demo", {})
    if not demo:
        return None
    changed = [(short, control["init"]) for control, short in zip(controls, names)
               if short in demo]
    sets = " and ".join("%s to %s" % (short, demo[short]) for short, _ in changed)
    defaults = " and ".join(init for _, init in changed)
    return "At load the example sets %s (%s %s), %s." % (
        sets, "the default is" if len(changed) == 1 else "the defaults are", defaults,
        entry["why"])


def paragraphs(entry, controls, names, ins):
    """How to play the example, where the sound goes in, what the example
    sets at load, the note on it, the output and the surprises. What each
    control does is in [pd reference]."""
    found = [
        "Drag a slider, or click the number above it for its starting value: the "
        "number box under it shows the value sent. What each control does, its range "
        "and its default are in [pd reference].",
        inlets_caption(ins), demo_line(entry, controls, names), entry.get("note"),
        "[output~], from Pd's extra folder, sets the level in dB (100 is full scale) and "
        "mutes: it gets %d when DSP first starts." % OUTPUT_LEVEL]
    if entry.get("surprise"):
        found.append("Beware: " + entry["surprise"])
    return [p for p in found if p]


def explanations(c, texts, x, y, chars):
    """The paragraphs in a column at x of chars characters; returns the
    height below it."""
    for text in texts:
        y = c.text(x, y, text, chars) + 6
    return y + 6


def explanations_below(c, texts, y):
    """The paragraphs in two columns across the window, the first holding
    the first half of the words."""
    chars = (c.width - 64) // 2 // CHAR
    total, split = sum(len(t) for t in texts), 1
    while split < len(texts) - 1 and sum(len(t) for t in texts[:split]) < total / 2:
        split += 1
    return max(explanations(c, texts[:split], 20, y, chars),
               explanations(c, texts[split:], c.width // 2 + 12, y, chars))


def links(c, obj, entry, controls, names, ins, outs, y):
    """[pd reference], [pd messages] and, for an object with audio inputs,
    [pd multichannel], each with a word on what it holds."""
    subs = [(reference(obj[:-1], entry, controls, names, ins, outs),
             "inlets, outlets, controls"),
            (messages(obj, entry, controls, names, ins == outs),
             "paths, instance names")]
    if ins:
        subs.append((multichannel(obj, entry, ins), "Pd 0.54 or later"))
    x, bottom = 20, y
    for sub, what in subs:
        c.sub(x, y, sub)
        x += box_width("pd " + sub.name) + 6
        bottom = max(bottom, c.text(x, y + 2, "<= " + what, len(what) + 4))
        x += (len(what) + 4) * CHAR + 16
    return bottom + 8


def see_also(c, entry, y, version):
    c.text(20, y + 2, "see also:", 10)
    x = 20 + CHAR * 10 + 10
    for other in entry["see"]:
        c.obj(x, y, other)
        x += box_width(other) + 12
    c.text(c.width - 120, y + 2, "zelta %s" % version, 14)
    c.height = y + 40
