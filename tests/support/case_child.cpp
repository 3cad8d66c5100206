// case_child.cpp - starting a test executable again for one case, on Linux.
#include "support/case_child.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// From the kernel's copy of them.
std::vector<std::string> case_own_arguments() {
    // The file holds each argument followed by a NUL byte.
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    size_t start = 0;
    // Splits at each NUL, so empty arguments are kept as empty strings.
    for (size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1)
        arguments.push_back(all.substr(start, end - start));
    return arguments;
}

bool case_run_child(const std::vector<std::string>& arguments, const char* variable) {
    // execv takes non-const char pointers, so it is given pointers into copies that live until
    // exec.
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // When no temporary file can be made, the child writes straight to this process's output.
    std::FILE* output = std::tmpfile();
    // Flushes so that what this process has buffered comes out before any of the child's output.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        if (output != nullptr) {
            dup2(fileno(output), STDOUT_FILENO);
            dup2(fileno(output), STDERR_FILENO);
        }
        // Set only in the child, so this process's environment is unchanged.
        setenv(variable, "1", 1);
        // The running executable's file, whatever argv[0] says.
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    int status = 0;
    // Only a normal exit with 0 passes; a failed fork, a signal or any other code fails.
    bool passed = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                  WEXITSTATUS(status) == 0;
    if (output != nullptr) {
        if (!passed) {
            // The child's output is copied only when it did not pass, from the start of the file.
            std::rewind(output);
            char buffer[4096];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, output)) > 0;)
                std::fwrite(buffer, 1, n, stdout);
        }
        std::fclose(output);
    }
    // A child that says nothing (one that never started, or that a signal ended before its
    // first line) leaves only this to go on.
    if (child < 0)
        std::printf("the case's process did not start\n");
    else if (!passed && WIFSIGNALED(status))
        std::printf("the case's process was ended by signal %d\n", WTERMSIG(status));
    else if (!passed)
        std::printf("the case's process ended with %d\n", WEXITSTATUS(status));
    return passed;
}
