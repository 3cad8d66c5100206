// text_output_test.cpp - PRINT on text and graphics pages: wrap, scroll, tabs, control codes.

#include "support/helpers.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/frame/frame.h"
#include "runtime/platform/rom.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"
#include "support/harness.h"
#include "support/screen_text.h"

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

namespace {

std::string text_row(int32_t row) {
    return screen_row_text(dest_image, row);
}

// Text-page cells are two bytes, the character then its attribute, so the attribute of (row,
// column) sits at ((row - 1) * width + column - 1) * 2 + 1; row 2, column 1 of an 80-column page
// is byte 161.
uint8_t text_attribute(int32_t row, int32_t column) {
    const ImageRecord* image = dest();
    return image->pixels[((row - 1) * image->width + (column - 1)) * 2 + 1];
}

// True when the cell at (row, column) of a graphics page shows character c in fg on bg.
bool cell_shows(int32_t row, int32_t column, int32_t c, uint8_t fg, uint8_t bg) {
    return screen_cell_character(dest_image, row, column) == c &&
           screen_cell_foreground(dest_image, row, column) == fg &&
           screen_cell_background(dest_image, row, column) == bg;
}

// Every pixel of text row `row` of a 1-byte graphics page equals value.
bool pixel_row_is(int32_t row, uint8_t value) {
    // A text row covers font-height pixel rows of width bytes each, so it is one run of fh * width
    // bytes starting at (row - 1) * fh * width; on a 640-wide page with 16-pixel cells, row 29
    // starts at byte 286720 and runs 10240 bytes.
    const ImageRecord* image = dest();
    // The pixel height of a cell is looked up in font_height_table by the page's font.
    int32_t fh = font_height_table[image->font];
    for (size_t i = 0; i < static_cast<size_t>(fh) * image->width; i++)
        if (image->pixels[static_cast<size_t>(row - 1) * fh * image->width + i] != value)
            return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The deferred wrap
// ---------------------------------------------------------------------------------------------

TEST_F(TextPage, FullRowWithoutNewlineDefersTheWrapUntilTheEmptyPrint) {
    // Eighty characters fill columns 1 to 80: the cursor stays on column 80 with pending_wrap set
    // instead of moving to row 2, and the empty PRINT's new line then uses up that wrap, so "B"
    // lands on row 2 and not row 3.
    print(std::string(80, 'A'), 0);
    EXPECT_EQ(dest()->cursor_row, 1);
    EXPECT_EQ(dest()->cursor_column, 80);
    EXPECT_EQ(dest()->pending_wrap, 1);
    text_print_string(empty_string, 1);
    print("B", 0);
    EXPECT_EQ(text_row(1), std::string(80, 'A'));
    EXPECT_EQ(text_row(2)[0], 'B');
    EXPECT_EQ(dest()->cursor_row, 2);
    EXPECT_EQ(dest()->cursor_column, 2);
}

TEST_F(TextPage, FullRowWithNewlineWrapsOnceWithoutABlankRow) {
    // The new line uses up the wrap the full row left pending, so the cursor goes to row 2 and no
    // blank row 2 is left behind.
    print(std::string(80, 'A'), 1);
    EXPECT_EQ(dest()->cursor_row, 2);
    EXPECT_EQ(dest()->cursor_column, 1);
    EXPECT_EQ(dest()->pending_wrap, 0);
}

TEST_F(TextPage, DeferredWrapHappensBeforeMoreText) {
    // The pending wrap is carried out before "xy" is drawn, putting it at columns 1 and 2 of row
    // 2.
    print(std::string(80, 'A'), 0);
    print("xy", 0);
    EXPECT_EQ(text_row(2).substr(0, 2), "xy");
    EXPECT_EQ(dest()->cursor_column, 3);
}

TEST_F(TextPage, LongTextWrapsMidString) {
    // Eighty characters fill row 1 and the other five take columns 1 to 5 of row 2, leaving column
    // 6 blank; the new line then moves to row 3.
    print(std::string(85, 'A'), 1);
    EXPECT_EQ(text_row(2).substr(0, 6), "AAAAA ");
    EXPECT_EQ(dest()->cursor_row, 3);
}

TEST_F(Mode12, FullRowWithoutNewlineDefersTheWrapOnGraphicsPages) {
    print(std::string(80, 'A'), 0);
    EXPECT_EQ(dest()->cursor_column, 80);
    EXPECT_EQ(dest()->pending_wrap, 1);
    EXPECT_TRUE(cell_shows(1, 80, 'A', 15, 0));
    // The pending wrap puts "B" at row 2, column 1, and the new line after it moves to row 3.
    print("B", 1);
    EXPECT_TRUE(cell_shows(2, 1, 'B', 15, 0));
    EXPECT_EQ(dest()->cursor_row, 3);
}

TEST_F(Mode12, LongLinesDrawEveryGlyphAcrossTheWrap) {
    text_locate(3, 1, 0, 0, 0, 3);
    std::string text;
    // Codes 33 + (i * 7) % 90 stay between 33 and 122, all printable and varying from cell to
    // cell, so a glyph drawn in the wrong cell shows up.
    for (int i = 0; i < 150; i++) text += static_cast<char>(33 + (i * 7) % 90);
    print(text, 1);
    // Character i belongs at row 3 + i / 80, column 1 + i % 80: i = 80 is row 4, column 1, and i =
    // 149 is row 4, column 70.
    for (int i = 0; i < 150; i++)
        ASSERT_TRUE(cell_shows(3 + i / 80, 1 + i % 80, text[i], 15, 0)) << "character " << i;
    EXPECT_EQ(dest()->cursor_row, 5);
}

// ---------------------------------------------------------------------------------------------
// Scrolling
// ---------------------------------------------------------------------------------------------

TEST_F(Mode12, ScrollingMovesRowsOneTo29AndLeavesRow30) {
    print("first", 1);
    print("second", 1);
    text_locate(30, 1, 0, 0, 0, 3);
    print("Z", 0);
    text_locate(29, 1, 0, 0, 0, 3);
    // Row 29 is the bottom of the print area here: the new line after "last" scrolls rows 1 to 29
    // up by one, so "first" is lost, "second" reaches row 1 and "last" row 28, while row 30 keeps
    // "Z" and the cursor stays on row 29.
    print("last", 1);
    EXPECT_EQ(pending_error.load(), 0u);
    EXPECT_EQ(dest()->cursor_row, 29);
    EXPECT_TRUE(cell_shows(1, 1, 's', 15, 0)); // "second" moved up to row 1
    EXPECT_TRUE(cell_shows(28, 1, 'l', 15, 0));
    EXPECT_TRUE(pixel_row_is(29, 0));
    EXPECT_TRUE(cell_shows(30, 1, 'Z', 15, 0));
}

TEST_F(Mode12, ScrollClearsTheBottomRowWithTheBackground) {
    screen_color(14, 1, 0, 3);
    text_locate(29, 1, 0, 0, 0, 3);
    print("x", 1);
    // The row scrolled in is filled with background 1 on every pixel, not with 0.
    EXPECT_TRUE(pixel_row_is(29, 1));
}

TEST_F(TextPage, ScrollFromTheLastRowLandsOnTheBottomOfThePrintArea) {
    print("top", 1);
    screen_color(2, 9, 0, 3);
    // Row 25 lies below the print area, whose bottom is row 24 here, so the new line after
    // "bottom" puts the cursor on row 24 and scrolls rows 1 to 24, leaving row 25 as it was.
    text_locate(25, 1, 0, 0, 0, 3);
    print("bottom", 1);
    EXPECT_EQ(dest()->cursor_row, 24);
    EXPECT_EQ(text_row(25).substr(0, 6), "bottom");
    EXPECT_EQ(text_row(24), std::string(80, ' '));
    // Background 9 shows as 1 in the high nibble and foreground 2 in the low nibble, giving 0x12.
    EXPECT_EQ(text_attribute(24, 1), 0x12);
    EXPECT_EQ(text_row(1).substr(0, 3), "   "); // "top" scrolled off
}

// ---------------------------------------------------------------------------------------------
// Tabs and control characters
// ---------------------------------------------------------------------------------------------

TEST_F(TextPage, TabStopsAtTheNextMultipleOfEightPlusOne) {
    struct Case {
        int32_t start;
        int32_t end;
    };
    // A tab moves to the next column of the form 8k + 1 after the current one: from 1 or 8 to 9,
    // and from 9 or 12 to 17.
    for (Case c : {Case{1, 9}, Case{8, 9}, Case{9, 17}, Case{12, 17}}) {
        screen_clear(0, 0, 0);
        // Printing start - 1 x's leaves the cursor on column start.
        print(std::string(c.start - 1, 'x'), 0);
        print("\t|", 0);
        std::string row = text_row(1);
        EXPECT_EQ(row.find('|'), static_cast<size_t>(c.end - 1)) << "from column " << c.start;
        // The x's before the tab must survive it; with start 1 there is none, find_last_of gives
        // npos, and npos + 1 wraps to 0, which still matches start - 1.
        EXPECT_EQ(row.find_last_of('x') + 1, static_cast<size_t>(c.start - 1));
    }
}

TEST_F(TextPage, TabOverwritesWithBlanks) {
    print("ABCDEFGHIJ", 0);
    text_locate(1, 1, 0, 0, 0, 3);
    print("\t", 0);
    // The tab from column 1 writes blanks over columns 1 to 8, leaving only "IJ" at columns 9 and
    // 10.
    EXPECT_EQ(text_row(1).substr(0, 10), "        IJ");
}

TEST_F(TextPage, TabAtTheEdgeOfAnOddWidthEnds) {
    screen_width(0, 75, 25, 3);
    ASSERT_EQ(dest()->width, 75);
    print(std::string(74, 'x') + "\t", 0); // the blank fills column 75; the wrap waits
    EXPECT_EQ(dest()->cursor_column, 75);
    EXPECT_EQ(dest()->pending_wrap, 1);
    text_locate(3, 75, 0, 0, 0, 3);
    print("\ty", 0); // wraps after column 75, then goes on to the stop at column 9
    EXPECT_EQ(text_row(4).substr(0, 10), "        y ");
}

TEST_F(TextPage, BellPausesAndDrawsNothing) {
    auto start = std::chrono::steady_clock::now();
    print("\a", 0);
    auto elapsed = std::chrono::steady_clock::now() - start;
    // The bell takes at least about a quarter of a second, and the lower bound of 245 ms leaves
    // room for timer rounding.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 245);
    EXPECT_EQ(text_row(1), std::string(80, ' '));
    EXPECT_EQ(dest()->cursor_column, 1);
}

TEST_F(TextPage, HomeAndFormFeed) {
    // VIEW PRINT 3 to 20 also puts the cursor on row 3, so "one" is row 3 and "two" row 4.
    text_view_print(3, 20, 1);
    print("one", 1);
    // Code 11 homes the cursor to the first column of the print area's top row.
    print("two\x0b", 0);
    EXPECT_EQ(dest()->cursor_row, 3);
    EXPECT_EQ(dest()->cursor_column, 1);
    // Code 12 blanks the print area and homes the cursor, so rows 3 and 4 are cleared.
    print("\x0c", 0);
    EXPECT_EQ(text_row(3), std::string(80, ' '));
    EXPECT_EQ(text_row(4), std::string(80, ' '));
    EXPECT_EQ(dest()->cursor_row, 3);
}

TEST_F(TextPage, CursorMovementCodes) {
    struct Case {
        int32_t row, column; // start, with the print area rows 2 to 24
        char code;
        int32_t want_row, want_column;
    };
    // Codes 28 to 31 move right, left, up and down; at column 80, 28 goes to column 1 of the next
    // row and at column 1, 29 to column 80 of the row above, but none of them moves past the print
    // area's top or bottom or scrolls, and on row 25, outside the area, they stay put.
    const Case cases[] = {
        {5, 10, 28, 5, 11}, {5, 80, 28, 6, 1},  {24, 80, 28, 24, 80}, {25, 80, 28, 25, 80},
        {5, 10, 29, 5, 9},  {5, 1, 29, 4, 80},  {2, 1, 29, 2, 1},     {25, 1, 29, 25, 1},
        {5, 10, 30, 4, 10}, {2, 10, 30, 2, 10}, {25, 10, 30, 25, 10}, {5, 10, 31, 6, 10},
        {24, 3, 31, 24, 3}, {25, 3, 31, 25, 3},
    };
    text_view_print(2, 24, 1);
    for (const Case& c : cases) {
        text_locate(c.row, c.column, 0, 0, 0, 3);
        print(std::string(1, c.code), 0);
        EXPECT_EQ(dest()->cursor_row, c.want_row)
            << int(c.code) << " at " << c.row << "," << c.column;
        EXPECT_EQ(dest()->cursor_column, c.want_column)
            << int(c.code) << " at " << c.row << "," << c.column;
    }
    // The movement codes draw nothing, so row 5, visited by several cases, stays blank.
    EXPECT_EQ(text_row(5), std::string(80, ' '));
}

TEST_F(TextPage, NothingIsPrintedWhileAnErrorIsPending) {
    // With error 9 pending, PRINT draws nothing, leaves the cursor, and the error stays as it was.
    runtime_error(9);
    print("hello", 1);
    EXPECT_EQ(text_row(1), std::string(80, ' '));
    EXPECT_EQ(dest()->cursor_row, 1);
    EXPECT_EQ(pending_error.load(), 9u);
}

// ---------------------------------------------------------------------------------------------
// Fitting items, VIEW PRINT, widths
// ---------------------------------------------------------------------------------------------

TEST_F(TextPage, MakeFitStartsANewLineOnlyWhenTheItemWouldNotFit) {
    StringDesc* item = string_temp_from_cstr("0123456789");
    text_locate(3, 71, 0, 0, 0, 3);
    // Ten characters from column 71 take columns 71 to 80 and fit exactly; from column 75 they
    // would need columns 75 to 84, so a new line starts.
    text_make_fit(item);
    EXPECT_EQ(dest()->cursor_row, 3);
    text_locate(3, 75, 0, 0, 0, 3);
    text_make_fit(item);
    EXPECT_EQ(dest()->cursor_row, 4);
    EXPECT_EQ(dest()->cursor_column, 1);
    // At a line's start a new line would not help an item longer than the row.
    text_make_fit(string_temp_from_cstr(std::string(100, 'x').c_str()));
    EXPECT_EQ(dest()->cursor_row, 4);
    EXPECT_EQ(dest()->cursor_column, 1);
}

TEST_F(Mode12, MakeFitMeasuresInPixels) {
    StringDesc* item = string_temp_from_cstr("0123456789");
    text_locate(3, 71, 0, 0, 0, 3);
    // Ten characters are 80 pixels: from column 71 (pixel 560) they end at 640 and fit, from
    // column 72 (pixel 568) they would end at 648, past the 640-pixel row.
    text_make_fit(item);
    EXPECT_EQ(dest()->cursor_row, 3);
    text_locate(3, 72, 0, 0, 0, 3);
    text_make_fit(item);
    EXPECT_EQ(dest()->cursor_row, 4);
}

TEST_F(TextPage, ViewPrintLimitsScrollingToItsRows) {
    print("outside", 0);
    text_view_print(5, 10, 1);
    EXPECT_EQ(dest()->cursor_row, 5);
    for (int i = 0; i < 6; i++) print("line " + std::to_string(i), 1);
    EXPECT_EQ(dest()->cursor_row, 10);
    EXPECT_EQ(text_row(1).substr(0, 7), "outside");
    EXPECT_EQ(text_row(5).substr(0, 6), "line 1");
    EXPECT_EQ(text_row(9).substr(0, 6), "line 5");
    EXPECT_EQ(text_row(10), std::string(80, ' '));
}

TEST_F(TextPage, ViewPrintWithoutArgumentsIncludesTheLastRow) {
    text_view_print(5, 10, 1);
    // With no arguments the print area becomes the whole page, 1 to 25, unlike the fixture's 1 to
    // 24.
    text_view_print(0, 0, 0);
    EXPECT_EQ(dest()->print_top, 1);
    EXPECT_EQ(dest()->print_bottom, 25);
    text_locate(25, 1, 0, 0, 0, 3);
    // Row 25 is now inside the area, so the new line scrolls "scrolls" up to row 24 and the cursor
    // stays on row 25.
    print("scrolls", 1);
    EXPECT_EQ(dest()->cursor_row, 25);
    EXPECT_EQ(text_row(24).substr(0, 7), "scrolls");
}

TEST_F(TextPage, ViewPrintRejectsABadRange) {
    // A top row of 0, a top below the bottom, and a bottom past the 25 rows each raise error 5 and
    // leave the fixture's bottom of 24.
    for (auto range : {std::pair<int, int>{0, 5}, {6, 5}, {1, 26}}) {
        text_view_print(range.first, range.second, 1);
        EXPECT_EQ(pending_error.load(), 5u);
        EXPECT_EQ(dest()->print_bottom, 24);
        // Clearing the error keeps each case's check of 5 its own.
        pending_error = 0;
    }
}

TEST_F(Mode12, PrintWidthIsEightPixelsPerByte) {
    // Each byte counts as eight pixels: "hello" is 40 and the empty string 0.
    EXPECT_EQ(text_print_width(string_temp_from_cstr("hello"), 0, 0), 40);
    EXPECT_EQ(text_print_width(empty_string, 0, 0), 0);
    // With 1 as the third argument, a negative second one, INT32_MIN included, gives 0 and raises
    // error 258.
    EXPECT_EQ(text_print_width(string_temp_from_cstr("ab"), -77, 1), 0);
    EXPECT_EQ(pending_error.load(), 258u);
    pending_error = 0;
    EXPECT_EQ(text_print_width(string_temp_from_cstr("ab"), INT32_MIN, 1), 0);
    EXPECT_EQ(pending_error.load(), 258u);
}

TEST_F(TextPage, PrintWidthOfATextPageIsError5) {
    EXPECT_EQ(text_print_width(string_temp_from_cstr("hello"), 0, 0), 0);
    EXPECT_EQ(pending_error.load(), 5u);
}

// ---------------------------------------------------------------------------------------------
// Glyph drawing and attributes
// ---------------------------------------------------------------------------------------------

TEST_F(TextPage, PrintedCellsCarryTheTextAttribute) {
    screen_color(30, 3, 0, 3); // yellow, blinking, on cyan
    print("Q", 0);
    EXPECT_EQ(text_row(1)[0], 'Q');
    // Foreground 30 is 14 plus 16, so it gives 0x0E with the blink bit 0x80, and background 3
    // gives 0x30 in the high nibble.
    EXPECT_EQ(text_attribute(1, 1), 0x0E + 0x80 + 0x30);
}

TEST_F(Mode12, PrintModesDecideWhichPixelsAreDrawn) {
    struct Case {
        uint8_t mode;
        uint8_t want_glyph; // pixel under a set glyph bit (foreground 12)
        uint8_t want_blank; // pixel under a clear glyph bit (background 3)
    };
    const uint8_t before = 9;
    // Mode 1 draws only set glyph bits in the foreground, mode 2 only clear bits in the
    // background, and mode 3 both; a pixel a mode does not draw keeps the value 9 set before.
    const Case cases[] = {{1, 12, before}, {2, before, 3}, {3, 12, 3}};
    for (const Case& c : cases) {
        // All 640 * 480 pixels are reset to 9 before each case so no case sees the one before.
        std::memset(dest()->pixels, before, 640 * 480);
        dest()->print_mode = c.mode;
        dest()->foreground = 12;
        dest()->background = 3;
        text_locate(4, 6, 0, 0, 0, 3);
        print("A", 0);
        uint8_t glyph_pixel = c.want_glyph, blank_pixel = c.want_blank;
        const uint8_t* glyph = font_glyph(16, 'A');
        for (int32_t y = 0; y < 16; y++)
            for (int32_t x = 0; x < 8; x++) {
                uint8_t want = glyph[y * 8 + x] ? glyph_pixel : blank_pixel;
                // The cell at row 4, column 6 starts at pixel row 3 * 16 and pixel column 5 * 8.
                ASSERT_EQ(dest()->pixels[(3 * 16 + y) * 640 + 5 * 8 + x], want)
                    << "print_mode " << int(c.mode) << " at " << x << "," << y;
            }
        // The first pixel of the cell at column 7.
        EXPECT_EQ(dest()->pixels[(3 * 16) * 640 + 6 * 8], before); // next cell untouched
    }
}

TEST_F(Mode12, SpaceInPrintModeOneLeavesPixelsUnchanged) {
    std::memset(dest()->pixels, 6, 640 * 480);
    dest()->print_mode = 1;
    print("   ", 0);
    // A space has no set bit, so in mode 1 no pixel changes, yet the cursor still advances three
    // columns to 4.
    EXPECT_TRUE(pixel_row_is(1, 6));
    EXPECT_EQ(dest()->cursor_column, 4);
}

TEST_F(Mode12, ColoursAreMaskedToTheDepthOfThePage) {
    dest()->foreground = 0x1C;
    dest()->background = 0x21;
    print("W", 0);
    // On this page colours are masked to four bits: 0x1C shows as 0x0C and 0x21 as 0x01.
    EXPECT_TRUE(cell_shows(1, 1, 'W', 0x0C, 0x01));
}

TEST(TextFonts, EightPixelFontsDrawAndScrollInMode13) {
    harness_init();
    screen_set_mode(13, 0, 0, 0, 1);
    ASSERT_EQ(dest()->font, 8);
    text_locate(24, 1, 0, 0, 0, 3);
    print("Hi", 1);
    // The cursor staying on row 24 after the new line shows that it scrolled, moving "Hi" up to
    // row 23.
    EXPECT_EQ(dest()->cursor_row, 24);
    EXPECT_TRUE(cell_shows(23, 2, 'i', 15, 0));
}

// Modes 9 and 10 draw 8 x 14 glyphs, rows 1 to 14 of the 8 x 16 ones, into cells 14 pixel
// rows high: the full blocks of the text row below keep every pixel.
TEST(TextFonts, FourteenRowGlyphsDrawInModes9And10) {
    harness_init();
    for (int32_t mode : {9, 10}) {
        SCOPED_TRACE(mode);
        screen_set_mode(mode, 0, 0, 0, 1);
        ASSERT_EQ(dest()->font, 14);
        text_locate(2, 1, 0, 0, 0, 3);
        // Full blocks on row 2 show any pixel a 14-row glyph of row 1 would spill into the cell
        // below.
        print(std::string(6, '\xdb'), 0);
        text_locate(1, 1, 0, 0, 0, 3);
        const std::string text = "AgjW|"; // two pairs of glyphs and one alone
        print(text, 0);
        const ImageRecord* page = dest();
        const uint8_t fg = static_cast<uint8_t>(page->foreground & page->color_mask);
        const uint8_t bg = static_cast<uint8_t>(page->background & page->color_mask);
        // Equal colours would let any glyph pass the comparison.
        ASSERT_NE(fg, bg);
        for (size_t k = 0; k <= text.size(); ++k) {
            for (int32_t y = 0; y < 28; ++y) {
                // Rows 0 to 13 hold the glyph (a blank past the text), 14 to 27 a full block.
                uint8_t c = k < text.size() ? static_cast<uint8_t>(text[k]) : ' ';
                // Glyph rows come from rom_font_8x16 starting at its row 1, one byte per pixel row
                // with the leftmost pixel in bit 0x80.
                uint8_t bits = y < 14 ? rom_font_8x16[c * 16 + 1 + y] : 0xFF;
                for (int32_t x = 0; x < 8; ++x) {
                    ASSERT_EQ(page->pixels[y * page->width + k * 8 + x],
                              (bits & (0x80 >> x)) ? fg : bg)
                        << "cell " << k << " x " << x << " y " << y;
                }
            }
        }
    }
}

// The print mode decides which pixels of the cell change on a 4-byte page too.
TEST(TextFourBytePage, GlyphsAreWrittenAsColours) {
    harness_init();
    screen_set_mode(12, 0, 0, 0, 1);
    int32_t handle = image_new(64, 48, 32, 1);
    // An image handle from image_new is below -1.
    ASSERT_LT(handle, -1);
    image_set_dest(handle);
    // The colour before is neither the foreground nor the background, so the pixels a mode leaves
    // alone are told apart from those it draws.
    const uint32_t before = 0xFF123456u, fg = 0xFFFFFFFFu, bg = 0xFF000000u;
    const struct {
        uint8_t mode;
        uint32_t want_glyph, want_blank;
    } cases[] = {{3, fg, bg}, {1, fg, before}, {2, before, bg}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        uint32_t* pixels = reinterpret_cast<uint32_t*>(dest()->pixels);
        std::fill(pixels, pixels + 64 * 48, before);
        dest()->print_mode = c.mode;
        text_locate(1, 1, 0, 0, 0, 3);
        print("X", 1);
        const uint8_t* glyph = font_glyph(16, 'X');
        for (int32_t y = 0; y < 16; y++)
            for (int32_t x = 0; x < 8; x++)
                ASSERT_EQ(pixels[y * 64 + x], glyph[y * 8 + x] ? c.want_glyph : c.want_blank)
                    << x << "," << y;
        EXPECT_EQ(pixels[8], before); // the next cell is untouched
        EXPECT_EQ(dest()->cursor_row, 2);
    }
}

// An image smaller than one character cell has a grid without a cell: printing, new lines,
// VIEW PRINT and the scrolls that follow change nothing, write nothing outside the image
// (AddressSanitizer watches that) and leave the cursor where it was.
TEST(TextTinyImage, AGridWithoutACellPrintsAndScrollsNothing) {
    struct Tiny {
        int32_t width, height, mode;
    };
    const Tiny images[] = {
        {4, 4, 13},   // no row and no column of 8 x 8 cells
        {100, 4, 13}, // columns but no row
        {4, 100, 13}, // rows but no column
        {4, 4, 32},   // 4-byte pixels, 8 x 16 cells
    };
    harness_init();
    screen_set_mode(12, 0, 0, 0, 1);
    for (const Tiny& tiny : images) {
        SCOPED_TRACE(std::to_string(tiny.width) + " x " + std::to_string(tiny.height) + " mode " +
                     std::to_string(tiny.mode));
        int32_t handle = image_new(tiny.width, tiny.height, tiny.mode, 1);
        ASSERT_LT(handle, -1);
        image_set_dest(handle);
        // The snapshot covers every byte of the image, width times height times the bytes per
        // pixel.
        size_t bytes = static_cast<size_t>(tiny.width) * tiny.height * dest()->bytes_per_pixel;
        std::vector<uint8_t> before(dest()->pixels, dest()->pixels + bytes);
        print("A", 1);
        print("BC\t", 0);
        text_draw_char('D');
        text_newline();
        text_make_fit(owning_temp("EFGHIJKLMNOPQRSTUVWXYZ"));
        text_view_print(0, 0, 0);
        print("E\nF\n", 1);
        // Each call above must leave every pixel byte as it was, the cursor at row 1, column 1, no
        // pending wrap and no error.
        EXPECT_EQ(std::vector<uint8_t>(dest()->pixels, dest()->pixels + bytes), before);
        EXPECT_EQ(dest()->cursor_row, 1);
        EXPECT_EQ(dest()->cursor_column, 1);
        EXPECT_EQ(dest()->pending_wrap, 0);
        EXPECT_EQ(pending_error.load(), 0u);
    }
}
