// screen.h - the emulated screen: images and pages, modes, palettes, fonts and text output,
// and the seam every front end shows it through (capture, the display statements, the
// front-end record).
//
// The program thread owns every image and draws into it. Frame capture reads the visible page
// from another thread; to keep that free of data races, every operation that changes page
// memory or image records holds screen_mutex, and capture holds it while it reads.
//
// A front end (the freeglut window, the text terminal, ...) is one folder above this one that
// fills in a FrontEnd record; start-up picks one record and hands it to the layers below. Nothing
// below the front ends names one of them: capture hands pages or frames to front_end, errors
// show their boxes through it, the key layer reads the lock keys through it, and the process's
// exit gives the screen or terminal back through it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct LockRecord;
struct PlatformKeyState;
struct StringDesc;

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr uint32_t IMAGE_FLAG_OWNS_PALETTE = 1u << 0; // palette freed with the image
constexpr uint32_t IMAGE_FLAG_SCREEN_PAGE = 1u << 1;  // a page of the screen, not a handle's
constexpr uint32_t IMAGE_FLAG_OWNS_PIXELS = 1u << 2;  // pixels freed with the image
constexpr int32_t IMAGE_TABLE_STEP = 4096;     // first records, and records added at each growth
constexpr int32_t FONT_HANDLES = 49;           // handles 0 to 48
constexpr int32_t FONT_MONOSPACE = 16;         // font_flags_table: every glyph one width
constexpr uint32_t TEXT_MEMORY_SIZE = 65536;   // bytes of text_memory
constexpr uint32_t MODE13_MEMORY_SIZE = 64000; // 320 x 200 one-byte pixels
constexpr int32_t FRAME_RING_SLOTS = 64;       // slots 1 to 64; 0 stands for no frame
constexpr int FRAME_RING_CORRUPT_EXIT = 9090;  // exit code when capture finds the ring broken

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// One image: a screen page or an off-screen image.
struct ImageRecord {
    LockRecord* lock;           // lock under which a memory view was handed out, or null
    uint64_t lock_serial;       // serial of that lock; 0 when none
    uint8_t in_use;             // 1 while the index is handed out
    uint8_t is_text;            // 1: pixels hold character cells (char, attribute)
    uint16_t width;             // pixels, or columns for a text page
    uint16_t height;            // pixels, or rows for a text page
    uint8_t bytes_per_pixel;    // 1 palette index, 2 text cell, 4 0xAARRGGBB
    uint8_t bits_per_pixel;     // 1, 2, 4, 8; 16 text; 32
    uint32_t color_mask;        // 2^bits - 1; 1-byte pixels are stored ANDed with it
    uint16_t mode;              // screen mode the image was made for
    int32_t foreground;         // palette index, text attribute colour, or 0xAARRGGBB
    uint32_t background;        // same encoding (text pages 0-7)
    uint32_t draw_color;        // drawing colour when none is given
    int32_t font;               // font handle
    int16_t print_top;          // first row of the print area, 1-based
    int16_t print_bottom;       // last row of the print area, 1-based
    int16_t cursor_column;      // 1-based
    int16_t cursor_row;         // 1-based
    uint8_t cursor_visible;     // text pages: capture draws the blinking cursor
    uint8_t cursor_start;       // first scan line of the cursor, 0-31
    uint8_t cursor_end;         // last scan line of the cursor, 0-31
    uint8_t* pixels;            // width x height x bytes_per_pixel, top row first
    uint32_t flags;             // IMAGE_FLAG_*
    uint32_t* palette;          // 256 entries 0xAARRGGBB; null for 4-byte images
    uint32_t transparent_color; // 0xFFFFFFFF none
    uint8_t no_blend;           // 4-byte images: colours replace pixels
    uint8_t pending_wrap;       // 0 none, 1 deferred wrap, 2 deferred and shown on next line
    uint8_t print_mode;         // 1 fg only, 2 bg only, 3 both
    // Graphics drawing state (kept for the graphics statements; no text operation reads it).
    int32_t viewport[4];        // VIEW clip rectangle: x1, y1, x2, y2 in pixels, inclusive
    int32_t viewport_offset[2]; // origin of VIEW coordinates in pixels: x, y
    float graphics_cursor[2];   // last point referenced: x, y in view coordinates
    uint8_t coordinate_mode;    // 0 pixels, 1 WINDOW with y up, 2 WINDOW SCREEN (y down)
    float window_scale[2];      // WINDOW units to pixels: x, y factors
    float window_offset[2];     // WINDOW units to pixels: x, y offsets
    float window_rect[4];       // WINDOW rectangle x1, y1, x2, y2 in its own units
    double turn_angle;          // DRAW's turn angle in degrees
    double turn_scale;          // DRAW's scale factor
};

// The page lock: a recursive mutex whose last unlock wakes a capture sleeping until it is free
// (runtime_wake), so that capture waits for a long PRINT without spinning. Used as any mutex
// (std::lock_guard<ScreenMutex>); only its own operations touch its fields.
struct ScreenMutex {
    std::recursive_mutex mutex;      // the lock itself
    int32_t depth = 0;               // the owner's nesting depth; changed only under mutex
    std::atomic<int32_t> waiting{0}; // captures asleep until the lock is free (capture writes)
    void lock();
    bool try_lock();
    void unlock();
};

// One captured frame. frame_ring has one producer (capture, on the housekeeping or the program
// thread) and one consumer (the front end's thread). The producer writes a slot whole and then
// publishes it with a release store of latest_frame; the consumer reads latest_frame with
// acquire.
struct DisplayFrame {
    uint32_t* pixels;           // width x height 0xAARRGGBB, top row first; null when free
    int32_t width;              // pixels
    int32_t height;             // pixels
    int32_t byte_size;          // width x height x 4
    std::atomic<uint8_t> seen;  // front end: a newer frame exists; capture may reuse
    std::atomic<uint8_t> drawn; // front end: this frame has been drawn
};

// One character cell of the visible page, as a front end that shows or reads characters takes it.
struct ScreenCell {
    uint32_t character;  // Unicode code point
    uint32_t foreground; // 0xRRGGBB
    uint32_t background; // 0xRRGGBB
    uint8_t blink;       // 1: the character blinks (text page attribute bit 7)
};

// The visible page as capture last saw it: enough to rebuild its cells on another thread.
struct PageCopy {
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
struct PageCells {
    int32_t columns;               // cells a row
    int32_t rows;                  // rows of cells
    std::vector<ScreenCell> cells; // columns x rows
    bool cursor_shown;             // the cursor stands at the cursor cell
    int32_t cursor_column;         // 0-based
    int32_t cursor_row;
};

// What screen readers were last told of a page (screen_page_news): its rows as read, and the
// rows that keep changing while nothing else does (a countdown), which are never news.
struct PageNews {
    std::vector<std::string> rows; // each row's text as last read; empty before the first read
    std::vector<uint8_t> ticking; // 1 for a row that changed alone and has changed every read since
};

// One front end: what shows the screen to the player and takes the player's keys. A front end
// is a folder above the screen's that defines one constant FrontEnd and calls nothing of
// start-up; start-up (process/) chooses one record in one place and installs it: front_end
// below, runtime_message_box, the key layer's lock-key reader and the exit hook from its fields.
//
// Threads: prepare and run are called on the main thread, once each, in that order; take_page
// and frame_published on the thread that captures (housekeeping, or the program thread while
// display is on request), never on two at once; message_box on any thread, possibly while
// another thread is inside take_page; lock_keys on the main thread at start-up and on the
// housekeeping thread afterwards; give_back on whichever thread ends the process, or inside a
// signal handler.
//
// Keys: the front end turns its own key events into PC key codes (a character 1 to 255, or an
// extended scan code times 256 from the key layer's table, KEY_UP ... KEY_F[]) and hands them
// to key_press and key_release from its own thread; Pause and Ctrl+Break as KEY_PAUSE and
// KEY_BREAK. A request to close (a window's close button, a terminal that hangs up) sets bit 0
// of close_requested and calls runtime_wake; the process then ends from the housekeeping thread.
struct FrontEnd {
    // Main thread, first in the process, before runtime_init and before any other thread exists:
    // what must be set up while no thread reads it (the environment). Null for nothing.
    void (*prepare)();
    // Capture, with screen_mutex held: the visible page, every capture turn, for a front end
    // that shows pages itself (it copies what it needs; the page is not its after the return).
    // Null: capture makes 32-bit frames of the page in frame_ring instead.
    void (*take_page)(const ImageRecord* page);
    // Capture, right after a new frame became latest_frame (release-published): wakes the front
    // end to draw it. Cheap and never blocks. Null when take_page is set.
    void (*frame_published)();
    // Main thread, the last step of start-up once the runtime's threads run: the front end's
    // own loop (events, keys, drawing) for good. Never returns; fatal trouble ends the process
    // through platform_exit.
    void (*run)(int argc, char** argv);
    // Any thread: a modal message box (text may hold line feeds; style BOX_OK or BOX_YESNO, with
    // BOX_SYSTEMMODAL), returning BOX_RESULT_*; BOX_RESULT_FAILED when none can be shown, after
    // writing caption and text to standard error. Returns only once the player answered.
    int (*message_box)(const char* text, const char* caption, unsigned style);
    // The lock toggles and held modifier keys of the keyboard the player sits at; all off when
    // they cannot be known. Quick enough to run every 32 ms.
    void (*lock_keys)(PlatformKeyState* out);
    // Async-signal-safe, runs first in platform_exit (any thread) and from fatal signals: gives
    // back what run took (a terminal's settings and screen). Does nothing when run never took
    // it, and nothing on a second call. Null for nothing to give back.
    void (*give_back)();
};

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// The front end start-up chose. Written once on the main thread before the worker threads
// start (so they see it without a lock); read by capture. Null in tests that present nothing:
// capture then makes frames and tells no one.
extern const FrontEnd* front_end;

// The capture hand-over flags. Each goes more than one way; the handshakes are described at
// frame_capture, frame_display and frame_pause_capture.
// 1 automatic display (the housekeeping thread captures), 0 on request (the program thread
// captures), -1 switching to on request. Starts 1. Written by the program thread (the display
// statements, END) and by capture (-1 to 0); read by housekeeping and frame_pause_capture.
extern std::atomic<int32_t> auto_display;
// 0 capture runs, 1 pause asked, 2 pause granted. The program thread asks (0 to 1) and ends
// the pause (to 0); capture grants it (1 to 2).
extern std::atomic<int32_t> capture_pause;
// 1: the newest frame may be the next one's base. Capture sets it when it publishes and clears
// it after a skipped frame; screen modes clear it when they rebuild pages. Read by capture.
extern std::atomic<int32_t> previous_frame_valid;

extern DisplayFrame frame_ring[FRAME_RING_SLOTS + 1]; // index 0 unused; zero at start-up
// Newest published slot (0 none) and oldest slot holding memory (0 none yet). Capture writes
// both; the front end reads them.
extern std::atomic<int32_t> latest_frame;
extern std::atomic<int32_t> oldest_frame;
// Capture turns of the housekeeping thread (it writes, capture reads): bit 3 is the text blink.
extern std::atomic<int32_t> capture_ticks;
extern std::atomic<int32_t> capture_done; // capture sets it at every end; tests read it

extern ScreenMutex screen_mutex; // held while pages or image records change or are read

extern ImageRecord* image_table;           // indexed by image index; moves when it grows
extern int32_t image_table_capacity;       // records in image_table
extern int32_t image_count;                // indexes ever handed out
extern int32_t* free_image_stack;          // released indexes, most recent on top
extern int32_t free_image_count;           // entries on free_image_stack
extern int32_t free_image_capacity;        // entries free_image_stack can hold
extern int32_t* page_list;                 // page number -> image index; 0 not made
extern int32_t page_list_length;           // entries in page_list
extern int32_t dest_image;                 // image index that output statements write to
extern int32_t source_image;               // image index read-back statements read
extern std::atomic<int32_t> display_image; // visible page; read by frame capture
extern int32_t active_page;                // page number that output goes to

extern uint8_t text_memory[TEXT_MEMORY_SIZE];     // cells of the first text pages
extern uint8_t mode13_memory[MODE13_MEMORY_SIZE]; // page 0 of mode 13
extern int32_t auto_screen;      // 1 while the start-up screen is unchanged by the program
extern int32_t screen_is_image;  // page 0 is an image the program handed over
extern int32_t width_request[3]; // columns, rows, font for the next text screen; -1 none

extern uint32_t palette_256[256];    // the VGA default palette, 0xAARRGGBB, opaque
extern uint32_t palette_ega64[64];   // the 64 EGA colours, opaque
extern uint32_t mono_colors[2][9];   // mode 10 blink phases, by the palette's entries 4 to 7
extern uint8_t font_8x8[256 * 64];   // 8 x 8 glyphs, one byte per pixel, 0 or 255
extern uint8_t font_8x16[256 * 128]; // 8 x 16 glyphs, same layout
extern int32_t font_width_table[FONT_HANDLES];  // cell width in pixels; 0 for unused handles
extern int32_t font_height_table[FONT_HANDLES]; // cell height in pixels; 0 for unused handles
extern int32_t font_flags_table[FONT_HANDLES];  // FONT_MONOSPACE for the built-in handles

// ---------------------------------------------------------------------------------------------
// Images and pages
// ---------------------------------------------------------------------------------------------
//
// An image index names a record of image_table; programs name an image by the negative of its
// index (a handle) and a page by its number. Operations that change records or pixels take
// screen_mutex themselves.

// Allocates the table, its free stack and a one-entry page list, all zero. Safe to call again:
// earlier tables are dropped (pixels of images still in them are not freed). Critical error
// 502 when memory is out.
void image_table_init();

// Start-up: makes the table (image_table_init) when there is none, then zeroes every record of
// it; the counts and lists stay as they are.
void image_table_clear();

// Start-up: takes indexes 0 and 1 and marks them not in use, so that a 0 in page_list means
// "no page" and the handle -1 never names an image.
void image_startup_reserve();

// The record of an index; null outside the table. The pointer is valid until the table grows
// (the next image_alloc_slot).
ImageRecord* image_record(int32_t index);

// The record of dest_image, the image output statements write to.
inline ImageRecord* image_dest_record() {
    return &image_table[dest_image];
}

// A free index, marked in use with a zeroed record; the most recently released first. May move
// image_table (critical error 502 or 503 when it cannot grow).
int32_t image_alloc_slot();

// Zeroes the record and puts the index on the free stack. Pixels and palette are the caller's
// to free first. Returns 0 when the index is not in use.
int image_release_slot(int32_t index);

// A new record of width x height for mode over pixels (which the caller owns and fills), with
// the mode's defaults and a default palette. 0 when a size is below 1 or beyond 65,535, or
// memory is out.
int32_t image_init_record(uint8_t* pixels, int32_t width, int32_t height, int32_t mode);

// As image_init_record, with pixel memory of its own, cleared (blank cells on text images).
int32_t image_create(int32_t width, int32_t height, int32_t mode);

// Gives the image at index font handle font and puts its cursor and print area back to the
// start; nothing for an index outside the table.
void image_set_font(int32_t font, int32_t index);

// The image index of page number page, made on demand as a copy of page 0's shape with the
// default colours, drawing with page 0's palette. 0 after error 5 for a negative page, or error
// 7 when it cannot be made.
int32_t image_page(int32_t page);

// _DEST and _SOURCE: output, or read-back, goes to the page (number >= 0) or image (negative
// handle) named; error 258 for a handle that names no image. Nothing while an error is
// pending.
void image_set_dest(int32_t handle);
void image_set_source(int32_t handle);

int32_t image_dest_handle();    // _DEST: the handle of dest_image
int32_t image_display_handle(); // _DISPLAY: the handle of the visible page

// _WIDTH: the width of dest_image (given 0), or of the page or image handle names (0 after
// error 258 for a handle naming no image). Pixels, or columns of a text image.
int32_t image_width(int32_t handle, int given);

// _NEWIMAGE: a new image of width x height in mode (mode_given 1) or in dest_image's mode and
// look; returns its handle, -1 when memory is out, 0 after error 5 for a size below 1 or an
// unknown mode. Nothing while an error is pending.
int32_t image_new(int32_t width, int32_t height, int32_t mode, int mode_given);

// _FREEIMAGE: frees the image handle names (given 1) or dest_image; error 5 for a
// non-negative handle or a screen page, 258 for a handle naming no image. A freed destination
// or source falls back to the visible page. Nothing while an error is pending.
void image_free(int32_t handle, int given);

// Stores colour at pixel (x, y) of dest_image, which the caller has checked is inside it.
void image_write_pixel(int32_t x, int32_t y, uint32_t colour);

// Fills the inclusive rectangle (x1, y1)-(x2, y2) of dest_image with colour; the caller has
// clipped it to the image.
void image_fill_rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);

// Text rows and columns of the image's grid: cells of a text image, whole font cells of a
// graphics image.
int32_t image_text_rows(const ImageRecord* image);
int32_t image_text_columns(const ImageRecord* image);

// True when handle is a negative handle naming an image in use (never INT32_MIN, whose
// negation does not exist).
int image_handle_valid(int32_t handle);

// Frees the pixels and palette the image owns, then its index; nothing for an index not in use.
void image_discard(int32_t index);

// Makes page_list at least length entries long, new entries 0; 0 when memory is out.
int image_page_list_grow(int32_t length);

// Sets count text cells (character, attribute byte pairs) at cells to blanks of attribute.
void text_fill_blank(uint8_t* cells, size_t count, uint8_t attribute);

// Foreground, background and drawing colour of image back to its mode's defaults.
void image_reset_colors(ImageRecord* image);

// ---------------------------------------------------------------------------------------------
// Screen modes
// ---------------------------------------------------------------------------------------------

// SCREEN mode, colour_switch, active, visual; given holds a bit for each argument present
// (1 mode, 2 colour switch, 4 active page, 8 visual page; an active page alone is also the
// visual one). A new mode, a negative image handle to show as page 0, or a pending WIDTH
// request rebuilds every page; the page arguments choose the output and visible pages (made on
// demand). Error 5 for an unknown mode, a negative page or another screen page as page 0, 258
// for a handle naming no image. The colour switch is accepted and ignored. Nothing while an
// error is pending.
void screen_set_mode(int32_t mode, int32_t colour_switch, int32_t active, int32_t visual,
                     int32_t given);

// WIDTH device, columns, rows; given holds 1 for columns and 2 for rows. On the screen (device
// 0) a new grid rebuilds the screen in text or changes a graphics page's font; on the printer
// (device 2) only the line width is kept. Error 5 for values outside 1 to 255 or a grid the
// mode cannot show. Nothing while an error is pending.
void screen_width(int32_t device, int32_t columns, int32_t rows, int32_t given);

// Gives the record at index its mode's defaults again, keeping the index, size, pixel memory,
// palette memory, flags and lock.
void image_reinit_record(int32_t index);

// ---------------------------------------------------------------------------------------------
// Capture and display: the visible page handed to the front end
// ---------------------------------------------------------------------------------------------

void frame_ring_reset(); // at start-up: every slot free

// The slot after slot in the ring (FRAME_RING_SLOTS is followed by 1).
inline int32_t frame_ring_next(int32_t slot) {
    return slot >= FRAME_RING_SLOTS ? 1 : slot + 1;
}

// The front end's side of the ring (or a test's or benchmark's playing it): marks every slot
// from oldest_frame up to, not including, latest as seen, so that capture may free or reuse
// them. The slot being drawn is latest or newer, so it is never among them.
void frame_ring_mark_seen_before(int32_t latest);

// Hands display_image to front_end->take_page, or captures it into a new frame of frame_ring
// when it changed (or always, for 4-byte pages) and tells front_end->frame_published; grants a
// requested capture pause, ends a switch to display on request and sets capture_done. Runs on
// the housekeeping thread, or on the program thread while display is on request; never on both
// at once. Holds screen_mutex while it reads the page, waiting for it (asleep) while the
// program thread holds it, unless a pause is asked for meanwhile.
void frame_capture();
// The text cursor's scan lines for start line s and end line e in a cell fh lines high:
// first to last, 0 at the top. False when that shape draws nothing.
bool frame_cursor_lines(int32_t s, int32_t e, int32_t fh, int32_t* first, int32_t* last);

// The display-now statement (program thread): from automatic display switches to display on
// request (the housekeeping thread's next capture shows the current page); on request captures
// at once.
void frame_display();
// Back to automatic display (program thread): the housekeeping thread captures again from its
// next turn.
void frame_auto_display();

// Program thread side of the capture_pause handshake around structural screen changes:
// frame_pause_capture returns once capture has granted a pause (at once while the program
// displays on request, before housekeeping starts, or once the process is ending); call it
// without holding screen_mutex. frame_resume_capture lets capture run again.
void frame_pause_capture();
void frame_resume_capture();

// ---------------------------------------------------------------------------------------------
// The visible page as characters (page_cells.cpp, page_news.cpp), for front ends that show or
// read text
// ---------------------------------------------------------------------------------------------

// Called with screen_mutex held (by capture: in take_page, or in frame_published while
// display_image is the page just captured): copies page, with its palette and its text cursor,
// into *copy unless *copy holds it already. True when *copy changed.
bool screen_copy_page(const ImageRecord* page, PageCopy* copy);

// The Unicode code point code page 437 shows for byte c (0, 32 and 255 are blanks).
uint32_t screen_cp437_unicode(uint8_t c);

// Turns page into cells. A text page's cells are its characters and attribute colours. A
// graphics page is cut into cells of its font's size: a cell of one colour is a blank of that
// colour, a cell of two colours whose pattern is a glyph of the font is that character (the
// pixels of the glyph being the foreground), and any other cell is an upper half block whose
// halves take the commonest colour of the cell's top and bottom half. previous, when not null,
// is the page turned last into *cells: cells whose pixels are unchanged are then kept. Keeps
// the glyphs of the font it read last: one thread of the process calls it (the terminal's
// output thread, the browser front end's worker).
void screen_page_cells(const PageCopy& page, const PageCopy* previous, PageCells* cells);

// Appends code point c (below U+10000, as every cell's character is) to out as UTF-8.
void screen_append_utf8(uint32_t c, std::string* out);

// A row of cells as text for reading aloud (UTF-8): block and box-drawing characters and half
// blocks are blanks, runs of blanks one blank, none at either end.
std::string screen_row_text(const PageCells& cells, int32_t row);

// What of the page is news since news was last updated from it, as lines of text joined by
// line feeds ("" for nothing), and news updated. The first read and a page of another shape
// give every row that is not blank. Otherwise only rows that changed count: a row that changed
// while no other row did (the rows known to tick aside) is no news, and becomes known to tick
// for as long as it changes at every read; when more rows changed, the changed ones that do not
// tick and hold a text not on the page before (a line that moved up with the scroll is none)
// are the news, top to bottom.
std::string screen_page_news(const PageCells& cells, PageNews* news);

// ---------------------------------------------------------------------------------------------
// Palettes and fonts
// ---------------------------------------------------------------------------------------------

// At start-up: the metrics of the built-in font handles; every other handle stays 0.
void font_init_metrics();

// At start-up: palette_256, palette_ega64 and mono_colors from the ROM tables.
void palette_init();

// At start-up: both glyph tables expanded from the ROM bit rows.
void font_init_glyphs();

// Fills the palette of the image at index with its mode's defaults; entries the mode does not
// set keep their value.
void image_default_palette(int32_t index);

// The first glyph row of character c in font handle font (one byte per pixel, 8 per row).
// Handles that are not built in draw with the 8 x 16 glyphs; never null.
const uint8_t* font_glyph(int32_t font, int32_t c);

// The cell width and height of font handle font in pixels; 1 for a handle outside the table or
// not loaded, so that a grid can always be divided by them.
int32_t font_cell_width(int32_t font);
int32_t font_cell_height(int32_t font);

// ---------------------------------------------------------------------------------------------
// Text output (dest_image; nothing on an image smaller than one cell)
// ---------------------------------------------------------------------------------------------

// PRINT: every byte of s at the cursor, control characters acting; newline 1 ends the line.
// s is only read and not freed; no string memory moves. Nothing while an error is pending.
void text_print_string(StringDesc* s, int32_t newline);

// Starts a new line first when s would run past the right edge from the cursor. Reads s only;
// works even while an error is pending.
void text_make_fit(StringDesc* s);

// Draws character c (taken modulo 256) at the cursor without moving the cursor.
void text_draw_char(int32_t c);

// Moves the cursor to column 1 of the next row, scrolling the print area when it leaves it.
void text_newline();

// _PRINTWIDTH: the width in pixels of s in the font of dest_image (given 0), or of the page or
// image handle names (error 258 for a handle naming no image); 0 after error 5 on a text image.
int32_t text_print_width(StringDesc* s, int32_t handle, int32_t given);

// VIEW PRINT top TO bottom: the scrolling area becomes those rows (given 1) or the whole page;
// the cursor goes to column 1 of its top row. Error 5 for rows outside the page or
// top > bottom. Nothing while an error is pending.
void text_view_print(int32_t top, int32_t bottom, int32_t given);

// PRINT USING tmpl; values: the count numbers laid out by the template, printed through the
// text engine with a line end when newline is 1. Builds the text from a copy of tmpl (consuming
// tmpl when it is a temporary); what was built before an error is still printed. Nothing while
// an error is pending. String memory may move.
void runtime_print_using(StringDesc* tmpl, const float* values, int32_t count, int newline);

// ---------------------------------------------------------------------------------------------
// Cursor, clearing and colour (dest_image)
// ---------------------------------------------------------------------------------------------

// CLS type, fill: without a type (given bit 1) clears the print area and bottom row of a text
// page, or a whole graphics page; type 0 the whole page, 1 a graphics page's viewport, 2 the
// text print area. Fills with fill (bit 2, else the background) and puts the cursor at the top
// of the print area. Error 5 for a type outside 0 to 2 or a fill beyond the mode's colours.
// Nothing while an error is pending.
void screen_clear(int32_t type, uint32_t fill, int32_t given);

// LOCATE row, column, visible, start, end (given bits 1, 2, 4, 8, 16): places the cursor and
// sets its visibility and shape. Error 5 for a value outside the page or range, before
// anything changes. On the untouched start-up screen a row below the print area widens the
// screen to 80 x 50 first. Nothing while an error is pending.
void text_locate(int32_t row, int32_t column, int32_t visible, int32_t start, int32_t end,
                 int32_t given);

// COLOR foreground, background, border (given bits 1, 2, 4) by the rules of the mode of
// dest_image. Every argument is checked before anything changes (error 5). Nothing while an
// error is pending.
void screen_color(uint32_t foreground, uint32_t background, uint32_t border, int32_t given);

// The colours of dest_image back to its mode's defaults; draw_color follows the foreground.
void image_default_colors();

// PCOPY: copies every pixel byte of source onto destination (each a page number, made when
// missing, or a negative image handle); colours, palette and cursor stay. Error 5 for a handle
// naming no image, images of different shapes, or a source with more colours than the
// destination. Nothing while an error is pending.
void image_copy_page(int32_t source, int32_t destination);

// CSRLIN: the row the next character goes to, counting a deferred wrap as done.
int32_t text_cursor_row();

// POS: the column the next character goes to.
int32_t text_cursor_column();

// The 0-based cell a text page's cursor is shown in: a deferred wrap that is shown
// (pending_wrap 2) puts it at the start of the next row, except on the last row.
void text_cursor_shown_cell(const ImageRecord* page, int32_t* column, int32_t* row);
