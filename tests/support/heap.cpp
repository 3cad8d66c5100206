// heap.cpp - the C library's heap as near-the-end reads see it, on Linux (glibc).
#include "support/heap.h"

#include <atomic>
#include <malloc.h>
#include <sys/resource.h>

// A sanitizer's allocator serves realloc itself; the one below would hand its blocks to glibc.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HEAP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define HEAP_SANITIZED 1
#endif
#endif

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// Set by heap_refuse_next_resize (any thread), cleared by the realloc it refuses.
static std::atomic<bool> refuse_next_resize{false};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

void heap_keep_blocks_tight() {
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
}

size_t heap_usable_size(void* block) {
    return malloc_usable_size(block);
}

bool heap_can_cap_address_space() {
    return true;
}

#ifndef HEAP_SANITIZED
extern "C" void* __libc_realloc(void* block, size_t size);

// The executable's realloc comes before the C library's, for the runtime's calls too: glibc's
// own, but for the one resize a test asked to be refused.
extern "C" void* realloc(void* block, size_t size) {
    if (refuse_next_resize.exchange(false)) return nullptr;
    return __libc_realloc(block, size);
}
#endif

bool heap_can_refuse_a_resize() {
#ifdef HEAP_SANITIZED
    return false;
#else
    return true;
#endif
}

void heap_refuse_next_resize() {
    refuse_next_resize.store(true);
}

void heap_cap_address_space(size_t bytes) {
    rlimit cap{};
    getrlimit(RLIMIT_AS, &cap);
    cap.rlim_cur = bytes;
    setrlimit(RLIMIT_AS, &cap);
}
