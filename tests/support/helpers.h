// helpers.h - small helpers the tests share: string values, the destination page and prints,
// the two screen fixtures, the text rows of a grabbed game window, sanitizer reports.
#pragma once

#include "runtime/screen/screen.h"
#include "runtime/values/values.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Strings
// ---------------------------------------------------------------------------------------------

// The text of a string as a std::string.
std::string text_of(const StringDesc* s);

// A named variable (non-temporary) holding text. May move string memory.
StringDesc* variable(const std::string& text);

// An owning temporary holding text. May move string memory.
StringDesc* owning_temp(const std::string& text);

// ---------------------------------------------------------------------------------------------
// Screen
// ---------------------------------------------------------------------------------------------

// The record of dest_image.
ImageRecord* dest();

// Prints text at the cursor of dest_image through the text engine, ending the line when
// newline is 1.
void print(const std::string& text, int32_t newline);

// The start-up 80 x 25 text screen.
class TextPage : public ::testing::Test {
  protected:
    void SetUp() override { harness_init(); }
};

// The game's 640 x 480 16-colour screen.
class Mode12 : public ::testing::Test {
  protected:
    void SetUp() override {
        harness_init();
        screen_set_mode(12, 0, 0, 0, 1);
        ASSERT_EQ(dest()->width, 640);
    }
};

// ---------------------------------------------------------------------------------------------
// End-to-end
// ---------------------------------------------------------------------------------------------

// The 30 text rows of one grab of a 640 x 480 window with the 8 x 16 font, trailing blanks
// removed; empty when the grab failed or the window is not at that size yet. The font tables
// must be loaded (font_init_metrics, font_init_glyphs).
std::vector<std::string> grab_rows(unsigned long window);

// True when a child's standard error holds an AddressSanitizer, ThreadSanitizer, LeakSanitizer
// or UBSan report.
bool has_sanitizer_report(const std::string& text);
