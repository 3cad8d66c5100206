// terminal_test.cpp - the terminal's side of the game: the terminal's bytes as key events and BIOS
// buffer entries, pages as cells, and the escape sequences that bring a terminal up to date.
#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/platform/platform.h"
#include "runtime/terminal/terminal.h"
#include "support/helpers.h"
#include "support/xvfb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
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
    size_t feed(const std::string& bytes, bool final = true) {
        return terminal_feed_keys(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                  final, &input);
    }
    TerminalInput input = {};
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
        {"capital A", "A", {SHIFT, 65, -65, -SHIFT}, {{65, 30}}},
        {"capital Z", "Z", {SHIFT, 90, -90, -SHIFT}, {{90, 44}}},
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
        // The numbers between the function keys' groups stand for no key.
        {"CSI 16 ~, between F5 and F6", "\x1b[16~", {}, {}},
        {"CSI 22 ~, between F10 and F11", "\x1b[22~", {}, {}},
        {"CSI 10 ~, before F1", "\x1b[10~", {}, {}},
        {"CSI 25 ~, after F12", "\x1b[25~", {}, {}},
        {"Shift+F1", "\x1b[1;2P", {SHIFT, 0x3B00, -0x3B00, -SHIFT}, {{0, 84}}},
        // xterm's modifier parameter is 1 + Shift 1 + Alt 2 + Ctrl 4.
        {"Alt+Up", "\x1b[1;3A", {ALT, 0x4800, -0x4800, -ALT}, {{0, 0x98}}},
        {"Ctrl+Up", "\x1b[1;5A", {CTRL, 0x4800, -0x4800, -CTRL}, {{0, 0x8D}}},
        {"Shift+Alt+Left", "\x1b[1;4D", {SHIFT, ALT, 0x4B00, -0x4B00, -ALT, -SHIFT}, {{0, 0x9B}}},
        {"Ctrl+Alt+Home", "\x1b[1;7H", {CTRL, ALT, 0x4700, -0x4700, -ALT, -CTRL}, {{0, 0x97}}},
        {"Alt+F5", "\x1b[15;3~", {ALT, 0x3F00, -0x3F00, -ALT}, {{0, 0x6C}}},
        {"Ctrl+F10", "\x1b[21;5~", {CTRL, 0x4400, -0x4400, -CTRL}, {{0, 0x67}}},
        {"Ctrl+Delete", "\x1b[3;5~", {CTRL, 0x5300, -0x5300, -CTRL}, {{0, 0x93}}},
        {"Alt+F1, cursor key mode", "\x1bO3P", {ALT, 0x3B00, -0x3B00, -ALT}, {{0, 0x68}}},
        {"Ctrl+A", "\x01", {CTRL, 97, -97, -CTRL}, {{1, 30}}},
        // A terminal (or its settings) may send Enter as a line feed: Enter still, no Ctrl.
        {"Enter as a line feed", "\n", {13, -13}, {{13, 28}}},
        {"Alt+x", "\x1bx", {ALT, 120, -120, -ALT}, {{0, 45}}},
        {"Latin-1 letter", "\xc3\xa9", {0xE9, -0xE9}, {{0xE9, 0}}},
        {"a letter beyond Latin-1", "\xe2\x82\xac", {}, {}},
        {"unknown sequence", "\x1b[99~", {}, {}},
        {"a reply, not a key", "\x1b[?1;2c", {}, {}},
        {"two keys in one read", "\x1b[Bx", {0x5000, -0x5000, 120, -120}, {{0, 80}, {120, 45}}},
        // A terminal left in mouse mode reports the mouse: no key, whatever its bytes.
        {"X10 mouse report", "\x1b[M >Hx", {120, -120}, {{120, 45}}},
        {"X10 mouse report, bytes above 127", "\x1b[M\xe0\xa1\xffx", {120, -120}, {{120, 45}}},
        {"SGR mouse report", "\x1b[<0;12;5Mx", {120, -120}, {{120, 45}}},
        {"SGR mouse release", "\x1b[<0;120;45mx", {120, -120}, {{120, 45}}},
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
        {"\x1b", 0, 27},   {"\x1b[", 0, 27},  {"\x1b[1;5", 0, 27},
        {"\x1bO", 0, 27},  {"\x1b[[", 0, 27}, {"\xc3", 0, 0},
        {"a\x1b[", 1, 27}, {"\x1b[M", 0, 0},  {"\x1b[M a", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(1));
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_EQ(terminal_feed_keys(bytes, c.bytes.size(), false, &input), c.used_waiting);
        take_events();
        EXPECT_EQ(terminal_feed_keys(bytes + c.used_waiting, c.bytes.size() - c.used_waiting, true,
                                     &input),
                  c.bytes.size() - c.used_waiting);
        std::vector<int32_t> events = take_events();
        EXPECT_EQ(events.empty() ? 0 : events[0], c.first_final);
    }
    // The Escape byte of a sequence split across two reads is no key of its own.
    take_entries();
    EXPECT_EQ(terminal_feed_keys(reinterpret_cast<const uint8_t*>("\x1b["), 2, false, &input), 0u);
    EXPECT_EQ(feed("\x1b[A"), 3u);
    EXPECT_EQ(take_events(), (std::vector<int32_t>{0x4800, -0x4800}));
}

// A pasted block gives its keys one at a time, each once the program has taken the events of
// the one before; a line feed in it is Enter, and Ctrl+C does not wait behind it.
TEST_F(TerminalKeys, APastedBlockGoesOneKeyAtATime) {
    EXPECT_EQ(feed("\x1b[200~go\nx\x1b[201~z"), 17u);
    const std::vector<std::vector<int32_t>> passes = {{103, -103}, {111, -111}, {13, -13},
                                                      {120, -120}, {122, -122}, {}};
    for (const std::vector<int32_t>& pass : passes) {
        EXPECT_EQ(take_events(), pass);
        take_entries();
        terminal_pass_keys(&input);
        runtime_limit_rate(1000); // the program's next pass
        terminal_pass_keys(&input);
    }
    // Not taken yet: the next pasted key waits, and a Ctrl+C goes past it.
    EXPECT_EQ(feed("\x1b[200~ab\x1b[201~"), 14u);
    EXPECT_TRUE(terminal_pass_keys(&input));
    feed("\x03");
    EXPECT_EQ(stop_requested.load(), 1);
    EXPECT_EQ(take_events(), (std::vector<int32_t>{97, -97, CTRL, -KEY_BREAK, -CTRL}));
    EXPECT_FALSE(terminal_pass_keys(&input));
    EXPECT_EQ(take_events(), (std::vector<int32_t>{98, -98}));
    // The paste has ended: keys typed after it go at once.
    EXPECT_FALSE(input.pasting);
    feed("cd");
    EXPECT_EQ(take_events(), (std::vector<int32_t>{99, -99, 100, -100}));
}

// After a pasted Enter the program may empty the key buffers before its next prompt (the game
// does): the next key, pasted or typed, goes only once the program has taken the Enter and then
// waits again (a pass of its rate limit), not while it empties the buffers. A terminal that does
// not bracket pastes sends the lines in one read.
TEST_F(TerminalKeys, AfterAPastedEnterTheNextKeyWaitsForTheProgramsNextPass) {
    const struct {
        const char* name;
        std::string pasted;
        std::string typed_after; // fed on its own afterwards
    } cases[] = {
        {"bracketed", "\x1b[200~a\rb\x1b[201~", ""},
        {"lines in one read", "a\rb", ""},
        {"typed after a pasted line", "\x1b[200~a\r\x1b[201~", "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        input = {};
        feed(c.pasted);
        feed(c.typed_after);
        EXPECT_EQ(take_events(), (std::vector<int32_t>{97, -97}));
        terminal_pass_keys(&input);
        EXPECT_EQ(take_events(), (std::vector<int32_t>{13, -13}));
        // The program has taken the Enter and empties the buffers before its prompt.
        for (int look = 0; look < 3; ++look) {
            EXPECT_TRUE(terminal_pass_keys(&input));
            EXPECT_EQ(take_events(), std::vector<int32_t>{});
            take_entries();
        }
        runtime_limit_rate(1000); // its prompt's loop
        EXPECT_FALSE(terminal_pass_keys(&input));
        EXPECT_EQ(take_events(), (std::vector<int32_t>{98, -98}));
    }
}

// A program that never waits (it polls without pacing) still gets the key after a pasted
// Enter, PASTE_PROMPT_WAIT_MS after it took the Enter.
TEST_F(TerminalKeys, AfterAPastedEnterAProgramThatNeverWaitsGetsTheNextKeyInTheEnd) {
    feed("\x1b[200~\rb\x1b[201~");
    EXPECT_EQ(take_events(), (std::vector<int32_t>{13, -13}));
    uint64_t taken = platform_clock_ms();
    std::vector<int32_t> events;
    ASSERT_TRUE(wait_until(
        [&] {
            terminal_pass_keys(&input);
            events = take_events();
            return !events.empty();
        },
        10 * static_cast<int>(PASTE_PROMPT_WAIT_MS)));
    EXPECT_GE(platform_clock_ms() - taken, PASTE_PROMPT_WAIT_MS);
    EXPECT_EQ(events, (std::vector<int32_t>{98, -98}));
}

// A program that reads only the BIOS buffer (INKEY$) takes a pasted key by emptying it.
TEST_F(TerminalKeys, APasteFollowsAProgramThatReadsOnlyTheBiosBuffer) {
    feed("\x1b[200~ab\x1b[201~");
    EXPECT_EQ(take_entries(), (std::vector<Entry>{{97, 30}}));
    terminal_pass_keys(&input);
    EXPECT_EQ(take_entries(), (std::vector<Entry>{{98, 48}}));
    EXPECT_EQ(take_events(), (std::vector<int32_t>{97, -97, 98, -98}));
}

// While the terminal is too small for the page, keys are dropped; Ctrl+C still ends the game.
TEST_F(TerminalKeys, KeysAreDroppedWhileTheTerminalIsTooSmall) {
    input.dropping = true;
    EXPECT_EQ(feed("q\r\x1b[A"), 5u);
    EXPECT_TRUE(take_events().empty());
    EXPECT_TRUE(input.waiting.empty());
    feed("\x03");
    EXPECT_EQ(stop_requested.load(), 1);
    input.dropping = false;
    feed("q");
    EXPECT_EQ(take_events(), (std::vector<int32_t>{CTRL, -KEY_BREAK, -CTRL, 113, -113}));
}

// Ctrl+Z is no key of the program: it suspends the game.
TEST(TerminalDecode, CtrlZSuspends) {
    TerminalKey key;
    EXPECT_EQ(terminal_decode_key(reinterpret_cast<const uint8_t*>("\x1a"), 1, true, &key), 1u);
    EXPECT_EQ(key.code, TERMINAL_SUSPEND);
}

TEST(TerminalDecode, EscapeDelayFollowsEscdelay) {
    const std::pair<const char*, int> cases[] = {
        {nullptr, 50}, {"", 50},   {"200", 200}, {"0", 0},     {"10000", 10000},
        {"10001", 50}, {"-5", 50}, {"25ms", 50}, {"fast", 50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(terminal_escape_delay(c.first), c.second) << (c.first ? c.first : "(unset)");
}

// ---------------------------------------------------------------------------------------------
// Message boxes
// ---------------------------------------------------------------------------------------------

// The characters of a row, blanks at its end left out; '#' for one beyond ASCII.
std::string row_text(const PageCells& screen, int row) {
    std::string text;
    for (int column = 0; column < screen.columns; ++column) {
        uint32_t c = screen.cells[static_cast<size_t>(row) * screen.columns + column].character;
        text += c < 128 ? static_cast<char>(c) : '#';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

const ScreenCell& cell_at(const PageCells& screen, int row, int column) {
    return screen.cells[static_cast<size_t>(row) * screen.columns + column];
}

// Answers the box asked for on another thread with the bytes typed, as the key loop would. A
// box the bytes leave open is closed as if its terminal went away after 5 s: -1.
int answer_box(unsigned style, const std::string& typed) {
    std::atomic<int> answer{-1};
    std::thread asking([&] { answer.store(terminal_message_box("Line:16", "Caption", style)); });
    PageCells screen = {80, 25, std::vector<ScreenCell>(80 * 25), false, 0, 0};
    // Keys that come before the box opens would reach the program instead: wait for it.
    EXPECT_TRUE(wait_until([&] { return terminal_box_paint(&screen); }, 5000));
    TerminalInput input = {};
    terminal_feed_keys(reinterpret_cast<const uint8_t*>(typed.data()), typed.size(), true, &input);
    bool answered = wait_until([&] { return answer.load() != -1; }, 5000);
    if (!answered) terminal_box_abandon();
    asking.join();
    return answered ? answer.load() : -1;
}

TEST_F(TerminalKeys, BoxesTakeTheWindowsKeys) {
    const struct {
        unsigned style;
        const char* typed;
        int answer;
    } cases[] = {
        {BOX_YESNO, "y", BOX_RESULT_YES},  {BOX_YESNO, "Y", BOX_RESULT_YES},
        {BOX_YESNO, "\r", BOX_RESULT_YES}, {BOX_YESNO, "n", BOX_RESULT_NO},
        {BOX_YESNO, "N", BOX_RESULT_NO},   {BOX_YESNO, "x\x1b\x1b[A n", BOX_RESULT_NO},
        {BOX_OK, "\r", BOX_RESULT_OK},     {BOX_OK, "y\x1b", BOX_RESULT_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(answer_box(c.style, c.typed), c.answer);
        EXPECT_TRUE(take_events().empty()) << "keys answering a box reach no program";
    }
}

// The box stands centred over the page, as wide as its widest text and two columns more on
// each side: its caption on a blue bar, a blank row, its lines two columns in, a blank row and
// its buttons centred on its last row. The page around it stays as it was.
TEST_F(TerminalKeys, ABoxIsPaintedCentredOverThePage) {
    const struct {
        unsigned style;
        const char* text;
        int left, top;
        std::vector<std::string> rows; // the box's, as wide as it
    } cases[] = {
        {BOX_YESNO,
         "Line:16\nsecond line",
         30,
         9,
         {" Caption            ", "                    ", "  Line:16           ",
          "  second line       ", "                    ", "  [ Yes ]   [ No ]  "}},
        {BOX_OK,
         "Line:16",
         34,
         10,
         {" Caption   ", "           ", "  Line:16  ", "           ", "  [ OK ]   "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The output thread draws the box, and takes it away, only when it is told of it: an
        // error's box comes with no new page.
        uint32_t serial = terminal_box_serial.load();
        uint32_t wake = terminal_wake_word.load();
        std::thread asking([&] { terminal_message_box(c.text, "Caption", c.style); });
        EXPECT_TRUE(wait_until([&] { return terminal_box_serial.load() != serial; }, 5000));
        EXPECT_NE(terminal_wake_word.load(), wake) << "a sleeping output thread would miss it";
        PageCells screen = {80, 25, std::vector<ScreenCell>(80 * 25, {'.', 0, 0, 0}), true, 0, 0};
        ASSERT_TRUE(wait_until([&] { return terminal_box_paint(&screen); }, 5000));
        serial = terminal_box_serial.load();
        terminal_box_abandon();
        asking.join();
        EXPECT_NE(terminal_box_serial.load(), serial) << "the closed box is not taken away";
        EXPECT_FALSE(screen.cursor_shown) << "the box has the keys";
        const int width = static_cast<int>(c.rows[0].size());
        const int bottom = c.top + static_cast<int>(c.rows.size());
        for (int row = 0; row < 25; ++row) {
            SCOPED_TRACE(row);
            std::string expected(80, '.');
            if (row >= c.top && row < bottom) expected.replace(c.left, width, c.rows[row - c.top]);
            EXPECT_EQ(row_text(screen, row), expected);
        }
        EXPECT_EQ(cell_at(screen, c.top, c.left + 1).background, 0x0000AAu);
        EXPECT_EQ(cell_at(screen, c.top, c.left + 1).foreground, 0xFFFFFFu);
        EXPECT_EQ(cell_at(screen, c.top + 2, c.left + 2).background, 0xAAAAAAu);
        EXPECT_EQ(cell_at(screen, c.top + 2, c.left + 2).foreground, 0x000000u);
    }
}

// Once the terminal has been given back (or has gone) a box cannot be shown in it: its caption
// and text go to standard error and the asker hears that it failed, instead of waiting for an
// answer no one can give. In a child process: the terminal stays given back.
TEST(TerminalBox, OnceTheTerminalIsGivenBackABoxGoesToStandardError) {
    EXPECT_EXIT(
        {
            if (terminal_gone()) _exit(2);
            terminal_restore();
            if (!terminal_gone()) _exit(3);
            _exit(terminal_message_box("Line:16", "Caption", BOX_YESNO) == BOX_RESULT_FAILED ? 0
                                                                                             : 4);
        },
        testing::ExitedWithCode(0), "^Caption\nLine:16\n$");
}

// Ctrl+C with a box open closes it as No and ends the program.
TEST_F(TerminalKeys, CtrlCClosesABoxAndEndsTheProgram) {
    EXPECT_EQ(answer_box(BOX_YESNO, "\x03"), BOX_RESULT_NO);
    EXPECT_EQ(stop_requested.load(), 1);
}

// ---------------------------------------------------------------------------------------------
// Pages as cells
// ---------------------------------------------------------------------------------------------

// The page as capture hands it over, turned into cells (after the previous page when given).
PageCells cells_of(int32_t index, PageCopy* keep = nullptr, const PageCopy* previous = nullptr,
                   PageCells start = PageCells{}) {
    terminal_take_page(image_record(index));
    PageCopy page;
    uint32_t count = 0; // older than any: the newest page, also when the tests run as one
    EXPECT_TRUE(terminal_newest_page(&page, &count));
    screen_page_cells(page, previous, &start);
    if (keep != nullptr) *keep = page;
    return start;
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
    PageCells screen = cells_of(dest_image);
    ASSERT_EQ(screen.columns, 80);
    ASSERT_EQ(screen.rows, 30);
    EXPECT_EQ(row_text(screen, 0), "Hello, Hallway!");
    EXPECT_EQ(row_text(screen, 1), "second row");
    EXPECT_EQ(cell_at(screen, 0, 0).foreground, palette_rgb(10));
    EXPECT_EQ(cell_at(screen, 0, 0).background, palette_rgb(1));
    EXPECT_EQ(cell_at(screen, 0, 5).background, palette_rgb(1)); // the comma
    EXPECT_EQ(cell_at(screen, 1, 0).foreground, palette_rgb(7));
    const ScreenCell& block = cell_at(screen, 5, 40);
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
    PageCopy first;
    PageCells screen = cells_of(dest_image, &first);
    text_locate(1, 2, 0, 0, 0, 3);
    print("A", 0);
    screen = cells_of(dest_image, nullptr, &first, screen);
    EXPECT_EQ(row_text(screen, 0), "HAllo");
}

// Characters of code page 437 and blinking attributes of a text page.
TEST_F(TextPage, TextPageCellsAreItsCharactersAndColours) {
    screen_color(14 + 16, 1, 0, 3);
    print("\xc9\xcd\xb0 x", 0);
    PageCells screen = cells_of(dest_image);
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
    PageCopy page;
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

PageCells small_screen(const std::string& text, uint32_t fg, uint32_t bg) {
    PageCells screen = {};
    screen.columns = static_cast<int32_t>(text.size());
    screen.rows = 1;
    for (char c : text) screen.cells.push_back({static_cast<uint32_t>(c), fg, bg, 0});
    return screen;
}

TerminalCodes xterm_with(TerminalColours mode) {
    TerminalCodes codes = terminal_xterm_codes();
    codes.colour_mode = mode;
    return codes;
}

TEST(TerminalDraw, OnlyChangedCellsAreWritten) {
    TerminalShown shown = {};
    std::string out;
    const TerminalCodes basic = terminal_xterm_codes();
    const TerminalCodes deep = xterm_with(TerminalColours::true_colour);
    terminal_draw(small_screen("abcd", 0xAAAAAA, 0x000000), basic, &shown, &out);
    EXPECT_EQ(out, "\x1b[0m\x1b[2J\x1b[1;1H\x1b[25;37;40mabcd\x1b[?25l");
    out.clear();
    terminal_draw(small_screen("abcd", 0xAAAAAA, 0x000000), basic, &shown, &out);
    EXPECT_EQ(out, "");
    terminal_draw(small_screen("aXcY", 0xAAAAAA, 0x000000), basic, &shown, &out);
    EXPECT_EQ(out, "\x1b[1;2HX\x1b[1;4HY");
    out.clear();
    PageCells green = small_screen("aXcY", 0xAAAAAA, 0x000000);
    green.cells[2].foreground = 0x55FF55;
    terminal_draw(green, deep, &shown, &out);
    EXPECT_EQ(out, "\x1b[1;3H\x1b[38;2;85;255;85mc");
    out.clear();
    terminal_draw(small_screen("abcde", 0xAAAAAA, 0x000000), basic, &shown, &out);
    EXPECT_EQ(out.rfind("\x1b[0m\x1b[2J", 0), 0u) << "a page of another size starts afresh";
}

// A terminal too small for the page shows one line asking for room, cut to its width.
TEST(TerminalDraw, TheLineAskingForRoomIsCutToTheTerminal) {
    const std::string line = "Please make the terminal at least 80 x 30 to play.";
    const struct {
        int32_t columns;
        std::string shown;
    } cases[] = {{20, line.substr(0, 20)}, {50, line}, {70, line}};
    const TerminalCodes codes = terminal_xterm_codes();
    PageCells screen = {80, 30, std::vector<ScreenCell>(80 * 30), false, 0, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        std::string out;
        terminal_draw_too_small(screen, c.columns, codes, &out);
        EXPECT_EQ(out, "\x1b[0m\x1b[2J\x1b[?25l\x1b[1;1H" + c.shown);
    }
}

// A text page shows its cursor: after cells are written the terminal's cursor stands at the
// text cursor again, whether or not that moved.
TEST(TerminalDraw, TheCursorGoesBackAfterCellsAreWritten) {
    const TerminalCodes codes = terminal_xterm_codes();
    const struct {
        const char* name;
        std::string text;
        int32_t cursor_column;
        std::string expected;
    } steps[] = {
        {"first", "> ab", 2, "\x1b[0m\x1b[2J\x1b[1;1H\x1b[25;37;40m> ab\x1b[1;3H\x1b[?25h"},
        {"nothing changed", "> ab", 2, ""},
        {"a cell changed, cursor still", "> xb", 2, "\x1b[1;3Hx\x1b[1;3H"},
        {"a cell changed after it", "> xy", 2, "\x1b[1;4Hy\x1b[1;3H"},
        {"the cursor moved only", "> xy", 3, "\x1b[1;4H"},
    };
    TerminalShown shown = {};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        PageCells screen = small_screen(step.text, 0xAAAAAA, 0x000000);
        screen.cursor_shown = true;
        screen.cursor_column = step.cursor_column;
        std::string out;
        terminal_draw(screen, codes, &shown, &out);
        EXPECT_EQ(out, step.expected);
    }
}

// NO_COLOR: no colour at all, bright text bold; 8-colour terminals show bright as bold too.
TEST(TerminalDraw, ColoursAsTheTerminalAndThePlayerAllow) {
    PageCells screen = small_screen("ab", 0xAAAAAA, 0x0000AA);
    screen.cells[1].foreground = 0xFFFF55;
    const struct {
        const char* name;
        TerminalCodes codes;
        std::string expected;
    } cases[] = {
        {"no colour", xterm_with(TerminalColours::none), "\x1b[25ma\x1b[1mb"},
        {"sixteen", xterm_with(TerminalColours::basic), "\x1b[25;37;44ma\x1b[93mb"},
        {"24-bit", xterm_with(TerminalColours::true_colour),
         "\x1b[25;38;2;170;170;170;48;2;0;0;170ma\x1b[38;2;255;255;85mb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalShown shown = {};
        std::string out;
        terminal_draw(screen, c.codes, &shown, &out);
        EXPECT_EQ(out, "\x1b[0m\x1b[2J\x1b[1;1H" + c.expected + "\x1b[?25l");
    }
}

// A cell's character goes out as UTF-8 of one, two or three bytes: the page's line drawing,
// shades and Greek letters lie above U+07FF, its accented letters above U+007F.
TEST(TerminalDraw, CharactersGoOutAsUtf8) {
    const struct {
        uint32_t point;
        const char* bytes;
    } cases[] = {{'A', "A"},
                 {0x00E9, "\xc3\xa9"},      // é, CP437 130
                 {0x0393, "\xce\x93"},      // Γ, CP437 226
                 {0x2500, "\xe2\x94\x80"},  // ─, CP437 196
                 {0x2591, "\xe2\x96\x91"},  // ░, CP437 176
                 {0x263A, "\xe2\x98\xba"}}; // ☺, CP437 1
    const TerminalCodes codes = terminal_xterm_codes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.point);
        PageCells screen = small_screen("x", 0xAAAAAA, 0x000000);
        screen.cells[0].character = c.point;
        TerminalShown shown = {};
        std::string out;
        terminal_draw(screen, codes, &shown, &out);
        EXPECT_EQ(out,
                  std::string("\x1b[0m\x1b[2J\x1b[1;1H\x1b[25;37;40m") + c.bytes + "\x1b[?25l");
    }
}

// Each of the sixteen as the foreground and as the background on a 16-colour terminal: the
// eight dim ones are 30-37 and 40-47, the eight bright ones 90-97 and 100-107.
TEST(TerminalDraw, TheSixteenColoursHaveTheirOwnCodes) {
    const uint32_t ansi_order[16] = {0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA,
                                     0x00AAAA, 0xAAAAAA, 0x555555, 0xFF5555, 0x55FF55, 0xFFFF55,
                                     0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};
    const TerminalCodes codes = xterm_with(TerminalColours::basic);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const std::string fg = std::to_string(i < 8 ? 30 + i : 90 + i - 8);
        const std::string bg = std::to_string(i < 8 ? 40 + i : 100 + i - 8);
        TerminalShown shown = {};
        std::string out;
        terminal_draw(small_screen("a", ansi_order[i], 0x000000), codes, &shown, &out);
        EXPECT_NE(out.find("\x1b[25;" + fg + ";40ma"), std::string::npos) << out;
        shown = {};
        out.clear();
        terminal_draw(small_screen("a", 0xAAAAAA, ansi_order[i]), codes, &shown, &out);
        EXPECT_NE(out.find("\x1b[25;37;" + bg + "ma"), std::string::npos) << out;
    }
}

// An 8-colour terminal (TERM=xterm, no COLORTERM) gets terminfo's setaf and setab with the
// nearest of the eight, bright text as bold over its dim twin; a 256-colour one the sixteen.
TEST(TerminalDraw, TerminfoColoursForEightAndSixteen) {
    PageCells screen = small_screen("abc", 0xAAAAAA, 0x0000AA);
    screen.cells[1].foreground = 0xFFFF55;
    screen.cells[1].background = 0x00AA00;
    const struct {
        const char* term;
        std::string cells; // after the clear, the cursor's move to the corner and sgr0
    } cases[] = {
        {"xterm", "\x1b[37m\x1b[44ma\x1b[1m\x1b[33m\x1b[42mb\x1b(B\x1b[m\x1b[37m\x1b[44mc"},
        {"xterm-256color", "\x1b[37m\x1b[44ma\x1b[93m\x1b[42mb\x1b[37m\x1b[44mc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term);
        TerminalCodes codes = {};
        ASSERT_TRUE(terminal_read_codes(c.term, nullptr, nullptr, &codes));
        ASSERT_EQ(codes.colour_mode, TerminalColours::basic);
        TerminalShown shown = {};
        std::string out;
        terminal_draw(screen, codes, &shown, &out);
        const std::string start = codes.clear + "\x1b[1;1H" + codes.reset;
        ASSERT_EQ(out.rfind(start, 0), 0u) << out;
        EXPECT_EQ(out.substr(start.size(), c.cells.size()), c.cells);
    }
}

// terminfo's sequences for the terminal TERM names; none for a terminal that cannot place
// the cursor.
TEST(TerminalCodes, TermNamesTheSequences) {
    TerminalCodes codes = terminal_xterm_codes();
    for (const char* refused : {static_cast<const char*>(nullptr), "", "dumb"})
        EXPECT_FALSE(terminal_read_codes(refused, nullptr, nullptr, &codes))
            << (refused ? refused : "(unset)");
    ASSERT_TRUE(terminal_read_codes("xterm-256color", nullptr, nullptr, &codes));
    EXPECT_EQ(terminal_expand(codes.move, 4, 9), std::string("\x1b[5;10H"));
    EXPECT_EQ(codes.colour_mode, TerminalColours::basic);
    EXPECT_EQ(terminal_expand(codes.foreground, 11, 0), std::string("\x1b[93m"));
    EXPECT_NE(codes.take.find("\x1b[?1049h"), std::string::npos);
    ASSERT_TRUE(terminal_read_codes("vt100", nullptr, nullptr, &codes));
    EXPECT_EQ(codes.colour_mode, TerminalColours::none) << "vt100 has no colours";
    EXPECT_EQ(terminal_expand(codes.move, 0, 0), std::string("\x1b[1;1H"));
    ASSERT_TRUE(terminal_read_codes("no-such-terminal", nullptr, nullptr, &codes));
    EXPECT_TRUE(codes.move.empty()) << "no entry: xterm's sequences";
}

// COLORTERM may deepen the colours terminfo gives a terminal to 24-bit, never give colours to
// one without them, nor 24-bit to GNU screen, which passes COLORTERM on and shows only its 8
// or 256; NO_COLOR turns every colour off.
TEST(TerminalCodes, ColoursAreTheTerminalsAtMost) {
    using C = TerminalColours;
    const struct {
        const char* term;
        const char* no_color;
        const char* colorterm;
        TerminalColours mode;
        int colours; // terminfo's, for a basic mode
    } cases[] = {
        {"xterm-256color", nullptr, nullptr, C::basic, 256},
        {"xterm-256color", nullptr, "truecolor", C::true_colour, 0},
        {"xterm-256color", nullptr, "24bit", C::true_colour, 0},
        {"xterm-256color", nullptr, "yes", C::basic, 256},
        {"xterm", nullptr, nullptr, C::basic, 8},
        {"xterm", nullptr, "", C::basic, 8},
        {"xterm", nullptr, "truecolor", C::true_colour, 0},
        {"xterm", "", "24bit", C::true_colour, 0}, // an empty NO_COLOR is unset
        {"xterm", "1", "truecolor", C::none, 0},
        {"xterm-256color", "1", nullptr, C::none, 0},
        {"screen", nullptr, "truecolor", C::basic, 8},
        {"screen-256color", nullptr, "truecolor", C::basic, 256},
        {"screen.xterm-256color", nullptr, "24bit", C::basic, 256},
        {"screen", nullptr, nullptr, C::basic, 8},
        {"tmux-256color", nullptr, "truecolor", C::true_colour, 0},
        {"vt100", nullptr, "truecolor", C::none, 0},
        {"vt100", nullptr, nullptr, C::none, 0},
        {"xterm-mono", nullptr, "truecolor", C::none, 0},
        {"xterm-mono", nullptr, nullptr, C::none, 0},
        {"no-such-terminal", nullptr, nullptr, C::basic, 16}, // xterm's
        {"no-such-terminal", nullptr, "truecolor", C::true_colour, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " NO_COLOR=" + (c.no_color ? c.no_color : "(unset)") +
                     " COLORTERM=" + (c.colorterm ? c.colorterm : "(unset)"));
        TerminalCodes codes = {};
        ASSERT_TRUE(terminal_read_codes(c.term, c.no_color, c.colorterm, &codes));
        EXPECT_EQ(codes.colour_mode, c.mode);
        if (c.mode == C::basic) {
            EXPECT_EQ(codes.colours, c.colours);
        }
    }
}

// Colours need both setaf and setab and at least eight colours: a terminal whose entry lacks
// either, or has fewer, is drawn without colours. The entries are made here with tic.
TEST(TerminalCodes, ColoursNeedSetafSetabAndEightOfThem) {
    const std::string move = "cup=\\E[%i%p1%d;%p2%dH, ";
    const std::string setaf = "setaf=\\E[3%p1%dm, ", setab = "setab=\\E[4%p1%dm, ";
    const struct {
        const char* name;
        std::string capabilities;
        TerminalColours mode;
    } cases[] = {
        {"hd-foreground-only", move + setaf + "colors#8,", TerminalColours::none},
        {"hd-background-only", move + setab + "colors#8,", TerminalColours::none},
        {"hd-four-colours", move + setaf + setab + "colors#4,", TerminalColours::none},
        {"hd-eight-colours", move + setaf + setab + "colors#8,", TerminalColours::basic},
    };
    const std::filesystem::path folder = make_temp_folder("terminfo_");
    std::string source;
    for (const auto& c : cases)
        source += std::string(c.name) + "|a test terminal,\n\t" + c.capabilities + "\n";
    write_file(folder / "entries.src", source);
    const std::string tic =
        "tic -o '" + folder.string() + "' '" + (folder / "entries.src").string() + "'";
    ASSERT_EQ(std::system(tic.c_str()), 0) << tic;
    setenv("TERMINFO", folder.c_str(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalCodes codes = {};
        ASSERT_TRUE(terminal_read_codes(c.name, nullptr, nullptr, &codes));
        EXPECT_FALSE(codes.move.empty()) << "the entry was not read";
        EXPECT_EQ(codes.colour_mode, c.mode);
    }
    unsetenv("TERMINFO");
    std::filesystem::remove_all(folder);
}

// Going back to the shell leaves the cursor at the start of the line after the page.
TEST(TerminalCodes, TheGiveBackEndsOnTheLineAfterThePage) {
    std::string out;
    terminal_give_back_text(terminal_xterm_codes(), 30, &out);
    EXPECT_EQ(out, "\x18\x1b[0m\x1b[30;1H\r\n\x1b[?2004l\x1b[?7h\x1b[?25h\x1b[?1049l");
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
