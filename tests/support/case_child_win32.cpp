// case_child_win32.cpp - starting a test executable again for one case, on Windows.
#include "support/case_child.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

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

bool case_run_child(const std::vector<std::string>& arguments, const char* variable) {
    char program[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    if (length == 0 || length == sizeof program) return false;
    std::string command_line;
    for (const std::string& argument : arguments)
        command_line += (command_line.empty() ? "" : " ") + quoted(argument);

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
    SetEnvironmentVariableA(variable, nullptr);
    DWORD code = 1;
    if (started) {
        WaitForSingleObject(child.hProcess, INFINITE);
        GetExitCodeProcess(child.hProcess, &code);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    }
    bool passed = started && code == 0;
    if (output != INVALID_HANDLE_VALUE) {
        if (!passed) {
            SetFilePointer(output, 0, nullptr, FILE_BEGIN);
            char buffer[4096];
            DWORD n = 0;
            while (ReadFile(output, buffer, sizeof buffer, &n, nullptr) && n > 0)
                std::fwrite(buffer, 1, n, stdout);
        }
        CloseHandle(output);
    }
    return passed;
}
