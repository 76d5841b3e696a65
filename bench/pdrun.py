"""Running the benchmark patches in Pd: CPU time per run, instructions under
callgrind, interleaved rounds."""

import itertools
import os
import subprocess

from objects import (BENCH, BLOCK, FAMILY_OF, FED, INPUTS, PD, PEER_INPUTS, RATE, ROOT, TICK_MS, log,
                     read_settings)
from patching import bench_patch


def build(build_dir, names):
    """Configures build_dir and builds each needed target on its own, so that
    one that fails (another engineer's work in progress) skips only itself."""
    subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                    "-DZELTA_BENCH=ON"], check=True, stdout=subprocess.DEVNULL)
    built = set()
    for target in ["%s_external" % n for n in names] + ["micro_%s" % f for f in
                                                          sorted(set(FAMILY_OF.values()))] + \
            ["micro_libm", "micro_binding", "blockclock_external"]:
        done = subprocess.run(["cmake", "--build", build_dir, "-j", "2",
                               "--target", target], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if done.returncode == 0:
            built.add(target)
        else:
            log("  (skipped: %s does not build)" % target)
    return built


class Runner:
    def __init__(self, build_dir, count, workdir):
        self.count = count
        self.workdir = workdir
        extra = "/usr/lib/pd/extra"
        # The Pd of the tests (ZELTA_PD, or pd on the PATH), with its
        # real-time scheduling left as Pd sets it, as in every run so far.
        self.command = [PD, "-nogui", "-batch", "-noprefs", "-noaudio", "-stderr", "-r", str(RATE),
                        "-path", os.path.join(build_dir, "zelta"),
                        "-path", os.path.join(build_dir, "bench-fixtures"),
                        "-path", os.path.join(BENCH, "peers"),
                        "-path", os.path.join(BENCH, "peers", "moving"),
                        "-path", os.path.join(extra, "cyclone"), "-path", os.path.join(extra, "iemlib"),
                        "-lib", "iemlib"]
        self.settings = read_settings()
        self.serial = itertools.count()  # unique patch names, also across threads

    def patch_file(self, subject, ticks, on, count=None, clock=None):
        name, control_inlet, inputs, settings, feed_main, moving = subject
        path = os.path.join(self.workdir, "bench%d.pd" % next(self.serial))
        with open(path, "w") as f:
            f.write(bench_patch(name, control_inlet, inputs, settings, count or self.count,
                                ticks * TICK_MS, on, feed_main, moving, clock))
        return path

    def subject(self, box, zelta_object, feed_main=False, moving=()):
        """What one benchmark patch holds: (box, takes messages on its left
        inlet, signal inputs, settings, main inlet fed, moving controls)."""
        if zelta_object:
            return (box + "~", True, INPUTS.get(box, 1), self.settings.get(box, []), feed_main,
                    tuple(moving))
        # a peer: a vanilla object, an external or an abstraction of bench/peers/;
        # one of bench/peers/moving/ takes the object's messages on its left inlet
        return (box, bool(moving), PEER_INPUTS.get(box.replace("-moving", ""), 1), [], False,
                tuple(moving))

    def block_times(self, subject, ticks):
        """ns of each block of one long run of the instances, always on."""
        out = os.path.join(self.workdir, "blocks%d.txt" % next(self.serial))
        command = self.command + ["-open", self.patch_file(subject, ticks, True, clock=out)]
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              cwd=self.workdir)
        output = done.stdout.decode("utf-8", "replace")
        if done.returncode != 0 or not os.path.exists(out) or problems(output):
            raise RuntimeError("pd failed for %s:\n%s" % (subject[0], output))
        with open(out) as f:
            return [float(line) for line in f]

    def cpu(self, subject, ticks, on):
        """CPU seconds (user + system) of one pd run."""
        command = self.command + ["-open", self.patch_file(subject, ticks, on)]
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   cwd=self.workdir)
        output = process.stdout.read().decode("utf-8", "replace")
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        process.stdout.close()
        if process.returncode != 0 or problems(output):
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


def problems(output):
    return [line for line in output.splitlines()
            if "error" in line or "couldn't create" in line or "bad control" in line]


def subject_key(subject):
    return subject[0] + (FED if subject[4] else "") + (" (moving)" if subject[5] else "")


def time_group(runner, name, peers, rounds, target_s, extra=(), probe=None, moving=()):
    """Interleaved rounds of the object, its peers and any extra subjects;
    returns per-subject lists of ns per sample, and the list of what probe()
    returned in each round, called right after the object's run (the unit
    costs of its lower bound, timed in the same minute as the object).
    moving: the controls' sweeps, for the object and its (moving) peers."""
    subjects = [runner.subject(name, True, moving=moving)] + [
        runner.subject(box, False, moving=moving) for box, _, _ in peers] + list(extra)
    samples, probed = time_subjects(runner, subjects, rounds, target_s, probe)
    return subjects, samples, probed


def time_subjects(runner, subjects, rounds, target_s, probe=None):
    """time_group's rounds for any subjects: per-subject lists of ns per
    sample, and what probe() returned right after the first subject's runs."""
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
    return samples, probed


def count_group(runner, subjects, baseline):
    """callgrind instructions per instance per sample of each subject."""
    low, high = CALLGRIND_TICKS
    figures = []
    for subject in subjects:
        a = runner.instructions(subject, low)
        b = runner.instructions(subject, high)
        figures.append(((b - a) - baseline) / (CALLGRIND_COUNT * (high - low) * BLOCK))
    return figures

