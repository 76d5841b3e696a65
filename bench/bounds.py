"""Microbenchmarks, and the lower bound of each processor made of their unit costs."""

import json
import os
import subprocess

from objects import BLOCK, OBJECTS

# The lower bound of each processor per sample, from its "bound" in
# objects.json: its libm calls (per-block calls count 1/64) at the cost
# micro_libm measures, plus the latency of the recursion that no reordering
# can shorten, as a list of dependent operations (add, mul, max), timed as one
# chain (micro_libm's chain_<ops>: a multiply's result passed to an add can
# take longer than the two timed apart). Independent channels and strings run
# side by side, so a chain counts once.
#
# The wahs' coefficient law is exp2f for powf(2, x) and powf(4, x), identical
# for every float (proofs/libm_identities.cpp), and cosf, all three as
# zelta's own inline functions (core/math/, the same bits as glibc's, for
# every float), counted at their own cost (own_*). The wahs whose law runs
# every sample compute it four positions at a time with exp2f4 and cosf4
# (exp2f4_lane, cosf4_lane): the bound still counts the single-value
# functions, and those wahs come in under their bound by what the lanes save.
#
# At settled controls Dynaquad reuses the calls on them; with the envelope
# above 1 / Factor (the benchmark's noise) the curve is 1 and needs no call,
# so sqrtf is its one call per sample (below it, sinf and powf join). With
# every control moving ("bound_moving"), its smoothed controls change every
# sample, so its two time coefficients, the threshold's power of ten, the
# exponent's two logarithms and sine, and the curve's sine are needed every
# sample (the gain's powf only below the knee, so the bound leaves it out).
# Every other processor's calls are per block or per sample at rest already.
B = 1.0 / BLOCK


def as_bound(bound):
    """(calls {benchmark: calls per sample}, chain, why) of an objects.json bound."""
    calls = dict(bound.per_sample)
    for call, count in bound.per_block.items():
        calls[call] = calls.get(call, 0) + count * B
    return calls, bound.chain, bound.why


LOWER_BOUNDS = {o.name: as_bound(o.bound) for o in OBJECTS if o.bound}
LOWER_BOUNDS_MOVING = {o.name: as_bound(o.bound_moving) for o in OBJECTS if o.bound_moving}


def chain_unit(chain):
    """The micro_libm benchmark that times this chain of operations."""
    return "chain_" + "_".join(chain)


def run_micro(build_dir, target, quick):
    binary = os.path.join(build_dir, "bench-micro", target)
    if not os.path.exists(binary):
        return {}
    command = [binary, "--benchmark_format=json", "--benchmark_min_time=%s" % (0.05 if quick else 0.2),
               "--benchmark_repetitions=%d" % (1 if quick else 5)]
    data = json.loads(subprocess.run(command, stdout=subprocess.PIPE, check=True).stdout)
    values = {}
    for entry in data["benchmarks"]:
        if entry.get("run_type") == "aggregate" and entry.get("aggregate_name") != "median":
            continue
        name = entry.get("run_name", entry["name"])
        for counter in ("ns_per_sample", "ns_per_call", "ns_per_op", "ns_per_block"):
            if counter in entry:
                values[name] = entry[counter] * 1e9
    return values


def bound_units(name, bounds=LOWER_BOUNDS):
    """The micro_libm benchmarks the lower bound of name is made of (none
    for an object objects.json gives no bound)."""
    if name not in bounds:
        return []
    calls, chain, _ = bounds[name]
    return sorted(set(calls) | ({chain_unit(chain)} if chain else set()))


def unit_costs(build_dir, names):
    """A short micro_libm run of just these unit costs."""
    binary = os.path.join(build_dir, "bench-micro", "micro_libm")
    command = [binary, "--benchmark_format=json", "--benchmark_min_time=0.05",
               "--benchmark_filter=^(%s)$" % "|".join(names)]
    data = json.loads(subprocess.run(command, stdout=subprocess.PIPE, check=True).stdout)
    return {e["name"]: (e.get("ns_per_call") or e.get("ns_per_op")) * 1e9 for e in data["benchmarks"]}


def lower_bound(name, costs, bounds=LOWER_BOUNDS):
    calls, chain, _ = bounds[name]
    libm = sum(count * costs[call] for call, count in calls.items())
    latency = costs[chain_unit(chain)] if chain else 0.0
    return libm, latency

