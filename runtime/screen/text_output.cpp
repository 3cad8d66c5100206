// text_output.cpp - PRINT onto the destination image: glyphs, cursor movement, wrap and scroll.

#include "runtime/screen/screen.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/frame/frame.h"
#include "runtime/platform/platform.h"
#include "runtime/values/values.h"

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr uint64_t BYTE_LANES = 0x0101010101010101ull; // spreads one byte over eight lanes
constexpr uint32_t BELL_PAUSE_MS = 250;                // character 7 pauses, it does not beep
constexpr int32_t TAB_STOP = 8;                        // tab stops at columns 9, 17, 25, ...

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// What drawing one glyph needs, worked out once per printed string so the per-character path
// only reads glyph rows and writes page rows.
struct GlyphPen {
    uint64_t fore_lanes;       // masked foreground colour in every byte (1-byte pages)
    uint64_t back_lanes;       // masked background colour in every byte
    uint64_t fore_keep;        // all ones when print_mode draws glyph pixels, else 0
    uint64_t back_keep;        // all ones when print_mode draws background pixels, else 0
    int32_t font_height;       // glyph rows; 0 when the page's font is not drawn on graphics pages
    const uint8_t* glyph_base; // glyph of character 0 in the page's font
    size_t glyph_step;         // bytes from one glyph to the next
    uint8_t text_attribute;    // attribute byte of a printed text cell
};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// True when the grid holds at least one whole cell. An image smaller than one cell has
// nowhere to put a glyph or a row: printing and scrolling on it do nothing.
static bool has_cell(const ImageRecord* image) {
    return image_text_columns(image) >= 1 && image_text_rows(image) >= 1;
}

// Attribute of a printed text cell: colour bits 0-3, blink from foreground bit 4, background
// in bits 4-6 (unmasked, as the character writer always stored it).
static uint8_t print_attribute(const ImageRecord* image) {
    uint32_t fg = static_cast<uint32_t>(image->foreground);
    return static_cast<uint8_t>((fg & 0x0F) + ((fg & 0x10) * 8) + (image->background * 16));
}

// Attribute of a blank text cell made by scrolling.
static uint8_t blank_attribute(const ImageRecord* image) {
    uint32_t fg = static_cast<uint32_t>(image->foreground);
    return static_cast<uint8_t>((fg & 0x0F) + ((fg & 0x10) * 8) + ((image->background & 7) * 16));
}

static bool font_is_drawn(int32_t font) {
    return font == 8 || font == 14 || font == 16;
}

static GlyphPen make_pen(const ImageRecord* image) {
    GlyphPen pen{};
    if (image->is_text) {
        pen.text_attribute = print_attribute(image);
        return pen;
    }
    uint32_t mask = image->color_mask;
    pen.fore_lanes = (static_cast<uint32_t>(image->foreground) & mask & 0xFF) * BYTE_LANES;
    pen.back_lanes = (image->background & mask & 0xFF) * BYTE_LANES;
    pen.fore_keep = (image->print_mode & 1) ? ~0ull : 0;
    pen.back_keep = (image->print_mode & 2) ? ~0ull : 0;
    pen.font_height = font_is_drawn(image->font) ? font_height_table[image->font] : 0;
    if (pen.font_height != 0) {
        // The built-in fonts store their glyphs at an even step, so two look-ups give every
        // glyph without a call per character.
        pen.glyph_base = font_glyph(image->font, 0);
        pen.glyph_step = static_cast<size_t>(font_glyph(image->font, 1) - pen.glyph_base);
    }
    return pen;
}

static const uint8_t* glyph_of(const GlyphPen& pen, uint8_t c) {
    return pen.glyph_base + c * pen.glyph_step;
}

// One glyph on a 1-byte page, replacing every pixel of its cell (print_mode 3). Glyph rows
// are 0/255 bytes, so each row is a ready-made lane mask: set lanes take the foreground,
// clear lanes the background.
static void fill_glyph(uint8_t* out, size_t stride, const uint8_t* glyph, int32_t rows,
                       uint64_t fore, uint64_t back) {
    for (int32_t r = 0; r < rows; r++, out += stride, glyph += 8) {
        uint64_t g;
        std::memcpy(&g, glyph, 8);
        uint64_t colour = (g & fore) | (~g & back);
        std::memcpy(out, &colour, 8);
    }
}

#if defined(__SSE2__)
// Two neighbouring glyphs at once: one 16-byte store per pixel row instead of two 8-byte
// ones, since the stores are what bounds the speed of drawing text. ROWS is the font height
// as a constant, so the row loop unrolls.
template <int32_t ROWS>
static void fill_glyph_pair(uint8_t* out, size_t stride, const uint8_t* left, const uint8_t* right,
                            __m128i fore, __m128i back) {
#pragma GCC unroll 16
    for (int32_t r = 0; r < ROWS; r++) {
        __m128i g =
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(left + r * 8)),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(right + r * 8)));
        __m128i colour = _mm_or_si128(_mm_and_si128(g, fore), _mm_andnot_si128(g, back));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + r * stride), colour);
    }
}

// Draws the glyphs of chars in pairs from cell rightwards; returns how many it drew (n
// rounded down to even).
template <int32_t ROWS>
static int32_t fill_glyph_pairs(uint8_t* cell, size_t stride, const GlyphPen& pen,
                                const uint8_t* chars, int32_t n) {
    __m128i fore = _mm_set1_epi64x(static_cast<long long>(pen.fore_lanes));
    __m128i back = _mm_set1_epi64x(static_cast<long long>(pen.back_lanes));
    int32_t k = 0;
    for (; k + 1 < n; k += 2, cell += 16)
        fill_glyph_pair<ROWS>(cell, stride, glyph_of(pen, chars[k]), glyph_of(pen, chars[k + 1]),
                              fore, back);
    return k;
}
#endif

// One glyph where print_mode keeps some pixels: only the lanes it draws change.
static void blend_glyph(uint8_t* out, size_t stride, const uint8_t* glyph, int32_t rows,
                        const GlyphPen& pen) {
    for (int32_t r = 0; r < rows; r++, out += stride, glyph += 8) {
        uint64_t g, old;
        std::memcpy(&g, glyph, 8);
        std::memcpy(&old, out, 8);
        uint64_t drawn = (g & pen.fore_keep) | (~g & pen.back_keep);
        uint64_t colour = (g & pen.fore_lanes) | (~g & pen.back_lanes);
        colour = (old & ~drawn) | (colour & drawn);
        std::memcpy(out, &colour, 8);
    }
}

// A run of glyphs on a 1-byte page from the cursor cell rightwards.
static void draw_run_bytes(ImageRecord* image, const GlyphPen& pen, const uint8_t* chars,
                           int32_t n) {
    size_t stride = image->width;
    int32_t fh = pen.font_height;
    uint8_t* cell = image->pixels + static_cast<size_t>(image->cursor_row - 1) * fh * stride +
                    static_cast<size_t>(image->cursor_column - 1) * 8;
    if ((pen.fore_keep & pen.back_keep) == 0) {
        for (int32_t k = 0; k < n; k++, cell += 8)
            blend_glyph(cell, stride, glyph_of(pen, chars[k]), fh, pen);
        return;
    }
    int32_t k = 0;
#if defined(__SSE2__)
    if (fh == 16) {
        k = fill_glyph_pairs<16>(cell, stride, pen, chars, n);
    } else if (fh == 14) {
        k = fill_glyph_pairs<14>(cell, stride, pen, chars, n);
    } else if (fh == 8) {
        k = fill_glyph_pairs<8>(cell, stride, pen, chars, n);
    }
    cell += static_cast<size_t>(k) * 8;
#endif
    for (; k < n; k++, cell += 8)
        fill_glyph(cell, stride, glyph_of(pen, chars[k]), fh, pen.fore_lanes, pen.back_lanes);
}

// One glyph on a 4-byte page, through image_write_pixel so colours blend as everywhere else.
static void draw_glyph_pixels(ImageRecord* image, const GlyphPen& pen, const uint8_t* glyph,
                              int32_t column) {
    int32_t x0 = (column - 1) * 8;
    int32_t y0 = (image->cursor_row - 1) * pen.font_height;
    uint32_t fg = static_cast<uint32_t>(image->foreground), bg = image->background;
    for (int32_t r = 0; r < pen.font_height; r++) {
        for (int32_t x = 0; x < 8; x++) {
            bool set = glyph[r * 8 + x] != 0;
            if (set && pen.fore_keep) image_write_pixel(x0 + x, y0 + r, fg);
            if (!set && pen.back_keep) image_write_pixel(x0 + x, y0 + r, bg);
        }
    }
}

// Draws the n characters from the cursor of image (which is dest_image) rightwards, without
// moving the cursor. The caller keeps the run inside the row and holds screen_mutex.
static void draw_run(ImageRecord* image, const GlyphPen& pen, const uint8_t* chars, int32_t n) {
    if (image->is_text) {
        uint8_t* cell = image->pixels + (static_cast<size_t>(image->cursor_row - 1) * image->width +
                                         (image->cursor_column - 1)) *
                                            2;
        for (int32_t k = 0; k < n; k++, cell += 2) {
            cell[0] = chars[k];
            cell[1] = pen.text_attribute;
        }
        return;
    }
    if (pen.font_height == 0) return;
    if (image->bytes_per_pixel == 1) {
        draw_run_bytes(image, pen, chars, n);
        return;
    }
    for (int32_t k = 0; k < n; k++)
        draw_glyph_pixels(image, pen, glyph_of(pen, chars[k]), image->cursor_column + k);
}

// Blanks text row `row` (1-based) of image: cells on text pages, pixel rows otherwise.
static void blank_row(ImageRecord* image, int32_t row) {
    if (image->is_text) {
        text_fill_blank(image->pixels + static_cast<size_t>(row - 1) * image->width * 2,
                        static_cast<size_t>(image->width), blank_attribute(image));
        return;
    }
    size_t fh = font_height_table[image->font];
    size_t row_bytes = static_cast<size_t>(image->width) * image->bytes_per_pixel;
    uint8_t* first = image->pixels + (row - 1) * fh * row_bytes;
    if (image->bytes_per_pixel == 1) {
        std::memset(first, static_cast<int>(image->background & image->color_mask), fh * row_bytes);
        return;
    }
    uint32_t* pixel = reinterpret_cast<uint32_t*>(first);
    for (size_t i = 0; i < fh * image->width; i++) pixel[i] = image->background;
}

// Moves text rows print_top + 1 .. print_bottom up by one and blanks print_bottom.
static void scroll_print_area(ImageRecord* image) {
    size_t row_bytes = image->is_text ? static_cast<size_t>(image->width) * 2
                                      : static_cast<size_t>(image->width) * image->bytes_per_pixel *
                                            font_height_table[image->font];
    int32_t moved = image->print_bottom - image->print_top;
    if (moved > 0) {
        uint8_t* top = image->pixels + (image->print_top - 1) * row_bytes;
        std::memmove(top, top + row_bytes, moved * row_bytes);
    }
    blank_row(image, image->print_bottom);
}

// text_newline for a caller that already holds screen_mutex.
static void newline_locked(ImageRecord* image) {
    image->cursor_row++;
    image->cursor_column = 1;
    if (image->cursor_row <= image->print_bottom) return;
    scroll_print_area(image);
    image->cursor_row = image->print_bottom;
}

static void cursor_right(ImageRecord* image) {
    int32_t last = image_text_columns(image);
    if (image->cursor_row >= image->print_bottom && image->cursor_column >= last) return;
    if (++image->cursor_column > last) {
        image->cursor_column = 1;
        image->cursor_row++;
    }
}

static void cursor_left(ImageRecord* image) {
    bool first_row =
        image->cursor_row == image->print_top || image->cursor_row > image->print_bottom;
    if (first_row && image->cursor_column <= 1) return;
    if (--image->cursor_column < 1) {
        image->cursor_column = image_text_columns(image);
        image->cursor_row--;
    }
}

// Acts on control character c (one that is_control accepts, other than the tab).
// May release screen_mutex for the bell pause; image may then be stale, so callers re-read it.
static void control_char(uint8_t c) {
    ImageRecord* image = image_dest_record();
    switch (c) {
    case 7:
        // The pause must not keep frame capture waiting on the page lock.
        screen_mutex.unlock();
        platform_sleep_ms(BELL_PAUSE_MS);
        screen_mutex.lock();
        break;
    case 10:
    case 13:
        newline_locked(image);
        break;
    case 11:
        image->cursor_column = 1;
        image->cursor_row = image->print_top;
        break;
    case 12:
        screen_clear(0, 0, 0);
        break;
    case 28:
        cursor_right(image);
        break;
    case 29:
        cursor_left(image);
        break;
    case 30:
        if (image->print_top < image->cursor_row && image->cursor_row <= image->print_bottom)
            image->cursor_row--;
        break;
    case 31:
        if (image->print_top <= image->cursor_row && image->cursor_row < image->print_bottom)
            image->cursor_row++;
        break;
    default:
        break;
    }
}

// Moves the cursor past the character just drawn, wrapping at the right edge. Returns true
// when the wrap moved to a new line. last_no_newline: that character ends a print that keeps
// the line open, so the wrap is deferred instead.
static bool advance_cursor(ImageRecord* image, bool last_no_newline) {
    image->cursor_column++;
    bool fits;
    if (image->is_text) {
        fits = image->cursor_column <= image->width;
    } else {
        int32_t fw = font_cell_width(image->font);
        fits = image->width - fw >= fw * (image->cursor_column - 1);
    }
    if (fits) return false;
    if (!last_no_newline) {
        newline_locked(image);
        return true;
    }
    image->cursor_column = image->is_text ? image->cursor_column - 1 : image_text_columns(image);
    image->pending_wrap = 1;
    return false;
}

static bool is_control(uint8_t c) {
    return c == 7 || (c >= 9 && c <= 13) || (c >= 28 && c <= 31);
}

// Prints the ordinary characters from chars[0] up to the next control character, the end of
// the text or the right edge, whichever comes first. Returns how many it printed; *wrapped
// tells whether the last one wrapped to a new line.
static int32_t print_run(ImageRecord* image, const GlyphPen& pen, const uint8_t* chars,
                         int32_t left, bool newline, bool* wrapped) {
    int32_t room = image_text_columns(image) - image->cursor_column + 1;
    int32_t n = 1;
    while (n < left && n < room && !is_control(chars[n])) n++;
    draw_run(image, pen, chars, n);
    // Every character but the last lands left of the edge, so only the last can wrap.
    image->cursor_column = static_cast<int16_t>(image->cursor_column + n - 1);
    *wrapped = advance_cursor(image, n == left && !newline);
    return n;
}

// Prints every byte of s at the cursor of dest_image; newline 1 ends the line. s is only read
// and not freed; no string memory moves. On an image smaller than one cell nothing happens.
void text_print_string(StringDesc* s, int32_t newline) {
    if (pending_error.load(std::memory_order_relaxed) != 0) return;
    std::lock_guard<std::recursive_mutex> hold(screen_mutex);
    runtime_note_output();
    ImageRecord* image = image_dest_record();
    if (!has_cell(image)) return;
    int32_t length = s->length;
    if (image->pending_wrap != 0) {
        if (length > 0) {
            image->pending_wrap = 0;
            newline_locked(image);
        } else if (newline) {
            image->pending_wrap = 0;
        }
    }
    GlyphPen pen = make_pen(image);
    bool wrapped = false;
    const uint8_t* data = s->data;
    for (int32_t i = 0; i < length;) {
        uint8_t c = data[i];
        wrapped = false;
        if (!is_control(c)) {
            i += print_run(image, pen, data + i, length - i, newline != 0, &wrapped);
            continue;
        }
        if (c != 9) {
            control_char(c);
            image = image_dest_record();
            pen = make_pen(image); // CLS or the bell may have changed what is drawn
            i++;
            continue;
        }
        // A tab prints blanks up to the next stop; a deferred wrap at the right edge ends it,
        // since the cursor cannot move on from there.
        static const uint8_t blank = ' ';
        bool last_no_newline = i == length - 1 && !newline;
        int32_t before;
        do {
            before = image->cursor_column;
            draw_run(image, pen, &blank, 1);
            wrapped = advance_cursor(image, last_no_newline);
        } while (before % TAB_STOP != 0 && image->pending_wrap == 0);
        i++;
    }
    if (newline && !wrapped) newline_locked(image);
}

// Starts a new line first when s would run past the right edge from the cursor. Reads s only;
// works even while an error is pending.
void text_make_fit(StringDesc* s) {
    ImageRecord* image = image_dest_record();
    if (image->pending_wrap != 0 || image->cursor_column == 1 || !has_cell(image)) return;
    bool past_edge;
    if (image->is_text) {
        past_edge = image->cursor_column + s->length - 1 > image->width;
    } else {
        int32_t fw = font_cell_width(image->font);
        past_edge = (image->cursor_column - 1) * fw + text_print_width(s, 0, 0) > image->width;
    }
    if (!past_edge) return;
    std::lock_guard<std::recursive_mutex> hold(screen_mutex);
    runtime_note_output();
    newline_locked(image);
}

// Draws character c (taken modulo 256) at the cursor of dest_image without moving the cursor.
void text_draw_char(int32_t c) {
    std::lock_guard<std::recursive_mutex> hold(screen_mutex);
    runtime_note_output();
    ImageRecord* image = image_dest_record();
    if (!has_cell(image)) return;
    uint8_t byte = static_cast<uint8_t>(c);
    draw_run(image, make_pen(image), &byte, 1);
}

// Moves the cursor of dest_image to column 1 of the next row, scrolling the print area when
// it leaves it.
void text_newline() {
    std::lock_guard<std::recursive_mutex> hold(screen_mutex);
    runtime_note_output();
    if (has_cell(image_dest_record())) newline_locked(image_dest_record());
}

// Width in pixels of s in the font of dest_image, or of the image or page named by handle.
int32_t text_print_width(StringDesc* s, int32_t handle, int32_t given) {
    int32_t index = dest_image;
    if (given) {
        if (handle < 0) {
            if (!image_handle_valid(handle)) {
                runtime_error(ERROR_INVALID_HANDLE);
                return 0;
            }
            index = -handle;
        } else {
            index = image_page(handle);
        }
    }
    if (image_table[index].is_text) {
        runtime_error(ERROR_ILLEGAL_CALL);
        return 0;
    }
    return s->length * 8;
}

// VIEW PRINT: the scrolling area becomes rows top to bottom, or the whole page.
void text_view_print(int32_t top, int32_t bottom, int32_t given) {
    if (pending_error.load(std::memory_order_relaxed) != 0) return;
    ImageRecord* image = image_dest_record();
    int32_t rows = image_text_rows(image);
    if (given && (top < 1 || top > bottom || bottom > rows)) {
        runtime_error(ERROR_ILLEGAL_CALL);
        return;
    }
    std::lock_guard<std::recursive_mutex> hold(screen_mutex);
    runtime_note_output();
    image->print_top = static_cast<int16_t>(given ? top : 1);
    image->print_bottom = static_cast<int16_t>(given ? bottom : rows);
    image->cursor_row = image->print_top;
    image->cursor_column = 1;
    image->pending_wrap = 0;
}

// PRINT USING tmpl; values: builds the text in a fresh output string from a copy of tmpl
// (consuming tmpl when it is a temporary) and prints it, with a line end when newline is 1.
// String memory may move.
void runtime_print_using(StringDesc* tmpl, const float* values, int32_t count, int newline) {
    if (pending_error.load(std::memory_order_relaxed) != 0) return;
    StringDesc* output = string_new(0, 0);
    StringDesc* copy = string_new(0, 0);
    string_assign(copy, tmpl);
    int32_t position = 0;
    for (int32_t i = 0; i < count; i++) {
        if (pending_error.load(std::memory_order_relaxed) != 0) break;
        position = number_format_template(copy, values[i], position, output);
    }
    uint32_t error = pending_error.load(std::memory_order_relaxed);
    if (error == 0) {
        text_print_string(output, newline);
    } else {
        // The print engine does nothing while an error is pending, yet what was built must
        // still appear; only the program thread raises ordinary errors, so holding the error
        // aside for this one print is invisible to the other threads.
        pending_error.store(0, std::memory_order_relaxed);
        text_print_string(output, 0);
        pending_error.store(error, std::memory_order_relaxed);
    }
    string_free(output);
    string_free(copy);
}
