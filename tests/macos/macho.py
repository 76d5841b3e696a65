"""What the tests ask of a Mach-O file, read with struct: the slices of a
universal file and, of each slice, its kind, minimum macOS, exports (the
exports trie), imports (the bind opcodes of the dyld information, with the
library or flat namespace each is looked up in) and whether its code
signature's page hashes match its pages."""

import hashlib
import struct

FAT_MAGIC = 0xcafebabe
MH_MAGIC_64 = 0xfeedfacf
CPUS = {0x01000007: "x86_64", 0x0100000c: "arm64"}
MH_BUNDLE = 8

LC_SEGMENT_64 = 0x19
LC_LOAD_DYLIB = 0xc
LC_VERSION_MIN_MACOSX = 0x24
LC_BUILD_VERSION = 0x32
LC_CODE_SIGNATURE = 0x1d
LC_SYMTAB = 0x2
LC_DYLD_INFO_ONLY = 0x80000022
PLATFORM_MACOS = 1

FLAT_NAMESPACE = "flat-namespace"  # looked up in every loaded image: Pd's symbols


def slices(data):
    """{cpu name: bytes of the thin file} of a universal or thin file."""
    magic, = struct.unpack_from(">I", data, 0)
    if magic != FAT_MAGIC:
        return {Slice(data).cpu: data}
    count, = struct.unpack_from(">I", data, 4)
    found = {}
    for i in range(count):
        cpu, _, offset, size, _ = struct.unpack_from(">IiIII", data, 8 + 20 * i)
        found[CPUS.get(cpu, hex(cpu))] = data[offset:offset + size]
    return found


def version(packed):
    """macOS's xxxx.yy.zz packed into 32 bits, as "11.0" or "10.13.2"."""
    text = "%d.%d" % (packed >> 16, (packed >> 8) & 0xff)
    return text + (".%d" % (packed & 0xff) if packed & 0xff else "")


def leb128(data, at, signed):
    """The LEB128 number at data[at] and the offset after it."""
    value = shift = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7f) << shift
        shift += 7
        if not byte & 0x80:
            if signed and byte & 0x40:
                value -= 1 << shift
            return value, at


def uleb(data, at):
    return leb128(data, at, False)


def sleb(data, at):
    return leb128(data, at, True)


class Slice:
    def __init__(self, data):
        self.data = data
        magic, cpu, _, self.filetype, ncmds, _, _, _ = struct.unpack_from("<IIIIIIII", data, 0)
        if magic != MH_MAGIC_64:
            raise ValueError("not a 64-bit Mach-O file")
        self.cpu = CPUS.get(cpu, hex(cpu))
        self.commands = []  # (command, its bytes)
        self.dylibs = []  # install names, in ordinal order (1, 2, ...)
        self.minimum = None
        self.dyld_info = self.signature = self.symtab = None
        at = 32
        for _ in range(ncmds):
            command, size = struct.unpack_from("<II", data, at)
            body = data[at:at + size]
            self.commands.append((command, body))
            if command == LC_LOAD_DYLIB:
                name_offset, = struct.unpack_from("<I", body, 8)
                self.dylibs.append(body[name_offset:].split(b"\0")[0].decode())
            elif command == LC_BUILD_VERSION:
                platform, minos = struct.unpack_from("<II", body, 8)
                if platform == PLATFORM_MACOS:
                    self.minimum = version(minos)
            elif command == LC_VERSION_MIN_MACOSX:
                self.minimum = version(struct.unpack_from("<I", body, 8)[0])
            elif command == LC_DYLD_INFO_ONLY:
                self.dyld_info = struct.unpack_from("<10I", body, 8)
            elif command == LC_SYMTAB:
                self.symtab = struct.unpack_from("<IIII", body, 8)
            elif command == LC_CODE_SIGNATURE:
                self.signature = struct.unpack_from("<II", body, 8)
            at += size

    def exports(self):
        """The names of the exports trie."""
        offset, size = self.dyld_info[8], self.dyld_info[9]
        trie = self.data[offset:offset + size]
        names = []

        def walk(node, prefix):
            terminal, at = uleb(trie, node)
            if terminal:
                names.append(prefix)
            at += terminal
            children = trie[at]
            at += 1
            for _ in range(children):
                end = trie.index(b"\0", at)
                edge = trie[at:end].decode()
                child, at = uleb(trie, end + 1)
                walk(child, prefix + edge)

        if trie:
            walk(0, "")
        return names

    def undefined(self):
        """The external names the symbol table leaves undefined: each must
        be bound by an import, or its references point nowhere."""
        offset, count, strings, _ = self.symtab
        names = set()
        for i in range(count):
            name, kind = struct.unpack_from("<IB", self.data, offset + 16 * i)
            if kind & 0x01 and kind & 0x0e == 0:  # N_EXT, N_UNDF
                names.add(self.data[strings + name:self.data.index(b"\0", strings + name)].decode())
        return names

    def imports(self):
        """{(where, name, weak)}: every symbol the bind, lazy-bind and
        weak-bind opcodes name; where is the install name of the library
        it binds to, or FLAT_NAMESPACE."""
        info = self.dyld_info
        found = set()
        for offset, size in ((info[2], info[3]), (info[6], info[7]), (info[4], info[5])):
            found |= self._bound(self.data[offset:offset + size])
        return found

    def _bound(self, opcodes):
        found = set()
        at, ordinal, name, weak = 0, 0, None, False
        while at < len(opcodes):
            op, imm = opcodes[at] & 0xf0, opcodes[at] & 0x0f
            at += 1
            if op == 0x10:  # dylib ordinal
                ordinal = imm
            elif op == 0x20:
                ordinal, at = uleb(opcodes, at)
            elif op == 0x30:  # special: 0 self, -1 main program, -2 flat
                ordinal = imm - 16 if imm else 0
            elif op == 0x40:  # symbol name and flags
                end = opcodes.index(b"\0", at)
                name, weak, at = opcodes[at:end].decode(), bool(imm & 1), end + 1
            elif op in (0x60,):
                _, at = sleb(opcodes, at)
            elif op in (0x70, 0x80, 0xa0):
                _, at = uleb(opcodes, at)
            elif op == 0xc0:
                _, at = uleb(opcodes, at)
                _, at = uleb(opcodes, at)
            if op in (0x90, 0xa0, 0xb0, 0xc0):  # a bind
                if ordinal == -2:
                    where = FLAT_NAMESPACE
                elif ordinal > 0:
                    where = self.dylibs[ordinal - 1]
                else:
                    where = "ordinal %d" % ordinal
                found.add((where, name, weak))
        return found

    def signature_problems(self):
        """Why the code signature does not hold, or [] when every page hash
        of its code directory matches the page it covers."""
        if not self.signature:
            return ["no LC_CODE_SIGNATURE"]
        offset, size = self.signature
        blob = self.data[offset:offset + size]
        magic, _, count = struct.unpack_from(">III", blob, 0)
        if magic != 0xfade0cc0:
            return ["no embedded signature (magic %#x)" % magic]
        problems = []
        directories = 0
        for i in range(count):
            _, at = struct.unpack_from(">II", blob, 12 + 8 * i)
            if struct.unpack_from(">I", blob, at)[0] != 0xfade0c02:
                continue
            directories += 1
            (_, _, _, _, hash_offset, _, _, slots, limit, hash_size, hash_type, _,
             page_log) = struct.unpack_from(">IIIIIIIIIBBBB", blob, at)
            if hash_type != 2 or hash_size != 32:
                problems.append("hash type %d, not SHA-256" % hash_type)
                continue
            if limit != offset:
                problems.append("signs %d bytes, the signature starts at %d" % (limit, offset))
            page = 1 << page_log
            if slots != (limit + page - 1) // page:
                problems.append("%d page hashes for %d bytes" % (slots, limit))
            for k in range(slots):
                want = blob[at + hash_offset + 32 * k:at + hash_offset + 32 * (k + 1)]
                if hashlib.sha256(self.data[k * page:min((k + 1) * page, limit)]).digest() != want:
                    problems.append("page %d's hash differs" % k)
        if not directories:
            problems.append("no code directory")
        return problems
