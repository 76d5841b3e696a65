#!/usr/bin/env python3
"""Load: one patch with 500 instances, all sixteen classes mixed, in the
real Pd in batch mode. It creates them (with creation arguments of every
kind), feeds noise into every signal inlet, runs 10 s of audio, measures
the summed output level every 16384 samples, then frees every instance
while audio still runs and quits. Passes when Pd exits cleanly after its
final marker, nothing reports a sanitizer error, enough level lines came
to show that 10 s of audio ran, and every level is finite.

    python3 tests/soak/load.py [--instances 500] [--seconds 10]
"""

import argparse
import math
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import zeltapd  # noqa: E402

OBJECTS = zeltapd.objects()
ARGUMENTS = ["", "48000", "left", "44100 right", "-1", "96000 a/b"]
WINDOW = 16384  # samples per level line


class Failure(Exception):
    pass


def patch(instances, seconds):
    sub = zeltapd.Patch()
    source = sub.obj("noise~")
    scale = sub.obj("*~ 0.5")
    sub.connect(source, 0, scale, 0)
    total = sub.obj("*~ 1e-3")  # every first outlet summed into here
    level = sub.obj("env~ %d %d" % (WINDOW, WINDOW))
    printer = sub.obj("print level")
    sub.connect(total, 0, level, 0)
    sub.connect(level, 0, printer, 0)
    for k in range(instances):
        o = OBJECTS[k % len(OBJECTS)]
        box = sub.obj(("%s %s" % (o.pd, ARGUMENTS[k % len(ARGUMENTS)])).strip())
        inputs, outputs = o.inputs, o.outputs
        for c in range(inputs):
            sub.connect(scale, 0, box, 1 + c)
        if outputs:
            sub.connect(box, 1, total, 0)
    top = zeltapd.Patch()
    top.add("obj", "pd load")  # replaced by the subpatch below
    start = top.obj("loadbang")
    dsp = top.msg("; pd dsp 1")
    top.connect(start, 0, dsp, 0)
    wait = top.obj("delay %d" % (seconds * 1000))
    top.connect(start, 0, wait, 0)
    # Freed with audio running, then a marker and the end.
    finish = top.msg("; pd-load clear; pd dsp 0")
    order = top.obj("t b b")
    top.connect(wait, 0, order, 0)
    top.connect(order, 1, finish, 0)
    marker = top.msg("load-done")
    top.connect(order, 0, marker, 0)
    printed = top.obj("print marker")
    top.connect(marker, 0, printed, 0)
    quit_ = top.msg("; pd quit")
    top.connect(marker, 0, quit_, 0)
    top.lines[0] = sub.subpatch("load")
    return top.text()


def run(instances=500, seconds=10, rate=44100, timeout=900):
    """Returns (wall-clock seconds, level lines, peak resident kB)."""
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "load.pd"), "w") as f:
            f.write(patch(instances, seconds))
        environment = zeltapd.environment()
        command = zeltapd.command("load.pd", rate=rate)
        start = time.time()
        with tempfile.TemporaryFile() as output:
            process = subprocess.Popen(command, stdout=output, stderr=subprocess.STDOUT,
                                       cwd=tmp, env=environment)
            peak = 0
            while process.poll() is None:
                try:
                    with open("/proc/%d/status" % process.pid) as f:
                        for line in f:
                            if line.startswith("VmRSS:"):
                                peak = max(peak, int(line.split()[1]))
                except OSError:
                    pass
                if time.time() - start > timeout:
                    process.kill()
                    raise Failure("Pd did not finish within %d s" % timeout)
                time.sleep(0.05)
            output.seek(0)
            console = output.read().decode("utf-8", "replace")
        elapsed = time.time() - start
    lines = console.splitlines()
    tail = "\n".join(lines[-30:])
    if process.returncode != 0 or "marker: load-done" not in lines:
        raise Failure("Pd exited with %d\n%s" % (process.returncode, tail))
    report = zeltapd.sanitizer_report(console)
    if report is not None:
        raise Failure("sanitizer report\n" + report)
    levels = [l[len("level: "):] for l in lines if l.startswith("level: ")]
    expected = seconds * rate // WINDOW
    if len(levels) < expected:
        raise Failure("%d level lines, expected %d: audio did not run for %d s\n%s"
                      % (len(levels), expected, seconds, tail))
    bad = [v for v in levels if not math.isfinite(float(v))]
    if bad:
        raise Failure("non-finite output level: %s" % bad[:5])
    others = [l for l in lines if not (l.startswith("level: ") or l.startswith("[zelta] ")
                                       or zeltapd.RATE_WARNING.match(l)
                                       or l == "marker: load-done")]
    if others:
        raise Failure("unexpected console lines:\n" + "\n".join(others[:20]))
    return elapsed, len(levels), peak


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--instances", type=int, default=500)
    parser.add_argument("--seconds", type=int, default=10)
    options = parser.parse_args()
    try:
        elapsed, levels, peak = run(options.instances, options.seconds)
    except Failure as failure:
        print("FAIL %s" % failure)
        return 1
    print("ok   %d instances, %d s of audio in %.1f s, %d level lines, peak RSS %d MB"
          % (options.instances, options.seconds, elapsed, levels, peak // 1024))
    return 0


if __name__ == "__main__":
    sys.exit(main())
