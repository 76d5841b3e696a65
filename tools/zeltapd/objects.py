"""The objects of the library as objects.json lists them."""

import json
import os

from .pd import ROOT

LIST = os.path.join(ROOT, "objects.json")


class Peer:
    """What a Pd user would patch instead, for the benchmarks."""

    def __init__(self, entry):
        self.box = entry["box"]            # object box text
        self.what = entry["what"]          # what it is, for the report
        self.channels = entry["channels"]  # channels of work per channel of ours
        self.inputs = entry["inputs"]      # signal inlets


class Bound:
    """The benchmarks' lower bound of a processor per sample: the maths calls
    it makes per sample and per block ({benchmark: count}), the chain of
    dependent operations no reordering shortens, and why."""

    def __init__(self, entry):
        self.per_sample = dict(entry.get("per_sample", {}))
        self.per_block = dict(entry.get("per_block", {}))
        self.chain = list(entry.get("chain", []))
        self.why = entry.get("why", "")


class Object:
    """One object: name (the processor class, "Monorepeat"), pd (the Pd
    class, "Monorepeat~"), family, about, inputs, outputs (audio channels),
    play (the unit suites' control program, or None), test_settings
    (messages sent before audio starts) and test_moves ((sample time,
    message) pairs while it runs) for the generic end-to-end suites,
    bench_settings ((selector, value) pairs), peers, moving_peers (peers
    that follow moving controls), bound and bound_moving (Bound, or None;
    bound_moving is bound unless the list gives one of its own)."""

    def __init__(self, entry):
        self.name = entry["name"]
        self.pd = self.name + "~"
        self.family = entry["family"]
        self.about = entry["about"]
        self.inputs = entry["inputs"]
        self.outputs = entry["outputs"]
        self.play = entry.get("play")
        test = entry.get("test", {})
        self.test_settings = list(test.get("settings", []))
        self.test_moves = [tuple(move) for move in test.get("moves", [])]
        bench = entry.get("bench", {})
        self.bench_settings = [tuple(pair) for pair in bench.get("settings", [])]
        self.peers = [Peer(p) for p in bench.get("peers", [])]
        self.moving_peers = [Peer(dict(p, inputs=self.inputs))
                             for p in bench.get("moving_peers", [])]
        self.bound = Bound(bench["bound"]) if "bound" in bench else None
        self.bound_moving = Bound(bench["bound_moving"]) if "bound_moving" in bench else self.bound

    def __repr__(self):
        return "Object(%s)" % self.name


_objects = None


def objects():
    """Every object, in the list's order."""
    global _objects
    if _objects is None:
        with open(LIST) as f:
            _objects = [Object(entry) for entry in json.load(f)["objects"]]
    return list(_objects)


def object_named(name):
    """The object called name, with or without the "~" of its Pd class."""
    bare = name[:-1] if name.endswith("~") else name
    for candidate in objects():
        if candidate.name == bare:
            return candidate
    raise KeyError("no object %s in %s" % (name, LIST))
