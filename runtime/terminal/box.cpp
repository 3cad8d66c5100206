// box.cpp - the runtime's message boxes drawn over the page in the terminal, answered with
// the keys the window's boxes take.
#include "runtime/terminal/terminal.h"

#include "runtime/input/input.h"
#include "runtime/platform/platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr uint32_t BOX_FACE = 0xAAAAAA; // light grey, as the window's boxes
constexpr uint32_t BOX_TEXT = 0x000000;
constexpr uint32_t CAPTION_FACE = 0x0000AA; // a blue caption bar with white text
constexpr uint32_t CAPTION_TEXT = 0xFFFFFF;
constexpr int32_t BOX_MARGIN = 2; // columns of face left and right of the text
constexpr const char* YES_NO_BUTTONS = "[ Yes ]   [ No ]";
constexpr const char* OK_BUTTON = "[ OK ]";

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// One box at a time: a box asked for while another is open waits for its answer.
static std::mutex box_turn;
// The open box, read by the output thread; guarded by box_mutex.
static std::mutex box_mutex;
static TerminalBox open_box = {};
// The answer (BOX_RESULT_*) of the open box, 0 until it is given; the asking thread sleeps on
// it. Written by the key loop (or a signal handler), read by the asking thread.
static std::atomic<uint32_t> box_answer{0};
// What the open box takes, readable from a signal handler: 0 none, else its answer when it is
// abandoned (BOX_RESULT_NO or BOX_RESULT_OK). Set with open_box, under box_mutex.
static std::atomic<uint32_t> abandon_answer{0};
// Counts openings and closings, so that the output thread knows when to draw again.
std::atomic<uint32_t> terminal_box_serial{0};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

static void tell_output_thread() {
    terminal_box_serial.fetch_add(1);
    terminal_wake_word.fetch_add(1);
    platform_wake_all(&terminal_wake_word);
}

static void give_answer(uint32_t answer) {
    uint32_t none = 0;
    if (box_answer.compare_exchange_strong(none, answer)) platform_wake_all(&box_answer);
}

int terminal_message_box(const char* text, const char* caption, unsigned style) {
    std::lock_guard<std::mutex> turn(box_turn);
    if (terminal_gone()) {
        fprintf(stderr, "%s\n%s\n", caption, text);
        return BOX_RESULT_FAILED;
    }
    {
        std::lock_guard<std::mutex> hold(box_mutex);
        open_box.open = true;
        open_box.yes_no = (style & BOX_YESNO) != 0;
        open_box.caption = caption;
        open_box.lines.clear();
        for (const char* line = text;;) {
            const char* end = std::strchr(line, '\n');
            open_box.lines.emplace_back(line, end == nullptr ? std::strlen(line) : end - line);
            if (end == nullptr) break;
            line = end + 1;
        }
        box_answer.store(0);
        abandon_answer.store((style & BOX_YESNO) != 0 ? BOX_RESULT_NO : BOX_RESULT_OK);
    }
    tell_output_thread();
    while (box_answer.load() == 0) platform_wait_word(&box_answer, 0, -1);
    {
        std::lock_guard<std::mutex> hold(box_mutex);
        open_box.open = false;
        abandon_answer.store(0);
    }
    tell_output_thread();
    return static_cast<int>(box_answer.load());
}

bool terminal_box_key(const TerminalKey& key) {
    bool yes_no;
    {
        std::lock_guard<std::mutex> hold(box_mutex);
        if (!open_box.open) return false;
        yes_no = open_box.yes_no;
    }
    int32_t c = key.code;
    if (c == KEY_BREAK) {
        // Ctrl+C ends the game here too: the box goes as if closed, the key on to the program.
        terminal_box_abandon();
        return false;
    }
    if (yes_no && (c == 'y' || c == 'Y' || c == 13)) give_answer(BOX_RESULT_YES);
    if (yes_no && (c == 'n' || c == 'N')) give_answer(BOX_RESULT_NO);
    if (!yes_no && (c == 13 || c == 27)) give_answer(BOX_RESULT_OK);
    return true;
}

void terminal_box_abandon() {
    uint32_t answer = abandon_answer.load();
    if (answer != 0) give_answer(answer);
}

// Writes text into row of screen from column on, in the given colours, cut at limit.
static void put_text(PageCells* screen, int32_t row, int32_t column, int32_t limit,
                     const std::string& text, uint32_t fg, uint32_t bg) {
    for (size_t i = 0; i < text.size() && column < limit; ++i, ++column) {
        uint8_t c = static_cast<uint8_t>(text[i]);
        screen->cells[static_cast<size_t>(row) * screen->columns + column] = {
            screen_cp437_unicode(c), fg, bg, 0};
    }
}

bool terminal_box_paint(PageCells* screen) {
    std::lock_guard<std::mutex> hold(box_mutex);
    if (!open_box.open || screen->columns <= 0 || screen->rows <= 0) return false;
    screen->cursor_shown = false; // the box has the keys
    const char* buttons = open_box.yes_no ? YES_NO_BUTTONS : OK_BUTTON;
    int32_t inner = static_cast<int32_t>(std::strlen(buttons));
    inner = std::max<int32_t>(inner, static_cast<int32_t>(open_box.caption.size()));
    for (const std::string& line : open_box.lines)
        inner = std::max<int32_t>(inner, static_cast<int32_t>(line.size()));
    int32_t width = std::min(screen->columns, inner + 2 * BOX_MARGIN);
    int32_t height = std::min(screen->rows, static_cast<int32_t>(open_box.lines.size()) + 4);
    int32_t left = (screen->columns - width) / 2, top = (screen->rows - height) / 2;
    int32_t right = left + width;
    for (int32_t row = top; row < top + height; ++row)
        put_text(screen, row, left, right, std::string(static_cast<size_t>(width), ' '),
                 row == top ? CAPTION_TEXT : BOX_TEXT, row == top ? CAPTION_FACE : BOX_FACE);
    put_text(screen, top, left + 1, right, open_box.caption, CAPTION_TEXT, CAPTION_FACE);
    for (size_t i = 0;
         i < open_box.lines.size() && top + 2 + static_cast<int32_t>(i) < top + height; ++i)
        put_text(screen, top + 2 + static_cast<int32_t>(i), left + BOX_MARGIN, right,
                 open_box.lines[i], BOX_TEXT, BOX_FACE);
    int32_t button_width = static_cast<int32_t>(std::strlen(buttons));
    put_text(screen, top + height - 1, left + (width - button_width) / 2, right, buttons, BOX_TEXT,
             BOX_FACE);
    return true;
}
