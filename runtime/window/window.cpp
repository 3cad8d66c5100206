// window.cpp - the freeglut window, its callbacks and the X11 hooks for close, Pause and Break.
#include "runtime/window/window.h"

#include <cstdlib>

[[noreturn]] void window_open(int, char**) {
    std::exit(1);
}
void window_register_callbacks() {}
int32_t window_runtime_event(int32_t, int32_t, int32_t) {
    return -1;
}
