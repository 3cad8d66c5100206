// flags.cpp - the flags through which the four threads talk, and the state made at start-up.
#include "runtime/frame/frame.h"

#include "runtime/platform/platform.h"

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// The threads share only these words; each starts at 0 (see frame.h for their meaning).
std::atomic<int32_t> pending_event{0};
std::atomic<uint32_t> pending_error{0};
std::atomic<int32_t> retry_statement{0};
std::atomic<uint32_t> error_line{0};
std::atomic<uint8_t> paused{0};
std::atomic<uint8_t> stop_requested{0};
std::atomic<int32_t> close_requested{0};
std::atomic<uint8_t> exit_in_progress{0};
std::atomic<int32_t> threads_stopped{0};
std::atomic<int32_t> capture_thread_started{0};

// The program's arguments; made by start-up and never freed.
StringDesc* command_line = nullptr;
// The executable's folder; filled once by start-up.
char program_folder[PROGRAM_FOLDER_SIZE];
// Emulated PC memory; zeroed again by start-up.
uint8_t conventional_memory[CONVENTIONAL_MEMORY_SIZE];

// The routine the program thread runs; the executable or a test sets it before start-up.
void (*runtime_program_main)() = nullptr;
// Every message box of the runtime goes through here so that tests can answer them.
int (*runtime_message_box)(const char* text, const char* caption,
                           unsigned style) = platform_message_box;
