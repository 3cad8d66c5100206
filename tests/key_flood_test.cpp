// key_flood_test.cpp - far more keys than the key buffers hold: nothing breaks, the BIOS buffer
// keeps its first 15 keys and the event ring its newest 8,191 events; the real game survives a
// burst typed into its window and still answers.
#include "support/harness.h"
#include "support/xvfb.h"

#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"

#include "support/helpers.h"
#include "support/window_rows.h"
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int FLOOD_KEYS = 10000;
constexpr int BURST_KEYS = 2000;
constexpr int DEADLINE_MS = 30000;
// The command reader takes one event a pass at 30 passes a second, so a burst of 2,000 keys
// (4,000 events) takes it a little over two minutes to work off.
constexpr int BACKLOG_DEADLINE_MS = 240000;
constexpr const char* GAME = HD_BINARY_DIR "/hallway-dash";
constexpr const char* END_PROMPT = "Press any key to continue";

int32_t flood_key(int i) {
    return 'a' + i % 26;
}

std::string inkey() {
    int32_t mark = temp_count;
    StringDesc* s = key_read_inkey();
    std::string text(reinterpret_cast<const char*>(s->data), static_cast<size_t>(s->length));
    string_cleanup_temps(mark, 0);
    return text;
}

// The window thread's side of 10,000 keys while nobody reads: the BIOS buffer stops at 15
// keys (later ones are dropped) and the ring drops its oldest events, keeping the newest 8,191
// of the 20,000 presses and releases, in order.
TEST(KeyFlood, TenThousandUnreadKeysLeaveFifteenKeysAndTheNewestEvents) {
    key_platform_state = no_keys;
    harness_init();
    std::thread window_thread([] {
        for (int i = 0; i < FLOOD_KEYS; ++i) {
            key_press(flood_key(i));
            key_release(flood_key(i));
        }
    });
    window_thread.join();

    for (int i = 0; i < 15; ++i) ASSERT_EQ(inkey(), std::string(1, char(flood_key(i)))) << i;
    EXPECT_EQ(inkey(), "");

    constexpr int KEPT = KEY_EVENT_QUEUE_SIZE - 1;
    constexpr int EVENTS = 2 * FLOOD_KEYS;
    for (int j = EVENTS - KEPT; j < EVENTS; ++j) {
        int32_t code = flood_key(j / 2);
        ASSERT_EQ(key_hit(), j % 2 == 0 ? code : -code) << "event " << j;
    }
    EXPECT_EQ(key_hit(), 0);
}

int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A burst of real key events typed as fast as xdotool can into the command reader: the game
// works the backlog off, then takes the long text as a command (which does nothing), and a
// quit command still ends it with 0.
TEST(KeyFloodWindow, TheGameSurvivesABurstAndStillQuits) {
    XvfbServer server;
    ASSERT_TRUE(xvfb_start(&server));
    font_init_metrics();
    font_init_glyphs();
    ChildProcess game;
    ASSERT_TRUE(child_start(&game, {GAME}));
    unsigned long window = x_find_window("Untitled", DEADLINE_MS);
    ASSERT_NE(window, 0u) << child_stderr(&game);
    ASSERT_TRUE(x_send_keys(window, {"space"}));
    ASSERT_TRUE(wait_until([&] { return rows_show_reader_waiting(window_rows_grab(window).rows); },
                           DEADLINE_MS));

    std::string burst;
    for (int i = 0; i < BURST_KEYS; ++i) burst += i % 10 == 9 ? ' ' : char(flood_key(i));
    ChildProcess typist;
    int64_t started = now_ms();
    ASSERT_TRUE(child_start(&typist, {"/usr/bin/xdotool", "windowfocus", "--sync",
                                      std::to_string(window), "type", "--delay", "0", burst}));
    ASSERT_TRUE(child_wait(&typist, BACKLOG_DEADLINE_MS));
    ASSERT_EQ(typist.exit_code, 0) << child_stderr(&typist);
    int64_t typed = now_ms();
    ASSERT_TRUE(child_running(&game)) << child_stderr(&game);

    // The reader shows the burst's first keys before Enter, so that its prompt is no longer
    // empty: from then on only the next turn's reader shows an empty prompt. (A grab shows a
    // frame the reader presented after drawing the typed text, never one from before it.)
    ASSERT_TRUE(wait_until(
        [&] {
            std::vector<std::string> rows = window_rows_grab(window).rows;
            return !rows.empty() && !rows_show_reader_waiting(rows);
        },
        BACKLOG_DEADLINE_MS))
        << "the reader took none of the burst";
    // Enter waits behind the backlog; the long command does nothing and the next turn starts.
    ASSERT_TRUE(x_send_keys(window, {"Return"}));
    ASSERT_TRUE(wait_until([&] { return rows_show_reader_waiting(window_rows_grab(window).rows); },
                           BACKLOG_DEADLINE_MS))
        << "the game did not come back from the burst";
    int64_t worked_off = now_ms();
    printf("burst of %d keys: typed in %lld ms, worked off %lld ms later\n", BURST_KEYS,
           static_cast<long long>(typed - started), static_cast<long long>(worked_off - typed));

    ASSERT_TRUE(x_send_keys(window, {"q", "Return"}));
    ASSERT_TRUE(wait_until(
        [&] {
            std::vector<std::string> rows = window_rows_grab(window).rows;
            return !rows.empty() && rows[29] == END_PROMPT;
        },
        DEADLINE_MS))
        << rows_dump(window_rows_grab(window).rows);
    // END throws away keys typed before its prompt was up, so press until one ends the
    // program; the last press may make xdotool fail on the window it closed.
    ASSERT_TRUE(wait_until(
        [&] {
            x_send_keys(window, {"x"});
            return child_wait(&game, 300);
        },
        DEADLINE_MS));
    EXPECT_EQ(game.exit_code, 0);
    EXPECT_FALSE(has_sanitizer_report(child_stderr(&game))) << child_stderr(&game);
}

} // namespace
