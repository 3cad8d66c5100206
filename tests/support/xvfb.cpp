// xvfb.cpp - a private X server, child processes and window helpers for end-to-end tests.
#include "support/xvfb.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int XVFB_START_TIMEOUT_MS = 10000;
constexpr int XVFB_STOP_TIMEOUT_MS = 5000;
constexpr int XDOTOOL_TIMEOUT_MS = 10000;
constexpr int POLL_INTERVAL_MS = 5;

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// Set by the X error handler: the last request failed (e.g. the window is gone). Only the
// test's own thread makes X requests here.
static bool x_request_failed = false;

// ---------------------------------------------------------------------------------------------
// Functions: time and waiting
// ---------------------------------------------------------------------------------------------

static int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool wait_until(const std::function<bool()>& condition, int timeout_ms) {
    int64_t deadline = now_ms() + timeout_ms;
    for (;;) {
        if (condition()) return true;
        if (now_ms() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_INTERVAL_MS));
    }
}

// ---------------------------------------------------------------------------------------------
// Functions: child processes
// ---------------------------------------------------------------------------------------------

// Makes an empty temporary file and returns its path.
static std::string make_temp_file(const char* stem) {
    std::string path = std::string("/tmp/hd-") + stem + "-XXXXXX";
    int fd = mkstemp(&path[0]);
    if (fd < 0) return "";
    close(fd);
    return path;
}

// Records the end of a reaped child.
static void note_exit(ChildProcess* child, int status) {
    child->exited = true;
    if (WIFEXITED(status))
        child->exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        child->exit_code = 128 + WTERMSIG(status);
}

// Runs in the forked child: redirects output and executes; never returns.
[[noreturn]] static void exec_child(const ChildProcess* child, char** args, int keep_fd) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(child->stdout_path.c_str(), O_WRONLY | O_TRUNC);
    int err = open(child->stderr_path.c_str(), O_WRONLY | O_TRUNC);
    if (in >= 0) dup2(in, 0);
    if (out >= 0) dup2(out, 1);
    if (err >= 0) dup2(err, 2);
    // Start a process group of its own so that a test's Ctrl+C does not reach it twice.
    setpgid(0, 0);
    (void)keep_fd;
    execv(args[0], args);
    _exit(127);
}

// Forks and executes argv; keep_fd (or -1) stays open in the child for Xvfb's -displayfd.
static bool spawn(ChildProcess* child, const std::vector<std::string>& argv, int keep_fd) {
    if (argv.empty()) return false;
    child->stdout_path = make_temp_file("out");
    child->stderr_path = make_temp_file("err");
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) exec_child(child, args.data(), keep_fd);
    child->pid = pid;
    child->exited = false;
    child->exit_code = -1;
    return true;
}

bool child_start(ChildProcess* child, const std::vector<std::string>& argv) {
    return spawn(child, argv, -1);
}

bool child_running(ChildProcess* child) {
    if (child->pid < 0 || child->exited) return false;
    int status = 0;
    pid_t r = waitpid(child->pid, &status, WNOHANG);
    if (r == child->pid) {
        note_exit(child, status);
        return false;
    }
    return r == 0;
}

bool child_wait(ChildProcess* child, int timeout_ms) {
    if (child->pid < 0) return false;
    return wait_until([child] { return !child_running(child); }, timeout_ms);
}

void child_kill(ChildProcess* child) {
    if (!child_running(child)) return;
    kill(child->pid, SIGKILL);
    int status = 0;
    if (waitpid(child->pid, &status, 0) == child->pid) note_exit(child, status);
}

// Reads a whole file into a string.
static std::string read_file(const std::string& path) {
    std::string text;
    FILE* f = path.empty() ? nullptr : fopen(path.c_str(), "rb");
    if (!f) return text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
    return text;
}

std::string child_stdout(const ChildProcess* child) {
    return read_file(child->stdout_path);
}
std::string child_stderr(const ChildProcess* child) {
    return read_file(child->stderr_path);
}

ChildProcess::~ChildProcess() {
    child_kill(this);
    if (!stdout_path.empty()) unlink(stdout_path.c_str());
    if (!stderr_path.empty()) unlink(stderr_path.c_str());
}

// ---------------------------------------------------------------------------------------------
// Functions: the server
// ---------------------------------------------------------------------------------------------

// Reads the display number Xvfb writes to the -displayfd pipe, with a deadline.
static int read_display_number(int fd, pid_t pid) {
    std::string text;
    int64_t deadline = now_ms() + XVFB_START_TIMEOUT_MS;
    while (now_ms() < deadline) {
        struct pollfd p = {fd, POLLIN, 0};
        int r = poll(&p, 1, 50);
        if (r > 0) {
            char buf[32];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<size_t>(n));
            if (text.find('\n') != std::string::npos) return atoi(text.c_str());
        }
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) break;
    }
    return -1;
}

bool xvfb_start(XvfbServer* server) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ChildProcess process;
    std::vector<std::string> argv = {"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]),
                                     "-screen",       "0",          server->screen,
                                     "-nolisten",     "tcp",        "-noreset"};
    bool started = spawn(&process, argv, fds[1]);
    close(fds[1]);
    if (!started) {
        close(fds[0]);
        return false;
    }
    int number = read_display_number(fds[0], process.pid);
    close(fds[0]);
    server->pid = process.pid;
    process.pid = -1; // the server outlives the record that started it
    if (number < 0) {
        xvfb_stop(server);
        return false;
    }
    server->display_number = number;
    server->display_name = ":" + std::to_string(number);
    setenv("DISPLAY", server->display_name.c_str(), 1);
    // Software OpenGL draws on the calling thread: fewer threads on a shared machine, and no
    // uninstrumented Mesa worker threads whose own locking ThreadSanitizer would misread.
    setenv("LP_NUM_THREADS", "0", 1);
    return true;
}

void xvfb_stop(XvfbServer* server) {
    if (server->pid < 0) return;
    kill(server->pid, SIGTERM);
    int status = 0;
    bool ended = wait_until([&] { return waitpid(server->pid, &status, WNOHANG) != 0; },
                            XVFB_STOP_TIMEOUT_MS);
    if (!ended) {
        kill(server->pid, SIGKILL);
        waitpid(server->pid, &status, 0);
    }
    server->pid = -1;
}

XvfbServer::~XvfbServer() {
    xvfb_stop(this);
}

// ---------------------------------------------------------------------------------------------
// Functions: windows
// ---------------------------------------------------------------------------------------------

// Notes a failed request instead of ending the test process (Xlib's default).
static int on_x_error(Display*, XErrorEvent*) {
    x_request_failed = true;
    return 0;
}

// Opens a connection to DISPLAY with the forgiving error handler installed.
static Display* open_display() {
    XSetErrorHandler(on_x_error);
    x_request_failed = false;
    return XOpenDisplay(nullptr);
}

// True when w is viewable and its WM_NAME equals title.
static bool window_has_title(Display* d, Window w, const char* title) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, w, &attributes) || attributes.map_state != IsViewable)
        return false;
    char* name = nullptr;
    bool match = XFetchName(d, w, &name) && name && strcmp(name, title) == 0;
    if (name) XFree(name);
    return match;
}

// Searches the children of the root window (and theirs, in case a manager reparented them).
static Window search_title(Display* d, Window parent, const char* title, int depth) {
    Window root, up, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; i++) {
        if (window_has_title(d, children[i], title))
            found = children[i];
        else if (depth > 0)
            found = search_title(d, children[i], title, depth - 1);
    }
    if (children) XFree(children);
    return found;
}

unsigned long x_find_window(const char* title, int timeout_ms, bool place) {
    Window found = 0;
    wait_until(
        [&] {
            Display* d = open_display();
            if (!d) return false;
            found = search_title(d, DefaultRootWindow(d), title, 1);
            // XGetImage cannot read a window partly off the screen: whatever placed it (or
            // nothing, for a bare freeglut window at (-1, -1)), put it where it can be read.
            if (found && place) XMoveWindow(d, found, 0, 0);
            XCloseDisplay(d);
            return found != 0;
        },
        timeout_ms);
    return found;
}

bool x_window_size(unsigned long window, int* width, int* height) {
    Display* d = open_display();
    if (!d) return false;
    XWindowAttributes attributes;
    bool ok = XGetWindowAttributes(d, window, &attributes) && !x_request_failed;
    if (ok) {
        *width = attributes.width;
        *height = attributes.height;
    }
    XCloseDisplay(d);
    return ok;
}

bool x_window_position(unsigned long window, int* x, int* y) {
    Display* d = open_display();
    if (!d) return false;
    Window child = 0;
    bool ok = XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, x, y, &child) &&
              !x_request_failed;
    XCloseDisplay(d);
    return ok;
}

bool x_move_window(unsigned long window, int x, int y) {
    Display* d = open_display();
    if (!d) return false;
    XMoveWindow(d, window, x, y);
    XSync(d, False);
    bool ok = !x_request_failed;
    XCloseDisplay(d);
    return ok;
}

WindowWatch::~WindowWatch() {
    if (display != nullptr) XCloseDisplay(display);
}

// Records geometry unless it is the newest recorded already.
static void note_geometry(WindowWatch* watch, const WindowGeometry& geometry) {
    if (watch->geometries.empty() || watch->geometries.back() != geometry)
        watch->geometries.push_back(geometry);
}

bool x_watch_start(WindowWatch* watch, unsigned long window) {
    watch->display = open_display();
    if (watch->display == nullptr) return false;
    watch->window = window;
    XSelectInput(watch->display, window, StructureNotifyMask);
    XWindowAttributes a;
    bool ok = XGetWindowAttributes(watch->display, window, &a) && !x_request_failed;
    if (ok) note_geometry(watch, {a.x, a.y, a.width, a.height});
    return ok;
}

WindowGeometry x_watch_read(WindowWatch* watch) {
    XEvent e;
    while (XPending(watch->display)) {
        XNextEvent(watch->display, &e);
        if (e.type == ConfigureNotify && e.xconfigure.window == watch->window)
            note_geometry(
                watch, {e.xconfigure.x, e.xconfigure.y, e.xconfigure.width, e.xconfigure.height});
    }
    return watch->geometries.empty() ? WindowGeometry{} : watch->geometries.back();
}

bool xvfb_set_screen_size(int width, int height) {
    Display* d = open_display();
    if (!d) return false;
    Window root = DefaultRootWindow(d);
    XRRScreenResources* resources = XRRGetScreenResources(d, root);
    bool ok = resources != nullptr;
    XGrabServer(d);
    for (int i = 0; ok && i < resources->ncrtc; i++)
        XRRSetCrtcConfig(d, resources, resources->crtcs[i], CurrentTime, 0, 0, 0, RR_Rotate_0,
                         nullptr, 0);
    // The size in millimetres keeps 96 dpi.
    if (ok) XRRSetScreenSize(d, root, width, height, width * 254 / 960, height * 254 / 960);
    XUngrabServer(d);
    XWindowAttributes a;
    ok = ok && XGetWindowAttributes(d, root, &a) && !x_request_failed && a.width == width &&
         a.height == height;
    if (resources != nullptr) XRRFreeScreenResources(resources);
    XCloseDisplay(d);
    return ok;
}

bool x_window_class(unsigned long window, std::string* instance, std::string* name) {
    Display* d = open_display();
    if (!d) return false;
    XClassHint hint = {nullptr, nullptr};
    bool ok = XGetClassHint(d, window, &hint) && !x_request_failed;
    if (ok) {
        *instance = hint.res_name != nullptr ? hint.res_name : "";
        *name = hint.res_class != nullptr ? hint.res_class : "";
    }
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
    XCloseDisplay(d);
    return ok;
}

// Collects the sizes of the ConfigureNotify events queued on d; true once the window went
// to the asked size and then back to its old one.
static bool note_configures(Display* d, std::vector<std::pair<int, int>>* sizes, int width,
                            int height, int old_width, int old_height) {
    XEvent e;
    while (XPending(d)) {
        XNextEvent(d, &e);
        if (e.type == ConfigureNotify) sizes->push_back({e.xconfigure.width, e.xconfigure.height});
    }
    bool resized = false;
    for (const auto& size : *sizes) {
        if (size.first == width && size.second == height)
            resized = true;
        else if (resized && size.first == old_width && size.second == old_height)
            return true;
    }
    return false;
}

bool x_resize_and_watch_return(unsigned long window, int width, int height, int timeout_ms,
                               std::vector<std::pair<int, int>>* sizes) {
    Display* d = open_display();
    if (!d) return false;
    XWindowAttributes a;
    bool ok = XGetWindowAttributes(d, window, &a) && !x_request_failed;
    if (ok) {
        XSelectInput(d, window, StructureNotifyMask);
        XResizeWindow(d, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(d, False);
        ok = wait_until([&] { return note_configures(d, sizes, width, height, a.width, a.height); },
                        timeout_ms);
    }
    XCloseDisplay(d);
    return ok;
}

bool x_window_size_is(unsigned long window, int width, int height) {
    int w = 0, h = 0;
    return x_window_size(window, &w, &h) && w == width && h == height;
}

bool x_window_size_hints(unsigned long window, int* min_width, int* min_height, int* max_width,
                         int* max_height) {
    Display* d = open_display();
    if (!d) return false;
    XSizeHints hints;
    long supplied = 0;
    bool ok = XGetWMNormalHints(d, window, &hints, &supplied) && !x_request_failed &&
              (hints.flags & PMinSize) && (hints.flags & PMaxSize);
    if (ok) {
        *min_width = hints.min_width;
        *min_height = hints.min_height;
        *max_width = hints.max_width;
        *max_height = hints.max_height;
    }
    XCloseDisplay(d);
    return ok;
}

// Position of the lowest set bit of a colour mask.
static int mask_shift(unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        shift++;
    }
    return shift;
}

// Converts an XImage pixel to 0xRRGGBB through the visual's masks.
static uint32_t to_rgb(unsigned long p, const Visual* v) {
    uint32_t r = static_cast<uint32_t>((p & v->red_mask) >> mask_shift(v->red_mask));
    uint32_t g = static_cast<uint32_t>((p & v->green_mask) >> mask_shift(v->green_mask));
    uint32_t b = static_cast<uint32_t>((p & v->blue_mask) >> mask_shift(v->blue_mask));
    return (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}

bool x_grab_window(unsigned long window, std::vector<uint32_t>* pixels, int* width, int* height) {
    Display* d = open_display();
    if (!d) return false;
    XWindowAttributes a;
    bool ok = XGetWindowAttributes(d, window, &a) && !x_request_failed;
    XImage* image =
        ok ? XGetImage(d, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap) : nullptr;
    if (image) {
        *width = a.width;
        *height = a.height;
        pixels->assign(static_cast<size_t>(a.width) * a.height, 0);
        for (int y = 0; y < a.height; y++)
            for (int x = 0; x < a.width; x++)
                (*pixels)[static_cast<size_t>(y) * a.width + x] =
                    to_rgb(XGetPixel(image, x, y), a.visual);
        XDestroyImage(image);
    }
    XCloseDisplay(d);
    return image != nullptr;
}

// Converts 0xRRGGBB to a pixel of the visual (8-bit channels, as to_rgb reads them).
static unsigned long from_rgb(uint32_t rgb, const Visual* v) {
    auto channel = [](uint32_t value, unsigned long mask) {
        return (static_cast<unsigned long>(value & 0xFF) << mask_shift(mask)) & mask;
    };
    return channel(rgb >> 16, v->red_mask) | channel(rgb >> 8, v->green_mask) |
           channel(rgb, v->blue_mask);
}

bool x_fill_window(unsigned long window, uint32_t rgb) {
    Display* d = open_display();
    if (!d) return false;
    XWindowAttributes a;
    bool ok = XGetWindowAttributes(d, window, &a) && !x_request_failed;
    if (ok) {
        GC gc = XCreateGC(d, window, 0, nullptr);
        XSetForeground(d, gc, from_rgb(rgb, a.visual));
        XFillRectangle(d, window, gc, 0, 0, static_cast<unsigned>(a.width),
                       static_cast<unsigned>(a.height));
        XFreeGC(d, gc);
        XSync(d, False);
        ok = !x_request_failed;
    }
    XCloseDisplay(d);
    return ok;
}

// Sends window a client message of type message_type in format whose first 32-bit item is
// first (the rest of the data zero but for the time in the second).
static bool send_message(Display* display, unsigned long window, Atom message_type, int format,
                         Atom first) {
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = message_type;
    e.xclient.format = format;
    e.xclient.data.l[0] = static_cast<long>(first);
    e.xclient.data.l[1] = CurrentTime;
    return XSendEvent(display, window, False, NoEventMask, &e) != 0;
}

// Sends window the WM_PROTOCOLS client message of protocol, as a window manager does.
static bool send_protocol(Display* display, unsigned long window, Atom protocol) {
    return send_message(display, window, XInternAtom(display, "WM_PROTOCOLS", False), 32, protocol);
}

bool x_send_client_message(unsigned long window, const char* message_type, int format,
                           const char* first_item) {
    Display* d = open_display();
    if (!d) return false;
    bool sent = send_message(d, window, XInternAtom(d, message_type, False), format,
                             XInternAtom(d, first_item, False));
    XSync(d, False);
    bool ok = sent && !x_request_failed;
    XCloseDisplay(d);
    return ok;
}

bool x_send_close_on(Display* display, unsigned long window) {
    bool sent = send_protocol(display, window, XInternAtom(display, "WM_DELETE_WINDOW", False));
    XFlush(display);
    return sent;
}

bool x_send_close(unsigned long window) {
    Display* d = open_display();
    if (!d) return false;
    x_send_close_on(d, window);
    XSync(d, False);
    bool ok = !x_request_failed;
    XCloseDisplay(d);
    return ok;
}

// Runs xdotool with the arguments and waits for it; true when it exited with 0.
static bool run_xdotool(const std::vector<std::string>& args) {
    ChildProcess tool;
    std::vector<std::string> argv = {"/usr/bin/xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    bool ok =
        child_start(&tool, argv) && child_wait(&tool, XDOTOOL_TIMEOUT_MS) && tool.exit_code == 0;
    if (!ok) {
        std::string command;
        for (const std::string& a : argv) command += " " + a;
        fprintf(stderr, "xdotool failed (%d):%s\n%s", tool.exit_code, command.c_str(),
                child_stderr(&tool).c_str());
    }
    return ok;
}

// A window that asks for WM_TAKE_FOCUS (Wine's do) takes the focus only when the window manager
// offers it with that message: sent here in the manager's place, after the X focus is set.
static void offer_focus(unsigned long window) {
    Display* d = open_display();
    if (!d) return;
    Atom take_focus = XInternAtom(d, "WM_TAKE_FOCUS", False);
    Atom* protocols = nullptr;
    int count = 0;
    bool asks = false;
    if (XGetWMProtocols(d, window, &protocols, &count) != 0) {
        for (int i = 0; i < count; i++) asks = asks || protocols[i] == take_focus;
        XFree(protocols);
    }
    if (asks) send_protocol(d, window, take_focus);
    XSync(d, False);
    XCloseDisplay(d);
}

// Gives the window the input focus (without a window manager nobody else does it).
bool x_focus_window(unsigned long window) {
    if (!run_xdotool({"windowfocus", "--sync", std::to_string(window)})) return false;
    offer_focus(window);
    return true;
}

bool x_send_keys(unsigned long window, const std::vector<std::string>& keys) {
    if (!x_focus_window(window)) return false;
    std::vector<std::string> args = {"key", "--window", std::to_string(window)};
    args.insert(args.end(), keys.begin(), keys.end());
    return run_xdotool(args);
}

bool x_click(unsigned long window, int x, int y) {
    return run_xdotool({"mousemove", "--window", std::to_string(window), std::to_string(x),
                        std::to_string(y), "click", "1"});
}

bool x_send_key_edge(unsigned long window, const std::string& key, bool down) {
    if (!x_focus_window(window)) return false;
    return run_xdotool({down ? "keydown" : "keyup", "--window", std::to_string(window), key});
}

// Another client may watch a window's key presses beside its own: the server sends each to
// every client that asked. This connection keeps the server's plain auto-repeat, so each
// repeat comes as a release and a press.
bool x_hold_key_for_presses(unsigned long window, const std::string& key, int presses,
                            int timeout_ms) {
    Display* d = open_display();
    if (!d) return false;
    KeyCode code = XKeysymToKeycode(d, XStringToKeysym(key.c_str()));
    XSelectInput(d, window, KeyPressMask);
    XSync(d, False);
    int seen = 0;
    bool held = code != 0 && !x_request_failed && run_xdotool({"keydown", key});
    bool all = held && wait_until(
                           [&] {
                               while (XPending(d) > 0) {
                                   XEvent e;
                                   XNextEvent(d, &e);
                                   if (e.type == KeyPress && e.xkey.keycode == code) seen++;
                               }
                               return seen >= presses;
                           },
                           timeout_ms);
    if (held) held = run_xdotool({"keyup", key});
    XCloseDisplay(d);
    return all && held;
}

bool x_xdotool(const std::vector<std::string>& args) {
    return run_xdotool(args);
}

unsigned long x_focused_window() {
    Display* d = open_display();
    if (!d) return 0;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    bool root = focus == DefaultRootWindow(d);
    XCloseDisplay(d);
    return focus == PointerRoot || root ? 0 : focus;
}

bool x_class_window_viewable(const char* class_name) {
    Display* d = open_display();
    if (!d) return false;
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    bool found = false;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &up, &children, &count)) {
        for (unsigned i = 0; i < count && !found; i++) {
            XWindowAttributes attributes;
            XClassHint names = {nullptr, nullptr};
            if (XGetWindowAttributes(d, children[i], &attributes) &&
                attributes.map_state == IsViewable && XGetClassHint(d, children[i], &names)) {
                found = names.res_class != nullptr && strcmp(names.res_class, class_name) == 0;
                XFree(names.res_name);
                XFree(names.res_class);
            }
        }
        if (children) XFree(children);
    }
    XCloseDisplay(d);
    return found;
}

// openbox names its check window on the root before it takes new windows: a window mapped in
// between is never managed. Windows already on the screen it frames as it starts, after that
// point, so a probe mapped beforehand shows when the manager is ready: once it has a frame.
bool x_start_manager(ChildProcess* manager, int timeout_ms) {
    Display* d = open_display();
    if (d == nullptr) return false;
    Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(d, probe);
    XSync(d, False);
    bool framed = child_start(manager, {"/usr/bin/openbox"}) &&
                  wait_until(
                      [&] {
                          Window root = 0, parent = 0, *children = nullptr;
                          unsigned count = 0;
                          if (!XQueryTree(d, probe, &root, &parent, &children, &count))
                              return false;
                          if (children) XFree(children);
                          return parent != root;
                      },
                      timeout_ms);
    XDestroyWindow(d, probe);
    XCloseDisplay(d);
    return framed;
}

unsigned long x_start_other_client(ChildProcess* other, int timeout_ms) {
    if (!child_start(other, {"/usr/bin/xev"})) return 0;
    return x_find_window("Event Tester", timeout_ms, false);
}

// openbox takes its own hold of the keyboard once it has read the Tab, and shows its switcher
// then: an Alt let go sooner than any hand lets go would reach from, and leave openbox cycling.
// On a loaded machine openbox now and then lets a Tab through to the window (which then sees
// Alt+Tab and Alt's release, as after a player's failed try): the player tries again.
bool x_alt_tab(unsigned long from, unsigned long to, int timeout_ms) {
    constexpr int TRY_MS = 3000;
    if (!run_xdotool({"windowactivate", "--sync", std::to_string(from)})) return false;
    bool switched = false;
    for (int tries = std::max(1, timeout_ms / TRY_MS); tries > 0 && !switched; tries--) {
        if (!run_xdotool({"keydown", "alt", "key", "Tab"})) return false;
        switched =
            wait_until([] { return x_class_window_viewable("OPENBOX_FOCUS_CYCLE_POPUP"); }, TRY_MS);
        if (!run_xdotool({"keyup", "alt"})) return false;
    }
    return switched && wait_until([&] { return x_focused_window() == to; }, timeout_ms);
}
