// page_news_test.cpp - what of the game's screen a screen reader is told: a new screen once,
// the reply to a command, never the countdown or the typing on its own.
#include "runtime/screen/screen.h"
#include "support/helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The news of the page drawn now, read as the browser's front end reads it: copied as capture
// hands it over, turned into cells, then told to news.
struct Listener {
    PageCopy copy = {};
    PageCells cells = {};
    PageNews news;

    std::string read() {
        screen_copy_page(dest(), &copy);
        screen_page_cells(copy, nullptr, &cells);
        return screen_page_news(cells, &news);
    }
};

// The game's countdown: minutes and seconds at row 2, column 32.
void show_time(const char* time) {
    text_locate(2, 32, 0, 0, 0, 3);
    print(time, 0);
}

// The game's location text and prompt on a cleared screen, the countdown above them.
void show_location(const char* title, const char* text, const char* time) {
    screen_clear(0, 0, 0);
    show_time(time);
    text_locate(4, 1, 0, 0, 0, 3);
    print(title, 1);
    print(text, 1);
    print("", 1);
    print("What now?", 1);
    print(">", 0);
}

} // namespace

// The first read, and a new screen, are said once, line by line; reading again says nothing.
TEST_F(Mode12, ANewScreenIsSaidOnceLineByLine) {
    Listener ear;
    show_location("The Hallway", "Doors on both sides.", "9:59.000");
    EXPECT_EQ(ear.read(), "9:59.000\nThe Hallway\nDoors on both sides.\nWhat now?\n>");
    EXPECT_EQ(ear.read(), "");
    show_time("9:58.500");
    EXPECT_EQ(ear.read(), "") << "the countdown alone";
    show_location("The Lab", "Benches and a sink.", "9:40.250");
    EXPECT_EQ(ear.read(), "The Lab\nBenches and a sink.")
        << "what the screen before held is no news";
}

// A countdown that changes at every read, typing that changes the prompt line meanwhile: not a
// word. After Enter the reply and the next prompt are said, the countdown still not.
TEST_F(Mode12, TheCountdownAndTheTypingAloneSayNothing) {
    Listener ear;
    show_location("The Hallway", "Doors on both sides.", "9:59.000");
    ear.read();
    const char* times[] = {"9:57.125", "9:55.250", "9:53.375", "9:51.500", "9:49.625"};
    const char* typed[] = {"", "N", "NO", "NOR", "NORTH"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(typed[i]);
        show_time(times[i]);
        text_locate(8, 2, 0, 0, 0, 3);
        print(typed[i], 0);
        EXPECT_EQ(ear.read(), "");
    }
    show_time("9:47.750");
    text_locate(9, 1, 0, 0, 0, 3);
    print("You cannot go that way.", 1);
    print(">", 0);
    EXPECT_EQ(ear.read(), "You cannot go that way.\n>");
    show_time("9:45.875");
    EXPECT_EQ(ear.read(), "") << "the countdown keeps ticking alone";
}

// Lines that move up as the screen scrolls are said once, when they first appear.
TEST_F(Mode12, ScrolledLinesAreNotSaidAgain) {
    Listener ear;
    for (int line = 1; line <= 30; ++line) print("Line " + std::to_string(line), 1);
    ear.read();
    print("Reply one", 1);
    print("Reply two", 0);
    EXPECT_EQ(ear.read(), "Reply one\nReply two");
}

// What a row says: the characters with blanks folded, pictures left out.
TEST(PageRowText, BlanksAreFoldedAndPicturesLeftOut) {
    const struct {
        std::u32string row;
        const char* said;
    } cases[] = {
        {U"  Time left:   9:59  ", "Time left: 9:59"},
        {U"\u2554\u2550\u2550 Caf\u00e9 \u2591\u2580\u2588", "Caf\u00e9"},
        {U"      ", ""},
        {U"\u263a x", "\u263a x"},
    };
    for (const auto& c : cases) {
        PageCells cells = {static_cast<int32_t>(c.row.size()), 1, {}, false, 0, 0};
        for (char32_t ch : c.row) cells.cells.push_back({static_cast<uint32_t>(ch), 7, 0, 0});
        EXPECT_EQ(screen_row_text(cells, 0), c.said);
    }
}
