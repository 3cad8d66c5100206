// images.cpp - the image table, image handles, pages and the pixel writers.

#include "runtime/screen/screen.h"

std::recursive_mutex screen_mutex;
ImageRecord* image_table = nullptr;
int32_t image_table_capacity = 0;
int32_t image_count = 0;
int32_t* free_image_stack = nullptr;
int32_t free_image_count = 0;
int32_t free_image_capacity = 0;
int32_t* page_list = nullptr;
int32_t page_list_length = 0;
int32_t dest_image = 0;
int32_t source_image = 0;
std::atomic<int32_t> display_image{0};
int32_t active_page = 0;

void image_table_init() {}
void image_startup_reserve() {}
ImageRecord* image_record(int32_t index) {
    return &image_table[index];
}
int32_t image_alloc_slot() {
    return 0;
}
int image_release_slot(int32_t) {
    return 0;
}
int32_t image_init_record(uint8_t*, int32_t, int32_t, int32_t) {
    return 0;
}
int32_t image_create(int32_t, int32_t, int32_t) {
    return 0;
}
void image_set_font(int32_t, int32_t) {}
int32_t image_page(int32_t) {
    return 0;
}
void image_set_dest(int32_t) {}
void image_set_source(int32_t) {}
int32_t image_dest_handle() {
    return 0;
}
int32_t image_display_handle() {
    return 0;
}
int32_t image_width(int32_t, int) {
    return 0;
}
int32_t image_new(int32_t, int32_t, int32_t, int) {
    return 0;
}
void image_free(int32_t, int) {}
void image_write_pixel(int32_t, int32_t, uint32_t) {}
void image_fill_rect(int32_t, int32_t, int32_t, int32_t, uint32_t) {}
int32_t image_text_rows(const ImageRecord*) {
    return 0;
}
int32_t image_text_columns(const ImageRecord*) {
    return 0;
}
