"""The index patch of the library folder, zelta-objects.pd: every object as a
box with a line on what it is, so that right-click -> Help on any of them
opens its help patch."""

from canvas import CHAR, Canvas, box_width

WIDTH = 760
ROW = 30


def index(listed, version):
    """The index patch's canvas, from the objects of objects.json in order."""
    c = Canvas(WIDTH, 10)
    c.text(20, 14, "zelta %s - the sixteen objects" % version, 40)
    y = c.text(20, 40, "Right-click an object and choose Help for its help patch, which plays "
               "as soon as DSP is on: a slider and number box per control, the object at "
               "work on a source of its own, and [output~] for the level. Audio in and out "
               "count the signal inlets and outlets besides the message inlet and the "
               "reply outlet.", (WIDTH - 44) // CHAR) + 10
    c.line(10, y, WIDTH - 20)
    y += 12
    name_w = max(box_width(o.pd) for o in listed) + 16
    family = None
    for o in listed:
        if family is not None and o.family != family:
            y += 8
        family = o.family
        c.obj(20, y, o.pd)
        what = "- %s (%d in / %d out)" % (o.about, o.inputs, o.outputs)
        c.text(20 + name_w, y + 2, what, (WIDTH - 40 - name_w) // CHAR)
        y += ROW
    c.line(10, y + 4, WIDTH - 20)
    c.height = y + 24
    c.check_overlaps("zelta-objects.pd")
    return c
