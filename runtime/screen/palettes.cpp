// palettes.cpp - the default colour tables and the default palette of each mode.

#include "runtime/screen/screen.h"

#include "runtime/platform/rom.h"

constexpr uint32_t ALPHA_OPAQUE = 0xFF000000u;

// The two blink phases of mode 10's monochrome colours; alpha stays 0.
static const uint32_t mono_phases[2][9] = {
    {0x000000, 0x000000, 0x000000, 0x808080, 0x808080, 0x808080, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
    {0x000000, 0x808080, 0xFFFFFF, 0x000000, 0x808080, 0xFFFFFF, 0x000000, 0x808080, 0xFFFFFF},
};

uint32_t palette_256[256];  // VGA default 256-colour palette, 0xAARRGGBB, opaque
uint32_t palette_ega64[64]; // the 64 EGA colours, opaque
uint32_t mono_colors[2][9]; // mode 10 blink phases, indexed by the palette's entries 4 to 7

// A 6-bit DAC component widened to 8 bits, k * 255 / 63 rounded to nearest (63 is odd, so
// there are no ties).
static uint32_t widen_component(uint8_t k) {
    return (k * 255u + 31u) / 63u;
}

// The EGA colour of a 6-bit index: bits 0-2 add 0xAA to blue, green, red, bits 3-5 add 0x55.
static uint32_t ega_colour(int32_t i) {
    uint32_t blue = ((i & 1) ? 0xAA : 0) + ((i & 8) ? 0x55 : 0);
    uint32_t green = ((i & 2) ? 0xAA : 0) + ((i & 16) ? 0x55 : 0);
    uint32_t red = ((i & 4) ? 0xAA : 0) + ((i & 32) ? 0x55 : 0);
    return ALPHA_OPAQUE | (red << 16) | (green << 8) | blue;
}

void palette_init() {
    for (int32_t e = 0; e < 256; ++e) {
        const uint8_t* rgb = &rom_palette_256[e * 3];
        palette_256[e] = ALPHA_OPAQUE | (widen_component(rgb[0]) << 16) |
                         (widen_component(rgb[1]) << 8) | widen_component(rgb[2]);
    }
    for (int32_t i = 0; i < 64; ++i) palette_ega64[i] = ega_colour(i);
    for (int32_t phase = 0; phase < 2; ++phase) {
        for (int32_t e = 0; e < 9; ++e) mono_colors[phase][e] = mono_phases[phase][e];
    }
}

// Entries that a mode does not set keep their value, which is 0 in a new palette.
void image_default_palette(int32_t index) {
    ImageRecord* image = image_record(index);
    if (image == nullptr || image->palette == nullptr) return;
    uint32_t* palette = image->palette;
    switch (image->mode) {
    case 1:
        palette[0] = palette_256[0];
        palette[1] = palette_256[3];
        palette[2] = palette_256[5];
        palette[3] = palette_256[7];
        break;
    case 2:
    case 11:
        palette[0] = 0x00000000;
        palette[1] = 0x00FFFFFF;
        break;
    case 9:
        for (int32_t e = 0; e < 6; ++e) palette[e] = palette_ega64[e];
        palette[6] = palette_ega64[20];
        palette[7] = palette_ega64[7];
        for (int32_t e = 8; e < 16; ++e) palette[e] = palette_ega64[e + 48];
        break;
    case 10:
        palette[4] = 0;
        palette[5] = 4;
        palette[6] = 6;
        palette[7] = 8;
        break;
    case 13:
    case 256:
        for (int32_t e = 0; e < 256; ++e) palette[e] = palette_256[e];
        break;
    case 32:
        break;
    default:
        for (int32_t e = 0; e < 16; ++e) palette[e] = palette_256[e];
        break;
    }
}
