// frames.cpp - the page's thread as the frame ring's consumer: it takes the newest frame to
// draw on its canvas without a lock.
#include "runtime/web/web.h"

#include "runtime/frame/frame.h"
#include "runtime/screen/screen.h"

#include <emscripten/emscripten.h>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// While paused the canvas keeps what it showed before the pause, as the window does not swap.
EMSCRIPTEN_KEEPALIVE int32_t web_frame_take() {
    if (oldest_frame.load(std::memory_order_acquire) == 0) return 0;
    if ((paused.load() & 1) != 0) return 0;
    int32_t latest = latest_frame.load(std::memory_order_acquire);
    frame_ring_mark_seen_before(latest);
    DisplayFrame& frame = frame_ring[latest];
    if (frame.drawn.load(std::memory_order_relaxed)) return 0;
    frame.drawn.store(1, std::memory_order_relaxed);
    return latest;
}

EMSCRIPTEN_KEEPALIVE uint32_t* web_frame_pixels(int32_t slot) {
    return frame_ring[slot].pixels;
}

EMSCRIPTEN_KEEPALIVE int32_t web_frame_width(int32_t slot) {
    return frame_ring[slot].width;
}

EMSCRIPTEN_KEEPALIVE int32_t web_frame_height(int32_t slot) {
    return frame_ring[slot].height;
}
