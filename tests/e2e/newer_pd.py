"""The Pd builds of tests/pd/build_pd.sh, for the tests that need another Pd
than Debian's: the versions users run, multichannel signals (Pd 0.54 and
later) and double-precision Pd. Each is found in the cache folder the script
fills, or is None when it has not been built there."""

import contextlib
import os
import subprocess

import zeltapd
from zeltapd import pd as runner

CACHE = os.environ.get("ZELTA_CACHE") or os.path.join(
    os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "zelta")
BUILD = os.environ.get(
    "ZELTA_BUILD", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "build"))
# The double-precision externals: Name~.linux-<cpu>-64.so in their own folder.
LIBRARY64 = os.environ.get("ZELTA_LIBRARY64", os.path.join(BUILD, "zelta64"))


# The Pd versions users run, oldest first, and where they meet each (the
# float32 build of each; Debian 12's own 0.53.1 is the suite's Pd).
VERSIONS = {
    "0.51-4": "Debian 11, Raspberry Pi OS bullseye",
    "0.52-2": "Ubuntu 22.04 LTS",
    "0.54-1": "Ubuntu 24.04 LTS",
    "0.55-2": "Debian 13",
    "0.56-5": "the current release",
}
CURRENT = "0.56-5"


def cached_pd(variant, version=CURRENT):
    """The Pd binary of the cache's build of variant of that Pd version
    (bin/pd, or bin/pd64 for float64), or None."""
    folder = os.path.join(CACHE, "pd-%s-%s" % (version, variant))
    if not os.path.exists(os.path.join(folder, ".built")):
        return None
    for name in ("pd", "pd64"):
        binary = os.path.join(folder, "bin", name)
        if os.access(binary, os.X_OK):
            return binary
    return None


def has_multichannel(pd):
    """Whether a Pd binary has multichannel signals: its [snake~] (Pd 0.54
    and later) can be created. A Pd built from source prints no version."""
    patch = "#N canvas 0 0 100 100 12;\n#X obj 10 10 snake~ in 2;\n#X obj 10 40 loadbang;\n" \
            "#X msg 10 70 \\; pd quit;\n#X connect 1 0 2 0;\n"
    try:
        with running(pd):
            console = zeltapd.run_pd(patch, timeout=30)
    except (AssertionError, OSError, subprocess.SubprocessError):
        return False
    return "couldn't create" not in console


def multichannel_pd():
    """A Pd with multichannel signals: the one the suite runs in when it is
    new enough (CTest runs the multichannel tests in each such version),
    else the cache's Pd 0.56-5 float32 build; None when there is none."""
    if runner.PD and has_multichannel(runner.PD):
        return runner.PD
    return cached_pd("float32")


@contextlib.contextmanager
def running(pd, library=None):
    """Runs the harness's patches in another Pd (and library folder): the
    runner reads both from its pd module at every start of Pd."""
    saved = runner.PD, runner.LIBRARY
    runner.PD = pd
    if library:
        runner.LIBRARY = os.path.abspath(library)
    try:
        yield
    finally:
        runner.PD, runner.LIBRARY = saved


def why_absent(version, variant="float32"):
    """Why the cache holds no build of that version, for a skip message:
    the command that builds it, and whether its source is there at all."""
    sources = os.environ.get("ZELTA_PD_SOURCES") or os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared", "pd")
    tarball = os.path.normpath(os.path.join(sources, "pure-data-%s.tar.gz" % version))
    command = "tests/pd/build_pd.sh --version %s %s" % (version, variant)
    if version == CURRENT and os.environ.get("ZELTA_PD_SOURCE"):
        tarball = os.environ["ZELTA_PD_SOURCE"]
    if not os.path.isfile(tarball):
        return "no Pd %s in %s, and no source to build it from (%s is absent)" % (
            version, CACHE, tarball)
    return "no Pd %s in %s (%s builds it)" % (version, CACHE, command)
