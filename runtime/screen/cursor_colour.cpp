// cursor_colour.cpp - CLS, LOCATE, COLOR, PCOPY, CSRLIN and POS on the destination image.

#include "runtime/screen/screen.h"

#include "runtime/frame/frame.h"

void screen_clear(int32_t type, uint32_t fill, int32_t given) {
    (void)type;
    (void)fill;
    (void)given;
}

void text_locate(int32_t row, int32_t column, int32_t visible, int32_t start, int32_t end,
                 int32_t given) {
    (void)row;
    (void)column;
    (void)visible;
    (void)start;
    (void)end;
    (void)given;
}

void screen_color(uint32_t foreground, uint32_t background, uint32_t border, int32_t given) {
    (void)foreground;
    (void)background;
    (void)border;
    (void)given;
}

void image_default_colors() {}

void image_copy_page(int32_t source, int32_t destination) {
    (void)source;
    (void)destination;
}

int32_t text_cursor_row() {
    return 1;
}

int32_t text_cursor_column() {
    return 1;
}
