"""Writes a deken package of the built library folder: a zip archive named
zelta[v<version>](<os>-<cpu>-<float size>).dek holding the folder, with its
SHA-256 checksum and the list of objects beside it, as Pd's package manager
(Help -> Find externals) expects them. The folder carries the licence
(LICENSE.txt, BSD 3-Clause) and the meta file that names it.

A folder named zelta-multi (the modules for a multi-instance Pd, as libpd
hosts such as plug-in Pd in a DAW run it) becomes the package zelta-multi,
holding the folder zelta-multi/: its modules load in no single-instance Pd,
and a single-instance Pd's in no multi-instance one."""

import hashlib
import os
import platform
import re
import sys
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def version(library):
    """The version of VERSION, the one place it is kept; a library folder
    built from another version is refused rather than mislabelled."""
    with open(os.path.join(ROOT, "VERSION")) as f:
        wanted = f.read().strip()
    with open(os.path.join(library, "zelta-meta.pd")) as f:
        built = re.search(r"VERSION (\S+);", f.read()).group(1)
    if built != wanted:
        sys.exit("%s was built as version %s, VERSION says %s: build again" % (
            library, built, wanted))
    return wanted


# The externals for double-precision Pd: Name~.linux-<cpu>-64.so.
PD64_EXTERNAL = re.compile(r"^(.*~)\.linux-[a-z0-9_]+-64\.so$")


def float_size(library):
    """64 for a folder of double-precision externals, else 32 (Debian's Pd)."""
    return 64 if any(PD64_EXTERNAL.match(e) for e in os.listdir(library)) else 32


def architecture(size=32):
    machine = {"x86_64": "amd64", "aarch64": "arm64", "i686": "i386"}.get(platform.machine(),
                                                                         platform.machine())
    return "%s-%s-%d" % (platform.system(), machine, size)


def object_name(entry, size):
    if size == 64:
        found = PD64_EXTERNAL.match(entry)
        return found.group(1) if found else None
    return entry[:-len(".pd_linux")] if entry.endswith(".pd_linux") else None


MULTI_INSTANCE = "zelta-multi"


def package_name(library):
    """zelta, or zelta-multi for the multi-instance modules."""
    folder = os.path.basename(os.path.normpath(library))
    return MULTI_INSTANCE if folder == MULTI_INSTANCE else "zelta"


def package(library, out):
    os.makedirs(out, exist_ok=True)
    size = float_size(library)
    base = package_name(library)
    name = "%s[v%s](%s).dek" % (base, version(library), architecture(size))
    path = os.path.join(out, name)
    objects = []
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for entry in sorted(os.listdir(library)):
            archive.write(os.path.join(library, entry), base + "/" + entry)
            if object_name(entry, size):
                objects.append(object_name(entry, size))
    with open(path, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    with open(path + ".sha256", "w") as f:
        f.write("%s  %s\n" % (digest, name))
    with open(path + ".txt", "w") as f:
        what = ("zelta audio object for multi-instance Pd (libpd hosts)"
                if base == MULTI_INSTANCE else "zelta audio object")
        f.writelines("%s\t%s\n" % (o, what) for o in objects)
    return path


if __name__ == "__main__":
    library = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "zelta")
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "out")
    print("wrote " + os.path.relpath(package(library, out), os.getcwd()))
