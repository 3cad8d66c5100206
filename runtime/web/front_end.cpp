// front_end.cpp - the browser front end's record and its worker's loop: the page's events taken
// from the ring into the key layer.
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

void web_take_waiting_events() {
    uint32_t tail = web_ring_tail.load(std::memory_order_relaxed);
    uint32_t head = web_ring_head.load(std::memory_order_acquire);
    for (; tail != head; tail++) {
        WebEvent event = web_ring[tail % WEB_EVENT_RING_SIZE];
        web_ring_tail.store(tail + 1, std::memory_order_release);
        web_take_event(event);
    }
}

// The record's run, on the process's main thread (a worker: the page's thread only draws):
// sleeps on the wake word for as long as the page queues no events.
[[noreturn]] static void run(int, char**) {
    platform_thread_name("hd-page-events");
    for (;;) {
        uint32_t mark = web_wake_word.load();
        web_take_waiting_events();
        platform_wait_word(&web_wake_word, mark, -1);
    }
}

EMSCRIPTEN_KEEPALIVE void web_page_event(int32_t kind, int32_t a, int32_t b, int32_t modifiers,
                                         int32_t lock_bits) {
    platform_keyboard_state_note(static_cast<uint32_t>(lock_bits));
    uint32_t head = web_ring_head.load(std::memory_order_relaxed);
    if (head - web_ring_tail.load(std::memory_order_acquire) < WEB_EVENT_RING_SIZE) {
        web_ring[head % WEB_EVENT_RING_SIZE] = WebEvent{kind, a, b, modifiers};
        web_ring_head.store(head + 1, std::memory_order_release);
    }
    web_wake_word.fetch_add(1);
    platform_wake_all(&web_wake_word);
}

const FrontEnd web_front_end = {
    nullptr,                 // prepare: nothing
    nullptr,                 // take_page: capture makes frames
    web_frame_published,     // frame_published: wakes the page's thread
    run,                     // run
    platform_message_box,    // message_box: the page's dialog
    platform_keyboard_state, // lock_keys: as the page's key events noted them
    nullptr,                 // give_back: nothing
};
