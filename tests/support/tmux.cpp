// tmux.cpp - end-to-end test support: a program in a pane of a private tmux server.
#include "support/tmux.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr const char* SESSION = "hd";

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// Makes socket names unique within the process; the process id makes them unique across it.
static std::atomic<int> servers_started{0};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Runs tmux with the pane's socket and args; its standard output goes into *output when given,
// its standard error nowhere when quiet. True when it exited with 0.
static bool run_tmux(const TmuxPane& pane, const std::vector<std::string>& args,
                     std::string* output = nullptr, bool quiet = false) {
    // The pipe carries tmux's standard output back to this process.
    int out[2];
    if (pipe(out) != 0) return false;
    pid_t pid = fork();
    if (pid < 0) {
        close(out[0]);
        close(out[1]);
        return false;
    }
    // In the child: the strings in all stay alive until execvp, since argv points into them.
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        // With quiet, standard error shares the pipe, so its text is read together with the output
        // and kept only when output is given.
        if (quiet) dup2(out[1], STDERR_FILENO); // read and dropped with the output
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        std::vector<std::string> all = {"tmux", "-u", "-L", pane.socket, "-f", "/dev/null"};
        all.insert(all.end(), args.begin(), args.end());
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Set only in the child, so the test's own environment is left unchanged; a failed execvp
        // exits with 127, which the parent reports as false.
        setenv("LC_ALL", "C.UTF-8", 1);
        execvp("tmux", argv.data());
        _exit(127);
    }
    // Closing the parent's copy of the write end lets read return 0 once tmux has closed its own
    // copies; otherwise the loop below would never end.
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    // Reaps the child and retries when a signal interrupts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The output is stored even when tmux failed.
    if (output != nullptr) *output = text;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TmuxPane::~TmuxPane() {
    tmux_stop(this);
}

bool tmux_start(TmuxPane* pane, int columns, int rows, const std::string& command,
                const std::vector<std::string>& options) {
    // For example, the third server started by process 4242 gets the socket "hd-test-4242-2".
    pane->socket = "hd-test-" + std::to_string(getpid()) + "-" + std::to_string(servers_started++);
    // mkdtemp replaces the XXXXXX in place, which is why the name is a writable array.
    char folder[] = "/tmp/hd-terminal-XXXXXX";
    if (mkdtemp(folder) == nullptr) return false;
    pane->folder = folder;
    // The folder is exported before command runs, so command and its children all see HD_FOLDER.
    std::string with_folder = "HD_FOLDER='" + pane->folder + "'; export HD_FOLDER; " + command;
    std::vector<std::string> args;
    // Each option is split at its first blank, so "alternate-screen off" becomes set-option -g
    // alternate-screen off. The ";" argument separates tmux commands, so every option is set by
    // the same run that starts the server, before new-session.
    for (const std::string& option : options) {
        size_t blank = option.find(' ');
        args.insert(args.end(),
                    {"set-option", "-g", option.substr(0, blank), option.substr(blank + 1), ";"});
    }
    // -d starts the session detached, at columns x rows.
    args.insert(args.end(), {"new-session", "-d", "-s", SESSION, "-x", std::to_string(columns),
                             "-y", std::to_string(rows), "/bin/sh", "-c", with_folder});
    return run_tmux(*pane, args);
}

void tmux_stop(TmuxPane* pane) {
    // The server is gone already when its only pane has closed; tmux says so, to no one's use.
    if (!pane->socket.empty()) run_tmux(*pane, {"kill-server"}, nullptr, true);
    // A cleared socket and folder make a second call, such as the one the destructor makes, do
    // nothing.
    pane->socket.clear();
    if (!pane->folder.empty()) {
        std::string remove = "rm -rf '" + pane->folder + "'";
        if (system(remove.c_str()) != 0) {
            // A folder left in /tmp is no reason to fail a test.
        }
        pane->folder.clear();
    }
}

bool tmux_send(const TmuxPane& pane, const std::vector<std::string>& keys, bool literal) {
    // -t names the session, whose only pane receives the keys.
    std::vector<std::string> args = {"send-keys", "-t", SESSION};
    if (literal) args.push_back("-l");
    args.insert(args.end(), keys.begin(), keys.end());
    return run_tmux(pane, args);
}

std::vector<std::string> tmux_rows(const TmuxPane& pane, bool colours) {
    std::vector<std::string> args = {"capture-pane", "-p", "-t", SESSION};
    if (colours) args.push_back("-e");
    std::string text;
    std::vector<std::string> rows;
    // A failed capture gives no rows at all.
    if (!run_tmux(pane, args, &text)) return rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        rows.push_back(line);
    }
    return rows;
}

bool tmux_paste(const TmuxPane& pane, const std::string& text, bool bracketed) {
    // The text reaches tmux through a file in the pane's folder, written in binary so no bytes
    // change. The stream closes at the end of the block, so every byte is on disk before
    // load-buffer reads the file.
    const std::string file = pane.folder + "/paste";
    {
        std::ofstream out(file, std::ios::binary);
        out << text;
        if (!out) return false;
    }
    // -d deletes the buffer once it has been pasted; -p asks for the bracketed frame.
    std::vector<std::string> paste = {"paste-buffer", "-d", "-b", "hd-paste", "-t", SESSION};
    if (bracketed) paste.push_back("-p");
    // The paste runs only when the load succeeded.
    return run_tmux(pane, {"load-buffer", "-b", "hd-paste", file}) && run_tmux(pane, paste);
}

bool tmux_resize(const TmuxPane& pane, int columns, int rows) {
    return run_tmux(pane, {"resize-window", "-t", SESSION, "-x", std::to_string(columns), "-y",
                           std::to_string(rows)});
}

bool tmux_kill_pane(const TmuxPane& pane) {
    return run_tmux(pane, {"kill-pane", "-t", SESSION});
}

int tmux_pane_pid(const TmuxPane& pane) {
    std::string text;
    // display-message -p prints the expanded format, and atoi stops at the trailing newline.
    if (!run_tmux(pane, {"display-message", "-p", "-t", SESSION, "#{pane_pid}"}, &text)) return -1;
    return text.empty() ? -1 : atoi(text.c_str());
}

int tmux_unread_input(const TmuxPane& pane) {
    std::string name;
    // pane_tty is the path of the pane's terminal device; its line feed is removed before open.
    if (!run_tmux(pane, {"display-message", "-p", "-t", SESSION, "#{pane_tty}"}, &name)) return -1;
    while (!name.empty() && name.back() == '\n') name.pop_back();
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal, and O_NONBLOCK
    // keeps open from waiting. FIONREAD then counts the bytes queued on the terminal that no
    // reader has taken yet.
    int fd = open(name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    int unread = -1;
    if (ioctl(fd, FIONREAD, &unread) != 0) unread = -1;
    close(fd);
    return unread;
}

std::string tmux_file(const TmuxPane& pane, const std::string& name) {
    // A file that is missing gives empty text.
    std::ifstream file(pane.folder + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}
