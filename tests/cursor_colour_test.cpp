// cursor_colour_test.cpp - LOCATE, COLOR, PCOPY, CSRLIN and POS.

#include "support/helpers.h"
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/frame/frame.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"
#include "support/harness.h"
#include "support/screen_text.h"

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

namespace {

// Reads a row of the destination page as text, through screen_row_text.
std::string text_row(int32_t row) {
    return screen_row_text(dest_image, row);
}

// Returns the pending error and resets it to zero, so each expectation sees only the call just
// before it.
uint32_t take_error() {
    return pending_error.exchange(0);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// LOCATE
// ---------------------------------------------------------------------------------------------

TEST_F(TextPage, LocateBelowTheStartupScreenWidensItAndKeepsItsText) {
    // The TextPage fixture starts on the 80-by-25 start-up screen. Locating row 30 widens it to 50
    // rows, keeps every cell's character and attribute, and clears auto_screen.
    screen_color(14, 1, 0, 3);
    print("kept on row one", 1);
    text_locate(25, 1, 0, 0, 0, 3);
    print("and on row 25", 0);
    text_locate(30, 1, 0, 0, 0, 3);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(dest()->width, 80);
    EXPECT_EQ(dest()->height, 50);
    EXPECT_EQ(auto_screen, 0);
    EXPECT_EQ(text_row(1).substr(0, 15), "kept on row one");
    EXPECT_EQ(text_row(25).substr(0, 13), "and on row 25");
    // 0x1E is background 1 × 16 plus foreground 14, as set by the COLOR above.
    EXPECT_EQ(dest()->pixels[1], 0x1E); // the old cell's attribute came along
    EXPECT_EQ(dest()->foreground, 14);
    EXPECT_EQ(dest()->background, 1u);
    EXPECT_EQ(dest()->cursor_row, 30);
    print("!", 0);
    EXPECT_EQ(text_row(30)[0], '!');
}

TEST_F(TextPage, LocateWideningLimits) {
    // Row 51 is past the 50-row widening and is refused with the height left at 25. auto_screen
    // still drops to 0.
    text_locate(51, 1, 0, 0, 0, 3);
    EXPECT_EQ(take_error(), 5u);
    EXPECT_EQ(auto_screen, 0);
    EXPECT_EQ(dest()->height, 25);
    text_locate(30, 1, 0, 0, 0, 3); // the screen is no longer the start-up one
    EXPECT_EQ(take_error(), 5u);
    EXPECT_EQ(dest()->height, 25);
}

TEST_F(TextPage, WideningStaysWhenALaterArgumentFails) {
    // The row 40 widens the screen first, and the visible value 7 then fails. The refusal does not
    // undo the widening.
    text_locate(40, 1, 7, 0, 0, 7);
    EXPECT_EQ(take_error(), 5u);
    EXPECT_EQ(dest()->height, 50);
}

TEST_F(Mode12, LocateReachesTheLastRowButNotBeyond) {
    // Mode 12 has 480 / 16 = 30 text rows, so row 30 is the last one that can be reached.
    text_locate(30, 1, 0, 0, 0, 3);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(dest()->cursor_row, 30);
    text_locate(31, 1, 0, 0, 0, 3);
    EXPECT_EQ(take_error(), 5u);
    EXPECT_EQ(dest()->cursor_row, 30);
}

TEST_F(Mode12, LocateRejectsBadArguments) {
    struct Case {
        int32_t row, column, visible, start, end, given;
    };
    text_view_print(3, 20, 1);
    // Each case carries one bad argument under its given bit. Row 2 is above the print area (3 to
    // 20), and row 25 is below it. Columns 0 and 81 are outside 1 to 80. Visible 2, start 32 and
    // end -1 are also refused.
    const Case cases[] = {{2, 1, 0, 0, 0, 3},  {25, 1, 0, 0, 0, 1}, {5, 0, 0, 0, 0, 3},
                          {5, 81, 0, 0, 0, 3}, {5, 1, 2, 0, 0, 4},  {5, 1, 0, 32, 0, 8},
                          {5, 1, 0, 0, -1, 16}};
    for (const Case& c : cases) {
        text_locate(c.row, c.column, c.visible, c.start, c.end, c.given);
        EXPECT_EQ(take_error(), 5u) << c.row << "," << c.column << " given " << c.given;
        // The cursor stays at 3,1, where VIEW PRINT put it.
        EXPECT_EQ(dest()->cursor_row, 3);
        EXPECT_EQ(dest()->cursor_column, 1);
    }
}

TEST_F(TextPage, CursorVisibilityAndShapeGoToEveryPage) {
    // Given 4 sets the visibility only. Given 24 sets the start and end of the cursor shape
    // together.
    text_locate(0, 0, 1, 0, 0, 4);
    text_locate(0, 0, 0, 2, 7, 24);
    for (int32_t page = 0; page < 8; page++) {
        const ImageRecord& image = image_table[page_list[page]];
        EXPECT_EQ(image.cursor_visible, 1) << "page " << page;
        EXPECT_EQ(image.cursor_start, 2) << "page " << page;
        EXPECT_EQ(image.cursor_end, 7) << "page " << page;
    }
}

TEST_F(TextPage, LocateWithoutPositionMarksTheDeferredWrapAsShown) {
    print(std::string(80, 'x'), 0);
    // A LOCATE that names no row or column turns a pending wrap of 1 into 2. A later LOCATE that
    // names only the row clears it and keeps column 80.
    text_locate(0, 0, 1, 0, 0, 4);
    EXPECT_EQ(dest()->pending_wrap, 2);
    text_locate(7, 0, 0, 0, 0, 1);
    EXPECT_EQ(dest()->pending_wrap, 0);
    EXPECT_EQ(dest()->cursor_row, 7);
    EXPECT_EQ(dest()->cursor_column, 80);
}

// ---------------------------------------------------------------------------------------------
// CSRLIN and POS
// ---------------------------------------------------------------------------------------------

TEST_F(TextPage, CsrlinAndPosCountTheDeferredWrapAsDone) {
    // CSRLIN and POS report where the pending wrap would land: 80 characters on row 5 give row 6,
    // column 1.
    text_locate(5, 1, 0, 0, 0, 3);
    print(std::string(80, 'x'), 0);
    EXPECT_EQ(text_cursor_row(), 6);
    EXPECT_EQ(text_cursor_column(), 1);
    text_locate(24, 1, 0, 0, 0, 3);
    print(std::string(80, 'x'), 0);
    EXPECT_EQ(text_cursor_row(), 24); // the bottom of the print area, it would scroll
    text_locate(9, 33, 0, 0, 0, 3);
    EXPECT_EQ(text_cursor_row(), 9);
    EXPECT_EQ(text_cursor_column(), 33);
}

// ---------------------------------------------------------------------------------------------
// COLOR
// ---------------------------------------------------------------------------------------------

TEST_F(Mode12, ColorChecksEveryArgumentBeforeSettingAny) {
    // Foreground 16 and background 16 are past mode 12's range, and a border is refused here.
    // Foreground still being 15 shows that none of the refused calls set anything. A valid COLOR
    // leaves draw_color at 15.
    screen_color(16, 0, 0, 3);
    EXPECT_EQ(take_error(), 5u);
    screen_color(7, 16, 0, 3);
    EXPECT_EQ(take_error(), 5u);
    screen_color(7, 0, 1, 7);
    EXPECT_EQ(take_error(), 5u);
    EXPECT_EQ(dest()->foreground, 15);
    screen_color(7, 0, 0, 3);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(dest()->foreground, 7);
    EXPECT_EQ(dest()->background, 0u);
    EXPECT_EQ(dest()->draw_color, 15u);
}

TEST_F(TextPage, ColorOnATextPage) {
    // On a text page only the low three bits of the background are kept, so 9 is stored as 1. The
    // foreground accepts up to 31.
    screen_color(7, 9, 0, 3);
    EXPECT_EQ(dest()->background, 1u);
    screen_color(31, 0, 3, 5); // the border is accepted and ignored
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(dest()->foreground, 31);
    screen_color(32, 0, 0, 1);
    EXPECT_EQ(take_error(), 5u);
    screen_color(0, 16, 0, 2);
    EXPECT_EQ(take_error(), 5u);
    EXPECT_EQ(dest()->foreground, 31);
}

TEST(ColorModes, PaletteModesRecolourTheBackground) {
    harness_init();
    screen_set_mode(1, 0, 0, 0, 1);
    // In mode 1 the first argument recolours palette entry 0, and the second picks colours for
    // entries 1 and 3. A 1 gives 3 and 7, and a 2 gives 2 and 6. Foreground stays 3.
    screen_color(4, 1, 0, 3);
    EXPECT_EQ(dest()->palette[0], palette_256[4]);
    EXPECT_EQ(dest()->palette[1], palette_256[3]);
    EXPECT_EQ(dest()->palette[3], palette_256[7]);
    screen_color(0, 2, 0, 2);
    EXPECT_EQ(dest()->palette[1], palette_256[2]);
    EXPECT_EQ(dest()->palette[3], palette_256[6]);
    EXPECT_EQ(dest()->foreground, 3);

    // In modes 2, 7 and 8 the foreground is stored as given, and the background recolours entry 0
    // from palette_256.
    for (int32_t mode : {2, 7, 8}) {
        SCOPED_TRACE(mode);
        screen_set_mode(mode, 0, 0, 0, 1);
        screen_color(1, 5, 0, 3);
        EXPECT_EQ(take_error(), 0u);
        EXPECT_EQ(dest()->foreground, 1);
        EXPECT_EQ(dest()->palette[0], palette_256[5]);
    }

    screen_set_mode(9, 0, 0, 0, 1);
    // Mode 9 draws the background from the 64-colour table, so 63 is the highest accepted and 64
    // is refused.
    screen_color(5, 63, 0, 3);
    EXPECT_EQ(dest()->foreground, 5);
    EXPECT_EQ(dest()->palette[0], palette_ega64[63]);
    screen_color(0, 64, 0, 2);
    EXPECT_EQ(take_error(), 5u);

    screen_set_mode(10, 0, 0, 0, 1);
    // In mode 10, palette entry 4 takes the raw background value 8.
    screen_color(3, 8, 0, 3);
    EXPECT_EQ(dest()->palette[4], 8u);

    screen_set_mode(13, 0, 0, 0, 1);
    // Mode 13 stores both colours directly, from 0 to 255.
    screen_color(255, 200, 0, 3);
    EXPECT_EQ(dest()->foreground, 255);
    EXPECT_EQ(dest()->background, 200u);
    screen_color(256, 0, 0, 1);
    EXPECT_EQ(take_error(), 5u);
}

TEST_F(Mode12, DefaultColoursFollowTheMode) {
    screen_color(3, 4, 0, 3);
    // Mode 12 defaults to 15 on 0. A 32-bit page defaults to opaque white on opaque black.
    image_default_colors();
    EXPECT_EQ(dest()->foreground, 15);
    EXPECT_EQ(dest()->background, 0u);
    EXPECT_EQ(dest()->draw_color, 15u);
    image_set_dest(image_new(8, 8, 32, 1));
    image_default_colors();
    EXPECT_EQ(static_cast<uint32_t>(dest()->foreground), 0xFFFFFFFFu);
    EXPECT_EQ(dest()->background, 0xFF000000u);
}

// ---------------------------------------------------------------------------------------------
// PCOPY
// ---------------------------------------------------------------------------------------------

TEST_F(Mode12, PcopyMakesPageOneAndCopiesBothWays) {
    print("saved", 1);
    ImageRecord before = *dest();
    std::string saved(reinterpret_cast<char*>(dest()->pixels), 640 * 480);
    // Copying page 0 to page 1 creates page 1 at 640 by 480 with identical pixels.
    image_copy_page(0, 1);
    ASSERT_EQ(take_error(), 0u);
    ASSERT_GE(page_list_length, 2);
    const ImageRecord& page1 = image_table[page_list[1]];
    EXPECT_EQ(page1.width, 640);
    EXPECT_EQ(page1.height, 480);
    EXPECT_EQ(std::memcmp(page1.pixels, saved.data(), saved.size()), 0);

    screen_clear(0, 0, 0);
    print("scribble", 1);
    print("more", 1);
    // Copying back restores the pixels but not the cursor. That stays at row 3: CLS puts it on row
    // 1, and two printed lines move it down twice.
    image_copy_page(1, 0);
    EXPECT_EQ(std::memcmp(dest()->pixels, saved.data(), saved.size()), 0);
    EXPECT_EQ(dest()->cursor_row, 3); // the cursor is not copied
    EXPECT_EQ(dest()->foreground, before.foreground);
}

TEST_F(Mode12, PcopyRejectsMismatchedImages) {
    // Handle -1 names no image. A 64-by-64 image is the wrong size, and one with fewer colour bits
    // is refused as destination but accepted as source. Copying page 0 onto itself is accepted.
    image_copy_page(0, -1);
    EXPECT_EQ(take_error(), 5u);
    image_copy_page(INT32_MIN, 0); // a handle whose negation does not exist names no image
    EXPECT_EQ(take_error(), 5u);
    int32_t small = image_new(64, 64, 12, 1);
    image_copy_page(0, small);
    EXPECT_EQ(take_error(), 5u);
    int32_t two_colour = image_new(640, 480, 11, 1);
    image_copy_page(0, two_colour); // destination has fewer colour bits
    EXPECT_EQ(take_error(), 5u);
    image_copy_page(two_colour, 0);
    EXPECT_EQ(take_error(), 0u);
    image_copy_page(0, 0);
    EXPECT_EQ(take_error(), 0u);
}
