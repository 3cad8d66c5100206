// death_style.cpp - makes death tests re-run the test binary instead of forking a process
// that already runs several threads (the runtime starts threads, and sanitizers dislike
// threads after fork), and fails a case the runtime ends in the middle. Compiled into every
// test executable.
#include "runtime/platform/platform.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// The case running in this process, for the line a premature end prints; written by gtest's
// thread before the hook is set, read by whichever runtime thread ends the process.
std::string running_case;

// The runtime ends the process through platform_exit with code 0 after END, a close or an
// error box: outside a death test that would end the case with nothing recorded, and ctest
// would take the code 0 for a pass. Such an end is a failure.
void premature_exit() {
    fprintf(stderr, "%s: the runtime ended the test process in the middle of the case\n",
            running_case.c_str());
    _exit(1);
}

class PrematureExitGuard : public testing::EmptyTestEventListener {
  public:
    void OnTestStart(const testing::TestInfo& info) override {
        // The child of a death test is meant to end through platform_exit.
        if (!GTEST_FLAG_GET(internal_run_death_test).empty()) return;
        running_case = std::string(info.test_suite_name()) + "." + info.name();
        platform_set_exit_hook(premature_exit);
    }
    void OnTestEnd(const testing::TestInfo&) override { platform_set_exit_hook(nullptr); }
};

// The flag is set from a global environment, which runs after gtest's own flags exist and
// before the first test; setting it during static initialisation could race the flag's own
// construction.
class DeathStyle : public testing::Environment {
  public:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        testing::UnitTest::GetInstance()->listeners().Append(new PrematureExitGuard);
    }
};

testing::Environment* const death_style = testing::AddGlobalTestEnvironment(new DeathStyle);
} // namespace
