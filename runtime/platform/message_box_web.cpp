// message_box_web.cpp - error boxes as the page's modal dialog over the canvas, answered there
// by mouse or keys while the asking worker waits.
#include "runtime/platform/platform.h"

#include <emscripten/emscripten.h>
#include <emscripten/threading.h>

#include <atomic>
#include <cmath>
#include <cstdio>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// The page (web/page.js) opens the dialog on its own thread and, once answered, stores the
// BOX_RESULT_* in the word and notifies it. Where no page is there (the tests under node) the
// box cannot open.
int platform_message_box(const char* text, const char* caption, unsigned style) {
    alignas(4) std::atomic<uint32_t> answer{0};
    // The script is JavaScript, which clang-format would break.
    // clang-format off
    int opened = MAIN_THREAD_EM_ASM_INT({
        var page = typeof window !== 'undefined' ? window.hallwayDash : undefined;
        if (!page || !page.openBox) return 0;
        page.openBox(UTF8ToString($0), UTF8ToString($1), $2, $3);
        return 1;
    }, text, caption, style, &answer);
    // clang-format on
    if (!opened) {
        fprintf(stderr, "%s\n%s\n", caption, text);
        fflush(stderr);
        return BOX_RESULT_FAILED;
    }
    while (answer.load() == 0) platform_wait_word(&answer, 0, -1);
    return static_cast<int>(answer.load());
}
