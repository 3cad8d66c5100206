// rom.h - the constant tables of the emulated machine's VGA BIOS ROM.
//
// Plain bytes with no behaviour, kept at the bottom of the runtime so that the screen (which
// expands them into its fonts and palette) and the message box (which draws its text with
// them) can both reach them.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// Taken from a VGA BIOS image by tools/extract_rom_tables.py (generated source).
extern const uint8_t rom_font_8x8[256 * 8];   // CGA 8x8 code page 437, one byte per row, bit 7 left
extern const uint8_t rom_font_8x16[256 * 16]; // VGA 8x16 code page 437, same layout
extern const uint8_t rom_palette_256[256 * 3]; // VGA default 256-colour palette, 6-bit R, G, B
