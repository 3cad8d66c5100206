#!/usr/bin/env python3
"""Writes runtime/platform/rom_tables.cpp from a VGA BIOS image.

The VGA BIOS of Debian's seabios package carries the code page 437 fonts (8x8 and 8x16) and
the default 256-colour palette as plain tables. This script finds each table by rows it is
known to hold, checks more known rows, and writes them out as C++ arrays so that the build
never needs the BIOS image.

Usage: extract_rom_tables.py [BIOS_IMAGE] [OUTPUT]
"""

import sys

DEFAULT_IMAGE = "/usr/share/seabios/vgabios-stdvga.bin"
DEFAULT_OUTPUT = "runtime/platform/rom_tables.cpp"

# Glyph 65 ('A') of each font, bit 7 the left pixel.
GLYPH_A_8X16 = bytes([0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                      0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00])
GLYPH_A_8X8 = bytes([0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00])
# Glyph 1 (smiling face) of each font, checked after the table is found.
GLYPH_1_8X16 = bytes([0x00, 0x00, 0x7E, 0x81, 0xA5, 0x81, 0x81, 0xBD,
                      0x99, 0x81, 0x81, 0x7E, 0x00, 0x00, 0x00, 0x00])
GLYPH_1_8X8 = bytes([0x7E, 0x81, 0xA5, 0x81, 0xBD, 0x99, 0x81, 0x7E])

# The first colours of the default palette in 6-bit components: black, blue, green, cyan.
PALETTE_START = bytes([0, 0, 0, 0, 0, 0x2A, 0, 0x2A, 0, 0, 0x2A, 0x2A])
# Entries of the 256-colour palette that tell it from the 16-colour tables, as 8-bit RRGGBB.
PALETTE_CHECKS = {
    6: 0xAA5500, 15: 0xFFFFFF, 16: 0x000000, 17: 0x141414, 31: 0xFFFFFF, 32: 0x0000FF,
    40: 0xFF0000, 48: 0x00FF00, 104: 0x000071, 176: 0x000041, 247: 0x2D3141,
    248: 0, 249: 0, 250: 0, 251: 0, 252: 0, 253: 0, 254: 0, 255: 0,
}


def widen(k):
    """A 6-bit DAC component as 8 bits, k * 255 / 63 rounded to nearest."""
    return (k * 255 + 31) // 63


def palette_rgb(table, entry):
    r, g, b = (widen(k) for k in table[entry * 3:entry * 3 + 3])
    return (r << 16) | (g << 8) | b


def find_font(image, glyph_a, glyph_1, rows):
    """The 256-glyph table whose glyph 65 and glyph 1 match, or exit with a message."""
    start = image.find(glyph_a)
    while start >= 0:
        base = start - 65 * rows
        if base >= 0 and base + 256 * rows <= len(image):
            table = image[base:base + 256 * rows]
            if table[rows:2 * rows] == glyph_1 and table[219 * rows:220 * rows] == b"\xff" * rows:
                return table
        start = image.find(glyph_a, start + 1)
    sys.exit("no %d-row font found" % rows)


def find_palette(image):
    start = image.find(PALETTE_START)
    while start >= 0:
        table = image[start:start + 768]
        if len(table) == 768 and all(
                palette_rgb(table, e) == rgb for e, rgb in PALETTE_CHECKS.items()):
            return table
        start = image.find(PALETTE_START, start + 1)
    sys.exit("no 256-colour palette found")


def c_array(name, comment, data, per_line):
    """One table entry (glyph or colour) a line, numbered, kept as is by clang-format."""
    lines = ["// " + comment, "// clang-format off",
             "const uint8_t %s[%d] = {" % (name, len(data))]
    for i in range(0, len(data), per_line):
        values = ", ".join("0x%02X" % b for b in data[i:i + per_line])
        lines.append("    %s,  // %d" % (values, i // per_line))
    lines.extend(["};", "// clang-format on"])
    return "\n".join(lines)


def main():
    image_path = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_IMAGE
    output_path = sys.argv[2] if len(sys.argv) > 2 else DEFAULT_OUTPUT
    with open(image_path, "rb") as f:
        image = f.read()
    font8 = find_font(image, GLYPH_A_8X8, GLYPH_1_8X8, 8)
    font16 = find_font(image, GLYPH_A_8X16, GLYPH_1_8X16, 16)
    palette = find_palette(image)
    parts = [
        "// rom_tables.cpp - fonts and default palette of a VGA BIOS (generated; do not edit).",
        "//",
        "// Made by tools/extract_rom_tables.py from the VGA BIOS image of the seabios package.",
        "",
        '#include "runtime/platform/rom.h"',
        "",
        c_array("rom_font_8x8", "Code page 437, 8 x 8: glyph g is rows 8g to 8g+7, bit 7 left.",
                font8, 8),
        "",
        c_array("rom_font_8x16",
                "Code page 437, 8 x 16: glyph g is rows 16g to 16g+15, bit 7 left.", font16, 16),
        "",
        c_array("rom_palette_256",
                "Default 256-colour palette: entry e is 6-bit R, G, B at 3e.", palette, 3),
        "",
    ]
    with open(output_path, "w") as f:
        f.write("\n".join(parts))


if __name__ == "__main__":
    main()
