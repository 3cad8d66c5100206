// terminal.h - the game in a text terminal: the visible page as character cells, keys decoded
// from the terminal's bytes, and a terminal left as it was found on every way out.
//
// A front end: terminal_front_end fills in the record of screen.h. When start-up chooses it,
// capture hands the visible page to terminal_take_page instead of making frames; the output
// thread turns the newest page into cells and writes only the cells that changed. The main
// thread reads standard input and feeds the key layer the same PC key codes the window's
// callbacks would, through the key layer's table. Nothing here includes the window layer, nor
// the window this layer.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FrontEnd;
struct ImageRecord;

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

// A lone Escape byte is the Escape key when nothing follows it within this time.
constexpr int ESCAPE_ALONE_MS = 50;
// Returned by terminal_decode_key for a key the terminal sent that no PC key stands for.
constexpr int32_t TERMINAL_NO_KEY = 0;

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// One key as the terminal reported it, in the terms of the window's callbacks.
struct TerminalKey {
    int32_t code;  // key code for key_press; TERMINAL_NO_KEY for bytes that stand for none
    int modifiers; // KEY_MOD_* bits: the modifier keys held down around it
};

// One character cell as the terminal shows it.
struct TerminalCell {
    uint32_t character;  // Unicode code point
    uint32_t foreground; // 0xRRGGBB
    uint32_t background; // 0xRRGGBB
    uint8_t blink;       // 1: the character blinks (text page attribute bit 7)
};

// The visible page as capture last saw it: enough to rebuild its cells on another thread.
struct TerminalPage {
    bool is_text;                // pixels hold (character, attribute) cells
    int32_t width;               // pixels, or columns of a text page
    int32_t height;              // pixels, or rows of a text page
    int32_t bytes_per_pixel;     // 1 palette index, 2 text cell, 4 0xAARRGGBB
    int32_t font;                // font handle the page's text is drawn with
    std::vector<uint8_t> pixels; // width x height x bytes_per_pixel, row by row from the top
    uint32_t palette[256];       // 0xAARRGGBB; zero for 4-byte pages
    bool cursor_shown;           // text page whose cursor is visible
    int32_t cursor_column;       // 0-based cell of the cursor
    int32_t cursor_row;          // 0-based
};

// The cells of a page, row by row.
struct TerminalScreen {
    int32_t columns;                 // cells a row
    int32_t rows;                    // rows of cells
    std::vector<TerminalCell> cells; // columns x rows
    bool cursor_shown;               // the terminal's cursor stands at the cursor cell
    int32_t cursor_column;           // 0-based
    int32_t cursor_row;
};

// A message box of the runtime, shown over the page.
struct TerminalBox {
    bool open;                      // shown, awaiting its answer
    bool yes_no;                    // Yes and No buttons; else OK
    std::string caption;            // the caption bar's text
    std::vector<std::string> lines; // the text, line by line
};

// What the terminal shows now, kept by the output thread to write only what changed.
struct TerminalShown {
    int32_t columns;                 // of the page drawn last; 0 after a clear
    int32_t rows;                    // of the page drawn last
    std::vector<TerminalCell> cells; // as written
    bool pen_known;                  // the colours below are the terminal's current ones
    TerminalCell pen;                // foreground, background and blink in effect
    bool cursor_shown;               // as last written
    int32_t cursor_column;           // 0-based, as last written
    int32_t cursor_row;              // 0-based, as last written
};

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// The terminal as a front end: pages from capture, its own boxes, no lock keys (the terminal's
// keyboard cannot be read; an X server's may belong to someone else), and the terminal given
// back on the way out.
extern const FrontEnd terminal_front_end;
// Bumped whenever the output thread has something to do (a new page, a new size, a return
// from a stop); the output thread sleeps on it. Written from signal handlers too.
extern std::atomic<uint32_t> terminal_wake_word;
// Bumped when a message box opens or closes; the output thread draws again when it changed.
extern std::atomic<uint32_t> terminal_box_serial;

// ---------------------------------------------------------------------------------------------
// The front end (main thread)
// ---------------------------------------------------------------------------------------------

// Start-up's last step (the record's run): raw mode, the alternate screen, the signal handlers
// and the output thread, then the key loop on the calling thread for good. Every way out of
// the process (END, Ctrl+C, a lost terminal, a fatal signal) gives the terminal back as it was
// found. The arguments are not used.
[[noreturn]] void terminal_open(int argc, char** argv);

// True once the terminal has gone away or been given back: nothing is shown in it any more.
bool terminal_gone();

// Async-signal-safe: leaves the alternate screen and puts the terminal's settings back. Does
// its work once; later calls do nothing.
void terminal_restore();

// ---------------------------------------------------------------------------------------------
// Keys (main thread)
// ---------------------------------------------------------------------------------------------

// Decodes the first key of bytes[0 .. length). Returns how many bytes it took, at least 1; 0
// when they begin an escape sequence that bytes still to come may finish, unless final (no
// byte came within ESCAPE_ALONE_MS), when a lone Escape byte is the Escape key. Sequences and
// bytes that stand for no PC key are taken whole with code TERMINAL_NO_KEY. Byte 3 (Ctrl+C)
// is Ctrl+Break; Delete and Ctrl+H are Backspace, as terminals send them for that key.
size_t terminal_decode_key(const uint8_t* bytes, size_t length, bool final, TerminalKey* key);

// Decodes and sends every whole key at the start of bytes[0 .. length) (see the two functions
// above and below), or hands it to an open message box. Returns the bytes used; the rest
// begins a sequence still to be finished.
size_t terminal_feed_keys(const uint8_t* bytes, size_t length, bool final);

// Gives the key layer what the window's callbacks give it for this key: the modifier keys go
// down (left Shift, left Ctrl, left Alt), the key is pressed and released, and the modifiers
// come up again in the opposite order. Does nothing for TERMINAL_NO_KEY.
void terminal_send_key(const TerminalKey& key);

// ---------------------------------------------------------------------------------------------
// Message boxes
// ---------------------------------------------------------------------------------------------

// The record's message_box (any thread): shows the box over the page
// and returns the answer, BOX_RESULT_YES or _NO for a Yes/No box (Y or Enter, N), BOX_RESULT_OK
// for an OK box (Enter or Escape). Boxes asked for at once are shown one after the other. Once
// the terminal is gone, writes caption and text to standard error and returns
// BOX_RESULT_FAILED.
int terminal_message_box(const char* text, const char* caption, unsigned style);

// Key loop: while a box is open, every key goes to it (true), answering it or not; false when
// no box is open.
bool terminal_box_key(const TerminalKey& key);

// The terminal has gone: an open box is answered No (or OK), as if its window were closed.
void terminal_box_abandon();

// Output thread: paints the open box over screen, centred. False when no box is open.
bool terminal_box_paint(TerminalScreen* screen);

// ---------------------------------------------------------------------------------------------
// Cells (capture and output threads)
// ---------------------------------------------------------------------------------------------

// The record's take_page. Called by capture with screen_mutex held:
// keeps a copy of the page when it differs from the last one and wakes the output thread.
void terminal_take_page(const ImageRecord* page);

// Output thread: copies the newest page capture handed over into *page when its count differs
// from *count (0 before the first), and sets *count to it. False when there is nothing newer.
bool terminal_newest_page(TerminalPage* page, uint32_t* count);

// The Unicode code point code page 437 shows for byte c (0, 32 and 255 are blanks).
uint32_t terminal_cp437_unicode(uint8_t c);

// Turns page into cells. A text page's cells are its characters and attribute colours. A
// graphics page is cut into cells of its font's size: a cell of one colour is a blank of that
// colour, a cell of two colours whose pattern is a glyph of the font is that character (the
// pixels of the glyph being the foreground), and any other cell is an upper half block whose
// halves take the commonest colour of the cell's top and bottom half. previous, when not null,
// is the page turned last into *screen: cells whose pixels are unchanged are then kept.
void terminal_page_cells(const TerminalPage& page, const TerminalPage* previous,
                         TerminalScreen* screen);

// ---------------------------------------------------------------------------------------------
// Output (output thread)
// ---------------------------------------------------------------------------------------------

// The index (0-15, ANSI order) of the terminal colour nearest to rgb among the 16 colours the
// PC's palette gives them.
int terminal_nearest_ansi(uint32_t rgb);

// Appends to out the bytes that make a terminal showing *shown show screen, placed at the
// top-left corner, and updates *shown: a cursor move per run of changed cells, colours only
// where they change (24-bit when true_colour, else the nearest of the 16), then the cursor.
// A page of another size than the one shown clears the terminal first.
void terminal_draw(const TerminalScreen& screen, bool true_colour, TerminalShown* shown,
                   std::string* out);

// Appends the one line that asks for a larger terminal (cut to columns).
void terminal_draw_too_small(const TerminalScreen& screen, int32_t columns, std::string* out);
