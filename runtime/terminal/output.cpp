// output.cpp - the pages capture hands over, and the escape sequences that bring the terminal
// up to date with the newest one.
#include "runtime/terminal/terminal.h"

#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"

#include <cstdio>
#include <cstring>
#include <mutex>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

// The 16 terminal colours in ANSI order, as the PC's palette draws them.
constexpr uint32_t ANSI_COLOURS[16] = {0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA,
                                       0x00AAAA, 0xAAAAAA, 0x555555, 0xFF5555, 0x55FF55, 0xFFFF55,
                                       0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};
// CAN first: it ends any escape sequence a write cut short, so the rest is read as meant.
constexpr const char* CANCEL = "\x18";

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

std::atomic<uint32_t> terminal_wake_word{0}; // see terminal.h

// The newest page capture handed over, and its count (0: none yet). Written by capture (under
// screen_mutex, on the housekeeping or the program thread) and read by the output thread,
// both under page_mutex.
static std::mutex page_mutex;
static PageCopy newest_page = {};
static uint32_t newest_page_count = 0;

// ---------------------------------------------------------------------------------------------
// Functions: the hand-over from capture
// ---------------------------------------------------------------------------------------------

static void wake_output() {
    terminal_wake_word.fetch_add(1);
    platform_wake_all(&terminal_wake_word);
}

void terminal_take_page(const ImageRecord* page) {
    {
        std::lock_guard<std::mutex> hold(page_mutex);
        // The first page is taken even when it matches the empty copy.
        if (!screen_copy_page(page, &newest_page) && newest_page_count != 0) return;
        newest_page_count++;
    }
    wake_output();
}

// Copies the newest page into *page when it is newer than *count. True when it was.
bool terminal_newest_page(PageCopy* page, uint32_t* count) {
    std::lock_guard<std::mutex> hold(page_mutex);
    if (newest_page_count == *count) return false;
    *page = newest_page;
    *count = newest_page_count;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Functions: escape sequences
// ---------------------------------------------------------------------------------------------

int terminal_nearest_ansi(uint32_t rgb) {
    int best = 0;
    int64_t best_distance = INT64_MAX;
    for (int i = 0; i < 16; ++i) {
        int64_t dr = static_cast<int64_t>((rgb >> 16) & 0xFF) - ((ANSI_COLOURS[i] >> 16) & 0xFF);
        int64_t dg = static_cast<int64_t>((rgb >> 8) & 0xFF) - ((ANSI_COLOURS[i] >> 8) & 0xFF);
        int64_t db = static_cast<int64_t>(rgb & 0xFF) - (ANSI_COLOURS[i] & 0xFF);
        int64_t distance = dr * dr + dg * dg + db * db;
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    return best;
}

static void append_move(const TerminalCodes& codes, int32_t column, int32_t row, std::string* out) {
    if (!codes.move.empty()) {
        *out += terminal_expand(codes.move, row, column);
        return;
    }
    char text[32];
    snprintf(text, sizeof text, "\x1b[%d;%dH", row + 1, column + 1);
    *out += text;
}

// 24-bit: "38;2;r;g;b" (base 38) or "48;2;r;g;b" (base 48). 16 colours: 30-37 / 90-97 for the
// foreground, 40-47 / 100-107 for the background.
static void append_sgr_colour(uint32_t rgb, int base, bool true_colour, std::string* out) {
    char text[32];
    if (true_colour) {
        snprintf(text, sizeof text, "%d;2;%u;%u;%u", base, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF,
                 rgb & 0xFF);
    } else {
        int index = terminal_nearest_ansi(rgb);
        snprintf(text, sizeof text, "%d", index < 8 ? base - 8 + index : base + 52 + index - 8);
    }
    *out += text;
}

// Bright text is bold where bright colours cannot be shown as colours.
static bool wants_bold(const ScreenCell& cell, const TerminalCodes& codes) {
    if (codes.colour_mode == TerminalColours::true_colour) return false;
    bool bright = terminal_nearest_ansi(cell.foreground) >= 8;
    if (codes.colour_mode == TerminalColours::none) return bright;
    return bright && codes.colours < 16;
}

// The pen as xterm's combined SGR sequence: blinking, bold, colours where they change.
static void append_sgr_pen(const ScreenCell& cell, bool bold, const TerminalCodes& codes, bool fg,
                           bool bg, bool blink, bool bold_change, std::string* out) {
    *out += "\x1b[";
    bool any = false;
    auto part = [&](const char* text) {
        if (any) *out += ';';
        *out += text;
        any = true;
    };
    if (blink) part(cell.blink ? "5" : "25");
    if (bold_change) part(bold ? "1" : "22");
    bool colours = codes.colour_mode != TerminalColours::none;
    bool true_colour = codes.colour_mode == TerminalColours::true_colour;
    if (fg && colours) {
        if (any) *out += ';';
        append_sgr_colour(cell.foreground, 38, true_colour, out);
        any = true;
    }
    if (bg && colours) {
        if (any) *out += ';';
        append_sgr_colour(cell.background, 48, true_colour, out);
    }
    *out += 'm';
}

// The pen through terminfo's strings: attributes can only be turned off all together (reset),
// after which the colours are set again.
static void append_terminfo_pen(const ScreenCell& cell, bool bold, const TerminalCodes& codes,
                                TerminalShown* shown, bool* fg, bool* bg, std::string* out) {
    bool off = (shown->pen.blink && !cell.blink) || (shown->bold && !bold) || !shown->pen_known;
    if (off) {
        *out += codes.reset;
        shown->pen.blink = 0;
        shown->bold = false;
        *fg = *bg = true;
    }
    if (cell.blink && !shown->pen.blink) *out += codes.blink;
    if (bold && !shown->bold) *out += codes.bold;
    if (codes.colour_mode == TerminalColours::true_colour) {
        // terminfo names no 24-bit colours: COLORTERM promised xterm's.
        if (*fg || *bg) append_sgr_pen(cell, bold, codes, *fg, *bg, false, false, out);
        return;
    }
    if (codes.colour_mode != TerminalColours::basic) return;
    int step = codes.colours >= 16 ? 16 : 8;
    if (*fg)
        *out += terminal_expand(codes.foreground, terminal_nearest_ansi(cell.foreground) % step, 0);
    if (*bg)
        *out += terminal_expand(codes.background, terminal_nearest_ansi(cell.background) % step, 0);
}

// Sets the colours, blinking and bold of cell where they differ from the pen.
static void append_pen(const ScreenCell& cell, const TerminalCodes& codes, TerminalShown* shown,
                       std::string* out) {
    bool known = shown->pen_known;
    const ScreenCell& pen = shown->pen;
    // A blank shows only its background: the pen keeps its other colour for the next glyph.
    bool blank = cell.character == ' ';
    bool bold = blank ? shown->bold : wants_bold(cell, codes);
    bool fg = !known || (pen.foreground != cell.foreground && !blank);
    bool bg = !known || pen.background != cell.background;
    bool blink = !known || (pen.blink != cell.blink && !blank);
    // Unknown follows a reset, after which bold is off.
    bool bold_change = known ? bold != shown->bold : bold;
    if (codes.colour_mode == TerminalColours::none) fg = bg = false;
    if (!fg && !bg && !blink && !bold_change) return;
    if (codes.foreground.empty()) {
        append_sgr_pen(cell, bold, codes, fg, bg, blink, bold_change, out);
    } else {
        append_terminfo_pen(cell, bold, codes, shown, &fg, &bg, out);
    }
    if (fg) shown->pen.foreground = cell.foreground;
    if (bg) shown->pen.background = cell.background;
    if (blink || !blank) shown->pen.blink = cell.blink;
    shown->bold = bold;
    shown->pen_known = true;
}

static bool same_cell(const ScreenCell& a, const ScreenCell& b) {
    return a.character == b.character && a.foreground == b.foreground &&
           a.background == b.background && a.blink == b.blink;
}

void terminal_draw(const PageCells& screen, const TerminalCodes& codes, TerminalShown* shown,
                   std::string* out) {
    bool full = shown->columns != screen.columns || shown->rows != screen.rows ||
                shown->cells.size() != screen.cells.size();
    size_t before = out->size();
    if (full) {
        *out += codes.clear;
        shown->pen_known = false;
        shown->columns = screen.columns;
        shown->rows = screen.rows;
        shown->cells = screen.cells;
    }
    for (int32_t row = 0; row < screen.rows; ++row) {
        int32_t column = 0;
        while (column < screen.columns) {
            size_t at = static_cast<size_t>(row) * screen.columns + column;
            if (!full && same_cell(screen.cells[at], shown->cells[at])) {
                ++column;
                continue;
            }
            append_move(codes, column, row, out);
            while (column < screen.columns &&
                   (full || !same_cell(screen.cells[at], shown->cells[at]))) {
                append_pen(screen.cells[at], codes, shown, out);
                screen_append_utf8(screen.cells[at].character, out);
                shown->cells[at] = screen.cells[at];
                ++column;
                ++at;
            }
        }
    }
    bool moved =
        screen.cursor_column != shown->cursor_column || screen.cursor_row != shown->cursor_row;
    bool wrote = out->size() != before;
    if (screen.cursor_shown && (full || moved || !shown->cursor_shown || wrote))
        append_move(codes, screen.cursor_column, screen.cursor_row, out);
    if (screen.cursor_shown != shown->cursor_shown || full)
        *out += screen.cursor_shown ? codes.cursor_on : codes.cursor_off;
    shown->cursor_shown = screen.cursor_shown;
    shown->cursor_column = screen.cursor_column;
    shown->cursor_row = screen.cursor_row;
}

bool terminal_fits(const PageCells& screen, int32_t columns, int32_t rows) {
    if (columns == 0 && rows == 0) return true;
    return columns >= screen.columns && rows >= screen.rows;
}

void terminal_draw_too_small(const PageCells& screen, int32_t columns, const TerminalCodes& codes,
                             std::string* out) {
    char text[160];
    snprintf(text, sizeof text, "Please make the terminal at least %d x %d to play.",
             screen.columns, screen.rows);
    std::string line(text);
    if (columns > 0 && line.size() > static_cast<size_t>(columns))
        line.resize(static_cast<size_t>(columns));
    *out += codes.clear;
    *out += codes.cursor_off;
    append_move(codes, 0, 0, out);
    *out += line;
}

void terminal_give_back_text(const TerminalCodes& codes, int32_t page_rows, std::string* out) {
    *out += CANCEL;
    *out += codes.reset;
    if (page_rows > 0) {
        append_move(codes, 0, page_rows - 1, out);
        *out += "\r\n";
    }
    *out += codes.give_back;
}
