// clear_screen_test.cpp - CLS of every type on text and graphics pages.

#include "support/helpers.h"
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/frame/frame.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"
#include "support/harness.h"

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

namespace {

// Every cell of the text row holds character c with attribute a.
bool text_row_is(int32_t row, uint8_t c, uint8_t a) {
    // Text cells take two bytes each, the character and then its attribute, and rows count from 1.
    // On an 80-wide page, row 2 starts at byte (1 × 80 + 0) × 2 = 160.
    const ImageRecord* image = dest();
    for (int32_t col = 0; col < image->width; col++) {
        const uint8_t* cell = image->pixels + ((row - 1) * image->width + col) * 2;
        if (cell[0] != c || cell[1] != a) return false;
    }
    return true;
}

// Every pixel of pixel rows y1..y2 of a 1-byte page equals value.
bool pixel_rows_are(int32_t y1, int32_t y2, uint8_t value) {
    // One byte per pixel, rows y1 to y2 inclusive. For rows 32 to 79 on a 640-wide page the loop
    // covers bytes 20480 up to, but not including, 51200.
    const ImageRecord* image = dest();
    for (size_t i = static_cast<size_t>(y1) * image->width; i < (y2 + 1u) * image->width; i++)
        if (image->pixels[i] != value) return false;
    return true;
}

// Fills every cell with c and attribute 0x4F. A cell the clear touches then shows up as a blank
// with the clear's own attribute, and an untouched one keeps '#'.
void fill_text_page(uint8_t c) {
    ImageRecord* image = dest();
    for (int32_t i = 0; i < image->width * image->height; i++) {
        image->pixels[i * 2] = c;
        image->pixels[i * 2 + 1] = 0x4F;
    }
}

// Hands back the pending error and resets it in one step, so each check sees only the error raised
// since the last one.
uint32_t take_error() {
    return pending_error.exchange(0);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Text pages
// ---------------------------------------------------------------------------------------------

TEST(ClearText, EachTypeClearsItsRows) {
    harness_init();
    // The given argument marks which arguments were supplied: 1 the type, 2 the fill. The four
    // flags say which bands must end up blank.
    struct Case {
        int32_t type, given;
        bool above, area, below, last; // rows 1-4, 5-10 (print area), 11-24, 25 cleared
    };
    // With given 0 the type counts as not supplied and clears the print area plus row 25. An
    // explicit type 0 clears all 25 rows, type 1 clears no text row, and type 2 clears only the
    // print area.
    const Case cases[] = {{0, 0, false, true, false, true},
                          {0, 1, true, true, true, true},
                          {1, 1, false, false, false, false},
                          {2, 1, false, true, false, false}};
    // Cleared cells are expected to carry 0x32: background 3 × 16 plus foreground 2.
    screen_color(2, 3, 0, 3);
    const uint8_t blank = 0x32;
    for (const Case& c : cases) {
        // The print area and the page are reset on each pass, so no case sees what an earlier one
        // left behind.
        text_view_print(5, 10, 1);
        fill_text_page('#');
        text_locate(7, 9, 0, 0, 0, 3);
        screen_clear(c.type, 0, c.given);
        std::string which = "type " + std::to_string(c.type) + " given " + std::to_string(c.given);
        EXPECT_EQ(text_row_is(1, ' ', blank), c.above) << which;
        EXPECT_EQ(text_row_is(4, ' ', blank), c.above) << which;
        EXPECT_EQ(text_row_is(5, ' ', blank), c.area) << which;
        EXPECT_EQ(text_row_is(10, ' ', blank), c.area) << which;
        EXPECT_EQ(text_row_is(11, ' ', blank), c.below) << which;
        EXPECT_EQ(text_row_is(24, ' ', blank), c.below) << which;
        EXPECT_EQ(text_row_is(25, ' ', blank), c.last) << which;
        // Every type, even type 1 which blanks nothing here, sends the cursor to the top of the
        // print area.
        EXPECT_EQ(dest()->cursor_row, 5) << which;
        EXPECT_EQ(dest()->cursor_column, 1) << which;
    }
}

TEST(ClearText, FillColourGoesIntoTheBackgroundBits) {
    harness_init();
    screen_color(30, 0, 0, 1);
    // The fill 13 replaces the background. The foreground 30 is over 15, so the blink bit is set
    // as well.
    screen_clear(0, 13, 3);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_TRUE(text_row_is(1, ' ', 0x5E + 0x80)); // (13 AND 7) x 16, blink, yellow
}

TEST(ClearText, ClearAfterADeferredWrapStartsAtTheTop) {
    harness_init();
    // Eighty characters fill row 12 and leave the wrap pending instead of moving to row 13. CLS
    // must drop that state, or "top" would first wrap onto row 2.
    text_locate(12, 1, 0, 0, 0, 3);
    print(std::string(80, 'z'), 0);
    ASSERT_EQ(dest()->pending_wrap, 1);
    screen_clear(0, 0, 0);
    print("top", 0);
    const uint8_t* cell = dest()->pixels;
    EXPECT_EQ(cell[0], 't');
    EXPECT_EQ(dest()->cursor_row, 1);
    EXPECT_EQ(dest()->cursor_column, 4);
}

// Type 3, type -1 and a fill of 0x10000 are each refused with 5. Neither the page nor the cursor
// may change.
TEST(ClearText, BadArgumentsChangeNothing) {
    harness_init();
    fill_text_page('#');
    text_locate(3, 3, 0, 0, 0, 3);
    screen_clear(3, 0, 1);
    EXPECT_EQ(take_error(), 5u);
    screen_clear(-1, 0, 1);
    EXPECT_EQ(take_error(), 5u);
    screen_clear(0, 0x10000, 2);
    EXPECT_EQ(take_error(), 5u);
    EXPECT_EQ(dest()->pixels[0], '#');
    EXPECT_EQ(dest()->cursor_row, 3);
}

// ---------------------------------------------------------------------------------------------
// Graphics pages
// ---------------------------------------------------------------------------------------------

TEST(ClearGraphics, PlainClsFillsTheWholePageWithTheBackground) {
    // Mode 12 is 640 by 480 at one byte a pixel. Every byte is preset to 9 so that a cleared pixel
    // shows.
    harness_init();
    screen_set_mode(12, 0, 0, 0, 1);
    std::memset(dest()->pixels, 9, 640 * 480);
    screen_color(0, 4, 0, 2);
    text_locate(12, 40, 0, 0, 0, 3);
    dest()->graphics_cursor[0] = 3;
    dest()->turn_angle = 90;
    // A plain CLS also homes the text cursor, puts the graphics cursor at the page centre (640/2,
    // 480/2) and resets the turn angle.
    screen_clear(0, 0, 0);
    EXPECT_TRUE(pixel_rows_are(0, 479, 4));
    EXPECT_EQ(dest()->cursor_row, 1);
    EXPECT_EQ(dest()->cursor_column, 1);
    EXPECT_EQ(dest()->graphics_cursor[0], 320.0f);
    EXPECT_EQ(dest()->graphics_cursor[1], 240.0f);
    EXPECT_EQ(dest()->turn_angle, 0.0);
}

TEST(ClearGraphics, TypesAndFillColours) {
    harness_init();
    screen_set_mode(12, 0, 0, 0, 1);
    // Text rows are 16 pixels high here: row 3 begins at (3 − 1) × 16 = 32, and row 5 ends at 5 ×
    // 16 − 1 = 79.
    text_view_print(3, 5, 1); // pixel rows 32 to 79
    struct Case {
        int32_t type;
        uint32_t fill;
        int32_t given;
        int32_t first, last; // pixel rows expected to hold the fill
    };
    // Types 0 and 1 fill all 480 rows, since the viewport is still the whole page. Type 2 fills
    // only rows 32 to 79. The first case, with nothing supplied, fills with the background 0.
    const Case cases[] = {
        {0, 0, 0, 0, 479}, {0, 7, 3, 0, 479}, {1, 2, 3, 0, 479}, {2, 5, 3, 32, 79}};
    for (const Case& c : cases) {
        std::memset(dest()->pixels, 9, 640 * 480);
        screen_clear(c.type, c.fill, c.given);
        EXPECT_EQ(take_error(), 0u);
        EXPECT_TRUE(pixel_rows_are(c.first, c.last, static_cast<uint8_t>(c.fill)))
            << "type " << c.type;
        if (c.first > 0) {
            EXPECT_TRUE(pixel_rows_are(0, c.first - 1, 9)) << "type " << c.type;
        }
        if (c.last < 479) {
            EXPECT_TRUE(pixel_rows_are(c.last + 1, 479, 9)) << "type " << c.type;
        }
        EXPECT_EQ(dest()->cursor_row, 3);
    }
    // A fill of 16 is past mode 12's colours 0 to 15.
    screen_clear(0, 16, 2);
    EXPECT_EQ(take_error(), 5u);
}

TEST(ClearGraphics, TypeOneClearsOnlyTheViewport) {
    harness_init();
    screen_set_mode(13, 0, 0, 0, 1);
    std::memset(dest()->pixels, 9, 320 * 200);
    int32_t* view = dest()->viewport;
    // The viewport is columns 10 to 29 and rows 20 to 39, inclusive. The checks test its two
    // corners and the pixels just above it and just to its right.
    view[0] = 10, view[1] = 20, view[2] = 29, view[3] = 39;
    dest()->coordinate_mode = 1;
    screen_clear(1, 200, 3);
    const uint8_t* p = dest()->pixels;
    EXPECT_EQ(p[20 * 320 + 10], 200);
    EXPECT_EQ(p[39 * 320 + 29], 200);
    EXPECT_EQ(p[19 * 320 + 10], 9);
    EXPECT_EQ(p[20 * 320 + 30], 9);
    // The graphics cursor lands at 10,10, half of the viewport's 20-by-20 extent.
    EXPECT_EQ(dest()->graphics_cursor[0], 10.0f);
    EXPECT_EQ(dest()->graphics_cursor[1], 10.0f);
}

TEST(ClearGraphics, FourBytePagesTakeAnyFill) {
    harness_init();
    screen_set_mode(12, 0, 0, 0, 1);
    // A 32-bit page holds four bytes a pixel, so a fill with the top bit set is kept whole. Pixels
    // 0 and 255 are the first and last of the 16 × 16.
    image_set_dest(image_new(16, 16, 32, 1));
    screen_clear(0, 0x80123456u, 3);
    EXPECT_EQ(take_error(), 0u);
    const uint32_t* pixels = reinterpret_cast<const uint32_t*>(dest()->pixels);
    EXPECT_EQ(pixels[0], 0x80123456u);
    EXPECT_EQ(pixels[255], 0x80123456u);
}
