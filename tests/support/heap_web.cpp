// heap_web.cpp - the C library's heap as near-the-end reads see it, in WebAssembly (Emscripten's
// dlmalloc, which takes every block from the one linear memory: there are no mappings of their
// own to keep blocks out of).
#include "support/heap.h"

#include <malloc.h>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

void heap_keep_blocks_tight() {}

size_t heap_usable_size(void* block) {
    return malloc_usable_size(block);
}

// The linear memory grows up to the build's limit and has no address space to cap per process.
bool heap_can_cap_address_space() {
    return false;
}

void heap_cap_address_space(size_t) {}

// Emscripten's C library calls its own realloc, which no definition of the executable replaces.
bool heap_can_refuse_a_resize() {
    return false;
}

void heap_refuse_next_resize() {}
