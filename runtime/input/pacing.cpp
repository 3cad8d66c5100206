// pacing.cpp - the rate limit, SLEEP and the display-now / automatic-display statements.
#include "runtime/input/input.h"

std::atomic<int32_t> auto_display{1};
double limit_last_ms = 0;

void runtime_limit_rate(double) {}
void runtime_sleep(int32_t, int32_t) {}
void frame_display() {}
void frame_auto_display() {}
