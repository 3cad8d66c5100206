// cursor_colour.cpp - CLS, LOCATE, COLOR, PCOPY, CSRLIN and POS on the destination image.

#include "runtime/screen/screen.h"

#include <cstring>

#include "runtime/frame/frame.h"

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int32_t CLS_TYPE_GIVEN = 1;
constexpr int32_t CLS_FILL_GIVEN = 2;

constexpr int32_t LOCATE_ROW = 1;
constexpr int32_t LOCATE_COLUMN = 2;
constexpr int32_t LOCATE_VISIBLE = 4;
constexpr int32_t LOCATE_START = 8;
constexpr int32_t LOCATE_END = 16;

constexpr int32_t COLOR_FOREGROUND = 1;
constexpr int32_t COLOR_BACKGROUND = 2;
constexpr int32_t COLOR_BORDER = 4;

// The start-up screen widens to this grid when LOCATE reaches below its print area.
constexpr int32_t WIDE_COLUMNS = 80;
constexpr int32_t WIDE_ROWS = 50;
constexpr size_t STARTUP_PAGE_BYTES = 80 * 25 * 2; // the 80 x 25 cells kept by the widening

constexpr int32_t CURSOR_LINE_MAX = 31; // cursor scan lines 0 to 31

// ---------------------------------------------------------------------------------------------
// Functions: CLS
// ---------------------------------------------------------------------------------------------

// Sets text rows first..last (1-based, inclusive) of a text page to blank cells.
static void blank_text_rows(ImageRecord* image, int32_t first, int32_t last, uint8_t attribute) {
    if (last < first) return;
    text_fill_blank(image->pixels + static_cast<size_t>(first - 1) * image->width * 2,
                    static_cast<size_t>(last - first + 1) * image->width, attribute);
}

// Fills the inclusive pixel rectangle of a graphics page with fill, replacing what is there.
static void fill_pixels(ImageRecord* image, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        uint32_t fill) {
    if (x1 < 0) x1 = 0;
    if (y1 < 0) y1 = 0;
    if (x2 >= image->width) x2 = image->width - 1;
    if (y2 >= image->height) y2 = image->height - 1;
    if (x1 > x2 || y1 > y2) return;
    size_t stride = static_cast<size_t>(image->width) * image->bytes_per_pixel;
    for (int32_t y = y1; y <= y2; y++) {
        uint8_t* row = image->pixels + y * stride;
        if (image->bytes_per_pixel == 1) {
            std::memset(row + x1, static_cast<int>(fill & 0xFF), x2 - x1 + 1);
        } else {
            uint32_t* pixel = reinterpret_cast<uint32_t*>(row) + x1;
            for (int32_t x = x1; x <= x2; x++) *pixel++ = fill;
        }
    }
}

static void clear_text_page(ImageRecord* image, int32_t type, uint32_t fill, bool type_given) {
    uint32_t fg = static_cast<uint32_t>(image->foreground);
    uint8_t attribute = static_cast<uint8_t>(((fill & 7) * 16) + ((fg & 0x10) * 8) + (fg & 0x0F));
    if (!type_given) {
        blank_text_rows(image, image->print_top, image->print_bottom, attribute);
        blank_text_rows(image, image->height, image->height, attribute);
    } else if (type == 0) {
        blank_text_rows(image, 1, image->height, attribute);
    } else if (type == 2) {
        blank_text_rows(image, image->print_top, image->print_bottom, attribute);
    }
}

static void clear_graphics_page(ImageRecord* image, int32_t type, uint32_t fill, bool type_given) {
    if (type_given && type == 2) {
        int32_t fh = font_height_table[image->font];
        fill_pixels(image, 0, (image->print_top - 1) * fh, image->width - 1,
                    image->print_bottom * fh - 1, fill);
        return;
    }
    const int32_t* view = image->viewport;
    if (type_given && type == 1) {
        fill_pixels(image, view[0], view[1], view[2], view[3], fill);
    } else {
        fill_pixels(image, 0, 0, image->width - 1, image->height - 1, fill);
    }
    image->graphics_cursor[0] = static_cast<float>((view[2] - view[0] + 1) / 2);
    image->graphics_cursor[1] = static_cast<float>((view[3] - view[1] + 1) / 2);
}

// CLS: clears by type (given bit 1) with the fill colour (bit 2, else the background) and
// puts the cursor at the top of the print area.
void screen_clear(int32_t type, uint32_t fill, int32_t given) {
    if (runtime_error_pending()) return;
    ImageRecord* image = image_dest_record();
    bool type_given = (given & CLS_TYPE_GIVEN) != 0;
    if (!(given & CLS_FILL_GIVEN)) {
        fill = image->background;
    } else if (image->bytes_per_pixel != 4 && fill > image->color_mask) {
        runtime_error(ERROR_ILLEGAL_CALL);
        return;
    }
    if (type_given && (type < 0 || type > 2)) {
        runtime_error(ERROR_ILLEGAL_CALL);
        return;
    }
    std::lock_guard<std::recursive_mutex> hold(screen_mutex);
    runtime_note_output();
    image->cursor_row = image->print_top;
    image->cursor_column = 1;
    image->pending_wrap = 0;
    image->turn_angle = 0;
    image->turn_scale = 1;
    if (image->is_text) {
        clear_text_page(image, type, fill, type_given);
    } else {
        clear_graphics_page(image, type, fill, type_given);
    }
}

// ---------------------------------------------------------------------------------------------
// Functions: LOCATE
// ---------------------------------------------------------------------------------------------

// Turns the untouched start-up screen into 80 x 50, keeping its 80 x 25 cells and colours.
// Must run without screen_mutex held: screen_width waits for frame capture to pause.
static void widen_startup_screen() {
    static uint8_t kept[STARTUP_PAGE_BYTES]; // the old cells, outside the page being rebuilt
    std::memcpy(kept, text_memory, STARTUP_PAGE_BYTES);
    int32_t foreground = image_dest_record()->foreground;
    uint32_t background = image_dest_record()->background;
    screen_width(0, WIDE_COLUMNS, WIDE_ROWS, 3);
    std::lock_guard<std::recursive_mutex> hold(screen_mutex);
    std::memcpy(text_memory, kept, STARTUP_PAGE_BYTES);
    image_dest_record()->foreground = foreground;
    image_dest_record()->background = background;
}

// Checks a LOCATE row against the print area; on the start-up screen a row below it widens
// the screen instead. Returns false after raising an error.
static bool accept_row(int32_t row, int32_t column, bool column_given) {
    ImageRecord* image = image_dest_record();
    int32_t rows = image_text_rows(image);
    if (row < image->print_top) return runtime_error(ERROR_ILLEGAL_CALL), false;
    if (row <= image->print_bottom || row == rows) return true;
    if (!auto_screen) return runtime_error(ERROR_ILLEGAL_CALL), false;
    auto_screen = 0;
    if (row > WIDE_ROWS) return runtime_error(ERROR_ILLEGAL_CALL), false;
    if (column_given && (column < 1 || column > image_text_columns(image)))
        return runtime_error(ERROR_ILLEGAL_CALL), false;
    widen_startup_screen();
    return pending_error.load(std::memory_order_relaxed) == 0;
}

// Copies the cursor's visibility and shape from image to every page of the screen.
static void share_cursor_with_pages(const ImageRecord* image, bool visibility, bool shape) {
    for (int32_t page = 0; page < page_list_length; page++) {
        int32_t index = page_list[page];
        if (index == 0) continue;
        ImageRecord* other = &image_table[index];
        if (visibility) other->cursor_visible = image->cursor_visible;
        if (shape) {
            other->cursor_start = image->cursor_start;
            other->cursor_end = image->cursor_end;
        }
    }
}

// LOCATE: places the cursor and sets its visibility and shape. On the start-up screen, a row
// below the print area widens the screen to 80 x 50 (which rebuilds every page).
void text_locate(int32_t row, int32_t column, int32_t visible, int32_t start, int32_t end,
                 int32_t given) {
    if (runtime_error_pending()) return;
    bool column_given = (given & LOCATE_COLUMN) != 0;
    if ((given & LOCATE_ROW) && !accept_row(row, column, column_given)) return;
    ImageRecord* image = image_dest_record();
    bool bad_column = column_given && (column < 1 || column > image_text_columns(image));
    bool bad_visible = (given & LOCATE_VISIBLE) && (visible < 0 || visible > 1);
    bool bad_start = (given & LOCATE_START) && (start < 0 || start > CURSOR_LINE_MAX);
    bool bad_end = (given & LOCATE_END) && (end < 0 || end > CURSOR_LINE_MAX);
    if (bad_column || bad_visible || bad_start || bad_end) {
        runtime_error(ERROR_ILLEGAL_CALL);
        return;
    }
    std::lock_guard<std::recursive_mutex> hold(screen_mutex);
    runtime_note_output();
    if (given & LOCATE_ROW) image->cursor_row = static_cast<int16_t>(row);
    if (column_given) image->cursor_column = static_cast<int16_t>(column);
    if (given & (LOCATE_ROW | LOCATE_COLUMN)) {
        image->pending_wrap = 0;
    } else if (image->pending_wrap != 0) {
        image->pending_wrap = 2;
    }
    if (given & LOCATE_VISIBLE) image->cursor_visible = visible != 0 ? 1 : 0;
    if (given & LOCATE_START) image->cursor_start = static_cast<uint8_t>(start);
    if (given & LOCATE_END) image->cursor_end = static_cast<uint8_t>(end);
    bool shape = (given & (LOCATE_START | LOCATE_END)) != 0;
    if ((image->flags & IMAGE_FLAG_SCREEN_PAGE) && (shape || (given & LOCATE_VISIBLE)))
        share_cursor_with_pages(image, (given & LOCATE_VISIBLE) != 0, shape);
}

// ---------------------------------------------------------------------------------------------
// Functions: COLOR
// ---------------------------------------------------------------------------------------------

// Highest foreground and background arguments a mode accepts; 0xFFFFFFFF takes any value.
struct ColourLimits {
    uint32_t foreground; // highest foreground
    uint32_t background; // highest background
    bool border_allowed; // the mode takes a border argument
};

static ColourLimits colour_limits(uint16_t mode) {
    switch (mode) {
    case 0:
        return {31, 15, true};
    case 1:
        return {15, 0xFFFFFFFF, false};
    case 2:
        return {1, 15, false};
    case 7:
    case 8:
        return {15, 15, false};
    case 9:
        return {15, 63, false};
    case 10:
        return {3, 8, false};
    case 11:
        return {1, 1, false};
    case 12:
        return {15, 15, false};
    case 13:
    case 256:
        return {255, 255, false};
    default:
        return {0xFFFFFFFF, 0xFFFFFFFF, false};
    }
}

// Modes whose COLOR foreground argument recolours the screen background instead.
static void apply_foreground(ImageRecord* image, uint32_t value) {
    if (image->mode == 1) {
        image->palette[0] = palette_256[value];
    } else {
        image->foreground = static_cast<int32_t>(value);
    }
}

static void apply_background(ImageRecord* image, uint32_t value) {
    switch (image->mode) {
    case 0:
        image->background = value & 7;
        break;
    case 1: {
        static const uint8_t odd[3] = {3, 5, 7}, even[3] = {2, 4, 6};
        const uint8_t* set = (value & 1) ? odd : even;
        for (int i = 0; i < 3; i++) image->palette[1 + i] = palette_256[set[i]];
        break;
    }
    case 2:
    case 7:
    case 8:
        image->palette[0] = palette_256[value];
        break;
    case 9:
        image->palette[0] = palette_ega64[value];
        break;
    case 10:
        image->palette[4] = value;
        break;
    default:
        image->background = value;
        break;
    }
}

// COLOR: foreground (given bit 1), background (bit 2), border (bit 4) by the rules of the
// mode of dest_image. Every argument is checked before anything changes.
void screen_color(uint32_t foreground, uint32_t background, uint32_t border, int32_t given) {
    (void)border; // no mode keeps a border colour; only whether it was given matters
    if (runtime_error_pending() || given == 0) return;
    ImageRecord* image = image_dest_record();
    ColourLimits limits = colour_limits(image->mode);
    bool bad = ((given & COLOR_FOREGROUND) && foreground > limits.foreground) ||
               ((given & COLOR_BACKGROUND) && background > limits.background) ||
               ((given & COLOR_BORDER) && !limits.border_allowed);
    if (bad) {
        runtime_error(ERROR_ILLEGAL_CALL);
        return;
    }
    std::lock_guard<std::recursive_mutex> hold(screen_mutex);
    runtime_note_output();
    if (given & COLOR_FOREGROUND) apply_foreground(image, foreground);
    if (given & COLOR_BACKGROUND) apply_background(image, background);
}

// Resets the colours of dest_image to its mode's defaults; draw_color follows the foreground.
void image_default_colors() {
    std::lock_guard<std::recursive_mutex> hold(screen_mutex);
    runtime_note_output();
    image_reset_colors(image_dest_record());
}

// ---------------------------------------------------------------------------------------------
// Functions: PCOPY, CSRLIN, POS
// ---------------------------------------------------------------------------------------------

// Image index of a PCOPY argument: a page (made when missing) or a negative image handle.
// Returns 0 after raising error 5.
static int32_t copy_operand(int32_t handle) {
    if (handle >= 0) return image_page(handle);
    if (image_handle_valid(handle)) return -handle;
    runtime_error(ERROR_ILLEGAL_CALL);
    return 0;
}

// PCOPY: copies every pixel byte of source onto destination; colours, palette and cursor stay.
void image_copy_page(int32_t source, int32_t destination) {
    if (runtime_error_pending()) return;
    std::lock_guard<std::recursive_mutex> hold(screen_mutex);
    runtime_note_output();
    int32_t from_index = copy_operand(source);
    if (from_index == 0) return;
    int32_t to_index = copy_operand(destination);
    if (to_index == 0 || to_index == from_index) return;
    // Read the records only now: making a page may have moved image_table.
    const ImageRecord* from = &image_table[from_index];
    ImageRecord* to = &image_table[to_index];
    bool same_shape = from->bytes_per_pixel == to->bytes_per_pixel && from->height == to->height &&
                      from->width == to->width;
    if (!same_shape || (from->bytes_per_pixel == 1 && to->color_mask < from->color_mask)) {
        runtime_error(ERROR_ILLEGAL_CALL);
        return;
    }
    std::memcpy(to->pixels, from->pixels,
                static_cast<size_t>(from->width) * from->height * from->bytes_per_pixel);
}

// CSRLIN: the row the next character goes to, counting a deferred wrap as done.
int32_t text_cursor_row() {
    const ImageRecord* image = image_dest_record();
    if (image->pending_wrap == 0) return image->cursor_row;
    return image->cursor_row < image->print_bottom ? image->cursor_row + 1 : image->print_bottom;
}

// POS: the column the next character goes to.
int32_t text_cursor_column() {
    const ImageRecord* image = image_dest_record();
    return image->pending_wrap != 0 ? 1 : image->cursor_column;
}

void text_cursor_shown_cell(const ImageRecord* page, int32_t* column, int32_t* row) {
    *column = page->cursor_column - 1;
    *row = page->cursor_row - 1;
    if (page->pending_wrap == 2 && *row != page->height - 1) {
        ++*row;
        *column = 0;
    }
}
