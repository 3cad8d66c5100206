// screen_text.cpp - reads text and colours back from pages and frames, for tests.

#include "support/screen_text.h"

#include "runtime/screen/screen.h"

#include <mutex>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// Where the pixels of a graphics cell come from: a page of 1 or 4 bytes per pixel, or a frame.
struct PixelSource {
    const uint8_t* bytes;  // 1-byte page pixels, or null
    const uint32_t* words; // 4-byte page or frame pixels, or null
    int32_t width;         // pixels per row
    int32_t height;        // pixel rows
    int32_t font;          // font handle the cells are drawn with
};

// One read cell: its character and colours (-1 where unknown).
struct CellReading {
    int character;
    int64_t foreground;
    int64_t background;
};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// The cell size a screen read assumes: the font's, or 8 x 16 for a handle without metrics.
static int32_t shown_cell_width(int32_t font) {
    const int32_t width = font >= 0 && font < FONT_HANDLES ? font_width_table[font] : 0;
    return width > 0 ? width : 8;
}

static int32_t shown_cell_height(int32_t font) {
    const int32_t height = font >= 0 && font < FONT_HANDLES ? font_height_table[font] : 0;
    return height > 0 ? height : 16;
}

static uint32_t pixel_at(const PixelSource& source, int32_t x, int32_t y) {
    const size_t offset = static_cast<size_t>(y) * source.width + x;
    return source.bytes != nullptr ? source.bytes[offset] : source.words[offset];
}

// True when glyph g's set pixels are exactly where the cell holds value.
static bool glyph_matches(const uint8_t* cell_is_value, int32_t font, int g, int32_t rows) {
    const uint8_t* glyph = font_glyph(font, g);
    for (int32_t i = 0; i < rows * 8; ++i) {
        if ((glyph[i] != 0) != (cell_is_value[i] != 0)) return false;
    }
    return true;
}

// The glyph whose set pixels are where the cell holds value; -1 when none. Printable ASCII is
// tried first so that a glyph is not read as its inverse twin.
static int find_glyph(const uint8_t* cell_is_value, int32_t font, int32_t rows) {
    for (int g = 33; g < 127; ++g) {
        if (glyph_matches(cell_is_value, font, g, rows)) return g;
    }
    for (int g = 0; g < 256; ++g) {
        if ((g < 33 || g >= 127) && glyph_matches(cell_is_value, font, g, rows)) return g;
    }
    return -1;
}

static CellReading read_graphics_cell(const PixelSource& source, int row, int column) {
    const int32_t cell_width = shown_cell_width(source.font);
    const int32_t rows = shown_cell_height(source.font);
    const int32_t step = cell_width / 8 > 0 ? cell_width / 8 : 1; // double width: every second
    const int32_t left = (column - 1) * cell_width;
    const int32_t top = (row - 1) * rows;
    if (row < 1 || column < 1 || left + cell_width > source.width || top + rows > source.height) {
        return CellReading{'?', -1, -1};
    }
    const uint32_t first = pixel_at(source, left, top);
    uint32_t other = first;
    bool two_values = false;
    uint8_t is_first[16 * 8];
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            const uint32_t value = pixel_at(source, left + x * step, top + y);
            is_first[y * 8 + x] = value == first;
            if (value == first) continue;
            if (two_values && value != other) return CellReading{'?', -1, -1};
            other = value;
            two_values = true;
        }
    }
    if (!two_values) return CellReading{' ', -1, first};
    int g = find_glyph(is_first, source.font, rows);
    if (g >= 0) return CellReading{g, first, other};
    for (uint8_t& flag : is_first) flag = !flag;
    g = find_glyph(is_first, source.font, rows);
    if (g >= 0) return CellReading{g, other, first};
    return CellReading{'?', -1, -1};
}

// Reads one cell of an image record; the caller holds screen_mutex unless the record and its
// pixels are a copy of its own.
static CellReading read_record_cell(const ImageRecord* image, int row, int column) {
    if (image == nullptr || !image->in_use || image->pixels == nullptr) {
        return CellReading{'?', -1, -1};
    }
    if (image->is_text) {
        if (row < 1 || column < 1 || row > image->height || column > image->width) {
            return CellReading{'?', -1, -1};
        }
        const uint8_t* cell = &image->pixels[((row - 1) * image->width + (column - 1)) * 2];
        return CellReading{cell[0], cell[1] & 15, (cell[1] >> 4) & 7};
    }
    PixelSource source{nullptr, nullptr, image->width, image->height, image->font};
    if (image->bytes_per_pixel == 4) {
        source.words = reinterpret_cast<const uint32_t*>(image->pixels);
    } else {
        source.bytes = image->pixels;
    }
    return read_graphics_cell(source, row, column);
}

// Reads one cell of an image; the caller holds screen_mutex.
static CellReading read_cell(int32_t image_index, int row, int column) {
    return read_record_cell(image_record(image_index), row, column);
}

static CellReading read_cell_locked(int32_t image_index, int row, int column) {
    std::lock_guard<ScreenMutex> hold(screen_mutex);
    return read_cell(image_index, row, column);
}

int screen_cell_character(int32_t image_index, int row, int column) {
    return read_cell_locked(image_index, row, column).character;
}

int64_t screen_cell_foreground(int32_t image_index, int row, int column) {
    return read_cell_locked(image_index, row, column).foreground;
}

int64_t screen_cell_background(int32_t image_index, int row, int column) {
    return read_cell_locked(image_index, row, column).background;
}

std::string screen_row_text(int32_t image_index, int row) {
    std::lock_guard<ScreenMutex> hold(screen_mutex);
    const ImageRecord* image = image_record(image_index);
    if (image == nullptr || !image->in_use) return std::string();
    const int32_t columns = image_text_columns(image);
    std::string text;
    for (int column = 1; column <= columns; ++column) {
        text.push_back(static_cast<char>(read_cell(image_index, row, column).character));
    }
    return text;
}

static std::string trim_right(std::string text) {
    const size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

std::string screen_row_trimmed(int32_t image_index, int row) {
    return trim_right(screen_row_text(image_index, row));
}

std::string screen_visible_row_text(int row) {
    std::lock_guard<ScreenMutex> hold(screen_mutex);
    return screen_row_text(display_image.load(), row);
}

std::string screen_visible_row_trimmed(int row) {
    return trim_right(screen_visible_row_text(row));
}

int screen_find_row(int32_t image_index, const std::string& text) {
    std::lock_guard<ScreenMutex> hold(screen_mutex);
    const ImageRecord* image = image_record(image_index);
    if (image == nullptr || !image->in_use) return 0;
    const int32_t rows = image_text_rows(image);
    for (int row = 1; row <= rows; ++row) {
        if (screen_row_text(image_index, row).find(text) != std::string::npos) return row;
    }
    return 0;
}

std::vector<std::string> screen_visible_rows_trimmed() {
    ImageRecord copy;
    std::vector<uint8_t> pixels;
    {
        std::lock_guard<ScreenMutex> hold(screen_mutex);
        const ImageRecord* image = image_record(display_image.load());
        if (image == nullptr || !image->in_use || image->pixels == nullptr) return {};
        copy = *image;
        const size_t bytes =
            image->is_text ? size_t(image->width) * image->height * 2
                           : size_t(image->width) * image->height * size_t(image->bytes_per_pixel);
        pixels.assign(image->pixels, image->pixels + bytes);
    }
    // The copy is read without the lock, so that the program is not held up meanwhile.
    copy.pixels = pixels.data();
    std::vector<std::string> rows;
    const int32_t columns = image_text_columns(&copy);
    const int32_t row_count = image_text_rows(&copy);
    for (int row = 1; row <= row_count; ++row) {
        std::string text;
        for (int column = 1; column <= columns; ++column)
            text.push_back(static_cast<char>(read_record_cell(&copy, row, column).character));
        rows.push_back(trim_right(text));
    }
    return rows;
}

std::string frame_row_text(const uint32_t* pixels, int32_t width, int32_t height, int32_t font,
                           int row) {
    const PixelSource source{nullptr, pixels, width, height, font};
    const int32_t columns = width / shown_cell_width(font);
    std::string text;
    for (int column = 1; column <= columns; ++column) {
        text.push_back(static_cast<char>(read_graphics_cell(source, row, column).character));
    }
    return text;
}

std::string frame_row_trimmed(const uint32_t* pixels, int32_t width, int32_t height, int32_t font,
                              int row) {
    return trim_right(frame_row_text(pixels, width, height, font, row));
}
