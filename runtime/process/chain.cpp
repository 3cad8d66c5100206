// chain.cpp - the receiving side of a chain hand-off from another program.
//
// A chaining program starts this one with " " + CHAIN_TAG + a 12-character file name at the end
// of its command line and leaves that file behind with its working folder. The check takes the
// folder over, deletes the file and strips the marker, so the program sees the command line
// it would have had without the hand-off.
#include "runtime/process/process.h"

#include "runtime/frame/frame.h"

#include "runtime/platform/platform.h"
#include "runtime/values/values.h"

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr char CHAIN_TAG[] = "(unique-tag:=/@*$+-)";
constexpr int32_t CHAIN_MARKER_LENGTH = 32;  // the tag and the file name
constexpr int32_t CHAIN_NAME_LENGTH = 12;    // "chain" + 3 characters + ".tmp"
constexpr int32_t CHAIN_FOLDER_SIZE = 65536; // longest folder the hand-off may carry

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// The chaining program's working folder, zero-terminated after the bytes read.
static char chain_folder[CHAIN_FOLDER_SIZE + 1];

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

static StringDesc* literal(const char* text) {
    return string_temp_from_cstr(text);
}

// True when c ends with the marker. Temporaries made here die at the caller's cleanup.
static bool marker_present(StringDesc* c) {
    if (c->length < CHAIN_MARKER_LENGTH) return false;
    if (string_not_equal(string_right(c, 4), literal(".tmp"))) return false;
    StringDesc* tag = string_mid(c, c->length - (CHAIN_MARKER_LENGTH - 1), 25, 1);
    return string_equal(tag, string_concat(literal(CHAIN_TAG), literal("chain"))) != 0;
}

// The file name comes from the command line, so only a plain name in the working folder is
// taken: no separator of either system ('\\' and a drive's ':' lead elsewhere on Windows, and
// ':' there names a stream of another file), no parent reference, no zero byte that would cut
// it short.
static bool plain_file_name(StringDesc* name) {
    static const char* const refused[] = {"/", "\\", ":", ".."};
    for (const char* part : refused)
        if (string_instr(1, name, literal(part), 0) != 0) return false;
    return string_instr(1, name, string_chr(0), 0) == 0;
}

// Reads the folder length and text. The length comes from the file, so one that is negative,
// larger than the buffer or than what the file still holds is a short read: nothing is read.
static void read_folder(int32_t number) {
    int32_t n = runtime_file_read_int32(number);
    if (runtime_error_pending()) return;
    if (n < 0 || n > CHAIN_FOLDER_SIZE || n > runtime_file_bytes_left(number)) {
        runtime_error(ERROR_INPUT_PAST_END);
        return;
    }
    runtime_file_read_bytes(number, reinterpret_cast<uint8_t*>(chain_folder), n);
    if (!runtime_error_pending()) chain_folder[n] = 0;
}

// Reads and deletes the hand-off file named name, then enters the folder it carries. A failing
// step raises its error and every later file step does nothing.
static void receive_file(StringDesc* name) {
    chain_folder[0] = 0;
    int32_t number = runtime_file_free_number();
    runtime_file_open_binary(name, number);
    runtime_file_read_int32(number);
    read_folder(number);
    // The screen-state section is read as empty: the chaining side writes none.
    runtime_file_read_int32(number);
    runtime_file_close(number);
    runtime_file_delete(name);
    if (!runtime_error_pending()) platform_chdir(chain_folder); // a failure is ignored
}

// Cuts the marker, and the character before it when there is one, off command_line.
static void strip_marker() {
    int32_t length = command_line->length - CHAIN_MARKER_LENGTH;
    string_assign(command_line, string_left(command_line, length));
    if (command_line->length > 0) {
        string_assign(command_line, string_left(command_line, command_line->length - 1));
    }
}

// May move string memory.
void runtime_chain_receive() {
    if (command_line == nullptr) return; // start-up has not captured the arguments
    int32_t mark = temp_count;
    StringDesc* c = string_new(0, 0);
    string_assign(c, command_line);
    if (marker_present(c)) {
        StringDesc* name = string_right(c, CHAIN_NAME_LENGTH);
        if (plain_file_name(name)) {
            receive_file(name);
            strip_marker();
        }
    }
    string_free(c);
    string_cleanup_temps(mark, 0);
}
