#!/usr/bin/env python3
"""Renders icons/emblem.json into every icon file the build and the packaging use.

Writes icons/32x32.png, 128x128.png, 128x128@2x.png, icon.ico and icon.icns, which are
committed; the build writes the 16x16 pixels of the default window icon as C++ source into
its own tree. Only the standard library is used, so the same source always gives the same
bytes.

    python3 icons/generate_icons.py          # write the icon files
    python3 icons/generate_icons.py --check  # exit 1 when a committed file is out of date
    python3 icons/generate_icons.py --window-icon-pixels OUT.cpp  # the build's step
"""

import json
import math
import struct
import sys
import zlib
from pathlib import Path

ICONS = Path(__file__).resolve().parent
ROOT = ICONS.parent
SOURCE = ICONS / "emblem.json"


# --- drawing -------------------------------------------------------------------------------

def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def shape_distance(shape, px, py):
    """Distance from a point to the centre line of one shape."""
    if "circle" in shape:
        (cx, cy), radius = shape["circle"]["centre"], shape["circle"]["radius"]
        return abs(math.hypot(px - cx, py - cy) - radius)
    points = shape["polyline"]
    return min(segment_distance(px, py, *a, *b) for a, b in zip(points, points[1:]))


def render(source, size):
    """Straight-alpha RGBA bytes, rows top to bottom.

    Coverage comes from each stroke's distance at the pixel centre, so every edge gets a
    one-pixel soft ramp at any size. A fully transparent pixel takes the colour of the
    nearest stroke, which keeps scaled-down copies free of dark fringes.
    """
    colours = source["colours"]
    layers = source["layers"]
    out = bytearray()
    for row in range(size):
        for column in range(size):
            px, py = (column + 0.5) / size, (row + 0.5) / size
            red = green = blue = alpha = 0.0
            nearest, nearest_colour = math.inf, colours[layers[0]["colour"]]
            for layer in layers:
                colour = colours[layer["colour"]]
                distance = min(shape_distance(s, px, py) for s in layer["shapes"])
                edge = (distance - layer["stroke_width"] / 2) * size
                if edge < nearest:
                    nearest, nearest_colour = edge, colour
                coverage = max(0.0, min(1.0, 0.5 - edge))
                if coverage == 0.0:
                    continue
                # Source over destination, straight alpha.
                combined = coverage + alpha * (1.0 - coverage)
                keep = alpha * (1.0 - coverage)
                red = (colour[0] * coverage + red * keep) / combined
                green = (colour[1] * coverage + green * keep) / combined
                blue = (colour[2] * coverage + blue * keep) / combined
                alpha = combined
            if alpha == 0.0:
                red, green, blue = nearest_colour
            out += bytes(int(v + 0.5) for v in (red, green, blue, alpha * 255.0))
    return bytes(out)


# --- file formats --------------------------------------------------------------------------

def png(rgba, size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    stride = size * 4
    raw = b"".join(b"\x00" + rgba[y * stride:(y + 1) * stride] for y in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico_bitmap(rgba, size):
    """A 32-bit icon bitmap: header, bottom-up BGRA rows, then the 1-bit mask of transparency."""
    stride = size * 4
    colour_rows = []
    mask_rows = []
    mask_stride = (size + 31) // 32 * 4
    for y in reversed(range(size)):
        row = rgba[y * stride:(y + 1) * stride]
        colour_rows.append(b"".join(bytes((row[i + 2], row[i + 1], row[i], row[i + 3]))
                                    for i in range(0, stride, 4)))
        mask = bytearray(mask_stride)
        for x in range(size):
            if row[x * 4 + 3] == 0:
                mask[x // 8] |= 0x80 >> (x % 8)
        mask_rows.append(bytes(mask))
    pixels = b"".join(colour_rows) + b"".join(mask_rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels), 0, 0, 0, 0)
    return header + pixels


def ico(images):
    """images: (size, bytes) in directory order."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for size, image in images:
        dimension = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dimension, dimension, 0, 0, 1, 32, len(image), offset)
        data += image
        offset += len(image)
    return directory + entries + data


def icns(entries):
    """entries: (four-character type, PNG bytes)."""
    body = b"".join(kind + struct.pack(">I", len(image) + 8) + image for kind, image in entries)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def pixels_cpp(rgba):
    lines = []
    for start in range(0, len(rgba), 16):
        lines.append("    " + ", ".join(f"0x{b:02x}" for b in rgba[start:start + 16]) + ",")
    return (
        "// Generated at build time by icons/generate_icons.py from icons/emblem.json. Do not edit.\n"
        "// The 16x16 image of the program's icon: straight-alpha RGBA, rows top to bottom,\n"
        "// four pixels a line.\n"
        "#include \"context/config/window_icon.h\"\n"
        "\n"
        "namespace kol {\n"
        "\n"
        "namespace {\n"
        "\n"
        f"constexpr std::uint8_t pixels[{len(rgba)}] = {{\n"
        + "\n".join(lines) + "\n"
        "};\n"
        "\n"
        "}  // namespace\n"
        "\n"
        f"std::span<const std::uint8_t, {len(rgba)}> window_icon_pixels() {{ return pixels; }}\n"
        "\n"
        "}  // namespace kol\n"
    ).encode()


def outputs():
    """The committed icon files and their bytes."""
    source = json.loads(SOURCE.read_text())
    rgba = {size: render(source, size) for size in (16, 32, 128, 256)}
    pngs = {size: png(rgba[size], size) for size in rgba}
    return {
        ICONS / "32x32.png": pngs[32],
        ICONS / "128x128.png": pngs[128],
        ICONS / "128x128@2x.png": pngs[256],
        # Windows takes the 256-pixel image as PNG, the smaller ones as bitmaps.
        ICONS / "icon.ico": ico([(16, ico_bitmap(rgba[16], 16)), (32, ico_bitmap(rgba[32], 32)),
                                 (128, ico_bitmap(rgba[128], 128)), (256, pngs[256])]),
        ICONS / "icon.icns": icns([(b"icp4", pngs[16]), (b"icp5", pngs[32]), (b"ic11", pngs[32]),
                                   (b"ic07", pngs[128]), (b"ic13", pngs[256]), (b"ic08", pngs[256])]),
    }


def main(argv):
    if len(argv) == 3 and argv[1] == "--window-icon-pixels":
        # Through a rename, so that an interrupted build leaves no half-written source.
        target = Path(argv[2])
        target.parent.mkdir(parents=True, exist_ok=True)
        temporary = target.with_name(target.name + ".tmp")
        temporary.write_bytes(pixels_cpp(render(json.loads(SOURCE.read_text()), 16)))
        temporary.replace(target)
        return 0
    check = "--check" in argv[1:]
    stale = []
    for path, data in outputs().items():
        if check:
            if not path.exists() or path.read_bytes() != data:
                stale.append(path.relative_to(ROOT))
        else:
            path.write_bytes(data)
    if stale:
        print("out of date, run python3 icons/generate_icons.py: " + ", ".join(map(str, stale)),
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
