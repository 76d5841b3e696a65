"""32-bit float WAV files and float32 rounding, as Pd's [soundfiler] reads
and writes them."""

import struct


def f32(x):
    """x rounded to the nearest float32, as a Python float."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def write_wav(path, channels, rate=44100):
    """Writes equal-length channels as a 32-bit float WAV file."""
    frames = len(channels[0]) if channels else 0
    data = bytearray()
    for i in range(frames):
        for channel in channels:
            data += struct.pack("<f", channel[i])
    fmt = struct.pack("<HHIIHH", 3, len(channels), rate, rate * 4 * len(channels),
                      4 * len(channels), 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(data)) + bytes(data))


def read_wav(path):
    """Reads a 32-bit float WAV file into a list of channels."""
    with open(path, "rb") as f:
        blob = f.read()
    assert blob[:4] == b"RIFF" and blob[8:12] == b"WAVE", path
    pos, count, data = 12, None, None
    while pos + 8 <= len(blob):
        tag, size = blob[pos:pos + 4], struct.unpack("<I", blob[pos + 4:pos + 8])[0]
        body = blob[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt_tag, count = struct.unpack("<HH", body[:4])
            bits = struct.unpack("<H", body[14:16])[0]
            assert bits == 32, "expected 32-bit float samples"
        elif tag == b"data":
            data = body
        pos += 8 + size + (size & 1)
    frames = len(data) // (4 * count)
    values = struct.unpack("<%df" % (frames * count), data[:frames * count * 4])
    return [list(values[c::count]) for c in range(count)]
