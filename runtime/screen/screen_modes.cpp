// screen_modes.cpp - SCREEN and WIDTH: building the pages of each screen mode.

#include "runtime/screen/screen.h"

#include "runtime/frame/frame.h"
#include "runtime/platform/platform.h"

#include <cstring>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int32_t TEXT_PAGES = 8;
constexpr int32_t GIVEN_MODE = 1;
constexpr int32_t GIVEN_ACTIVE = 4;
constexpr int32_t GIVEN_VISUAL = 8;
constexpr int32_t GIVEN_COLUMNS = 1;
constexpr int32_t GIVEN_ROWS = 2;
constexpr int32_t DEVICE_SCREEN = 0;
constexpr int32_t DEVICE_PRINTER = 2;
// WIDTH values above this are refused: text grids beyond it would overflow the record's
// 16-bit sizes once multiplied out, and no BASIC screen of the era had more.
constexpr int32_t WIDTH_LIMIT = 255;

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// Pixel size of a graphics mode's page.
struct GraphicsMode {
    int32_t mode;   // SCREEN number
    int32_t width;  // pixels
    int32_t height; // pixels
};

// A text screen shape and its font.
struct TextShape {
    int32_t columns; // cells across
    int32_t rows;    // cells down
    int32_t font;    // font handle of its cells
};

// Columns and rows of a page's text grid.
struct Grid {
    int32_t columns; // cells across
    int32_t rows;    // cells down
};

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// The page sizes of the graphics modes SCREEN accepts.
static const GraphicsMode graphics_modes[] = {
    {1, 320, 200},  {2, 640, 200},  {7, 320, 200},  {8, 640, 200},  {9, 640, 350},
    {10, 640, 350}, {11, 640, 480}, {12, 640, 480}, {13, 320, 200},
};

// The text screens that a new text screen keeps from the old grid; any other grid gives the
// first, 80 x 25.
static const TextShape text_shapes[] = {
    {80, 25, 16}, {80, 50, 8}, {40, 50, 9}, {80, 43, 8}, {40, 43, 9}, {40, 25, 17},
};

uint8_t text_memory[TEXT_MEMORY_SIZE];     // cells of the text pages that fit, like video memory
uint8_t mode13_memory[MODE13_MEMORY_SIZE]; // pixels of mode 13's page 0
int32_t auto_screen = 0;                   // the start-up screen, untouched by the program
int32_t screen_is_image = 0;               // page 0 is an image the program handed over
int32_t width_request[3] = {-1, -1, -1};   // columns, rows, font for the next text screen
static int32_t printer_width = 80;         // line width of the printer device; nothing prints

// ---------------------------------------------------------------------------------------------
// Functions: helpers
// ---------------------------------------------------------------------------------------------

static Grid grid_of(const ImageRecord* image) {
    return Grid{image_text_columns(image), image_text_rows(image)};
}

// The text grid of page 0, or 0 x 0 before the first screen.
static Grid screen_grid() {
    if (page_list[0] == 0) return Grid{0, 0};
    return grid_of(image_record(page_list[0]));
}

static const GraphicsMode* graphics_mode(int32_t mode) {
    for (const GraphicsMode& entry : graphics_modes) {
        if (entry.mode == mode) return &entry;
    }
    return nullptr;
}

// The text font for a number of rows: 8 x 8 from 50 rows, 8 x 14 from 43, else 8 x 16; the
// double-width form (one handle higher) on narrow screens.
static int32_t text_font_for(int32_t rows, bool narrow) {
    const int32_t font = rows >= 50 ? 8 : rows >= 43 ? 14 : 16;
    return narrow ? font + 1 : font;
}

// Frees every page. A page 0 that the program handed over goes back to being its image.
static void free_all_pages() {
    for (int32_t page = 1; page < page_list_length; ++page) {
        if (page_list[page] != 0) image_discard(page_list[page]);
    }
    if (page_list[0] != 0) {
        if (screen_is_image) {
            image_record(page_list[0])->flags &= ~IMAGE_FLAG_SCREEN_PAGE;
        } else {
            image_discard(page_list[0]);
        }
    }
    screen_is_image = 0;
    page_list_length = 1;
    page_list[0] = 0;
}

// Frees pages 1 and up, moving any role that named one of them to page 0.
static void free_pages_above_zero() {
    const int32_t first = page_list[0];
    for (int32_t page = 1; page < page_list_length; ++page) {
        const int32_t index = page_list[page];
        if (index == 0) continue;
        if (dest_image == index) dest_image = first;
        if (source_image == index) source_image = first;
        if (display_image.load() == index) display_image.store(first);
        image_discard(index);
        page_list[page] = 0;
    }
    active_page = 0;
}

// Columns, rows and font of a new text screen from width_request and the old grid; clears
// width_request.
static void choose_text_grid(Grid old, int32_t* columns, int32_t* rows, int32_t* font) {
    const bool columns_asked = width_request[0] != -1;
    const bool rows_asked = width_request[1] != -1;
    if (!columns_asked && !rows_asked) {
        const TextShape* shape = &text_shapes[0];
        for (const TextShape& entry : text_shapes) {
            if (entry.columns == old.columns && entry.rows == old.rows) shape = &entry;
        }
        *columns = shape->columns;
        *rows = shape->rows;
        *font = shape->font;
    } else if (!columns_asked) {
        *rows = width_request[1]; // 25, 43 or 50: only a graphics screen asks for rows alone
        *columns = old.columns == 40 ? 40 : 80;
        *font = text_font_for(*rows, *columns == 40);
    } else if (!rows_asked) {
        *columns = width_request[0];
        *rows = (old.rows == 43 || old.rows == 50) ? old.rows : 25;
        *font = text_font_for(*rows, *columns == 40);
    } else {
        *columns = width_request[0];
        *rows = width_request[1];
        *font = width_request[2] != -1 ? width_request[2] : text_font_for(*rows, *columns <= 40);
    }
    for (int32_t& part : width_request) part = -1;
}

// Builds the 8 pages of a text screen; the first ones live in text_memory. Returns page 0's
// index, 0 when memory ran out.
static int32_t build_text_screen(Grid old) {
    int32_t columns, rows, font;
    choose_text_grid(old, &columns, &rows, &font);
    uint32_t page_size = static_cast<uint32_t>(columns) * rows * 2;
    if (columns == 40 && rows == 25) {
        font = 17;
        page_size = 2048;
    } else if (columns == 80 && rows == 25) {
        font = 16;
        page_size = 4096;
    }
    uint32_t fitting = TEXT_MEMORY_SIZE / page_size;
    if (fitting > TEXT_PAGES) fitting = TEXT_PAGES;
    if (!image_page_list_grow(TEXT_PAGES)) return 0;
    for (uint32_t page = 0; page < TEXT_PAGES; ++page) {
        const int32_t index =
            page < fitting ? image_init_record(&text_memory[page * page_size], columns, rows, 0)
                           : image_create(columns, rows, 0);
        if (index == 0) return 0;
        image_set_font(font, index);
        image_record(index)->flags |= IMAGE_FLAG_SCREEN_PAGE;
        page_list[page] = index;
    }
    text_fill_blank(text_memory, TEXT_MEMORY_SIZE / 2, 7);
    return page_list[0];
}

// Page 0 of the new mode (a negative mode is the handle of the image to show). 0 when memory
// ran out.
static int32_t build_first_page(int32_t mode, Grid old) {
    if (mode < 0) {
        screen_is_image = 1;
        return -mode;
    }
    if (mode == 0) return build_text_screen(old);
    if (mode == 13) {
        std::memset(mode13_memory, 0, sizeof mode13_memory);
        return image_init_record(mode13_memory, 320, 200, 13);
    }
    const GraphicsMode* size = graphics_mode(mode);
    const int32_t index = image_create(size->width, size->height, mode);
    if (index == 0) return 0;
    const bool tall_ega = (mode == 9 || mode == 10) && old.columns == 80 && old.rows == 43;
    const bool tall_vga = (mode == 11 || mode == 12) && old.columns == 80 && old.rows == 60;
    if (tall_ega || tall_vga) image_set_font(8, index);
    return index;
}

// Frees every page and builds the new screen; page 0 takes all three roles.
static void change_mode(int32_t mode) {
    const Grid old = screen_grid();
    free_all_pages();
    const int32_t first = build_first_page(mode, old);
    if (first == 0) {
        runtime_error(CRITICAL_OUT_OF_MEMORY);
        return;
    }
    page_list[0] = first;
    ImageRecord* image = image_record(first);
    image->flags |= IMAGE_FLAG_SCREEN_PAGE;
    image->turn_angle = 0;
    image->turn_scale = 1;
    dest_image = first;
    source_image = first;
    display_image.store(first);
    active_page = 0;
}

// A page that becomes active or visible starts with the default colours and the print area
// over all rows but the last; a cursor below the grid goes back to the top row.
static void reset_dest_view() {
    image_default_colors();
    ImageRecord* image = image_record(dest_image);
    const int32_t rows = image_text_rows(image);
    image->print_top = 1;
    if (image->cursor_row > rows) image->cursor_row = 1;
    image->print_bottom = static_cast<int16_t>(rows - 1 < 1 ? 1 : rows - 1);
}

// The drawing state, viewport to turn_scale, of one image given to another.
static void copy_drawing_state(ImageRecord* to, const ImageRecord* from) {
    std::memcpy(to->viewport, from->viewport, sizeof to->viewport);
    std::memcpy(to->viewport_offset, from->viewport_offset, sizeof to->viewport_offset);
    std::memcpy(to->graphics_cursor, from->graphics_cursor, sizeof to->graphics_cursor);
    to->coordinate_mode = from->coordinate_mode;
    std::memcpy(to->window_scale, from->window_scale, sizeof to->window_scale);
    std::memcpy(to->window_offset, from->window_offset, sizeof to->window_offset);
    std::memcpy(to->window_rect, from->window_rect, sizeof to->window_rect);
    to->turn_angle = from->turn_angle;
    to->turn_scale = from->turn_scale;
}

static void select_active_page(int32_t page) {
    const int32_t index = image_page(page);
    if (index == 0 || (index == dest_image && index == source_image)) return;
    dest_image = index;
    source_image = index;
    reset_dest_view();
    if (page == active_page) return;
    ImageRecord* image = image_record(index);
    const int32_t previous = active_page < page_list_length ? page_list[active_page] : 0;
    if (!image->is_text && previous != 0) copy_drawing_state(image, image_record(previous));
    active_page = page;
}

static void select_visual_page(int32_t page) {
    const int32_t index = image_page(page);
    if (index == 0 || index == display_image.load()) return;
    display_image.store(index);
    reset_dest_view();
}

// Whether SCREEN with this mode rebuilds the screen; -1 after raising an error.
static int mode_changes(int32_t mode) {
    if (mode < 0) {
        if (!image_handle_valid(mode)) {
            runtime_error(ERROR_INVALID_HANDLE);
            return -1;
        }
        if (-mode == page_list[0]) return 0;
        // Another page of the screen cannot become page 0: rebuilding frees it.
        if (image_record(-mode)->flags & IMAGE_FLAG_SCREEN_PAGE) {
            runtime_error(ERROR_ILLEGAL_CALL);
            return -1;
        }
        return 1;
    }
    if (mode != 0 && graphics_mode(mode) == nullptr) {
        runtime_error(ERROR_ILLEGAL_CALL);
        return -1;
    }
    if (page_list[0] == 0 || image_record(page_list[0])->mode != mode) return 1;
    for (int32_t part : width_request) {
        if (part != -1) return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Functions: SCREEN
// ---------------------------------------------------------------------------------------------

// Capture is paused around a rebuild (never while holding screen_mutex, which capture takes).
void screen_set_mode(int32_t mode, int32_t colour_switch, int32_t active, int32_t visual,
                     int32_t given) {
    (void)colour_switch; // accepted for compatibility; colour burst has no meaning here
    if (pending_error.load() != 0) return;
    if (!(given == GIVEN_MODE && mode == 0)) auto_screen = 0;
    const bool active_given = (given & GIVEN_ACTIVE) != 0;
    const bool visual_given = (given & GIVEN_VISUAL) != 0 || active_given;
    if (active_given && !(given & GIVEN_VISUAL)) visual = active;
    const int rebuild = (given & GIVEN_MODE) ? mode_changes(mode) : 0;
    if (rebuild < 0) return;
    if ((active_given && active < 0) || (visual_given && visual < 0)) {
        runtime_error(ERROR_ILLEGAL_CALL);
        return;
    }
    bool page_change = false;
    if (!rebuild) {
        std::lock_guard<std::recursive_mutex> hold(screen_mutex);
        if (active_given) {
            const int32_t index = image_page(active);
            page_change |= index != dest_image || index != source_image;
        }
        if (visual_given) page_change |= image_page(visual) != display_image.load();
        if (pending_error.load() != 0) return;
    }
    if (!rebuild && !page_change) return;
    if (rebuild) frame_pause_capture();
    previous_frame_valid.store(0);
    {
        std::lock_guard<std::recursive_mutex> hold(screen_mutex);
        runtime_note_output();
        if (rebuild) change_mode(mode);
        if (active_given) select_active_page(active);
        if (visual_given) select_visual_page(visual);
    }
    frame_resume_capture();
}

// ---------------------------------------------------------------------------------------------
// Functions: WIDTH
// ---------------------------------------------------------------------------------------------

// The font a graphics page of mode, width and height would take for the request; 0 when the
// request matches no font of the mode.
static int32_t graphics_font_for(const ImageRecord* page, int32_t columns, int32_t rows,
                                 int32_t given) {
    const bool columns_given = (given & GIVEN_COLUMNS) != 0;
    const bool rows_given = (given & GIVEN_ROWS) != 0;
    const int32_t width = page->width;
    const int32_t height = page->height;
    if (columns_given && columns * 8 != width) return 0;
    switch (page->mode) {
    case 1:
    case 2:
    case 7:
    case 8:
    case 13:
        return (!rows_given || rows * 8 == height) ? 8 : 0;
    case 9:
    case 10:
        if (!rows_given) return font_cell_height(page->font) > 8 ? 14 : 8;
        if (rows * 8 == height) return 8;
        if (rows * 14 == height) return 14;
        return (rows == 43 && height == 350) ? 8 : 0;
    case 11:
    case 12:
        if (!rows_given) return font_cell_height(page->font) > 8 ? 16 : 8;
        if (rows * 8 == height) return 8;
        return rows * 16 == height ? 16 : 0;
    default:
        return 0;
    }
}

// Rebuilds the screen in text mode with the next build taking width_request.
static void request_text_screen(int32_t columns, int32_t rows, int32_t font) {
    width_request[0] = columns;
    width_request[1] = rows;
    width_request[2] = font;
    screen_set_mode(0, 0, 0, 0, GIVEN_MODE);
}

// Text screens: a new grid means a new text screen.
static void text_width(const ImageRecord* page, int32_t columns, int32_t rows, int32_t given) {
    const Grid grid = grid_of(page);
    if (!(given & GIVEN_COLUMNS)) columns = grid.columns;
    if (!(given & GIVEN_ROWS)) rows = grid.rows;
    const int32_t font = text_font_for(rows, columns <= 40);
    if (font == page->font && columns == grid.columns && rows == grid.rows) return;
    request_text_screen(columns, rows, font);
}

// Graphics page 0 keeps its size and takes a new font; the other pages are given up.
static void change_graphics_font(int32_t font) {
    frame_pause_capture();
    previous_frame_valid.store(0);
    {
        std::lock_guard<std::recursive_mutex> hold(screen_mutex);
        free_pages_above_zero();
        const int32_t first = page_list[0];
        const ImageRecord kept = *image_record(first);
        image_reinit_record(first);
        ImageRecord* image = image_record(first);
        image->foreground = kept.foreground;
        image->background = kept.background;
        if (kept.mode >= 9 && kept.mode <= 12) {
            image->coordinate_mode = kept.coordinate_mode == 2 ? 2 : 0;
            std::memcpy(image->window_scale, kept.window_scale, sizeof kept.window_scale);
            std::memcpy(image->window_offset, kept.window_offset, sizeof kept.window_offset);
            std::memcpy(image->window_rect, kept.window_rect, sizeof kept.window_rect);
        }
        image_set_font(font, first);
    }
    frame_resume_capture();
}

// A graphics request that matches no font may still name a text screen size.
static void graphics_to_text(int32_t columns, int32_t rows, int32_t given) {
    const bool columns_given = (given & GIVEN_COLUMNS) != 0;
    const bool rows_given = (given & GIVEN_ROWS) != 0;
    const bool text_columns = columns == 40 || columns == 80;
    const bool text_rows = rows == 25 || rows == 43 || rows == 50;
    if ((columns_given && !text_columns) || (rows_given && !text_rows)) {
        runtime_error(ERROR_ILLEGAL_CALL);
        return;
    }
    if (columns_given && rows_given) {
        request_text_screen(columns, rows, text_font_for(rows, columns == 40));
    } else {
        request_text_screen(columns_given ? columns : -1, rows_given ? rows : -1, -1);
    }
}

// A program image of mode 32 or 256 shown as the screen is resized to the grid in its font.
static void resize_image_screen(int32_t columns, int32_t rows, int32_t given) {
    const int32_t first = page_list[0];
    const ImageRecord* page = image_record(first);
    const Grid grid = grid_of(page);
    if (!(given & GIVEN_COLUMNS)) columns = grid.columns;
    if (!(given & GIVEN_ROWS)) rows = grid.rows;
    const int32_t width = columns * font_cell_width(page->font);
    const int32_t height = rows * font_cell_height(page->font);
    if (width > UINT16_MAX || height > UINT16_MAX) {
        runtime_error(ERROR_ILLEGAL_CALL);
        return;
    }
    frame_pause_capture();
    previous_frame_valid.store(0);
    {
        std::lock_guard<std::recursive_mutex> hold(screen_mutex);
        free_pages_above_zero();
        ImageRecord* image = image_record(first);
        const size_t size = static_cast<size_t>(width) * height * image->bytes_per_pixel;
        uint8_t* pixels = static_cast<uint8_t*>(std::malloc(size));
        if (pixels == nullptr) {
            runtime_error(CRITICAL_OUT_OF_MEMORY);
            return;
        }
        if (image->flags & IMAGE_FLAG_OWNS_PIXELS) std::free(image->pixels);
        const ImageRecord kept = *image;
        image->pixels = pixels;
        image->flags |= IMAGE_FLAG_OWNS_PIXELS;
        image->width = static_cast<uint16_t>(width);
        image->height = static_cast<uint16_t>(height);
        image_reinit_record(first);
        image->foreground = kept.foreground;
        image->background = kept.background;
        image->draw_color = kept.draw_color;
        image_set_font(kept.font, first);
    }
    frame_resume_capture();
}

static void screen_device_width(int32_t columns, int32_t rows, int32_t given) {
    auto_screen = 0;
    const bool columns_given = (given & GIVEN_COLUMNS) != 0;
    const bool rows_given = (given & GIVEN_ROWS) != 0;
    if ((!columns_given && !rows_given) ||
        (columns_given && (columns < 1 || columns > WIDTH_LIMIT)) ||
        (rows_given && (rows < 1 || rows > WIDTH_LIMIT))) {
        runtime_error(ERROR_ILLEGAL_CALL);
        return;
    }
    const ImageRecord* page = image_record(page_list[0]);
    if (screen_is_image && (page->mode == 32 || page->mode == 256)) {
        resize_image_screen(columns, rows, given);
    } else if (page->is_text) {
        text_width(page, columns, rows, given);
    } else {
        const int32_t font = graphics_font_for(page, columns, rows, given);
        if (font == 0) {
            graphics_to_text(columns, rows, given);
        } else if (font != page->font) {
            change_graphics_font(font);
        }
    }
}

void screen_width(int32_t device, int32_t columns, int32_t rows, int32_t given) {
    if (pending_error.load() != 0) return;
    runtime_note_output();
    if (device == DEVICE_SCREEN) {
        screen_device_width(columns, rows, given);
    } else if (device == DEVICE_PRINTER && given == GIVEN_COLUMNS && columns >= 1 &&
               columns <= 255) {
        printer_width = columns;
    } else {
        runtime_error(ERROR_ILLEGAL_CALL);
    }
}

// Program thread: waits until capture has granted a pause (only while the housekeeping
// thread captures on its own). Call before freeing or rebuilding pages, without holding
// screen_mutex if possible (capture gives up waiting for it once a pause is asked for).
void frame_pause_capture() {
    if (auto_display.load() == 0 || capture_thread_started.load() == 0) return;
    int32_t idle = 0;
    capture_pause.compare_exchange_strong(idle, 1);
    // Once the process is ending the housekeeping thread captures no more and would never
    // grant the pause; nothing is capturing then, so waiting is pointless.
    while (capture_pause.load() != 2 && exit_in_progress.load() == 0) platform_sleep_ms(0);
}

// Program thread: lets capture run again after frame_pause_capture.
void frame_resume_capture() {
    capture_pause.store(0);
}
