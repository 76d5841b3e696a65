"""Pd patch text, built object by object."""


class Patch:
    """A Pd patch built object by object; objects are numbered from 0.

    Boxes are stacked in one column, or in columns of per_column boxes (for
    patches of hundreds of boxes that someone may open).
    """

    def __init__(self, per_column=None):
        self.lines = []
        self.count = 0
        self.per_column = per_column

    def add(self, kind, text):
        """Appends a box of any kind ("obj", "msg", "text", ...) as given."""
        if self.per_column:
            x = 10 + 160 * (self.count // self.per_column)
            y = 10 + 22 * (self.count % self.per_column)
        else:
            x, y = 10, 10 + 20 * self.count
        self.lines.append("#X %s %d %d %s;" % (kind, x, y, text))
        self.count += 1
        return self.count - 1

    def obj(self, text):
        return self.add("obj", text)

    def msg(self, text):
        """A message box; commas and semicolons in text separate messages."""
        return self.add("msg", escape(text))

    def connect(self, a, outlet, b, inlet):
        self.lines.append("#X connect %d %d %d %d;" % (a, outlet, b, inlet))

    def text(self, header="#N canvas 0 0 800 600 12;"):
        return "\n".join([header] + self.lines) + "\n"

    def subpatch(self, name):
        """This patch as the text of a subpatch box [pd name], to stand in
        the place of a placeholder box of the patch that holds it."""
        return ("#N canvas 0 0 600 400 %s 0;\n" % name + "\n".join(self.lines) +
                "\n#X restore 10 10 pd %s;" % name)


def escape(message):
    """Message-box text: commas and semicolons separate messages."""
    return message.replace(",", " \\,").replace(";", " \\;")
