// front_end.cpp - the browser front end's record and its worker's loop: the page's events taken
// from the ring into the key layer, the page's text told to screen readers.
#include "runtime/web/web.h"

#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"

#include <emscripten/emscripten.h>

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

WebEvent web_ring[WEB_EVENT_RING_SIZE]; // see web.h: page's thread writes, worker reads
std::atomic<uint32_t> web_ring_head{0}; // page's thread: events queued ever
std::atomic<uint32_t> web_ring_tail{0}; // front end's worker: events taken ever
std::atomic<uint32_t> web_wake_word{0}; // bumped after each change the worker waits for

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// The earlier of two waits in milliseconds, -1 standing for none.
static int32_t earlier_wait(int32_t a, int32_t b) {
    if (a < 0) return b;
    if (b < 0) return a;
    return a < b ? a : b;
}

// The record's frame_published (capture's thread): the page's text kept for screen readers, and
// the page's thread woken to draw the new frame.
static void frame_published() {
    web_keep_page();
    web_frame_published();
}

// The record's run, on the process's main thread (a worker: the page's thread only draws):
// sleeps on the wake word while the page queues no events, no pasted key waits for the
// program and no page waits to be read for screen readers.
[[noreturn]] static void run(int, char**) {
    platform_thread_name("hd-page-events");
    for (;;) {
        uint32_t mark = web_wake_word.load();
        int32_t wait = web_take_waiting_events() ? WEB_PASTE_PASS_MS : -1;
        wait = earlier_wait(wait, web_tell_page_news());
        platform_wait_word(&web_wake_word, mark, wait);
    }
}

EMSCRIPTEN_KEEPALIVE int32_t web_page_event(int32_t kind, int32_t a, int32_t b, int32_t modifiers,
                                            int32_t lock_bits) {
    platform_keyboard_state_note(static_cast<uint32_t>(lock_bits));
    uint32_t head = web_ring_head.load(std::memory_order_relaxed);
    bool queued = head - web_ring_tail.load(std::memory_order_acquire) < WEB_EVENT_RING_SIZE;
    if (queued) {
        web_ring[head % WEB_EVENT_RING_SIZE] = WebEvent{kind, a, b, modifiers};
        web_ring_head.store(head + 1, std::memory_order_release);
    }
    web_wake_word.fetch_add(1);
    platform_wake_all(&web_wake_word);
    return queued ? 1 : 0;
}

const FrontEnd web_front_end = {
    nullptr,                 // prepare: nothing
    nullptr,                 // take_page: capture makes frames
    frame_published,         // frame_published: text for screen readers, the page woken
    run,                     // run
    platform_message_box,    // message_box: the page's dialog
    platform_keyboard_state, // lock_keys: as the page's key events noted them
    nullptr,                 // give_back: nothing
};
