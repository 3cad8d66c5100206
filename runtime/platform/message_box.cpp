// message_box.cpp - a modal X11 dialog with the text drawn in the VGA ROM font.
#include "runtime/platform/platform.h"

#include <cstdio>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

int platform_message_box(const char* text, const char* caption, unsigned style) {
    (void)style;
    fprintf(stderr, "%s\n%s\n", caption, text);
    return BOX_RESULT_FAILED;
}
