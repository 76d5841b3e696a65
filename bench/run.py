#!/usr/bin/env python3
"""Benchmarks of the zelta externals beside what a Pd user would patch instead.

    python3 bench/run.py            build into build-bench/, run everything,
                                    write docs/performance.md and its chart
    python3 bench/run.py --quick    fewer rounds and shorter runs (a smoke test)

Four kinds of figure, all for 48000 Hz and 64-sample blocks:

1. Pd: for every object and each of its peers (bench/peers/*.pd and Debian
   externals), K instances in one batch-mode patch fed by noise~. The CPU
   time of the pd process (user + system, from wait4) of a run with the
   instances switched on, minus that of the same patch with them switched
   off by switch~ (an empty DSP patch with the same loading and creation),
   divided by K and by the samples computed. Object and peers are run in
   interleaved rounds (A B A B ...); the table gives the median of each and
   the median of the per-round ratios.
2. callgrind: instructions per instance per sample of the same patches,
   from two run lengths, so start-up cancels, less the empty patch.
3. Google Benchmark (build-bench/bench-micro/): each processor's compute
   alone, the binding's perform routine with a do-nothing processor, and
   the libm calls and operation latencies the lower bounds are made of.
4. The lower bound of each processor: its libm calls at their measured
   cost plus the latency of its recursive dependency chain (LOWER_BOUNDS).
"""

import argparse
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import itertools
import time
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
BENCH = os.path.join(ROOT, "bench")
RATE = 48000
BLOCK = 64
TICK_MS = 1000.0 * BLOCK / RATE

# Every object with its peers: (peer box, what it is, channels of work the
# peer does per channel of the object's). freeverb~ is stereo, so its cost
# is halved to compare per channel.
PAIRS = [
    ("Monorepeat", [("peer-echo~", "delwrite~/delread~ feedback loop", 1)]),
    ("Duorepeat", [("peer-echo-stereo~", "a delwrite~/delread~ loop per channel", 1)]),
    ("Glidetap", [("peer-glide-taps~", "two delread~ taps cross-faded by line~", 1),
                  ("peer-glide-vd~", "vd~ with a lop~-smoothed delay", 1)]),
    ("Tonewarp", [("peer-pitchshift~", "G09 two-head pitch shifter, stereo", 1)]),
    ("Roomwash", [("freeverb~", "freeverb~ (pd-freeverb), per channel", 2)]),
    ("Treadquack", [("peer-lores~", "cyclone lores~", 1), ("peer-vcf~", "vcf~", 1)]),
    ("Duoquack", [("peer-lores-stereo~", "cyclone lores~ per channel", 1),
                  ("peer-vcf-stereo~", "vcf~ per channel", 1)]),
    ("Envquack", [("peer-envwah~", "abs~/lop~ follower, expr~ laws, vcf~", 1),
                  ("peer-vcf~", "vcf~", 1)]),
    ("Vocaglide", [("peer-sweepwah~", "osc~, expr~ laws, vcf~", 1), ("peer-vcf~", "vcf~", 1)]),
    ("Dynaquad", [("peer-hilbert-compander~", "hilbert~, expr~ magnitude, lop~, expr~ gain", 1)]),
    ("Mufflor", [("peer-lowpass-biquad~", "biquad~, cookbook low-pass", 1),
                 ("lp2~ 1000 2", "iemlib lp2~", 1)]),
    ("Trebletilt", [("peer-highshelf-biquad~", "biquad~, cookbook high shelf", 1),
                    ("hml_shelf~ 0 100 0 3000 6 0", "iemlib hml_shelf~", 1)]),
    ("Basstilt", [("peer-lowshelf-biquad~", "biquad~, cookbook low shelf", 1),
                  ("hml_shelf~ 6 200 0 15000 0 0", "iemlib hml_shelf~", 1)]),
    ("Lyrion", [("peer-harp~", "8 Karplus-Strong strings of delwrite~/delread~", 1)]),
    ("Harp", [("peer-harp~", "8 Karplus-Strong strings of delwrite~/delread~", 1)]),
    ("Selfstrum", [("peer-selfstrum~", "4 Karplus-Strong strings and a step clock", 1)]),
]
# The binding's own cost: a do-nothing processor beside one vanilla [*~].
# It is timed twice: as a patch leaves it, its main inlet open, and with the
# main inlet fed like [*~]'s left inlet. An open signal inlet makes Pd fill
# a vector for it every block (zero_perf8), whatever the object: that is
# Pd's cost, not the binding's, and the second timing leaves it out.
BINDING = ("Nulltest", [("*~ 0.5", "vanilla *~", 1)])
FED = " (main inlet fed)"  # marks the second timing's subject

# Signal inlets of each zelta object (after the message inlet).
INPUTS = {"Lyrion": 0, "Harp": 0, "Duorepeat": 2, "Tonewarp": 2, "Duoquack": 2}
# Signal inlets of each peer.
PEER_INPUTS = {"peer-harp~": 0, "peer-echo-stereo~": 2, "peer-pitchshift~": 2, "freeverb~": 2,
               "peer-lores-stereo~": 2, "peer-vcf-stereo~": 2}

FAMILY_OF = {"Monorepeat": "delays", "Duorepeat": "delays", "Glidetap": "delays",
             "Tonewarp": "pitch", "Roomwash": "reverb", "Treadquack": "wah", "Duoquack": "wah",
             "Envquack": "wah", "Vocaglide": "wah", "Dynaquad": "dynamics", "Mufflor": "filters",
             "Trebletilt": "filters", "Basstilt": "filters", "Lyrion": "strings",
             "Harp": "strings", "Selfstrum": "strings"}

# The lower bound of each processor per sample: its libm calls (per-block
# calls count 1/64) at the cost micro_libm measures, plus the latency of
# the recursion that no reordering can shorten, as a list of dependent
# operations (add, mul, max; noise = one step of the strings' generator;
# modulo = an integer remainder by a run-time divisor). Independent channels and strings run
# side by side, so a chain counts once.
B = 1.0 / BLOCK
# The wah's coefficient law: exp2f for powf(2, x) and powf(4, x), identical
# for every float (proofs/libm_identities.cpp), the cheapest libm
# calls that give the law's bits, and cosf. Envquack and Vocaglide, whose
# law runs every sample, compute it four positions at a time with exp2f4
# and cosf4 (the bits of exp2f and cosf again, for every float, at a
# fraction of a call: exp2f4_lane, cosf4_lane): not libm calls, so the bound
# still counts the calls, and those two wahs come in under their bound by
# what the lanes save.
LAW = {"exp2f_exp2": 2, "exp2f_4": 1, "cosf_angle": 1}
LOWER_BOUNDS = {
    "Monorepeat": ({}, [], "none shorter than the echo: a sample waits for one written 300 ms before"),
    "Duorepeat": ({}, [], "none shorter than the echo"),
    "Glidetap": ({}, ["mul", "add"], "smoothed delay 0.999 s + a"),
    "Tonewarp": ({"powf_exp2": B}, ["add"],
                 "tap position p + step, wrapped into the window without fmodf in range"),
    "Roomwash": ({}, ["mul", "add"], "each comb's damping low-pass: keep c + damping d"),
    "Treadquack": ({k: v * B for k, v in LAW.items()}, ["mul", "add", "add"],
                   "resonator g x - (a2 m2 + a1 m1), law once per block"),
    "Duoquack": ({k: v * B for k, v in LAW.items()}, ["mul", "add", "add"],
                 "resonator, law once per block"),
    "Envquack": (dict(LAW), ["mul", "add", "add"], "resonator g x - a1 m1 - a2 m2, law per sample (by exp2f4 and cosf4)"),
    "Vocaglide": (dict(LAW, sincosf_angle=B), ["mul", "add", "add"],
                  "resonator, law per sample (by exp2f4 and cosf4)"),
    # At settled controls the calls on them are reused; with the envelope
    # above 1 / Factor (the benchmark's noise) the curve is 1 and needs no
    # call, so sqrtf is the one call per sample (below it, sinf and powf join).
    "Dynaquad": ({"sqrtf_envelope": 1}, ["mul", "add", "max"],
                 "peak follower max((1 - kr) l + kr p, l); settled controls"),
    "Mufflor": ({"sincosf_angle": B}, ["mul", "add", "mul", "add"],
                "x - (a2 v2 + a1 v1) r: one multiply more than biquad~"),
    "Trebletilt": ({"powf_10": B, "sincosf_angle": B, "sqrtf_envelope": B}, ["mul", "add", "mul", "add"],
                   "x - (a1 v1 + a2 v2) r: one multiply more than biquad~"),
    "Basstilt": ({"powf_10": B, "sincosf_angle": B, "sqrtf_envelope": B}, ["mul", "add", "mul", "add"],
                 "x - (a1 v1 + a2 v2) r: one multiply more than biquad~"),
    "Lyrion": ({}, ["max", "add", "add"], "pluck countdown (onset - step) + previous"),
    "Harp": ({}, ["max", "add", "add"], "pluck countdown (onset - step) + previous"),
    "Selfstrum": ({}, ["max", "add", "add"],
                  "pluck countdown (onset - step) + previous; the step clock divides only at a wrap"),
}
OPERATIONS = {"add": "latency_add", "mul": "latency_mul", "max": "latency_max",
              "noise": "latency_noise", "modulo": "latency_modulo"}


def log(*words):
    print(*words, flush=True)


# ---------------------------------------------------------------- building

def build(build_dir, names):
    """Configures build_dir and builds each needed target on its own, so that
    one that fails (another engineer's work in progress) skips only itself."""
    subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                    "-DZELTA_BENCH=ON"], check=True, stdout=subprocess.DEVNULL)
    built = set()
    for target in ["%s_external" % n for n in names] + ["micro_%s" % f for f in
                                                          sorted(set(FAMILY_OF.values()))] + \
            ["micro_libm", "micro_binding"]:
        done = subprocess.run(["cmake", "--build", build_dir, "-j", "2",
                               "--target", target], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if done.returncode == 0:
            built.add(target)
        else:
            log("  (skipped: %s does not build)" % target)
    return built


# ---------------------------------------------------------------- Pd runs

class Patch:
    def __init__(self):
        self.lines, self.count = [], 0

    def add(self, kind, text):
        self.lines.append("#X %s %d %d %s;" % (kind, 10 + 160 * (self.count // 25),
                                                10 + 22 * (self.count % 25), text))
        self.count += 1
        return self.count - 1

    def connect(self, a, outlet, b, inlet):
        self.lines.append("#X connect %d %d %d %d;" % (a, outlet, b, inlet))


def bench_patch(box, zelta_object, inputs, settings, count, duration_ms, on, feed_main=False):
    """count instances of box in a subpatch with switch~, fed by noise~;
    switched on only when on is true. Quits after duration_ms of logical time.
    feed_main connects the signal to a zelta object's main inlet as well."""
    sub = Patch()
    inlet = sub.add("obj", "inlet~")
    switch = sub.add("obj", "switch~")
    receive = sub.add("obj", "r bench-switch")
    sub.connect(receive, 0, switch, 0)
    message = None
    trigger = sub.add("obj", "r bench-set")  # present always, so that the start message finds it
    if settings:
        message = sub.add("msg", " \\, ".join("%s %s" % pair for pair in settings))
        sub.connect(trigger, 0, message, 0)
    first = 1 if zelta_object else 0
    for _ in range(count):
        instance = sub.add("obj", box)
        if message is not None:
            sub.connect(message, 0, instance, 0)
        for c in range(inputs):
            sub.connect(inlet, 0, instance, first + c)
        if feed_main:
            sub.connect(inlet, 0, instance, 0)
    top = Patch()
    top.add("obj", "pd dut")  # the subpatch, written in its place below
    noise = top.add("obj", "noise~")
    top.connect(noise, 0, 0, 0)
    loadbang = top.add("obj", "loadbang")
    start = "; bench-set bang; %spd dsp 1" % ("bench-switch 1; " if on else "")
    go = top.add("msg", start.replace(";", " \\;"))
    top.connect(loadbang, 0, go, 0)
    stop = top.add("obj", "delay %s" % repr(duration_ms))
    top.connect(loadbang, 0, stop, 0)
    quit_ = top.add("msg", "\\; pd quit")
    top.connect(stop, 0, quit_, 0)
    sub_text = "#N canvas 0 0 600 600 dut 0;\n" + "\n".join(sub.lines) + "\n#X restore 10 10 pd dut;"
    return "#N canvas 0 0 800 600 12;\n" + "\n".join([sub_text] + top.lines[1:]) + "\n"


class Runner:
    def __init__(self, build_dir, count, workdir):
        self.count = count
        self.workdir = workdir
        extra = "/usr/lib/pd/extra"
        self.command = ["pd", "-nogui", "-batch", "-noprefs", "-noaudio", "-stderr", "-r", str(RATE),
                        "-path", os.path.join(build_dir, "zelta"),
                        "-path", os.path.join(build_dir, "bench-fixtures"),
                        "-path", os.path.join(BENCH, "peers"),
                        "-path", os.path.join(extra, "cyclone"), "-path", os.path.join(extra, "iemlib"),
                        "-lib", "iemlib"]
        self.settings = read_settings()
        self.serial = itertools.count()  # unique patch names, also across threads

    def patch_file(self, subject, ticks, on, count=None):
        name, zelta_object, inputs, settings, feed_main = subject
        path = os.path.join(self.workdir, "bench%d.pd" % next(self.serial))
        with open(path, "w") as f:
            f.write(bench_patch(name, zelta_object, inputs, settings, count or self.count,
                                ticks * TICK_MS, on, feed_main))
        return path

    def subject(self, box, zelta_object, feed_main=False):
        if zelta_object:
            return (box + "~", True, INPUTS.get(box, 1), self.settings.get(box, []), feed_main)
        # a peer: a vanilla object, an external or an abstraction of bench/peers/
        return (box, False, PEER_INPUTS.get(box, 1), [], False)

    def cpu(self, subject, ticks, on):
        """CPU seconds (user + system) of one pd run."""
        command = self.command + ["-open", self.patch_file(subject, ticks, on)]
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   cwd=self.workdir)
        output = process.stdout.read().decode("utf-8", "replace")
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        process.stdout.close()
        problems = [l for l in output.splitlines()
                    if "error" in l or "couldn't create" in l or "bad control" in l]
        if process.returncode != 0 or problems:
            raise RuntimeError("pd failed for %s:\n%s" % (subject[0], output))
        return usage.ru_utime + usage.ru_stime

    def per_sample(self, subject, ticks):
        """ns per instance per sample: the run switched on less switched off."""
        on = self.cpu(subject, ticks, True)
        off = self.cpu(subject, ticks, False)
        return (on - off) * 1e9 / (self.count * ticks * BLOCK)

    def instructions(self, subject, ticks, on=True):
        """Instructions callgrind counts in one whole pd run."""
        out = os.path.join(self.workdir, "callgrind.%d" % next(self.serial))
        command = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + self.command + [
            "-open", self.patch_file(subject, ticks, on, count=CALLGRIND_COUNT)]
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              cwd=self.workdir)
        if done.returncode != 0:
            raise RuntimeError("valgrind failed:\n" + done.stdout.decode("utf-8", "replace"))
        with open(out) as f:
            for line in f:
                if line.startswith("summary:") or line.startswith("totals:"):
                    return int(line.split()[1])
        raise RuntimeError("no totals in " + out)


CALLGRIND_COUNT = 4
CALLGRIND_TICKS = (600, 1200)  # 0.8 s and 1.6 s: the difference is past the settling


def read_settings():
    settings = {}
    with open(os.path.join(BENCH, "settings.txt")) as f:
        for line in f:
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            settings[words[0]] = list(zip(words[1::2], words[2::2]))
    return settings


def subject_key(subject):
    return subject[0] + (FED if subject[4] else "")


def time_group(runner, name, peers, rounds, target_s, extra=(), probe=None):
    """Interleaved rounds of the object, its peers and any extra subjects;
    returns per-subject lists of ns per sample, and the list of what probe()
    returned in each round, called right after the object's run (the unit
    costs of its lower bound, timed in the same minute as the object)."""
    subjects = [runner.subject(name, True)] + [
        runner.subject(box, False) for box, _, _ in peers] + list(extra)
    # Calibrate the run length so that each switched-on run costs about target_s.
    ticks = []
    for subject in subjects:
        cost = max(runner.per_sample(subject, 1500), 0.05)
        wanted = target_s * 1e9 / (cost * runner.count * BLOCK)
        ticks.append(int(min(max(wanted, 1500), 450000)))
    samples = [[] for _ in subjects]
    probed = []
    for _ in range(rounds):
        for k, subject in enumerate(subjects):
            samples[k].append(runner.per_sample(subject, ticks[k]))
            if k == 0 and probe is not None:
                probed.append(probe())
    return subjects, samples, probed


def count_group(runner, subjects, baseline):
    """callgrind instructions per instance per sample of each subject."""
    low, high = CALLGRIND_TICKS
    figures = []
    for subject in subjects:
        a = runner.instructions(subject, low)
        b = runner.instructions(subject, high)
        figures.append(((b - a) - baseline) / (CALLGRIND_COUNT * (high - low) * BLOCK))
    return figures


# ---------------------------------------------------------------- microbenchmarks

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


def bound_units(name):
    """The micro_libm benchmarks the lower bound of name is made of."""
    calls, chain, _ = LOWER_BOUNDS[name]
    return sorted(set(calls) | {OPERATIONS[op] for op in chain})


def unit_costs(build_dir, names):
    """A short micro_libm run of just these unit costs."""
    binary = os.path.join(build_dir, "bench-micro", "micro_libm")
    command = [binary, "--benchmark_format=json", "--benchmark_min_time=0.05",
               "--benchmark_filter=^(%s)$" % "|".join(names)]
    data = json.loads(subprocess.run(command, stdout=subprocess.PIPE, check=True).stdout)
    return {e["name"]: (e.get("ns_per_call") or e.get("ns_per_op")) * 1e9 for e in data["benchmarks"]}


def lower_bound(name, costs):
    calls, chain, _ = LOWER_BOUNDS[name]
    libm = sum(count * costs[call] for call, count in calls.items())
    latency = sum(costs[OPERATIONS[op]] for op in chain)
    return libm, latency


# ---------------------------------------------------------------- report

def machine():
    info = {}
    try:
        lscpu = subprocess.run(["lscpu"], stdout=subprocess.PIPE, text=True).stdout
        for key in ("Model name", "CPU(s)", "Thread(s) per core", "L1d cache", "L2 cache",
                    "L3 cache", "Hypervisor vendor"):
            match = re.search(r"^%s:\s*(.+)$" % re.escape(key), lscpu, re.M)
            if match:
                info[key] = match.group(1).strip()
    except OSError:
        pass
    info["Kernel"] = platform.release()
    pd = subprocess.run(["pd", "-version"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                        text=True).stdout.strip().splitlines()
    info["Pd"] = pd[0] if pd else "?"
    gxx = subprocess.run(["g++", "--version"], stdout=subprocess.PIPE, text=True).stdout.splitlines()
    info["Compiler"] = gxx[0] if gxx else "?"
    return info


def fmt(value, digits=1):
    if value is None:
        return "—"
    if abs(value) >= 100:
        return "%.0f" % value
    return ("%%.%df" % digits) % value


def write_report(results, doc_path, chart_path, data_dir):
    rows = results["rows"]
    lines = ["| object | peer | zelta ns/sample | peer ns/sample | ratio | zelta instr/sample | "
             "peer instr/sample | compute alone ns/sample | lower bound ns (libm + chain) | "
             "× bound | target | met |",
             "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|:-:|"]
    for r in rows:
        bound = r.get("bound")
        # The target: 0.8 x the peer, or 1.2 x the lower bound where that is
        # higher, each judged by the median of its per-round ratios (which
        # holds when the machine drifts).
        times_bound = r.get("times_bound")
        if times_bound is None and bound and r.get("zelta_ns") is not None:
            times_bound = r["zelta_ns"] / bound  # results saved before bounds were timed per round
        target_text, met = "—", "—"
        if r.get("peer_ns") is not None:
            by_bound = bound is not None and 1.2 * bound > 0.8 * r["peer_ns"]
            if by_bound:
                target_text = "1.2 × bound (%s ns)" % fmt(1.2 * bound, 2)
                if times_bound is not None:
                    met = "yes" if times_bound <= 1.2 else "no"
            else:
                target_text = "ratio 0.8"
                if r.get("ratio") is not None:
                    met = "yes" if r["ratio"] <= 0.8 else "no"
        bound_text = "—" if bound is None else "%s (%s + %s)" % (
            fmt(bound, 2), fmt(r["bound_libm"], 2), fmt(r["bound_chain"], 2))
        lines.append("| %s~ | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
            r["object"], r["peer_text"], fmt(r.get("zelta_ns"), 2), fmt(r.get("peer_ns"), 2),
            fmt(r.get("ratio"), 2), fmt(r.get("zelta_ir"), 0), fmt(r.get("peer_ir"), 0),
            fmt(r.get("micro_ns"), 2), bound_text, fmt(times_bound, 2), target_text, met))
    b = results.get("binding", {})
    binding = []
    if b:
        binding = [
            "| | ns per block | instructions per block |",
            "|---|---:|---:|",
            "| vanilla `*~ 0.5` in Pd, its left inlet fed, %d instances | %s | %s |" % (
                results["count"] * 8, fmt(b.get("peer_block"), 1), fmt(b.get("peer_ir_block"), 0)),
            "| Nulltest~ (binding, do-nothing processor), its main inlet fed too | %s | %s |" % (
                fmt(b.get("fed_block"), 1), fmt(b.get("fed_ir_block"), 0)),
            "| ratio: the binding's own cost (target ≤ 2) | %s | %s |" % (
                fmt(b.get("fed_ratio"), 2), fmt(b.get("fed_ir_ratio"), 2)),
            "| Nulltest~ as patched, main inlet open (Pd zeroes a vector for it) | %s | %s |" % (
                fmt(b.get("zelta_block"), 1), fmt(b.get("zelta_ir_block"), 0)),
            "| ratio with Pd's zeroing of the open inlet | %s | %s |" % (
                fmt(b.get("ratio"), 2), fmt(b.get("ir_ratio"), 2)),
            "| perform routine alone, Pd stubbed (micro_binding) | %s | |" % fmt(
                results["micro"].get("binding_perform"), 1),
        ]
    costs = results["micro"]
    unit = ["| cost | ns |", "|---|---:|"] + [
        "| %s | %s |" % (name, fmt(costs.get(name), 2)) for name in
        ("powf_exp2", "powf_4", "exp2f_exp2", "exp2f_4", "exp2f4_lane", "cosf4_lane", "powf_10", "powf_general", "expf_coefficient", "logf_unit",
         "sinf_quarter", "cosf_angle", "sincosf_angle", "fmodf_window",
         "sqrtf_envelope", "latency_add", "latency_mul", "latency_max", "latency_noise",
         "latency_modulo") if name in costs]
    chains = ["| processor | libm calls per sample | recursive chain |", "|---|---|---|"]
    for name, (calls, chain, why) in LOWER_BOUNDS.items():
        text = ", ".join("%s × %s" % (("%g" % c) if c >= 1 else "1/%d" % round(1 / c), call)
                         for call, c in calls.items()) or "none"
        chains.append("| %s~ | %s | %s: %s |" % (name, text, " → ".join(chain) or "—", why))
    m = results["machine"]
    setup = ["- %s: %s" % (k, v) for k, v in m.items()] + [
        "- Run: %s; K = %d instances per patch, %d rounds, about %.2f s of CPU per run; "
        "callgrind with %d instances, %d − %d blocks." % (
            results["date"], results["count"], results["rounds"], results["target"],
            CALLGRIND_COUNT, CALLGRIND_TICKS[1], CALLGRIND_TICKS[0])]
    block = "\n".join(
        ["<!-- BEGIN RESULTS (written by bench/run.py) -->", "", "### Objects beside their peers", ""]
        + lines + ["", "### The binding's own cost per block", ""] + binding
        + ["", "### Lower bounds: what they are made of", ""] + chains
        + ["", "Measured unit costs (micro_libm; a libm call per call over its processors' "
               "argument range, an operation as the latency of a dependent chain):", ""] + unit
        + ["", "### Machine", ""] + setup + ["", "![ns per sample](%s)" % os.path.basename(chart_path),
                                             "", "<!-- END RESULTS -->"])
    if os.path.exists(doc_path):
        with open(doc_path) as f:
            text = f.read()
    else:
        text = "# Performance\n\n<!-- BEGIN RESULTS -->\n<!-- END RESULTS -->\n"
    text = re.sub(r"<!-- BEGIN RESULTS.*?<!-- END RESULTS -->", lambda _: block, text, flags=re.S)
    with open(doc_path, "w") as f:
        f.write(text)
    chart(rows, chart_path, data_dir)


def chart(rows, chart_path, data_dir):
    if not rows:
        return
    if not shutil.which("gnuplot"):
        log("gnuplot not found: no chart")
        return
    data = os.path.join(data_dir, "chart.dat")
    with open(data, "w") as f:
        for r in rows:
            label = "%s~ / %s" % (r["object"], r["peer_label"])
            f.write('"%s" %s %s %s\n' % (label, r.get("zelta_ns") or 0, r.get("peer_ns") or 0,
                                         r.get("bound") or 0))
    script = """
set terminal pngcairo size 1400,780 font ",10"
set output '%s'
set title "ns per sample per instance in Pd, 48 kHz, 64-sample blocks (log scale)"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.9 border -1
set boxwidth 0.9
set logscale y
set yrange [0.1:*]
set grid ytics
set xtics rotate by -40 left noenhanced
set key top left
set bmargin 15
set rmargin 18
plot '%s' using 2:xtic(1) title 'zelta' lc rgb '#1f77b4', \\
     '' using 3 title 'peer' lc rgb '#ff7f0e', \\
     '' using 4 title 'lower bound' lc rgb '#2ca02c'
""" % (chart_path, data)
    subprocess.run(["gnuplot"], input=script, text=True, check=True)


# ---------------------------------------------------------------- main

def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--no-build", action="store_true", help="use the build directory as it is")
    parser.add_argument("--quick", action="store_true", help="2 rounds, short runs")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--instances", type=int, default=32)
    parser.add_argument("--target", type=float, default=0.3, help="CPU seconds per switched-on run")
    parser.add_argument("--only", nargs="*", help="objects to run (default: all)")
    parser.add_argument("--no-callgrind", action="store_true")
    parser.add_argument("--report-only", action="store_true",
                        help="rewrite the doc and chart from build-bench/bench-results.json")
    parser.add_argument("--doc", default=os.path.join(ROOT, "docs", "performance.md"))
    args = parser.parse_args()
    # Pd runs in a scratch folder, so every path it is given must be absolute.
    args.build_dir = os.path.abspath(args.build_dir)
    args.doc = os.path.abspath(args.doc)
    if args.quick:
        args.rounds, args.target = 2, 0.08

    if args.report_only:
        with open(os.path.join(args.build_dir, "bench-results.json")) as f:
            results = json.load(f)
        workdir = tempfile.mkdtemp(prefix="zelta-bench-")
        write_report(results, args.doc, os.path.join(os.path.dirname(args.doc), "performance.png"),
                     workdir)
        shutil.rmtree(workdir, ignore_errors=True)
        return 0

    pairs = [p for p in PAIRS if not args.only or p[0] in args.only]
    names = [name for name, _ in pairs] + [BINDING[0]]
    if args.no_build:
        built = None
    else:
        log("== building into %s" % args.build_dir)
        built = build(args.build_dir, names)

    def available(name):
        library = os.path.join(args.build_dir, "bench-fixtures" if name.startswith("Null") else "zelta",
                               name + "~.pd_linux")
        return os.path.exists(library) and (built is None or name + "_external" in built)

    log("== microbenchmarks")
    micro = {}
    for target in ["micro_libm", "micro_binding"] + ["micro_%s" % f for f in sorted(set(FAMILY_OF.values()))]:
        micro.update(run_micro(args.build_dir, target, args.quick))

    workdir = tempfile.mkdtemp(prefix="zelta-bench-")
    runner = Runner(args.build_dir, args.instances, workdir)
    rows, groups = [], []
    log("== Pd: %d instances per patch, %d rounds" % (args.instances, args.rounds))
    for name, peers in pairs + [BINDING]:
        if not available(name):
            log("  %s~: not built, skipped" % name)
            continue
        # The binding's objects cost little each: more of them, so that their
        # DSP stands well above what the switched-off run subtracts.
        runner.count = args.instances * (8 if name == BINDING[0] else 1)
        extra = [runner.subject(name, True, feed_main=True)] if name == BINDING[0] else []
        # The lower bound's unit costs are timed again in every round, next to
        # the object's run, so that "× bound" is a per-round ratio that holds
        # when the machine drifts, as the peer ratios do.
        probe = None
        if name in LOWER_BOUNDS and bound_units(name) and all(u in micro for u in bound_units(name)):
            probe = lambda name=name: lower_bound(name, unit_costs(args.build_dir, bound_units(name)))
        subjects, samples, bounds = time_group(runner, name, peers, args.rounds, args.target, extra,
                                               probe)
        runner.count = args.instances
        groups.append((name, peers, subjects, samples, bounds))
        medians = [statistics.median(s) for s in samples]
        log("  %s~ %.2f ns/sample; " % (name, medians[0]) + "; ".join(
            "%s %.2f (ratio %.2f)" % (box, m / per, statistics.median(
                [a / (b / per) for a, b in zip(samples[0], samples[k + 1])]))
            for k, ((box, _, per), m) in enumerate(zip(peers, medians[1:])))
            + ("; %.2f × bound" % statistics.median(
                [z / (b[0] + b[1]) for z, b in zip(samples[0], bounds)]) if bounds else ""))
        for k, subject in enumerate(extra, start=1 + len(peers)):
            log("  %s %.2f ns/sample (ratio to the object %.2f)" % (
                subject_key(subject), medians[k],
                statistics.median([a / b for a, b in zip(samples[k], samples[0])])))

    instructions = {}
    if not args.no_callgrind and shutil.which("valgrind"):
        log("== callgrind")
        empty = runner.subject("*~ 0.5", False)
        low, high = CALLGRIND_TICKS
        baseline = runner.instructions(empty, high, False) - runner.instructions(empty, low, False)
        with ThreadPoolExecutor(max_workers=2) as pool:
            futures = {}
            for name, peers, subjects, _, _ in groups:
                for subject in subjects:
                    if subject_key(subject) not in futures:
                        futures[subject_key(subject)] = pool.submit(count_group, runner, [subject],
                                                                    baseline)
            for key, future in futures.items():
                instructions[key] = future.result()[0]
                log("  %s: %.0f instructions per sample" % (key, instructions[key]))

    for name, peers, subjects, samples, bounds in groups:
        zelta = statistics.median(samples[0])
        if name == BINDING[0]:
            continue
        libm = chain = times_bound = None
        if bounds and sum(bounds[0]) > 0:
            libm = statistics.median([b[0] for b in bounds])
            chain = statistics.median([b[1] for b in bounds])
            times_bound = statistics.median([z / (b[0] + b[1]) for z, b in zip(samples[0], bounds)])
        for k, (box, text, per) in enumerate(peers):
            peer = statistics.median(samples[k + 1]) / per
            ratio = statistics.median([a / (b / per) for a, b in zip(samples[0], samples[k + 1])])
            peer_ir = instructions.get(subject_key(subjects[k + 1]))
            rows.append({
                "object": name, "peer_text": text, "peer_label": box.split()[0],
                "zelta_ns": zelta, "peer_ns": peer, "ratio": ratio,
                "zelta_ir": instructions.get(subject_key(subjects[0])),
                "peer_ir": None if peer_ir is None else peer_ir / per,
                "micro_ns": micro.get(name),
                "bound": None if libm is None or (libm + chain) == 0 else libm + chain,
                "bound_libm": libm, "bound_chain": chain, "times_bound": times_bound,
                "bound_rounds": bounds,
                "zelta_rounds": samples[0], "peer_rounds": [s / per for s in samples[k + 1]],
            })
    binding = {}
    for name, peers, subjects, samples, _ in groups:
        if name == BINDING[0]:
            binding = {
                "zelta_block": statistics.median(samples[0]) * BLOCK,
                "peer_block": statistics.median(samples[1]) * BLOCK,
                "fed_block": statistics.median(samples[2]) * BLOCK,
                "ratio": statistics.median([a / b for a, b in zip(samples[0], samples[1])]),
                "fed_ratio": statistics.median([a / b for a, b in zip(samples[2], samples[1])]),
            }
            zi, pi, fi = (instructions.get(subject_key(s)) for s in subjects[:3])
            if zi is not None and pi is not None and fi is not None:
                binding.update(zelta_ir_block=zi * BLOCK, peer_ir_block=pi * BLOCK, ir_ratio=zi / pi,
                               fed_ir_block=fi * BLOCK, fed_ir_ratio=fi / pi)
    results = {"rows": rows, "binding": binding, "micro": micro, "machine": machine(),
               "count": args.instances, "rounds": args.rounds, "target": args.target,
               "date": time.strftime("%Y-%m-%d")}
    with open(os.path.join(args.build_dir, "bench-results.json"), "w") as f:
        json.dump(results, f, indent=1)
    chart_path = os.path.join(os.path.dirname(args.doc), "performance.png")
    write_report(results, args.doc, chart_path, workdir)
    shutil.rmtree(workdir, ignore_errors=True)
    log("== wrote %s and %s" % (os.path.relpath(args.doc, ROOT), os.path.relpath(chart_path, ROOT)))


if __name__ == "__main__":
    sys.exit(main())
