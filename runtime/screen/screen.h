// screen.h - the emulated screen: images and pages, modes, palettes, fonts and text output.
//
// The program thread owns every image and draws into it. Frame capture reads the visible page
// from another thread; to keep that free of data races, every operation that changes page
// memory or image records holds screen_mutex, and capture holds it while it reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

struct LockRecord;
struct StringDesc;

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr uint32_t IMAGE_FLAG_OWNS_PALETTE = 1u << 0;
constexpr uint32_t IMAGE_FLAG_SCREEN_PAGE = 1u << 1;
constexpr uint32_t IMAGE_FLAG_OWNS_PIXELS = 1u << 2;
constexpr int32_t IMAGE_TABLE_STEP = 4096;
constexpr int32_t FONT_HANDLES = 49;  // handles 0 to 48
constexpr int32_t FONT_MONOSPACE = 16;
constexpr uint32_t TEXT_MEMORY_SIZE = 65536;
constexpr uint32_t MODE13_MEMORY_SIZE = 64000;

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// One image: a screen page or an off-screen image.
struct ImageRecord {
    LockRecord* lock;          // lock under which a memory view was handed out, or null
    uint64_t lock_serial;      // serial of that lock; 0 when none
    uint8_t in_use;            // 1 while the index is handed out
    uint8_t is_text;           // 1: pixels hold character cells (char, attribute)
    uint16_t width;            // pixels, or columns for a text page
    uint16_t height;           // pixels, or rows for a text page
    uint8_t bytes_per_pixel;   // 1 palette index, 2 text cell, 4 0xAARRGGBB
    uint8_t bits_per_pixel;    // 1, 2, 4, 8; 16 text; 32
    uint32_t color_mask;       // 2^bits - 1; 1-byte pixels are stored ANDed with it
    uint16_t mode;             // screen mode the image was made for
    int32_t foreground;        // palette index, text attribute colour, or 0xAARRGGBB
    uint32_t background;       // same encoding (text pages 0-7)
    uint32_t draw_color;       // drawing colour when none is given
    int32_t font;              // font handle
    int16_t print_top;         // first row of the print area, 1-based
    int16_t print_bottom;      // last row of the print area, 1-based
    int16_t cursor_column;     // 1-based
    int16_t cursor_row;        // 1-based
    uint8_t cursor_visible;    // text pages: capture draws the blinking cursor
    uint8_t cursor_start;      // first scan line of the cursor, 0-31
    uint8_t cursor_end;        // last scan line of the cursor, 0-31
    uint8_t* pixels;           // width x height x bytes_per_pixel, top row first
    uint32_t flags;            // IMAGE_FLAG_*
    uint32_t* palette;         // 256 entries 0xAARRGGBB; null for 4-byte images
    uint32_t transparent_color;  // 0xFFFFFFFF none
    uint8_t no_blend;          // 4-byte images: colours replace pixels
    uint8_t pending_wrap;      // 0 none, 1 deferred wrap, 2 deferred and shown on next line
    uint8_t print_mode;        // 1 fg only, 2 bg only, 3 both
    int32_t viewport[4];       // drawing state from here on
    int32_t viewport_offset[2];
    float graphics_cursor[2];
    uint8_t coordinate_mode;
    float window_scale[2];
    float window_offset[2];
    float window_rect[4];
    double turn_angle;
    double turn_scale;
};

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

extern std::recursive_mutex screen_mutex;  // held while pages or image records change or are read

extern ImageRecord* image_table;      // indexed by image index; moves when it grows
extern int32_t image_table_capacity;  // records in image_table
extern int32_t image_count;           // indexes ever handed out
extern int32_t* free_image_stack;
extern int32_t free_image_count;
extern int32_t free_image_capacity;
extern int32_t* page_list;            // page number -> image index; 0 not made
extern int32_t page_list_length;
extern int32_t dest_image;            // image index that output statements write to
extern int32_t source_image;          // image index read-back statements read
extern std::atomic<int32_t> display_image;  // visible page; read by frame capture
// When set, frame capture hands the visible page to it, with screen_mutex held, instead of
// making a frame: another presentation than the window shows the screen. Set by start-up
// before the worker threads start, never changed afterwards.
extern void (*screen_page_presenter)(const ImageRecord* page);
extern int32_t active_page;

extern uint8_t text_memory[TEXT_MEMORY_SIZE];      // cells of the first text pages
extern uint8_t mode13_memory[MODE13_MEMORY_SIZE];  // page 0 of mode 13
extern int32_t auto_screen;       // 1 while the start-up screen is unchanged by the program
extern int32_t screen_is_image;   // page 0 is an image the program handed over
extern int32_t width_request[3];  // columns, rows, font for the next text screen; -1 none

extern uint32_t palette_256[256];
extern uint32_t palette_ega64[64];
extern uint32_t mono_colors[2][9];
extern uint8_t font_8x8[256 * 64];    // one byte per pixel, 0 or 255
extern uint8_t font_8x16[256 * 128];
extern int32_t font_width_table[FONT_HANDLES];
extern int32_t font_height_table[FONT_HANDLES];
extern int32_t font_flags_table[FONT_HANDLES];

// Constant tables taken from a VGA BIOS image by tools/extract_rom_tables (generated source).
extern const uint8_t rom_font_8x8[256 * 8];    // CGA 8x8 code page 437, one byte per row, bit 7 left
extern const uint8_t rom_font_8x16[256 * 16];  // VGA 8x16 code page 437, same layout
extern const uint8_t rom_palette_256[256 * 3]; // VGA default 256-colour palette, 6-bit R, G, B

// ---------------------------------------------------------------------------------------------
// Images and pages
// ---------------------------------------------------------------------------------------------

void image_table_init();  // static tables at their initial sizes (start-up step 4 zeroes)
void image_startup_reserve();  // start-up step 4: take indexes 0 and 1, mark them not in use
ImageRecord* image_record(int32_t index);
int32_t image_alloc_slot();
int image_release_slot(int32_t index);
int32_t image_init_record(uint8_t* pixels, int32_t width, int32_t height, int32_t mode);
int32_t image_create(int32_t width, int32_t height, int32_t mode);
void image_set_font(int32_t font, int32_t index);
int32_t image_page(int32_t page);
void image_set_dest(int32_t handle);
void image_set_source(int32_t handle);
int32_t image_dest_handle();
int32_t image_display_handle();
int32_t image_width(int32_t handle, int given);
int32_t image_new(int32_t width, int32_t height, int32_t mode, int mode_given);
void image_free(int32_t handle, int given);
void image_write_pixel(int32_t x, int32_t y, uint32_t colour);
void image_fill_rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
int32_t image_text_rows(const ImageRecord* image);     // text rows of the grid
int32_t image_text_columns(const ImageRecord* image);  // text columns of the grid
int image_handle_valid(int32_t handle);  // a negative handle naming an image in use
void image_discard(int32_t index);       // frees owned pixels and palette, then the index
int image_page_list_grow(int32_t length);  // page_list at least length entries; 0 no memory

// ---------------------------------------------------------------------------------------------
// Screen modes
// ---------------------------------------------------------------------------------------------

void screen_set_mode(int32_t mode, int32_t colour_switch, int32_t active, int32_t visual,
                     int32_t given);
void screen_width(int32_t device, int32_t columns, int32_t rows, int32_t given);
void image_reinit_record(int32_t index);

// ---------------------------------------------------------------------------------------------
// Palettes and fonts
// ---------------------------------------------------------------------------------------------

void font_init_metrics();  // start-up step 3
void palette_init();       // start-up step 11
void font_init_glyphs();   // start-up step 12
void image_default_palette(int32_t index);
// The first glyph row of character c in font handle font (one byte per pixel, 8 per row).
const uint8_t* font_glyph(int32_t font, int32_t c);

// ---------------------------------------------------------------------------------------------
// Text output
// ---------------------------------------------------------------------------------------------

void text_print_string(StringDesc* s, int32_t newline);
void text_make_fit(StringDesc* s);
void text_draw_char(int32_t c);
void text_newline();
int32_t text_print_width(StringDesc* s, int32_t handle, int32_t given);
void text_view_print(int32_t top, int32_t bottom, int32_t given);

// ---------------------------------------------------------------------------------------------
// Cursor, clearing and colour
// ---------------------------------------------------------------------------------------------

void screen_clear(int32_t type, uint32_t fill, int32_t given);
void text_locate(int32_t row, int32_t column, int32_t visible, int32_t start, int32_t end,
                 int32_t given);
void screen_color(uint32_t foreground, uint32_t background, uint32_t border, int32_t given);
void image_default_colors();
void image_copy_page(int32_t source, int32_t destination);
int32_t text_cursor_row();
int32_t text_cursor_column();
