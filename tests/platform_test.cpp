// platform_test.cpp - the operating-system layer: paths, clocks, threads, keyboard state, the
// wake-up, signals and the terminal device.
#include "runtime/platform/platform.h"
#include "support/xvfb.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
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
    EXPECT_FALSE(platform_display_opens());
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
    EXPECT_TRUE(platform_display_opens());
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

TEST(Platform, ThreadIdsTellThreadsApart) {
    int mine = platform_thread_id();
    int other = 0;
    std::thread([&other] { other = platform_thread_id(); }).join();
    EXPECT_NE(mine, 0);
    EXPECT_NE(other, 0);
    EXPECT_NE(mine, other);
    EXPECT_EQ(platform_thread_id(), mine);
}

// The wake-up's wait: at once when the signal was given before it or the other descriptor has
// bytes, after its timeout otherwise; the signal stays given until it is taken, once.
TEST(Platform, WakeWaitReturnsOnItsSignalItsDescriptorOrItsTimeout) {
    struct Case {
        const char* name;
        int signals;      // given before the wait
        bool other_ready; // the other descriptor has a byte to read
        int timeout_ms;
        bool timed_out;
        bool taken;
    };
    const Case cases[] = {
        {"signalled", 1, false, 20000, false, true},
        {"signalled twice, taken once", 2, false, 20000, false, true},
        {"descriptor ready", 0, true, 20000, false, false},
        {"neither", 0, false, 60, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int wake = platform_wake_create();
        ASSERT_GE(wake, 0);
        int pipe_ends[2];
        ASSERT_EQ(pipe(pipe_ends), 0);
        if (c.other_ready) {
            ASSERT_EQ(write(pipe_ends[1], "x", 1), 1);
        }
        for (int i = 0; i < c.signals; ++i) platform_wake_signal(wake);
        uint64_t before = platform_clock_ms();
        EXPECT_EQ(platform_wake_wait(wake, pipe_ends[0], c.timeout_ms), c.timed_out);
        uint64_t waited = platform_clock_ms() - before;
        if (c.timed_out) {
            EXPECT_GE(waited, static_cast<uint64_t>(c.timeout_ms - 1));
        } else {
            EXPECT_LT(waited, static_cast<uint64_t>(c.timeout_ms / 2));
        }
        EXPECT_EQ(platform_wake_take(wake), c.taken);
        EXPECT_FALSE(platform_wake_take(wake));
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        close(wake);
    }
}

TEST(Platform, WakeFromAnotherThreadEndsTheWait) {
    int wake = platform_wake_create();
    ASSERT_GE(wake, 0);
    std::thread signaller([wake] {
        platform_sleep_ms(50);
        platform_wake_signal(wake);
    });
    // Without the signal the wait would sleep its whole minute; a signal to this thread could
    // cut it short, so it is waited for again.
    uint64_t before = platform_clock_ms();
    while (!platform_wake_take(wake) && platform_clock_ms() - before < 60000)
        EXPECT_FALSE(platform_wake_wait(wake, -1, 60000));
    EXPECT_LT(platform_clock_ms() - before, 30000u);
    signaller.join();
    close(wake);
}

static std::atomic<int> handled_by{0};
static void handler_a(int) {
    handled_by.store(1);
}
static void handler_b(int) {
    handled_by.store(2);
}

// A signal taken runs its handler and is given back what it did before; one the process ignores
// stays ignored (a handler would end a game started with nohup at the hang-up), and a number
// that is no signal is refused.
TEST(Platform, SignalTakenAndGivenBackAndIgnoredLeftAlone) {
    platform_signal_handle(SIGUSR1, handler_a);
    ASSERT_TRUE(platform_signal_take(SIGUSR1, handler_b));
    platform_signal_raise(SIGUSR1);
    EXPECT_EQ(handled_by.load(), 2);
    platform_signal_give_back(SIGUSR1);
    platform_signal_raise(SIGUSR1);
    EXPECT_EQ(handled_by.load(), 1);

    handled_by.store(0);
    platform_signal_ignore(SIGUSR2);
    EXPECT_FALSE(platform_signal_take(SIGUSR2, handler_b));
    for (int no_signal : {0, -1, NSIG, NSIG + 1000})
        EXPECT_FALSE(platform_signal_take(no_signal, handler_b)) << no_signal;
    platform_signal_raise(SIGUSR2); // still ignored: the process goes on
    EXPECT_EQ(handled_by.load(), 0);

    platform_signal_block(SIGUSR1);
    platform_signal_raise(SIGUSR1); // waits while blocked
    EXPECT_EQ(handled_by.load(), 0);
    platform_signal_unblock(SIGUSR1);
    EXPECT_EQ(handled_by.load(), 1);
}

// A pseudo-terminal of the test's own: its side for the program (slave) and the test's.
struct TestPty {
    int master = -1;
    int slave = -1;
    ~TestPty() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
};

static void open_pty(TestPty* pty) {
    pty->master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(pty->master, 0);
    ASSERT_EQ(grantpt(pty->master), 0);
    ASSERT_EQ(unlockpt(pty->master), 0);
    pty->slave = open(ptsname(pty->master), O_RDWR | O_NOCTTY);
    ASSERT_GE(pty->slave, 0);
}

TEST(Platform, TerminalSizeSettingsAndGiveBack) {
    TestPty pty;
    ASSERT_NO_FATAL_FAILURE(open_pty(&pty));
    struct winsize size = {};
    size.ws_col = 97;
    size.ws_row = 41;
    ASSERT_EQ(ioctl(pty.master, TIOCSWINSZ, &size), 0);
    int32_t columns = -1, rows = -1;
    platform_terminal_size(pty.slave, &columns, &rows);
    EXPECT_EQ(columns, 97);
    EXPECT_EQ(rows, 41);
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    platform_terminal_size(pipe_ends[0], &columns, &rows);
    EXPECT_EQ(columns, 0);
    EXPECT_EQ(rows, 0);
    close(pipe_ends[0]);
    close(pipe_ends[1]);

    platform_terminal_restore(pty.slave); // nothing kept yet: nothing changes
    // A terminal left with odd settings, as stty can leave one: raw mode clears every one that
    // would change the bytes the game reads (Enter as a line feed, Ctrl+S stopping the output,
    // a break as a signal, 7-bit bytes), and the give-back restores them.
    struct termios odd = {};
    ASSERT_EQ(tcgetattr(pty.slave, &odd), 0);
    const tcflag_t input_changes = IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON;
    odd.c_iflag |= input_changes;
    odd.c_lflag |= ECHONL | IEXTEN;
    odd.c_cflag = (odd.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS7 | PARENB;
    ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &odd), 0);
    struct termios found = {};
    ASSERT_EQ(tcgetattr(pty.slave, &found), 0);
    ASSERT_TRUE(found.c_lflag & ICANON);
    ASSERT_EQ(found.c_iflag & input_changes, input_changes);
    ASSERT_TRUE(platform_terminal_save(pty.slave));
    ASSERT_TRUE(platform_terminal_raw(pty.slave));
    struct termios raw = {};
    ASSERT_EQ(tcgetattr(pty.slave, &raw), 0);
    EXPECT_FALSE(raw.c_iflag & input_changes);
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN));
    EXPECT_FALSE(raw.c_oflag & OPOST);
    EXPECT_EQ(raw.c_cflag & (CSIZE | PARENB), static_cast<tcflag_t>(CS8));
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    platform_terminal_restore(pty.slave);
    struct termios back = {};
    ASSERT_EQ(tcgetattr(pty.slave, &back), 0);
    EXPECT_EQ(back.c_lflag, found.c_lflag);
    EXPECT_EQ(back.c_iflag, found.c_iflag);
    EXPECT_EQ(back.c_oflag, found.c_oflag);
    EXPECT_EQ(back.c_cflag, found.c_cflag);
}

// Reads wait for bytes up to their timeout and tell a terminal gone; the descriptor of its own
// never blocks a write to a terminal that reads nothing.
TEST(Platform, TerminalReadsAndWritesNeverHang) {
    TestPty pty;
    ASSERT_NO_FATAL_FAILURE(open_pty(&pty));
    ASSERT_TRUE(platform_terminal_save(pty.slave));
    ASSERT_TRUE(platform_terminal_raw(pty.slave));
    uint8_t buffer[64];
    uint64_t before = platform_clock_ms();
    EXPECT_EQ(platform_terminal_read(pty.slave, buffer, sizeof buffer, 60),
              PLATFORM_TERMINAL_TIMED_OUT);
    EXPECT_GE(platform_clock_ms() - before, 59u);
    ASSERT_EQ(write(pty.master, "ab", 2), 2);
    EXPECT_EQ(platform_terminal_read(pty.slave, buffer, sizeof buffer, 20000), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "ab");

    int own = platform_terminal_open_output(pty.slave);
    ASSERT_NE(own, pty.slave);
    EXPECT_FALSE(fcntl(pty.slave, F_GETFL) & O_NONBLOCK);
    EXPECT_EQ(platform_terminal_write(own, "hi", 2), 2);
    char echo[8] = {};
    ASSERT_EQ(read(pty.master, echo, sizeof echo), 2);
    EXPECT_EQ(std::string(echo, 2), "hi");
    const std::string block(4096, 'x');
    int64_t written = 0;
    int64_t result = 0;
    while (written < (64 << 20) &&
           (result = platform_terminal_write(own, block.data(), block.size())) > 0)
        written += result;
    EXPECT_EQ(result, PLATFORM_TERMINAL_AGAIN);
    platform_terminal_drop_output(own);
    close(own);

    close(pty.master);
    pty.master = -1;
    EXPECT_EQ(platform_terminal_read(pty.slave, buffer, sizeof buffer, 20000),
              PLATFORM_TERMINAL_GONE);
}

} // namespace
