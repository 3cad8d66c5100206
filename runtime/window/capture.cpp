// capture.cpp - turns the visible page into 32-bit frames and hands them to the window thread.
#include "runtime/window/window.h"

#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int32_t NEWEST_KEPT = 4;         // the newest frames are never freed
constexpr int32_t GLYPH_ROW_BYTES = 8;     // built-in glyph rows: 8 pixels, one byte each
constexpr int32_t MODE10_MONO_ENTRIES = 9; // colours per phase in mono_colors
constexpr uint64_t MODE10_BLINK_BIT = 512; // millisecond clock bit of mode 10's blink phase
constexpr int32_t BLINK_TICK_BIT = 8;      // capture_ticks bit of the text blink phase

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// A cell position on a text page, 0-based; column -1 stands for none.
struct CellPosition {
    int32_t column; // 0-based; -1 none
    int32_t row;    // 0-based
};

// What the last captured text frame showed besides its cells.
struct TextFrameState {
    int32_t blink_phase;  // 1 when blinking characters were hidden
    int32_t cursor_phase; // 1 when the cursor was drawn (if visible)
    CellPosition cursor;  // cursor cell of that frame
};

// One cell to draw into a text frame.
struct CellDraw {
    uint8_t character; // code page 437 code
    uint8_t attribute; // colour bits 0-3, background 4-6, blink 7
    int32_t column;    // 0-based cell column
    int32_t row;       // 0-based cell row
    bool with_cursor;  // the cursor's scan lines are drawn over the glyph
};

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

DisplayFrame frame_ring[FRAME_RING_SLOTS + 1]; // index 0 unused; zero at start-up
std::atomic<int32_t> latest_frame{0};          // newest published slot; 0 none
std::atomic<int32_t> oldest_frame{0};          // oldest slot holding memory; 0 none yet
std::atomic<int32_t> capture_ticks{0};         // housekeeping capture turns; bit 3 blinks
std::atomic<int32_t> capture_done{0};          // set at every end of frame_capture

// The private copies below belong to whichever thread captures; capture never runs on two
// threads at once (auto_display decides which one).

// Palette pages: pixel bytes and palette entries of the last frame (starts one byte long so
// that the first capture always differs in size).
static std::vector<uint8_t> saved_pixels(1);
static uint32_t saved_pixel_palette[256];

// Text pages: cells (character, attribute) and all 256 palette entries of the last frame.
static std::vector<uint8_t> saved_cells(1);
static uint32_t saved_text_palette[256];

// Blink phase, cursor phase and cursor cell of the last text frame.
static TextFrameState last_text = {0, 0, {-1, -1}};

// ---------------------------------------------------------------------------------------------
// Functions: the ring
// ---------------------------------------------------------------------------------------------

// True when slot is latest or one of the three published before it.
static bool ring_is_newest(int32_t slot, int32_t latest) {
    int32_t distance = (latest - slot + FRAME_RING_SLOTS) % FRAME_RING_SLOTS;
    return distance < NEWEST_KEPT;
}

void frame_ring_reset() {
    for (int32_t i = 0; i <= FRAME_RING_SLOTS; i++) {
        DisplayFrame& slot = frame_ring[i];
        std::free(slot.pixels);
        slot.pixels = nullptr;
        slot.width = slot.height = slot.byte_size = 0;
        slot.seen.store(0);
        slot.drawn.store(0);
    }
    latest_frame.store(0);
    oldest_frame.store(0);
}

// Frees the pixels of seen slots from the old end, keeping the four newest.
static void ring_free_seen() {
    int32_t oldest = oldest_frame.load(std::memory_order_relaxed);
    int32_t latest = latest_frame.load(std::memory_order_relaxed);
    if (oldest == 0) return;
    while (!ring_is_newest(oldest, latest) &&
           frame_ring[oldest].seen.load(std::memory_order_acquire)) {
        std::free(frame_ring[oldest].pixels);
        frame_ring[oldest].pixels = nullptr;
        oldest = frame_ring_next(oldest);
        oldest_frame.store(oldest, std::memory_order_release);
    }
}

// True when every slot holds an unfreed frame: the window thread has fallen behind.
static bool ring_full() {
    int32_t oldest = oldest_frame.load(std::memory_order_relaxed);
    return oldest != 0 && frame_ring_next(latest_frame.load(std::memory_order_relaxed)) == oldest;
}

// Takes the memory of the oldest slot when it is seen, not the newest and of equal size.
static uint32_t* ring_take_oldest(int32_t byte_size) {
    int32_t oldest = oldest_frame.load(std::memory_order_relaxed);
    if (oldest == 0 || oldest == latest_frame.load(std::memory_order_relaxed)) return nullptr;
    DisplayFrame& slot = frame_ring[oldest];
    if (!slot.seen.load(std::memory_order_acquire) || slot.byte_size != byte_size) return nullptr;
    uint32_t* pixels = slot.pixels;
    slot.pixels = nullptr;
    oldest_frame.store(frame_ring_next(oldest), std::memory_order_release);
    return pixels;
}

// Claims the next slot for a width x height frame. Returns its index, or 0 when no memory
// could be had or the frame is larger than a slot's byte size can say (the frame is then
// skipped). A claimed slot that still holds memory means the ring's bookkeeping is broken:
// the process ends with 9090.
static int32_t ring_claim(int32_t width, int32_t height) {
    int32_t n = frame_ring_next(latest_frame.load(std::memory_order_relaxed));
    DisplayFrame& slot = frame_ring[n];
    if (slot.pixels != nullptr) platform_exit(FRAME_RING_CORRUPT_EXIT);
    int64_t size = static_cast<int64_t>(width) * height * 4;
    if (size > INT32_MAX) return 0;
    int32_t byte_size = static_cast<int32_t>(size);
    uint32_t* pixels = ring_take_oldest(byte_size);
    if (!pixels) pixels = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(byte_size)));
    if (!pixels) return 0;
    slot.pixels = pixels;
    slot.width = width;
    slot.height = height;
    slot.byte_size = byte_size;
    slot.seen.store(0, std::memory_order_relaxed);
    slot.drawn.store(0, std::memory_order_relaxed);
    return n;
}

// Makes slot n the newest frame; the release store hands its finished contents over. The
// window thread sleeps until it is told of a new frame.
static void ring_publish(int32_t n) {
    previous_frame_valid.store(1);
    latest_frame.store(n, std::memory_order_release);
    if (oldest_frame.load(std::memory_order_relaxed) == 0)
        oldest_frame.store(n, std::memory_order_release);
    window_frame_published();
}

// ---------------------------------------------------------------------------------------------
// Functions: palette pages
// ---------------------------------------------------------------------------------------------

// After a skipped frame the saved copies may no longer match the newest frame: the next
// capture must start afresh. Returns 0 (no frame).
static int32_t forget_saved_copies() {
    previous_frame_valid.store(0);
    return 0;
}

// Mode 10 blinks by swapping palette entries 0-3 between the two phases of mono_colors;
// entries 4-7 hold which mono colour each one shows.
static void mode10_blink(ImageRecord* page) {
    int phase = (runtime_clock_ms() & MODE10_BLINK_BIT) ? 1 : 0;
    for (int i = 0; i < 4; i++) {
        uint32_t which = page->palette[i + 4];
        page->palette[i] = which < MODE10_MONO_ENTRIES ? mono_colors[phase][which] : 0;
    }
}

// Converts count pixel bytes through palette (scalar; any colour depth).
static void convert_scalar(const uint8_t* src, uint32_t* dst, size_t count,
                           const uint32_t* palette) {
    for (size_t i = 0; i < count; i++) dst[i] = palette[src[i]];
}

#if defined(__x86_64__)
// Converts 16-colour pixels 16 at a time: each byte plane of the palette is a 16-entry
// shuffle table, and the four looked-up planes are interleaved back into 0xAARRGGBB words.
__attribute__((target("ssse3"))) static size_t
convert_16_ssse3(const uint8_t* src, uint32_t* dst, size_t count, const uint32_t* palette) {
    alignas(16) uint8_t planes[4][16];
    for (int i = 0; i < 16; i++)
        for (int b = 0; b < 4; b++) planes[b][i] = static_cast<uint8_t>(palette[i] >> (8 * b));
    __m128i blue = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[0]));
    __m128i green = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[1]));
    __m128i red = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[2]));
    __m128i alpha = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[3]));
    __m128i low4 = _mm_set1_epi8(0x0F);
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m128i idx =
            _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), low4);
        __m128i b = _mm_shuffle_epi8(blue, idx), g = _mm_shuffle_epi8(green, idx);
        __m128i r = _mm_shuffle_epi8(red, idx), a = _mm_shuffle_epi8(alpha, idx);
        __m128i bg_lo = _mm_unpacklo_epi8(b, g), bg_hi = _mm_unpackhi_epi8(b, g);
        __m128i ra_lo = _mm_unpacklo_epi8(r, a), ra_hi = _mm_unpackhi_epi8(r, a);
        __m128i* out = reinterpret_cast<__m128i*>(dst + i);
        _mm_storeu_si128(out + 0, _mm_unpacklo_epi16(bg_lo, ra_lo));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(bg_lo, ra_lo));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(bg_hi, ra_hi));
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(bg_hi, ra_hi));
    }
    return i;
}
#endif

// Converts count pixel bytes (each below colours) through palette into dst.
static void convert_pixels(const uint8_t* src, uint32_t* dst, size_t count, int32_t colours,
                           const uint32_t* palette) {
    size_t done = 0;
#if defined(__x86_64__)
    if (colours <= 16 && __builtin_cpu_supports("ssse3"))
        done = convert_16_ssse3(src, dst, count, palette);
#else
    (void)colours;
#endif
    convert_scalar(src + done, dst + done, count - done, palette);
}

// Captures a page of palette indexes. Returns the published slot, or 0 when unchanged.
static int32_t capture_palette_page(ImageRecord* page) {
    if (page->mode == 10) mode10_blink(page);
    int32_t colours = page->bits_per_pixel >= 8 ? 256 : 1 << page->bits_per_pixel;
    size_t count = static_cast<size_t>(page->width) * page->height;
    size_t palette_bytes = static_cast<size_t>(colours) * 4;
    if (count == saved_pixels.size() && previous_frame_valid.load() == 1 &&
        std::memcmp(page->pixels, saved_pixels.data(), count) == 0 &&
        std::memcmp(page->palette, saved_pixel_palette, palette_bytes) == 0)
        return 0;
    int32_t n = ring_claim(page->width, page->height);
    if (n == 0) return forget_saved_copies();
    saved_pixels.resize(count);
    std::memcpy(saved_pixels.data(), page->pixels, count);
    std::memcpy(saved_pixel_palette, page->palette, palette_bytes);
    convert_pixels(saved_pixels.data(), frame_ring[n].pixels, count, colours, saved_pixel_palette);
    ring_publish(n);
    return n;
}

// Captures a page of 0xAARRGGBB pixels: always a new frame, copied as it is.
static int32_t capture_rgb_page(ImageRecord* page) {
    int32_t n = ring_claim(page->width, page->height);
    if (n == 0) return 0;
    std::memcpy(frame_ring[n].pixels, page->pixels, static_cast<size_t>(frame_ring[n].byte_size));
    ring_publish(n);
    return n;
}

// ---------------------------------------------------------------------------------------------
// Functions: text pages
// ---------------------------------------------------------------------------------------------

// Sets first and last to the cursor's scan lines for start s, end e in a cell fh lines high.
// Returns false when the shape draws nothing. "k bottom lines" count up from line fh - 1,
// or from line 14 in a 16-line cell.
bool frame_cursor_lines(int32_t s, int32_t e, int32_t fh, int32_t* first, int32_t* last) {
    int32_t bottom = fh == 16 ? 14 : fh - 1;
    int32_t from = 0, to = -1;
    if (s >= fh) return false;
    if (e == 0) {
        if (s != 0) return false;
        from = to = 0;
    } else if (e < s) {
        from = e, to = fh - 1;
    } else if (s == e) {
        if (s <= 3)
            from = to = s;
        else
            from = to = bottom;
    } else if (s <= 1) {
        from = s, to = e <= 3 ? e : fh - 1;
    } else if (s == 2) {
        if (e == 3)
            from = 2, to = 3;
        else if (e == 4)
            from = bottom - 2, to = bottom;
        else
            from = 2, to = fh - 1;
    } else if (e == s + 1) {
        from = bottom - 1, to = bottom;
    } else if (e == s + 2) {
        from = bottom - 2, to = bottom;
    } else {
        from = fh - fh / 2, to = fh - 1;
    }
    if (from < 0) from = 0;
    if (to > fh - 1) to = fh - 1;
    *first = from;
    *last = to;
    return from <= to;
}

// The cell the cursor shows in.
static CellPosition text_cursor_cell(const ImageRecord* page) {
    CellPosition cell;
    text_cursor_shown_cell(page, &cell.column, &cell.row);
    return cell;
}

static bool same_cell(CellPosition a, int32_t column, int32_t row) {
    return a.column == column && a.row == row;
}

// A glyph pixel (0 or 255) as a colour, without a branch so that rows vectorise.
static inline uint32_t glyph_colour(uint8_t bit, uint32_t fg, uint32_t bg) {
    uint32_t mask = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(bit)));
    return bg ^ ((fg ^ bg) & mask);
}

// Draws one cell (glyph, colours and, when asked, the cursor) into frame pixels.
static void draw_cell(const ImageRecord* page, uint32_t* frame, int32_t frame_width,
                      const CellDraw& cell, int32_t blink_phase) {
    int32_t fw = font_width_table[page->font], fh = font_height_table[page->font];
    int32_t fg_index = cell.attribute & 15, bg_index = (cell.attribute >> 4) & 7;
    if ((cell.attribute & 0x80) && blink_phase == 1) fg_index = bg_index;
    uint32_t fg = saved_text_palette[fg_index], bg = saved_text_palette[bg_index];
    const uint8_t* glyph = font_glyph(page->font, cell.character);
    bool doubled = fw >= 2 * GLYPH_ROW_BYTES;
    uint32_t* origin = frame + static_cast<size_t>(cell.row) * fh * frame_width +
                       static_cast<size_t>(cell.column) * fw;
    for (int32_t y = 0; y < fh; y++) {
        uint32_t* out = origin + static_cast<size_t>(y) * frame_width;
        const uint8_t* bits = glyph + y * GLYPH_ROW_BYTES;
        if (doubled) {
            for (int32_t x = 0; x < fw; x++) out[x] = glyph_colour(bits[x / 2], fg, bg);
        } else {
            for (int32_t x = 0; x < GLYPH_ROW_BYTES; x++) out[x] = glyph_colour(bits[x], fg, bg);
        }
    }
    int32_t first, last;
    if (!cell.with_cursor ||
        !frame_cursor_lines(page->cursor_start, page->cursor_end, fh, &first, &last))
        return;
    uint32_t colour = saved_text_palette[cell.attribute & 15];
    for (int32_t y = first; y <= last; y++) {
        uint32_t* out = origin + static_cast<size_t>(y) * frame_width;
        for (int32_t x = 0; x < fw; x++) out[x] = colour;
    }
}

// Captures a text page. Only cells that changed, blinking cells at a phase change and the
// cells the cursor left or reached are drawn over a copy of the newest frame.
static int32_t capture_text_page(ImageRecord* page) {
    if (page->font < 0 || page->font >= FONT_HANDLES) return 0;
    int32_t fw = font_width_table[page->font], fh = font_height_table[page->font];
    // Only the built-in glyphs exist: 8 pixels wide (16 doubled), at most 16 rows.
    if ((fw != GLYPH_ROW_BYTES && fw != 2 * GLYPH_ROW_BYTES) || fh < 1 || fh > 16) return 0;
    int32_t columns = page->width, rows = page->height;
    size_t cell_bytes = static_cast<size_t>(columns) * rows * 2;
    bool base = previous_frame_valid.load() == 1;
    if (cell_bytes != saved_cells.size()) {
        saved_cells.assign(cell_bytes, 0);
        base = false;
    }
    if (base && std::memcmp(page->palette, saved_text_palette, sizeof saved_text_palette) != 0)
        base = false;
    if (!base) std::memcpy(saved_text_palette, page->palette, sizeof saved_text_palette);
    int32_t latest = latest_frame.load(std::memory_order_relaxed);
    if (latest == 0 ||
        frame_ring[latest].byte_size != static_cast<int64_t>(columns) * fw * rows * fh * 4)
        base = false;

    TextFrameState now;
    now.blink_phase = (capture_ticks.load() & BLINK_TICK_BIT) ? 1 : 0;
    now.cursor_phase = now.blink_phase;
    now.cursor = text_cursor_cell(page);
    bool blink_changed = now.blink_phase != last_text.blink_phase;
    bool phase_changed = now.cursor_phase != last_text.cursor_phase;
    bool moved = !same_cell(now.cursor, last_text.cursor.column, last_text.cursor.row);
    bool changed = !base || blink_changed || phase_changed || moved ||
                   std::memcmp(page->pixels, saved_cells.data(), cell_bytes) != 0;
    if (!changed) return 0;

    int32_t n = ring_claim(columns * fw, rows * fh);
    if (n == 0) return forget_saved_copies();
    uint32_t* frame = frame_ring[n].pixels;
    if (base)
        std::memcpy(frame, frame_ring[latest].pixels, static_cast<size_t>(frame_ring[n].byte_size));
    bool show_cursor = page->cursor_visible == 1 && now.cursor_phase == 1;
    for (int32_t row = 0; row < rows; row++) {
        for (int32_t column = 0; column < columns; column++) {
            size_t at = (static_cast<size_t>(row) * columns + column) * 2;
            CellDraw cell = {page->pixels[at], page->pixels[at + 1], column, row, false};
            bool is_cursor = same_cell(now.cursor, column, row);
            if (base && cell.character == saved_cells[at] &&
                cell.attribute == saved_cells[at + 1] &&
                !((cell.attribute & 0x80) && blink_changed) &&
                !(is_cursor && (phase_changed || moved)) &&
                !(moved && same_cell(last_text.cursor, column, row)))
                continue;
            saved_cells[at] = cell.character;
            saved_cells[at + 1] = cell.attribute;
            cell.with_cursor = is_cursor && show_cursor;
            draw_cell(page, frame, columns * fw, cell, now.blink_phase);
        }
    }
    last_text = now;
    ring_publish(n);
    return n;
}

// ---------------------------------------------------------------------------------------------
// Functions: frame_capture and the pause handshake
// ---------------------------------------------------------------------------------------------

// Grants a requested pause: the program thread may now rebuild pages.
static void grant_pause() {
    int32_t asked = 1;
    if (capture_pause.compare_exchange_strong(asked, 2)) platform_sleep_ms(0);
}

// Takes screen_mutex for reading the page, unless a pause is asked for meanwhile (the
// program thread may hold the mutex while it waits for the grant). False: capture nothing.
static bool lock_screen() {
    while (!screen_mutex.try_lock()) {
        if (capture_pause.load() != 0) return false;
        platform_sleep_ms(0);
    }
    return true;
}

// Captures display_image into a new frame when it changed, or hands it to the presentation
// that shows pages itself. Called with screen_mutex held.
static void capture_page() {
    int32_t index = display_image.load();
    if (index == 0) return;
    ImageRecord* page = image_record(index);
    if (!page || !page->pixels || page->width == 0 || page->height == 0) return;
    if (!page->is_text && page->bytes_per_pixel != 4 && !page->palette) return;
    if (screen_page_presenter != nullptr) {
        screen_page_presenter(page);
        return;
    }
    ring_free_seen();
    if (ring_full()) return;
    if (page->is_text)
        capture_text_page(page);
    else if (page->bytes_per_pixel == 4)
        capture_rgb_page(page);
    else
        capture_palette_page(page);
}

// Captures display_image into a new frame of frame_ring when it changed (or always, for
// 4-byte pages), grants a requested capture pause, ends a switch to display on request and
// sets capture_done. Runs on the housekeeping thread, or on the program thread while display
// is on request; never on both at once. Holds screen_mutex while it reads the page.
void frame_capture() {
    grant_pause();
    if (capture_pause.load() == 0 && lock_screen()) {
        capture_page();
        screen_mutex.unlock();
    }
    grant_pause();
    int32_t switching = -1;
    auto_display.compare_exchange_strong(switching, 0);
    capture_done.store(1);
}

// Leaving automatic display hands capture over from the housekeeping thread: its next capture
// still runs and turns -1 into 0, so the current page is shown before the program takes over.
// Once the process is ending the housekeeping thread captures no more and waits for this
// thread to park, so the wait gives up then and lets the next event check park it.
void frame_display() {
    runtime_note_output();
    if (auto_display.load() != 0) {
        auto_display.store(-1);
        while (auto_display.load() != 0 && exit_in_progress.load() == 0) platform_sleep_ms(1);
        return;
    }
    frame_capture();
}

// Back to automatic display: the housekeeping thread captures again from its next turn.
void frame_auto_display() {
    auto_display.store(1);
}
