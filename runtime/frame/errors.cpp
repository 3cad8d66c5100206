// errors.cpp - error numbers, their messages, and the boxes that report them.
#include "runtime/frame/frame.h"

#include "runtime/platform/platform.h"

#include <cstdio>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr size_t ERROR_TEXT_SIZE = 512; // size of the box text and caption buffers

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// One ordinary error number and its message.
struct ErrorMessage {
    int32_t number;   // the error number
    const char* text; // its message, as the box shows it
};

// A run of critical error numbers sharing one text. A numbered caption is followed by the
// number minus 500.
struct CriticalError {
    int32_t first;       // first number of the run
    int32_t last;        // last number of the run, inclusive
    const char* text;    // the box's text
    const char* caption; // the box's caption
    bool numbered;       // the caption ends in the number minus 500
};

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// Messages of the ordinary errors; every other number is "Unprintable error".
static const ErrorMessage ERROR_MESSAGES[] = {
    {1, "NEXT without FOR"},
    {2, "Syntax error"},
    {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {8, "Label not defined"},
    {9, "Subscript out of range"},
    {10, "Duplicate definition"},
    {12, "Illegal in direct mode"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {16, "String formula too complex"},
    {17, "Cannot continue"},
    {18, "Function not defined"},
    {19, "No RESUME"},
    {20, "RESUME without error"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {26, "FOR without NEXT"},
    {27, "Out of paper"},
    {29, "WHILE without WEND"},
    {30, "WEND without WHILE"},
    {33, "Duplicate label"},
    {35, "Subprogram not defined"},
    {37, "Argument-count mismatch"},
    {38, "Array not defined"},
    {40, "Variable required"},
    {50, "FIELD overflow"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {56, "FIELD statement active"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {59, "Bad record length"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {69, "Communication-buffer overflow"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {73, "Feature unavailable"},
    {74, "Rename across disks"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {258, "Invalid handle"},
    {262, "Function unavailable in AERIE"},
    {300, "Memory region out of range"},
    {301, "Invalid size"},
    {302, "Source memory region out of range"},
    {303, "Destination memory region out of range"},
    {304, "Source and destination memory regions out of range"},
    {305, "Source memory has been freed"},
    {306, "Destination memory has been freed"},
    {307, "Memory already freed"},
    {308, "Memory has been freed"},
    {309, "Memory not initialized"},
    {310, "Source memory not initialized"},
    {311, "Destination memory not initialized"},
    {312, "Source and destination memory not initialized"},
    {313, "Source and destination memory have been freed"},
};

// Conditions after which the runtime cannot go on; they end the process at once.
static const CriticalError CRITICAL_ERRORS[] = {
    {11, 11, "Division by zero", "Critical Error", false},
    {256, 256, "Out of stack space", "Critical Error", false},
    {257, 257, "Out of memory", "Critical Error #1", false},
    {259, 259, "Cannot find dynamic library file", "Critical Error", false},
    {260, 261, "Sub/Function does not exist in dynamic library", "Critical Error", false},
    {263, 263, "Paths/Filename illegal in AERIE", "Critical Error", false},
    {270, 270, "An OpenGL drawing routine was called outside the drawing hook", "Critical Error",
     false},
    {271, 271, "END or SYSTEM was called inside the OpenGL drawing hook", "Critical Error", false},
    {502, 518, "Out of memory", "Critical Error #", true},
};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// The CRITICAL_ERRORS row of number, or null when number is ordinary.
static const CriticalError* critical_entry(int32_t number) {
    for (const CriticalError& entry : CRITICAL_ERRORS) {
        if (number >= entry.first && number <= entry.last) return &entry;
    }
    return nullptr;
}

// Ordinary errors reported with OK only and the end of the process.
static bool in_critical_range(uint32_t e) {
    return e >= static_cast<uint32_t>(CRITICAL_RANGE_FIRST) &&
           e <= static_cast<uint32_t>(CRITICAL_RANGE_LAST);
}

bool runtime_error_is_critical(int32_t number) {
    return critical_entry(number) != nullptr;
}

const char* runtime_error_message(int32_t number) {
    for (const ErrorMessage& entry : ERROR_MESSAGES) {
        if (entry.number == number) return entry.text;
    }
    return "Unprintable error";
}

// Shows the box of a critical error and ends the process; other threads are not told.
[[noreturn]] static void critical_error_exit(const CriticalError& entry, int32_t number) {
    char caption[ERROR_TEXT_SIZE];
    if (entry.numbered) {
        snprintf(caption, sizeof caption, "%s%d", entry.caption, number - 500);
    } else {
        snprintf(caption, sizeof caption, "%s", entry.caption);
    }
    runtime_message_box(entry.text, caption, BOX_OK | BOX_SYSTEMMODAL);
    platform_exit(0);
}

void runtime_error(int32_t number) {
    const CriticalError* entry = critical_entry(number);
    if (entry != nullptr) critical_error_exit(*entry, number);
    // Only the program thread raises ordinary errors, so this test-then-store cannot race
    // with another raise.
    if (pending_error.load() != 0) return; // the first error of a statement wins
    if (number <= 0) number = 5;
    pending_error.store(static_cast<uint32_t>(number));
    pending_event.store(1);
}

void runtime_error_format(uint32_t e, uint32_t n, char* text, char* caption) {
    const char* message = runtime_error_message(static_cast<int32_t>(e));
    bool critical = in_critical_range(e);
    snprintf(text, ERROR_TEXT_SIZE, "Line:%u\n%s%s", n, message, critical ? "" : "\nContinue?");
    snprintf(caption, ERROR_TEXT_SIZE, "%s%u", critical ? "Critical Error #" : "Unhandled Error #",
             e);
}

void runtime_error_report() {
    uint32_t e = pending_error.load();
    char text[ERROR_TEXT_SIZE];
    char caption[ERROR_TEXT_SIZE];
    runtime_error_format(e, error_line.load(), text, caption);
    if (in_critical_range(e)) {
        runtime_message_box(text, caption, BOX_OK);
        platform_exit(0);
    }
    int answer = runtime_message_box(text, caption, BOX_YESNO | BOX_SYSTEMMODAL);
    if (answer == BOX_RESULT_NO || answer == BOX_RESULT_OK) {
        stop_requested.store(1);
        runtime_park();
    }
    pending_error.store(0); // Yes, or no box at all: go on with the next statement
}
