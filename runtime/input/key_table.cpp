// key_table.cpp - what each PC key puts into the BIOS keyboard buffer under each modifier.
#include "runtime/input/input.h"

const KeyTableRow* key_table_row(int32_t row) {
    static const KeyTableRow none = {0, 0, 0, 0, 0};
    (void)row;
    return &none;
}
