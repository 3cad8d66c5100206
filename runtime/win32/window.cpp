// window.cpp - the game's window on Windows: its front-end record, a Win32 window drawn with
// OpenGL through WGL, its message loop, and the hooks for close, Pause and Break, full screen
// and the scale.
//
// The window has a caption, a system menu and the minimise and maximise boxes but no sizing
// border. Closing it only asks the program to end (the housekeeping thread ends the process);
// the window is never destroyed. Pause and Ctrl+Break (VK_CANCEL) reach the key layer as keys.
#include "runtime/win32/win32.h"

#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"
#include "runtime/window/window.h"

#include <windows.h>

#include <GL/gl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int INITIAL_WIDTH = 1024;
constexpr int INITIAL_HEIGHT = 552;
constexpr const char* WINDOW_TITLE = "Untitled";
constexpr const char* WINDOW_CLASS = "HallwayDashWindow";
// Caption, system menu, minimise and maximise box, no sizing border; a top-level window that
// clips its siblings and children.
constexpr DWORD WINDOW_STYLE = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WINDOW_CLIPPING = WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr double DEFAULT_DPI = 96; // Windows' 100 %
// SetProcessDpiAwarenessContext's per-monitor (version 2) awareness, as Windows numbers it.
const HANDLE PER_MONITOR_AWARE_V2 = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4));

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// Calls of newer Windows versions, looked up at run time.
typedef BOOL(WINAPI* SetDpiAwarenessCall)(HANDLE);
typedef UINT(WINAPI* DpiForWindowCall)(HWND);
typedef BOOL(WINAPI* AdjustForDpiCall)(LPRECT, DWORD, BOOL, DWORD, UINT);

// The Win32 side of the window.
struct Win32Window {
    HWND window;            // the game's top-level window; null until made
    HDC device;             // its device context (the class keeps one per window)
    HGLRC context;          // the OpenGL context, current on the window thread
    bool redraw_asked;      // window_display is owed at the next turn of the loop
    RECT place_before;      // the window's rectangle before it covered the screen
    bool scale_from_player; // a valid HALLWAY_DASH_SCALE chose the scale: DPI changes keep it
};

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// Window thread only, apart from frame_event.
static Win32Window win32 = {};
// Set by capture (any thread) when it publishes a frame; the message loop sleeps on it beside
// the window's messages. Made during static initialisation, before any thread exists.
static const HANDLE frame_event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
// The keyboard state as the window thread last saw it, one bit per PlatformKeyState field in
// field order. GetKeyState answers for the calling thread's own input, which moves only as that
// thread reads key messages, so the window thread takes it and the housekeeping thread reads it.
// Written by the window thread only.
static std::atomic<uint32_t> key_snapshot{0};
// False until the window thread has taken key_snapshot once; lock_keys asks Windows directly
// before that.
static std::atomic<bool> key_snapshot_taken{false};

static void request_size(int32_t width, int32_t height);
static void request_redraw();
static void swap();
static int fitting_scale(int32_t width, int32_t height);
static void cover_screen(bool cover, int32_t width, int32_t height);
static void prepare();
static void frame_published();
static void lock_keys(PlatformKeyState* out);
[[noreturn]] static void open_window(int argc, char** argv);

// What the Win32 window does for the shared presentation.
static const WindowToolkit win32_toolkit = {
    request_size, request_redraw, swap, fitting_scale, cover_screen,
};

// The Win32 window as a front end (win32.h).
const FrontEnd win32_front_end = {
    prepare,              // prepare: per-monitor DPI awareness
    nullptr,              // take_page: capture makes frames
    frame_published,      // frame_published
    open_window,          // run
    platform_message_box, // message_box
    lock_keys,            // lock_keys
    nullptr,              // give_back: nothing
};

// ---------------------------------------------------------------------------------------------
// Functions: size, full screen and scale
// ---------------------------------------------------------------------------------------------

// A call of user32 looked up by name; null where this Windows lacks it.
template <typename Call> static Call user32_call(const char* name) {
    return reinterpret_cast<Call>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("user32.dll"), name)));
}

// The outer size of a window in WINDOW_STYLE whose client area is width x height. The frame is
// measured at the DPI of the window's monitor where Windows can (the process is per-monitor
// aware), else at the main monitor's.
static SIZE outer_size(int width, int height) {
    static const AdjustForDpiCall adjust_for_dpi =
        user32_call<AdjustForDpiCall>("AdjustWindowRectExForDpi");
    static const DpiForWindowCall dpi_for_window = user32_call<DpiForWindowCall>("GetDpiForWindow");
    RECT r = {0, 0, width, height};
    UINT dpi = adjust_for_dpi != nullptr && dpi_for_window != nullptr && win32.window != nullptr
                   ? dpi_for_window(win32.window)
                   : 0;
    if (dpi == 0 || !adjust_for_dpi(&r, WINDOW_STYLE, FALSE, 0, dpi)) {
        r = {0, 0, width, height};
        AdjustWindowRectEx(&r, WINDOW_STYLE, FALSE, 0);
    }
    return {r.right - r.left, r.bottom - r.top};
}

// Restored first: a maximised window would keep its size.
static void request_size(int32_t width, int32_t height) {
    if (win32.window == nullptr) return;
    if (IsZoomed(win32.window)) ShowWindow(win32.window, SW_RESTORE);
    SIZE outer = outer_size(width, height);
    SetWindowPos(win32.window, nullptr, 0, 0, outer.cx, outer.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

static void request_redraw() {
    win32.redraw_asked = true;
}

static void swap() {
    SwapBuffers(win32.device);
}

// Covering: the window loses its frame and takes the whole monitor it stands on. Back: the
// frame returns, with the client area width x height where the window stood before.
static void cover_screen(bool cover, int32_t width, int32_t height) {
    HWND w = win32.window;
    if (w == nullptr) return;
    if (cover) {
        GetWindowRect(w, &win32.place_before);
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoA(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), &monitor);
        const RECT& r = monitor.rcMonitor;
        SetWindowLongPtrA(w, GWL_STYLE, WS_POPUP | WINDOW_CLIPPING | WS_VISIBLE);
        SetWindowPos(w, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    } else {
        SetWindowLongPtrA(w, GWL_STYLE, WINDOW_STYLE | WINDOW_CLIPPING | WS_VISIBLE);
        SIZE outer = outer_size(width, height);
        SetWindowPos(w, nullptr, win32.place_before.left, win32.place_before.top, outer.cx,
                     outer.cy, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_SHOWWINDOW);
    }
}

// The largest scale up to window_scale at which the whole window, frame and caption, fits the
// work area (the task bar kept clear) of the monitor it stands on; at least 1.
static int fitting_scale(int32_t width, int32_t height) {
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoA(MonitorFromWindow(win32.window, MONITOR_DEFAULTTOPRIMARY), &monitor))
        return window_scale;
    const RECT& area = monitor.rcWork;
    for (int scale = window_scale; scale > 1; --scale) {
        SIZE outer = outer_size(width * scale, height * scale);
        if (outer.cx <= area.right - area.left && outer.cy <= area.bottom - area.top) return scale;
    }
    return 1;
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

// The scale for a monitor of dpi dots per inch, unless variable (HALLWAY_DASH_SCALE, null when
// unset) chose one.
static void pick_scale(const char* variable, double dpi) {
    char text[32];
    snprintf(text, sizeof text, "%g", dpi);
    window_scale = window_pick_scale(variable, text);
}

// ---------------------------------------------------------------------------------------------
// Functions: the window procedure
// ---------------------------------------------------------------------------------------------

// Pause, and Ctrl+Pause, which Windows reports as VK_CANCEL: to the runtime, not the toolkit.
static bool pause_or_break(UINT message, WPARAM w) {
    if (w != VK_PAUSE && w != VK_CANCEL) return false;
    int32_t edge = message == WM_KEYDOWN || message == WM_SYSKEYDOWN ? 1 : -1;
    window_runtime_event(WINDOW_EVENT_KEY, w == VK_PAUSE ? KEY_PAUSE : KEY_BREAK, edge);
    return true;
}

// Window thread: the keyboard state as this thread's input now stands, for lock_keys.
static void take_key_snapshot() {
    PlatformKeyState s;
    platform_keyboard_state(&s);
    const bool fields[] = {s.scroll_on,   s.caps_on,   s.num_on,     s.scroll_down, s.left_shift,
                           s.right_shift, s.left_ctrl, s.right_ctrl, s.left_alt,    s.right_alt};
    uint32_t bits = 0;
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; i++)
        if (fields[i]) bits |= 1u << i;
    key_snapshot.store(bits, std::memory_order_relaxed);
    key_snapshot_taken.store(true, std::memory_order_release);
}

// The record's lock_keys (any thread): the window thread's latest snapshot; before the window
// has taken one, Windows' answer for the calling thread.
static void lock_keys(PlatformKeyState* out) {
    if (!key_snapshot_taken.load(std::memory_order_acquire)) {
        platform_keyboard_state(out);
        return;
    }
    uint32_t bits = key_snapshot.load(std::memory_order_relaxed);
    bool* fields[] = {&out->scroll_on,  &out->caps_on,     &out->num_on,    &out->scroll_down,
                      &out->left_shift, &out->right_shift, &out->left_ctrl, &out->right_ctrl,
                      &out->left_alt,   &out->right_alt};
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; i++)
        *fields[i] = (bits >> i & 1u) != 0;
}

static LRESULT CALLBACK window_procedure(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    switch (message) {
    case WM_CLOSE: // the window stays; the program ends from the housekeeping thread
        window_runtime_event(WINDOW_EVENT_CLOSE, 0, 0);
        return 0;
    case WM_SIZE:
        if (wp != SIZE_MINIMIZED) window_reshape(LOWORD(lp), HIWORD(lp));
        return 0;
    case WM_PAINT: { // uncovered: the newest frame is drawn again
        PAINTSTRUCT paint;
        BeginPaint(w, &paint);
        EndPaint(w, &paint);
        RECT client;
        GetClientRect(w, &client);
        window_reshape(client.right, client.bottom);
        request_redraw();
        return 0;
    }
    case WM_ERASEBKGND: // OpenGL paints every pixel
        return 1;
    case WM_DPICHANGED: {
        // The variable was read (and a bad one reported) once at start-up.
        if (!win32.scale_from_player) pick_scale(nullptr, LOWORD(wp));
        // Windows sends no WM_SIZE when the client area keeps its size (full screen, or the
        // same scale); the next draw resizes the window if the scale changed.
        RECT client;
        GetClientRect(w, &client);
        window_reshape(client.right, client.bottom);
        request_redraw();
        return 0;
    }
    case WM_ACTIVATE:
    case WM_SETFOCUS:
        take_key_snapshot();
        break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        take_key_snapshot();
        if (pause_or_break(message, wp)) return 0;
        if (message == WM_SYSKEYDOWN && wp == VK_F4) break; // Alt+F4 closes, as everywhere
        if (win32_key_message(message, wp, lp)) return 0;
        break;
    case WM_CHAR:
    case WM_SYSCHAR:
        // Alt+Enter switches full screen here; the key layer still sees it and keeps it from
        // the program.
        if (message == WM_SYSCHAR && wp == '\r') window_toggle_full_screen(win32_toolkit);
        win32_key_message(message, wp, lp);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(w, message, wp, lp);
}

// ---------------------------------------------------------------------------------------------
// Functions: set-up and the message loop
// ---------------------------------------------------------------------------------------------

// A fatal failure of the window: one line on standard error and the toolkit's exit code.
[[noreturn]] static void window_failed(const char* what) {
    fprintf(stderr, "window: %s failed (error %lu)\n", what, GetLastError());
    platform_exit(1);
}

// RGBA, double-buffered, with a depth buffer, on the window's device context.
static void make_gl_context() {
    PIXELFORMATDESCRIPTOR format = {};
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.cDepthBits = 24;
    format.iLayerType = PFD_MAIN_PLANE;
    int chosen = ChoosePixelFormat(win32.device, &format);
    if (chosen == 0 || !SetPixelFormat(win32.device, chosen, &format))
        window_failed("choosing a pixel format");
    win32.context = wglCreateContext(win32.device);
    if (win32.context == nullptr || !wglMakeCurrent(win32.device, win32.context))
        window_failed("making the OpenGL context");
}

// The record's frame_published (any thread): wakes the message loop to draw the frame.
static void frame_published() {
    SetEvent(frame_event);
}

// Per-monitor DPI awareness before any window exists, where Windows offers it (the manifest
// asks for the same on Windows versions that read it).
static void prepare() {
    SetDpiAwarenessCall set_awareness =
        user32_call<SetDpiAwarenessCall>("SetProcessDpiAwarenessContext");
    if (set_awareness != nullptr) set_awareness(PER_MONITOR_AWARE_V2);
}

// Runs the window for good: the window's messages, then a draw when a frame was published or
// one is owed, then a sleep until a message, a published frame, or the redraw that
// window_redraw_wait_ms says is owed.
[[noreturn]] static void message_loop() {
    for (;;) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (win32.redraw_asked) {
            win32.redraw_asked = false;
            window_display(win32_toolkit);
        }
        int wait_ms = window_redraw_wait_ms();
        DWORD span = wait_ms < 0 ? INFINITE : static_cast<DWORD>(wait_ms);
        DWORD woke =
            MsgWaitForMultipleObjectsEx(1, &frame_event, span, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0 || woke == WAIT_TIMEOUT) window_display(win32_toolkit);
    }
}

// Start-up's last step on the main thread: makes the window and its OpenGL context, picks the
// scale and runs the message loop for good. A failure to make them ends the process with 1.
static void open_window(int, char**) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA window_class = {};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_OWNDC;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = instance;
    window_class.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1)); // the program's own icon
    window_class.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    window_class.lpszClassName = WINDOW_CLASS;
    if (RegisterClassExA(&window_class) == 0) window_failed("registering the window class");
    SIZE outer = outer_size(INITIAL_WIDTH, INITIAL_HEIGHT);
    win32.window = CreateWindowExA(0, WINDOW_CLASS, WINDOW_TITLE, WINDOW_STYLE | WINDOW_CLIPPING,
                                   CW_USEDEFAULT, CW_USEDEFAULT, outer.cx, outer.cy, nullptr,
                                   nullptr, instance, nullptr);
    if (win32.window == nullptr) window_failed("creating the window");
    win32.device = GetDC(win32.window);
    make_gl_context();
    const char* variable = getenv(WINDOW_SCALE_VARIABLE);
    win32.scale_from_player = window_scale_chosen(variable);
    pick_scale(variable, window_dpi(win32.window));
    take_key_snapshot();
    ShowWindow(win32.window, SW_SHOWNORMAL);
    message_loop();
}
