// page_text.cpp - the game's screen as text for screen readers: capture keeps the page each new
// frame shows, the front end's worker reads it now and then and posts what is news to the page.
#include "runtime/web/web.h"

#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"

#include <emscripten/emscripten.h>
#include <emscripten/threading.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// The page the newest frame shows, and its count (0: none yet). Written by capture (under
// screen_mutex, on the housekeeping or the program thread), read by the front end's worker, both
// under kept_mutex.
static std::mutex kept_mutex;
static PageCopy kept_page = {};
static uint32_t kept_count = 0;

// The front end's worker's own: the page it read last, its cells, what screen readers were
// told, and when (platform_clock_ms of the last read). read_count is written under kept_mutex
// too, where capture compares it with kept_count to know whether the worker must be woken.
static PageCopy read_page = {};
static uint32_t read_count = 0;
static PageCells read_cells = {};
static PageNews told = {};
static uint64_t read_at_ms = 0;

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

void web_keep_page() {
    const ImageRecord* page = image_record(display_image.load());
    if (page == nullptr || page->pixels == nullptr) return;
    bool caught_up; // the worker has read every page kept so far and sleeps with no deadline
    {
        std::lock_guard<std::mutex> hold(kept_mutex);
        if (!screen_copy_page(page, &kept_page) && kept_count != 0) return;
        caught_up = read_count == kept_count;
        kept_count++;
    }
    // A worker that has a page still to read already sleeps only until its next read is due:
    // waking it for every frame (30 a second at the prompt) would cost without telling sooner.
    if (!caught_up) return;
    web_wake_word.fetch_add(1);
    platform_wake_all(&web_wake_word);
}

// Hands text to the page's live region, on the page's thread, without waiting for it. The copy
// is the page's to free. Where no page is there (node), it is dropped.
static void post_news(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr) return;
    std::memcpy(copy, text.c_str(), text.size() + 1);
    // The script is JavaScript, which clang-format would break.
    // clang-format off
    MAIN_THREAD_ASYNC_EM_ASM({
        var page = typeof window !== 'undefined' ? window.hallwayDash : undefined;
        if (page && page.announce) page.announce(UTF8ToString($0));
        _free($0);
    }, copy);
    // clang-format on
}

int32_t web_tell_page_news() {
    uint64_t now = platform_clock_ms();
    {
        std::lock_guard<std::mutex> hold(kept_mutex);
        if (kept_count == read_count) return -1;
        if (read_count != 0 && now - read_at_ms < WEB_NEWS_INTERVAL_MS)
            return static_cast<int32_t>(WEB_NEWS_INTERVAL_MS - (now - read_at_ms));
        read_page = kept_page;
        read_count = kept_count;
    }
    read_at_ms = now;
    screen_page_cells(read_page, nullptr, &read_cells);
    std::string news = screen_page_news(read_cells, &told);
    if (!news.empty()) post_news(news);
    return -1;
}
