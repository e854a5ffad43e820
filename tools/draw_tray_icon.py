#!/usr/bin/env python3
"""Draws the tray icon (icons/tray.png, 44 x 44, black with alpha: a note sheet with a bar at the
top and lines inside) and writes it as C++ data to src/desktop/tray_icon.cpp."""
import struct
import zlib
from pathlib import Path

SIZE = 44
ROOT = Path(__file__).resolve().parent.parent


def coverage(x, y):
    """How much of pixel (x, y) the drawing covers, 0..1, from 4 x 4 samples."""
    hits = 0
    for sy in range(4):
        for sx in range(4):
            hits += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4)
    return hits / 16


def in_rounded(px, py, left, top, right, bottom, radius):
    if not (left <= px <= right and top <= py <= bottom):
        return False
    cx = min(max(px, left + radius), right - radius)
    cy = min(max(py, top + radius), bottom - radius)
    return (px - cx) ** 2 + (py - cy) ** 2 <= radius**2


def inside(px, py):
    outer = in_rounded(px, py, 7, 4, 37, 40, 5)
    inner = in_rounded(px, py, 10, 7, 34, 37, 2.5)
    if outer and not inner:
        return True
    if 10 <= px <= 34 and 7 <= py <= 13:  # the bar at the top
        return True
    for top in (18, 24, 30):  # the lines
        if 14 <= px <= (24 if top == 30 else 30) and top <= py <= top + 2:
            return True
    return False


def png():
    rows = b""
    for y in range(SIZE):
        rows += b"\x00" + b"".join(bytes((0, 0, 0, round(255 * coverage(x, y)))) for x in range(SIZE))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def main():
    data = png()
    (ROOT / "icons" / "tray.png").write_bytes(data)
    lines = []
    for i in range(0, len(data), 16):
        lines.append("    " + ", ".join(f"0x{b:02x}" for b in data[i : i + 16]) + ",")
    source = (
        "// Written by tools/draw_tray_icon.py from icons/tray.png.\n"
        '#include "desktop/tray_icon.h"\n\n'
        "namespace quillet::desktop {\n\n"
        f"const unsigned char kTrayIconPng[] = {{\n" + "\n".join(lines) + "\n};\n"
        f"const unsigned kTrayIconPngSize = sizeof(kTrayIconPng);\n\n"
        "}  // namespace quillet::desktop\n"
    )
    (ROOT / "src" / "desktop" / "tray_icon.cpp").write_text(source)


if __name__ == "__main__":
    main()
