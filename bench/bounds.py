"""Microbenchmarks, and the lower bound of each processor made of their unit costs."""

import json
import os
import subprocess

from objects import BLOCK

# The lower bound of each processor per sample: its libm calls (per-block
# calls count 1/64) at the cost micro_libm measures, plus the latency of
# the recursion that no reordering can shorten, as a list of dependent
# operations (add, mul, max), timed as one chain (micro_libm's chain_<ops>:
# a multiply's result passed to an add can take longer than the two timed
# apart). Independent channels and strings run side by side, so a chain
# counts once.
B = 1.0 / BLOCK
# The wah's coefficient law: exp2f for powf(2, x) and powf(4, x), identical
# for every float (proofs/libm_identities.cpp), and cosf, all three as
# zelta's own inline functions (core/math/, the same bits as glibc's, for
# every float), counted at their own cost (own_*). Envquack and Vocaglide,
# whose law runs every sample, compute it four positions at a time with
# exp2f4 and cosf4 (exp2f4_lane, cosf4_lane): the bound still counts the
# single-value functions, and those two wahs come in under their bound by
# what the lanes save.
LAW = {"own_exp2f": 2, "own_exp2f_4": 1, "own_cosf": 1}
LOWER_BOUNDS = {
    "Monorepeat": ({}, [], "none shorter than the echo: a sample waits for one written 300 ms before"),
    "Duorepeat": ({}, [], "none shorter than the echo"),
    "Glidetap": ({}, ["mul", "add"], "smoothed delay 0.999 s + a"),
    "Tonewarp": ({"own_exp2f": B}, ["add"],
                 "tap position p + step, wrapped into the window without fmodf in range"),
    "Roomwash": ({}, ["mul", "add"], "each comb's damping low-pass: keep c + damping d"),
    "Treadquack": ({k: v * B for k, v in LAW.items()}, ["mul", "add", "add"],
                   "resonator g x - (a2 m2 + a1 m1), law once per block"),
    "Duoquack": ({k: v * B for k, v in LAW.items()}, ["mul", "add", "add"],
                 "resonator, law once per block"),
    "Envquack": (dict(LAW), ["mul", "add", "add"], "resonator g x - a1 m1 - a2 m2, law per sample (by exp2f4 and cosf4)"),
    "Vocaglide": (dict(LAW, own_sincosf=B), ["mul", "add", "add"],
                  "resonator, law per sample (by exp2f4 and cosf4)"),
    # At settled controls the calls on them are reused; with the envelope
    # above 1 / Factor (the benchmark's noise) the curve is 1 and needs no
    # call, so sqrtf is the one call per sample (below it, sinf and powf join).
    "Dynaquad": ({"sqrtf_envelope": 1}, ["mul", "add", "max"],
                 "peak follower max((1 - kr) l + kr p, l); settled controls"),
    "Mufflor": ({"own_sincosf": B}, ["mul", "add", "mul", "add"],
                "x - (a2 v2 + a1 v1) r: one multiply more than biquad~"),
    "Trebletilt": ({"own_pow10f": B, "own_sincosf": B, "sqrtf_envelope": B}, ["mul", "add", "mul", "add"],
                   "x - (a1 v1 + a2 v2) r: one multiply more than biquad~"),
    "Basstilt": ({"own_pow10f": B, "own_sincosf": B, "sqrtf_envelope": B}, ["mul", "add", "mul", "add"],
                 "x - (a1 v1 + a2 v2) r: one multiply more than biquad~"),
    "Lyrion": ({}, ["max", "add", "add"], "pluck countdown (onset - step) + previous"),
    "Harp": ({}, ["max", "add", "add"], "pluck countdown (onset - step) + previous"),
    "Selfstrum": ({}, ["max", "add", "add"],
                  "pluck countdown (onset - step) + previous; the step clock divides only at a wrap"),
}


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


# With every control moving, a bound differs only where a call was saved by
# settled controls: Dynaquad's smoothed controls change every sample, so its
# two time coefficients, the threshold's power of ten, the exponent's two
# logarithms and sine, and the curve's sine are needed every sample (the gain's
# powf only below the knee, so the bound leaves it out). Every other
# processor's calls are per block or per sample at rest already.
LOWER_BOUNDS_MOVING = dict(LOWER_BOUNDS, Dynaquad=(
    {"own_expf": 2, "own_pow10f": 1, "own_logf": 2, "own_sinf": 2, "sqrtf_envelope": 1},
    ["mul", "add", "max"], "peak follower; every smoothed control moving"))


def bound_units(name, bounds=LOWER_BOUNDS):
    """The micro_libm benchmarks the lower bound of name is made of."""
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

