// scale_linux.cpp - the freeglut window's size on the screen: the work area the window manager
// leaves free, the scale that fits it, the X server's dots per inch and the fixed size hints.
#include "runtime/window/window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>
#include <string>

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// Window thread only. Where a window may go without covering a panel or dock: the window
// manager's _NET_WORKAREA of the current desktop, else the whole screen. 0 x 0 until the window
// is made.
static WindowPixels work_area = {0, 0};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// The manager's _NET_WORKAREA holds x, y, width, height per desktop.
void window_read_work_area() {
    work_area = window_screen_size;
    Display* d = window_x.display;
    if (d == nullptr) return;
    unsigned long count = 0;
    unsigned long* current =
        window_x_property_items(d, window_x.root, "_NET_CURRENT_DESKTOP", XA_CARDINAL, &count);
    unsigned long desktop = count == 1 ? current[0] : 0;
    if (current != nullptr) XFree(current);
    unsigned long* areas =
        window_x_property_items(d, window_x.root, "_NET_WORKAREA", XA_CARDINAL, &count);
    if (count < 4 * (desktop + 1)) desktop = 0;
    if (count >= 4 && areas[4 * desktop + 2] > 0 && areas[4 * desktop + 3] > 0)
        work_area = {static_cast<int>(areas[4 * desktop + 2]),
                     static_cast<int>(areas[4 * desktop + 3])};
    if (areas != nullptr) XFree(areas);
}

int window_fitting_scale(int32_t width, int32_t height) {
    int scale = window_scale;
    if (work_area.width <= 0 || work_area.height <= 0) return scale;
    while (scale > 1 && (width * scale > work_area.width || height * scale > work_area.height))
        scale--;
    return scale;
}

// The X server's Xft.dpi resource (as xrdb set it); "" when there is none.
static std::string read_xft_dpi(Display* d) {
    const char* resources = d != nullptr ? XResourceManagerString(d) : nullptr;
    if (resources == nullptr) return "";
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    if (database == nullptr) return "";
    char* type = nullptr;
    XrmValue value = {0, nullptr};
    std::string dpi;
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr)
        dpi.assign(value.addr, strnlen(value.addr, value.size));
    XrmDestroyDatabase(database);
    return dpi;
}

void window_choose_scale() {
    std::string dpi = read_xft_dpi(window_x.display);
    window_scale =
        window_pick_scale(getenv(WINDOW_SCALE_VARIABLE), dpi.empty() ? nullptr : dpi.c_str());
}

void window_fix_size(int32_t width, int32_t height) {
    if (!window_x.display) return;
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) return;
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    XSetWMNormalHints(window_x.display, window_x.window, hints);
    XFree(hints);
}
