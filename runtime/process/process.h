// process.h - the life of the process: start-up, the threads' lives, housekeeping, END, the
// chain hand-off and the least file layer.
//
// The top of the runtime: it starts and ends everything below it and is called only by the
// game's executable and by tests.
#pragma once

#include <cstdint>

struct FrontEnd;
struct StringDesc;

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr uint32_t PROGRAM_FOLDER_SIZE = 65536; // bytes of program_folder, terminator included
// Chooses the front end on Linux: "terminal" or "window" (see runtime_choose_front_end).
constexpr const char* DISPLAY_VARIABLE = "HALLWAY_DASH_DISPLAY";

// ---------------------------------------------------------------------------------------------
// Globals: state made at start-up
// ---------------------------------------------------------------------------------------------

extern StringDesc* command_line; // arguments joined by single blanks; owned for the whole run
extern char program_folder[PROGRAM_FOLDER_SIZE]; // executable's folder

// The routine the program thread runs. The game's executable sets it to game_main; tests set
// their own main routine. It must never return (it ends with END).
extern void (*runtime_program_main)();

// ---------------------------------------------------------------------------------------------
// Start-up and threads
// ---------------------------------------------------------------------------------------------

// The process entry: chooses the front end (runtime_choose_front_end), wires it in
// (runtime_use_front_end), runtime_init, runtime_start_threads, then the front end's run.
// Never returns.
[[noreturn]] void runtime_main(int argc, char** argv);

// The front end for the value of HALLWAY_DASH_DISPLAY (null when unset) and the process's
// circumstances. "terminal" asks for the terminal, "window" for the window (which reports a
// missing display itself); otherwise the window when an X display opens, else the terminal when
// both standard input and output are terminals. Null, with one line on standard error saying
// why, when the terminal was asked for and standard input or output is not one, or when there
// is neither a display nor a terminal. display_opens is called only when its answer matters.
// Another value is ignored with one line on standard error. That is Linux's choice
// (front_end_choice.cpp). Windows' build always gives the Win32 window, with one line on
// standard error for a terminal asked for (front_end_choice_win32.cpp); the browser's always
// gives the page, which has no environment or terminal to ask (front_end_choice_web.cpp).
// Adding a front end adds its line here.
const FrontEnd* runtime_choose_front_end(const char* variable, bool (*display_opens)(),
                                         bool input_is_terminal, bool output_is_terminal);

// Makes chosen the front end of the process, before runtime_init and before any other thread
// exists: sets front_end, the runtime's message box, the key layer's lock-key reader and the
// exit hook from its fields, then runs its prepare. The one place a front end is wired in.
void runtime_use_front_end(const FrontEnd* chosen);

// Start-up on the calling thread, in this order: working directory, tables, permanent strings,
// command line, clock reference, key state, palettes, fonts and the 80 x 25 text screen.
void runtime_init(int argc, char** argv);

// The last start-up step: program thread, timer thread, then the housekeeping thread.
void runtime_start_threads();

// As runtime_start_threads, but without the housekeeping thread (tests that drive capture
// and the end of the process themselves).
void runtime_start_program_and_timer();

void runtime_program_thread();      // thread entry: runs runtime_program_main
void runtime_timer_thread();        // thread entry: the event-trap timer loop
void runtime_housekeeping_thread(); // thread entry: ticks, capture, lock poll, the end

// ---------------------------------------------------------------------------------------------
// Program end, chain hand-off, files
// ---------------------------------------------------------------------------------------------

// END: closes files, shows "Press any key to continue" on the bottom row, waits for a key,
// asks the housekeeping thread to end the process and parks.
[[noreturn]] void runtime_end();

// Receives a chain hand-off when command_line ends with the chain marker.
void runtime_chain_receive();

// Closes every open file and connection; reports nothing.
void runtime_close_all_files();

// The least file layer, enough for the chain hand-off: binary reads by file number (1 to 255).
// Each operation does nothing, giving 0, while an error is pending. Failures raise 52 for a bad
// or unopened file number, 53 when there is no file of that name to open or delete, 55 when the
// number is already open, 62 on a short read, 64 for an empty name or one holding a zero byte,
// 67 when no number is free, 70 when the file is there but may not be read or deleted. Names
// are only read, never consumed.
int32_t runtime_file_free_number();                              // lowest unused file number
void runtime_file_open_binary(StringDesc* name, int32_t number); // for reading
int32_t runtime_file_read_int32(int32_t number);                 // little-endian
void runtime_file_read_bytes(int32_t number, uint8_t* buffer, int32_t count); // count bytes
int64_t runtime_file_bytes_left(int32_t number); // bytes between the position and the end
void runtime_file_close(int32_t number);         // the number becomes free
void runtime_file_delete(StringDesc* name);      // KILL: removes the file
