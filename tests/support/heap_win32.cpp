// heap_win32.cpp - the C library's heap as near-the-end reads see it, on Windows.
#include "support/heap.h"

#include <malloc.h>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Windows' heap keeps every block to the size asked for, large ones too: nothing to change.
void heap_keep_blocks_tight() {}

size_t heap_usable_size(void* block) {
    return _msize(block);
}

// Windows caps a process's memory only through a job object, which Wine does not enforce.
bool heap_can_cap_address_space() {
    return false;
}

void heap_cap_address_space(size_t) {}

// Windows' C library calls its own realloc, which no definition of the executable replaces.
bool heap_can_refuse_a_resize() {
    return false;
}

void heap_refuse_next_resize() {}
