// x_properties_linux.cpp - reading the X window properties through which a window manager
// tells what it offers and where a window may go.
#include "runtime/window/window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

unsigned long* window_x_property_items(Display* display, unsigned long window, const char* property,
                                       unsigned long wanted_type, unsigned long* count) {
    // Each out-value starts empty, so a failed call leaves nothing for the cleanup below to free.
    Atom type = 0;
    int format = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    *count = 0;
    // Reads up to 4096 32-bit items from offset 0 without deleting the property. It is accepted
    // only with type wanted_type and format 32, which Xlib returns as an array of long that the
    // caller releases with XFree.
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 4096, False,
                           wanted_type, &type, &format, count, &after, &data) == Success &&
        data != nullptr && type == wanted_type && format == 32)
        return reinterpret_cast<unsigned long*>(data);
    // Any other reply is freed here and reported as zero items and a null result.
    if (data != nullptr) XFree(data);
    *count = 0;
    return nullptr;
}

bool window_x_atom_listed(Display* display, unsigned long window, const char* property,
                          const char* atom) {
    Atom wanted = XInternAtom(display, atom, False);
    unsigned long count = 0;
    unsigned long* atoms = window_x_property_items(display, window, property, XA_ATOM, &count);
    bool found = false;
    // A null list has count zero, so the loop never reads it, and it stops at the first match.
    for (unsigned long i = 0; i < count && !found; i++) found = atoms[i] == wanted;
    if (atoms != nullptr) XFree(atoms);
    return found;
}

// A conforming manager names its check window on the root.
bool window_manager_running(Display* d) {
    unsigned long count = 0;
    unsigned long* check = window_x_property_items(d, DefaultRootWindow(d),
                                                   "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, &count);
    if (check != nullptr) XFree(check);
    // True only when the root names exactly one window; that window's own property is not read.
    return count == 1;
}
