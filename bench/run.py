#!/usr/bin/env python3
"""Benchmarks of the zelta externals beside what a Pd user would patch instead.

    python3 bench/run.py            build into build-bench/, run everything,
                                    write docs/performance.md and its chart
    python3 bench/run.py --quick    fewer rounds and shorter runs (a smoke test)

Five kinds of figure, all for 48000 Hz and 64-sample blocks:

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
   cost plus the latency of its recursive dependency chain, timed as a
   whole (LOWER_BOUNDS).
5. With every control moving (bench/moving.py): the Pd figures of 1 again,
   every control of the object swept by a new message every block and the
   peer (bench/peers/moving/) driven by the same messages; and one long run
   of each, timed block by block (bench/fixtures/blockclock.cpp), for the
   slowest block against the median block. With them, Glidetap~ gliding
   (bench/glide.py): its Delay on a sawtooth, against the two-tap peer at
   rest and its lower bound.

    python3 bench/run.py --moving-only    only 5 (the rest as last saved)
    python3 bench/run.py --no-moving      1 to 4
"""

import argparse
import json
import os
import shutil
import statistics
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

from bounds import LOWER_BOUNDS, bound_units, lower_bound, run_micro, unit_costs
from objects import BINDING, BLOCK, FAMILY_OF, PAIRS, ROOT, log
from pdrun import CALLGRIND_TICKS, Runner, build, count_group, subject_key, time_group
from moving import run_moving
from glide import run_glide
from report import machine, write_report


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
    parser.add_argument("--no-moving", action="store_true", help="leave out the moving-controls runs")
    parser.add_argument("--moving-only", action="store_true",
                        help="only the moving-controls runs (the rest of the report as last saved)")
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

    # An object is named with or without its "~", as in a patch or not.
    only = {name.rstrip("~") for name in args.only or []}
    unknown = only - {p[0] for p in PAIRS}
    if unknown:
        parser.error("no such object: %s" % ", ".join(sorted(unknown)))
    pairs = [p for p in PAIRS if not only or p[0] in only]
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
    for name, peers in ([] if args.moving_only else pairs + [BINDING]):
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
    if not args.no_callgrind and not args.moving_only and shutil.which("valgrind"):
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
    moving_rows = []
    if not args.no_moving:
        log("== Pd, every control moving: %d instances per patch, %d rounds" % (
            args.instances, args.rounds))
        moving_rows = run_moving(runner, pairs, args.rounds, args.target, micro, args.build_dir,
                                 available)
    glide_row = None
    if not args.no_moving and available("Glidetap") and any(n == "Glidetap" for n, _ in pairs):
        glide_row = run_glide(runner, args.rounds, args.target, micro, args.build_dir)
    results = {"rows": rows, "binding": binding, "micro": micro, "machine": machine(),
               "count": args.instances, "rounds": args.rounds, "target": args.target,
               "date": time.strftime("%Y-%m-%d"), "moving_rows": moving_rows,
               "moving_date": time.strftime("%Y-%m-%d %H:%M"), "moving_count": args.instances,
               "moving_rounds": args.rounds, "glide_row": glide_row}
    # A part left out of this run keeps what the last run saved.
    saved = os.path.join(args.build_dir, "bench-results.json")
    if (args.moving_only or args.no_moving) and os.path.exists(saved):
        with open(saved) as f:
            previous = json.load(f)
        kept = (["moving_rows", "moving_date", "moving_count", "moving_rounds", "glide_row"]
                if args.no_moving
                else ["rows", "binding", "count", "rounds", "target", "date"])
        for key in kept:
            if key in previous:
                results[key] = previous[key]
    # A run of some objects (--only) replaces their rows in what the last
    # run saved and keeps the others', so that the report stays whole.
    if only and os.path.exists(saved):
        with open(saved) as f:
            previous = json.load(f)
        order = {name: k for k, (name, _) in enumerate(PAIRS)}
        ran = ", ".join(sorted(only)) + " again"
        for key, date in (("rows", "date"), ("moving_rows", "moving_date")):
            if key not in previous or not results[key] or previous[key] == results[key]:
                continue
            names = {r["object"] for r in results[key]}
            kept = [r for r in previous[key] if r["object"] not in names]
            if kept:
                results[key] = sorted(kept + results[key], key=lambda r: order.get(r["object"], 0))
                results[date] = "%s (%s; the other rows from %s)" % (
                    results[date], ran, previous.get(date, "an earlier run"))
        if results["glide_row"] is None and previous.get("glide_row"):
            results["glide_row"] = previous["glide_row"]
    with open(saved, "w") as f:
        json.dump(results, f, indent=1)
    chart_path = os.path.join(os.path.dirname(args.doc), "performance.png")
    write_report(results, args.doc, chart_path, workdir, args.moving_only)
    shutil.rmtree(workdir, ignore_errors=True)
    log("== wrote %s and %s" % (os.path.relpath(args.doc, ROOT), os.path.relpath(chart_path, ROOT)))


if __name__ == "__main__":
    sys.exit(main())
