// case_child_web.cpp - starting a test executable again for one case, in WebAssembly under node:
// node's own child_process starts node on the same script, from the page's (node's main)
// thread, while the case's thread waits.
#include "support/case_child.h"
#include "support/death_tests_web.h"

#include <emscripten.h>
#include <emscripten/threading.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

namespace {

// Emscripten gives a program under node an environment of its own, not node's: the variables
// node was started with are copied in before main, so that a case's process sees the one its
// parent set (and the tests see those the developer set). A "name=value\n" list from node's
// thread, freed by the caller.
// clang-format off
EM_JS(char*, node_environment, (), {
    if (typeof process === "undefined") return 0;
    var text = "";
    var names = Object.keys(process.env);
    for (var i = 0; i < names.length; i++) {
        var value = process.env[names[i]];
        if (names[i].indexOf("=") < 0 && value.indexOf("\n") < 0)
            text += names[i] + "=" + value + "\n";
    }
    var size = lengthBytesUTF8(text) + 1;
    var copy = _malloc(size);
    stringToUTF8(text, copy, size);
    return copy;
});

// Runs node again on this script with the arguments (separated by character 1) and the
// variable set; returns the exit code (-1 when it could not start) and puts its standard output
// and error at *output and *error (freed by the caller). (Emscripten's JavaScript optimiser
// reads only the older JavaScript.)
EM_JS(int, node_run_again, (const char* arguments, const char* variable, char** output,
                            char** error), {
    var env = Object.assign({}, process.env);
    env[UTF8ToString(variable)] = "1";
    var args = process.execArgv.concat([process.argv[1]],
                                       UTF8ToString(arguments).split(String.fromCharCode(1)));
    var run = require("child_process").spawnSync(process.execPath, args, {
        env: env, encoding: "latin1", maxBuffer: 1 << 28, stdio: ["ignore", "pipe", "pipe"]});
    var texts = [run.stdout || "", run.stderr || ""];
    var places = [output, error];
    for (var i = 0; i < 2; i++) {
        var size = lengthBytesUTF8(texts[i]) + 1;
        var copy = _malloc(size);
        stringToUTF8(texts[i], copy, size);
        HEAPU32[places[i] >> 2] = copy;
    }
    return run.status === null ? -1 : run.status;
});
// clang-format on

// Copies node's environment in during start-up, before gtest's main reads any of it.
struct EnvironmentCopy {
    EnvironmentCopy() {
        char* text = reinterpret_cast<char*>(
            emscripten_sync_run_in_main_runtime_thread(EM_FUNC_SIG_I, node_environment));
        if (text == nullptr) return;
        for (char* line = text; *line != '\0';) {
            char* end = std::strchr(line, '\n');
            *end = '\0';
            char* equals = std::strchr(line, '=');
            if (equals != nullptr) {
                *equals = '\0';
                setenv(line, equals + 1, 0);
            }
            line = end + 1;
        }
        std::free(text);
    }
} environment_copy;

} // namespace

// GoogleTest's copy of main's arguments (node's own and the script's path are not among them).
std::vector<std::string> case_own_arguments() {
    return testing::internal::GetArgvs();
}

int case_run_child_output(const std::vector<std::string>& arguments, const char* variable,
                          std::string* output, std::string* error) {
    std::string joined;
    for (size_t i = 1; i < arguments.size(); ++i) joined += (i > 1 ? "\x01" : "") + arguments[i];
    std::fflush(nullptr);
    char* texts[2] = {nullptr, nullptr};
    int code = emscripten_sync_run_in_main_runtime_thread(
        EM_FUNC_SIG_IIIII, node_run_again, joined.c_str(), variable, &texts[0], &texts[1]);
    for (int i = 0; i < 2; ++i) {
        std::string* to = i == 0 ? output : error;
        if (texts[i] != nullptr) *to = texts[i];
        std::free(texts[i]);
    }
    return code;
}

bool case_run_child(const std::vector<std::string>& arguments, const char* variable) {
    std::string output, error;
    int code = case_run_child_output(arguments, variable, &output, &error);
    if (code != 0)
        std::printf("%s%sthe case's process ended with %d\n", output.c_str(), error.c_str(), code);
    return code == 0;
}
