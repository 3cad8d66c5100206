// death_tests_web.h - GoogleTest's death test macros where it has none (WebAssembly, which
// cannot start a process of its own from a test): a case that asks for one is skipped and
// says why. Included before every source of the tests built for the browser.
#pragma once

#include <gtest/gtest.h>

#define HD_NO_DEATH_TEST_                                                                       \
    GTEST_SKIP() << "a death test needs a process of its own, which WebAssembly under node "     \
                    "cannot start from inside a case"
#define EXPECT_DEATH(statement, pattern) HD_NO_DEATH_TEST_
#define ASSERT_DEATH(statement, pattern) HD_NO_DEATH_TEST_
#define EXPECT_EXIT(statement, predicate, pattern) HD_NO_DEATH_TEST_
#define ASSERT_EXIT(statement, predicate, pattern) HD_NO_DEATH_TEST_
