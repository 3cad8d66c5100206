// terminal_device_linux.cpp - a terminal device's settings, size, reads and writes, on Linux
// (termios).
#include "runtime/platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// The terminal's settings as platform_terminal_save found them; written once before
// settings_kept is set, which platform_terminal_restore reads on any thread and in handlers.
static struct termios kept_settings;
static std::atomic<bool> settings_kept{false};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

bool platform_terminal_save(int fd) {
    if (tcgetattr(fd, &kept_settings) != 0) return false;
    settings_kept.store(true);
    return true;
}

bool platform_terminal_raw(int fd) {
    struct termios raw = kept_settings;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &raw) == 0;
}

void platform_terminal_restore(int fd) {
    if (settings_kept.load()) tcsetattr(fd, TCSANOW, &kept_settings);
}

void platform_terminal_size(int fd, int32_t* columns, int32_t* rows) {
    struct winsize size = {};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0) size = {};
    *columns = size.ws_col;
    *rows = size.ws_row;
}

// Through /proc first: it reopens the very device, where ttyname may not find a name (a
// terminal in another mount namespace).
int platform_terminal_open_output(int fd) {
    char path[32];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    int own = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (own < 0) {
        const char* name = ttyname(fd);
        if (name != nullptr) own = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    return own >= 0 ? own : fd;
}

void platform_terminal_drop_output(int fd) {
    tcflush(fd, TCOFLUSH);
}

// errno is read before anything else can change it, and left as the write left it.
int64_t platform_terminal_write(int fd, const char* bytes, size_t count) {
    ssize_t n = write(fd, bytes, count);
    if (n > 0) return n;
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return PLATFORM_TERMINAL_AGAIN;
    return PLATFORM_TERMINAL_GONE;
}

void platform_terminal_wait_writable(int fd, int timeout_ms) {
    struct pollfd p = {fd, POLLOUT, 0};
    poll(&p, 1, timeout_ms);
}

int64_t platform_terminal_read(int fd, uint8_t* buffer, size_t size, int timeout_ms) {
    struct pollfd p = {fd, POLLIN, 0};
    int ready = poll(&p, 1, timeout_ms);
    if (ready < 0) return errno == EINTR ? PLATFORM_TERMINAL_AGAIN : PLATFORM_TERMINAL_GONE;
    if (ready == 0) return PLATFORM_TERMINAL_TIMED_OUT;
    ssize_t n = read(fd, buffer, size);
    if (n > 0) return n;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return PLATFORM_TERMINAL_AGAIN;
    return PLATFORM_TERMINAL_GONE;
}
