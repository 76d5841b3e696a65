"""The main window of a help patch: title, the playable example (a slider per
control, the audio source, the object, an output level), what each control
does, what may surprise, and the links to the subpatches."""

from canvas import (BOX_HEIGHT, CHAR, SLIDER_H, SLIDER_W, Canvas, box_width, iolet_x)
from controls import is_logarithmic, meaning
from sources import SOURCES
from subpatches import messages, multichannel, reference

MAX_HEIGHT = 750      # a laptop screen, less Pd's menu and title bars
SOURCE_X = 340        # the source starts no further left
BLOCK_H = 100         # one control: its default box, slider and message box
COLUMNS = 5           # controls side by side before a second row starts


def build(name, entry, controls, names, version):
    """The help patch's canvas."""
    obj = name + "~"
    ins, outs = len(entry.get("inputs", [])), len(entry["outputs"])
    for row in entry["rows"]:
        if row.split()[0] not in names:
            raise SystemExit("%s: message row %r names no control" % (obj, row))
    width = example_width(entry, names)
    c = Canvas(width, 10)
    y = title(c, name, entry)
    y = links(c, obj, entry, controls, names, ins, outs, y)
    c.line(10, y, width - 20)
    y = example(c, obj, entry, controls, names, ins, outs, y + 12)
    c.line(10, y, width - 20)
    y = explanations(c, entry, controls, names, y + 10)
    c.line(10, y, width - 20)
    see_also(c, entry, y + 12, version)
    c.check_overlaps(obj)
    if c.right() > c.width - 10:
        raise SystemExit("%s: a box reaches %d px, past the window's %d" % (
            obj, c.right(), c.width))
    if c.height > MAX_HEIGHT:
        raise SystemExit("%s: the help patch is %d px tall, more than a laptop shows (%d)"
                         % (obj, c.height, MAX_HEIGHT))
    return c


def column_width(names):
    return max([SLIDER_W] + [box_width(n + " $1") for n in names]) + 24


def example_width(entry, names):
    """Controls, source and output level side by side."""
    _, _, source_w, _ = SOURCES[entry["source"]](Canvas(0, 0), 0, 0)
    blocks = 20 + min(len(names), COLUMNS) * column_width(names)
    source_x = max(blocks + 10, SOURCE_X)
    return max(900, source_x + source_w + 40 + SLIDER_W + 20)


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


def control_block(c, x, y, control, short, load):
    """A control's default (click it to go back), its slider over the
    control's range and the message the slider sends; returns the message
    box, which goes to the object, and the slider."""
    default = c.msg(x, y, control["init"])
    label_x = box_width(control["init"]) + 14
    # The label sits beside the default box, above the slider: no cord runs there.
    slider = c.slider(x, y + 34, control["min"], control["max"], short,
                      log=is_logarithmic(control), label_x=label_x, label_y=-23)
    send = c.msg(x, y + 34 + SLIDER_H + 11, short + " $1")
    c.connect(load, 0, default, 0)
    c.connect(default, 0, slider, 0)
    c.connect(slider, 0, send, 0)
    return send, slider


def example(c, obj, entry, controls, names, ins, outs, top):
    """The working example; returns the height below it.

    The controls' blocks sit on the left and feed the object's left inlet;
    the audio source sits to their right and comes straight down into the
    signal inlets at the right of a widened object box, so that the sound's
    cord is never among the message cords."""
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
        y = top + 44 + (i // COLUMNS) * BLOCK_H
        send, slider = control_block(c, x, y, control, short, load)
        sends.append(send)
        sliders[short] = slider
    rows = (len(controls) + COLUMNS - 1) // COLUMNS
    blocks_bottom = top + 44 + rows * BLOCK_H - 19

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
    levels = []
    x = obj_x + box_width("print " + obj) + 16
    for j in range(outs):
        x = max(x, iolet_x(obj_x, box_w, 1 + j, 1 + outs))
        levels.append(c.obj(x, obj_y + 44, "*~"))
        c.connect(box, 1 + j, levels[-1], 0)
        x += box_width("*~") + 16
    dac = c.obj(c.rects[levels[0]][0], obj_y + 88, "dac~")
    c.connect(levels[0], 0, dac, 0)
    c.connect(levels[-1], 0, dac, 1)

    # The output level, in its own column right of the source.
    lx = max(source_x + source_w, obj_x + box_w) + 40
    level_load = c.obj(lx, top, "loadbang")
    level = c.msg(lx, top + 44, "0.2")
    slider = c.slider(lx, top + 78, 0, 1, "level", label_x=box_width("0.2") + 14,
                      label_y=-23)
    ramp = c.msg(lx, top + 104, "$1 20")
    # [line~] sits level with the object's top, right of it, so that its cords
    # to the gains run below the object rather than across it.
    line = c.obj(lx, obj_y, "line~")
    c.connect(level_load, 0, level, 0)
    c.connect(level, 0, slider, 0)
    c.connect(slider, 0, ramp, 0)
    c.connect(ramp, 0, line, 0)
    for each in levels:
        c.connect(line, 0, each, 1)

    if ins:
        inlets = "the right inlet" if ins == 1 else "the %d right inlets" % ins
        caption = ("The left inlet takes the messages only: audio sent to it is ignored. "
                   "The sound goes into %s." % inlets)
    else:
        caption = "The left inlet takes the messages. The replies show in the Pd window."
    # Left of the object's boxes where there is room, else below them.
    if obj_x - 20 >= 180:
        caption_bottom = c.text(20, obj_y + 44, caption, (obj_x - 36) // CHAR)
    else:
        caption_bottom = c.text(20, obj_y + 88 + BOX_HEIGHT + 8, caption,
                                (c.width - 44) // CHAR)
    return max(obj_y + 88 + BOX_HEIGHT, caption_bottom) + 12


def explanations(c, entry, controls, names, y):
    """What each control does, the note on the example and the surprises."""
    y = c.text(20, y, "Drag a slider, or click the number above it to go back to the "
               "default. A value sent by message is taken as sent, not limited to the "
               "slider's range.", columns(c)) + 6
    for control, short in zip(controls, names):
        y = c.text(20, y, "%s (%s to %s, default %s): %s" % (
            short, control["min"], control["max"], control["init"], meaning(entry, short)),
            columns(c)) + 2
    y += 6
    if entry.get("note"):
        y = c.text(20, y, entry["note"], columns(c)) + 6
    if entry.get("surprise"):
        y = c.text(20, y, "Beware: " + entry["surprise"], columns(c)) + 6
    return y + 6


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
