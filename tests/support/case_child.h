// case_child.h - the operating system's part of running a test case in a process of its own
// (tests/support/case_process.cpp): the executable's own arguments and starting it again.
#pragma once

#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// The arguments this executable was started with, its own name first.
std::vector<std::string> case_own_arguments();

// Starts this executable again with arguments (the first is its name) and the environment
// variable named variable set to "1", waits for it and returns true when it exited with 0.
// Its standard output and error go to a file of their own, which is copied to standard output
// only when it did not exit with 0, followed by a line that says how it ended.
bool case_run_child(const std::vector<std::string>& arguments, const char* variable);
