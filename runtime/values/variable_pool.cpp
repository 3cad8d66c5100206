// variable_pool.cpp - the variable pool, lock records, the GOSUB return stack and arrays.
//
// Numeric variables, array descriptors and element tables are bumped off one current pool
// block. A block left behind when a new one is made stays allocated, so every variable keeps
// its address for the whole run.
#include "runtime/values/values.h"

#include "runtime/frame/frame.h"

#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int32_t LOCK_BLOCK_SIZE = 10000; // fresh lock records per block
constexpr int32_t LOCK_FREE_STACK_INITIAL = 1000;
constexpr uintptr_t POOL_MAX_ALIGNMENT = 16; // enough for every variable kind
constexpr int32_t ARRAY_BUILT = 3;
constexpr int32_t ERROR_POOL_MEMORY = 504;

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

static uint8_t* pool_start; // current block
static uint8_t* pool_top;   // next free byte of the current block
static uint8_t* pool_end;   // pool_start + pool_size
static uint64_t pool_size;  // bytes in the current block
// Blocks left behind by a new block: their variables live on, so they stay reachable here.
static uint8_t** pool_old_blocks;
static int32_t pool_old_count;
static int32_t pool_old_capacity;

static uint64_t lock_serial = LOCK_SERIAL_START;  // last serial handed out
static LockRecord* lock_block;                    // current block of fresh records
static int32_t lock_block_used = LOCK_BLOCK_SIZE; // records of lock_block handed out
static LockRecord** lock_free_stack;              // released records, ready for reuse
static int32_t lock_free_count;
static int32_t lock_free_capacity;

// The GOSUB return stack exists from static construction on, before start-up runs.
int32_t return_stack_capacity = RETURN_STACK_INITIAL; // entries allocated
int32_t* return_stack =                               // GOSUB return points
    static_cast<int32_t*>(malloc(sizeof(int32_t) * RETURN_STACK_INITIAL));
int32_t return_stack_top; // entries in use

// ---------------------------------------------------------------------------------------------
// Functions: the pool
// ---------------------------------------------------------------------------------------------

// Records the current block as left behind; false when the record cannot grow.
static bool pool_keep_old_block() {
    if (pool_start == nullptr) return true;
    if (pool_old_count == pool_old_capacity) {
        int32_t capacity = pool_old_capacity == 0 ? 16 : pool_old_capacity * 2;
        auto* blocks = static_cast<uint8_t**>(
            realloc(pool_old_blocks, sizeof(uint8_t*) * static_cast<size_t>(capacity)));
        if (blocks == nullptr) return false;
        pool_old_blocks = blocks;
        pool_old_capacity = capacity;
    }
    pool_old_blocks[pool_old_count++] = pool_start;
    return true;
}

// Makes a new current block of size bytes, of which the first used bytes are taken.
static uint8_t* pool_new_block(uint64_t size, uint64_t used) {
    uint8_t* block = size <= SIZE_MAX ? static_cast<uint8_t*>(malloc(size)) : nullptr;
    if (block == nullptr || !pool_keep_old_block()) {
        free(block);
        runtime_error(ERROR_POOL_MEMORY);
        return nullptr;
    }
    pool_start = block;
    pool_size = size;
    pool_top = block + used;
    pool_end = block + size;
    return block;
}

// Start-up: the first block of 1,048,576 bytes (once; later calls do nothing).
void runtime_pool_init() {
    if (pool_start == nullptr) pool_new_block(POOL_INITIAL, 0);
}

// n bytes from the current block, or from a new block of n + 2 x the block size when they do
// not fit strictly below its end (critical error 504 when that block cannot be had). The
// memory is not cleared.
//
// Storage is aligned to the natural alignment of its size (the lowest set bit, at most 16):
// a 4-byte single after a 1-byte value, or an 8-byte slot table after a 4-byte single, would
// otherwise sit misaligned. Sizes the program uses (4, 8, 32, descriptors, tables of 8) keep
// packing as tightly as a plain bump whenever they come in those sizes.
uint8_t* runtime_pool_alloc(uint32_t n) {
    runtime_pool_init();
    uintptr_t alignment = n == 0 ? 1 : (n & (~n + 1));
    if (alignment > POOL_MAX_ALIGNMENT) alignment = POOL_MAX_ALIGNMENT;
    uintptr_t top = reinterpret_cast<uintptr_t>(pool_top);
    uintptr_t padding = (alignment - top % alignment) % alignment;
    uintptr_t left = reinterpret_cast<uintptr_t>(pool_end) - top;
    if (padding < left && n < left - padding) { // strictly below the end: an exact fit moves on
        pool_top += padding + n;
        return pool_top - n;
    }
    return pool_new_block(n + 2 * pool_size, n);
}

// A routine's exit: the top goes back to saved, or to the start of the current block when
// the block saved in has been replaced since.
void runtime_pool_restore(uint8_t* saved) {
    uintptr_t s = reinterpret_cast<uintptr_t>(saved);
    bool inside =
        s >= reinterpret_cast<uintptr_t>(pool_start) && s <= reinterpret_cast<uintptr_t>(pool_end);
    pool_top = inside ? saved : pool_start; // a replaced block: start the new one afresh
}

// The current top, for a routine to restore at its exit.
uint8_t* runtime_pool_top() {
    runtime_pool_init();
    return pool_top;
}

// offset (index - lower bound) when it is below count, else error 9 and 0; the caller skips
// the element access while an error is pending.
uint32_t runtime_check_index(uint32_t offset, uint32_t count) {
    if (offset < count) return offset;
    runtime_error(ERROR_SUBSCRIPT);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Functions: lock records
// ---------------------------------------------------------------------------------------------

// The next record that was never handed out, from a new block of 10,000 when needed.
static LockRecord* lock_fresh() {
    if (lock_block_used == LOCK_BLOCK_SIZE) {
        auto* block = static_cast<LockRecord*>(calloc(LOCK_BLOCK_SIZE, sizeof(LockRecord)));
        if (block == nullptr) {
            runtime_error(CRITICAL_OUT_OF_MEMORY);
            return nullptr;
        }
        lock_block = block; // earlier blocks stay: their records circulate via the free stack
        lock_block_used = 0;
    }
    return &lock_block[lock_block_used++];
}

// A record with a fresh serial (never one handed out before); the caller sets its kind.
LockRecord* runtime_lock_new() {
    LockRecord* lock = lock_free_count > 0 ? lock_free_stack[--lock_free_count] : lock_fresh();
    if (lock == nullptr) return nullptr;
    lock->serial = ++lock_serial;
    lock->kind = 0;
    lock->owned_block = nullptr;
    return lock;
}

// Pushes a released record, doubling the stack when full.
static void lock_push_free(LockRecord* lock) {
    if (lock_free_count == lock_free_capacity) {
        int32_t capacity =
            lock_free_capacity == 0 ? LOCK_FREE_STACK_INITIAL : lock_free_capacity * 2;
        auto* stack = static_cast<LockRecord**>(
            realloc(lock_free_stack, sizeof(LockRecord*) * static_cast<size_t>(capacity)));
        if (stack == nullptr) {
            runtime_error(CRITICAL_OUT_OF_MEMORY);
            return;
        }
        lock_free_stack = stack;
        lock_free_capacity = capacity;
    }
    lock_free_stack[lock_free_count++] = lock;
}

// A record that is already released (serial 0) is left alone: pushing it twice would hand
// the same record to two owners later.
void runtime_lock_release(LockRecord* lock) {
    if (lock == nullptr || lock->serial == 0) return;
    lock->serial = 0;
    if (lock->kind == LOCK_KIND_OWNS_BLOCK) {
        free(lock->owned_block);
        lock->owned_block = nullptr;
    }
    lock_push_free(lock);
}

// ---------------------------------------------------------------------------------------------
// Functions: the return stack
// ---------------------------------------------------------------------------------------------

// Doubles the return stack; critical error 256 when it cannot.
void runtime_return_stack_grow() {
    int64_t capacity = int64_t{return_stack_capacity} * 2;
    if (return_stack_capacity < 0 || capacity > INT32_MAX) {
        runtime_error(ERROR_STACK_SPACE);
        return;
    }
    auto* stack = static_cast<int32_t*>(
        realloc(return_stack, sizeof(int32_t) * static_cast<size_t>(capacity)));
    if (stack == nullptr) {
        runtime_error(ERROR_STACK_SPACE);
        return;
    }
    return_stack = stack;
    return_stack_capacity = static_cast<int32_t>(capacity);
}

// GOSUB: records the return point; the stack grows as soon as it is full.
void runtime_gosub_push(int32_t return_point) {
    return_stack[return_stack_top++] = return_point;
    if (return_stack_top >= return_stack_capacity) runtime_return_stack_grow();
}

// RETURN: the latest return point, or -1 after raising error 3 when there is none.
int32_t runtime_return_pop() {
    if (return_stack_top == 0) {
        runtime_error(ERROR_RETURN_WITHOUT_GOSUB);
        return -1;
    }
    return return_stack[--return_stack_top];
}

// ---------------------------------------------------------------------------------------------
// Functions: string arrays
// ---------------------------------------------------------------------------------------------

// Builds the array as the main routine does on its first entry; may move string memory (each
// element is a new string). Bounds with upper < lower raise error 9 and give an array with no
// elements, so every later access is refused instead of reading outside the table.
ArrayDesc* runtime_string_array_new(int32_t lower, int32_t upper) {
    auto* array = reinterpret_cast<ArrayDesc*>(runtime_pool_alloc(sizeof(ArrayDesc)));
    LockRecord* lock = runtime_lock_new();
    if (lock != nullptr) lock->kind = LOCK_KIND_ARRAY;
    array->lock = lock;
    int64_t count = int64_t{upper} + 1 - lower;
    if (count < 0) {
        runtime_error(ERROR_SUBSCRIPT);
        count = 0;
    }
    if (count * 8 > UINT32_MAX) runtime_error(ERROR_POOL_MEMORY);
    array->lower_bound = lower;
    array->count = static_cast<int32_t>(count);
    array->multiplier = 1;
    array->data = runtime_pool_alloc(static_cast<uint32_t>(count * 8));
    for (int64_t i = count - 1; i >= 0; i--) {
        StringDesc* element = string_new(0, 0);
        memcpy(array->data + i * 8, &element, sizeof element);
    }
    array->flags = ARRAY_BUILT;
    return array;
}

// The element's descriptor, or null after raising error 9 for an index outside the bounds.
StringDesc* runtime_string_array_element(ArrayDesc* array, int32_t index) {
    uint32_t offset = static_cast<uint32_t>(index) - static_cast<uint32_t>(array->lower_bound);
    uint32_t count = static_cast<uint32_t>(array->count);
    if (offset >= count) {
        runtime_check_index(offset, count); // raises error 9
        return nullptr;
    }
    StringDesc* element;
    memcpy(&element, array->data + size_t{offset} * 8, sizeof element);
    return element;
}
