// thread_state.cpp - whether a thread of this process sleeps, from /proc, on Linux.
#include "support/thread_state.h"

#include <dirent.h>
#include <pthread.h>
#include <time.h>

#include <fstream>
#include <string>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// The scheduler state of the thread ('S' while it sleeps, 'R' while it runs or waits for a
// processor), 0 when it is not found.
static char thread_scheduler_state(const char* wanted) {
    char state = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return 0;
    while (dirent* task = readdir(tasks)) {
        std::string base = std::string("/proc/self/task/") + task->d_name;
        std::string name;
        std::getline(std::ifstream(base + "/comm"), name);
        if (name != wanted) continue;
        std::string stat;
        std::getline(std::ifstream(base + "/stat"), stat);
        size_t end = stat.rfind(") ");
        if (end != std::string::npos && end + 2 < stat.size()) state = stat[end + 2];
    }
    closedir(tasks);
    return state;
}

bool thread_sleeps(const char* name) {
    return thread_scheduler_state(name) == 'S';
}

double thread_processor_ms(std::thread& thread) {
    clockid_t clock;
    timespec t = {};
    if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0 || clock_gettime(clock, &t) != 0)
        return -1;
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}
