#!/usr/bin/env python3
"""Draws the application icons into icons/: a rounded square filled with the
start page's 135-degree gradient (#fbbf24, #f97316 at 52 %, #ec4899).

Run by hand when the artwork changes; the build only reads the results."""
import os
import struct
import sys
import zlib

STOPS = [(0.0, (0xFB, 0xBF, 0x24)), (0.52, (0xF9, 0x73, 0x16)), (1.0, (0xEC, 0x48, 0x99))]


def gradient(t):
    for (t0, c0), (t1, c1) in zip(STOPS, STOPS[1:]):
        if t <= t1:
            f = (t - t0) / (t1 - t0)
            return tuple(round(a + (b - a) * f) for a, b in zip(c0, c1))
    return STOPS[-1][1]


def coverage(x, y, size, radius):
    """Fraction of the pixel (x, y) inside the rounded square, 4x4 samples."""
    inside = 0
    for sy in range(4):
        for sx in range(4):
            px, py = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
            cx = min(max(px, radius), size - radius)
            cy = min(max(py, radius), size - radius)
            if (px - cx) ** 2 + (py - cy) ** 2 <= radius ** 2:
                inside += 1
    return inside / 16


def draw(size):
    margin = size / 16
    inner = size - 2 * margin
    radius = inner * 12 / 44  # the page's mark: 44 px with a 12 px radius
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            a = coverage(x - margin, y - margin, inner, radius)
            # 135 degrees: from the top-left corner to the bottom-right one.
            t = min(max(((x + 0.5) + (y + 0.5)) / (2 * size), 0.0), 1.0)
            r, g, b = gradient(t)
            row += bytes([r, g, b, round(a * 255)])
        rows.append(bytes(row))
    return png(size, b"".join(rows))


def png(size, raw):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico(images):
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for size, blob in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset + len(data))
        data += blob
    return header + entries + data


def icns(images):
    body = b"".join(kind + struct.pack(">I", len(blob) + 8) + blob for kind, blob in images)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "icons")
    os.makedirs(out, exist_ok=True)
    p32, p128, p256 = draw(32), draw(128), draw(256)
    files = {
        "32x32.png": p32,
        "128x128.png": p128,
        "128x128@2x.png": p256,
        "icon.ico": ico([(32, p32), (128, p128), (256, p256)]),
        "icon.icns": icns([(b"ic07", p128), (b"ic08", p256)]),
    }
    for name, blob in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(blob)


if __name__ == "__main__":
    main()
