// frames.cpp - the page's thread as the frame ring's consumer: it takes the newest frame
// without a lock into the canvas's own copy, as the canvas's RGBA bytes, and tells the page
// which rectangles changed, so that the page draws only those and nothing for an equal frame.
#include "runtime/web/web.h"

#include "runtime/frame/frame.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"

#include <emscripten/emscripten.h>

#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

std::atomic<uint32_t> web_frame_word{0}; // see web.h: capture bumps it, the page waits on it

// The canvas as the page last drew it: its pixels as RGBA bytes (R, G, B, 255), one word each,
// the frame they came from as capture made it, the last frame's size, and what the last
// web_frame_take changed. Page's thread only.
static uint32_t* canvas_pixels = nullptr;
static uint32_t* shown_frame = nullptr;
static int32_t canvas_width = 0;
static int32_t canvas_height = 0;
static WebRectangle canvas_changes[WEB_CANVAS_CHANGES];

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// 0xAARRGGBB, stored B, G, R, A, as the canvas's bytes R, G, B and an opaque A.
static uint32_t canvas_word(uint32_t frame_colour) {
    return 0xFF000000u | (frame_colour & 0x0000FF00u) | ((frame_colour >> 16) & 0xFFu) |
           ((frame_colour & 0xFFu) << 16);
}

// Adds row y's changed columns [left, right) to the changes: to the last rectangle when it ends
// on the row above, else as a new one; once all are used, the last grows to take the rest.
static void note_changed_row(int32_t* count, int32_t y, int32_t left, int32_t right) {
    if (*count > 0) {
        WebRectangle& last = canvas_changes[*count - 1];
        if (last.y + last.height == y || *count == WEB_CANVAS_CHANGES) {
            int32_t last_right = last.x + last.width;
            last.x = last.x < left ? last.x : left;
            last.width = (last_right > right ? last_right : right) - last.x;
            last.height = y + 1 - last.y;
            return;
        }
    }
    canvas_changes[(*count)++] = WebRectangle{left, y, right - left, 1};
}

// Whether row y of pixels equals the frame the canvas shows, compared 8 bytes at a time (most
// rows of a frame at the prompt are unchanged; this is the cost of looking at them).
static bool row_unchanged(const uint32_t* from, const uint32_t* shown, int32_t width) {
    int32_t x = 0;
    for (; x + 2 <= width; x += 2) {
        uint64_t a, b;
        std::memcpy(&a, from + x, 8);
        std::memcpy(&b, shown + x, 8);
        if (a != b) return false;
    }
    return x == width || from[x] == shown[x];
}

int32_t web_canvas_take(const uint32_t* pixels, int32_t width, int32_t height) {
    size_t count_of_pixels = static_cast<size_t>(width) * height;
    if (width != canvas_width || height != canvas_height || canvas_pixels == nullptr) {
        auto* rgba = static_cast<uint32_t*>(std::realloc(canvas_pixels, count_of_pixels * 4));
        if (rgba != nullptr) canvas_pixels = rgba;
        auto* frame = static_cast<uint32_t*>(std::realloc(shown_frame, count_of_pixels * 4));
        if (frame != nullptr) shown_frame = frame;
        if (rgba == nullptr || frame == nullptr) {
            canvas_width = canvas_height = 0; // the next frame tries again
            return 0;                         // the canvas keeps the last frame it drew
        }
        canvas_width = width;
        canvas_height = height;
        std::memcpy(shown_frame, pixels, count_of_pixels * 4);
        for (size_t i = 0; i < count_of_pixels; i++) canvas_pixels[i] = canvas_word(pixels[i]);
        canvas_changes[0] = WebRectangle{0, 0, width, height};
        return 1;
    }
    int32_t count = 0;
    for (int32_t y = 0; y < height; y++) {
        size_t row = static_cast<size_t>(y) * width;
        const uint32_t* from = pixels + row;
        uint32_t* shown = shown_frame + row;
        if (row_unchanged(from, shown, width)) continue;
        int32_t left = 0, right = width;
        while (from[left] == shown[left]) left++;
        while (from[right - 1] == shown[right - 1]) right--;
        for (int32_t x = left; x < right; x++) {
            shown[x] = from[x];
            canvas_pixels[row + x] = canvas_word(from[x]);
        }
        note_changed_row(&count, y, left, right);
    }
    return count;
}

// While paused the canvas keeps what it showed before the pause, as the window does not swap.
EMSCRIPTEN_KEEPALIVE int32_t web_frame_take() {
    if (oldest_frame.load(std::memory_order_acquire) == 0) return 0;
    if ((paused.load() & 1) != 0) return WEB_FRAME_PAUSED;
    int32_t latest = latest_frame.load(std::memory_order_acquire);
    frame_ring_mark_seen_before(latest);
    DisplayFrame& frame = frame_ring[latest];
    if (frame.drawn.load(std::memory_order_relaxed)) return 0;
    frame.drawn.store(1, std::memory_order_relaxed);
    // Capture leaves the newest slot alone until a newer frame is taken, so reading it here,
    // while capture may be building the next one, is safe.
    return web_canvas_take(frame.pixels, frame.width, frame.height);
}

void web_frame_published() {
    web_frame_word.fetch_add(1, std::memory_order_release);
    platform_wake_all(&web_frame_word);
}

EMSCRIPTEN_KEEPALIVE const std::atomic<uint32_t>* web_frame_word_address() {
    return &web_frame_word;
}

EMSCRIPTEN_KEEPALIVE const uint32_t* web_canvas_pixels() {
    return canvas_pixels;
}

EMSCRIPTEN_KEEPALIVE int32_t web_canvas_width() {
    return canvas_width;
}

EMSCRIPTEN_KEEPALIVE int32_t web_canvas_height() {
    return canvas_height;
}

EMSCRIPTEN_KEEPALIVE const WebRectangle* web_canvas_change(int32_t index) {
    return &canvas_changes[index];
}
