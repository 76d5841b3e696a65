"""Writing Pd patch text: a canvas of numbered boxes and their connections,
with the size each box takes on screen so that the layout can be checked
for overlaps and for the height of a laptop screen."""

import textwrap

# Pd's font size 12 draws characters 7 pixels wide and lines 16 pixels high.
CHAR, LINE = 7, 16
BOX_HEIGHT = LINE + 5
ROW = 28            # vertical pitch of stacked boxes
STEP = 10           # rightward shift per row of a staircase of message boxes
SLIDER_W, SLIDER_H = 128, 15
NUMBER_CHARS = 8    # a number box shows 0.0001 and 20000 alike
# Vanilla's [output~] (Pd's extra/ folder) shows its level, dB and mute
# in a graph on its parent: 65 x 55 px in Pd 0.53, 110 x 58 in Pd 0.56.
OUTPUT_W, OUTPUT_H = 110, 58


def escape(text):
    """Pd file text: commas, semicolons and dollars are escaped."""
    return text.replace("$", "\\$").replace(",", " \\,").replace(";", " \\;")


def wrap(text, width):
    return textwrap.wrap(text, width) or [""]


def box_width(text):
    return CHAR * max(len(text), 3) + 10


class Canvas:
    """A Pd canvas: boxes numbered in creation order, their connections, and the
    rectangles they cover (to keep the layout free of overlaps)."""

    def __init__(self, width, height, name=None):
        self.width, self.height, self.name = width, height, name
        self.items = []   # lines of text for each box, in order
        self.rects = []   # (x, y, w, h, label) per box
        self.wires = []
        self.labels = []  # rectangles of slider labels

    def _add(self, lines, rect):
        self.items.append(lines)
        self.rects.append(rect)
        return len(self.items) - 1

    def obj(self, x, y, text, chars=None):
        """An object box; chars widens it to that many characters, which
        spreads its inlets and outlets apart."""
        if chars:
            w = CHAR * chars + 10
            return self._add(["#X obj %d %d %s, f %d;" % (x, y, escape(text), chars)],
                             (x, y, w, BOX_HEIGHT, text))
        return self._add(["#X obj %d %d %s;" % (x, y, escape(text))],
                         (x, y, box_width(text), BOX_HEIGHT, text))

    def number(self, x, y, chars=NUMBER_CHARS):
        """A number box (floatatom) that shows what passes through it."""
        return self._add(["#X floatatom %d %d %d 0 0 0 - - - 0;" % (x, y, chars)],
                         (x, y, CHAR * chars + 6, BOX_HEIGHT, "floatatom"))

    def output(self, x, y):
        """Vanilla's [output~]: level in dB, mute, and [dac~] inside."""
        return self._add(["#X obj %d %d output~;" % (x, y)],
                         (x, y, OUTPUT_W, OUTPUT_H, "output~"))

    def msg(self, x, y, text):
        # Pd breaks a message box's line after each semicolon, and at 60
        # characters.
        shown = [part.strip() for part in text.split(";")]
        shown = [line for part in shown if part for line in wrap(part, 60)] or [""]
        w = CHAR * max(len(part) for part in shown) + 14
        h = BOX_HEIGHT + LINE * (len(shown) - 1 + (1 if text.startswith(";") else 0))
        return self._add(["#X msg %d %d %s;" % (x, y, escape(text))], (x, y, w, h, text))

    def text(self, x, y, text, width):
        """A comment wrapped at width characters; returns the height below it."""
        # Pd breaks a comment's line after every semicolon.
        assert ";" not in text, text
        lines = wrap(text, width)
        rect = (x, y, CHAR * width + 4, LINE * len(lines) + 4, text[:20])
        self._add(["#X text %d %d %s, f %d;" % (x, y, escape(text), width)], rect)
        return y + rect[3]

    def toggle(self, x, y, label="", init=False):
        text = "tgl 19 %d empty empty %s 24 10 0 12 #fcfcfc #000000 #000000 %d 1" % (
            1 if init else 0, label or "empty", 1 if init else 0)
        w = 19 + (24 - 19 + CHAR * len(label) + 4 if label else 0)
        return self._add(["#X obj %d %d %s;" % (x, y, text)], (x, y, w, 19, "tgl " + label))

    def slider(self, x, y, low, high, label="", log=False, label_x=0, label_y=-9):
        """A horizontal slider from low to high that outputs what it is set to.
        It has no init of its own: a slider restores its position only to a
        whole pixel, so the patch sends it its exact starting value instead."""
        text = "hsl %d %d %s %s %d 0 empty empty %s %d %d 0 12 #fcfcfc #000000 #000000 0 1" % (
            SLIDER_W, SLIDER_H, low, high, 1 if log else 0, escape(label or "empty"),
            label_x, label_y)
        rect = (x, y, SLIDER_W, SLIDER_H, "hsl " + label)
        index = self._add(["#X obj %d %d %s;" % (x, y, text)], rect)
        if label:  # the label takes room too, though no box
            self.labels.append((x + label_x, y + label_y - LINE // 2, CHAR * len(label) + 2,
                                LINE, "label " + label))
        return index

    def line(self, x, y, width, height=1, label=None, color="#000000"):
        """A bar drawn with [cnv], as Pd's reference patches do."""
        text = "cnv %d %d %d empty empty %s 8 %d 0 13 %s #000000 0" % (
            1 if height == 1 else height, width, height, label or "empty",
            12 if height < 5 else 18, color)
        return self._add(["#X obj %d %d %s;" % (x, y, text)], (x, y, width, height, "cnv"))

    def sub(self, x, y, canvas):
        text = "pd " + canvas.name
        lines = [canvas.header(sub=True)] + canvas.body() + [
            "#X restore %d %d %s;" % (x, y, text)]
        return self._add(lines, (x, y, box_width(text), BOX_HEIGHT, text))

    def connect(self, a, outlet, b, inlet):
        self.wires.append("#X connect %d %d %d %d;" % (a, outlet, b, inlet))

    def header(self, sub=False):
        if sub:
            return "#N canvas 120 80 %d %d %s 0;" % (self.width, self.height, self.name)
        return "#N canvas 60 40 %d %d 12;" % (self.width, self.height)

    def body(self):
        return [line for item in self.items for line in item] + self.wires

    def bottom(self):
        return max(y + h for x, y, w, h, _ in self.all_rects())

    def right(self):
        return max(x + w for x, y, w, h, _ in self.all_rects())

    def all_rects(self):
        return self.rects + self.labels

    def check_overlaps(self, where):
        rects = self.all_rects()
        for i, a in enumerate(rects):
            for b in rects[i + 1:]:
                if a[4] == "cnv" or b[4] == "cnv":
                    continue
                if (a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and
                        a[1] < b[1] + b[3] and b[1] < a[1] + a[3]):
                    raise SystemExit("%s: boxes overlap: %r and %r" % (where, a, b))

    def text_file(self):
        return "\n".join([self.header()] + self.body()) + "\n"
