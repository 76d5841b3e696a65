"""docs/performance.md's results part and its chart, from the saved results."""

import os
import platform
import re
import shutil
import subprocess

from bounds import LOWER_BOUNDS, LOWER_BOUNDS_MOVING, chain_unit
from moving import PERIOD, PERIODS
from objects import PD, log
from pdrun import CALLGRIND_COUNT, CALLGRIND_TICKS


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
    pd = subprocess.run([PD, "-version"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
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


def write_report(results, doc_path, chart_path, data_dir, moving_only=False):
    """Rewrites the results part of doc_path and the chart; the moving table
    is a part of its own, so that a run of the moving table alone leaves the
    rest as it stands."""
    if os.path.exists(doc_path):
        with open(doc_path) as f:
            text = f.read()
    else:
        text = "# Performance\n\n<!-- BEGIN RESULTS -->\n<!-- END RESULTS -->\n"
    moving = "\n".join(["<!-- BEGIN MOVING (written by bench/run.py) -->"] + moving_table(results)
                       + ["", "<!-- END MOVING -->"])
    if "<!-- BEGIN MOVING" not in text:
        text = text.replace("<!-- END RESULTS -->", "<!-- END RESULTS -->\n\n" + moving)
    text = re.sub(r"<!-- BEGIN MOVING.*?<!-- END MOVING -->", lambda _: moving, text, flags=re.S)
    if moving_only:
        with open(doc_path, "w") as f:
            f.write(text)
        return
    rows = results["rows"]
    lines = ["| object | peer | zelta ns/sample | peer ns/sample | ratio | zelta instr/sample | "
             "peer instr/sample | compute alone ns/sample | lower bound ns (libm + chain) | "
             "× bound | target | met |",
             "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|:-:|"]
    for r in rows:
        bound = r.get("bound")
        target_text, met, times_bound = target_of(r)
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
            "| ratio: the binding's own cost (target ≤ 1.3) | %s | %s |" % (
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
         "sqrtf_envelope", "own_exp2f", "own_exp2f_4", "own_pow10f", "own_expf", "own_sinf",
         "own_cosf", "own_sincosf", "log2f_guard", "own_log2f", "own_logf", "sinf_reduced", "own_sinf_reduced",
         "sinf_far", "own_sinf_far", "latency_add", "latency_mul", "latency_max", "latency_noise",
         "latency_modulo") + tuple(sorted({chain_unit(c) for _, c, _ in LOWER_BOUNDS.values() if c}))
        if name in costs]
    chains = ["| processor | libm calls per sample | recursive chain |", "|---|---|---|"]
    every = list(LOWER_BOUNDS.items()) + [
        (name + "~ moving", bound) for name, bound in LOWER_BOUNDS_MOVING.items()
        if bound != LOWER_BOUNDS.get(name)]
    for name, (calls, chain, why) in every:
        calls_text = ", ".join("%s × %s" % (("%g" % c) if c >= 1 else "1/%d" % round(1 / c), call)
                               for call, c in calls.items()) or "none"
        label = name if name.endswith("moving") else name + "~"
        chains.append("| %s | %s | %s: %s |" % (label, calls_text, " → ".join(chain) or "—", why))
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
               "argument range, an operation as the latency of a dependent chain of it, a "
               "chain_ as the latency of that recursion's operations, timed as one chain):", ""] + unit
        + ["", "### Machine", ""] + setup + ["", "![ns per sample](%s)" % os.path.basename(chart_path),
                                             "", "<!-- END RESULTS -->"])
    text = re.sub(r"<!-- BEGIN RESULTS.*?<!-- END RESULTS -->", lambda _: block, text, flags=re.S)
    with open(doc_path, "w") as f:
        f.write(text)
    chart(rows, chart_path, data_dir)


def target_of(r):
    """The target of a row and whether it is met: 0.8 x the peer, or 1.2 x
    the lower bound where that is higher, each by the median of its
    per-round ratios (which holds when the machine drifts)."""
    bound, times_bound = r.get("bound"), r.get("times_bound")
    if times_bound is None and bound and r.get("zelta_ns") is not None:
        times_bound = r["zelta_ns"] / bound  # results saved before bounds were timed per round
    if r.get("peer_ns") is None:
        return "—", "—", times_bound
    if bound is not None and 1.2 * bound > 0.8 * r["peer_ns"]:
        met = "—" if times_bound is None else ("yes" if times_bound <= 1.2 else "no")
        return "1.2 × bound (%s ns)" % fmt(1.2 * bound, 2), met, times_bound
    met = "—" if r.get("ratio") is None else ("yes" if r["ratio"] <= 0.8 else "no")
    return "ratio 0.8", met, times_bound


def moving_table(results):
    rows = results.get("moving_rows") or []
    if not rows:
        return []
    # The at-rest ratio beside the same peer at rest.
    def peer_of(label):
        return label.replace("-moving~", "~").replace("peer-", "")
    rest = {(r["object"], peer_of(r["peer_label"])): r.get("ratio") for r in results.get("rows", [])}
    lines = ["", "### With every control moving", "",
             "Run %s; K = %d instances, %d rounds; slowest block from %d periods of %d blocks." % (
                 results.get("moving_date", results.get("date")), results.get("moving_count", 0),
                 results.get("moving_rounds", 0), PERIODS, PERIOD), "",
             "| object | peer, driven the same way | zelta ns/sample | peer ns/sample | ratio moving | "
             "ratio at rest | compute alone ns/sample | × bound moving | target | met | "
             "slowest block ÷ median, object | peer |",
             "|---|---|---:|---:|---:|---:|---:|---:|---:|:-:|---:|---:|"]
    for r in rows:
        target_text, met, times_bound = target_of(r)
        slowest = r["zelta_blocks"]["slowest_ratio"]
        if met != "—" and slowest > 3:
            met = "no"
        lines.append("| %s~ | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
            r["object"], r["peer_text"], fmt(r.get("zelta_ns"), 2), fmt(r.get("peer_ns"), 2),
            fmt(r.get("ratio"), 2), fmt(rest.get((r["object"], peer_of(r["peer_label"]))), 2),
            fmt(r.get("micro_ns"), 2), fmt(times_bound, 2),
            target_text, met, fmt(slowest, 2), fmt(r["peer_blocks"]["slowest_ratio"], 2)))
    return lines + glide_table(results.get("glide_row"))


def glide_table(g):
    """Glidetap~ gliding (bench/glide.py): medians, and the least and
    greatest per-round ratio for the spread."""
    if not g:
        return []
    def spread(values):
        return "—" if not values else "%.2f–%.2f" % (min(values), max(values))
    met = "yes" if g["ratio"] <= g["target"] else "no"
    return ["", "**Glidetap~ gliding** (`bench/glide.py`: Delay on a sawtooth from 50 to 150 ms "
            "over 97 blocks, a message every block, Feedback 0, the rest at defaults; same K and "
            "rounds):", "",
            "| zelta ns/sample | peer at rest ns/sample | ratio (rounds) | compute alone ns/sample | "
            "bound ns | × bound (rounds) | target | met |",
            "|---:|---:|---:|---:|---:|---:|---:|:-:|",
            "| %s | %s | %s (%s) | %s | %s | %s (%s) | ratio %.1f | %s |" % (
                fmt(g["zelta_ns"], 2), fmt(g["peer_ns"], 2), fmt(g["ratio"], 2),
                spread(g.get("ratio_rounds")), fmt(g.get("micro_ns"), 2), fmt(g.get("bound"), 2),
                fmt(g.get("times_bound"), 2), spread(g.get("times_bound_rounds")), g["target"],
                met)]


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

