// present.cpp - draws the newest frame with OpenGL, each pixel a whole-number block, and keeps
// the window the frame's size times the window scale, or covering the screen, through what the
// toolkit hands in (WindowToolkit).
#include "runtime/window/window.h"

#include "runtime/frame/frame.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"

#include <GL/gl.h>
#include <GL/glext.h> // GL_BGRA, past OpenGL 1.1 where Windows stops

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

// While a draw is owed without a new frame (a reshape's second draw, an awaited resize, a
// frame kept from the screen by a pause), the window thread looks again this often.
constexpr int RETRY_MS = 8;
// How long an asked-for size may take to come before the frame is drawn in the size the window
// has. A window manager that keeps the size answers with no reshape at all.
constexpr uint64_t SIZE_ANSWER_MS = 250;
// How often one size is asked for: a window manager that grants another size (a tiling
// manager, or one that keeps windows on the screen) is asked once more, then left its way.
constexpr int SIZE_ASKS = 2;
constexpr int START_WIDTH = 640; // the start-up 80 x 25 text screen's frame
constexpr int START_HEIGHT = 400;

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// The window size reported by the last reshape, and the one before it.
struct WindowSize {
    int width;
    int height;
    int old_width;
    int old_height;
};

// The window size asked of the window system for the newest frame.
struct SizeRequest {
    int width;         // 0: none outstanding, the window has the size it should
    int height;        //
    int asks;          // times this size was asked for, up to SIZE_ASKS
    bool answered;     // a reshape came since the last ask
    uint64_t asked_ms; // platform_clock_ms of the last ask
};

// How window coordinates map to frame coordinates, for mouse input.
struct PointerMap {
    int offset_x;
    int offset_y;
    float scale_x;
    float scale_y;
    int largest_x;
    int largest_y;
};

// ---------------------------------------------------------------------------------------------
// Globals (window thread only)
// ---------------------------------------------------------------------------------------------

static WindowSize window_size = {START_WIDTH, START_HEIGHT, START_WIDTH, START_HEIGHT};
// Draws of the newest frame still owed after a reshape. Two: the software renderer may size
// its buffers on the first draw after a resize from the old size (the picture then lands
// shifted down), and a frame that never changes, like the introduction, would stay so.
static int forced_redraw = 0;
// A frame was drawn while paused and never swapped in: once the pause ends it is drawn again,
// or the window would keep showing the picture from before the pause.
static int unshown_frame = 0;
// The window was asked for the newest frame's size, which has not been reported yet.
static bool resize_awaited = false;
static SizeRequest size_request = {0, 0, 0, false, 0}; // window thread: the size last asked for
static PointerMap pointer_map = {0, 0, 1.0f, 1.0f, START_WIDTH - 1, START_HEIGHT - 1};

int window_scale = 1;            // 1 to 8; set by the toolkit (see window.h)
bool window_full_screen = false; // switched by Alt+Enter

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

int window_redraw_wait_ms() {
    return forced_redraw || unshown_frame || resize_awaited ? RETRY_MS : -1;
}

// Records the window's new size; the newest frame is drawn again at the next redraw.
void window_reshape(int width, int height) {
    window_size.old_width = window_size.width;
    window_size.old_height = window_size.height;
    window_size.width = width;
    window_size.height = height;
    size_request.answered = true;
    forced_redraw = 2;
}

// Each frame pixel an s x s block of window pixels, s the largest whole number at which the
// frame fits the window, centred on black. Out of full screen the window is the frame's size
// times the fitting scale, so s is that scale, unless the window system gave the window another
// size. glPixelZoom does the scaling: no copy, no filtering.
static void draw_frame(const DisplayFrame& frame) {
    int scale =
        std::max(1, std::min(window_size.width / frame.width, window_size.height / frame.height));
    int left = std::max(0, (window_size.width - frame.width * scale) / 2);
    int top = std::max(0, (window_size.height - frame.height * scale) / 2);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClear(GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glViewport(0, 0, window_size.width, window_size.height);
    glOrtho(0, window_size.width, window_size.height, 0, -1, 1);
    glRasterPos2i(left, top);
    glPixelZoom(static_cast<float>(scale), -static_cast<float>(scale));
    pointer_map = {left, top, 1.0f / scale, 1.0f / scale, frame.width - 1, frame.height - 1};
    glDrawPixels(frame.width, frame.height, GL_BGRA, GL_UNSIGNED_BYTE, frame.pixels);
}

// Asks the window system for width x height, the window's size for the newest frame, unless
// that size has been asked for SIZE_ASKS times already. True while the answer to the last ask
// is awaited: the frame would not fit the window as it is, so nothing is drawn yet. After
// that the frame is drawn in whatever size the window got.
static bool size_answer_awaited(const WindowToolkit& toolkit, int width, int height) {
    if (size_request.width != width || size_request.height != height)
        size_request = {width, height, 0, false, 0};
    uint64_t now = platform_clock_ms();
    bool answer_late = now - size_request.asked_ms >= SIZE_ANSWER_MS;
    if (size_request.asks == 0 ||
        (size_request.asks < SIZE_ASKS && (size_request.answered || answer_late))) {
        toolkit.request_size(width, height);
        size_request.asks++;
        size_request.answered = false;
        size_request.asked_ms = now;
        answer_late = false;
    }
    return !size_request.answered && !answer_late;
}

// Draws the newest frame, first resizing the window to the frame's size times the fitting scale
// when they differ (not in full screen, where the window keeps the screen's size; a size asked
// for twice in vain is given up, and the frame drawn in the size the window has); marks
// older frames seen so that capture may reuse them. Draws nothing when the newest frame was
// drawn already and no reshape happened; does not swap while the program is paused.
void window_display(const WindowToolkit& toolkit) {
    if (oldest_frame.load(std::memory_order_acquire) == 0) return;
    int32_t latest = latest_frame.load(std::memory_order_acquire);
    frame_ring_mark_seen_before(latest);
    DisplayFrame& frame = frame_ring[latest];
    bool now_paused = (paused.load() & 1) != 0;
    if (unshown_frame && !now_paused && forced_redraw == 0) forced_redraw = 1;
    if (frame.drawn.load(std::memory_order_relaxed) && !forced_redraw) return;
    int scale = toolkit.fitting_scale(frame.width, frame.height);
    int width = frame.width * scale;
    int height = frame.height * scale;
    resize_awaited = false;
    if (window_full_screen || (width == window_size.width && height == window_size.height)) {
        size_request.width = 0;
    } else if (size_answer_awaited(toolkit, width, height)) {
        toolkit.request_redraw();
        resize_awaited = true;
        return; // the draws a reshape owes are still owed once the frame is drawn
    }
    if (forced_redraw > 0) --forced_redraw;
    frame.drawn.store(1, std::memory_order_relaxed);
    draw_frame(frame);
    frame_ring_mark_seen_before(latest_frame.load(std::memory_order_acquire));
    unshown_frame = now_paused;
    if (!now_paused) toolkit.swap();
}

void window_toggle_full_screen(const WindowToolkit& toolkit) {
    window_full_screen = !window_full_screen;
    int32_t latest = oldest_frame.load(std::memory_order_acquire) == 0
                         ? 0
                         : latest_frame.load(std::memory_order_acquire);
    int width = latest == 0 ? START_WIDTH : frame_ring[latest].width;
    int height = latest == 0 ? START_HEIGHT : frame_ring[latest].height;
    int scale = toolkit.fitting_scale(width, height);
    toolkit.cover_screen(window_full_screen, width * scale, height * scale);
    forced_redraw = 2;
}
