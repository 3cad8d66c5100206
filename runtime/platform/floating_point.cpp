// floating_point.cpp - the division-by-zero signal on Linux.
#include "runtime/platform/platform.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <semaphore.h>

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// The function SIGFPE is handed to; set by platform_install_sigfpe.
static std::atomic<void (*)(int)> fpe_handler{nullptr};
// Posted by the signal handler to wake fpe_watch_thread, which runs fpe_handler.
static sem_t fpe_semaphore;
// Set once the semaphore and the watching thread exist.
static std::atomic<bool> fpe_watch_started{false};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Waits for a division by zero and runs the installed handler in an ordinary thread context,
// where it may allocate, talk to the X server for its box and end the process.
static void fpe_watch_thread() {
    platform_thread_name("hd-fpe-watch");
    while (sem_wait(&fpe_semaphore) != 0) { // only a signal breaks it off (EINTR)
    }
    void (*handler)(int) = fpe_handler.load();
    if (handler != nullptr) handler(SIGFPE);
    platform_exit(0); // a handler that returns still may not let the program go on
}

// The signal handler proper: only async-signal-safe calls. Returning would run the faulting
// division again, so the faulting thread stops here (as it would behind a modal box) while
// the watching thread reports the error and ends the process.
static void fpe_signal(int) {
    sem_post(&fpe_semaphore);
    for (;;) {
        timespec rest{1, 0};
        nanosleep(&rest, nullptr);
    }
}

void platform_install_sigfpe(void (*handler)(int)) {
    fpe_handler.store(handler);
    if (!fpe_watch_started.exchange(true)) {
        sem_init(&fpe_semaphore, 0, 0);
        platform_thread_start(fpe_watch_thread);
    }
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = fpe_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGFPE, &action, nullptr);
    // The calling thread takes the signal even where start-up kept it from the others.
    sigset_t fpe;
    sigemptyset(&fpe);
    sigaddset(&fpe, SIGFPE);
    pthread_sigmask(SIG_UNBLOCK, &fpe, nullptr);
}
