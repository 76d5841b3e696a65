"""Glidetap~ gliding: its Delay swept as a chorus, flanger or tape wobble
sweeps it, against the two-tap peer at rest and against its lower bound.

Delay runs on a sawtooth from 50 to 150 ms over 97 blocks, a new message
every block (the message is part of the cost), Feedback 0 and every other
control at its default. The smoothed delay never settles, so the taps
cross-fade nearly all the time. The peer is the at-rest two-tap patch
(peer-glide-taps~): a user's patch of delread~ taps and line~ has no
cheaper way to glide."""

import statistics

from bounds import LOWER_BOUNDS_MOVING, bound_units, lower_bound, unit_costs
from objects import log
from pdrun import subject_key, time_subjects

GLIDE = (("Delay", 50.0, 150.0, 97, "saw"),)
PEER = ("peer-glide-taps~", "two delread~ taps cross-faded by line~, at rest")
TARGET = 1.3  # × the peer at rest


def run_glide(runner, rounds, target, micro, build_dir):
    """The glide row: ns per sample of each, their per-round ratio, the
    per-round ratio to the bound, and the rounds themselves for the spread."""
    gliding = ("Glidetap~", True, 1, [], False, GLIDE)
    peer = runner.subject(PEER[0], False)
    units = bound_units("Glidetap", LOWER_BOUNDS_MOVING)
    probe = None
    if units and all(u in micro for u in units):
        probe = lambda: lower_bound("Glidetap", unit_costs(build_dir, units), LOWER_BOUNDS_MOVING)
    samples, bounds = time_subjects(runner, [gliding, peer], rounds, target, probe)
    ratios = [a / b for a, b in zip(samples[0], samples[1])]
    row = {"object": "Glidetap", "peer_text": PEER[1], "peer_label": PEER[0],
           "zelta_ns": statistics.median(samples[0]), "peer_ns": statistics.median(samples[1]),
           "ratio": statistics.median(ratios), "ratio_rounds": ratios,
           "zelta_rounds": samples[0], "peer_rounds": samples[1],
           "micro_ns": micro.get("Glidetap_glide"), "target": TARGET,
           "bound": None, "times_bound": None, "times_bound_rounds": None}
    if bounds and sum(bounds[0]) > 0:
        row["bound"] = statistics.median([b[0] + b[1] for b in bounds])
        row["times_bound_rounds"] = [z / (b[0] + b[1]) for z, b in zip(samples[0], bounds)]
        row["times_bound"] = statistics.median(row["times_bound_rounds"])
    log("  %s gliding %.2f ns/sample; %s at rest %.2f (ratio %.2f, rounds %.2f–%.2f)%s" % (
        subject_key(gliding), row["zelta_ns"], PEER[0], row["peer_ns"], row["ratio"],
        min(ratios), max(ratios),
        "; %.2f × bound" % row["times_bound"] if row["times_bound"] else ""))
    return row
