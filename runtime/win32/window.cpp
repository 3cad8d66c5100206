// window.cpp - the game's window on Windows: its front-end record, a Win32 window drawn with
// OpenGL through WGL, its window procedure and message loop, and the hooks for close, Pause
// and Break, full screen and the scale.
//
// The window has a caption, a system menu and the minimise and maximise boxes but no sizing
// border. Closing it only asks the program to end (the housekeeping thread ends the process);
// the window is never destroyed. Pause and Ctrl+Break (VK_CANCEL) reach the key layer as keys.
#include "runtime/win32/win32.h"

#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"
#include "runtime/window/window.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int INITIAL_WIDTH = 1024;
constexpr int INITIAL_HEIGHT = 552;
constexpr const char* WINDOW_TITLE = "Untitled";
constexpr const char* WINDOW_CLASS = "HallwayDashWindow";
// SetProcessDpiAwarenessContext's per-monitor (version 2) awareness, as Windows numbers it.
const HANDLE PER_MONITOR_AWARE_V2 = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4));

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// A call of newer Windows versions, looked up at run time.
typedef BOOL(WINAPI* SetDpiAwarenessCall)(HANDLE);

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// Window thread only (win32.h).
Win32Window win32 = {};
// Set by capture (any thread) when it publishes a frame; the message loop sleeps on it beside
// the window's messages. Made during static initialisation, before any thread exists.
static const HANDLE frame_event = CreateEventA(nullptr, FALSE, FALSE, nullptr);

static void request_redraw();
static void swap();
static void prepare();
static void frame_published();
[[noreturn]] static void open_window(int argc, char** argv);

// What the Win32 window does for the shared presentation (win32.h).
const WindowToolkit win32_toolkit = {
    win32_request_size, request_redraw, swap, win32_fitting_scale, win32_cover_screen,
};

// The Win32 window as a front end (win32.h).
const FrontEnd win32_front_end = {
    prepare,              // prepare: per-monitor DPI awareness
    nullptr,              // take_page: capture makes frames
    frame_published,      // frame_published
    open_window,          // run
    platform_message_box, // message_box
    win32_lock_keys,      // lock_keys
    nullptr,              // give_back: nothing
};

// ---------------------------------------------------------------------------------------------
// Functions: the toolkit's drawing side
// ---------------------------------------------------------------------------------------------

static void request_redraw() {
    win32.redraw_asked = true;
}

static void swap() {
    SwapBuffers(win32.device);
}

// ---------------------------------------------------------------------------------------------
// Functions: the window procedure
// ---------------------------------------------------------------------------------------------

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
    case WM_DPICHANGED:
        win32_on_dpi_changed(w, wp, lp);
        return 0;
    case WM_ACTIVATE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        win32_take_key_snapshot();
        win32_key_message(message, wp, lp, GetMessageTime());
        break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_SYSCHAR: {
        win32_take_key_snapshot();
        Win32KeyResult taken = win32_key_message(message, wp, lp, GetMessageTime());
        if (taken == WIN32_KEY_FULL_SCREEN) window_toggle_full_screen(win32_toolkit);
        // Characters are always taken: Windows would beep at an Alt+letter it finds no menu for.
        if (taken != WIN32_KEY_LEFT) return 0;
        break;
    }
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
    HMODULE user32 = GetModuleHandleA("user32.dll");
    SetDpiAwarenessCall set_awareness = reinterpret_cast<SetDpiAwarenessCall>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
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
        win32_key_messages_done();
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
    SIZE outer = win32_outer_size(INITIAL_WIDTH, INITIAL_HEIGHT);
    win32.window = CreateWindowExA(
        0, WINDOW_CLASS, WINDOW_TITLE, WIN32_WINDOW_STYLE | WIN32_WINDOW_CLIPPING, CW_USEDEFAULT,
        CW_USEDEFAULT, outer.cx, outer.cy, nullptr, nullptr, instance, nullptr);
    if (win32.window == nullptr) window_failed("creating the window");
    win32.device = GetDC(win32.window);
    make_gl_context();
    const char* variable = getenv(WINDOW_SCALE_VARIABLE);
    win32.scale_from_player = window_scale_chosen(variable);
    win32_pick_scale(variable);
    win32_take_key_snapshot();
    ShowWindow(win32.window, SW_SHOWNORMAL);
    message_loop();
}
