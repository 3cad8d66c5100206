// templates.cpp - PRINT USING: numeric format templates.
#include "runtime/values/values.h"

int32_t number_format_template(StringDesc*, float, int32_t, StringDesc*) {
    return 0;
}
int32_t number_template_run(StringDesc*, int32_t, StringDesc*) {
    return 0;
}
void runtime_print_using(StringDesc*, const float*, int32_t, int) {}
