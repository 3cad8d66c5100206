// process_end_test.cpp - END: the closing prompt on the bottom row, its key wait, and the exit.
#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/rom.h"
#include "runtime/process/process.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"
#include "support/harness.h"
#include "support/helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>

namespace {

const char PROMPT[] = "Press any key to continue";

// Prints text through the text engine, with a line end when newline is 1.
void print(const char* text, int newline) {
    int32_t mark = temp_count;
    text_print_string(string_temp_from_cstr(text), newline);
    string_cleanup_temps(mark, 0);
}

// Fills every row of the current screen, the last one included, with a row of 'X', so that
// END has something to clear.
void fill_screen() {
    text_view_print(0, 0, 0); // the whole screen scrolls, last row included
    ImageRecord* page = image_record(dest_image);
    int32_t rows = image_text_rows(page);
    std::string line(static_cast<size_t>(image_text_columns(page)) - 1, 'X');
    for (int32_t row = 1; row <= rows + 3; ++row) print(line.c_str(), row <= rows + 2);
}

[[noreturn]] void end_on_text_screen() {
    fill_screen();
    runtime_end();
}

[[noreturn]] void end_on_mode_12() {
    screen_set_mode(12, 0, 0, 0, 1);
    fill_screen();
    runtime_end();
}

// The characters of one row (1-based) of the visible text page.
std::string text_row(int32_t row) {
    std::lock_guard<ScreenMutex> hold(screen_mutex);
    const ImageRecord* page = image_record(display_image.load());
    if (page == nullptr || page->is_text == 0 || row > page->height) return "";
    std::string text;
    for (int32_t column = 0; column < page->width; ++column)
        text.push_back(static_cast<char>(page->pixels[((row - 1) * page->width + column) * 2]));
    return text;
}

// The row of 8 x 16 character cells (1-based) of a 640 x 480 one-byte page, read back as
// text: each cell is matched against the ROM glyphs of the prompt's characters and blank.
// '?' marks a cell that is neither.
std::string graphics_row(int32_t row) {
    std::lock_guard<ScreenMutex> hold(screen_mutex);
    const ImageRecord* page = image_record(display_image.load());
    if (page == nullptr || page->is_text != 0 || page->width != 640 || page->height != 480)
        return "";
    std::string text;
    for (int32_t cell = 0; cell < 80; ++cell) {
        char found = '?';
        for (char c : std::string(PROMPT) + "X") {
            bool same = true;
            for (int y = 0; y < 16 && same; ++y) {
                uint8_t bits = rom_font_8x16[static_cast<uint8_t>(c) * 16 + y];
                for (int x = 0; x < 8 && same; ++x) {
                    uint8_t pixel = page->pixels[((row - 1) * 16 + y) * 640 + cell * 8 + x];
                    bool lit = pixel != page->background;
                    same = lit == ((bits & (0x80 >> x)) != 0);
                }
            }
            if (same) {
                found = c;
                break;
            }
        }
        text.push_back(found);
    }
    return text;
}

std::string padded(const std::string& text, size_t width) {
    return text + std::string(width - text.size(), ' ');
}

void type_key(uint8_t c) {
    key_press(c);
    key_release(c);
}

TEST(ProgramEnd, PromptStandsOnAClearedLastRowOfTheTextScreen) {
    harness_init();
    harness_run(end_on_text_screen, false);
    std::string expected = padded(PROMPT, 80);
    ASSERT_TRUE(harness_wait_until([&] { return text_row(25) == expected; }, 10000))
        << "row 25: [" << text_row(25) << "]";
    EXPECT_EQ(text_row(24), std::string(79, 'X') + " "); // the rest is untouched
}

TEST(ProgramEnd, PromptStandsOnAClearedRowThirtyInMode12) {
    harness_init();
    harness_run(end_on_mode_12, false);
    std::string expected = padded(PROMPT, 80);
    ASSERT_TRUE(harness_wait_until([&] { return graphics_row(30) == expected; }, 10000))
        << "row 30: [" << graphics_row(30) << "]";
    EXPECT_EQ(graphics_row(29), std::string(79, 'X') + " ");
}

TEST(ProgramEnd, KeysTypedBeforeEndDoNotDismissThePrompt) {
    harness_init();
    type_key('n');
    type_key('o');
    auto_display.store(0); // END switches it back on once it has thrown the old keys away
    harness_run(end_on_text_screen, false);
    ASSERT_TRUE(harness_wait_until([] { return auto_display.load() == 1; }, 10000));
    // The old keys would end the wait at once; give that every chance to happen.
    EXPECT_FALSE(harness_wait_until([] { return stop_requested.load() != 0; }, 300));
    type_key('z');
    ASSERT_TRUE(harness_wait_until([] { return (threads_stopped.load() & 1) != 0; }, 10000));
    EXPECT_EQ(stop_requested.load(), 1);
}

TEST(ProgramEnd, AKeyEndsTheProcessWithCodeZero) {
    EXPECT_EXIT(
        {
            harness_init();
            // END throws away the keys typed until its prompt is up, then switches the display
            // back on: only a key typed after that is sure to be the one that ends the wait.
            auto_display.store(0);
            harness_run(end_on_text_screen, true);
            if (!harness_wait_until([] { return auto_display.load() == 1; }, 10000))
                platform_exit(4);
            type_key(' ');
            wait_for_exit();
        },
        testing::ExitedWithCode(0), "");
}

TEST(ProgramEnd, ClosingTheWindowDuringThePromptEndsWithCodeZero) {
    EXPECT_EXIT(
        {
            harness_init();
            harness_run(end_on_text_screen, true);
            if (!harness_wait_until([] { return text_row(25).rfind(PROMPT, 0) == 0; }, 10000))
                platform_exit(4);
            close_requested.store(1);
            wait_for_exit();
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
