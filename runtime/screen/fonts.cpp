// fonts.cpp - the built-in fonts: glyph tables and the metrics of each font handle.

#include "runtime/screen/screen.h"

#include "runtime/platform/rom.h"

#include <cstring>

// One built-in font handle: its cell size; the glyphs come from font_glyph.
struct BuiltinFont {
    int32_t handle; // font handle
    int32_t width;  // cell size in pixels
    int32_t height; //
};

// The six built-in handles. 9, 15 and 17 are the double-width forms of 8, 14 and 16 for
// 40-column text screens; 14 is the 8 x 16 font without its first and last rows.
static const BuiltinFont builtin_fonts[] = {
    {8, 8, 8}, {9, 16, 8}, {14, 8, 14}, {15, 16, 14}, {16, 8, 16}, {17, 16, 16},
};

uint8_t font_8x8[256 * 64];              // glyph g at g * 64, one byte per pixel, 0 or 255
uint8_t font_8x16[256 * 128];            // glyph g at g * 128, same layout
int32_t font_width_table[FONT_HANDLES];  // cell width in pixels; 0 for unused handles
int32_t font_height_table[FONT_HANDLES]; // cell height in pixels; 0 for unused handles
int32_t font_flags_table[FONT_HANDLES];  // FONT_MONOSPACE for the built-in handles

// Fills the metrics of the built-in handles; every other handle stays 0 (not loaded).
void font_init_metrics() {
    std::memset(font_width_table, 0, sizeof font_width_table);
    std::memset(font_height_table, 0, sizeof font_height_table);
    std::memset(font_flags_table, 0, sizeof font_flags_table);
    for (const BuiltinFont& font : builtin_fonts) {
        font_width_table[font.handle] = font.width;
        font_height_table[font.handle] = font.height;
        font_flags_table[font.handle] = FONT_MONOSPACE;
    }
}

// Expands bit rows (bit 7 = left pixel) into one byte per pixel, 255 set and 0 clear.
static void expand_bit_rows(const uint8_t* rows, int32_t row_count, uint8_t* out) {
    for (int32_t row = 0; row < row_count; ++row) {
        for (int32_t bit = 0; bit < 8; ++bit) {
            out[row * 8 + bit] = (rows[row] & (0x80 >> bit)) ? 255 : 0;
        }
    }
}

// Loads both glyph tables from the ROM bit rows.
void font_init_glyphs() {
    expand_bit_rows(rom_font_8x8, 256 * 8, font_8x8);
    expand_bit_rows(rom_font_8x16, 256 * 16, font_8x16);
}

// Handles that are not built in have no glyphs of their own; they draw with the 8 x 16 glyphs
// so that a caller never gets a null row pointer.
const uint8_t* font_glyph(int32_t font, int32_t c) {
    const int32_t code = c & 255;
    switch (font) {
    case 8:
    case 9:
        return &font_8x8[code * 64];
    case 14:
    case 15:
        return &font_8x16[code * 128 + 8];
    default:
        return &font_8x16[code * 128];
    }
}
