// helpers.cpp - small helpers the tests share.
#include "support/helpers.h"

#include "support/screen_text.h"
#include "support/xvfb.h"

#include <cstring>

std::string text_of(const StringDesc* s) {
    return s->length == 0 ? std::string()
                          : std::string(reinterpret_cast<char*>(s->data), s->length);
}

StringDesc* variable(const std::string& text) {
    StringDesc* v = string_new(static_cast<uint32_t>(text.size()), 0);
    if (!text.empty()) memcpy(v->data, text.data(), text.size());
    return v;
}

StringDesc* owning_temp(const std::string& text) {
    StringDesc* t = string_new(static_cast<uint32_t>(text.size()), 1);
    if (!text.empty()) memcpy(t->data, text.data(), text.size());
    return t;
}

ImageRecord* dest() {
    return &image_table[dest_image];
}

void print(const std::string& text, int32_t newline) {
    text_print_string(string_temp_from_literal(text.data(), static_cast<int32_t>(text.size())),
                      newline);
}

std::vector<std::string> grab_rows(unsigned long window) {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    std::vector<std::string> rows;
    if (!x_grab_window(window, &pixels, &width, &height) || width != 640 || height != 480)
        return rows;
    for (int row = 1; row <= 30; ++row) {
        std::string text = frame_row_text(pixels.data(), 640, 480, 16, row);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        rows.push_back(text);
    }
    return rows;
}

bool has_sanitizer_report(const std::string& text) {
    return text.find("Sanitizer") != std::string::npos ||
           text.find("runtime error:") != std::string::npos;
}
