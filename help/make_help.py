#!/usr/bin/env python3
"""Writes help/<Name>~-help.pd, the help patch Pd opens on right-click → Help,
for every zelta object.

The controls (paths, defaults, ranges, steps) are read from the real objects'
bang listing, so build the externals first:

    python3 help/make_help.py [Name~ ...]   (ZELTA_LIBRARY: another build's zelta/)

All sixteen patches share one layout, in the style of Pd's reference help:
title and summary, a playable example (a slider and number box per control,
an audio source built from vanilla objects, the object and vanilla's
[output~]) that is heard at work as soon as DSP is on, how to play it and
what may surprise, then [pd reference] (what each control does),
[pd messages] and [pd multichannel]. The modules beside this one hold the parts:
objects.py the words per object, sources.py the audio sources, layout.py
the main window, subpatches.py the subpatches, canvas.py the patch text.

It also writes packaging/library/zelta-objects.pd, the library folder's
index of all sixteen objects (index.py).
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tools"))
import zeltapd  # noqa: E402
from controls import parse_listing, short_names  # noqa: E402
from index import index  # noqa: E402
from layout import build  # noqa: E402
from objects import OBJECTS  # noqa: E402


def version():
    with open(os.path.join(ROOT, "VERSION")) as f:
        return f.read().strip()


def text_of(listed):
    """The help patch of an object of objects.json, as Pd file text."""
    entry = dict(OBJECTS[listed.name], title=listed.about)
    if (len(entry.get("inputs", [])), len(entry["outputs"])) != (listed.inputs, listed.outputs):
        raise SystemExit("%s: objects.py describes other inlets or outlets than objects.json "
                         "lists" % listed.pd)
    lines = zeltapd.listing(listed.pd)
    if not lines:
        raise SystemExit("%s listed no controls: is %s built?" % (listed.pd, zeltapd.LIBRARY))
    controls = parse_listing(lines)
    return build(listed.name, entry, controls, short_names(controls), version()).text_file()


INDEX = os.path.join(ROOT, "packaging", "library", "zelta-objects.pd")


def index_text():
    """The library folder's index patch, as Pd file text."""
    return index(zeltapd.objects(), version()).text_file()


def main():
    only = sys.argv[1:]
    if not only:
        with open(INDEX, "w") as f:
            f.write(index_text())
        print("wrote", os.path.relpath(INDEX, ROOT))
    for listed in zeltapd.objects():
        if only and listed.pd not in only and listed.name not in only:
            continue
        path = os.path.join(HERE, listed.pd + "-help.pd")
        with open(path, "w") as f:
            f.write(text_of(listed))
        print("wrote", os.path.relpath(path, ROOT))


if __name__ == "__main__":
    main()
