// fonts.cpp - the built-in fonts: glyph tables and the metrics of each font handle.

#include "runtime/screen/screen.h"

uint8_t font_8x8[256 * 64];
uint8_t font_8x16[256 * 128];
int32_t font_width_table[FONT_HANDLES];
int32_t font_height_table[FONT_HANDLES];
int32_t font_flags_table[FONT_HANDLES];

void font_init_metrics() {}
void font_init_glyphs() {}
const uint8_t* font_glyph(int32_t, int32_t c) {
    return &font_8x16[(c & 255) * 128];
}
