// death_style.cpp - makes death tests re-run the test binary instead of forking a process
// that already runs several threads (the runtime starts threads, and sanitizers dislike
// threads after fork). Compiled into every test executable.
#include <gtest/gtest.h>

namespace {
// The flag is set from a global environment, which runs after gtest's own flags exist and
// before the first test; setting it during static initialisation could race the flag's own
// construction.
class DeathStyle : public testing::Environment {
  public:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

testing::Environment* const death_style = testing::AddGlobalTestEnvironment(new DeathStyle);
} // namespace
