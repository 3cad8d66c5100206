// death_tests_web.h - GoogleTest's death tests where it has none (WebAssembly under node),
// done the way its "threadsafe" style does them: the case is run again in a node process of
// its own, which runs up to the death test's statement and runs it; the parent checks how that
// process ended and what it wrote to its standard error. Included before every source of the
// tests built for the browser.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

namespace testing {
// The predicate of an exit with code: the exit code itself is the status here.
class ExitedWithCode {
  public:
    explicit ExitedWithCode(int code) : code_(code) {}
    bool operator()(int status) const { return status == code_; }

  private:
    int code_;
};
} // namespace testing

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// The number of the death test the case meets next, from 0 for each case.
int death_test_next();

// True in the process started for death test number index of the running case: the statement
// is to run there. (Every other death test, in that process, is passed over.)
bool death_test_runs_here(int index);

// True in a process started for one of the case's death tests.
bool death_test_in_child();

// In the child, after the statement returned: the death test failed; ends the process.
[[noreturn]] void death_test_returned();

// In the parent: runs the case again for death test number index and says whether its process
// ended as predicate accepts (given the exit code) with standard error matching pattern
// (GoogleTest's regular expressions, anywhere in it); what it did instead in *why.
bool death_test_check(int index, const std::function<bool(int)>& predicate,
                      const std::string& pattern, std::string* why);

// Runs this executable again (in node) with arguments (the first is its name) and the variable
// set to "1"; the exit code (-1 when it could not start), its standard output and error in
// *output and *error (case_child_web.cpp).
int case_run_child_output(const std::vector<std::string>& arguments, const char* variable,
                          std::string* output, std::string* error);

// ---------------------------------------------------------------------------------------------
// The macros
// ---------------------------------------------------------------------------------------------

#define HD_DEATH_TEST_(statement, predicate, pattern, fail)                                        \
    if (const int hd_death_index_ = death_test_next(); death_test_runs_here(hd_death_index_)) {    \
        statement;                                                                                 \
        death_test_returned();                                                                     \
    } else if (death_test_in_child()) {                                                            \
    } else if (std::string hd_death_why_;                                                          \
               death_test_check(hd_death_index_, predicate, pattern, &hd_death_why_)) {            \
    } else                                                                                         \
        fail() << "Death test: " #statement "\n" << hd_death_why_

#define EXPECT_EXIT(statement, predicate, pattern)                                                 \
    HD_DEATH_TEST_(statement, predicate, pattern, ADD_FAILURE)
#define ASSERT_EXIT(statement, predicate, pattern)                                                 \
    HD_DEATH_TEST_(statement, predicate, pattern, GTEST_FAIL)
#define EXPECT_DEATH(statement, pattern)                                                           \
    HD_DEATH_TEST_(                                                                                \
        statement, [](int status) { return status != 0; }, pattern, ADD_FAILURE)
#define ASSERT_DEATH(statement, pattern)                                                           \
    HD_DEATH_TEST_(                                                                                \
        statement, [](int status) { return status != 0; }, pattern, GTEST_FAIL)
