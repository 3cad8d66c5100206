// screen_modes.cpp - SCREEN and WIDTH: building the pages of each screen mode.

#include "runtime/screen/screen.h"

uint8_t text_memory[TEXT_MEMORY_SIZE];
uint8_t mode13_memory[MODE13_MEMORY_SIZE];
int32_t auto_screen = 0;
int32_t screen_is_image = 0;
int32_t width_request[3] = {-1, -1, -1};

void screen_set_mode(int32_t, int32_t, int32_t, int32_t, int32_t) {}
void screen_width(int32_t, int32_t, int32_t, int32_t) {}
void image_reinit_record(int32_t) {}
