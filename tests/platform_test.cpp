// platform_test.cpp - the operating-system layer: paths, clocks, keyboard state.
#include "runtime/platform/platform.h"
#include "support/xvfb.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace {

TEST(Platform, ExecutablePathIsThisProgram) {
    char path[4096];
    int length = platform_executable_path(path, sizeof path);
    ASSERT_GT(length, 0);
    EXPECT_EQ(static_cast<size_t>(length), std::string(path).size());
    EXPECT_EQ(path[0], '/');
    EXPECT_NE(std::string(path).find("/platform_test"), std::string::npos);
    char tiny[4];
    EXPECT_EQ(platform_executable_path(tiny, sizeof tiny), -1); // does not fit
}

TEST(Platform, ProcessClockAdvancesAcrossSleeps) {
    uint64_t before = platform_clock_ms();
    platform_sleep_ms(30);
    EXPECT_GE(platform_clock_ms() - before, 30u);
    platform_sleep_ms(0); // gives up the time slice and returns
}

TEST(Platform, LocalTimeOfTheCalendarClock) {
    int64_t now = platform_calendar_time();
    ASSERT_GT(now, 0);
    int hour = -1;
    int minute = -1;
    int second = -1;
    ASSERT_TRUE(platform_local_time(now, &hour, &minute, &second));
    EXPECT_TRUE(hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 61);
}

TEST(Platform, OnlyATerminalIsATerminal) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    EXPECT_FALSE(platform_is_terminal(pipe_ends[0]));
    EXPECT_FALSE(platform_is_terminal(pipe_ends[1]));
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    int null_device = open("/dev/null", O_RDWR);
    ASSERT_GE(null_device, 0);
    EXPECT_FALSE(platform_is_terminal(null_device));
    close(null_device);
    EXPECT_FALSE(platform_is_terminal(-1));
    int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    int pane = open(ptsname(terminal), O_RDWR | O_NOCTTY);
    ASSERT_GE(pane, 0);
    EXPECT_TRUE(platform_is_terminal(pane));
    close(pane);
    close(terminal);
}

TEST(Platform, KeyboardStateIsAllOffWithoutADisplay) {
    unsetenv("DISPLAY");
    PlatformKeyState state;
    memset(&state, 0xFF, sizeof state);
    platform_keyboard_state(&state);
    PlatformKeyState off{};
    EXPECT_EQ(memcmp(&state, &off, sizeof state), 0);
}

// Runs xdotool with the arguments against the current DISPLAY.
bool xdotool(const std::vector<std::string>& args) {
    ChildProcess tool;
    std::vector<std::string> argv = {"/usr/bin/xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return child_start(&tool, argv) && child_wait(&tool, 10000) && tool.exit_code == 0;
}

TEST(Platform, KeyboardStateFollowsTheServer) {
    XvfbServer server;
    ASSERT_TRUE(xvfb_start(&server));
    PlatformKeyState state{};
    platform_keyboard_state(&state);
    EXPECT_FALSE(state.caps_on);
    EXPECT_FALSE(state.left_shift);
    ASSERT_TRUE(xdotool({"keydown", "Shift_L", "Control_R"}));
    ASSERT_TRUE(wait_until(
        [&] {
            platform_keyboard_state(&state);
            return state.left_shift && state.right_ctrl;
        },
        10000));
    EXPECT_FALSE(state.right_shift);
    EXPECT_FALSE(state.left_alt);
    ASSERT_TRUE(xdotool({"keyup", "Shift_L", "Control_R"}));
    ASSERT_TRUE(xdotool({"key", "Caps_Lock"}));
    EXPECT_TRUE(wait_until(
        [&] {
            platform_keyboard_state(&state);
            return state.caps_on && !state.left_shift && !state.right_ctrl;
        },
        10000));
    xvfb_stop(&server);
}

// Each held key shows in its own field and in no other. (xdotool presses a right-hand modifier
// together with its left-hand twin, so a right-hand key may show its twin as well.)
TEST(Platform, EachHeldKeySetsOnlyItsOwnField) {
    XvfbServer server;
    ASSERT_TRUE(xvfb_start(&server));
    using Field = bool PlatformKeyState::*;
    struct HeldKey {
        const char* name;
        Field field;
        Field twin;
    };
    const HeldKey keys[] = {
        {"Scroll_Lock", &PlatformKeyState::scroll_down, nullptr},
        {"Shift_L", &PlatformKeyState::left_shift, nullptr},
        {"Shift_R", &PlatformKeyState::right_shift, &PlatformKeyState::left_shift},
        {"Control_L", &PlatformKeyState::left_ctrl, nullptr},
        {"Control_R", &PlatformKeyState::right_ctrl, &PlatformKeyState::left_ctrl},
        {"Alt_L", &PlatformKeyState::left_alt, nullptr},
        {"Alt_R", &PlatformKeyState::right_alt, &PlatformKeyState::left_alt},
    };
    PlatformKeyState state{};
    for (const auto& [name, field, twin] : keys) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(xdotool({"keydown", name}));
        ASSERT_TRUE(wait_until(
            [&] {
                platform_keyboard_state(&state);
                return state.*field;
            },
            10000));
        for (const HeldKey& other : keys) {
            if (other.field != twin) {
                EXPECT_EQ(state.*other.field, other.field == field) << other.name;
            }
        }
        ASSERT_TRUE(xdotool({"keyup", name}));
        ASSERT_TRUE(wait_until(
            [&] {
                platform_keyboard_state(&state);
                return !(state.*field);
            },
            10000));
    }
    xvfb_stop(&server);
}

} // namespace
