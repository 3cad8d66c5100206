// terminal_test.cpp - the terminal's side of the game: the terminal's bytes as key events and BIOS
// buffer entries, pages as cells, and the escape sequences that bring a terminal up to date.
#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/platform/platform.h"
#include "runtime/terminal/terminal.h"
#include "support/helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using Entry = std::pair<int, int>; // character byte, scan byte

// ---------------------------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------------------------

class TerminalKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        key_platform_state = no_keys;
        key_sync_at_startup();
    }
    // Feeds bytes as one read after which nothing came in time.
    static size_t feed(const std::string& bytes) {
        return terminal_feed_keys(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                  true);
    }
};

constexpr int32_t SHIFT = KEY_LEFT_SHIFT;
constexpr int32_t CTRL = KEY_LEFT_CTRL;
constexpr int32_t ALT = KEY_LEFT_ALT;

// Each sequence gives the events and BIOS entries the same key gives in the window: modifiers
// down around the key, one press and one release.
TEST_F(TerminalKeys, SequencesBecomeTheWindowsKeyEventsAndBiosEntries) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<int32_t> events;
        std::vector<Entry> entries;
    };
    const std::vector<Case> cases = {
        {"letter", "n", {110, -110}, {{110, 49}}},
        {"capital", "N", {SHIFT, 78, -78, -SHIFT}, {{78, 49}}},
        {"digit", "5", {53, -53}, {{53, 6}}},
        {"shifted sign", "?", {SHIFT, 63, -63, -SHIFT}, {{63, 53}}},
        {"sign", "'", {39, -39}, {{39, 40}}},
        {"space", " ", {32, -32}, {{32, 57}}},
        {"Enter", "\r", {13, -13}, {{13, 28}}},
        {"Backspace as DEL", "\x7f", {8, -8}, {{8, 14}}},
        {"Backspace as BS", "\b", {8, -8}, {{8, 14}}},
        {"Tab", "\t", {9, -9}, {{9, 15}}},
        {"Shift+Tab", "\x1b[Z", {SHIFT, 9, -9, -SHIFT}, {{0, 15}}},
        {"Escape alone", "\x1b", {27, -27}, {{27, 1}}},
        {"Up", "\x1b[A", {0x4800, -0x4800}, {{0, 72}}},
        {"Down, cursor key mode", "\x1bOB", {0x5000, -0x5000}, {{0, 80}}},
        {"Right", "\x1b[C", {0x4D00, -0x4D00}, {{0, 77}}},
        {"Left", "\x1b[D", {0x4B00, -0x4B00}, {{0, 75}}},
        {"Ctrl+Right", "\x1b[1;5C", {CTRL, 0x4D00, -0x4D00, -CTRL}, {{0, 0x74}}},
        {"Shift+Up", "\x1b[1;2A", {SHIFT, 0x4800, -0x4800, -SHIFT}, {{0, 72}}},
        {"Home", "\x1b[H", {0x4700, -0x4700}, {{0, 71}}},
        {"Home, VT220", "\x1b[1~", {0x4700, -0x4700}, {{0, 71}}},
        {"End", "\x1b[F", {0x4F00, -0x4F00}, {{0, 79}}},
        {"End, VT220", "\x1b[4~", {0x4F00, -0x4F00}, {{0, 79}}},
        {"Insert", "\x1b[2~", {0x5200, -0x5200}, {{0, 82}}},
        {"Delete", "\x1b[3~", {0x5300, -0x5300}, {{0, 83}}},
        {"Page Up", "\x1b[5~", {0x4900, -0x4900}, {{0, 73}}},
        {"Page Down", "\x1b[6~", {0x5100, -0x5100}, {{0, 81}}},
        {"F1", "\x1bOP", {0x3B00, -0x3B00}, {{0, 59}}},
        {"F4", "\x1bOS", {0x3E00, -0x3E00}, {{0, 62}}},
        {"F1, Linux console", "\x1b[[A", {0x3B00, -0x3B00}, {{0, 59}}},
        {"F5", "\x1b[15~", {0x3F00, -0x3F00}, {{0, 63}}},
        {"F6", "\x1b[17~", {0x4000, -0x4000}, {{0, 64}}},
        {"F10", "\x1b[21~", {0x4400, -0x4400}, {{0, 68}}},
        {"F11", "\x1b[23~", {0x8500, -0x8500}, {{0, 0x85}}},
        {"F12", "\x1b[24~", {0x8600, -0x8600}, {{0, 0x86}}},
        {"Shift+F1", "\x1b[1;2P", {SHIFT, 0x3B00, -0x3B00, -SHIFT}, {{0, 84}}},
        {"Ctrl+A", "\x01", {CTRL, 97, -97, -CTRL}, {{1, 30}}},
        {"Ctrl+J", "\n", {CTRL, 13, -13, -CTRL}, {{10, 28}}},
        {"Alt+x", "\x1bx", {ALT, 120, -120, -ALT}, {{0, 45}}},
        {"Latin-1 letter", "\xc3\xa9", {0xE9, -0xE9}, {{0xE9, 0}}},
        {"a letter beyond Latin-1", "\xe2\x82\xac", {}, {}},
        {"unknown sequence", "\x1b[99~", {}, {}},
        {"a reply, not a key", "\x1b[?1;2c", {}, {}},
        {"two keys in one read", "\x1b[Bx", {0x5000, -0x5000, 120, -120}, {{0, 80}, {120, 45}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(feed(c.bytes), c.bytes.size());
        EXPECT_EQ(take_events(), c.events);
        EXPECT_EQ(take_entries(), c.entries);
        EXPECT_EQ(stop_requested.load(), 0);
    }
}

// Ctrl+C is Ctrl+Break: the program is asked to end, and only releases reach the queue.
TEST_F(TerminalKeys, CtrlCIsCtrlBreak) {
    EXPECT_EQ(feed("\x03"), 1u);
    EXPECT_EQ(stop_requested.load(), 1);
    EXPECT_EQ(take_events(), (std::vector<int32_t>{CTRL, -KEY_BREAK, -CTRL}));
    EXPECT_TRUE(take_entries().empty());
}

// A sequence cut off at the end of a read waits for the rest; once nothing more came in time,
// the bytes held are keys as they stand, the Escape byte being the Escape key.
TEST_F(TerminalKeys, UnfinishedSequencesWaitForTheirRest) {
    struct Case {
        std::string bytes;
        size_t used_waiting; // bytes taken while more may come
        int32_t first_final; // the first event once nothing more came
    };
    const Case cases[] = {
        {"\x1b", 0, 27},   {"\x1b[", 0, 27}, {"\x1b[1;5", 0, 27}, {"\x1bO", 0, 27},
        {"\x1b[[", 0, 27}, {"\xc3", 0, 0},   {"a\x1b[", 1, 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(1));
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_EQ(terminal_feed_keys(bytes, c.bytes.size(), false), c.used_waiting);
        take_events();
        EXPECT_EQ(terminal_feed_keys(bytes + c.used_waiting, c.bytes.size() - c.used_waiting, true),
                  c.bytes.size() - c.used_waiting);
        std::vector<int32_t> events = take_events();
        EXPECT_EQ(events.empty() ? 0 : events[0], c.first_final);
    }
    // The Escape byte of a sequence split across two reads is no key of its own.
    take_entries();
    EXPECT_EQ(terminal_feed_keys(reinterpret_cast<const uint8_t*>("\x1b["), 2, false), 0u);
    EXPECT_EQ(feed("\x1b[A"), 3u);
    EXPECT_EQ(take_events(), (std::vector<int32_t>{0x4800, -0x4800}));
}

// ---------------------------------------------------------------------------------------------
// Pages as cells
// ---------------------------------------------------------------------------------------------

// The page as capture hands it over, turned into cells (after the previous page when given).
TerminalScreen cells_of(int32_t index, TerminalPage* keep = nullptr,
                        const TerminalPage* previous = nullptr,
                        TerminalScreen start = TerminalScreen{}) {
    terminal_take_page(image_record(index));
    TerminalPage page;
    static uint32_t count = 0;
    EXPECT_TRUE(terminal_newest_page(&page, &count));
    terminal_page_cells(page, previous, &start);
    if (keep != nullptr) *keep = page;
    return start;
}

std::string row_text(const TerminalScreen& screen, int row) {
    std::string text;
    for (int column = 0; column < screen.columns; ++column) {
        uint32_t c = screen.cells[static_cast<size_t>(row) * screen.columns + column].character;
        text += c < 128 ? static_cast<char>(c) : '#';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

const TerminalCell& cell_at(const TerminalScreen& screen, int row, int column) {
    return screen.cells[static_cast<size_t>(row) * screen.columns + column];
}

uint32_t palette_rgb(int index) {
    return dest()->palette[index] & 0xFFFFFF;
}

// Text drawn by the text engine reads back as its characters in its colours; pixels that are
// no glyph become half blocks of their commonest colours.
TEST_F(Mode12, GraphicsPageTextReadsBackAsCells) {
    screen_color(10, 1, 0, 3);
    print("Hello, Hallway!", 1);
    screen_color(7, 0, 0, 3);
    print("second row", 1);
    image_fill_rect(8 * 40, 16 * 5, 8 * 40 + 7, 16 * 5 + 7, 4);         // top half red
    image_fill_rect(8 * 40, 16 * 5 + 8, 8 * 40 + 7, 16 * 5 + 15, 14);   // bottom half yellow
    image_fill_rect(8 * 40 + 3, 16 * 5 + 2, 8 * 40 + 3, 16 * 5 + 2, 2); // and one green pixel
    image_fill_rect(8 * 41, 16 * 5, 8 * 41 + 7, 16 * 5 + 15, 6);        // one colour: a blank
    TerminalScreen screen = cells_of(dest_image);
    ASSERT_EQ(screen.columns, 80);
    ASSERT_EQ(screen.rows, 30);
    EXPECT_EQ(row_text(screen, 0), "Hello, Hallway!");
    EXPECT_EQ(row_text(screen, 1), "second row");
    EXPECT_EQ(cell_at(screen, 0, 0).foreground, palette_rgb(10));
    EXPECT_EQ(cell_at(screen, 0, 0).background, palette_rgb(1));
    EXPECT_EQ(cell_at(screen, 0, 5).background, palette_rgb(1)); // the comma
    EXPECT_EQ(cell_at(screen, 1, 0).foreground, palette_rgb(7));
    const TerminalCell& block = cell_at(screen, 5, 40);
    EXPECT_EQ(block.character, 0x2580u);
    EXPECT_EQ(block.foreground, palette_rgb(4));
    EXPECT_EQ(block.background, palette_rgb(14));
    EXPECT_EQ(cell_at(screen, 5, 41).character, static_cast<uint32_t>(' '));
    EXPECT_EQ(cell_at(screen, 5, 41).background, palette_rgb(6));
    EXPECT_FALSE(screen.cursor_shown);
}

// Turning a page after the previous one keeps unchanged cells and reads the changed ones.
TEST_F(Mode12, ChangedCellsAreReadAgain) {
    print("Hello", 1);
    TerminalPage first;
    TerminalScreen screen = cells_of(dest_image, &first);
    text_locate(1, 2, 0, 0, 0, 3);
    print("A", 0);
    screen = cells_of(dest_image, nullptr, &first, screen);
    EXPECT_EQ(row_text(screen, 0), "HAllo");
}

// Characters of code page 437 and blinking attributes of a text page.
TEST_F(TextPage, TextPageCellsAreItsCharactersAndColours) {
    screen_color(14 + 16, 1, 0, 3);
    print("\xc9\xcd\xb0 x", 0);
    TerminalScreen screen = cells_of(dest_image);
    ASSERT_EQ(screen.columns, 80);
    ASSERT_EQ(screen.rows, 25);
    EXPECT_EQ(cell_at(screen, 0, 0).character, 0x2554u);
    EXPECT_EQ(cell_at(screen, 0, 1).character, 0x2550u);
    EXPECT_EQ(cell_at(screen, 0, 2).character, 0x2591u);
    EXPECT_EQ(cell_at(screen, 0, 4).character, static_cast<uint32_t>('x'));
    EXPECT_EQ(cell_at(screen, 0, 4).foreground, palette_rgb(14));
    EXPECT_EQ(cell_at(screen, 0, 4).background, palette_rgb(1));
    EXPECT_EQ(cell_at(screen, 0, 4).blink, 1);
    EXPECT_EQ(cell_at(screen, 1, 0).blink, 0);
}

// A page handed over again unchanged is no new page.
TEST_F(Mode12, AnUnchangedPageIsNotHandedOverAgain) {
    print("same", 1);
    uint32_t count = 0;
    TerminalPage page;
    terminal_take_page(dest());
    ASSERT_TRUE(terminal_newest_page(&page, &count));
    terminal_take_page(dest());
    EXPECT_FALSE(terminal_newest_page(&page, &count));
    print("changed", 1);
    terminal_take_page(dest());
    EXPECT_TRUE(terminal_newest_page(&page, &count));
}

// ---------------------------------------------------------------------------------------------
// Escape sequences
// ---------------------------------------------------------------------------------------------

TerminalScreen small_screen(const std::string& text, uint32_t fg, uint32_t bg) {
    TerminalScreen screen = {};
    screen.columns = static_cast<int32_t>(text.size());
    screen.rows = 1;
    for (char c : text) screen.cells.push_back({static_cast<uint32_t>(c), fg, bg, 0});
    return screen;
}

TEST(TerminalDraw, OnlyChangedCellsAreWritten) {
    TerminalShown shown = {};
    std::string out;
    terminal_draw(small_screen("abcd", 0xAAAAAA, 0x000000), false, &shown, &out);
    EXPECT_EQ(out, "\x1b[0m\x1b[2J\x1b[1;1H\x1b[25;37;40mabcd\x1b[?25l");
    out.clear();
    terminal_draw(small_screen("abcd", 0xAAAAAA, 0x000000), false, &shown, &out);
    EXPECT_EQ(out, "");
    terminal_draw(small_screen("aXcY", 0xAAAAAA, 0x000000), false, &shown, &out);
    EXPECT_EQ(out, "\x1b[1;2HX\x1b[1;4HY");
    out.clear();
    TerminalScreen green = small_screen("aXcY", 0xAAAAAA, 0x000000);
    green.cells[2].foreground = 0x55FF55;
    terminal_draw(green, true, &shown, &out);
    EXPECT_EQ(out, "\x1b[1;3H\x1b[38;2;85;255;85mc");
    out.clear();
    terminal_draw(small_screen("abcde", 0xAAAAAA, 0x000000), false, &shown, &out);
    EXPECT_EQ(out.rfind("\x1b[0m\x1b[2J", 0), 0u) << "a page of another size starts afresh";
}

TEST(TerminalDraw, ColoursGoToTheNearestOfTheSixteen) {
    const std::pair<uint32_t, int> cases[] = {
        {0x000000, 0},  {0x0000AA, 4}, {0x00AA00, 2},  {0xAA5500, 3},
        {0xAAAAAA, 7},  {0x555555, 8}, {0x55FF55, 10}, {0xFFFF55, 11},
        {0xFFFFFF, 15}, {0x102000, 0}, {0xF0F0F0, 15}, {0x0000C0, 4},
    };
    for (const auto& c : cases) EXPECT_EQ(terminal_nearest_ansi(c.first), c.second) << c.first;
}

} // namespace
