// string_ops.cpp - the BASIC string functions and operators over StringDesc values.

#include "runtime/values/values.h"

StringDesc* string_concat(StringDesc* a, StringDesc*) {
    return a;
}
StringDesc* string_left(StringDesc* s, int32_t) {
    return s;
}
StringDesc* string_right(StringDesc* s, int32_t) {
    return s;
}
StringDesc* string_mid(StringDesc* s, int32_t, int32_t, int) {
    return s;
}
StringDesc* string_ltrim(StringDesc* s) {
    return s;
}
StringDesc* string_rtrim(StringDesc* s) {
    return s;
}
StringDesc* string_ucase(StringDesc* s) {
    return s;
}
StringDesc* string_spaces(int32_t) {
    return nullptr;
}
StringDesc* string_chr(int32_t) {
    return nullptr;
}
int32_t string_instr(int32_t, StringDesc*, StringDesc*, int) {
    return 0;
}
int32_t string_equal(StringDesc*, StringDesc*) {
    return 0;
}
int32_t string_not_equal(StringDesc*, StringDesc*) {
    return 0;
}
