// heap.cpp - the C library's heap as near-the-end reads see it, on Linux (glibc).
#include "support/heap.h"

#include <malloc.h>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

void heap_keep_blocks_tight() {
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
}

size_t heap_usable_size(void* block) {
    return malloc_usable_size(block);
}
