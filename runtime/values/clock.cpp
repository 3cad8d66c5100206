// clock.cpp - the BASIC clock and the float-to-integer conversions.
#include "runtime/values/values.h"

uint32_t clock_start_ms;      // runtime_clock_ms at the start-up capture
uint32_t clock_day_offset_ms; // ms since local midnight then

uint64_t runtime_clock_ms() {
    return 0;
}
void runtime_clock_capture() {}
long double number_timer(double, int) {
    return 0;
}
int32_t number_round_single(float) {
    return 0;
}
int32_t number_round_double(double) {
    return 0;
}
int64_t number_round_extended(long double) {
    return 0;
}
