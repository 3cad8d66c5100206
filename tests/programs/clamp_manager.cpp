// clamp_manager.cpp - a least window manager for end-to-end tests that grants no window more
// than a given size, as a tiling manager or one that keeps windows on the screen does.
//
//     clamp_manager WIDTH HEIGHT
//
// Prints "ready" once it manages the screen, then "asked W H" for every size a window asks
// for, each line flushed at once. Windows are mapped where they ask to be; a size request is
// granted up to WIDTH x HEIGHT, and answered with a synthetic ConfigureNotify as the
// conventions between clients ask of a manager. Runs until the server goes away.
#include <cstdio>
#include <cstdlib>

#include <X11/Xlib.h>

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// Set by the error handler while the manager takes the screen: another manager runs.
static bool refused = false;

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

static int note_error(Display*, XErrorEvent*) {
    refused = true;
    return 0;
}

// Grants a window's configure request, its size held to largest_width x largest_height.
static void grant(Display* d, const XConfigureRequestEvent& request, int largest_width,
                  int largest_height) {
    XWindowAttributes now;
    if (!XGetWindowAttributes(d, request.window, &now)) return;
    XWindowChanges changes = {};
    changes.x = request.value_mask & CWX ? request.x : now.x;
    changes.y = request.value_mask & CWY ? request.y : now.y;
    changes.width = request.value_mask & CWWidth ? request.width : now.width;
    changes.height = request.value_mask & CWHeight ? request.height : now.height;
    if (request.value_mask & (CWWidth | CWHeight)) {
        printf("asked %d %d\n", changes.width, changes.height);
        fflush(stdout);
    }
    if (changes.width > largest_width) changes.width = largest_width;
    if (changes.height > largest_height) changes.height = largest_height;
    XConfigureWindow(d, request.window, CWX | CWY | CWWidth | CWHeight, &changes);
    XEvent answer = {};
    answer.xconfigure.type = ConfigureNotify;
    answer.xconfigure.event = request.window;
    answer.xconfigure.window = request.window;
    answer.xconfigure.x = changes.x;
    answer.xconfigure.y = changes.y;
    answer.xconfigure.width = changes.width;
    answer.xconfigure.height = changes.height;
    XSendEvent(d, request.window, False, StructureNotifyMask, &answer);
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    int largest_width = atoi(argv[1]), largest_height = atoi(argv[2]);
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return 1;
    XSetErrorHandler(note_error);
    XSelectInput(d, DefaultRootWindow(d), SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(d, False);
    if (refused) return 1;
    puts("ready");
    fflush(stdout);
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == MapRequest)
            XMapWindow(d, e.xmaprequest.window);
        else if (e.type == ConfigureRequest)
            grant(d, e.xconfigurerequest, largest_width, largest_height);
        XFlush(d);
    }
}
