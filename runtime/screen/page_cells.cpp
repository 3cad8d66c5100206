// page_cells.cpp - the visible page as character cells: text pages as they are, graphics pages
// by recognising the font's glyphs in their pixels.
#include "runtime/screen/screen.h"

#include <cstring>
#include <unordered_map>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int32_t GLYPH_ROW_BYTES = 8; // built-in glyph rows: 8 pixels, one byte each
// The tallest built-in cell; a pattern holds at most this many rows, and rows past a font's height
// stay 0.
constexpr int32_t MOST_GLYPH_ROWS = 16;
// Used for a cell that matches no glyph: its upper half's colour becomes the foreground and its
// lower half's the background.
constexpr uint32_t UPPER_HALF_BLOCK = 0x2580;
// Drops the top byte so colours are compared and reported by red, green and blue only.
constexpr uint32_t RGB_MASK = 0xFFFFFF;

// Code page 437 in Unicode. The control codes show as the PC's pictures; 0 and 255 are blanks.
constexpr uint16_t CP437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x0020};

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// A cell's pattern: bit x of byte y is set where pixel (x, y) shows the colour looked for.
struct GlyphPattern {
    // Row y as a bit mask of up to 8 columns; rows below the font's height stay 0, so 8 x 8 and 8
    // x 14 patterns compare alike.
    uint8_t rows[MOST_GLYPH_ROWS];
    bool operator==(const GlyphPattern& other) const {
        return std::memcmp(rows, other.rows, sizeof rows) == 0;
    }
};

// Reads the 16 row bytes as two 64-bit words and mixes them into one value; equal patterns always
// give equal hashes because operator== compares the same 16 bytes.
struct GlyphPatternHash {
    size_t operator()(const GlyphPattern& p) const {
        uint64_t a, b;
        std::memcpy(&a, p.rows, 8);
        std::memcpy(&b, p.rows + 8, 8);
        return static_cast<size_t>((a * 0x9E3779B97F4A7C15ull) ^ (b + 0x632BE59BD9B4E019ull));
    }
};

// The glyphs of one font, found by their pattern.
struct GlyphIndex {
    int32_t font; // the handle it was built for; -1 before the first build
    // Pattern to character code. emplace never replaces an entry, so the code added first keeps a
    // shared pattern.
    std::unordered_map<GlyphPattern, uint8_t, GlyphPatternHash> codes;
};

// A colour and how many pixels of half a cell show it.
struct ColourCount {
    uint32_t colour;
    int32_t count;
};

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// The glyphs of the font of the page turned last. Used by the one thread that turns pages into
// cells (see screen_page_cells).
static GlyphIndex glyph_index = {-1, {}};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// True when the page holds what copy holds (pixels, palette, cursor and shape).
static bool page_equals(const ImageRecord* page, const PageCopy& copy, size_t bytes,
                        bool cursor_shown, int32_t column, int32_t row) {
    // Cheap shape checks come before the palette and pixel comparisons, so a resized or re-fonted
    // page is caught without a memcmp.
    if (copy.is_text != (page->is_text != 0) || copy.width != page->width ||
        copy.height != page->height || copy.bytes_per_pixel != page->bytes_per_pixel ||
        copy.font != page->font || copy.pixels.size() != bytes)
        return false;
    // The cursor position matters only while the cursor is shown; a hidden cursor that moves
    // leaves the copy equal.
    if (copy.cursor_shown != cursor_shown ||
        (cursor_shown && (copy.cursor_column != column || copy.cursor_row != row)))
        return false;
    // A page with no palette skips this check; its copy holds a zeroed palette (see
    // screen_copy_page).
    if (page->palette != nullptr &&
        std::memcmp(copy.palette, page->palette, sizeof copy.palette) != 0)
        return false;
    return std::memcmp(copy.pixels.data(), page->pixels, bytes) == 0;
}

// Returns false and leaves copy untouched when nothing visible changed, so the caller can skip
// redrawing; otherwise refreshes every field and returns true.
bool screen_copy_page(const ImageRecord* page, PageCopy* copy) {
    size_t bytes = static_cast<size_t>(page->width) * page->height * page->bytes_per_pixel;
    // Only text pages with cursor_visible exactly 1 count as showing a cursor.
    bool cursor_shown = page->is_text && page->cursor_visible == 1;
    int32_t column = 0, row = 0;
    text_cursor_shown_cell(page, &column, &row);
    if (page_equals(page, *copy, bytes, cursor_shown, column, row)) return false;
    copy->is_text = page->is_text != 0;
    copy->width = page->width;
    copy->height = page->height;
    copy->bytes_per_pixel = page->bytes_per_pixel;
    copy->font = page->font;
    // assign also resizes the vector, so copy->pixels.size() equals bytes afterwards.
    copy->pixels.assign(page->pixels, page->pixels + bytes);
    // Zeroing the palette when the page has none gives later palette comparisons a fixed value.
    if (page->palette != nullptr)
        std::memcpy(copy->palette, page->palette, sizeof copy->palette);
    else
        std::memset(copy->palette, 0, sizeof copy->palette);
    copy->cursor_shown = cursor_shown;
    copy->cursor_column = column;
    copy->cursor_row = row;
    return true;
}

// c is a byte, so every value indexes the 256-entry table.
uint32_t screen_cp437_unicode(uint8_t c) {
    return CP437[c];
}

// Several codes share a pattern (every blank; a glyph and its inverse twin, where the colours
// are swapped): printable ASCII comes first, then the blank, then the rest in code order.
static void build_glyph_index(int32_t font) {
    // The font is recorded before the build so screen_page_cells does not rebuild for the same
    // handle.
    glyph_index.font = font;
    glyph_index.codes.clear();
    int32_t height = font_height_table[font];
    auto add = [&](int c) {
        const uint8_t* glyph = font_glyph(font, c);
        GlyphPattern pattern = {};
        // Only the first 8 bytes of each glyph row are read, whatever the cell width; fonts taller
        // than 16 rows lose their lower rows.
        for (int32_t y = 0; y < height && y < MOST_GLYPH_ROWS; ++y) {
            for (int32_t x = 0; x < GLYPH_ROW_BYTES; ++x) {
                if (glyph[y * GLYPH_ROW_BYTES + x] != 0) pattern.rows[y] |= 1u << x;
            }
        }
        // First insertion wins: if code 0 draws the same all-clear pattern as 32, the map keeps
        // 32.
        glyph_index.codes.emplace(pattern, static_cast<uint8_t>(c));
    };
    // Printable ASCII goes in first so that, for example, a letter beats a graphic code with the
    // same pattern.
    for (int c = 33; c < 127; ++c) add(c);
    add(32);
    for (int c = 0; c < 256; ++c) {
        // Everything not added above (controls 0-31 and codes 127-255), in code order.
        if (c < 32 || c >= 127) add(c);
    }
}

// 4-byte pages read the word with memcpy so no alignment is assumed; 1-byte pages look the byte up
// in the palette. Both results carry no alpha.
static uint32_t pixel_colour(const PageCopy& page, int32_t x, int32_t y) {
    size_t at = static_cast<size_t>(y) * page.width + x;
    if (page.bytes_per_pixel == 4) {
        uint32_t word;
        std::memcpy(&word, page.pixels.data() + at * 4, 4);
        return word & RGB_MASK;
    }
    return page.palette[page.pixels[at]] & RGB_MASK;
}

// Linear search, then append; the caller's array must hold one entry per distinct colour it can
// meet.
static void count_colour(ColourCount* counts, int* used, uint32_t colour) {
    for (int i = 0; i < *used; ++i) {
        if (counts[i].colour == colour) {
            counts[i].count++;
            return;
        }
    }
    counts[(*used)++] = {colour, 1};
}

// The commonest colour of pixel rows top to bottom - 1 of a cell.
static uint32_t commonest_colour(const PageCopy& page, int32_t left, int32_t top, int32_t bottom,
                                 int32_t width) {
    // Room for 16 rows of 16 pixels, the largest built-in cell.
    ColourCount counts[MOST_GLYPH_ROWS * 16];
    int used = 0;
    for (int32_t y = top; y < bottom; ++y) {
        for (int32_t x = left; x < left + width; ++x)
            count_colour(counts, &used, pixel_colour(page, x, y));
    }
    int best = 0;
    for (int i = 1; i < used; ++i) {
        // The strict > keeps the colour met first (scanning left to right, top to bottom) on a
        // tie.
        if (counts[i].count > counts[best].count) best = i;
    }
    // An empty range (top equal to bottom, as in the upper half of a one-row cell) gives 0.
    return used == 0 ? 0 : counts[best].colour;
}

// Space with foreground equal to background, so blanks of one colour compare equal whatever their
// source.
static ScreenCell blank_cell(uint32_t colour) {
    return {' ', colour, colour, 0};
}

// One cell of a graphics page whose top-left pixel is (left, top). Double-width fonts are read
// from every second pixel.
static ScreenCell graphics_cell(const PageCopy& page, int32_t left, int32_t top, int32_t width,
                                int32_t height) {
    // Cells 16 or more pixels wide (handles 9, 15 and 17) are sampled at every second column,
    // turning 16 pixels into 8 pattern bits.
    int32_t step = width >= 2 * GLYPH_ROW_BYTES ? 2 : 1;
    // The top-left pixel's colour is the reference; pattern bits mark pixels of the one other
    // colour.
    uint32_t first = pixel_colour(page, left, top);
    uint32_t other = first;
    bool two = false, more = false;
    GlyphPattern pattern = {}; // where the cell shows the colour other than the first
    // The scan stops at a third colour, since no two-colour glyph can then match.
    for (int32_t y = 0; y < height && !more; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint32_t colour = pixel_colour(page, left + x, top + y);
            if (colour == first) continue;
            if (!two) {
                other = colour;
                two = true;
            } else if (colour != other) {
                more = true;
                break;
            }
            // Only sampled columns within 8 bits and rows within 16 set pattern bits; the skipped
            // columns still take part in the colour count.
            if (x % step == 0 && y < MOST_GLYPH_ROWS && x / step < GLYPH_ROW_BYTES)
                pattern.rows[y] |= static_cast<uint8_t>(1u << (x / step));
        }
    }
    // A one-colour cell is a blank of that colour.
    if (!two) return blank_cell(first);
    // Glyph matching needs exactly two colours and exactly 8 sampled columns, e.g. width 16 with
    // step 2 or width 8 with step 1.
    if (!more && height <= MOST_GLYPH_ROWS && width / step == GLYPH_ROW_BYTES) {
        // Only the font's rows are flipped; rows past the height stay 0, as in the index patterns.
        GlyphPattern inverse = pattern;
        for (int32_t y = 0; y < height; ++y)
            inverse.rows[y] = static_cast<uint8_t>(~pattern.rows[y]);
        // as_other treats other as the ink colour, as_first treats the top-left colour as the ink.
        auto as_other = glyph_index.codes.find(pattern);
        auto as_first = glyph_index.codes.find(inverse);
        auto printable = [](uint8_t c) { return c > 32 && c < 127; };
        // The top-left pixel is background in most glyphs, so its colour is tried as such first.
        if (as_other != glyph_index.codes.end() &&
            (printable(as_other->second) || as_first == glyph_index.codes.end() ||
             !printable(as_first->second)))
            return {screen_cp437_unicode(as_other->second), other, first, 0};
        // Reached when as_other is missing, or is non-printable while the inverse reading is
        // printable.
        if (as_first != glyph_index.codes.end())
            return {screen_cp437_unicode(as_first->second), first, other, 0};
    }
    // Half-block fallback: for a 14-row cell the upper half is rows 0-6 and the lower half rows
    // 7-13.
    uint32_t upper = commonest_colour(page, left, top, top + height / 2, width);
    uint32_t lower = commonest_colour(page, left, top + height / 2, top + height, width);
    // Equal halves show as a plain blank rather than a half block.
    if (upper == lower) return blank_cell(upper);
    return {UPPER_HALF_BLOCK, upper, lower, 0};
}

// True when the pixels of the cell at (left, top) are the same in both pages.
static bool cell_unchanged(const PageCopy& page, const PageCopy& previous, int32_t left,
                           int32_t top, int32_t width, int32_t height) {
    // Offsets are the same in both pages because the caller checked that their sizes match.
    size_t row_bytes = static_cast<size_t>(width) * page.bytes_per_pixel;
    for (int32_t y = top; y < top + height; ++y) {
        size_t at = (static_cast<size_t>(y) * page.width + left) * page.bytes_per_pixel;
        if (std::memcmp(page.pixels.data() + at, previous.pixels.data() + at, row_bytes) != 0)
            return false;
    }
    return true;
}

// Each cell is two bytes, character then attribute: bits 0-3 pick the foreground palette entry,
// bits 4-6 the background and bit 7 blink. Attribute 0x9E gives foreground 14, background 1,
// blinking.
static void text_cells(const PageCopy& page, PageCells* screen) {
    screen->columns = page.width;
    screen->rows = page.height;
    screen->cells.resize(static_cast<size_t>(page.width) * page.height);
    for (size_t i = 0; i < screen->cells.size(); ++i) {
        uint8_t c = page.pixels[i * 2], a = page.pixels[i * 2 + 1];
        uint32_t fg = page.palette[a & 15] & RGB_MASK, bg = page.palette[(a >> 4) & 7] & RGB_MASK;
        screen->cells[i] = {screen_cp437_unicode(c), fg, bg, static_cast<uint8_t>(a >> 7)};
        // A non-blinking space becomes a blank of the background colour, so its foreground no
        // longer matters.
        if (screen->cells[i].character == ' ' && !screen->cells[i].blink)
            screen->cells[i] = blank_cell(bg);
    }
    // A cursor outside the page is reported as hidden.
    screen->cursor_shown = page.cursor_shown && page.cursor_column >= 0 &&
                           page.cursor_column < page.width && page.cursor_row >= 0 &&
                           page.cursor_row < page.height;
    screen->cursor_column = page.cursor_column;
    screen->cursor_row = page.cursor_row;
}

void screen_page_cells(const PageCopy& page, const PageCopy* previous, PageCells* screen) {
    // Graphics pages never report a cursor; only text_cells sets it.
    screen->cursor_shown = false;
    if (page.is_text) {
        text_cells(page, screen);
        return;
    }
    // A handle outside the table falls back to handle 0, and a cell size of 0 falls back to 8 x
    // 16.
    int32_t font = page.font >= 0 && page.font < FONT_HANDLES ? page.font : 0;
    int32_t width = font_width_table[font] > 0 ? font_width_table[font] : GLYPH_ROW_BYTES;
    int32_t height = font_height_table[font] > 0 ? font_height_table[font] : MOST_GLYPH_ROWS;
    // A new font invalidates the cells already in screen, so every cell is recomputed.
    if (glyph_index.font != font) {
        build_glyph_index(font);
        previous = nullptr;
    }
    // Division floors: a 640 x 350 page in an 8 x 14 font gives 80 x 25 cells, and leftover pixels
    // at the right or bottom are not read.
    int32_t columns = page.width / width, rows = page.height / height;
    // Cells may be reused only when previous has the same layout and palette and screen already
    // holds a grid of the same size from that page.
    bool same = previous != nullptr && !previous->is_text && previous->width == page.width &&
                previous->height == page.height &&
                previous->bytes_per_pixel == page.bytes_per_pixel && previous->font == page.font &&
                std::memcmp(previous->palette, page.palette, sizeof page.palette) == 0 &&
                screen->columns == columns && screen->rows == rows &&
                previous->pixels.size() == page.pixels.size();
    screen->columns = columns;
    screen->rows = rows;
    // resize keeps existing cells, which the skipped cells below rely on: screen must be the
    // PageCells last filled from previous.
    screen->cells.resize(static_cast<size_t>(columns) * rows);
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t column = 0; column < columns; ++column) {
            int32_t left = column * width, top = row * height;
            // An unchanged cell keeps the value screen already holds.
            if (same && cell_unchanged(page, *previous, left, top, width, height)) continue;
            screen->cells[static_cast<size_t>(row) * columns + column] =
                graphics_cell(page, left, top, width, height);
        }
    }
}
