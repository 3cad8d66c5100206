// thread_times.h - the processor time of a process's threads, read from /proc, for the figures
// that compare processor shares.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// One reading of a process's threads, grouped by thread name.
struct ThreadTimes {
    std::map<std::string, uint64_t> by_name;      // nanoseconds on a processor
    std::map<std::string, uint64_t> runs_by_name; // times put on a processor
    uint64_t total = 0;                           // nanoseconds on a processor, all threads
};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// The whole contents of a file; empty when it cannot be read.
std::string read_file(const std::string& path);

// Reads every thread of pid from its scheduler statistics. The main thread is named main_name;
// Mesa's rasteriser workers share the name "Mesa workers" and its shader cache thread is
// "Mesa disk cache". Empty when the process is gone.
ThreadTimes thread_times(int pid, const char* main_name);
