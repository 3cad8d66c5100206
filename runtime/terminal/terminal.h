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

#include "runtime/input/input.h"
#include "runtime/screen/screen.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

// A lone Escape byte is the Escape key when nothing follows it within this time, unless
// ESCDELAY (milliseconds, as curses programs read it) says otherwise.
constexpr int ESCAPE_ALONE_MS = 50;
constexpr const char* ESCAPE_DELAY_VARIABLE = "ESCDELAY";
// Returned by terminal_decode_key for a key the terminal sent that no PC key stands for.
constexpr int32_t TERMINAL_NO_KEY = 0;
// Codes terminal_decode_key gives for what is no key of the program: the start and end of a
// pasted block (bracketed paste), and Ctrl+Z, which suspends the game as in every terminal
// program.
constexpr int32_t TERMINAL_PASTE_START = -1;
constexpr int32_t TERMINAL_PASTE_END = -2;
constexpr int32_t TERMINAL_SUSPEND = -3;

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// One key as the terminal reported it, in the terms of the window's callbacks.
struct TerminalKey {
    int32_t code;        // key code for key_press; TERMINAL_NO_KEY for bytes that stand for none;
                         // TERMINAL_PASTE_START, _END or TERMINAL_SUSPEND
    int modifiers;       // KEY_MOD_* bits: the modifier keys held down around it
    bool pasted = false; // part of a pasted block (set by terminal_feed_keys)
};

// The keys decoded but not yet given to the program. A pasted block is given one key at a
// time, each once the program has taken the one before, and the key after a pasted Enter only
// once the program waits for a key again; typed keys wait behind it.
struct TerminalInput {
    bool pasting;                    // between the start and the end of a pasted block
    std::deque<TerminalKey> waiting; // oldest first
    bool dropping;                   // keys other than Ctrl+C and Ctrl+Z are dropped
    KeyPasteGate gate;               // where the pasted keys given stand
};

// How colours are written.
enum class TerminalColours {
    none,        // NO_COLOR: the terminal's own colours, bright text as bold
    basic,       // the 16 (or 8, bright as bold) colours of the terminal
    true_colour, // 24-bit colours (COLORTERM truecolor or 24bit)
};

// The escape sequences of the terminal: terminfo's where it has them, else xterm's.
struct TerminalCodes {
    std::string take;       // alternate screen, no wrap at the right edge, cursor hidden
    std::string give_back;  // the opposite of take, main screen last
    std::string clear;      // default colours and a clear screen
    std::string reset;      // every attribute off, default colours
    std::string cursor_on;  // shows the cursor
    std::string cursor_off; // hides it
    std::string move;       // terminfo's cup (row %p1, column %p2, from 0); empty: xterm's
    std::string bold;       // bright text without colours
    std::string blink;      // blinking on (only reset turns it off)
    std::string foreground; // terminfo's setaf; empty: the ANSI SGR numbers
    std::string background; // terminfo's setab
    int colours;            // colours setaf takes: 8, 16 or more
    TerminalColours colour_mode;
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
    int32_t columns;               // of the page drawn last; 0 after a clear
    int32_t rows;                  // of the page drawn last
    std::vector<ScreenCell> cells; // as written
    bool pen_known;                // the colours below are the terminal's current ones
    ScreenCell pen;                // foreground, background and blink in effect
    bool bold;                     // bold is on (bright text without colours)
    bool cursor_shown;             // as last written
    int32_t cursor_column;         // 0-based, as last written
    int32_t cursor_row;            // 0-based, as last written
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

// The record's prepare, before runtime_init and before any other thread: SIGFPE is blocked
// for the threads to come (the program thread takes it back for itself).
void terminal_prepare();

// Start-up's last step (the record's run): reads the terminal's escape sequences (a terminal
// that cannot place the cursor ends the process with code 1 and one line), raw mode, the
// alternate screen, bracketed paste, the signal handlers and the output thread, then the key
// loop on the calling thread for good. Every way out of the process (END, Ctrl+C, a lost
// terminal, every signal whose default action ends a process) gives the terminal back as it
// was found; a stop (Ctrl+Z, SIGTSTP) gives it back until the game goes on. The arguments are
// not used.
[[noreturn]] void terminal_open(int argc, char** argv);

// Ctrl+Z: gives the terminal back and stops the process as SIGTSTP does; the terminal is taken
// again when it goes on. Does nothing before terminal_open, or when stops were ignored.
void terminal_suspend();

// True once the terminal has gone away or been given back: nothing is shown in it any more.
bool terminal_gone();

// The record's give_back. Async-signal-safe, and bounded in time even when the terminal reads
// nothing: puts the terminal's settings back first, then leaves the cursor at the start of the
// line after the page and the alternate screen, shows the cursor and ends bracketed paste. A
// sequence that cannot be written within a fraction of a second is written again after the
// output not yet read is dropped. Counts as done only once the sequence went out whole: a
// later call tries again. Nothing to give back before terminal_open took the terminal.
void terminal_restore();

// The milliseconds a lone Escape byte waits for the rest of a sequence: value (ESCDELAY) when
// it is a whole number from 0 to 10000, else ESCAPE_ALONE_MS.
int terminal_escape_delay(const char* value);

// The escape sequences for the terminal named term (TERM), with colours as no_color (NO_COLOR)
// and colorterm (COLORTERM) ask: terminfo's where the terminal has an entry, else xterm's.
// Colours are terminfo's (none below 8, or without setaf and setab); NO_COLOR turns them off;
// COLORTERM truecolor or 24bit makes them 24-bit only where the terminal has colours and is not
// GNU screen's (term "screen", "screen-<name>" or "screen.<name>"), which drops 24-bit colours.
// False, with *codes untouched, when term is unset, empty, "dumb" or a terminal terminfo says
// cannot place the cursor.
bool terminal_read_codes(const char* term, const char* no_color, const char* colorterm,
                         TerminalCodes* codes);

// xterm's sequences, 16 colours.
TerminalCodes terminal_xterm_codes();

// A terminfo string with parameters (cup, setaf) expanded with its first two, delays left out.
// Output thread only (after terminal_read_codes).
std::string terminal_expand(const std::string& capability_text, int first, int second);

// ---------------------------------------------------------------------------------------------
// Keys (main thread)
// ---------------------------------------------------------------------------------------------

// Decodes the first key of bytes[0 .. length). Returns how many bytes it took, at least 1; 0
// when they begin an escape sequence that bytes still to come may finish, unless final (no
// byte came within the Escape delay), when a lone Escape byte is the Escape key. Sequences and
// bytes that stand for no PC key (mouse reports among them) are taken whole with code
// TERMINAL_NO_KEY. Byte 3 (Ctrl+C) is Ctrl+Break, byte 26 (Ctrl+Z) TERMINAL_SUSPEND; Delete
// and Ctrl+H are Backspace, as terminals send them for that key; CR and line feed are both
// Enter (13), never Ctrl+Enter.
size_t terminal_decode_key(const uint8_t* bytes, size_t length, bool final, TerminalKey* key);

// Decodes every whole key at the start of bytes[0 .. length) into input's waiting keys, then
// passes them on (terminal_pass_keys). Returns the bytes used; the rest begins a sequence
// still to be finished. Keys inside a bracketed paste are pasted; so are an Enter and the keys
// after it that came in the same bytes, a paste of a terminal that does not bracket pastes.
size_t terminal_feed_keys(const uint8_t* bytes, size_t length, bool final, TerminalInput* input);

// Gives input's waiting keys to an open message box or the program (terminal_send_key): typed
// keys at once, a pasted key only once the program has taken every key event of the one
// before it (or, for a program that reads only the BIOS buffer, that buffer is empty). The key
// after a pasted Enter, pasted or typed, waits further until the program, having taken the
// Enter, waits for a key or for time again (key_program_waits moved), or PASTE_PROMPT_WAIT_MS
// passed without that: a program that empties the key buffers before its next prompt would
// take it meanwhile. Ctrl+C goes at once, past a waiting paste; Ctrl+Z suspends the game.
// While input->dropping, every other key is dropped. True when keys still wait.
bool terminal_pass_keys(TerminalInput* input);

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

// The terminal has gone, or the game is to end: an open box is answered No (or OK), as if its
// window were closed. Async-signal-safe.
void terminal_box_abandon();

// Output thread: paints the open box over screen, centred. False when no box is open.
bool terminal_box_paint(PageCells* screen);

// ---------------------------------------------------------------------------------------------
// Cells (capture and output threads)
// ---------------------------------------------------------------------------------------------

// The record's take_page. Called by capture with screen_mutex held:
// keeps a copy of the page when it differs from the last one and wakes the output thread.
void terminal_take_page(const ImageRecord* page);

// Output thread: copies the newest page capture handed over into *page when its count differs
// from *count (0 before the first), and sets *count to it. False when there is nothing newer.
bool terminal_newest_page(PageCopy* page, uint32_t* count);

// ---------------------------------------------------------------------------------------------
// Output (output thread)
// ---------------------------------------------------------------------------------------------

// The index (0-15, ANSI order) of the terminal colour nearest to rgb among the 16 colours the
// PC's palette gives them.
int terminal_nearest_ansi(uint32_t rgb);

// Appends to out the bytes that make a terminal showing *shown show screen, placed at the
// top-left corner, and updates *shown: a cursor move per run of changed cells, colours only
// where they change (as codes.colour_mode says: 24-bit, the nearest of the 16, or none with
// bright text bold), then the cursor, moved back to its cell after any cell was written.
// A page of another size than the one shown clears the terminal first.
void terminal_draw(const PageCells& screen, const TerminalCodes& codes, TerminalShown* shown,
                   std::string* out);

// True when a terminal of columns x rows holds the screen; a size of 0 x 0 (unknown) does.
bool terminal_fits(const PageCells& screen, int32_t columns, int32_t rows);

// Appends the one line that asks for a larger terminal (cut to columns).
void terminal_draw_too_small(const PageCells& screen, int32_t columns, const TerminalCodes& codes,
                             std::string* out);

// Appends what gives the terminal back once a page of page_rows rows was shown: the cursor at
// the start of the line after the page (where the shell goes on when the terminal has no
// alternate screen), then codes.give_back.
void terminal_give_back_text(const TerminalCodes& codes, int32_t page_rows, std::string* out);
