"""Writes a deken package of the built library folder: a zip archive named
zelta[v<version>](<os>-<cpu>-<float size>).dek holding the folder, with its
SHA-256 checksum and the list of objects beside it, as Pd's package manager
(Help -> Find externals) expects them."""

import hashlib
import os
import platform
import re
import sys
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def version(library):
    with open(os.path.join(library, "zelta-meta.pd")) as f:
        return re.search(r"VERSION (\S+);", f.read()).group(1)


def architecture():
    machine = {"x86_64": "amd64", "aarch64": "arm64", "i686": "i386"}.get(platform.machine(),
                                                                         platform.machine())
    return "%s-%s-32" % (platform.system(), machine)  # Debian's Pd uses 32-bit floats


def package(library, out):
    os.makedirs(out, exist_ok=True)
    name = "zelta[v%s](%s).dek" % (version(library), architecture())
    path = os.path.join(out, name)
    objects = []
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for entry in sorted(os.listdir(library)):
            archive.write(os.path.join(library, entry), "zelta/" + entry)
            if entry.endswith(".pd_linux"):
                objects.append(entry[:-len(".pd_linux")])
    with open(path, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    with open(path + ".sha256", "w") as f:
        f.write("%s  %s\n" % (digest, name))
    with open(path + ".txt", "w") as f:
        f.writelines("%s\tzelta audio object\n" % o for o in objects)
    return path


if __name__ == "__main__":
    library = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "zelta")
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "out")
    print("wrote " + os.path.relpath(package(library, out), os.getcwd()))
