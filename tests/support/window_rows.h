// window_rows.h - the game's window read back as text: one grab taken apart into the 640 x 480
// frame's 30 rows, at whatever whole-number scale the frame stands in the window.
//
// The runtime's font tables must be loaded (font_init_metrics, font_init_glyphs).
#pragma once

#include "support/xvfb.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int GAME_FRAME_WIDTH = 640; // the game's mode 12 frame, in pixels
constexpr int GAME_FRAME_HEIGHT = 480;
constexpr int GAME_TEXT_ROWS = 30; // 8 x 16 cells

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// One grab of the game's window taken apart: where the frame stands and its text. rows is
// empty unless the frame fits the window at a whole-number scale, centred, with every pixel
// outside it black and every scale x scale block inside it one colour.
struct WindowRows {
    int width = 0;                 // the window's size in pixels
    int height = 0;                //
    int scale = 0;                 // window pixels per frame pixel, each way; 0 no frame
    int left = 0;                  // window pixel of the frame's top-left corner
    int top = 0;                   //
    std::string fault;             // why rows is empty
    std::vector<uint32_t> frame;   // the frame at one pixel per block (0xRRGGBB); empty as rows
    std::vector<std::string> rows; // rows[0] is row 1, trailing blanks removed

    // Row number (1-based); empty when the grab gave no rows.
    const std::string& row(int number) const;
    // The first row that starts with text, 0 when none does.
    int find(const std::string& text) const;
    // The command reader's prompt row: the first of rows 14 to 30 that starts with ">", else 0.
    int prompt_row() const;
    // Row 2 columns 32 to 42, when they hold the time left.
    std::string countdown() const;
    // Between turns: the reader waits for a new command (rows_show_reader_waiting). A grab
    // shows one presented frame, the screen of one moment that this needs.
    bool reader_ready() const;
    // The size, scale, place and fault on one line, then every row, for failure messages.
    std::string dump() const;
};

// The base of a fixture that runs the game in its real window: a private X server, the font
// tables loaded for reading the window back, and polls of its grabs.
class GameWindowFixture : public testing::Test {
  protected:
    XvfbServer server;        // the private X server
    ChildProcess child;       // the game, once started
    unsigned long window = 0; // the game's window, once found
    WindowRows last;          // the latest grab, for failure messages

    // Starts the server and loads the font tables.
    void SetUp() override;

    // Polls grabs of window until condition holds for one (kept in last); false when
    // timeout_ms passes first.
    bool wait_rows(const std::function<bool(const WindowRows&)>& condition, int timeout_ms = 30000);
};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Takes a window picture of width x height pixels (top row first) apart at the largest
// whole-number scale the frame fits in, centred.
WindowRows window_rows_of(const std::vector<uint32_t>& pixels, int width, int height);

// One grab of window taken apart as window_rows_of does; no rows when the grab failed.
WindowRows window_rows_grab(unsigned long window);

// Text rows numbered from 1, one a line, for failure messages.
std::string rows_dump(const std::vector<std::string>& rows);
