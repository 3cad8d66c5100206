// browser.h - end-to-end test support for the web page: a local web server of the built site
// and a headless Chromium driven through its DevTools protocol (tests/support/browser_driver.py,
// a child speaking one line per command), read back through the same cell reader as the
// window tests.
//
// Typical use:
//
//     WebServer server;
//     ASSERT_TRUE(web_server_start(&server, web_site_folder(), true));
//     Browser browser;
//     ASSERT_TRUE(browser_start(&browser));
//     ASSERT_TRUE(browser_command(&browser, "open " + server.url));
//     WindowRows rows = browser_rows(&browser);     // the canvas taken apart into rows
//     ASSERT_TRUE(browser_command(&browser, "key Enter"));
//
// Every command waits for its answer within a deadline; none sleeps a fixed time.
#pragma once

#include "support/window_rows.h"
#include "support/xvfb.h"

#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// tools/serve_web.py serving one folder on 127.0.0.1.
struct WebServer {
    ChildProcess child; // the server's process
    std::string url;    // "http://127.0.0.1:N/", once it serves
};

// One headless Chromium with one tab, behind its driver process.
struct Browser {
    pid_t pid = -1;        // the driver's process; -1 before start
    int to_driver = -1;    // the driver's standard input
    int from_driver = -1;  // its standard output
    std::string pending;   // what the driver wrote after the last answer read
    std::string answer;    // the result of the last command (after "ok "), or why it failed
    std::string shot_path; // where shots are written, in a temporary folder of its own
    ~Browser();            // quits the browser when the test has not
};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// The built site the tests serve: $HD_WEB_SITE, else build-web/site under the source folder.
std::string web_site_folder();

// The page of the error program (tests/programs/fault_error_window.cpp), which the web build
// makes beside the site: $HD_WEB_FAULT_SITE, else build-web/fault-site under the source folder.
std::string web_fault_site_folder();

// Starts tools/serve_web.py on a free port of 127.0.0.1 for folder, with the two isolation headers
// unless isolation is false, and waits (up to 30 s) until it says where it serves. False on
// failure.
bool web_server_start(WebServer* server, const std::string& folder, bool isolation);

// Starts the driver and its browser (a 1280 x 1024 page at one device pixel per CSS pixel) and
// waits for it to be ready. False on failure, the reason in browser->answer.
bool browser_start(Browser* browser);

// Sends one command line and waits up to timeout_ms for its answer; true when it was "ok",
// whose result is then in browser->answer (else the reason is).
bool browser_command(Browser* browser, const std::string& line, int timeout_ms = 60000);

// The value of a JavaScript expression as JSON text; empty when it could not be evaluated.
std::string browser_eval(Browser* browser, const std::string& expression);

// The canvas as 0xRRGGBB device pixels, top row first. False when no shot could be taken.
bool browser_shot(Browser* browser, std::vector<uint32_t>* pixels, int* width, int* height);

// One shot of the canvas taken apart as window_rows_of does.
WindowRows browser_rows(Browser* browser);

// Quits the browser and its driver and reaps it. Safe to call twice.
void browser_stop(Browser* browser);

// Decodes a PNG of 8-bit grey, RGB, palette, grey-alpha or RGBA pixels (not interlaced) into
// 0xRRGGBB (alpha dropped). False when the bytes are not such a PNG.
bool png_decode(const std::string& bytes, std::vector<uint32_t>* pixels, int* width, int* height);
