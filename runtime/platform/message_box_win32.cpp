// message_box_win32.cpp - error boxes through MessageBoxA.
#include "runtime/platform/platform.h"

#include <windows.h>

#include <cstdio>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

// The box styles and results are numbered as Windows numbers them, so they pass straight on.
static_assert(BOX_OK == MB_OK && BOX_YESNO == MB_YESNO && BOX_SYSTEMMODAL == MB_SYSTEMMODAL,
              "box styles are the Win32 flags");
static_assert(BOX_RESULT_OK == IDOK && BOX_RESULT_YES == IDYES && BOX_RESULT_NO == IDNO,
              "box results are the Win32 results");

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// No owner window: the box may come from any thread, while the game window keeps drawing.
int platform_message_box(const char* text, const char* caption, unsigned style) {
    int result = MessageBoxA(nullptr, text, caption, style);
    if (result == 0) {
        fprintf(stderr, "%s\n%s\n", caption, text);
        fflush(stderr);
        return BOX_RESULT_FAILED;
    }
    return result;
}
