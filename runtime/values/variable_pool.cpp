// variable_pool.cpp - variable pool, lock records, GOSUB return stack and string arrays.
#include "runtime/values/values.h"

int32_t* return_stack;         // GOSUB return points
int32_t return_stack_top;      // entries in use
int32_t return_stack_capacity; // entries allocated

void runtime_pool_init() {}
uint8_t* runtime_pool_alloc(uint32_t) {
    return nullptr;
}
void runtime_pool_restore(uint8_t*) {}
uint8_t* runtime_pool_top() {
    return nullptr;
}
uint32_t runtime_check_index(uint32_t offset, uint32_t) {
    return offset;
}
LockRecord* runtime_lock_new() {
    return nullptr;
}
void runtime_lock_release(LockRecord*) {}
void runtime_return_stack_grow() {}
void runtime_gosub_push(int32_t) {}
int32_t runtime_return_pop() {
    return -1;
}
ArrayDesc* runtime_string_array_new(int32_t, int32_t) {
    return nullptr;
}
StringDesc* runtime_string_array_element(ArrayDesc*, int32_t) {
    return nullptr;
}
