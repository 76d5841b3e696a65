"""An object's controls as its bang listing gives them, and the words the help
patches print about each."""


def parse_listing(lines):
    """Bang listing lines into dicts: kind, path, init, min, max, step."""
    controls = []
    for line in lines:
        kind, path, value, init, low, high, step = line.split()
        controls.append(dict(kind=kind, path=path, init=init, min=low, max=high, step=step))
    return controls


def short_names(controls):
    """The fewest last path components that name each control alone."""
    names = []
    for control in controls:
        parts = control["path"].strip("/").split("/")
        for n in range(1, len(parts) + 1):
            candidate = "/".join(parts[-n:])
            if sum(1 for other in controls
                   if ("/" + other["path"].strip("/")).endswith("/" + candidate)) == 1:
                break
        names.append(candidate)
    return names


def meaning(entry, short):
    return entry["controls"].get(short.split("/")[-1], "")


def reference_line(control, what):
    """Path, range, step, default and meaning, as [pd reference] lists them."""
    return "%s - %s to %s, step %s, default %s: %s" % (
        control["path"], control["min"], control["max"], control["step"], control["init"],
        what)


def is_logarithmic(control):
    """A slider over two or more decades, starting above zero, moves
    logarithmically (frequencies, Q, window lengths) so that every decade
    gets its share of the slider."""
    low, high = float(control["min"]), float(control["max"])
    return 0 < low and 100 <= high / low <= 1e5
