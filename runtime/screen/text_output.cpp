// text_output.cpp - PRINT onto the destination image: glyphs, cursor movement, wrap and scroll.

#include "runtime/screen/screen.h"

#include "runtime/frame/frame.h"
#include "runtime/values/values.h"

void text_print_string(StringDesc* s, int32_t newline) {
    (void)s;
    (void)newline;
}

void text_make_fit(StringDesc* s) {
    (void)s;
}

void text_draw_char(int32_t c) {
    (void)c;
}

void text_newline() {}

int32_t text_print_width(StringDesc* s, int32_t handle, int32_t given) {
    (void)s;
    (void)handle;
    (void)given;
    return 0;
}

void text_view_print(int32_t top, int32_t bottom, int32_t given) {
    (void)top;
    (void)bottom;
    (void)given;
}
