// case_child_win32.cpp - starting a test executable again for one case, on Windows.
#include "support/case_child.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// From the C library's copy of them, which it split from the command line at start-up.
std::vector<std::string> case_own_arguments() {
    return std::vector<std::string>(__argv, __argv + __argc);
}

// One argument as the C library's start-up splits it back out of a command line: in quotes
// when it holds a blank, a tab or a quote, a quote and the backslashes before it doubled.
static std::string quoted(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string text = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            backslashes++;
            continue;
        }
        text.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, '\\');
    return text + "\"";
}

// How a child ended: PASSED (exit code 0), FAILED, or NOT_STARTED when it never ran its case
// because a process it needed could not be started (the child itself, or the child a death
// test starts, whose failed start gtest reports as a failed check of CreateProcessA).
enum class ChildEnd { PASSED, FAILED, NOT_STARTED };

// Starts program with command_line once, its output going to *text (kept only when it did not
// pass).
static ChildEnd run_child_once(const char* program, std::string command_line, const char* variable,
                               std::string* text) {
    // The child's output goes to a file that is deleted with its last handle.
    char folder[MAX_PATH], path[MAX_PATH];
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE output = INVALID_HANDLE_VALUE;
    if (GetTempPathA(sizeof folder, folder) != 0 && GetTempFileNameA(folder, "hd", 0, path) != 0)
        output = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inherited, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    STARTUPINFOA start{};
    start.cb = sizeof start;
    if (output != INVALID_HANDLE_VALUE) {
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        start.hStdOutput = output;
        start.hStdError = output;
    }
    SetEnvironmentVariableA(variable, "1"); // the child takes this process's environment
    std::fflush(nullptr);
    PROCESS_INFORMATION child{};
    bool started = CreateProcessA(program, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  nullptr, &start, &child);
    DWORD start_error = started ? 0 : GetLastError();
    SetEnvironmentVariableA(variable, nullptr);
    DWORD code = 1;
    if (started) {
        WaitForSingleObject(child.hProcess, INFINITE);
        GetExitCodeProcess(child.hProcess, &code);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    }
    text->clear();
    if (output != INVALID_HANDLE_VALUE) {
        if (!started || code != 0) {
            SetFilePointer(output, 0, nullptr, FILE_BEGIN);
            char buffer[4096];
            DWORD n = 0;
            while (ReadFile(output, buffer, sizeof buffer, &n, nullptr) && n > 0)
                text->append(buffer, n);
        }
        CloseHandle(output);
    }
    if (!started) {
        *text += "the case's process did not start (error " + std::to_string(start_error) + ")\n";
        return ChildEnd::NOT_STARTED;
    }
    if (code == 0) return ChildEnd::PASSED;
    // A child that says nothing (one that Windows ended before its first line) leaves only its
    // exit code to go on.
    char line[64];
    std::snprintf(line, sizeof line, "the case's process ended with 0x%08lx\n",
                  (unsigned long)code);
    *text += line;
    bool death_child_unstarted = text->find("CHECK failed") != std::string::npos &&
                                 text->find("CreateProcessA") != std::string::npos;
    return death_child_unstarted ? ChildEnd::NOT_STARTED : ChildEnd::FAILED;
}

bool case_run_child(const std::vector<std::string>& arguments, const char* variable) {
    char program[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    if (length == 0 || length == sizeof program) return false;
    std::string command_line;
    for (const std::string& argument : arguments)
        command_line += (command_line.empty() ? "" : " ") + quoted(argument);

    // Wine now and then fails to start a process (CreateProcess gives ERROR_INTERNAL_ERROR,
    // about once in a few thousand starts on a busy machine). A case that never ran has shown
    // nothing about the code under test, so it is started again; a case that ran and failed
    // is never run again.
    constexpr int STARTS = 4;
    std::string text;
    ChildEnd end = ChildEnd::NOT_STARTED;
    for (int attempt = 1; attempt <= STARTS && end == ChildEnd::NOT_STARTED; ++attempt) {
        if (attempt > 1) {
            std::printf("%s(started again, attempt %d of %d)\n", text.c_str(), attempt, STARTS);
            Sleep(100);
        }
        end = run_child_once(program, command_line, variable, &text);
    }
    if (end != ChildEnd::PASSED) std::fwrite(text.data(), 1, text.size(), stdout);
    return end == ChildEnd::PASSED;
}
