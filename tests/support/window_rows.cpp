// window_rows.cpp - the game's window read back as text, at any whole-number scale.
#include "support/window_rows.h"

#include "support/helpers.h"
#include "runtime/screen/screen.h"
#include "support/screen_text.h"
#include "support/xvfb.h"

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

const std::string& WindowRows::row(int number) const {
    // The empty string is static, so the reference returned for it stays valid. Numbers are
    // 1-based: row(1) is rows[0].
    static const std::string none;
    return rows.empty() ? none : rows[static_cast<size_t>(number - 1)];
}

int WindowRows::find(const std::string& text) const {
    for (size_t i = 0; i < rows.size(); ++i) {
        // rfind from position 0 tests for a prefix; the index found is returned 1-based.
        if (rows[i].rfind(text, 0) == 0) return static_cast<int>(i) + 1;
    }
    return 0;
}

int WindowRows::prompt_row() const {
    // The rows.empty() test ends the scan at once when the grab gave no rows.
    for (int number = 14; number <= GAME_TEXT_ROWS && !rows.empty(); ++number) {
        if (row(number).rfind(">", 0) == 0) return number;
    }
    return 0;
}

std::string WindowRows::countdown() const {
    return countdown_in(row(2));
}

bool WindowRows::reader_ready() const {
    return rows_show_reader_waiting(rows);
}

std::string WindowRows::dump() const {
    return std::to_string(width) + " x " + std::to_string(height) + " scale " +
           std::to_string(scale) + " at " + std::to_string(left) + ", " + std::to_string(top) +
           " " + fault + "\n" + rows_dump(rows);
}

WindowRows window_rows_of(const std::vector<uint32_t>& pixels, int width, int height) {
    WindowRows s;
    s.width = width;
    s.height = height;
    // The scale is the smaller whole-number ratio of the two directions. For a 1300 x 1000 window,
    // 1300/640 = 2 and 1000/480 = 2, so the scale is 2, left = (1300 - 1280)/2 = 10 and top =
    // (1000 - 960)/2 = 20.
    int scale = std::min(width / GAME_FRAME_WIDTH, height / GAME_FRAME_HEIGHT);
    if (scale < 1) {
        s.fault = "smaller than the frame";
        return s;
    }
    s.scale = scale;
    s.left = (width - GAME_FRAME_WIDTH * scale) / 2;
    s.top = (height - GAME_FRAME_HEIGHT * scale) / 2;
    std::vector<uint32_t> frame(static_cast<size_t>(GAME_FRAME_WIDTH) * GAME_FRAME_HEIGHT);
    // Pixels are visited row by row, left to right, so each block's top-left corner is visited
    // before the other pixels of that block are compared with it.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            int fx = (x - s.left) / scale, fy = (y - s.top) / scale;
            // The x >= left and y >= top tests are needed because division truncates toward zero:
            // with left 10 and scale 2, x = 9 gives (-1)/2 = 0, which would otherwise fall inside
            // the frame.
            bool inside =
                x >= s.left && y >= s.top && fx < GAME_FRAME_WIDTH && fy < GAME_FRAME_HEIGHT;
            if (!inside) {
                if (p != 0) {
                    s.fault = "not black outside the frame at " + std::to_string(x) + ", " +
                              std::to_string(y);
                    return s;
                }
                continue;
            }
            uint32_t& f = frame[static_cast<size_t>(fy) * GAME_FRAME_WIDTH + fx];
            bool corner = (x - s.left) % scale == 0 && (y - s.top) % scale == 0;
            if (corner) {
                f = p;
            } else if (p != f) {
                s.fault = "block not one colour at " + std::to_string(x) + ", " + std::to_string(y);
                return s;
            }
        }
    }
    // The rows are cut from the frame at one pixel per block, in cells 16 pixels high.
    for (int row = 1; row <= GAME_TEXT_ROWS; ++row)
        s.rows.push_back(
            frame_row_trimmed(frame.data(), GAME_FRAME_WIDTH, GAME_FRAME_HEIGHT, 16, row));
    // The frame is moved in only after every row has been read from it.
    s.frame = std::move(frame);
    return s;
}

WindowRows window_rows_grab(unsigned long window) {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    if (!x_grab_window(window, &pixels, &width, &height)) {
        WindowRows s;
        s.fault = "no grab";
        return s;
    }
    return window_rows_of(pixels, width, height);
}

std::string rows_dump(const std::vector<std::string>& rows) {
    std::string text;
    // Each row becomes "number|text": "1|It is..."
    for (size_t i = 0; i < rows.size(); ++i) text += std::to_string(i + 1) + "|" + rows[i] + "\n";
    return text;
}

void GameWindowFixture::SetUp() {
    // A failed assertion returns from SetUp before the font tables load, and gtest then skips the
    // test body.
    ASSERT_TRUE(xvfb_start(&server));
    font_init_metrics();
    font_init_glyphs();
}

bool GameWindowFixture::wait_rows(const std::function<bool(const WindowRows&)>& condition,
                                  int timeout_ms) {
    // Every grab is stored in last before the condition sees it. When the wait ends, last holds
    // either the grab that met the condition or the latest one that did not.
    return wait_until([&] { return condition(last = window_rows_grab(window)); }, timeout_ms);
}
