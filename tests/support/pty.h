// pty.h - end-to-end test support: a program on a pseudo-terminal of the test's own, whose
// bytes the test reads (or, to play a terminal that stopped reading, does not read).
//
//     PtyProgram game;
//     ASSERT_TRUE(pty_start(&game, 100, 40, {"/path/to/hallway-dash"}, {"TERM=xterm"}));
//     ASSERT_TRUE(pty_wait_output(&game, "It is the first week", 30000));
//     pty_type(game, "\x03");
//     ASSERT_TRUE(pty_wait_exit(&game, 30000));
//
// The program's standard input and output are the terminal; its standard error is a pipe.
#pragma once

#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// A program on a pseudo-terminal.
struct PtyProgram {
    pid_t pid = -1;            // the program; -1 once it has been waited for
    int master = -1;           // the terminal's side the test reads and types into
    int slave = -1;            // the program's side, kept open to read its settings
    int error_pipe = -1;       // reading end of the program's standard error
    std::string output;        // every byte the program wrote to the terminal so far
    std::string errors;        // what it wrote to standard error so far
    struct termios found = {}; // the terminal's settings before the program started
    int status = 0;            // waitpid's status once it ended
    ~PtyProgram();             // kills a program still running and closes the descriptors
};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Starts argv on a new terminal of columns x rows as its controlling terminal, with the test's
// environment without DISPLAY and HALLWAY_DASH_DISPLAY, LC_ALL=C.UTF-8, TERM=xterm-256color,
// and then environment ("NAME=value" sets, "NAME" unsets). False when it could not start.
bool pty_start(PtyProgram* program, int columns, int rows, const std::vector<std::string>& argv,
               const std::vector<std::string>& environment = {});

// Reads what the program wrote until text is among it or timeout_ms passed; true when it is.
bool pty_wait_output(PtyProgram* program, const std::string& text, int timeout_ms);

// Reads what the program wrote until text is among what it wrote to standard error or
// timeout_ms passed; true when it is.
bool pty_wait_errors(PtyProgram* program, const std::string& text, int timeout_ms);

// Reads what the program wrote until it has ended or timeout_ms passed (without reading when
// reading is false); true when it ended. Its status and standard error are then kept.
bool pty_wait_exit(PtyProgram* program, int timeout_ms, bool reading = true);

// Reads what the program wrote that is there now.
void pty_read(PtyProgram* program);

// Types bytes into the terminal.
bool pty_type(const PtyProgram& program, const std::string& bytes);

// Gives the terminal a new size (the program gets SIGWINCH).
bool pty_resize(const PtyProgram& program, int columns, int rows);

// True when the terminal takes no more output: the program writes into a full buffer.
bool pty_output_full(const PtyProgram& program);

// The terminal's settings now.
struct termios pty_settings(const PtyProgram& program);

// True when both hold the same settings (flags, characters, speeds).
bool pty_same_settings(const struct termios& a, const struct termios& b);
