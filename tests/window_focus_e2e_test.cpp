// window_focus_e2e_test.cpp - keys held while the game's window loses the keyboard to another
// window (Alt+Tab, a screen lock): their releases go to that window, and the game must not
// keep them held. In the real window under a private Xvfb, typed with xdotool; the Wine stage
// runs it against the Windows window too.
#include "support/xvfb.h"

#include "game/game.h"
#include "support/helpers.h"
#include "support/programs.h"
#include "support/window_rows.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <string>

namespace {

constexpr int DEADLINE_MS = 30000; // generous: the machine is shared with other builds

// The game at its first prompt, and another top-level window of the test's own to take the
// keyboard away to.
class WindowFocus : public GameWindowFixture {
  protected:
    void SetUp() override {
        GameWindowFixture::SetUp();
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
        other_ =
            XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 200, 100, 0, 0, 0);
        XStoreName(display_, other_, "Other");
        XMapWindow(display_, other_);
        XFlush(display_);
        ASSERT_NE(x_find_window("Other", DEADLINE_MS, false), 0u);
        ASSERT_TRUE(child_start(&child, {game_path()}));
        window = x_find_window("Untitled", program_start_ms(DEADLINE_MS));
        ASSERT_NE(window, 0u) << child_stderr(&child);
        ASSERT_TRUE(wait_rows([](const WindowRows& s) { return s.row(3).size() > 0; }))
            << last.dump();
        ASSERT_TRUE(x_send_keys(window, {"space"}));
        ASSERT_TRUE(wait_rows([](const WindowRows& s) { return s.reader_ready(); })) << last.dump();
    }

    void TearDown() override {
        if (display_ != nullptr) XCloseDisplay(display_);
    }

    // "n" and Enter: the walk's first step, shown by the next location's description.
    bool walk_north() {
        const std::string description = text_of(room_passages[1].lines[0]);
        int row = last.prompt_row();
        return x_send_keys(window, {"n"}) &&
               wait_rows([&](const WindowRows& s) { return s.row(row) == "> N"; }) &&
               x_send_keys(window, {"Return"}) && wait_rows([&](const WindowRows& s) {
                   return s.reader_ready() && s.row(20) == description;
               });
    }

    _XDisplay* display_ = nullptr;
    unsigned long other_ = 0;
};

// Alt pressed in the game's window, the keyboard taken to the other window and Alt let go
// there: back in the game, Enter is Enter again, not Alt+Enter (which the game ignores).
TEST_F(WindowFocus, AltLetGoInAnotherWindowIsLetGoInTheGame) {
    ASSERT_TRUE(x_send_key_edge(window, "alt", true));
    ASSERT_TRUE(x_send_key_edge(other_, "alt", false));
    EXPECT_TRUE(walk_north()) << last.dump();
    ASSERT_TRUE(x_send_close(window));
    ASSERT_TRUE(child_wait(&child, DEADLINE_MS));
    EXPECT_EQ(child.exit_code, 0) << child_stderr(&child);
}

} // namespace
