// screen_mode_test.cpp - SCREEN and WIDTH: the pages each mode builds and what a switch keeps.

#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/screen/screen.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Reads and clears the pending error in one atomic step, so each check sees only the error raised
// since the previous call and later checks start from zero.
uint32_t take_error() {
    return pending_error.exchange(0);
}

// Looks up page 0's record through the image index stored in page_list[0].
const ImageRecord* first_page() {
    return image_record(page_list[0]);
}

// Columns, rows, font and print area of page 0.
void expect_grid(int columns, int rows, int font, int print_bottom) {
    const ImageRecord* page = first_page();
    EXPECT_EQ(image_text_columns(page), columns);
    EXPECT_EQ(image_text_rows(page), rows);
    EXPECT_EQ(page->font, font);
    // Every call here passes a print_bottom one less than the row count, for example 25 rows and
    // 24, so the print area covers all but the last row.
    EXPECT_EQ(page->print_top, 1);
    EXPECT_EQ(page->print_bottom, print_bottom);
}

// Text pages 0 to 7 each page_size bytes apart inside text_memory.
void expect_text_pages(uint32_t page_size) {
    // Stops the test before page_list[1..7] is read when fewer than eight pages exist.
    ASSERT_GE(page_list_length, 8);
    for (int page = 0; page < 8; ++page) {
        const ImageRecord* image = image_record(page_list[page]);
        // Pages sit back to back at a fixed stride, for example 80 x 50 cells at two bytes each
        // gives 8000; an 80 x 25 page uses 4000 bytes of its 4096 stride.
        EXPECT_EQ(image->pixels, &text_memory[page * page_size]) << page;
        // Text pages borrow text_memory, so none owns its pixels, while each owns its palette and
        // is flagged as a screen page.
        EXPECT_FALSE(image->flags & IMAGE_FLAG_OWNS_PIXELS) << page;
        EXPECT_TRUE(image->flags & IMAGE_FLAG_OWNS_PALETTE) << page;
        EXPECT_TRUE(image->flags & IMAGE_FLAG_SCREEN_PAGE) << page;
    }
}

class ScreenModes : public ::testing::Test {
  protected:
    // Each test starts from the state harness_init builds, which the startup test checks.
    void SetUp() override { harness_init(); }
};

} // namespace

TEST_F(ScreenModes, StartupScreenIsEightBlankTextPages) {
    expect_grid(80, 25, 16, 24);
    expect_text_pages(4096);
    EXPECT_EQ(auto_screen, 1);
    EXPECT_EQ(first_page()->cursor_start, 4);
    // Blank cells hold a space followed by attribute 7, so the first byte of text memory is 32 and
    // the last is 7.
    EXPECT_EQ(text_memory[0], 32);
    EXPECT_EQ(text_memory[TEXT_MEMORY_SIZE - 1], 7);
    EXPECT_EQ(dest_image, page_list[0]);
    EXPECT_EQ(source_image, page_list[0]);
    EXPECT_EQ(display_image.load(), page_list[0]);
}

TEST_F(ScreenModes, Screen12FromStartup) {
    // The last argument marks which arguments count, with 1 for the mode, 4 for the active page
    // and 8 for the visual page, so 5 means mode and active page, and 12 means both pages without
    // a mode.
    screen_set_mode(12, 0, 0, 0, 1);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(auto_screen, 0);
    EXPECT_EQ(first_page()->width, 640);
    EXPECT_EQ(first_page()->height, 480);
    expect_grid(80, 30, 16, 29);
    EXPECT_EQ(page_list_length, 1);
    EXPECT_EQ(image_width(0, 0), 640);
    EXPECT_EQ(display_image.load(), page_list[0]);
    EXPECT_EQ(active_page, 0);
    EXPECT_EQ(first_page()->cursor_row, 1);
    EXPECT_EQ(first_page()->cursor_column, 1);
    // The eight text pages are gone; the new page took one of their indexes.
    EXPECT_EQ(free_image_count, 7);
}

TEST_F(ScreenModes, SameModeAgainKeepsTheScreen) {
    screen_set_mode(12, 0, 0, 0, 1);
    const int32_t index = page_list[0];
    image_write_pixel(10, 10, 4);
    // Marks a frame as captured, so a rebuild would show as this flag going back to 0.
    previous_frame_valid.store(1);
    screen_set_mode(12, 0, 0, 0, 1);
    EXPECT_EQ(page_list[0], index);
    EXPECT_EQ(first_page()->pixels[10 * 640 + 10], 4);
    EXPECT_EQ(previous_frame_valid.load(), 1); // nothing changed, so no rebuild for capture
}

TEST_F(ScreenModes, RefusedModesLeaveTheScreen) {
    struct Case {
        int32_t mode;
        uint32_t error;
    };
    screen_set_mode(12, 0, 0, 0, 1);
    const int32_t index = page_list[0];
    // Negative values are taken as image handles, as the handed-image test shows; these two are
    // refused with 258, the unsupported modes with 5, and none of them touches page 0.
    const Case cases[] = {{3, 5}, {4, 5}, {5, 5}, {6, 5}, {14, 5}, {32, 5}, {-1, 258}, {-500, 258}};
    for (const Case& c : cases) {
        screen_set_mode(c.mode, 0, 0, 0, 1);
        EXPECT_EQ(take_error(), c.error) << c.mode;
        EXPECT_EQ(page_list[0], index) << c.mode;
        EXPECT_EQ(first_page()->mode, 12) << c.mode;
    }
    // Active page -1 is given through bit 4 and refused; the visual page -2 is given through bit
    // 8.
    screen_set_mode(12, 0, -1, 0, 5);
    EXPECT_EQ(take_error(), 5u);
    screen_set_mode(0, 0, 0, -2, 9);
    EXPECT_EQ(take_error(), 5u);
    EXPECT_EQ(first_page()->mode, 12);
}

TEST_F(ScreenModes, PendingErrorMakesScreenDoNothing) {
    pending_error.store(9);
    screen_set_mode(12, 0, 0, 0, 1);
    screen_width(0, 40, 0, 1);
    // A text page's width counts character cells, so mode 0 with width 80 shows that neither the
    // SCREEN nor the WIDTH call ran while error 9 was pending.
    EXPECT_EQ(first_page()->mode, 0);
    EXPECT_EQ(first_page()->width, 80);
}

TEST_F(ScreenModes, OldGridChoosesTheFontOfTheNextScreen) {
    screen_set_mode(12, 0, 0, 0, 1);
    screen_width(0, 0, 60, 2);
    expect_grid(80, 60, 8, 59);
    screen_set_mode(12, 0, 0, 0, 1); // same mode: the 80 x 60 grid stays
    EXPECT_EQ(first_page()->font, 8);
    // Going back to mode 0 resets to 80 x 25 with font 16; the 60-row grid does not carry into the
    // text mode.
    screen_set_mode(0, 0, 0, 0, 1);
    expect_grid(80, 25, 16, 24);
    screen_set_mode(12, 0, 0, 0, 1);
    screen_width(0, 0, 60, 2);
    screen_set_mode(11, 0, 0, 0, 1); // 80 x 60 carries into mode 11
    EXPECT_EQ(first_page()->font, 8);
    screen_set_mode(0, 0, 0, 0, 1);
    screen_width(0, 80, 50, 3);
    screen_set_mode(12, 0, 0, 0, 1); // 80 x 50 is not 80 x 60
    expect_grid(80, 30, 16, 29);
    screen_set_mode(0, 0, 0, 0, 1);
    screen_width(0, 80, 43, 3);
    screen_set_mode(9, 0, 0, 0, 1);
    expect_grid(80, 43, 8, 42);
    EXPECT_EQ(take_error(), 0u);
}

TEST_F(ScreenModes, ActivePageAloneIsAlsoTheVisualPage) {
    // Puts page 0's cursor on row 3, so the later page change can show the cursor is kept.
    text_locate(3, 7, 0, 0, 0, 3);
    screen_set_mode(0, 0, 1, 0, 5);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(active_page, 1);
    EXPECT_EQ(dest_image, page_list[1]);
    EXPECT_EQ(source_image, page_list[1]);
    EXPECT_EQ(display_image.load(), page_list[1]);
    // The newly shown page gets the full 25-row print area.
    EXPECT_EQ(image_record(page_list[1])->print_bottom, 24);
    screen_set_mode(0, 0, 0, 1, 13); // write to page 0 while page 1 is shown
    EXPECT_EQ(dest_image, page_list[0]);
    EXPECT_EQ(display_image.load(), page_list[1]);
    EXPECT_EQ(first_page()->cursor_row, 3); // a page change keeps the cursor
}

TEST_F(ScreenModes, NewGraphicsPageCopiesTheDrawingState) {
    screen_set_mode(12, 0, 0, 0, 1);
    ImageRecord* page0 = image_record(page_list[0]);
    page0->viewport[0] = 10;
    page0->turn_scale = 3;
    page0->foreground = 4;
    // Only the active page is given (4), so the mode argument 0 is ignored and mode 12 stays; page
    // 2 is built from page 0.
    screen_set_mode(0, 0, 2, 0, 4);
    const ImageRecord* page2 = image_record(page_list[2]);
    EXPECT_EQ(dest_image, page_list[2]);
    EXPECT_EQ(page2->viewport[0], 10);
    EXPECT_EQ(page2->turn_scale, 3);
    // The viewport and turn scale are copied, but the foreground is 15, not page 0's 4, and the
    // palette field equals page 0's.
    EXPECT_EQ(page2->foreground, 15);
    EXPECT_EQ(page2->palette, page0->palette);
}

TEST_F(ScreenModes, Width80By50MakesEightPagesInTextMemory) {
    // Columns and rows given together (3); the 8 x 8 font makes room for 50 rows.
    screen_width(0, 80, 50, 3);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(auto_screen, 0);
    expect_grid(80, 50, 8, 49);
    expect_text_pages(8000);
}

TEST_F(ScreenModes, Width40GivesDoubleWidthFont) {
    screen_width(0, 40, 0, 1);
    expect_grid(40, 25, 17, 24);
    expect_text_pages(2048);
    // Rows alone (2) keep the 40 columns and change the font to 15.
    screen_width(0, 0, 43, 2);
    expect_grid(40, 43, 15, 42);
    previous_frame_valid.store(1); // as after a capture
    screen_width(0, 80, 0, 1);
    expect_grid(80, 43, 14, 42);
    EXPECT_EQ(previous_frame_valid.load(), 0); // a new screen: capture starts afresh
    previous_frame_valid.store(1);
    text_memory[0] = 'x';
    screen_width(0, 80, 43, 3); // unchanged: the screen is not rebuilt
    EXPECT_EQ(text_memory[0], 'x');
    EXPECT_EQ(previous_frame_valid.load(), 1);
}

TEST_F(ScreenModes, LargeTextScreenPagesLeaveTextMemoryWhenTheyDoNotFit) {
    // A 200 x 100 page needs 40000 bytes; page 0 still starts at text_memory, but page 1 gets its
    // own buffer, filled with space and attribute 7 up to its last byte, 39999.
    screen_width(0, 200, 100, 3);
    expect_grid(200, 100, 8, 99);
    const ImageRecord* page0 = first_page();
    const ImageRecord* page1 = image_record(page_list[1]);
    EXPECT_EQ(page0->pixels, text_memory);
    EXPECT_TRUE(page1->flags & IMAGE_FLAG_OWNS_PIXELS);
    EXPECT_EQ(page1->pixels[0], 32);
    EXPECT_EQ(page1->pixels[200 * 100 * 2 - 1], 7);
}

TEST_F(ScreenModes, WidthInMode12ChangesFontOrSwitchesToText) {
    screen_set_mode(12, 0, 0, 0, 1);
    image_record(page_list[0])->foreground = 9;
    // Makes page 3 exist, so the check below can show that a font change releases it.
    image_page(3);
    screen_width(0, 0, 60, 2);
    expect_grid(80, 60, 8, 59);
    EXPECT_EQ(first_page()->mode, 12);
    EXPECT_EQ(first_page()->foreground, 9); // colours survive the new font
    EXPECT_EQ(page_list[3], 0);             // other pages are given up
    screen_width(0, 80, 0, 1);              // columns alone keep the small font
    EXPECT_EQ(first_page()->font, 8);
    screen_width(0, 80, 30, 3);
    expect_grid(80, 30, 16, 29);
    // 25 rows cannot be shown in mode 12 with either font, so WIDTH falls back to text mode 0.
    screen_width(0, 0, 25, 2);
    EXPECT_EQ(first_page()->mode, 0);
    expect_grid(80, 25, 16, 24);
    EXPECT_EQ(take_error(), 0u);
}

// The 640 x 350 modes with the 8 x 8 font show 43 rows; WIDTH 40 there switches to a text
// screen that keeps them (and takes the double-width 8 x 14 font).
TEST_F(ScreenModes, Width40OnA43RowGraphicsGridKeeps43Rows) {
    for (int32_t mode : {9, 10}) {
        SCOPED_TRACE(mode);
        screen_set_mode(mode, 0, 0, 0, 1);
        screen_width(0, 0, 43, 2);
        EXPECT_EQ(first_page()->mode, mode);
        expect_grid(80, 43, 8, 42);
        screen_width(0, 40, 0, 1);
        EXPECT_EQ(first_page()->mode, 0);
        expect_grid(40, 43, 15, 42);
        EXPECT_EQ(take_error(), 0u);
    }
}

TEST_F(ScreenModes, WidthRefusals) {
    struct Case {
        int32_t device, columns, rows, given;
    };
    // Refused: nothing given, zero or 256 columns, negative rows, device 1, and device 2 with
    // rows, zero columns or 256 columns.
    const Case text_cases[] = {{0, 0, 0, 0},  {0, 0, 25, 3},  {0, 80, -1, 3}, {0, 256, 25, 3},
                               {1, 80, 0, 1}, {2, 80, 25, 3}, {2, 0, 0, 1},   {2, 256, 0, 1}};
    for (const Case& c : text_cases) {
        screen_width(c.device, c.columns, c.rows, c.given);
        EXPECT_EQ(take_error(), 5u) << c.device << " " << c.columns << " " << c.rows;
    }
    screen_width(2, 132, 0, 1); // a printer width is accepted and changes nothing on screen
    EXPECT_EQ(take_error(), 0u);
    screen_set_mode(12, 0, 0, 0, 1);
    const int32_t index = page_list[0];
    // In mode 12 only 80 columns and 30 or 60 rows are accepted here; each refusal keeps page 0's
    // index.
    const Case graphics_cases[] = {{0, 33, 0, 1}, {0, 0, 31, 2}, {0, 80, 31, 3}, {0, 60, 25, 3}};
    for (const Case& c : graphics_cases) {
        screen_width(c.device, c.columns, c.rows, c.given);
        EXPECT_EQ(take_error(), 5u) << c.columns << " " << c.rows;
        EXPECT_EQ(page_list[0], index);
    }
}

TEST_F(ScreenModes, Mode13DrawsIntoItsOwnBlock) {
    // Marks a byte of mode13_memory, so the switch can be seen clearing the block.
    mode13_memory[5] = 9;
    screen_set_mode(13, 0, 0, 0, 1);
    const ImageRecord* page = first_page();
    EXPECT_EQ(page->pixels, mode13_memory);
    EXPECT_EQ(mode13_memory[5], 0);
    EXPECT_EQ(page->width, 320);
    EXPECT_EQ(page->height, 200);
    expect_grid(40, 25, 8, 24);
    EXPECT_FALSE(page->flags & IMAGE_FLAG_OWNS_PIXELS);
}

TEST_F(ScreenModes, ImageHandedToScreenGoesBackToTheProgram) {
    const int32_t handle = image_new(320, 240, 13, 1);
    screen_set_mode(handle, 0, 0, 0, 1);
    EXPECT_EQ(take_error(), 0u);
    // page_list holds the record index, the negated handle, as image_record(-handle) uses
    // elsewhere.
    EXPECT_EQ(page_list[0], -handle);
    EXPECT_EQ(screen_is_image, 1);
    EXPECT_EQ(display_image.load(), -handle);
    image_free(handle, 1);
    EXPECT_EQ(take_error(), 5u); // it is a page now
    // Leaving for another mode hands the image back: it stays valid, loses the screen-page flag
    // and can then be freed.
    screen_set_mode(12, 0, 0, 0, 1);
    EXPECT_EQ(screen_is_image, 0);
    EXPECT_TRUE(image_handle_valid(handle));
    EXPECT_FALSE(image_record(-handle)->flags & IMAGE_FLAG_SCREEN_PAGE);
    image_free(handle, 1);
    EXPECT_EQ(take_error(), 0u);
}

TEST_F(ScreenModes, AnotherPageCannotBecomePageZero) {
    screen_set_mode(12, 0, 0, 0, 1);
    // image_page returns a page's record index, and its negation is the handle form that
    // screen_set_mode takes.
    const int32_t page1 = image_page(1);
    screen_set_mode(-page1, 0, 0, 0, 1);
    EXPECT_EQ(take_error(), 5u);
    EXPECT_TRUE(image_record(page1)->in_use);
    EXPECT_EQ(page_list[1], page1);
}

TEST_F(ScreenModes, ImageScreenOfMode32IsResizedByWidth) {
    const int32_t handle = image_new(100, 100, 32, 1);
    ImageRecord* image = image_record(-handle);
    image->foreground = static_cast<int32_t>(0xFF00FF00u);
    screen_set_mode(handle, 0, 0, 0, 1);
    // The image is rebuilt to 40 x 10 cells: 320 / 40 = 8 and 160 / 10 = 16 pixels per cell, with
    // the foreground kept and the new 32-bit pixels cleared to 0.
    screen_width(0, 40, 10, 3);
    EXPECT_EQ(take_error(), 0u);
    image = image_record(-handle);
    EXPECT_EQ(image->width, 320);
    EXPECT_EQ(image->height, 160);
    EXPECT_EQ(image->foreground, static_cast<int32_t>(0xFF00FF00u));
    EXPECT_EQ(image->print_bottom, 9);
    const uint32_t* words = reinterpret_cast<const uint32_t*>(image->pixels);
    EXPECT_EQ(words[320 * 160 - 1], 0u);
}

// A handed-over image of a palette mode follows its mode's WIDTH rules, as a page of that mode
// does: a width its pixels already give changes nothing, drawing included.
TEST_F(ScreenModes, ImageScreenOfAPaletteModeIsNotResizedByWidth) {
    const int32_t handle = image_new(320, 240, 13, 1);
    // Marks the last pixel, so any rebuild or clear would show.
    image_record(-handle)->pixels[320 * 240 - 1] = 77;
    screen_set_mode(handle, 0, 0, 0, 1);
    screen_width(0, 40, 0, 1);
    EXPECT_EQ(take_error(), 0u);
    const ImageRecord* image = image_record(-handle);
    EXPECT_EQ(page_list[0], -handle);
    EXPECT_EQ(image->width, 320);
    EXPECT_EQ(image->height, 240);
    EXPECT_EQ(image->pixels[320 * 240 - 1], 77);
}

// Frame capture reads the visible page on another thread while the program switches modes;
// the pause handshake and screen_mutex must keep every read on live memory.
TEST_F(ScreenModes, ModeSwitchesWhileCaptureRuns) {
    // Flags the capture thread as started and automatic display as on before the second thread
    // runs frame_capture.
    capture_thread_started.store(1);
    auto_display.store(1);
    std::atomic<bool> done{false};
    std::thread capture([&done] {
        while (!done.load()) {
            frame_capture();
            // After each capture, marks ring slots 1 to FRAME_RING_SLOTS as seen, as a reader of
            // the frames would.
            for (int slot = 1; slot <= FRAME_RING_SLOTS; ++slot) frame_ring[slot].seen.store(1);
            std::this_thread::yield();
        }
    });
    // Alternates mode 12 and 0 and widths 40 and 80 on each round, then changes the active and
    // visual pages (given 12) without a mode.
    for (int round = 0; round < 40; ++round) {
        screen_set_mode(round % 2 ? 0 : 12, 0, 0, 0, 1);
        screen_width(0, 40 * (1 + round % 2), 0, 1);
        screen_set_mode(0, 0, round % 3, round % 2, 12);
    }
    done.store(true);
    capture.join();
    // A pause count back at 0 shows that each pause taken by the switches was released.
    EXPECT_EQ(capture_pause.load(), 0);
    EXPECT_EQ(take_error(), 0u);
}
