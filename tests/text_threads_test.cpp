// text_threads_test.cpp - printing, clearing and PCOPY while another thread reads the page.
//
// Frame capture reads the visible page under screen_mutex on another thread; every change the
// text statements make to the page must happen under the same lock. Built with
// ThreadSanitizer this test finds any page write outside it.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "runtime/frame/frame.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"
#include "support/harness.h"

TEST(TextThreads, PageChangesAreMadeUnderTheScreenLock) {
    harness_init();
    screen_set_mode(12, 0, 0, 0, 1);
    image_copy_page(0, 1); // page 1 exists before the reader starts
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!stop.load()) {
            std::lock_guard<ScreenMutex> hold(screen_mutex);
            const ImageRecord& page = image_table[display_image.load()];
            uint32_t sum = 0;
            for (size_t i = 0; i < static_cast<size_t>(page.width) * page.height; i += 97)
                sum += page.pixels[i];
            sum += static_cast<uint32_t>(page.cursor_row + page.cursor_column + page.foreground);
            sum += page.palette[0];
            reads.fetch_add(sum == 0xFFFFFFFFu ? 2 : 1);
        }
    });
    ASSERT_TRUE(harness_wait_until([&] { return reads.load() > 0; }, 5000));
    std::string line(70, 'w');
    for (int turn = 0; turn < 20; turn++) {
        screen_clear(0, 0, 0);
        screen_color(static_cast<uint32_t>(turn % 16), 1, 0, 3);
        for (int i = 0; i < 35; i++)
            text_print_string(string_temp_from_literal(line.data(), 70), 1);
        text_locate(30, 1, 1, 0, 0, 3);
        text_print_string(string_temp_from_cstr("\x1c\x1d\x0b\t"), 0);
        text_view_print(2, 20, 1);
        image_copy_page(0, 1);
        image_copy_page(1, 0);
        image_default_colors();
        text_view_print(0, 0, 0);
    }
    int before = reads.load();
    EXPECT_TRUE(harness_wait_until([&] { return reads.load() > before; }, 5000));
    stop = true;
    reader.join();
    EXPECT_EQ(pending_error.load(), 0u);
}
