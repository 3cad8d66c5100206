// signals_linux.cpp - signal handlers and masks, on Linux.
#include "runtime/platform/platform.h"

#include <csignal>
#include <pthread.h>

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// What each signal taken by platform_signal_take did before; written there, before its
// handler is installed, and read by platform_signal_give_back (in a handler too).
static struct sigaction earlier_actions[NSIG];

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

void platform_signal_handle(int signal_number, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler != nullptr ? handler : SIG_DFL;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
}

// sigaction refuses a number that is no signal (EINVAL) before anything is recorded.
bool platform_signal_take(int signal_number, void (*handler)(int)) {
    struct sigaction earlier;
    if (sigaction(signal_number, nullptr, &earlier) != 0) return false;
    earlier_actions[signal_number] = earlier;
    if (earlier.sa_handler == SIG_IGN) return false;
    platform_signal_handle(signal_number, handler);
    return true;
}

void platform_signal_give_back(int signal_number) {
    if (signal_number <= 0 || signal_number >= NSIG) return;
    sigaction(signal_number, &earlier_actions[signal_number], nullptr);
}

void platform_signal_ignore(int signal_number) {
    signal(signal_number, SIG_IGN);
}

void platform_signal_raise(int signal_number) {
    raise(signal_number);
}

// Changes the calling thread's mask by one signal.
static void mask_one(int how, int signal_number) {
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal_number);
    pthread_sigmask(how, &one, nullptr);
}

void platform_signal_block(int signal_number) {
    mask_one(SIG_BLOCK, signal_number);
}

void platform_signal_unblock(int signal_number) {
    mask_one(SIG_UNBLOCK, signal_number);
}

void platform_signals_block_all_but(const int* kept, size_t count) {
    sigset_t others;
    sigfillset(&others);
    for (size_t i = 0; i < count; ++i) sigdelset(&others, kept[i]);
    pthread_sigmask(SIG_BLOCK, &others, nullptr);
}

void platform_signal_realtime(int* first, int* last) {
    *first = SIGRTMIN;
    *last = SIGRTMAX;
}
