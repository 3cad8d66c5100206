// web_e2e_test.cpp - the game as a web page, served locally and played in a headless Chromium
// with real key events, read back from shots of its canvas by the same cell reader as the
// window's tests. The site comes from the web build (tools/test-web.sh builds it).
#include "support/browser.h"

#include "game/game.h"
#include "support/helpers.h"
#include "support/programs.h"
#include "support/window_rows.h"
#include "support/xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int DEADLINE_MS = 60000; // a loaded machine compiles the module and starts workers
constexpr const char* END_PROMPT = "Press any key to continue";
constexpr uint32_t VGA_GREEN = 0x00AA00;
const std::string intro_start = "It is the first week back at school";

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Seconds of the time left the reader shows (" mmm:ss.sss"); -1 when there is none.
double seconds_left(const WindowRows& s) {
    std::string field = s.countdown();
    size_t colon = field.find(':');
    if (field.empty() || colon == std::string::npos) return -1;
    return std::atof(field.substr(0, colon).c_str()) * 60 + std::atof(field.c_str() + colon + 1);
}

// The driver's name of a character's key, as type_at_prompt hands them over.
std::string key_name(char c) {
    if (c == ' ') return "Space";
    if (c == '\b') return "Backspace";
    if (c == '\r') return "Enter";
    return std::string(1, c);
}

// ---------------------------------------------------------------------------------------------
// Fixture
// ---------------------------------------------------------------------------------------------

// The page served with the isolation headers (or without), and a browser to play it in.
class WebPage : public testing::Test {
  protected:
    WebServer server;
    Browser browser;
    WindowRows last; // the latest shot, for failure messages

    void SetUp() override { start(true); }

    void start(bool isolation) {
        font_init_metrics();
        font_init_glyphs();
        const std::string site = web_site_folder();
        ASSERT_TRUE(std::filesystem::exists(site + "/index.html"))
            << "no web build at " << site << ": run tools/build-web.sh (or set HD_WEB_SITE)";
        ASSERT_TRUE(web_server_start(&server, site, isolation)) << child_stderr(&server.child);
        ASSERT_TRUE(browser_start(&browser)) << browser.answer;
    }

    // The page's own account of itself: a field of window.hallwayDash as JSON.
    std::string page(const std::string& field) {
        return browser_eval(&browser,
                            "window.hallwayDash ? window.hallwayDash." + field + " : null");
    }

    // Polls a JavaScript expression until it gives the JSON text expected.
    bool wait_eval(const std::string& expression, const std::string& expected,
                   int timeout_ms = DEADLINE_MS) {
        return wait_until([&] { return browser_eval(&browser, expression) == expected; },
                          timeout_ms);
    }

    // Loads a page (the game's by default) and waits until its program runs.
    void load(const std::string& url = "") {
        ASSERT_TRUE(browser_command(&browser, "open " + (url.empty() ? server.url : url)))
            << browser.answer;
        ASSERT_TRUE(
            wait_eval("window.hallwayDash ? window.hallwayDash.state : null", "\"running\""))
            << "state " << page("state");
    }

    // Polls shots until condition holds for one (kept in last).
    bool wait_rows(const std::function<bool(const WindowRows&)>& condition,
                   int timeout_ms = DEADLINE_MS) {
        return wait_until([&] { return condition(last = browser_rows(&browser)); }, timeout_ms);
    }

    bool key(const std::string& name) { return browser_command(&browser, "key " + name); }

    // Types text, waiting for each letter's echo on the prompt row.
    bool type(const std::string& text) {
        int row = last.prompt_row();
        return type_at_prompt(
            text, [&](char c) { return key(key_name(c)); },
            [&](const std::string& echo) {
                return wait_rows([&](const WindowRows& s) { return s.row(row) == echo; });
            });
    }

    // Types a command and Enter and waits for the next turn's reader, with a location's
    // description when one is given (see GameWindow's command in game_e2e_test).
    bool command(const std::string& text, int location = 0) {
        const std::string description =
            location == 0 ? "" : text_of(room_passages[location - 1].lines[0]);
        return type(text) && key("Enter") && wait_rows([&](const WindowRows& s) {
                   return s.reader_ready() && (location == 0 || s.row(20) == description);
               });
    }

    void wait_introduction() {
        ASSERT_TRUE(wait_rows([](const WindowRows& s) {
            return s.row(3).rfind(intro_start, 0) == 0;
        })) << last.dump();
    }

    void first_turn() {
        ASSERT_TRUE(key("Space"));
        ASSERT_TRUE(wait_rows([](const WindowRows& s) { return s.reader_ready(); })) << last.dump();
        expect_first_turn_rows([&](int n) { return last.row(n); });
    }

    void walk_to_the_lab() {
        ::walk_to_the_lab([&](const char* step, int location) { return command(step, location); },
                          [&] { return last.dump(); });
        if (HasFatalFailure()) return;
        EXPECT_EQ(last.row(20), text_of(room_passages[8].lines[0]));
    }

    // END's prompt on the bottom row; keys (a digit, which nothing before it takes) until the
    // program ends, and the page then shows that it ended with code 0.
    void expect_end() {
        ASSERT_TRUE(wait_rows([](const WindowRows& s) { return s.row(30) == END_PROMPT; }))
            << last.dump();
        ASSERT_TRUE(wait_until(
            [&] {
                key("5");
                return wait_eval("window.hallwayDash.state", "\"ended\"", 300);
            },
            DEADLINE_MS))
            << "state " << page("state");
        EXPECT_EQ(page("exitCode"), "0");
        EXPECT_NE(browser_eval(&browser, "document.getElementById('status').textContent").find('0'),
                  std::string::npos)
            << browser.answer;
    }
};

// ---------------------------------------------------------------------------------------------
// Tests
// ---------------------------------------------------------------------------------------------

// The page's first screen is the Linux window's, pixel for pixel, at the largest whole scale
// that fits the page (1280 x 1024: two), every frame pixel a block of one colour.
TEST_F(WebPage, TheIntroductionIsTheLinuxWindowsPixelForPixel) {
    std::vector<uint32_t> linux_frame;
    {
        XvfbServer x;
        ASSERT_TRUE(xvfb_start(&x));
        ChildProcess game;
        ASSERT_TRUE(child_start(&game, {game_path()}));
        unsigned long window = x_find_window("Untitled", program_start_ms(DEADLINE_MS));
        ASSERT_NE(window, 0u) << child_stderr(&game);
        WindowRows s;
        ASSERT_TRUE(wait_until(
            [&] {
                s = window_rows_grab(window);
                return rows_show_passage([&](int n) { return s.row(n); }, intro_passage, 3);
            },
            DEADLINE_MS))
            << s.dump();
        linux_frame = s.frame;
    }
    load();
    wait_introduction();
    // The introduction is printed a line at a time: the frames compare once its last line is.
    ASSERT_TRUE(wait_rows([](const WindowRows& s) {
        return rows_show_passage([&](int n) { return s.row(n); }, intro_passage, 3);
    })) << last.dump();
    for (int i = 0; i < intro_passage.count; ++i)
        EXPECT_EQ(last.row(i + 3), text_of(intro_passage.lines[i]));
    EXPECT_EQ(last.scale, 2) << last.dump();
    EXPECT_EQ(page("scale"), "2");
    ASSERT_EQ(last.frame.size(), linux_frame.size());
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < linux_frame.size(); ++i) {
        if (last.frame[i] != linux_frame[i] && differ++ == 0) first = i;
    }
    EXPECT_EQ(differ, 0u) << "first at " << first % GAME_FRAME_WIDTH << ", "
                          << first / GAME_FRAME_WIDTH;
    first_turn();
}

TEST_F(WebPage, WinningEndsWithTheGreenTextAndCodeZero) {
    load();
    wait_introduction();
    first_turn();
    walk_to_the_lab();
    ASSERT_TRUE(type("sit down and use floppy") && key("Enter"));
    ASSERT_TRUE(wait_rows([](const WindowRows& s) {
        return rows_show_passage([&](int n) { return s.row(n); }, won_passage, 1);
    })) << last.dump();
    for (int i = 0; i < won_passage.count; ++i)
        EXPECT_EQ(last.row(i + 1), text_of(won_passage.lines[i]));
    size_t lit = std::count(last.frame.begin(), last.frame.begin() + 640 * 48, VGA_GREEN);
    EXPECT_GT(lit, 1000u) << "the ending text is not green";
    expect_end();
}

TEST_F(WebPage, QuittingEndsWithCodeZero) {
    load();
    wait_introduction();
    first_turn();
    ASSERT_TRUE(command("n", 2)) << last.dump();
    ASSERT_TRUE(type("quit") && key("Enter"));
    expect_end();
}

// On a French keyboard the Q is where a US keyboard has its A: the page takes the character
// typed, so QUIT typed there is QUIT.
TEST_F(WebPage, TheCharactersTypedCountOnAnotherKeyboardLayout) {
    load();
    wait_introduction();
    first_turn();
    ASSERT_TRUE(browser_command(&browser, "layout fr"));
    ASSERT_TRUE(type("quit") && key("Enter")) << last.dump();
    expect_end();
}

// The error program's box is a dialog over the canvas: No (its key) ends the program with 0;
// after Yes (its key) the program goes on to its key wait and END.
TEST_F(WebPage, AnErrorBoxIsAnsweredByKey) {
    WebServer fault_server;
    const std::string box_open = "window.hallwayDash ? window.hallwayDash.boxOpen : null";
    const std::string box_text =
        "(() => { const b = document.getElementById('box');"
        " return b && b.open ? b.textContent.includes('Unhandled Error #9') : false; })()";
    ASSERT_TRUE(web_server_start(&fault_server, web_fault_site_folder(), true));
    load(fault_server.url);
    ASSERT_TRUE(wait_eval(box_open, "true")) << page("boxOpen");
    EXPECT_EQ(browser_eval(&browser, box_text), "true");
    ASSERT_TRUE(key("n"));
    ASSERT_TRUE(wait_eval("window.hallwayDash.state", "\"ended\"")) << page("state");
    EXPECT_EQ(page("exitCode"), "0");
    EXPECT_EQ(browser_eval(&browser, "document.getElementById('box').open"), "false");

    load(fault_server.url);
    ASSERT_TRUE(wait_eval(box_open, "true")) << page("boxOpen");
    ASSERT_TRUE(key("y"));
    ASSERT_TRUE(wait_eval(box_open, "false")) << page("boxOpen");
    EXPECT_EQ(page("state"), "\"running\"");
    ASSERT_TRUE(key("a"));
    expect_end();
}

// A hidden tab draws nothing and holds nothing up: the game's clock runs on and a command typed
// meanwhile is taken; shown again, the page draws the screen of that moment.
TEST_F(WebPage, AHiddenTabPlaysOnAndDrawsAgainWhenShown) {
    load();
    wait_introduction();
    first_turn();
    const double before = seconds_left(last);
    ASSERT_TRUE(browser_command(&browser, "hide"));
    ASSERT_TRUE(wait_eval("document.visibilityState", "\"hidden\""));
    const std::string frames = page("frames");
    ASSERT_TRUE(key("n") && key("Enter"));
    // Hidden for a while: a span of time is what this case is about.
    ASSERT_TRUE(wait_eval("(() => { const t = performance.now(); return new Promise(r =>"
                          " setTimeout(() => r(performance.now() - t > 2000), 2500)); })()",
                          "true"));
    EXPECT_EQ(page("frames"), frames) << "a hidden tab drew";
    ASSERT_TRUE(browser_command(&browser, "show"));
    ASSERT_TRUE(wait_eval("document.visibilityState", "\"visible\""));
    ASSERT_TRUE(wait_rows([](const WindowRows& s) {
        return s.reader_ready() && s.row(20) == text_of(room_passages[1].lines[0]);
    })) << last.dump();
    EXPECT_LT(seconds_left(last), before - 2) << last.dump();
}

// A screen that stands still costs the browser nothing: the page neither looks for frames nor
// asks for animation frames until capture publishes one, and draws the next one when a key
// changes the screen.
TEST_F(WebPage, TheIntroductionStandingStillCostsThePageNothing) {
    load();
    wait_introduction();
    const int before = std::stoi(page("looks"));
    // A span of time is what this case is about: looking at every animation frame, about 90.
    ASSERT_TRUE(wait_eval("(() => { const t = performance.now(); return new Promise(r =>"
                          " setTimeout(() => r(performance.now() - t > 1500), 1600)); })()",
                          "true"));
    EXPECT_LE(std::stoi(page("looks")) - before, 3);
    ASSERT_TRUE(key("Space"));
    ASSERT_TRUE(wait_rows([](const WindowRows& s) { return s.reader_ready(); })) << last.dump();
}

// Resized, or moved to a screen of more device pixels per CSS pixel, the page draws the frame at
// the largest whole scale of device pixels that fits, every frame pixel a block of one colour,
// and the game plays on.
TEST_F(WebPage, EverySizeOfTheWindowShowsTheFrameAtAWholeScale) {
    struct Size {
        const char* window; // "W H [device pixels per CSS pixel]"
        int scale;
    };
    // (The page's line under the canvas takes some 30 CSS pixels of the height.)
    const Size sizes[] = {{"700 600", 1},       {"1300 1000", 2},  {"2000 1500", 3},
                          {"1280 1024 1.5", 3}, {"1000 800 2", 3}, {"1280 1024", 2}};
    load();
    wait_introduction();
    first_turn();
    const std::string description = last.row(20);
    for (const Size& size : sizes) {
        SCOPED_TRACE(size.window);
        ASSERT_TRUE(browser_command(&browser, std::string("resize ") + size.window));
        ASSERT_TRUE(wait_rows([&](const WindowRows& s) {
            return s.scale == size.scale && s.reader_ready() && s.row(20) == description;
        })) << last.dump();
        EXPECT_EQ(page("scale"), std::to_string(size.scale));
    }
    ASSERT_TRUE(command("n", 2)) << last.dump();
}

// Pause holds the game, its clock drawn no further, until the next key, as on a PC.
TEST_F(WebPage, PauseHoldsTheGameUntilTheNextKey) {
    load();
    wait_introduction();
    first_turn();
    ASSERT_TRUE(key("Pause"));
    // The screen of the pause: the time left stays once it is held.
    std::string held;
    ASSERT_TRUE(wait_until(
        [&] {
            std::string before = (last = browser_rows(&browser)).countdown();
            // A span longer than the countdown's steps: what this case is about.
            browser_eval(&browser, "new Promise(r => setTimeout(() => r(true), 1500))");
            held = (last = browser_rows(&browser)).countdown();
            return !held.empty() && held == before;
        },
        DEADLINE_MS))
        << last.dump();
    ASSERT_TRUE(key("5")); // only lifts the pause: the reader ignores a digit
    ASSERT_TRUE(wait_rows([&](const WindowRows& s) {
        return !s.countdown().empty() && s.countdown() != held;
    })) << "still held at "
        << held;
    ASSERT_TRUE(command("n", 2)) << last.dump();
}

// Alt held when the page loses the focus is let go: back on the page, Enter submits the command
// instead of being taken for Alt+Enter (the full screen).
TEST_F(WebPage, KeysHeldWhenThePageLosesTheFocusAreLetGo) {
    load();
    wait_introduction();
    first_turn();
    ASSERT_TRUE(type("n"));
    ASSERT_TRUE(browser_command(&browser, "keydown Alt"));
    ASSERT_TRUE(browser_command(&browser, "blur"));
    ASSERT_TRUE(wait_eval("document.hasFocus() && !document.getElementById('hd-away')", "false"));
    ASSERT_TRUE(browser_command(&browser, "keyup Alt")); // typed into the other frame
    ASSERT_TRUE(browser_command(&browser, "focus"));
    ASSERT_TRUE(wait_eval("document.hasFocus() && !document.getElementById('hd-away')", "true"));
    ASSERT_TRUE(key("Enter"));
    ASSERT_TRUE(wait_rows([](const WindowRows& s) {
        return s.reader_ready() && s.row(20) == text_of(room_passages[1].lines[0]);
    })) << last.dump();
    EXPECT_EQ(browser_eval(&browser, "document.fullscreenElement === null"), "true");
}

// Served without the two isolation headers the page cannot start its threads: it says so
// and names what the server must send.
TEST(WebPageWithoutIsolation, SaysTheServerMustSendTheTwoHeaders) {
    WebServer server;
    Browser browser;
    const std::string site = web_site_folder();
    ASSERT_TRUE(std::filesystem::exists(site + "/index.html")) << "no web build at " << site;
    ASSERT_TRUE(web_server_start(&server, site, false));
    ASSERT_TRUE(browser_start(&browser)) << browser.answer;
    ASSERT_TRUE(browser_command(&browser, "open " + server.url)) << browser.answer;
    ASSERT_TRUE(wait_until(
        [&] {
            return browser_eval(&browser, "window.hallwayDash ? window.hallwayDash.state : null") ==
                   "\"unsupported\"";
        },
        DEADLINE_MS));
    EXPECT_EQ(browser_eval(&browser, "crossOriginIsolated"), "false");
    const std::string message =
        "(() => { const m = document.getElementById('unsupported');"
        " return m && m.getClientRects().length > 0 && getComputedStyle(m).visibility !="
        " 'hidden' ? m.textContent : null; })()";
    const std::string text = browser_eval(&browser, message);
    EXPECT_NE(text.find("Cross-Origin-Opener-Policy"), std::string::npos) << text;
    EXPECT_NE(text.find("Cross-Origin-Embedder-Policy"), std::string::npos) << text;
}

} // namespace
