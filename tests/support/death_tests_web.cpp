// death_tests_web.cpp - death tests in WebAssembly under node: the case run again in a process
// of its own up to one death test's statement (support/death_tests_web.h).
#include "support/death_tests_web.h"

#include "support/case_child.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

// GoogleTest's own flag for the process of a death test, which GoogleTest itself leaves alone
// where it has no death tests; death_style.cpp reads it to let the runtime end that process.
constexpr const char* CHILD_FLAG = "--gtest_internal_run_death_test=web|";

// The child's last line when the statement returned instead of ending the process.
constexpr const char* RETURNED = "the death test's statement returned";

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// The running case's full name and how many of its death tests it has met; gtest's thread only.
std::string counted_case;
int met = 0;

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

std::string running_case() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return info == nullptr ? "" : std::string(info->test_suite_name()) + "." + info->name();
}

// The number after CHILD_FLAG's "web|" in this process's flag, -1 in a parent.
int wanted_index() {
    const std::string flag = GTEST_FLAG_GET(internal_run_death_test);
    return flag.rfind("web|", 0) == 0 ? std::atoi(flag.c_str() + 4) : -1;
}

} // namespace

int death_test_next() {
    if (running_case() != counted_case) {
        counted_case = running_case();
        met = 0;
    }
    return met++;
}

bool death_test_runs_here(int index) {
    return wanted_index() == index;
}

bool death_test_in_child() {
    return wanted_index() >= 0;
}

void death_test_returned() {
    std::fprintf(stderr, "\n%s\n", RETURNED);
    std::fflush(nullptr);
    std::_Exit(1);
}

bool death_test_check(int index, const std::function<bool(int)>& predicate,
                      const std::string& pattern, std::string* why) {
    std::vector<std::string> arguments = case_own_arguments();
    std::vector<std::string> child = {arguments.empty() ? "" : arguments[0]};
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i].rfind("--gtest_filter=", 0) != 0) child.push_back(arguments[i]);
    }
    child.push_back("--gtest_filter=" + running_case());
    child.push_back(CHILD_FLAG + std::to_string(index));
    std::string output, error;
    int code = case_run_child_output(child, "HD_TEST_ONE_CASE", &output, &error);
    bool returned = error.find(RETURNED) != std::string::npos;
    // GoogleTest's own regular expressions, as its death tests on Linux match them.
    bool matched = testing::internal::RE::PartialMatch(error, testing::internal::RE(pattern));
    if (!returned && code >= 0 && predicate(code) && matched) return true;
    *why = returned   ? "The statement returned instead of ending the process.\n"
           : code < 0 ? "Its process could not start.\n"
           : !matched ? "Its standard error does not match " + pattern + "\n"
                      : "It ended with an exit code the predicate refuses.\n";
    // Node shows a line of the script with an uncaught exception: the whole minified script.
    std::string shown;
    for (size_t at = 0; at < error.size();) {
        size_t end = std::min(error.find('\n', at), error.size());
        shown += error.substr(at, std::min<size_t>(end - at, 300)) + "\n";
        at = end + 1;
    }
    *why += "Exit code " + std::to_string(code) + "; standard error:\n" + shown;
    return false;
}
