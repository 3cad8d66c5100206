// number_text.cpp - STR$ forms and the decimal decomposition of single-precision values.
#include "runtime/values/values.h"

DecimalForm decimal_form; // the value the template engine lays out

StringDesc* number_str_long(int32_t) {
    return nullptr;
}
StringDesc* number_str_byte(int32_t) {
    return nullptr;
}
void number_decompose_single(float) {}
