#!/usr/bin/env python3
"""make_icon.py - draws the game's icon, a floppy disk, in the default VGA palette.

The 16 x 16 picture below is scaled by whole numbers (3, 8 and 16) to the hicolor sizes 48, 128
and 256, so every emulated pixel stays a sharp square, as on the game's own screen. The colours
come from the runtime's ROM palette, so the icon matches what the game shows. The Windows icon
holds the same picture at 16, 32, 48 and 256 pixels, each size a PNG as Windows reads them.
The files are committed; run this again only when the picture changes:

    python3 tools/make_icon.py   # writes packaging/icons/<size>/hallway-dash.png and
                                 # packaging/windows/hallway-dash.ico
"""
import pathlib
import re
import struct
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
SIZES = (48, 128, 256)
ICO_SIZES = (16, 32, 48, 256)

# One letter a pixel: '.' is transparent, the others name a palette entry.
COLOURS = {"B": 1, "G": 2, "L": 7, "D": 8, "W": 15, "K": 0}
PICTURE = [
    "BBBBBBBBBBBBBBB.",
    "BBBLLLLLLLLLBBBB",
    "BBBLLLLLLDDLBBBB",
    "BBBLLLLLLDDLBBBB",
    "BBBLLLLLLDDLBBBB",
    "BBBLLLLLLLLLBBBB",
    "BBBBBBBBBBBBBBBB",
    "BBBBBBBBBBBBBBBB",
    "BBWWWWWWWWWWWWBB",
    "BBWKKKKKKKKKKWBB",
    "BBWKGKKKKKKKKWBB",
    "BBWKKGKKKKKKKWBB",
    "BBWKGKKGGGKKKWBB",
    "BBWKKKKKKKKKKWBB",
    "BBWWWWWWWWWWWWBB",
    "BBBBBBBBBBBBBBBB",
]


def palette():
    """The first 16 entries of the ROM palette as 8-bit RGB (its values are 6-bit)."""
    text = (ROOT / "runtime/platform/rom_tables.cpp").read_text()
    body = text.split("rom_palette_256[768] = {", 1)[1].split("};", 1)[0]
    values = [int(v, 16) for v in re.findall(r"0x([0-9A-Fa-f]{2})", body)]
    return [tuple(v * 255 // 63 for v in values[3 * e:3 * e + 3]) for e in range(16)]


def png(width, height, rows):
    """A plain RGBA PNG; rows are bytes of 4 * width."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def picture_png(colours, size):
    """The picture scaled by a whole number to size x size pixels, as a PNG."""
    scale = size // len(PICTURE)
    rows = []
    for line in PICTURE:
        row = b""
        for letter in line:
            rgba = (0, 0, 0, 0) if letter == "." else colours[COLOURS[letter]] + (255,)
            row += bytes(rgba) * scale
        rows += [row] * scale
    return png(size, size, rows)


def ico(images):
    """A Windows icon file holding each (size, PNG) of images; 256 is written as 0."""
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = len(head) + 16 * len(images)
    entries = b""
    for size, data in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data),
                               offset)
        offset += len(data)
    return head + entries + b"".join(data for _, data in images)


def main():
    colours = palette()
    for size in SIZES:
        out = ROOT / "packaging/icons" / str(size) / "hallway-dash.png"
        out.parent.mkdir(parents=True, exist_ok=True)
        out.write_bytes(picture_png(colours, size))
    out = ROOT / "packaging/windows/hallway-dash.ico"
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_bytes(ico([(size, picture_png(colours, size)) for size in ICO_SIZES]))


if __name__ == "__main__":
    main()
