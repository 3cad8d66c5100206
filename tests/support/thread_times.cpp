// thread_times.cpp - the processor time of a process's threads, read from /proc.
#include "support/thread_times.h"

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <sstream>

// Reads through a pair of stream buffer iterators; a file that cannot be opened leaves the stream
// failed, so the result is empty.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

ThreadTimes thread_times(int pid, const char* main_name) {
    ThreadTimes times;
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return times;
    while (dirent* entry = readdir(dir)) {
        // Skips the "." and ".." entries, which are not threads.
        if (entry->d_name[0] == '.') continue;
        std::string base = tasks + "/" + entry->d_name;
        std::string name = read_file(base + "/comm");
        if (!name.empty() && name.back() == '\n') name.pop_back();
        // Threads sharing a name add up under it: llvmpipe-0 and llvmpipe-1 both count as "Mesa
        // workers".
        if (name.rfind("llvmpipe", 0) == 0) name = "Mesa workers";
        if (name.find(":disk$") != std::string::npos) name = "Mesa disk cache";
        if (std::to_string(pid) == entry->d_name) name = main_name;
        // schedstat: nanoseconds on a processor, nanoseconds waiting for one, runs.
        std::istringstream fields(read_file(base + "/schedstat"));
        uint64_t ns = 0, waited = 0, runs = 0;
        // A thread that ended between readdir and this read gives empty text, so its counters stay
        // 0 and it adds an entry of zeros under its name.
        fields >> ns >> waited >> runs;
        times.by_name[name] += ns;
        times.runs_by_name[name] += runs;
        times.total += ns;
    }
    closedir(dir);
    return times;
}
