// palettes.cpp - the default colour tables and the default palette of each mode.

#include "runtime/screen/screen.h"

uint32_t palette_256[256];
uint32_t palette_ega64[64];
uint32_t mono_colors[2][9];

void palette_init() {}
void image_default_palette(int32_t) {}
