// palette_test.cpp - the default colour tables and the palette each mode gives a new image.

#include "runtime/screen/screen.h"
#include "support/harness.h"

#include <gtest/gtest.h>

namespace {

// Checks the built-in colour tables and the palette that each screen mode gives a new image.
// harness_init runs before every test. The helper below makes an 8 x 8 image in a given mode,
// negates image_new's result before the image_record lookup, and returns that record's palette
// pointer.
class Palettes : public ::testing::Test {
  protected:
    void SetUp() override { harness_init(); }
};

const uint32_t* palette_of_new_image(int32_t mode) {
    return image_record(-image_new(8, 8, mode, 1))->palette;
}

} // namespace

TEST_F(Palettes, VgaDefaultsWidenedToEightBitsAndOpaque) {
    const uint32_t first_32[32] = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
        0x000000, 0x141414, 0x202020, 0x2D2D2D, 0x393939, 0x454545, 0x515151, 0x616161,
        0x717171, 0x828282, 0x929292, 0xA2A2A2, 0xB6B6B6, 0xCACACA, 0xE3E3E3, 0xFFFFFF,
    };
    // Each expected entry is its RGB with the alpha byte 0xFF ORed in, so 0x0000AA must read
    // 0xFF0000AA; streaming e names the failing entry.
    for (int e = 0; e < 32; ++e) EXPECT_EQ(palette_256[e], 0xFF000000u | first_32[e]) << e;
    const struct {
        int entry;
        uint32_t rgb;
    } hues[] = {{32, 0x0000FF},  {40, 0xFF0000},  {48, 0x00FF00},
                {104, 0x000071}, {176, 0x000041}, {247, 0x2D3141}};
    for (const auto& hue : hues) EXPECT_EQ(palette_256[hue.entry], 0xFF000000u | hue.rgb);
    // The last eight entries must be opaque black.
    for (int e = 248; e < 256; ++e) EXPECT_EQ(palette_256[e], 0xFF000000u) << e;
}

TEST_F(Palettes, EgaAndMonochromeTables) {
    EXPECT_EQ(palette_ega64[0], 0xFF000000u);
    EXPECT_EQ(palette_ega64[20], 0xFFAA5500u);
    EXPECT_EQ(palette_ega64[56], 0xFF555555u);
    EXPECT_EQ(palette_ega64[63], 0xFFFFFFFFu);
    // Unlike the other tables, the mono_colors entries carry no alpha byte.
    EXPECT_EQ(mono_colors[0][3], 0x808080u);
    EXPECT_EQ(mono_colors[0][8], 0xFFFFFFu);
    EXPECT_EQ(mono_colors[1][2], 0xFFFFFFu);
    EXPECT_EQ(mono_colors[1][3], 0x000000u);
}

TEST_F(Palettes, EachModeLoadsItsOwnEntries) {
    const uint32_t* mode12 = palette_of_new_image(12);
    EXPECT_EQ(mode12[6], 0xFFAA5500u);
    EXPECT_EQ(mode12[15], 0xFFFFFFFFu);
    // Mode 12's entry 16 must stay zero.
    EXPECT_EQ(mode12[16], 0u);
    const uint32_t* mode13 = palette_of_new_image(13);
    EXPECT_EQ(mode13[16], 0xFF000000u);
    EXPECT_EQ(mode13[31], 0xFFFFFFFFu);
    EXPECT_EQ(mode13[255], palette_256[255]);
    const uint32_t* mode1 = palette_of_new_image(1);
    EXPECT_EQ(mode1[1], palette_256[3]);
    EXPECT_EQ(mode1[3], palette_256[7]);
    EXPECT_EQ(mode1[4], 0u);
    const uint32_t* mode2 = palette_of_new_image(2);
    EXPECT_EQ(mode2[0], 0u);
    // Mode 2's second entry is white with a zero alpha byte.
    EXPECT_EQ(mode2[1], 0x00FFFFFFu);
    const uint32_t* mode9 = palette_of_new_image(9);
    EXPECT_EQ(mode9[5], palette_ega64[5]);
    // Mode 9 does not copy palette_ega64 one to one: entry 6 comes from 20 and entry 8 from 56.
    EXPECT_EQ(mode9[6], palette_ega64[20]);
    EXPECT_EQ(mode9[8], palette_ega64[56]);
    EXPECT_EQ(mode9[15], palette_ega64[63]);
    EXPECT_EQ(mode9[16], 0u);
    const uint32_t* mode10 = palette_of_new_image(10);
    EXPECT_EQ(mode10[4], 0u);
    // Mode 10 entries hold the plain values 4 and 8, not opaque colours.
    EXPECT_EQ(mode10[5], 4u);
    EXPECT_EQ(mode10[7], 8u);
    // Mode 32 gets no palette, so the pointer is null.
    EXPECT_EQ(image_record(-image_new(8, 8, 32, 1))->palette, nullptr);
}

TEST_F(Palettes, TextPagesEachOwnAPalette) {
    const ImageRecord* page0 = image_record(page_list[0]);
    const ImageRecord* page7 = image_record(page_list[7]);
    // Distinct pointers show that pages 0 and 7 do not share one palette array.
    EXPECT_NE(page0->palette, page7->palette);
    EXPECT_EQ(page7->palette[4], 0xFFAA0000u);
}
