// tmux.h - end-to-end test support: a program in a real terminal, a pane of a private tmux
// server, typed with send-keys and read back with capture-pane.
//
//     TmuxPane pane;
//     ASSERT_TRUE(tmux_start(&pane, 100, 40, "exec " + game));   // a shell command line
//     ASSERT_TRUE(wait_until([&] { return tmux_rows(pane)[2] == "It is..."; }, 30000));
//     ASSERT_TRUE(tmux_send(pane, {"n", "Enter"}));
//     tmux_stop(&pane);                                         // also done by the destructor
//
// Every pane gets a server of its own (its own socket), so tests may run side by side.
#pragma once

#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// One tmux server with one session of one pane.
struct TmuxPane {
    std::string socket; // tmux -L name; empty when not started
    std::string folder; // a temporary folder for the test's files, removed by tmux_stop
    ~TmuxPane();        // stops the server and removes the folder
};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Starts a server and a session whose pane is columns x rows and runs command with /bin/sh -c
// (the pane closes when it ends). The environment is the test's, with LC_ALL=C.UTF-8 and
// HD_FOLDER naming the pane's folder, which exists before command starts. options are global
// options set before the session starts ("alternate-screen off"). False when tmux failed.
bool tmux_start(TmuxPane* pane, int columns, int rows, const std::string& command,
                const std::vector<std::string>& options = {});

// Kills the server (and with it the pane) and removes the folder. Safe to call twice.
void tmux_stop(TmuxPane* pane);

// send-keys with one argument per key, in tmux's key names ("n", "Space", "Enter", "BSpace",
// "C-c", "Up", "F1"); literal sends the arguments as text (-l). False when tmux failed.
bool tmux_send(const TmuxPane& pane, const std::vector<std::string>& keys, bool literal = false);

// The visible rows of the pane (capture-pane -p), trailing blanks removed; with colours, the
// rows hold tmux's SGR sequences too (-e). Empty when the pane is gone.
std::vector<std::string> tmux_rows(const TmuxPane& pane, bool colours = false);

// Pastes text into the pane as a terminal does (load-buffer, paste-buffer): its line feeds
// become CRs; bracketed, it is framed as a bracketed paste when the program asked for that.
// False when tmux failed.
bool tmux_paste(const TmuxPane& pane, const std::string& text, bool bracketed);

// Resizes the pane's window to columns x rows. False when tmux failed.
bool tmux_resize(const TmuxPane& pane, int columns, int rows);

// Kills the pane, which hangs up its terminal. False when tmux failed.
bool tmux_kill_pane(const TmuxPane& pane);

// The process id of the pane's first process; -1 when the pane is gone.
int tmux_pane_pid(const TmuxPane& pane);

// The bytes typed into the pane that its program has not read yet; -1 when unknown.
int tmux_unread_input(const TmuxPane& pane);

// The whole content of a file of the pane's folder; empty when it does not exist (yet).
std::string tmux_file(const TmuxPane& pane, const std::string& name);
