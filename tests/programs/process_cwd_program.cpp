// process_cwd_program.cpp - runs start-up and prints the working directory and command line.
#include "runtime/frame/frame.h"
#include "runtime/platform/platform.h"
#include "runtime/process/process.h"
#include "runtime/values/values.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    runtime_init(argc, argv);
    char cwd[4096];
    printf("cwd=%s\n", getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?");
    printf("command=[%.*s]\n", command_line->length, reinterpret_cast<char*>(command_line->data));
    platform_exit(0);
}
