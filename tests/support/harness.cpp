// harness.cpp - the runtime without a window, and a recorder that answers message boxes.
#include "support/harness.h"

#include "runtime/frame/frame.h"
#include "runtime/platform/platform.h"
#include "runtime/process/process.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// Guards recorded_boxes and box_answer: boxes may be raised on any runtime thread.
static std::mutex box_mutex;
// Every box shown since harness_capture_boxes, oldest first.
static std::vector<HarnessBox> recorded_boxes;
// What the recorder answers (BOX_RESULT_*).
static int box_answer = BOX_RESULT_YES;

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

void harness_init(int argc, char** argv) {
    if (argv != nullptr) {
        runtime_init(argc, argv);
        return;
    }
    std::vector<char> cwd(PROGRAM_FOLDER_SIZE);
    bool have_cwd = getcwd(cwd.data(), cwd.size()) != nullptr;
    static char name[] = "harness";
    static char* fake_argv[] = {name, nullptr};
    runtime_init(1, fake_argv);
    if (have_cwd && chdir(cwd.data()) != 0) {
        // The directory vanished meanwhile; the test then runs in the executable's folder.
    }
}

void harness_run(void (*main_routine)(), bool housekeeping) {
    runtime_program_main = main_routine;
    if (housekeeping) {
        runtime_start_threads();
    } else {
        runtime_start_program_and_timer();
    }
}

// Stands in for the real box: records it and answers at once.
static int record_box(const char* text, const char* caption, unsigned style) {
    std::lock_guard<std::mutex> hold(box_mutex);
    recorded_boxes.push_back(HarnessBox{text, caption, style});
    return box_answer;
}

void harness_capture_boxes(int answer) {
    harness_set_box_answer(answer);
    runtime_message_box = record_box;
}

void harness_set_box_answer(int answer) {
    std::lock_guard<std::mutex> hold(box_mutex);
    box_answer = answer;
}

int harness_box_count() {
    std::lock_guard<std::mutex> hold(box_mutex);
    return static_cast<int>(recorded_boxes.size());
}

HarnessBox harness_box(int index) {
    std::lock_guard<std::mutex> hold(box_mutex);
    return recorded_boxes.at(static_cast<size_t>(index));
}

bool harness_wait_until(const std::function<bool()>& condition, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
