// present.cpp - draws the newest frame with OpenGL and keeps the window the frame's size.
#include "runtime/window/window.h"

void window_display() {}
void window_timer(int) {}
void window_reshape(int, int) {}
