// screen_size.cpp - the Windows window's size on the screen: the outer size of its frame, the
// scale that fits its monitor, full screen and back, and the moves between monitors of other
// DPI.
#include "runtime/win32/win32.h"

#include "runtime/window/window.h"

#include <cstdio>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr double DEFAULT_DPI = 96; // Windows' 100 %

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// Calls of newer Windows versions, looked up at run time.
typedef UINT(WINAPI* DpiForWindowCall)(HWND);
typedef BOOL(WINAPI* AdjustForDpiCall)(LPRECT, DWORD, BOOL, DWORD, UINT);

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// A call of user32 looked up by name; null where this Windows lacks it.
template <typename Call> static Call user32_call(const char* name) {
    return reinterpret_cast<Call>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("user32.dll"), name)));
}

SIZE win32_outer_size(int width, int height) {
    static const AdjustForDpiCall adjust_for_dpi =
        user32_call<AdjustForDpiCall>("AdjustWindowRectExForDpi");
    static const DpiForWindowCall dpi_for_window = user32_call<DpiForWindowCall>("GetDpiForWindow");
    RECT r = {0, 0, width, height};
    UINT dpi = adjust_for_dpi != nullptr && dpi_for_window != nullptr && win32.window != nullptr
                   ? dpi_for_window(win32.window)
                   : 0;
    if (dpi == 0 || !adjust_for_dpi(&r, WIN32_WINDOW_STYLE, FALSE, 0, dpi)) {
        r = {0, 0, width, height};
        AdjustWindowRectEx(&r, WIN32_WINDOW_STYLE, FALSE, 0);
    }
    return {r.right - r.left, r.bottom - r.top};
}

void win32_request_size(int32_t width, int32_t height) {
    if (win32.window == nullptr) return;
    if (IsZoomed(win32.window)) ShowWindow(win32.window, SW_RESTORE);
    SIZE outer = win32_outer_size(width, height);
    SetWindowPos(win32.window, nullptr, 0, 0, outer.cx, outer.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void win32_cover_screen(bool cover, int32_t width, int32_t height) {
    HWND w = win32.window;
    if (w == nullptr) return;
    if (cover) {
        GetWindowRect(w, &win32.place_before);
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoA(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), &monitor);
        const RECT& r = monitor.rcMonitor;
        SetWindowLongPtrA(w, GWL_STYLE, WS_POPUP | WIN32_WINDOW_CLIPPING | WS_VISIBLE);
        SetWindowPos(w, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    } else {
        SetWindowLongPtrA(w, GWL_STYLE, WIN32_WINDOW_STYLE | WIN32_WINDOW_CLIPPING | WS_VISIBLE);
        SIZE outer = win32_outer_size(width, height);
        SetWindowPos(w, nullptr, win32.place_before.left, win32.place_before.top, outer.cx,
                     outer.cy, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_SHOWWINDOW);
    }
}

int win32_scale_that_fits(int most, int32_t width, int32_t height, const RECT& area) {
    for (int scale = most; scale > 1; --scale) {
        SIZE outer = win32_outer_size(width * scale, height * scale);
        if (outer.cx <= area.right - area.left && outer.cy <= area.bottom - area.top) return scale;
    }
    return 1;
}

int win32_fitting_scale(int32_t width, int32_t height) {
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoA(MonitorFromWindow(win32.window, MONITOR_DEFAULTTOPRIMARY), &monitor))
        return window_scale;
    return win32_scale_that_fits(window_scale, width, height, monitor.rcWork);
}

// The monitor's DPI under the window: GetDpiForWindow where Windows has it (per monitor), else
// the desktop's.
static double window_dpi(HWND w) {
    static const DpiForWindowCall dpi_for_window = user32_call<DpiForWindowCall>("GetDpiForWindow");
    if (dpi_for_window != nullptr && w != nullptr) {
        UINT dpi = dpi_for_window(w);
        if (dpi != 0) return dpi;
    }
    HDC screen = GetDC(nullptr);
    int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : DEFAULT_DPI;
}

// The scale for a monitor of dpi dots per inch, unless variable chose one.
static void pick_scale_at(const char* variable, double dpi) {
    char text[32];
    snprintf(text, sizeof text, "%g", dpi);
    window_scale = window_pick_scale(variable, text);
}

void win32_pick_scale(const char* variable) {
    pick_scale_at(variable, window_dpi(win32.window));
}

bool win32_dpi_change(uintptr_t w, intptr_t l, unsigned* dpi, RECT* place) {
    const RECT* suggested = reinterpret_cast<const RECT*>(l);
    if (suggested == nullptr || suggested->right <= suggested->left ||
        suggested->bottom <= suggested->top)
        return false;
    *dpi = LOWORD(w);
    *place = *suggested;
    return true;
}

void win32_on_dpi_changed(HWND w, uintptr_t wp, intptr_t lp) {
    unsigned dpi = 0;
    RECT place;
    if (!win32_dpi_change(wp, lp, &dpi, &place)) return;
    // The variable was read (and a bad one reported) once at start-up.
    if (!win32.scale_from_player) pick_scale_at(nullptr, dpi);
    // Full screen covers its monitor already; the rectangle to come back to is still the
    // place before, which the next switch restores.
    if (!window_full_screen)
        SetWindowPos(w, nullptr, place.left, place.top, place.right - place.left,
                     place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // Windows sends no WM_SIZE when the client area keeps its size (full screen, or the same
    // scale); the next draw resizes the window if the scale changed.
    RECT client;
    GetClientRect(w, &client);
    window_reshape(client.right, client.bottom);
    win32.redraw_asked = true;
}
