// screen_text.h - reads text and colours back from pages and frames, for tests.
//
// Text pages are read from their cells. Graphics pages (and 32-bit frames) are read by
// matching each cell's pixels against the glyphs of the built-in font: a cell whose pixels
// take one value reads as ' '; a cell of two values reads as the glyph whose set pixels are
// one of them (printable ASCII preferred, since an inverse glyph also matches with the colours
// swapped); anything else reads as '?'. Rows and columns are 1-based. The runtime's fonts
// and palettes must be initialised (font_init_metrics, font_init_glyphs). Reading a page holds
// screen_mutex, so it is safe while the program thread draws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The character at (row, column) of image index: the cell byte of a text page, the matched
// glyph code of a graphics page.
int screen_cell_character(int32_t image_index, int row, int column);

// Foreground colour of the cell: attribute bits 0-3 on a text page; on a graphics page the
// pixel value of the glyph's set pixels, or -1 for a blank (one-valued) or unreadable cell.
int64_t screen_cell_foreground(int32_t image_index, int row, int column);

// Background colour of the cell: attribute bits 4-6 on a text page; on a graphics page the
// pixel value of the glyph's clear pixels (for a blank cell, its one value), -1 unreadable.
int64_t screen_cell_background(int32_t image_index, int row, int column);

// Every column of one row of image index as text.
std::string screen_row_text(int32_t image_index, int row);

// The same row with trailing blanks removed.
std::string screen_row_trimmed(int32_t image_index, int row);

// The visible page (display_image).
std::string screen_visible_row_text(int row);
std::string screen_visible_row_trimmed(int row);

// Every row of the visible page, trailing blanks removed (element 0 is row 1), read from one
// copy of the page taken under screen_mutex: the screen as it stood at one moment between two
// drawing steps, which a row-by-row reading cannot give while the program draws. Empty when
// there is no visible page.
std::vector<std::string> screen_visible_rows_trimmed();

// First row (1-based) of image index that contains text, 0 when none does.
int screen_find_row(int32_t image_index, const std::string& text);

// One row of a 32-bit frame (0xAARRGGBB, top row first) drawn with font handle font: the
// same glyph matching as for graphics pages. Double-width fonts (9, 15, 17) are read from
// every second pixel.
std::string frame_row_text(const uint32_t* pixels, int32_t width, int32_t height, int32_t font,
                           int row);
// The same row with trailing blanks removed.
std::string frame_row_trimmed(const uint32_t* pixels, int32_t width, int32_t height, int32_t font,
                              int row);
