// message_box.cpp - a modal X11 dialog with the text drawn in the VGA ROM font.
//
// The box opens its own display connection, so it can be shown from any thread while the game
// window keeps running on another connection. Glyphs come from the 8 x 16 ROM font, so the box
// needs no core X fonts (a bare Xvfb has none).
#include "runtime/platform/platform.h"

#include "runtime/platform/rom.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int GLYPH_WIDTH = 8; // the ROM's 8 x 16 font, in pixels
constexpr int GLYPH_HEIGHT = 16;
constexpr int MARGIN = 16;       // around the text and below the buttons
constexpr int BUTTON_WIDTH = 80; // each button, in pixels
constexpr int BUTTON_HEIGHT = 28;
constexpr int BUTTON_GAP = 12;     // between two buttons
constexpr int TEXT_GAP = 20;       // between the text and the buttons
constexpr int MIN_BOX_WIDTH = 240; // however short the text
constexpr int MAX_BUTTONS = 2;     // Yes and No

constexpr const char* BACKGROUND_COLOUR = "rgb:d4/d0/c8"; // classic dialog grey, 8 bits a channel

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// One push button of the box.
struct BoxButton {
    const char* label; // the text on it
    int result;        // BOX_RESULT_* given when it is chosen
    int x = 0;         // top-left corner in the box, pixels, as lay_out places it
    int y = 0;
};

// Everything one open box needs; lives on the stack of platform_message_box.
struct BoxWindow {
    Display* display;               // the box's own connection
    Window window;                  // the box
    GC gc;                          // draws text, frames and buttons
    unsigned long black;            // pixel values of the two colours
    unsigned long background;       //
    std::vector<std::string> lines; // the text, split at line feeds
    BoxButton buttons[MAX_BUTTONS]; // left to right
    int button_count;               // buttons in use
    int default_result;             // Enter
    int cancel_result;              // Escape and the window's close button; 0: they do nothing
    int width;                      // the box's size in pixels
    int height;                     //
    Atom delete_window;             // WM_DELETE_WINDOW, the close button's message
};

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// Set up here because every program of the runtime links this file (the runtime's box slot
// starts at platform_message_box).
// Xlib must be made thread-safe before any other Xlib call in the process: the window thread,
// the keyboard poll and message boxes all use it, from different threads.
[[maybe_unused]] static const bool x_threads_ready = XInitThreads() != 0;
// A lost X connection ends the process with 1; set once, for every connection of the process
// (window, keyboard poll, boxes).
static int x_connection_lost(Display*);
[[maybe_unused]] static const bool x_io_error_handled =
    (XSetIOErrorHandler(x_connection_lost), true);

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Xlib's I/O error handler. The server has gone away (or the connection broke): the toolkit's
// answer is to end with 1, but Xlib's own default calls exit(), which would run static
// destructors under the threads that still use the runtime's globals, and several threads hit
// the broken connection at once. Ending here with _exit(1) is safe from any of them.
static int x_connection_lost(Display*) {
    fputs("X connection lost\n", stderr);
    platform_exit(1);
}

// Splits text at its line feeds (a carriage return before one is dropped).
static std::vector<std::string> split_lines(const char* text) {
    std::vector<std::string> lines(1);
    for (const char* p = text; *p != 0; ++p) {
        if (*p == '\n') {
            if (!lines.back().empty() && lines.back().back() == '\r') lines.back().pop_back();
            lines.emplace_back();
        } else {
            lines.back().push_back(*p);
        }
    }
    return lines;
}

// Draws one line of text in the ROM font with its top-left corner at (x, y), one rectangle per
// run of lit pixels.
static void draw_text(BoxWindow* box, const std::string& line, int x, int y) {
    std::vector<XRectangle> runs;
    for (size_t i = 0; i < line.size(); ++i) {
        const uint8_t* glyph = rom_font_8x16 + static_cast<uint8_t>(line[i]) * GLYPH_HEIGHT;
        for (int row = 0; row < GLYPH_HEIGHT; ++row) {
            for (int bit = 0; bit < GLYPH_WIDTH;) {
                if ((glyph[row] & (0x80 >> bit)) == 0) {
                    ++bit;
                    continue;
                }
                int start = bit;
                while (bit < GLYPH_WIDTH && (glyph[row] & (0x80 >> bit)) != 0) ++bit;
                runs.push_back(XRectangle{static_cast<short>(x + int(i) * GLYPH_WIDTH + start),
                                          static_cast<short>(y + row),
                                          static_cast<unsigned short>(bit - start), 1});
            }
        }
    }
    if (!runs.empty())
        XFillRectangles(box->display, box->window, box->gc, runs.data(), int(runs.size()));
}

// Paints the whole box: face, text lines and buttons (the default one with a double frame).
static void draw_box(BoxWindow* box) {
    XSetForeground(box->display, box->gc, box->background);
    XFillRectangle(box->display, box->window, box->gc, 0, 0, unsigned(box->width),
                   unsigned(box->height));
    XSetForeground(box->display, box->gc, box->black);
    for (size_t i = 0; i < box->lines.size(); ++i)
        draw_text(box, box->lines[i], MARGIN, MARGIN + int(i) * GLYPH_HEIGHT);
    for (int i = 0; i < box->button_count; ++i) {
        const BoxButton& button = box->buttons[i];
        XDrawRectangle(box->display, box->window, box->gc, button.x, button.y, BUTTON_WIDTH - 1,
                       BUTTON_HEIGHT - 1);
        if (button.result == box->default_result) // the default button has a double frame
            XDrawRectangle(box->display, box->window, box->gc, button.x + 2, button.y + 2,
                           BUTTON_WIDTH - 5, BUTTON_HEIGHT - 5);
        int label_width = int(strlen(button.label)) * GLYPH_WIDTH;
        draw_text(box, button.label, button.x + (BUTTON_WIDTH - label_width) / 2,
                  button.y + (BUTTON_HEIGHT - GLYPH_HEIGHT) / 2);
    }
    XFlush(box->display);
}

// Chooses the buttons and the box size from the style and the text.
static void lay_out(BoxWindow* box, const char* text, unsigned style) {
    box->lines = split_lines(text);
    if ((style & BOX_YESNO) != 0) {
        box->buttons[0] = BoxButton{"Yes", BOX_RESULT_YES};
        box->buttons[1] = BoxButton{"No", BOX_RESULT_NO};
        box->button_count = 2;
        box->default_result = BOX_RESULT_YES;
        // A Yes/No box has no cancel answer: a stray Escape or close must not end the program.
        box->cancel_result = 0;
    } else {
        box->buttons[0] = BoxButton{"OK", BOX_RESULT_OK};
        box->button_count = 1;
        box->default_result = BOX_RESULT_OK;
        box->cancel_result = BOX_RESULT_OK;
    }
    size_t longest = 0;
    for (const std::string& line : box->lines) longest = std::max(longest, line.size());
    int buttons_width = box->button_count * BUTTON_WIDTH + (box->button_count - 1) * BUTTON_GAP;
    box->width = std::max(
        {MIN_BOX_WIDTH, int(longest) * GLYPH_WIDTH + 2 * MARGIN, buttons_width + 2 * MARGIN});
    int buttons_y = MARGIN + int(box->lines.size()) * GLYPH_HEIGHT + TEXT_GAP;
    box->height = buttons_y + BUTTON_HEIGHT + MARGIN;
    int x = (box->width - buttons_width) / 2;
    for (int i = 0; i < box->button_count; ++i) {
        box->buttons[i].x = x;
        box->buttons[i].y = buttons_y;
        x += BUTTON_WIDTH + BUTTON_GAP;
    }
}

// The grey of the box, or white when the colour cannot be had.
static unsigned long background_pixel(Display* display, int screen) {
    XColor colour{};
    Colormap colours = DefaultColormap(display, screen);
    if (XParseColor(display, colours, BACKGROUND_COLOUR, &colour) != 0 &&
        XAllocColor(display, colours, &colour) != 0)
        return colour.pixel;
    return WhitePixel(display, screen);
}

// Title, fixed size, dialog type and, for system-modal boxes, the stay-above hints.
static void set_window_properties(BoxWindow* box, const char* caption, unsigned style) {
    Display* display = box->display;
    XStoreName(display, box->window, caption);
    XChangeProperty(display, box->window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(caption), int(strlen(caption)));
    XSizeHints* hints = XAllocSizeHints();
    if (hints != nullptr) {
        hints->flags = PMinSize | PMaxSize | PPosition;
        hints->min_width = hints->max_width = box->width;
        hints->min_height = hints->max_height = box->height;
        XSetWMNormalHints(display, box->window, hints);
        XFree(hints);
    }
    Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(display, box->window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False),
                    XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&dialog), 1);
    box->delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, box->window, &box->delete_window, 1);
    if ((style & BOX_SYSTEMMODAL) != 0) {
        Atom states[2] = {XInternAtom(display, "_NET_WM_STATE_ABOVE", False),
                          XInternAtom(display, "_NET_WM_STATE_MODAL", False)};
        XChangeProperty(display, box->window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM,
                        32, PropModeReplace, reinterpret_cast<unsigned char*>(states), 2);
        // Transient for the root window: a dialog of the whole session rather than of one window.
        XSetTransientForHint(display, box->window, DefaultRootWindow(display));
    }
}

// Creates and maps the window, centred on the screen.
static bool open_box(BoxWindow* box, const char* caption, unsigned style) {
    Display* display = box->display;
    int screen = DefaultScreen(display);
    box->black = BlackPixel(display, screen);
    box->background = background_pixel(display, screen);
    int x = std::max(0, (DisplayWidth(display, screen) - box->width) / 2);
    int y = std::max(0, (DisplayHeight(display, screen) - box->height) / 2);
    box->window =
        XCreateSimpleWindow(display, RootWindow(display, screen), x, y, unsigned(box->width),
                            unsigned(box->height), 1, box->black, box->background);
    if (box->window == None) return false;
    set_window_properties(box, caption, style);
    XSelectInput(display, box->window,
                 ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                     ButtonReleaseMask | StructureNotifyMask);
    box->gc = XCreateGC(display, box->window, 0, nullptr);
    XMapRaised(display, box->window);
    return true;
}

// The result of a key press, or 0 when the key means nothing to the box.
static int key_result(const BoxWindow* box, XKeyEvent* event) {
    KeySym key = XLookupKeysym(event, 0);
    bool yes_no = box->button_count == 2;
    if (yes_no && key == XK_y) return BOX_RESULT_YES;
    if (yes_no && key == XK_n) return BOX_RESULT_NO;
    if (key == XK_Return || key == XK_KP_Enter) return box->default_result;
    if (key == XK_Escape) return box->cancel_result;
    return 0;
}

// The button under (x, y), or null.
static const BoxButton* button_at(const BoxWindow* box, int x, int y) {
    for (int i = 0; i < box->button_count; ++i) {
        const BoxButton& b = box->buttons[i];
        if (x >= b.x && x < b.x + BUTTON_WIDTH && y >= b.y && y < b.y + BUTTON_HEIGHT) return &b;
    }
    return nullptr;
}

// Handles events until the user answers; returns BOX_RESULT_*.
static int run_box(BoxWindow* box) {
    const BoxButton* pressed = nullptr; // a click counts when released on the same button
    // A key answers when it is released after being pressed in the box: the box is then gone
    // only after the whole key stroke, so no stray release reaches the window below it.
    KeySym key_down = NoSymbol;
    for (;;) {
        XEvent event;
        XNextEvent(box->display, &event);
        int result = 0;
        switch (event.type) {
        case Expose:
            if (event.xexpose.count == 0) draw_box(box);
            break;
        case MapNotify:
            // Without a window manager nothing gives the new box the focus; take it.
            XSetInputFocus(box->display, box->window, RevertToParent, CurrentTime);
            break;
        case KeyPress:
            key_down = XLookupKeysym(&event.xkey, 0);
            break;
        case KeyRelease:
            if (key_down != NoSymbol && key_down == XLookupKeysym(&event.xkey, 0))
                result = key_result(box, &event.xkey);
            key_down = NoSymbol;
            break;
        case ButtonPress:
            pressed = button_at(box, event.xbutton.x, event.xbutton.y);
            break;
        case ButtonRelease:
            if (pressed != nullptr && pressed == button_at(box, event.xbutton.x, event.xbutton.y))
                result = pressed->result;
            pressed = nullptr;
            break;
        case ClientMessage:
            if (static_cast<Atom>(event.xclient.data.l[0]) == box->delete_window)
                result = box->cancel_result;
            break;
        default:
            break;
        }
        if (result != 0) return result;
    }
}

int platform_message_box(const char* text, const char* caption, unsigned style) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        fprintf(stderr, "%s\n%s\n", caption, text);
        fflush(stderr);
        return BOX_RESULT_FAILED;
    }
    BoxWindow box{};
    box.display = display;
    lay_out(&box, text, style);
    int result = BOX_RESULT_FAILED;
    if (open_box(&box, caption, style)) {
        result = run_box(&box);
        XFreeGC(display, box.gc);
        XDestroyWindow(display, box.window);
    }
    XCloseDisplay(display);
    return result;
}
