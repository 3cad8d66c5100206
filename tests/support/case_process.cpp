// case_process.cpp - runs every test case of a test executable in a process of its own, also
// when the executable is run whole. Compiled into every test executable.
//
// The runtime is one set of globals for the life of a process: start-up runs once, the program
// thread parks for good after END or an error's No, the timer thread runs until the process
// ends, and the housekeeping thread ends the process itself. A test case therefore starts the
// runtime in a fresh process, as ctest runs it (one case per process). Run whole, the
// executable starts itself once per selected case with that case as the filter, reports each
// result and exits with the outcome; a run of one case runs it here.
#include "support/case_child.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

// Set in the environment of a case's own process, so that it runs its case here.
constexpr const char* ONE_CASE_VARIABLE = "HD_TEST_ONE_CASE";

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Runs the case named full_name in a child started from this executable with the same
// arguments but the filter; true when it passed (or was skipped). The child's output is shown
// only when the case failed.
bool run_in_own_process(const std::vector<std::string>& arguments, const std::string& full_name) {
    std::vector<std::string> child_arguments = {arguments.empty() ? "" : arguments[0]};
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i].rfind("--gtest_filter=", 0) != 0) child_arguments.push_back(arguments[i]);
    }
    child_arguments.push_back("--gtest_filter=" + full_name);
    child_arguments.push_back("--gtest_brief=1");
    return case_run_child(child_arguments, ONE_CASE_VARIABLE);
}

// Before the first case: a run of more than one case hands each to its own process and ends
// with their outcome; a run of one case (a child, or a filter naming one) goes on here.
class CaseProcesses : public testing::Environment {
  public:
    void SetUp() override {
        if (std::getenv(ONE_CASE_VARIABLE) != nullptr) return;
        const testing::UnitTest* unit = testing::UnitTest::GetInstance();
        std::vector<std::string> names;
        for (int s = 0; s < unit->total_test_suite_count(); ++s) {
            const testing::TestSuite* suite = unit->GetTestSuite(s);
            for (int t = 0; t < suite->total_test_count(); ++t) {
                const testing::TestInfo* info = suite->GetTestInfo(t);
                if (info->should_run())
                    names.push_back(std::string(suite->name()) + "." + info->name());
            }
        }
        if (names.size() <= 1) return;
        const std::vector<std::string> arguments = case_own_arguments();
        std::vector<std::string> failed;
        for (const std::string& name : names) {
            std::printf("[ RUN      ] %s\n", name.c_str());
            auto start = std::chrono::steady_clock::now();
            bool passed = run_in_own_process(arguments, name);
            long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
            std::printf("[ %s ] %s (%lld ms)\n", passed ? "      OK" : " FAILED ", name.c_str(),
                        ms);
            if (!passed) failed.push_back(name);
        }
        std::printf("[==========] %zu tests ran, each in its own process.\n", names.size());
        std::printf("[  PASSED  ] %zu tests.\n", names.size() - failed.size());
        for (const std::string& name : failed) std::printf("[  FAILED  ] %s\n", name.c_str());
        std::fflush(nullptr);
        std::_Exit(failed.empty() ? 0 : 1);
    }
};

testing::Environment* const case_processes = testing::AddGlobalTestEnvironment(new CaseProcesses);

} // namespace
