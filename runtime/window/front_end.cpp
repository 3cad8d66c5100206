// front_end.cpp - what every window toolkit's front end shares: the runtime's side of close,
// Pause and Break, and the choice of the window scale.
#include "runtime/window/window.h"

#include "runtime/frame/frame.h"
#include "runtime/input/input.h"

#include <cstdio>
#include <cstdlib>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int LARGEST_SCALE = 8;
constexpr double DPI_SCALE_2 = 144; // dots per inch from which the window is drawn at scale 2
constexpr double DPI_SCALE_3 = 240; // and from which at scale 3

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// The runtime's side of the window's own events (window thread): WINDOW_EVENT_CLOSE sets bit
// 0 of close_requested; WINDOW_EVENT_KEY with the Pause or Break code presses (b > 0) or
// releases it in the key layer. Returns 0 when taken, -1 for any other kind or key.
int32_t window_runtime_event(int32_t kind, int32_t a, int32_t b) {
    if (kind == WINDOW_EVENT_CLOSE) {
        close_requested.fetch_or(1);
        runtime_wake();
        return 0;
    }
    if (kind == WINDOW_EVENT_KEY && (a == KEY_PAUSE || a == KEY_BREAK)) {
        if (b > 0)
            key_press(a);
        else
            key_release(a);
        return 0;
    }
    return -1;
}

// Reads a whole number from 1 to LARGEST_SCALE written in decimal digits only; 0 otherwise.
static int scale_from_text(const char* text) {
    int value = 0;
    for (const char* c = text; *c != '\0'; c++) {
        if (*c < '0' || *c > '9') return 0;
        value = value * 10 + (*c - '0');
        if (value > LARGEST_SCALE) return 0;
    }
    return value;
}

bool window_scale_chosen(const char* variable) {
    return variable != nullptr && scale_from_text(variable) >= 1;
}

int window_pick_scale(const char* variable, const char* dpi_text) {
    if (variable != nullptr && *variable != '\0') {
        int scale = scale_from_text(variable);
        if (scale >= 1) return scale;
        fprintf(stderr, "%s=%s ignored: the window scale is a whole number from 1 to %d\n",
                WINDOW_SCALE_VARIABLE, variable, LARGEST_SCALE);
    }
    if (dpi_text == nullptr) return 1;
    double dpi = atof(dpi_text);
    return dpi >= DPI_SCALE_3 ? 3 : dpi >= DPI_SCALE_2 ? 2 : 1;
}
