#!/usr/bin/env python3
"""Draws the pictures of docs/objects.md from measurements of the real
externals, run in Pd (batch mode) through tools/zeltapd: impulse
responses, magnitude responses, a compander curve measured with steady sines,
spectrograms and waveforms. Nothing is drawn from a formula, so the pictures
stay true to the code.

    ./build.sh docs                       (builds, then runs this script)
    ZELTA_LIBRARY=build/zelta python3 docs/make_pictures.py [name ...]

Needs gnuplot (Debian package gnuplot-nox) and sox. Each picture is
docs/<name>.png, the object's name in lower case. The drawings live in
docs/pictures/, one module per processor family of objects.json.
"""

import importlib
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tools"))
import zeltapd  # noqa: E402


def pictures():
    """The drawing of every object, in the list's order, from the module of
    docs/pictures/ named after its family."""
    drawings = {}
    for o in zeltapd.objects():
        family = importlib.import_module("pictures." + o.family)
        if o.name not in family.PICTURES:
            raise SystemExit("docs/pictures/%s.py draws no picture of %s" % (o.family, o.pd))
        drawings[o.pd] = family.PICTURES[o.name]
    return drawings


def main():
    for tool in ("gnuplot", "sox"):
        if not shutil.which(tool):
            raise SystemExit("%s is missing (apt-get install gnuplot-nox sox)" % tool)
    drawings = pictures()
    wanted = [n if n.endswith("~") else n + "~" for n in sys.argv[1:]] or sorted(drawings)
    for name in wanted:
        drawings[name]()


if __name__ == "__main__":
    main()
