// death_style.cpp - makes death tests re-run the test binary instead of forking a process
// that already runs several threads (the runtime starts threads, and sanitizers dislike
// threads after fork). Compiled into every test executable.
#include <gtest/gtest.h>

namespace {
// Runs before main, so the flag is set before any death test starts.
const bool death_style_set = [] {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return true;
}();
} // namespace
