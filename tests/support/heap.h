// heap.h - the C library's heap as the tests that check reads near a block's end, or a block
// or a resize refused, see it.
#pragma once

#include <cstddef>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Makes the blocks allocated from now on (up to 64 MiB) come from the heap itself, whose
// usable size is close to what was asked for, rather than from mappings of their own, whose
// page rounding would hide missing bytes. Call before the blocks are allocated.
void heap_keep_blocks_tight();

// The bytes the heap really gives the block at block (the C library's malloc family).
size_t heap_usable_size(void* block);

// Whether this system keeps a cap on a process's address space (heap_cap_address_space).
bool heap_can_cap_address_space();

// Caps the process's address space at bytes, so that a larger block is refused by the heap.
// Call in a process of the test's own: the cap stays for the rest of its life.
void heap_cap_address_space(size_t bytes);

// Whether this build can refuse one resize of a block (heap_refuse_next_resize): not where a
// sanitizer's allocator or another C library serves the heap.
bool heap_can_refuse_a_resize();

// Makes the next realloc of the process, and only that one, fail and return null; the block
// stays as it was. For records the code grows a little at a time, which no cap can refuse
// alone.
void heap_refuse_next_resize();
