// heap.cpp - the C library's heap as near-the-end reads see it, on Linux (glibc).
#include "support/heap.h"

#include <malloc.h>
#include <sys/resource.h>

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

void heap_cap_address_space(size_t bytes) {
    rlimit cap{};
    getrlimit(RLIMIT_AS, &cap);
    cap.rlim_cur = bytes;
    setrlimit(RLIMIT_AS, &cap);
}
