// string_space.cpp - string descriptors, the packed string space, the low area and temporaries.

#include "runtime/values/values.h"

StringDesc* empty_string = nullptr;     // permanent empty string, made by start-up
StringDesc* blank_string = nullptr;     // permanent one-blank string, made by start-up
uint8_t* string_space = nullptr;        // packed text block
uint32_t string_space_size = 0;         // bytes in string_space
uint32_t string_space_used = 0;         // next text offset
StringDesc** string_list = nullptr;     // descriptors of string_space by slot
int32_t string_list_top = 0;            // slots in use
int32_t string_list_capacity = 0;       // highest fillable slot
StringDesc** low_string_list = nullptr; // descriptors of the low area by slot
int32_t low_string_list_top = 0;        // slots in use
int32_t low_string_list_capacity = 0;   // highest fillable slot
uint32_t low_area_used = 0;             // next low text offset
uint32_t low_record_top = 0;            // lowest LowStringRecord offset
StringDesc** temp_list = nullptr;       // temporaries by creation order
int32_t temp_count = 1;                 // top of temp_list
int32_t temp_list_capacity = 0;         // highest fillable temp slot

void string_init() {}
uint8_t* low_segment() {
    return nullptr;
}
StringDesc* string_new(uint32_t, int) {
    return nullptr;
}
StringDesc* string_new_low(uint32_t, int) {
    return nullptr;
}
StringDesc* string_temp_from_literal(const char*, int32_t) {
    return nullptr;
}
StringDesc* string_temp_from_cstr(const char*) {
    return nullptr;
}
StringDesc* string_mark_temp(StringDesc* desc) {
    return desc;
}
StringDesc* string_assign(StringDesc* destination, StringDesc*) {
    return destination;
}
void string_free(StringDesc*) {}
int32_t string_cleanup_temps(int32_t, int32_t value) {
    return value;
}
StringDesc* string_desc_get() {
    return nullptr;
}
void string_desc_recycle(StringDesc*) {}
void string_space_compact(uint32_t) {}
void low_area_compact(uint32_t) {}
