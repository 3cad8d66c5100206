// web_frames_test.cpp - the page's frames: capture wakes the page's wait, the page's thread
// takes a frame as the canvas's RGBA bytes, and only the rectangles that changed are drawn.
// Built for the browser only (the node test run).
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <thread>
#include <vector>

#include "runtime/frame/frame.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"
#include "runtime/web/web.h"
#include "support/harness.h"

namespace {

struct Rectangle {
    int32_t x, y, width, height;
    bool operator==(const Rectangle& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

std::ostream& operator<<(std::ostream& out, const Rectangle& r) {
    return out << r.width << "x" << r.height << " at " << r.x << "," << r.y;
}

std::vector<Rectangle> changes(int32_t count) {
    std::vector<Rectangle> out;
    for (int32_t i = 0; i < count; i++) {
        const WebRectangle* r = web_canvas_change(i);
        out.push_back({r->x, r->y, r->width, r->height});
    }
    return out;
}

// The runtime after start-up in mode 12, capture driven by the test, the page's thread played
// by the test's.
class WebFrames : public ::testing::Test {
  protected:
    void SetUp() override {
        harness_init();
        screen_set_mode(12, 0, 0, 0, 1);
        page = image_record(display_image.load());
        ASSERT_EQ(page->mode, 12);
    }
    void TearDown() override { front_end = nullptr; }
    ImageRecord* page = nullptr;
};

TEST_F(WebFrames, APublishedFrameWakesThePagesWaitAndANewFrameOnlyOnce) {
    front_end = &web_front_end;
    uint32_t mark = web_frame_word.load();
    std::atomic<bool> woken{false};
    std::thread page_thread([&] {
        for (int i = 0; i < 100 && web_frame_word.load() == mark; i++)
            platform_wait_word(&web_frame_word, mark, 100);
        woken = web_frame_word.load() != mark;
    });
    page->pixels[0] = 15;
    frame_capture();
    page_thread.join();
    EXPECT_TRUE(woken.load());
    EXPECT_GT(web_frame_take(), 0);
    EXPECT_EQ(web_frame_take(), 0) << "the same frame taken twice";
    uint32_t after = web_frame_word.load();
    frame_capture(); // nothing changed: no frame, no wake
    EXPECT_EQ(web_frame_word.load(), after);
}

TEST_F(WebFrames, TheCanvasHoldsTheFramesColoursAsOpaqueRgbaBytes) {
    page->palette[1] = 0x00123456; // 0xAARRGGBB with no alpha
    page->palette[2] = 0xFFABCDEF;
    page->pixels[0] = 1;
    page->pixels[1] = 2;
    frame_capture();
    ASSERT_EQ(web_frame_take(), 1);
    ASSERT_EQ(web_canvas_width(), 640);
    ASSERT_EQ(web_canvas_height(), 480);
    EXPECT_EQ(changes(1)[0], (Rectangle{0, 0, 640, 480})) << "the first frame is all new";
    const auto* bytes = reinterpret_cast<const uint8_t*>(web_canvas_pixels());
    const std::vector<uint8_t> first(bytes, bytes + 8);
    EXPECT_EQ(first, (std::vector<uint8_t>{0x12, 0x34, 0x56, 0xFF, 0xAB, 0xCD, 0xEF, 0xFF}));
}

TEST_F(WebFrames, OnlyTheRectanglesThatChangedAreDrawnAndAnEqualFrameNotAtAll) {
    frame_capture();
    ASSERT_EQ(web_frame_take(), 1);
    // Single pixels at column 0 of rows 0, 2, 4...: each a rectangle of its own.
    auto dots = [](int count) {
        std::vector<Rectangle> out;
        for (int i = 0; i < count; i++) out.push_back({0, 2 * i, 1, 1});
        return out;
    };
    auto with = [](std::vector<Rectangle> first, const std::vector<Rectangle>& more) {
        first.insert(first.end(), more.begin(), more.end());
        return first;
    };
    struct Case {
        const char* name;
        std::vector<Rectangle> painted; // filled with colour 15 on the last frame's page
        std::vector<Rectangle> expected;
    };
    const std::vector<Case> cases = {
        {"one pixel", {{5, 7, 1, 1}}, {{5, 7, 1, 1}}},
        {"the clock and the prompt: two rectangles",
         {{256, 16, 88, 16}, {16, 320, 24, 16}},
         {{256, 16, 88, 16}, {16, 320, 24, 16}}},
        {"rows that touch are one rectangle, as wide as both",
         {{10, 100, 4, 2}, {30, 102, 4, 2}},
         {{10, 100, 24, 4}}},
        {"the last rectangle takes the rest once all are used",
         with(dots(WEB_CANVAS_CHANGES), {{9, 16, 1, 1}, {0, 479, 1, 1}}),
         with(dots(WEB_CANVAS_CHANGES - 1), {{0, 14, 10, 466}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(page->pixels, page->pixels + 640 * 480, 0);
        frame_capture();
        web_frame_take();
        for (const Rectangle& r : c.painted)
            for (int y = r.y; y < r.y + r.height; y++)
                for (int x = r.x; x < r.x + r.width; x++) page->pixels[y * 640 + x] = 15;
        frame_capture();
        EXPECT_EQ(changes(web_frame_take()), c.expected);
    }
    // A new frame (a palette entry written again with its own colour) equal to the canvas.
    page->palette[3] ^= 1;
    frame_capture();
    page->palette[3] ^= 1;
    frame_capture();
    ASSERT_NE(latest_frame.load(), 0);
    ASSERT_EQ(frame_ring[latest_frame.load()].drawn.load(), 0);
    EXPECT_EQ(web_frame_take(), 0) << "a frame equal to the canvas is drawn again";
}

TEST_F(WebFrames, WhilePausedNoFrameIsTakenAndThePageIsToldSo) {
    frame_capture();
    paused.store(1);
    EXPECT_EQ(web_frame_take(), WEB_FRAME_PAUSED);
    paused.store(0);
    EXPECT_EQ(web_frame_take(), 1) << "the frame published before the pause is kept for later";
}

} // namespace
