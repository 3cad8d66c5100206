// font_test.cpp - the built-in fonts, their handles, and reading text back from pages.

#include "runtime/frame/frame.h"
#include "runtime/screen/screen.h"
#include "support/harness.h"
#include "support/screen_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every test here calls harness_init first; the text-page test then writes straight into
// page_list[0] as 80 two-byte cells, so it relies on the page being a text page at that point.
class Fonts : public ::testing::Test {
  protected:
    void SetUp() override { harness_init(); }
};

// The glyph's rows as bit rows, bit 7 the left pixel.
std::vector<int> bit_rows(int32_t font, int32_t c, int rows) {
    // The glyph holds one byte per pixel, eight bytes per row; any nonzero byte counts as a set
    // pixel.
    const uint8_t* glyph = font_glyph(font, c);
    std::vector<int> result;
    for (int row = 0; row < rows; ++row) {
        int bits = 0;
        // Pixel x sets bit 7 - x, so a row with only its first and last pixels set gives 0x80 |
        // 0x01 = 0x81.
        for (int x = 0; x < 8; ++x) bits |= glyph[row * 8 + x] ? 0x80 >> x : 0;
        result.push_back(bits);
    }
    return result;
}

// Draws text on dest_image at a text cell the way a graphics page shows it (both colours).
void draw_text(int row, int column, const std::string& text, uint32_t fg, uint32_t bg) {
    // Rows and columns are 1-based and cells are 8 pixels wide. In a 16-pixel font, row 2, column
    // 3, first character gives left 16 and top 16.
    const ImageRecord* image = image_record(dest_image);
    const int32_t height = font_height_table[image->font];
    for (size_t i = 0; i < text.size(); ++i) {
        // The cast to uint8_t keeps codes above 127, such as '\xDB', at 219 rather than a negative
        // index.
        const uint8_t* glyph = font_glyph(image->font, static_cast<uint8_t>(text[i]));
        const int32_t left = (column - 1 + static_cast<int32_t>(i)) * 8;
        const int32_t top = (row - 1) * height;
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                // Every pixel of the cell is written with either fg or bg, so the reader sees the
                // whole cell and can recover both colours.
                image_write_pixel(left + x, top + y, glyph[y * 8 + x] ? fg : bg);
            }
        }
    }
}

} // namespace

// Handles 8, 14 and 16 are 8 wide, and handles 9, 15 and 17 are 16 wide with the same heights. For
// example, handle 15 gives 16 by 14.
TEST_F(Fonts, HandleMetrics) {
    const struct {
        int handle, width, height;
    } fonts[] = {{8, 8, 8}, {9, 16, 8}, {14, 8, 14}, {15, 16, 14}, {16, 8, 16}, {17, 16, 16}};
    for (const auto& font : fonts) {
        EXPECT_EQ(font_width_table[font.handle], font.width) << font.handle;
        EXPECT_EQ(font_height_table[font.handle], font.height) << font.handle;
        EXPECT_EQ(font_flags_table[font.handle], FONT_MONOSPACE) << font.handle;
    }
    // Handles next to the valid ones (7, 10, 13, 18) and a few farther ones read 0 for both width
    // and height.
    for (int handle : {0, 7, 10, 13, 18, 32, 48}) {
        EXPECT_EQ(font_width_table[handle], 0) << handle;
        EXPECT_EQ(font_height_table[handle], 0) << handle;
    }
}

// The 14-pixel font has its own rows. The double-width handles 9 and 17 return the same 8-wide
// rows as 8 and 16, so widening happens where the glyph is drawn, as the frame test does with x /
// 2.
TEST_F(Fonts, CodePage437Glyphs) {
    const std::vector<int> face8 = {0x7E, 0x81, 0xA5, 0x81, 0xBD, 0x99, 0x81, 0x7E};
    const std::vector<int> face16 = {0x00, 0x00, 0x7E, 0x81, 0xA5, 0x81, 0x81, 0xBD,
                                     0x99, 0x81, 0x81, 0x7E, 0x00, 0x00, 0x00, 0x00};
    const std::vector<int> a8 = {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00};
    const std::vector<int> a16 = {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                                  0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00};
    const std::vector<int> a14 = {0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                                  0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00};
    EXPECT_EQ(bit_rows(8, 1, 8), face8);
    EXPECT_EQ(bit_rows(16, 1, 16), face16);
    EXPECT_EQ(bit_rows(8, 65, 8), a8);
    EXPECT_EQ(bit_rows(16, 65, 16), a16);
    EXPECT_EQ(bit_rows(14, 65, 14), a14);
    EXPECT_EQ(bit_rows(9, 65, 8), a8);
    EXPECT_EQ(bit_rows(17, 65, 16), a16);
    EXPECT_EQ(bit_rows(16, 65 + 256, 16), a16); // codes are taken modulo 256
    // Codes 0, 32 and 255 have all-zero rows in both heights, while 219 has every row full.
    for (int blank : {0, 32, 255}) {
        EXPECT_EQ(bit_rows(8, blank, 8), std::vector<int>(8, 0)) << blank;
        EXPECT_EQ(bit_rows(16, blank, 16), std::vector<int>(16, 0)) << blank;
    }
    EXPECT_EQ(bit_rows(8, 219, 8), std::vector<int>(8, 0xFF));
    EXPECT_EQ(bit_rows(16, 219, 16), std::vector<int>(16, 0xFF));
    // Each 8x8 glyph takes 64 bytes, so 65 * 64 starts code 65, and +2 is row 0, column 2.
    EXPECT_EQ(font_8x8[65 * 64 + 2], 255); // one byte per pixel, 0 or 255
    EXPECT_EQ(font_8x8[65 * 64 + 0], 0);
}

TEST_F(Fonts, TextReadsBackFromTextPages) {
    uint8_t* cells = image_record(page_list[0])->pixels;
    const std::string word = "Hall";
    for (size_t i = 0; i < word.size(); ++i) {
        // Row 3, column 5 (1-based) is cell 2 * 80 + 4; the character comes first and the
        // attribute second.
        cells[(2 * 80 + 4 + i) * 2] = static_cast<uint8_t>(word[i]);
        cells[(2 * 80 + 4 + i) * 2 + 1] = 0x1E;
    }
    // The trimmed row keeps its leading spaces, while screen_row_text always returns the full 80
    // columns.
    EXPECT_EQ(screen_visible_row_trimmed(3), "    Hall");
    EXPECT_EQ(screen_row_text(page_list[0], 3).size(), 80u);
    EXPECT_EQ(screen_cell_character(page_list[0], 3, 5), 'H');
    // Attribute 0x1E splits into foreground 14 from the low four bits and background 1 from the
    // high four.
    EXPECT_EQ(screen_cell_foreground(page_list[0], 3, 5), 14);
    EXPECT_EQ(screen_cell_background(page_list[0], 3, 5), 1);
    EXPECT_EQ(screen_find_row(page_list[0], "Hall"), 3);
    // screen_find_row gives 0 when no row starts with the text.
    EXPECT_EQ(screen_find_row(page_list[0], "Dash"), 0);
}

TEST_F(Fonts, TextReadsBackFromGraphicsPagesByGlyph) {
    screen_set_mode(12, 0, 0, 0, 1);
    draw_text(2, 3, "Dash 1990!", 14, 1);
    draw_text(30, 1, "\xDB\x08", 2, 0); // solid block; inverse bullet
    // Mode 12 has no character cells, so each row is read back by matching every cell's pixels
    // against the page font's glyphs.
    EXPECT_EQ(screen_visible_row_trimmed(2), "  Dash 1990!");
    EXPECT_EQ(screen_cell_foreground(page_list[0], 2, 3), 14);
    EXPECT_EQ(screen_cell_background(page_list[0], 2, 3), 1);
    // Column 7 holds the space after "Dash". An all-background cell has no foreground, so it reads
    // -1.
    EXPECT_EQ(screen_cell_character(page_list[0], 2, 7), ' ');
    EXPECT_EQ(screen_cell_background(page_list[0], 2, 7), 1);
    EXPECT_EQ(screen_cell_foreground(page_list[0], 2, 7), -1);
    EXPECT_EQ(screen_cell_character(page_list[0], 30, 1), ' '); // one value reads as blank
    EXPECT_EQ(screen_cell_character(page_list[0], 30, 2), 8);
    image_write_pixel(0, 0, 3);
    image_write_pixel(1, 0, 5);
    // Writing 3 and 5 into the first two pixels of the undrawn cell at row 1, column 1 leaves a
    // cell that no glyph fits, and it reads as '?'.
    EXPECT_EQ(screen_cell_character(page_list[0], 1, 1), '?');
    screen_width(0, 0, 60, 2); // the reader follows the page's font
    draw_text(60, 1, "ok", 15, 0);
    EXPECT_EQ(screen_visible_row_trimmed(60), "ok");
}

TEST_F(Fonts, TextReadsBackFromFrames) {
    // The frame is 32 by 16 pixels, opaque black; each 'O' and 'K' pixel is doubled sideways into
    // a 16-wide cell.
    std::vector<uint32_t> frame(32 * 16, 0xFF000000u);
    for (int c = 0; c < 2; ++c) {
        const uint8_t* glyph = font_glyph(16, c == 0 ? 'O' : 'K');
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                if (glyph[y * 8 + x / 2]) frame[y * 32 + c * 16 + x] = 0xFFAAAAAAu;
            }
        }
    }
    // With handle 17 the 32 pixels make two 16-wide cells, "OK". With handle 16 they make 32 / 8 =
    // 4 cells.
    EXPECT_EQ(frame_row_text(frame.data(), 32, 16, 17, 1), "OK");
    EXPECT_EQ(frame_row_text(frame.data(), 32, 16, 16, 1).size(), 4u);
}
