// pty.cpp - end-to-end test support: a program on a pseudo-terminal of the test's own.
#include "support/pty.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int POLL_MS = 10; // between looks while waiting

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

static int64_t now_ms() {
    // The steady clock is used so that deadlines measured from it do not jump when the wall clock
    // is changed.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

PtyProgram::~PtyProgram() {
    if (pid > 0) {
        // SIGKILL cannot be caught or ignored, so the blocking waitpid after it returns once the
        // program is gone and leaves no zombie; pid is -1 after pty_wait_exit reaped it, which
        // skips both calls.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    for (int fd : {master, slave, error_pipe}) {
        if (fd >= 0) close(fd);
    }
}

bool pty_start(PtyProgram* program, int columns, int rows, const std::vector<std::string>& argv,
               const std::vector<std::string>& environment) {
    struct winsize size = {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    // The size is set when the terminal is made, so the program's first size query already sees
    // columns x rows.
    if (openpty(&program->master, &program->slave, nullptr, nullptr, &size) != 0) return false;
    // Close-on-exec keeps these descriptors out of the program; the child's dup2 copies onto 0 and
    // 1 do not carry the flag.
    fcntl(program->master, F_SETFD, FD_CLOEXEC);
    fcntl(program->slave, F_SETFD, FD_CLOEXEC);
    // This is read before fork, so found holds the settings before the program could change them,
    // for later pty_same_settings checks.
    tcgetattr(program->slave, &program->found);
    int errors[2];
    if (pipe2(errors, O_CLOEXEC) != 0) return false;
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // The new session has no controlling terminal, which TIOCSCTTY needs; then a typed ^C
        // sends SIGINT and a resize sends SIGWINCH to the program.
        setsid();
        ioctl(program->slave, TIOCSCTTY, 0);
        dup2(program->slave, 0);
        dup2(program->slave, 1);
        dup2(errors[1], 2);
        // These are set before the caller's entries, so {"TERM=xterm"} replaces xterm-256color and
        // {"LC_ALL"} removes LC_ALL again.
        unsetenv("DISPLAY");
        unsetenv("HALLWAY_DASH_DISPLAY");
        setenv("LC_ALL", "C.UTF-8", 1);
        setenv("TERM", "xterm-256color", 1);
        for (const std::string& e : environment) {
            size_t equals = e.find('=');
            if (equals == std::string::npos)
                unsetenv(e.c_str());
            else
                setenv(e.substr(0, equals).c_str(), e.substr(equals + 1).c_str(), 1);
        }
        // An ignored signal stays ignored across exec, so SIGPIPE is reset to its default action
        // for the program.
        signal(SIGPIPE, SIG_DFL);
        std::vector<char*> args;
        // execv takes non-const char*, so a copy of argv gives writable strings to point at.
        std::vector<std::string> copy = argv;
        for (std::string& a : copy) args.push_back(a.data());
        args.push_back(nullptr);
        // execv does not search PATH: argv[0] must be a path to the program.
        execv(args[0], args.data());
        // _exit skips the atexit handlers and stdio flushing that this forked copy of the test
        // would otherwise run.
        _exit(127);
    }
    // The parent's write end is closed so that the pipe reads end-of-file once every copy the
    // program holds is closed.
    close(errors[1]);
    program->error_pipe = errors[0];
    // Non-blocking reads let pty_read stop at EAGAIN instead of hanging when nothing more is
    // there.
    fcntl(program->master, F_SETFL, fcntl(program->master, F_GETFL) | O_NONBLOCK);
    fcntl(program->error_pipe, F_SETFL, fcntl(program->error_pipe, F_GETFL) | O_NONBLOCK);
    program->pid = pid;
    return true;
}

void pty_read(PtyProgram* program) {
    char buffer[4096];
    for (;;) {
        ssize_t n = read(program->master, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Both EAGAIN and end-of-file stop the loop; only EINTR retries.
        if (n <= 0) break;
        program->output.append(buffer, static_cast<size_t>(n));
    }
    for (;;) {
        ssize_t n = read(program->error_pipe, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        program->errors.append(buffer, static_cast<size_t>(n));
    }
}

// Waits up to ms for bytes from the program.
static void wait_for_bytes(const PtyProgram& program, int ms) {
    struct pollfd p[2] = {{program.master, POLLIN, 0}, {program.error_pipe, POLLIN, 0}};
    // The poll result is ignored because the caller reads again and checks its deadline either
    // way.
    poll(p, 2, ms);
}

// Reads what the program wrote until text is in *read (its output or its errors) or timeout_ms
// passed.
static bool wait_for_text(PtyProgram* program, const std::string* read, const std::string& text,
                          int timeout_ms) {
    int64_t deadline = now_ms() + timeout_ms;
    for (;;) {
        pty_read(program);
        // The whole accumulated string is searched, so text split across reads, or already read by
        // an earlier call, is found.
        if (read->find(text) != std::string::npos) return true;
        // The check comes after a read, so a timeout of 0 still reads once before giving up.
        if (now_ms() >= deadline) return false;
        wait_for_bytes(*program, POLL_MS);
    }
}

bool pty_wait_output(PtyProgram* program, const std::string& text, int timeout_ms) {
    return wait_for_text(program, &program->output, text, timeout_ms);
}

bool pty_wait_errors(PtyProgram* program, const std::string& text, int timeout_ms) {
    return wait_for_text(program, &program->errors, text, timeout_ms);
}

bool pty_wait_exit(PtyProgram* program, int timeout_ms, bool reading) {
    int64_t deadline = now_ms() + timeout_ms;
    for (;;) {
        if (reading) pty_read(program);
        if (program->pid < 0) return true;
        pid_t done = waitpid(program->pid, &program->status, WNOHANG);
        if (done == program->pid) {
            program->pid = -1;
            // A second read collects what the program wrote just before it exited.
            if (reading) pty_read(program);
            return true;
        }
        if (now_ms() >= deadline) return false;
        // Without reading, a program blocked on a full terminal stays blocked; the wait sleeps,
        // since poll would return at once on unread bytes.
        if (reading)
            wait_for_bytes(*program, POLL_MS);
        else
            usleep(POLL_MS * 1000);
    }
}

bool pty_type(const PtyProgram& program, const std::string& bytes) {
    // The master is non-blocking, so a write that takes only part of the bytes returns false and
    // is not retried.
    return write(program.master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

bool pty_resize(const PtyProgram& program, int columns, int rows) {
    struct winsize size = {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    return ioctl(program.master, TIOCSWINSZ, &size) == 0;
}

// poll stops reporting room while a few hundred bytes still fit, and the program's writes go on
// taking them: only a write of the test's own that takes nothing shows the buffer full. It
// writes through a description of its own, not blocking (the program's are left alone), a
// zero byte, which no terminal shows.
bool pty_output_full(const PtyProgram& program) {
    struct pollfd p = {program.slave, POLLOUT, 0};
    // Non-zero means poll reported room, or an error, and either reads as not full.
    if (poll(&p, 1, 0) != 0) return false;
    char path[32];
    // Opening the /proc link makes a new open file description, so O_NONBLOCK applies to the probe
    // alone.
    snprintf(path, sizeof path, "/proc/self/fd/%d", program.slave);
    int probe = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) return false;
    // When the write succeeds, one zero byte joins the program's output.
    bool full = write(probe, "", 1) < 0 && errno == EAGAIN;
    close(probe);
    return full;
}

struct termios pty_settings(const PtyProgram& program) {
    struct termios now = {};
    // On failure, the settings come back all zero.
    tcgetattr(program.slave, &now);
    return now;
}

bool pty_same_settings(const struct termios& a, const struct termios& b) {
    // Fields are compared one by one rather than as whole structs, so padding and other members do
    // not count.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}
