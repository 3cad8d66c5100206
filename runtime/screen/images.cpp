// images.cpp - the image table, image handles, pages and the pixel writers.

#include "runtime/screen/screen.h"

#include "runtime/frame/frame.h"
#include "runtime/values/values.h"

#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int32_t CRITICAL_IMAGE_TABLE = 502;
constexpr int32_t CRITICAL_FREE_STACK = 503;
constexpr uint8_t BLANK_CHARACTER = 32;
constexpr uint8_t BLANK_ATTRIBUTE = 7;
constexpr int32_t PALETTE_ENTRIES = 256;

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// Defaults that a screen mode gives a new image.
struct ModeDefaults {
    int32_t mode;           // screen mode, or 256 for 8-bit images
    uint8_t bits_per_pixel; // 16 for text cells
    int32_t font;           // font handle
    int32_t foreground;     // default foreground colour (0xAARRGGBB for mode 32)
};

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// Modes 0 and 32 have further defaults, set in apply_mode_defaults.
static const ModeDefaults mode_defaults[] = {
    {0, 16, 16, 7},  {1, 2, 8, 3},   {2, 1, 8, 1},     {7, 4, 8, 15},
    {8, 4, 8, 15},   {9, 4, 14, 15}, {10, 2, 14, 3},   {11, 1, 16, 1},
    {12, 4, 16, 15}, {13, 8, 8, 15}, {32, 32, 16, -1}, {256, 8, 16, 15},
};

std::recursive_mutex screen_mutex;     // see screen.h: held while pages or records change
ImageRecord* image_table = nullptr;    // moves when it grows; callers keep indexes, not pointers
int32_t image_table_capacity = 0;      // records allocated in image_table
int32_t image_count = 0;               // next never-used index
int32_t* free_image_stack = nullptr;   // released indexes, most recent on top
int32_t free_image_count = 0;          // entries on free_image_stack
int32_t free_image_capacity = 0;       // entries free_image_stack can hold
int32_t* page_list = nullptr;          // page number -> image index, 0 when not made
int32_t page_list_length = 0;          // entries in page_list
int32_t dest_image = 0;                // output statements write here
int32_t source_image = 0;              // read-back statements read here
std::atomic<int32_t> display_image{0}; // the visible page that capture shows
int32_t active_page = 0;               // page number that output goes to
// See screen.h; null while the window presents.
void (*screen_page_presenter)(const ImageRecord*) = nullptr;

// ---------------------------------------------------------------------------------------------
// Functions: the table and its indexes
// ---------------------------------------------------------------------------------------------

// Allocates the table, its free stack and a one-entry page list, all zero. Safe to call again:
// earlier tables are dropped (pixels of images still in them are not freed).
void image_table_init() {
    std::lock_guard<std::recursive_mutex> hold(screen_mutex);
    std::free(image_table);
    std::free(free_image_stack);
    std::free(page_list);
    image_table = static_cast<ImageRecord*>(std::calloc(IMAGE_TABLE_STEP, sizeof(ImageRecord)));
    free_image_stack = static_cast<int32_t*>(std::calloc(IMAGE_TABLE_STEP, sizeof(int32_t)));
    page_list = static_cast<int32_t*>(std::calloc(1, sizeof(int32_t)));
    if (image_table == nullptr || free_image_stack == nullptr || page_list == nullptr) {
        runtime_error(CRITICAL_IMAGE_TABLE);
    }
    image_table_capacity = IMAGE_TABLE_STEP;
    image_count = 0;
    free_image_count = 0;
    free_image_capacity = IMAGE_TABLE_STEP;
    page_list_length = 1;
    dest_image = 0;
    source_image = 0;
    display_image.store(0);
    active_page = 0;
}

// Indexes 0 and 1 are taken and never released, so a 0 in page_list means "no page" and the
// handle -1 never names an image.
void image_startup_reserve() {
    std::lock_guard<std::recursive_mutex> hold(screen_mutex);
    image_record(image_alloc_slot())->in_use = 0;
    image_record(image_alloc_slot())->in_use = 0;
}

// The record of an index; null outside the table. The pointer is valid until the table grows
// (the next image_alloc_slot).
ImageRecord* image_record(int32_t index) {
    if (index < 0 || index >= image_table_capacity || image_table == nullptr) return nullptr;
    return &image_table[index];
}

// True when handle is a negative handle naming an image in use.
int image_handle_valid(int32_t handle) {
    if (handle >= 0 || handle == INT32_MIN) return 0;
    const int32_t index = -handle;
    return index < image_count && image_table[index].in_use;
}

// Grows the table by one step of zeroed records; the program cannot go on without it.
static void grow_image_table() {
    const size_t records = static_cast<size_t>(image_table_capacity) + IMAGE_TABLE_STEP;
    void* grown = std::realloc(image_table, records * sizeof(ImageRecord));
    if (grown == nullptr) {
        runtime_error(CRITICAL_IMAGE_TABLE);
        return;
    }
    image_table = static_cast<ImageRecord*>(grown);
    std::memset(&image_table[image_table_capacity], 0, IMAGE_TABLE_STEP * sizeof(ImageRecord));
    image_table_capacity = static_cast<int32_t>(records);
}

// Reuses the most recently released index first. May move image_table.
int32_t image_alloc_slot() {
    std::lock_guard<std::recursive_mutex> hold(screen_mutex);
    int32_t index;
    if (free_image_count > 0) {
        index = free_image_stack[--free_image_count];
    } else {
        if (image_count >= image_table_capacity) grow_image_table();
        index = image_count++;
    }
    image_table[index].in_use = 1;
    return index;
}

// Zeroes the record and puts the index on the free stack. Pixels and palette are the caller's
// to free first.
int image_release_slot(int32_t index) {
    std::lock_guard<std::recursive_mutex> hold(screen_mutex);
    ImageRecord* image = image_record(index);
    if (image == nullptr || !image->in_use) return 0;
    if (image->lock_serial != 0) runtime_lock_release(image->lock);
    std::memset(image, 0, sizeof *image);
    if (free_image_count == free_image_capacity) {
        const size_t entries = static_cast<size_t>(free_image_capacity) + IMAGE_TABLE_STEP;
        void* grown = std::realloc(free_image_stack, entries * sizeof(int32_t));
        if (grown == nullptr) {
            runtime_error(CRITICAL_FREE_STACK);
            return 0;
        }
        free_image_stack = static_cast<int32_t*>(grown);
        free_image_capacity = static_cast<int32_t>(entries);
    }
    free_image_stack[free_image_count++] = index;
    return 1;
}

// Frees what the image owns, then its index.
void image_discard(int32_t index) {
    std::lock_guard<std::recursive_mutex> hold(screen_mutex);
    ImageRecord* image = image_record(index);
    if (image == nullptr || !image->in_use) return;
    if (image->flags & IMAGE_FLAG_OWNS_PIXELS) std::free(image->pixels);
    if (image->flags & IMAGE_FLAG_OWNS_PALETTE) std::free(image->palette);
    image->pixels = nullptr;
    image->palette = nullptr;
    image_release_slot(index);
}

// ---------------------------------------------------------------------------------------------
// Functions: filling records
// ---------------------------------------------------------------------------------------------

int32_t font_cell_width(int32_t font) {
    if (font < 0 || font >= FONT_HANDLES || font_width_table[font] < 1) return 1;
    return font_width_table[font];
}

int32_t font_cell_height(int32_t font) {
    if (font < 0 || font >= FONT_HANDLES || font_height_table[font] < 1) return 1;
    return font_height_table[font];
}

int32_t image_text_rows(const ImageRecord* image) {
    if (image->is_text) return image->height;
    return image->height / font_cell_height(image->font);
}

int32_t image_text_columns(const ImageRecord* image) {
    if (image->is_text) return image->width;
    return image->width / font_cell_width(image->font);
}

static const ModeDefaults& defaults_of(int32_t mode) {
    for (const ModeDefaults& defaults : mode_defaults) {
        if (defaults.mode == mode) return defaults;
    }
    return mode_defaults[sizeof mode_defaults / sizeof mode_defaults[0] - 1];
}

// The cursor at the top left and the print area all rows but the last (at least one row).
static void reset_print_area(ImageRecord* image) {
    image->cursor_column = 1;
    image->cursor_row = 1;
    image->print_top = 1;
    const int32_t rows = image_text_rows(image) - 1;
    image->print_bottom = static_cast<int16_t>(rows < 1 ? 1 : rows);
}

void image_reset_colors(ImageRecord* image) {
    image->foreground = defaults_of(image->mode).foreground;
    image->background = image->mode == 32 ? 0xFF000000u : 0;
    image->draw_color = static_cast<uint32_t>(image->foreground);
}

// Every field that depends on the mode and size; width, height, mode, pixels, palette, flags
// and lock are the caller's.
static void apply_mode_defaults(ImageRecord* image) {
    const ModeDefaults& defaults = defaults_of(image->mode);
    image->bytes_per_pixel = 1;
    image->bits_per_pixel = defaults.bits_per_pixel;
    image->font = defaults.font;
    image->print_mode = 3;
    image->turn_angle = 0;
    image->turn_scale = 1;
    if (image->mode == 0) {
        image->bytes_per_pixel = 2;
        image->is_text = 1;
        image->cursor_visible = 0;
        image->cursor_start = 4;
        image->cursor_end = 4;
    } else if (image->mode == 32) {
        image->bytes_per_pixel = 4;
    }
    image_reset_colors(image);
    image->transparent_color = image->mode == 32 ? 0 : 0xFFFFFFFFu;
    image->color_mask =
        image->bits_per_pixel >= 32 ? 0xFFFFFFFFu : (1u << image->bits_per_pixel) - 1u;
    reset_print_area(image);
    if (image->is_text) return;
    image->graphics_cursor[0] = static_cast<float>(image->width / 2);
    image->graphics_cursor[1] = static_cast<float>(image->height / 2);
    image->viewport[0] = 0;
    image->viewport[1] = 0;
    image->viewport[2] = image->width - 1;
    image->viewport[3] = image->height - 1;
    image->window_scale[0] = 1;
    image->window_scale[1] = 1;
    image->window_rect[0] = 0;
    image->window_rect[1] = 0;
    image->window_rect[2] = static_cast<float>(image->width - 1);
    image->window_rect[3] = static_cast<float>(image->height - 1);
}

// The default palette on a zeroed palette; 4-byte images have none.
static int load_default_palette(int32_t index) {
    ImageRecord* image = image_record(index);
    if (image->mode == 32) return 1;
    if (image->palette == nullptr) {
        image->palette = static_cast<uint32_t*>(std::calloc(PALETTE_ENTRIES, sizeof(uint32_t)));
        if (image->palette == nullptr) return 0;
        image->flags |= IMAGE_FLAG_OWNS_PALETTE;
    } else {
        std::memset(image->palette, 0, PALETTE_ENTRIES * sizeof(uint32_t));
    }
    image_default_palette(index);
    return 1;
}

void text_fill_blank(uint8_t* cells, size_t count, uint8_t attribute) {
    for (size_t i = 0; i < count; ++i, cells += 2) {
        cells[0] = BLANK_CHARACTER;
        cells[1] = attribute;
    }
}

// Blank cells for text images, zero pixels otherwise.
static void clear_pixels(ImageRecord* image) {
    const size_t size = static_cast<size_t>(image->width) * image->height * image->bytes_per_pixel;
    if (image->pixels == nullptr) return;
    if (!image->is_text) {
        std::memset(image->pixels, 0, size);
        return;
    }
    text_fill_blank(image->pixels, size / 2, BLANK_ATTRIBUTE);
}

// Sizes beyond the record's 16-bit fields cannot be made.
int32_t image_init_record(uint8_t* pixels, int32_t width, int32_t height, int32_t mode) {
    if (width < 1 || height < 1 || width > UINT16_MAX || height > UINT16_MAX) return 0;
    std::lock_guard<std::recursive_mutex> hold(screen_mutex);
    const int32_t index = image_alloc_slot();
    ImageRecord* image = image_record(index);
    image->pixels = pixels;
    image->width = static_cast<uint16_t>(width);
    image->height = static_cast<uint16_t>(height);
    image->mode = static_cast<uint16_t>(mode);
    apply_mode_defaults(image);
    if (!load_default_palette(index)) {
        image_release_slot(index);
        return 0;
    }
    return index;
}

// Keeps the index, size, pixel memory, palette memory, flags and lock.
void image_reinit_record(int32_t index) {
    std::lock_guard<std::recursive_mutex> hold(screen_mutex);
    ImageRecord* image = image_record(index);
    if (image == nullptr || !image->in_use) return;
    ImageRecord kept = *image;
    std::memset(image, 0, sizeof *image);
    image->lock = kept.lock;
    image->lock_serial = kept.lock_serial;
    image->in_use = 1;
    image->width = kept.width;
    image->height = kept.height;
    image->mode = kept.mode;
    image->pixels = kept.pixels;
    image->flags = kept.flags;
    image->palette = kept.palette;
    apply_mode_defaults(image);
    load_default_palette(index);
    clear_pixels(image);
}

int32_t image_create(int32_t width, int32_t height, int32_t mode) {
    std::lock_guard<std::recursive_mutex> hold(screen_mutex);
    const int32_t index = image_init_record(nullptr, width, height, mode);
    if (index == 0) return 0;
    ImageRecord* image = image_record(index);
    const size_t size = static_cast<size_t>(width) * height * image->bytes_per_pixel;
    image->pixels = static_cast<uint8_t*>(std::malloc(size));
    if (image->pixels == nullptr) {
        image_discard(index);
        return 0;
    }
    image->flags |= IMAGE_FLAG_OWNS_PIXELS;
    clear_pixels(image);
    return index;
}

void image_set_font(int32_t font, int32_t index) {
    std::lock_guard<std::recursive_mutex> hold(screen_mutex);
    ImageRecord* image = image_record(index);
    if (image == nullptr) return;
    image->font = font;
    reset_print_area(image);
}

// ---------------------------------------------------------------------------------------------
// Functions: pages and roles
// ---------------------------------------------------------------------------------------------

// New entries are 0 (page not made).
int image_page_list_grow(int32_t length) {
    std::lock_guard<std::recursive_mutex> hold(screen_mutex);
    if (length <= page_list_length) return 1;
    void* grown = std::realloc(page_list, static_cast<size_t>(length) * sizeof(int32_t));
    if (grown == nullptr) return 0;
    page_list = static_cast<int32_t*>(grown);
    std::memset(&page_list[page_list_length], 0,
                static_cast<size_t>(length - page_list_length) * sizeof(int32_t));
    page_list_length = length;
    return 1;
}

// A page made on demand is a copy of page 0's shape with the default colours, drawing with
// page 0's palette. Raises "Out of memory" (7) and yields 0 when it cannot be made.
int32_t image_page(int32_t page) {
    std::lock_guard<std::recursive_mutex> hold(screen_mutex);
    if (page < 0) {
        runtime_error(ERROR_ILLEGAL_CALL);
        return 0;
    }
    if (page < page_list_length && page_list[page] != 0) return page_list[page];
    if (page_list[0] == 0 || page == INT32_MAX || !image_page_list_grow(page + 1)) {
        runtime_error(ERROR_OUT_OF_MEMORY);
        return 0;
    }
    const ImageRecord* first = image_record(page_list[0]);
    const int32_t index = image_create(first->width, first->height, first->mode);
    if (index == 0) {
        runtime_error(ERROR_OUT_OF_MEMORY);
        return 0;
    }
    first = image_record(page_list[0]); // the table may have moved
    ImageRecord* image = image_record(index);
    if (image->bytes_per_pixel != 4) {
        std::free(image->palette);
        image->flags &= ~IMAGE_FLAG_OWNS_PALETTE;
        image->palette = first->palette;
    }
    image->flags |= IMAGE_FLAG_SCREEN_PAGE;
    image_set_font(first->font, index);
    page_list[page] = index;
    return index;
}

// The image index a handle names for a role: a valid negative handle or a page (made when
// needed). 0 after raising an error.
static int32_t role_target(int32_t handle) {
    if (handle >= 0) return image_page(handle);
    if (!image_handle_valid(handle)) {
        runtime_error(ERROR_INVALID_HANDLE);
        return 0;
    }
    return -handle;
}

void image_set_dest(int32_t handle) {
    if (pending_error.load() != 0) return;
    std::lock_guard<std::recursive_mutex> hold(screen_mutex);
    runtime_note_output();
    const int32_t index = role_target(handle);
    if (index != 0) dest_image = index;
}

void image_set_source(int32_t handle) {
    if (pending_error.load() != 0) return;
    std::lock_guard<std::recursive_mutex> hold(screen_mutex);
    const int32_t index = role_target(handle);
    if (index != 0) source_image = index;
}

int32_t image_dest_handle() {
    return -dest_image;
}

int32_t image_display_handle() {
    return -display_image.load();
}

int32_t image_width(int32_t handle, int given) {
    if (!given) return image_record(dest_image)->width;
    std::lock_guard<std::recursive_mutex> hold(screen_mutex);
    const int32_t index = role_target(handle);
    return index == 0 ? 0 : image_record(index)->width;
}

// ---------------------------------------------------------------------------------------------
// Functions: off-screen images
// ---------------------------------------------------------------------------------------------

static bool image_mode_known(int32_t mode) {
    return mode == 0 || mode == 1 || mode == 2 || (mode >= 7 && mode <= 13) || mode == 32 ||
           mode == 256;
}

// Without a mode the new image takes the look of dest_image: palette, font and colours.
static void copy_look(int32_t index, int32_t from) {
    ImageRecord* image = image_record(index);
    const ImageRecord* model = image_record(from);
    if (image->palette != nullptr && model->palette != nullptr) {
        std::memcpy(image->palette, model->palette, PALETTE_ENTRIES * sizeof(uint32_t));
    }
    image_set_font(model->font, index);
    image->foreground = model->foreground;
    image->background = model->background;
    image->transparent_color = model->transparent_color;
    image->no_blend = model->no_blend;
    image->print_mode = model->print_mode;
}

int32_t image_new(int32_t width, int32_t height, int32_t mode, int mode_given) {
    if (pending_error.load() != 0) return 0;
    if (width <= 0 || height <= 0 || (mode_given && !image_mode_known(mode))) {
        runtime_error(ERROR_ILLEGAL_CALL);
        return 0;
    }
    std::lock_guard<std::recursive_mutex> hold(screen_mutex);
    runtime_note_output();
    if (!mode_given) mode = image_record(dest_image)->mode;
    const int32_t index = image_create(width, height, mode);
    if (index == 0) return -1;
    if (!mode_given) copy_look(index, dest_image);
    return -index;
}

void image_free(int32_t handle, int given) {
    if (pending_error.load() != 0) return;
    std::lock_guard<std::recursive_mutex> hold(screen_mutex);
    runtime_note_output();
    int32_t index = dest_image;
    if (given) {
        if (handle >= 0) {
            runtime_error(ERROR_ILLEGAL_CALL);
            return;
        }
        if (!image_handle_valid(handle)) {
            runtime_error(ERROR_INVALID_HANDLE);
            return;
        }
        index = -handle;
    }
    if (image_record(index)->flags & IMAGE_FLAG_SCREEN_PAGE) {
        runtime_error(ERROR_ILLEGAL_CALL);
        return;
    }
    if (dest_image == index) dest_image = display_image.load();
    if (source_image == index) source_image = display_image.load();
    image_discard(index);
}

// ---------------------------------------------------------------------------------------------
// Functions: pixels
// ---------------------------------------------------------------------------------------------

// Source-over blending of a partly transparent colour onto an opaque or partly transparent
// pixel, all channels in 0-255.
static uint32_t blend_over(uint32_t pixel, uint32_t colour) {
    const uint32_t alpha = colour >> 24;
    const uint32_t keep = 255 - alpha;
    uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t top = (colour >> shift) & 255;
        const uint32_t below = (pixel >> shift) & 255;
        result |= ((top * alpha + below * keep + 127) / 255) << shift;
    }
    const uint32_t below_alpha = pixel >> 24;
    result |= (alpha + (below_alpha * keep + 127) / 255) << 24;
    return result;
}

// Stores colour into one pixel of a 1- or 4-byte image; text images are not drawn on here.
static void store_pixel(ImageRecord* image, size_t offset, uint32_t colour) {
    if (image->bytes_per_pixel == 1) {
        image->pixels[offset] = static_cast<uint8_t>(colour & image->color_mask);
        return;
    }
    if (image->bytes_per_pixel != 4) return;
    uint32_t* word = reinterpret_cast<uint32_t*>(image->pixels) + offset;
    const uint32_t alpha = colour >> 24;
    if (image->no_blend || alpha == 255) {
        *word = colour;
    } else if (alpha != 0) {
        *word = blend_over(*word, colour);
    }
}

void image_write_pixel(int32_t x, int32_t y, uint32_t colour) {
    std::lock_guard<std::recursive_mutex> hold(screen_mutex);
    runtime_note_output();
    ImageRecord* image = image_record(dest_image);
    store_pixel(image, static_cast<size_t>(y) * image->width + x, colour);
}

void image_fill_rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    std::lock_guard<std::recursive_mutex> hold(screen_mutex);
    runtime_note_output();
    ImageRecord* image = image_record(dest_image);
    if (image->bytes_per_pixel == 1) {
        const uint8_t value = static_cast<uint8_t>(colour & image->color_mask);
        for (int32_t y = y1; y <= y2; ++y) {
            std::memset(&image->pixels[static_cast<size_t>(y) * image->width + x1], value,
                        static_cast<size_t>(x2 - x1 + 1));
        }
        return;
    }
    for (int32_t y = y1; y <= y2; ++y) {
        for (int32_t x = x1; x <= x2; ++x) {
            store_pixel(image, static_cast<size_t>(y) * image->width + x, colour);
        }
    }
}
