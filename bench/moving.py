"""The benchmarks with every control moving: the controls each object lists,
their sweeps, the peers that follow the same messages, and the slowest block
of a long run against the median block."""

import os
import re
import statistics
import subprocess

from bounds import LOWER_BOUNDS_MOVING, bound_units, lower_bound, unit_costs
from objects import OBJECTS, log
from pdrun import time_group


# Each object's peers for the moving runs ("moving_peers" in objects.json):
# abstractions of bench/peers/moving/, the at-rest peers with a left inlet
# that takes the object's own control messages ("Freq 1200") and moves what a
# Pd user would connect to that control. Controls without a counterpart in a
# peer move the object only (the object does that work; the peer has none to
# do). Two at-rest peers have no moving form: Glidetap~'s two-tap line~ patch
# (a cross-fade per block is not what a user patches; bench/glide.py times
# Glidetap~ gliding against it at rest) and iemlib's hml_shelf~ (biquad~
# stands for the shelves).
MOVING_PEERS = {o.name: [(p.box, p.what, p.channels) for p in o.moving_peers] for o in OBJECTS}

# The sweeps: control k of an object runs from its minimum to its maximum and
# back over PERIOD / (k + 1) blocks (4 s, 2 s, 1.3 s, ... at 48 kHz), so that
# every period of PERIOD blocks repeats exactly the same control values.
PERIOD = 3000
# Long runs for the slowest block: a first period to settle, then PERIODS.
PERIODS = 6


def controls(command, workdir, name):
    """The controls of a zelta object as its bang listing gives them:
    (last path component, minimum, maximum), in registry order."""
    path = os.path.join(workdir, "controls-%s.pd" % name)
    with open(path, "w") as f:
        f.write("#N canvas 0 0 400 300 12;\n#X obj 10 10 loadbang;\n#X obj 10 40 %s~;\n"
                "#X obj 10 70 print control;\n#X msg 10 100 \\; pd quit;\n"
                "#X connect 0 0 1 0;\n#X connect 1 0 2 0;\n#X connect 0 0 3 0;\n" % name)
    output = subprocess.run(command + ["-open", path], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, cwd=workdir).stdout.decode("utf-8", "replace")
    found = []
    for line in output.splitlines():
        # control: hslider /Mufflor/Freq 1000 1000 100 10000 1
        match = re.match(r"control: \w+ (\S+) \S+ \S+ (\S+) (\S+) \S+$", line.strip())
        if match:
            found.append((match.group(1).rsplit("/", 1)[1], float(match.group(2)),
                          float(match.group(3))))
    selectors = [c[0] for c in found]
    if not found or len(set(selectors)) != len(selectors):
        raise RuntimeError("no distinct controls listed for %s:\n%s" % (name, output))
    return found


def sweeps(listed):
    """(selector, low, high, period in blocks) for each control."""
    return tuple((selector, low, high, PERIOD // (k + 1))
                 for k, (selector, low, high) in enumerate(listed))


def long_run_ticks():
    return PERIOD * (PERIODS + 1)


def block_figures(times):
    """The slowest and the median block of a long run. Every period repeats the
    same control values, so each block of a period is timed PERIODS times; the
    least of those is that block's cost with the machine's interruptions
    (another process, the hypervisor) left out, as no interruption hits the
    same block of every period. The slowest block is the greatest of these
    per-block least times, against their median. The raw figures (the slowest
    of all blocks) are kept beside them."""
    body = times[PERIOD:PERIOD * (PERIODS + 1)]
    periods = [body[k * PERIOD:(k + 1) * PERIOD] for k in range(PERIODS)]
    least = [min(p[i] for p in periods) for i in range(PERIOD)]
    median = statistics.median(least)
    return {"median_block_ns": median, "slowest_block_ns": max(least),
            "slowest_ratio": max(least) / median,
            "raw_slowest_ratio": max(body) / statistics.median(body),
            "slowest_at": least.index(max(least))}



def run_moving(runner, pairs, rounds, target, micro, build_dir, available):
    """Every object beside its moving peers, all with every control moving, in
    interleaved rounds as at rest; then one long run of each for the slowest
    block. Returns the rows of the moving table."""
    rows = []
    for name, _ in pairs:
        peers = MOVING_PEERS.get(name, [])
        if not available(name) or not peers:
            continue
        moving = sweeps(controls(runner.command, runner.workdir, name))
        probe = None
        units = bound_units(name, LOWER_BOUNDS_MOVING)
        if units and all(u in micro for u in units):
            probe = lambda name=name, units=units: lower_bound(
                name, unit_costs(build_dir, units), LOWER_BOUNDS_MOVING)
        subjects, samples, bounds = time_group(runner, name, peers, rounds, target, probe=probe,
                                               moving=moving)
        blocks = [block_figures(runner.block_times(s, long_run_ticks())) for s in subjects]
        zelta = statistics.median(samples[0])
        times_bound = bound = None
        if bounds and sum(bounds[0]) > 0:
            bound = statistics.median([b[0] + b[1] for b in bounds])
            times_bound = statistics.median([z / (b[0] + b[1]) for z, b in zip(samples[0], bounds)])
        for k, (box, text, per) in enumerate(peers):
            ratio = statistics.median([a / (b / per) for a, b in zip(samples[0], samples[k + 1])])
            rows.append({
                "object": name, "peer_text": text, "peer_label": box,
                "zelta_ns": zelta, "peer_ns": statistics.median(samples[k + 1]) / per,
                "ratio": ratio, "bound": bound, "times_bound": times_bound,
                "micro_ns": micro.get(name + "_moving"),
                "zelta_blocks": blocks[0], "peer_blocks": blocks[k + 1],
                "zelta_rounds": samples[0], "peer_rounds": [s / per for s in samples[k + 1]],
                "controls": [list(m) for m in moving],
            })
            log("  %s~ moving %.2f ns/sample; %s %.2f (ratio %.2f)%s; slowest block %.2f × median"
                " (peer %.2f)" % (name, zelta, box, rows[-1]["peer_ns"], ratio,
                                   "; %.2f × bound" % times_bound if times_bound else "",
                                   blocks[0]["slowest_ratio"], blocks[k + 1]["slowest_ratio"]))
    return rows
