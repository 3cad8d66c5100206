// capture_test.cpp - frame capture: palette, text and 4-byte pages, blinking, the cursor and
// the frame ring's bookkeeping.
#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/platform/rom.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"
#include "support/harness.h"
#include "support/thread_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <utility>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int32_t GIVEN_MODE = 1;
constexpr int32_t GIVEN_COLUMNS = 1;
constexpr uint32_t MARKER = 0x12345678; // a colour no palette holds

// ---------------------------------------------------------------------------------------------
// Functions: helpers
// ---------------------------------------------------------------------------------------------

static ImageRecord* visible() {
    return image_record(display_image.load());
}

static const DisplayFrame& newest() {
    return frame_ring[latest_frame.load()];
}

static uint32_t frame_pixel(int x, int y) {
    const DisplayFrame& f = newest();
    return f.pixels[static_cast<size_t>(y) * f.width + x];
}

// Writes character and attribute into the cell at 0-based column, row of the visible page.
static void put_cell(int column, int row, uint8_t character, uint8_t attribute) {
    ImageRecord* page = visible();
    size_t at = (static_cast<size_t>(row) * page->width + column) * 2;
    page->pixels[at] = character;
    page->pixels[at + 1] = attribute;
}

// Counts the pixels of colour in a cell of the newest frame (8 x 16 cells).
static int cell_pixels_of(int column, int row, uint32_t colour) {
    int count = 0;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 8; x++) count += frame_pixel(column * 8 + x, row * 16 + y) == colour;
    return count;
}

// The lines of a cell (8 x 16) of the newest frame that are entirely colour, as a bit mask.
static uint32_t full_lines_of(int column, int row, uint32_t colour) {
    uint32_t lines = 0;
    for (int y = 0; y < 16; y++) {
        bool full = true;
        for (int x = 0; x < 8; x++) full &= frame_pixel(column * 8 + x, row * 16 + y) == colour;
        if (full) lines |= 1u << y;
    }
    return lines;
}

static int32_t slots_holding_memory() {
    int32_t count = 0;
    for (int32_t i = 1; i <= FRAME_RING_SLOTS; i++) count += frame_ring[i].pixels != nullptr;
    return count;
}

// The runtime after start-up (80 x 25 text screen), capture driven by the test itself.
class CaptureTest : public ::testing::Test {
  protected:
    void SetUp() override { harness_init(); }
    void mode12() {
        screen_set_mode(12, 0, 0, 0, GIVEN_MODE);
        ASSERT_EQ(visible()->mode, 12);
    }
};

// ---------------------------------------------------------------------------------------------
// Palette pages
// ---------------------------------------------------------------------------------------------

TEST_F(CaptureTest, Mode12FrameIsThePageThroughItsPaletteAndUnchangedPageGivesNoNewFrame) {
    mode12();
    ImageRecord* page = visible();
    for (int i = 0; i < 640 * 480; i++) page->pixels[i] = static_cast<uint8_t>((i / 7) % 16);
    frame_capture();
    ASSERT_EQ(latest_frame.load(), 1);
    ASSERT_EQ(newest().width, 640);
    ASSERT_EQ(newest().height, 480);
    EXPECT_EQ(newest().byte_size, 640 * 480 * 4);
    for (int i = 0; i < 640 * 480; i++)
        ASSERT_EQ(newest().pixels[i], page->palette[page->pixels[i]]) << "pixel " << i;
    EXPECT_EQ(capture_done.load(), 1);

    frame_capture();
    frame_capture();
    EXPECT_EQ(latest_frame.load(), 1);

    page->pixels[640 * 480 - 1] = 3; // one pixel, at the very end
    frame_capture();
    EXPECT_EQ(latest_frame.load(), 2);
    EXPECT_EQ(frame_pixel(639, 479), page->palette[3]);
}

TEST_F(CaptureTest, ChangedPaletteEntryGivesNewFrame) {
    mode12();
    ImageRecord* page = visible();
    std::memset(page->pixels, 7, 640 * 480);
    frame_capture();
    ASSERT_EQ(latest_frame.load(), 1);
    EXPECT_EQ(frame_pixel(100, 100), 0xFFAAAAAAu);
    page->palette[7] = 0xFF102030;
    frame_capture();
    ASSERT_EQ(latest_frame.load(), 2);
    EXPECT_EQ(frame_pixel(100, 100), 0xFF102030u);
}

TEST_F(CaptureTest, ModeChangeRedrawsEvenAnIdenticalPage) {
    mode12();
    frame_capture();
    previous_frame_valid.store(0); // what a mode change does
    frame_capture();
    EXPECT_EQ(latest_frame.load(), 2);
}

TEST_F(CaptureTest, FourBytePageIsCopiedAsItIs) {
    int32_t handle = image_new(32, 16, 32, 1);
    ASSERT_LT(handle, 0);
    ImageRecord* image = image_record(-handle);
    uint32_t* rgb = reinterpret_cast<uint32_t*>(image->pixels);
    for (int i = 0; i < 32 * 16; i++) rgb[i] = 0xFF000000u | static_cast<uint32_t>(i * 977);
    display_image.store(-handle);
    frame_capture();
    frame_capture(); // 4-byte pages are not compared: every capture is a frame
    ASSERT_EQ(latest_frame.load(), 2);
    ASSERT_EQ(newest().width, 32);
    EXPECT_EQ(std::memcmp(newest().pixels, rgb, 32 * 16 * 4), 0);
}

// Pages need not be a multiple of 16 pixels: the pixels past the last whole 16 are converted
// too.
TEST_F(CaptureTest, PagesOfAnyWidthAreConvertedToTheirLastPixel) {
    for (const auto& [width, height] : {std::pair{21, 3}, std::pair{7, 1}}) {
        SCOPED_TRACE(width);
        int32_t handle = image_new(width, height, 12, 1);
        ASSERT_LT(handle, 0);
        ImageRecord* image = image_record(-handle);
        const int count = width * height;
        for (int i = 0; i < count; i++) image->pixels[i] = static_cast<uint8_t>((i * 5 + 1) % 16);
        display_image.store(-handle);
        frame_capture();
        ASSERT_EQ(newest().width, width);
        ASSERT_EQ(newest().height, height);
        for (int i = 0; i < count; i++)
            ASSERT_EQ(newest().pixels[i], image->palette[image->pixels[i]]) << "pixel " << i;
    }
}

// A 256-colour page shows every one of its colours, not only the first 16.
TEST_F(CaptureTest, TwoHundredFiftySixColourPagesShowEveryEntry) {
    int32_t handle = image_new(64, 4, 13, 1);
    ASSERT_LT(handle, 0);
    ImageRecord* image = image_record(-handle);
    for (int i = 0; i < 256; i++) image->pixels[i] = static_cast<uint8_t>(255 - i);
    display_image.store(-handle);
    frame_capture();
    ASSERT_EQ(newest().width, 64);
    for (int i = 0; i < 256; i++) ASSERT_EQ(newest().pixels[i], palette_256[255 - i]) << i;
}

// Mode 10 shows each pixel value 0 to 3 as the mono colour that palette entry 4 to 7 names,
// in the phase of the millisecond clock's bit 512; 9 and above name black.
TEST_F(CaptureTest, Mode10ShowsTheMonoColoursOfTheClocksPhase) {
    screen_set_mode(10, 0, 0, 0, GIVEN_MODE);
    ImageRecord* page = visible();
    ASSERT_EQ(page->mode, 10);
    const uint32_t names[4] = {1, 5, 6, 9};
    for (int v = 0; v < 4; v++) {
        page->palette[4 + v] = names[v];
        page->pixels[v] = static_cast<uint8_t>(v);
    }
    const uint32_t expected[2][4] = {{0x000000, 0x808080, 0xFFFFFF, 0x000000},
                                     {0x808080, 0xFFFFFF, 0x000000, 0x000000}};
    auto phase = [](uint64_t ms) { return (ms & 512) != 0 ? 1 : 0; };
    for (int wanted : {0, 1, 0}) {
        SCOPED_TRACE(wanted);
        uint64_t before = 0, after = 0;
        do { // again unless the capture ran all in the wanted phase
            ASSERT_TRUE(
                harness_wait_until([&] { return phase(runtime_clock_ms()) == wanted; }, 5000));
            before = runtime_clock_ms();
            frame_capture();
            after = runtime_clock_ms();
        } while (phase(before) != wanted || phase(after) != wanted || after - before >= 512);
        for (int v = 0; v < 4; v++) EXPECT_EQ(frame_pixel(v, 0), expected[wanted][v]) << v;
    }
}

// ---------------------------------------------------------------------------------------------
// Text pages
// ---------------------------------------------------------------------------------------------

TEST_F(CaptureTest, TextScreensOf80And40ColumnsGive640x400Frames) {
    frame_capture();
    ASSERT_EQ(latest_frame.load(), 1);
    EXPECT_EQ(newest().width, 640);
    EXPECT_EQ(newest().height, 400);

    screen_width(0, 40, 0, GIVEN_COLUMNS);
    ASSERT_EQ(visible()->width, 40);
    ASSERT_EQ(visible()->font, 17);
    put_cell(0, 0, 'A', 0x0F);
    frame_capture();
    ASSERT_EQ(latest_frame.load(), 2);
    EXPECT_EQ(newest().width, 640);
    EXPECT_EQ(newest().height, 400);
    // 'A' of the 8 x 16 font, row 2 is 0x10: one glyph pixel, drawn twice across.
    uint32_t white = visible()->palette[15], black = visible()->palette[0];
    for (int x = 0; x < 16; x++)
        EXPECT_EQ(frame_pixel(x, 2), (x == 6 || x == 7) ? white : black) << "x " << x;
}

// The 8 x 14 font of 43-row text screens, single (font 14) and double width (font 15): each
// cell shows rows 1 to 14 of the 8 x 16 glyph, and cells stack 14 pixel rows apart.
TEST_F(CaptureTest, TextScreensOf43RowsShowTheFourteenRowGlyphs) {
    struct Case {
        int32_t columns;
        int32_t font;
        int32_t cell_width;
    };
    for (const Case& c : {Case{80, 14, 8}, Case{40, 15, 16}}) {
        SCOPED_TRACE(c.font);
        screen_width(0, c.columns, 43, 3);
        ASSERT_EQ(visible()->font, c.font);
        put_cell(1, 0, 'A', 0x1E);
        put_cell(1, 1, 'g', 0x1E);
        frame_capture();
        ASSERT_EQ(newest().width, 640);
        ASSERT_EQ(newest().height, 43 * 14);
        const uint32_t fg = visible()->palette[14], bg = visible()->palette[1];
        for (int row = 0; row < 2; row++) {
            const uint8_t* rows = &rom_font_8x16[(row == 0 ? 'A' : 'g') * 16 + 1];
            for (int y = 0; y < 14; y++) {
                for (int x = 0; x < c.cell_width; x++) {
                    bool set = rows[y] & (0x80 >> (x * 8 / c.cell_width));
                    ASSERT_EQ(frame_pixel(c.cell_width + x, row * 14 + y), set ? fg : bg)
                        << "row " << row << " x " << x << " y " << y;
                }
            }
        }
    }
}

TEST_F(CaptureTest, BlinkingCellShowsItsGlyphOnlyInPhaseZero) {
    put_cell(3, 2, 'A', 0x87);
    uint32_t grey = visible()->palette[7], black = visible()->palette[0];
    capture_ticks.store(0);
    frame_capture();
    ASSERT_EQ(latest_frame.load(), 1);
    EXPECT_GT(cell_pixels_of(3, 2, grey), 10);
    EXPECT_EQ(cell_pixels_of(3, 2, grey) + cell_pixels_of(3, 2, black), 8 * 16);

    capture_ticks.store(8);
    frame_capture();
    ASSERT_EQ(latest_frame.load(), 2);
    EXPECT_EQ(cell_pixels_of(3, 2, black), 8 * 16);

    frame_capture(); // same phase, nothing changed
    EXPECT_EQ(latest_frame.load(), 2);
}

TEST_F(CaptureTest, PhaseChangeRedrawsOnlyBlinkingAndCursorCells) {
    ImageRecord* page = visible();
    put_cell(10, 5, 'B', 0x8E);
    page->cursor_visible = 1;
    page->cursor_column = 21; // cursor in cell (20, 7)
    page->cursor_row = 8;
    capture_ticks.store(0);
    frame_capture();
    ASSERT_EQ(latest_frame.load(), 1);
    // Paint every cell of the published frame with a marker: cells that the next frame does
    // not redraw keep it.
    std::fill(newest().pixels, newest().pixels + 640 * 400, MARKER);

    capture_ticks.store(8);
    frame_capture();
    ASSERT_EQ(latest_frame.load(), 2);
    EXPECT_EQ(cell_pixels_of(10, 5, MARKER), 0) << "the blinking cell is redrawn";
    EXPECT_EQ(cell_pixels_of(20, 7, MARKER), 0) << "the cursor cell is redrawn";
    EXPECT_EQ(full_lines_of(20, 7, page->palette[7]), 1u << 14) << "cursor on line 14";
    int kept = 0;
    for (int row = 0; row < 25; row++)
        for (int column = 0; column < 80; column++) kept += cell_pixels_of(column, row, MARKER);
    EXPECT_EQ(kept, (80 * 25 - 2) * 8 * 16) << "no other cell is redrawn";
}

TEST_F(CaptureTest, CursorMoveRedrawsTheCellsItLeftAndReached) {
    ImageRecord* page = visible();
    page->cursor_visible = 1;
    capture_ticks.store(8); // cursor phase 1: drawn
    frame_capture();
    uint32_t grey = page->palette[7];
    EXPECT_EQ(full_lines_of(0, 0, grey), 1u << 14);
    page->cursor_column = 2;
    frame_capture();
    ASSERT_EQ(latest_frame.load(), 2);
    EXPECT_EQ(full_lines_of(0, 0, grey), 0u) << "old cursor cell cleaned";
    EXPECT_EQ(full_lines_of(1, 0, grey), 1u << 14);

    // A deferred wrap that is shown puts the cursor at the start of the next line.
    page->cursor_column = 80;
    page->pending_wrap = 2;
    frame_capture();
    EXPECT_EQ(full_lines_of(0, 1, grey), 1u << 14);
    EXPECT_EQ(full_lines_of(1, 0, grey), 0u);
}

TEST_F(CaptureTest, CursorLinesByShape) {
    struct Case {
        int32_t s, e, fh;
        bool draws;
        int32_t first, last;
    };
    const Case cases[] = {
        {0, 0, 16, true, 0, 0},    {3, 0, 16, false, 0, 0},  {5, 3, 16, true, 3, 15},
        {3, 3, 16, true, 3, 3},    {4, 4, 16, true, 14, 14}, {4, 4, 14, true, 13, 13},
        {4, 4, 8, true, 7, 7},     {0, 3, 16, true, 0, 3},   {1, 7, 16, true, 1, 15},
        {2, 3, 16, true, 2, 3},    {2, 4, 16, true, 12, 14}, {2, 4, 8, true, 5, 7},
        {2, 9, 14, true, 2, 13},   {6, 7, 16, true, 13, 14}, {6, 8, 16, true, 12, 14},
        {6, 7, 8, true, 6, 7},     {3, 12, 16, true, 8, 15}, {3, 12, 14, true, 7, 13},
        {16, 16, 16, false, 0, 0}, {8, 9, 8, false, 0, 0},   {31, 31, 16, false, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t first = -1, last = -1;
        bool draws = frame_cursor_lines(c.s, c.e, c.fh, &first, &last);
        EXPECT_EQ(draws, c.draws) << c.s << "," << c.e << " in " << c.fh;
        if (!c.draws || !draws) continue;
        EXPECT_EQ(first, c.first) << c.s << "," << c.e << " in " << c.fh;
        EXPECT_EQ(last, c.last) << c.s << "," << c.e << " in " << c.fh;
    }
}

// ---------------------------------------------------------------------------------------------
// The ring
// ---------------------------------------------------------------------------------------------

// A text image of 4096 x 2048 cells of 8 x 16 pixels would be a 32768 x 32768 frame of
// 4 GiB, more than a slot's byte size can say (cut to 32 bits it reads as 0). The frame is
// skipped as one that cannot be allocated; only the 16 MiB of cells are ever made.
TEST_F(CaptureTest, AFrameTooLargeForASlotIsSkipped) {
    int32_t screen = display_image.load();
    int32_t handle = image_new(4096, 2048, 0, 1);
    ASSERT_LT(handle, 0);
    ASSERT_EQ(image_record(-handle)->font, 16);
    display_image.store(-handle);
    frame_capture();
    EXPECT_EQ(latest_frame.load(), 0);
    EXPECT_EQ(slots_holding_memory(), 0);
    // Shown again, the start-up screen is captured as before.
    display_image.store(screen);
    frame_capture();
    ASSERT_EQ(latest_frame.load(), 1);
    EXPECT_EQ(newest().width, 640);
    EXPECT_EQ(newest().height, 400);
}

TEST_F(CaptureTest, WithoutConsumerTheRingFillsAfter64FramesAndNothingIsFreed) {
    mode12();
    ImageRecord* page = visible();
    for (int i = 0; i < 70; i++) {
        page->pixels[0] = static_cast<uint8_t>(i % 16);
        page->pixels[1] = static_cast<uint8_t>(i / 16);
        frame_capture();
    }
    EXPECT_EQ(latest_frame.load(), 64);
    EXPECT_EQ(oldest_frame.load(), 1);
    EXPECT_EQ(slots_holding_memory(), 64);
    EXPECT_EQ(capture_done.load(), 1);
    // Once the window catches up, capture goes on.
    frame_ring_mark_seen_before(latest_frame.load());
    frame_capture();
    EXPECT_EQ(latest_frame.load(), 1);
}

TEST_F(CaptureTest, SeenBacklogIsFreedDownToTheFourNewestAndTheOldestMemoryPassedOn) {
    mode12();
    ImageRecord* page = visible();
    for (int i = 1; i <= 10; i++) {
        page->pixels[0] = static_cast<uint8_t>(i);
        frame_capture();
    }
    ASSERT_EQ(latest_frame.load(), 10);
    frame_ring_mark_seen_before(latest_frame.load()); // slots 1 to 9 seen
    uint32_t* memory_of_7 = frame_ring[7].pixels;
    page->pixels[0] = 0;
    frame_capture();
    ASSERT_EQ(latest_frame.load(), 11);
    for (int32_t slot = 1; slot <= 7; slot++) EXPECT_EQ(frame_ring[slot].pixels, nullptr);
    EXPECT_EQ(frame_ring[11].pixels, memory_of_7) << "equal-sized memory is reused";
    EXPECT_EQ(oldest_frame.load(), 8);
    EXPECT_EQ(slots_holding_memory(), 4);
}

TEST_F(CaptureTest, ConsumedRingNeverGrowsNorRunsIntoHeldSlots) {
    mode12();
    ImageRecord* page = visible();
    for (int i = 0; i < 300; i++) { // wraps the ring several times
        page->pixels[5] = static_cast<uint8_t>(i % 16);
        page->pixels[6] = static_cast<uint8_t>((i / 16) % 16);
        frame_capture();
        frame_ring_mark_seen_before(latest_frame.load());
        ASSERT_LE(slots_holding_memory(), 4) << "capture " << i;
    }
    EXPECT_EQ(latest_frame.load(), 300 % 64);
    EXPECT_NE(newest().pixels, nullptr);
}

TEST_F(CaptureTest, ClaimingASlotThatStillHoldsMemoryEndsWith9090) {
    mode12();
    frame_capture();
    frame_ring[2].pixels = new uint32_t[4]; // bookkeeping broken on purpose
    visible()->pixels[0] = 1;
    // A Linux process exit status keeps only the low 8 bits of 9090; Windows keeps it whole.
    auto ended_with_9090 = [](int status) {
        return ::testing::ExitedWithCode(FRAME_RING_CORRUPT_EXIT & 0xFF)(status) ||
               ::testing::ExitedWithCode(FRAME_RING_CORRUPT_EXIT)(status);
    };
    EXPECT_EXIT(frame_capture(), ended_with_9090, "");
}

// ---------------------------------------------------------------------------------------------
// Handshakes
// ---------------------------------------------------------------------------------------------

TEST_F(CaptureTest, AskedPauseIsGrantedAndNothingIsCapturedWhilePaused) {
    capture_pause.store(1);
    frame_capture();
    EXPECT_EQ(capture_pause.load(), 2);
    EXPECT_EQ(latest_frame.load(), 0);
    EXPECT_EQ(capture_done.load(), 1);
    capture_pause.store(0);
    frame_capture();
    EXPECT_EQ(latest_frame.load(), 1);
}

TEST_F(CaptureTest, CaptureEndsTheSwitchToDisplayOnRequest) {
    auto_display.store(-1);
    frame_capture();
    EXPECT_EQ(auto_display.load(), 0);
    auto_display.store(1);
    frame_capture();
    EXPECT_EQ(auto_display.load(), 1);
}

// While the program thread holds the page lock (a long PRINT, a box raised under it), capture
// waits for it asleep, not turning round a yield: a spinning wait uses a good part of a
// processor over the quarter second it is held here, a sleeping one next to none. Once the
// lock is free capture wakes and captures the page.
TEST_F(CaptureTest, CaptureSleepsWhileTheProgramHoldsThePageLock) {
    screen_mutex.lock();
    std::thread capture(frame_capture);
    ASSERT_TRUE(harness_wait_until([] { return screen_mutex.waiting.load() == 1; }, 5000));
    double before = thread_processor_ms(capture);
    ASSERT_FALSE(harness_wait_until([] { return capture_done.load() != 0; }, 250));
    double used = thread_processor_ms(capture) - before;
    EXPECT_LT(used, 20.0) << "capture used " << used << " ms of processor time while waiting";
    screen_mutex.unlock();
    capture.join();
    EXPECT_EQ(latest_frame.load(), 1);
    EXPECT_EQ(screen_mutex.waiting.load(), 0);
}

// The program thread may ask for a capture pause while it holds the page lock: the capture
// asleep until the lock is free wakes, gives up the page and grants the pause.
TEST_F(CaptureTest, PauseAskedUnderThePageLockWakesTheWaitingCapture) {
    capture_thread_started.store(1);
    screen_mutex.lock();
    std::thread capture(frame_capture);
    ASSERT_TRUE(harness_wait_until([] { return screen_mutex.waiting.load() == 1; }, 5000));
    frame_pause_capture(); // returns only once the pause is granted
    EXPECT_EQ(capture_pause.load(), 2);
    capture.join();
    EXPECT_EQ(latest_frame.load(), 0);
    frame_resume_capture();
    screen_mutex.unlock();
}
