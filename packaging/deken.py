"""Writes a deken package of the built library folder: a zip archive named
zelta[v<version>](<os>-<cpu>-<float size>).dek holding the folder, with its
SHA-256 checksum and the list of objects beside it, as Pd's package manager
(Help -> Find externals) expects them. The folder carries the licence
(LICENSE.txt, BSD 3-Clause) and the meta file that names it.

A folder named zelta-multi (the modules for a multi-instance Pd, as libpd
hosts such as plug-in Pd in a DAW run it) becomes the package zelta-multi,
holding the folder zelta-multi/: its modules load in no single-instance Pd,
and a single-instance Pd's in no multi-instance one.

The externals are shipped stripped (the build folder keeps its debug
information), each with its platform's own strip, and the archive is the
same bytes for the same folder: its entries in sorted order, with fixed
times (SOURCE_DATE_EPOCH, or 1980-01-01, zip's earliest), fixed modes and
fixed compression."""

import hashlib
import os
import platform
import re
import shutil
import subprocess
import sys
import tempfile
import time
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


# Pd's file name extensions of single-precision externals, and the deken
# platform (system and processor) each names; .pd_linux names no processor,
# so the externals themselves tell it.
EXTENSIONS = {".l_amd64": "Linux-amd64", ".l_arm64": "Linux-arm64", ".l_arm": "Linux-armv7",
              ".l_i386": "Linux-i386", ".m_amd64": "Windows-amd64", ".m_i386": "Windows-i386",
              ".pd_linux": None, ".d_fat": None}
# ELF machine numbers (e_machine) and deken's processor names.
ELF_MACHINES = {62: "amd64", 183: "arm64", 40: "armv7", 3: "i386"}


def elf_machine(path):
    """The processor an ELF shared object is for, or None."""
    with open(path, "rb") as f:
        header = f.read(20)
    if len(header) < 20 or header[:4] != b"\x7fELF":
        return None
    return ELF_MACHINES.get(int.from_bytes(header[18:20], "little"))


# Mach-O processor types (cputype) in a universal file, and deken's names.
MACHO_CPUS = {0x01000007: "amd64", 0x0100000c: "arm64"}


def macho_machines(path):
    """The processors of a universal Mach-O file's slices, sorted."""
    with open(path, "rb") as f:
        header = f.read(8 + 20 * 8)
    if header[:4] != b"\xca\xfe\xba\xbe":
        return []
    count = int.from_bytes(header[4:8], "big")
    return sorted(MACHO_CPUS.get(int.from_bytes(header[8 + 20 * i:12 + 20 * i], "big"), "unknown")
                  for i in range(min(count, 8)))


def extension_of(entry):
    for extension in EXTENSIONS:
        if entry.endswith(extension) and entry[:-len(extension)].endswith("~"):
            return extension
    return None


def architecture(size=32, library=None):
    """The deken platform of the folder's externals ("Linux-arm64-32"); the
    machine's own where the folder does not say."""
    machine = {"x86_64": "amd64", "aarch64": "arm64", "i686": "i386"}.get(platform.machine(),
                                                                         platform.machine())
    system = platform.system()
    for entry in sorted(os.listdir(library)) if library and size == 32 else ():
        extension = extension_of(entry)
        if extension and EXTENSIONS[extension]:
            system, machine = EXTENSIONS[extension].split("-")
            break
        if extension == ".d_fat":  # one file for every Mac: each slice is a platform
            return ")(".join("Darwin-%s-%d" % (cpu, size)
                             for cpu in macho_machines(os.path.join(library, entry)))
        if extension:  # .pd_linux
            system, machine = "Linux", elf_machine(os.path.join(library, entry)) or machine
            break
    return "%s-%s-%d" % (system, machine, size)


def object_name(entry, size):
    if size == 64:
        found = PD64_EXTERNAL.match(entry)
        return found.group(1) if found else None
    extension = extension_of(entry)
    return entry[:-len(extension)] if extension else None


MULTI_INSTANCE = "zelta-multi"


def package_name(library):
    """zelta, or zelta-multi for the multi-instance modules."""
    folder = os.path.basename(os.path.normpath(library))
    return MULTI_INSTANCE if folder == MULTI_INSTANCE else "zelta"


# The strip of each deken platform's binaries, by target triple: Debian
# names the machine's own binutils that way too.
STRIP_TOOLS = {"Linux-amd64": "x86_64-linux-gnu-strip", "Linux-arm64": "aarch64-linux-gnu-strip",
               "Linux-armv7": "arm-linux-gnueabihf-strip", "Linux-i386": "i686-linux-gnu-strip",
               "Windows-amd64": "x86_64-w64-mingw32-strip", "Windows-i386": "i686-w64-mingw32-strip"}
ZIP_EPOCH = 315532800  # 1980-01-01 00:00:00 UTC, the earliest time a zip entry holds


def source_date():
    """The time every entry carries: SOURCE_DATE_EPOCH (./build.sh package
    sets it to the commit's date), or zip's earliest."""
    return max(int(os.environ.get("SOURCE_DATE_EPOCH", ZIP_EPOCH)), ZIP_EPOCH)


def strip_tool(deken_platform):
    """The strip for "Linux-arm64-32"'s binaries; exits, saying which, when
    it is not installed. None for macOS, whose bundles the linker already
    stripped: a rewrite would break the arm64 slice's code signature."""
    if deken_platform.startswith("Darwin-"):
        return None
    system_cpu = deken_platform.rsplit("-", 1)[0]
    tool = shutil.which(STRIP_TOOLS.get(system_cpu, ""))
    if tool is None and system_cpu == architecture().rsplit("-", 1)[0]:
        tool = shutil.which("strip")  # the machine's own platform
    if tool is None:
        sys.exit("no %s to strip the %s externals (binutils for that platform)" % (
            STRIP_TOOLS.get(system_cpu, "strip"), deken_platform))
    return tool


def stripped(tool, path, scratch, date):
    """The bytes of the external at path without debug information or
    symbol table. strip stamps a Windows DLL with SOURCE_DATE_EPOCH."""
    copy = os.path.join(scratch, os.path.basename(path))
    subprocess.run([tool, "--strip-all", "-o", copy, path], check=True,
                   env=dict(os.environ, SOURCE_DATE_EPOCH=str(date)))
    with open(copy, "rb") as f:
        return f.read()


def entry_info(name, date, executable):
    info = zipfile.ZipInfo(name, time.gmtime(date)[:6])
    info.create_system = 3  # Unix, whose mode bits follow
    info.external_attr = (0o100755 if executable else 0o100644) << 16
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


def package(library, out):
    os.makedirs(out, exist_ok=True)
    size = float_size(library)
    base = package_name(library)
    deken_platform = architecture(size, library)
    name = "%s[v%s](%s).dek" % (base, version(library), deken_platform)
    path = os.path.join(out, name)
    tool = strip_tool(deken_platform)
    date = source_date()
    objects = []
    with tempfile.TemporaryDirectory() as scratch, \
            zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for entry in sorted(os.listdir(library)):
            source = os.path.join(library, entry)
            if not os.path.isfile(source):
                sys.exit("%s: %s is not a file; the library folder is flat" % (library, entry))
            external = object_name(entry, size)
            data = None
            if external:
                objects.append(external)
                if tool:
                    data = stripped(tool, source, scratch, date)
            if data is None:
                with open(source, "rb") as f:
                    data = f.read()
            archive.writestr(entry_info(base + "/" + entry, date, bool(external)), data,
                             compresslevel=9)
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
