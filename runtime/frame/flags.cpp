// flags.cpp - the flags through which the four threads talk, emulated memory and the box hook.
#include "runtime/frame/frame.h"

#include "runtime/platform/platform.h"

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// The threads share only these words; each starts at 0 but auto_display at 1 (see frame.h
// for their meaning).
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
std::atomic<int32_t> auto_display{1};
std::atomic<int32_t> capture_pause{0};
std::atomic<int32_t> previous_frame_valid{0};
std::atomic<uint32_t> program_output_serial{0};

// Emulated PC memory; zeroed again by start-up.
uint8_t conventional_memory[CONVENTIONAL_MEMORY_SIZE];

// Every message box of the runtime goes through here so that tests can answer them.
int (*runtime_message_box)(const char* text, const char* caption,
                           unsigned style) = platform_message_box;
