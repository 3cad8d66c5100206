// capture.cpp - turns the visible page into 32-bit frames and hands them to the window thread.
#include "runtime/window/window.h"

DisplayFrame frame_ring[FRAME_RING_SLOTS + 1];
std::atomic<int32_t> latest_frame{0};
std::atomic<int32_t> oldest_frame{0};
std::atomic<int32_t> previous_frame_valid{0};
std::atomic<int32_t> capture_pause{0};
std::atomic<int32_t> capture_ticks{0};
std::atomic<int32_t> capture_done{0};

void frame_ring_reset() {}
void frame_capture() {}
void frame_pause_capture() {}
void frame_resume_capture() {}
