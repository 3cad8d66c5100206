// chain_fuzz.cpp - libFuzzer target for the chain hand-off reader: any bytes as the hand-off
// file must end in a clean hand-off or an ordinary error, never a crash, a read past a buffer,
// or a file touched other than the hand-off file itself.
#include "runtime/frame/frame.h"
#include "runtime/process/process.h"
#include "runtime/values/values.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr char HANDOFF_NAME[] = "chain001.tmp";
constexpr char COMMAND_LINE[] = "ARG (unique-tag:=/@*$+-)chain001.tmp";
constexpr char COMMAND_LINE_AFTER[] = "ARG"; // what the hand-off must leave

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

static std::string work_folder;     // private temporary folder every run starts in
static std::string original_folder; // the fuzzer's own working folder, restored after each run

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

static void fail(const char* what) {
    fprintf(stderr, "chain_fuzz: %s\n", what);
    abort();
}

// Removes the work folder when the fuzzer ends (each run leaves it empty).
static void remove_work_folder() {
    rmdir(work_folder.c_str());
}

static void prepare_once() {
    if (!work_folder.empty()) return;
    string_init();
    char here[4096];
    if (getcwd(here, sizeof here) == nullptr) fail("no working folder");
    original_folder = here;
    char pattern[] = "/tmp/chain_fuzz_XXXXXX";
    if (mkdtemp(pattern) == nullptr) fail("no temporary folder");
    work_folder = pattern;
    atexit(remove_work_folder);
    command_line = string_new(0, 0);
}

// Entries of the work folder other than "." and "..".
static int folder_entries() {
    DIR* dir = opendir(work_folder.c_str());
    if (dir == nullptr) fail("the work folder is gone");
    int count = 0;
    while (dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) ++count;
    }
    closedir(dir);
    return count;
}

static bool handoff_exists() {
    struct stat info;
    return stat((work_folder + "/" + HANDOFF_NAME).c_str(), &info) == 0;
}

static void write_handoff(const uint8_t* data, size_t size) {
    FILE* file = fopen((work_folder + "/" + HANDOFF_NAME).c_str(), "wb");
    if (file == nullptr) fail("cannot write the hand-off file");
    if (size != 0 && fwrite(data, 1, size, file) != size) fail("short write");
    fclose(file);
}

// The result every input must give: the marker stripped, no temporaries left, and either a
// clean hand-off (file deleted) or error 62 with the file left where it was.
static void check_outcome(int32_t mark) {
    if (command_line->length != static_cast<int32_t>(strlen(COMMAND_LINE_AFTER)) ||
        memcmp(command_line->data, COMMAND_LINE_AFTER, strlen(COMMAND_LINE_AFTER)) != 0) {
        fail("the command line was not stripped to what came before the marker");
    }
    if (temp_count != mark) fail("temporaries were left behind");
    uint32_t error = pending_error.load();
    if (error != 0 && error != 62) fail("an unexpected error was raised");
    if ((error == 0) == handoff_exists()) fail("the file's fate does not match the error");
    if (folder_entries() != (error == 0 ? 0 : 1)) fail("a file appeared in the work folder");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepare_once();
    if (chdir(work_folder.c_str()) != 0) fail("cannot enter the work folder");
    write_handoff(data, size);
    string_assign(command_line, string_temp_from_cstr(COMMAND_LINE));
    int32_t mark = temp_count;
    runtime_chain_receive();
    check_outcome(mark);
    // Between runs: the error is answered, a file left open by a failed read is closed, and
    // the fuzzer gets its own working folder back (it reads and writes its corpus relative
    // to it).
    pending_error.store(0);
    pending_event.store(0);
    runtime_close_all_files();
    unlink((work_folder + "/" + HANDOFF_NAME).c_str());
    if (chdir(original_folder.c_str()) != 0) fail("cannot go back to the fuzzer's folder");
    return 0;
}
