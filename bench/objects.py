"""The objects benchmarked, their peers and the settings they run at, from
objects.json (the one list of the objects, read through tools/zeltapd)."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import zeltapd  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
BENCH = os.path.join(ROOT, "bench")
RATE = 48000
BLOCK = 64
TICK_MS = 1000.0 * BLOCK / RATE

OBJECTS = zeltapd.objects()
PD = zeltapd.PD  # the Pd binary of the tests: ZELTA_PD, or pd on the PATH
# Every object with its peers: (peer box, what it is, channels of work the
# peer does per channel of the object's). freeverb~ is stereo, so its cost
# is halved to compare per channel.
PAIRS = [(o.name, [(p.box, p.what, p.channels) for p in o.peers]) for o in OBJECTS]

# The binding's own cost: a do-nothing processor beside one vanilla [*~].
# It is timed twice: as a patch leaves it, its main inlet open, and with the
# main inlet fed like [*~]'s left inlet. An open signal inlet makes Pd fill
# a vector for it every block (zero_perf8), whatever the object: that is
# Pd's cost, not the binding's, and the second timing leaves it out.
BINDING = ("Nulltest", [("*~ 0.5", "vanilla *~", 1)])
FED = " (main inlet fed)"  # marks the second timing's subject

# Signal inlets of each zelta object (after the message inlet), and of each peer.
INPUTS = {o.name: o.inputs for o in OBJECTS}
PEER_INPUTS = {p.box: p.inputs for o in OBJECTS for p in o.peers}

FAMILY_OF = {o.name: o.family for o in OBJECTS}


def read_settings():
    """The control messages each object gets first: (selector, value) pairs."""
    return {o.name: [(selector, "%g" % value) for selector, value in o.bench_settings]
            for o in OBJECTS}


def log(*words):
    print(*words, flush=True)
