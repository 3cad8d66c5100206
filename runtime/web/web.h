// web.h - the browser front end: the program's threads run in web workers, and the page's own
// thread (web/page.js) draws the newest frame on a canvas and reads the keys. It sits above
// runtime/window/, whose typed characters and runtime side of close, Pause and Break it reuses.
//
// The page's thread never blocks: it reads frames through the frame ring's lock-free
// publication (it is the ring's one consumer) and hands every key, focus and close event to the
// front end's worker through a single-producer, single-consumer ring and a wake word. The
// worker (the process's main thread, which runs the record's run) takes them into the key layer,
// whose operations take locks, a paste one key at a time at the key layer's pace. The worker also
// reads, now and then, the page capture kept with the newest frame and posts what of its text is
// news to the page's live region for screen readers.
#pragma once

#include <atomic>
#include <cstdint>

struct FrontEnd;

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

// Kinds of the page's events (web_page_event's kind).
constexpr int32_t WEB_EVENT_CHARACTER = 1;    // a: character 1-255, b: 1 press / 0 release
constexpr int32_t WEB_EVENT_NAMED_KEY = 2;    // a: index in the key names, b: 1 press / 0 release
constexpr int32_t WEB_EVENT_FOCUS_LOST = 3;   // the page lost the keyboard
constexpr int32_t WEB_EVENT_CLOSE = 4;        // the tab or page is going away
constexpr int32_t WEB_EVENT_PASTED_KEY = 5;   // a: pasted character 1-255 (13 a line end), pressed
                                              // and released
constexpr int32_t WEB_EVENT_RING_SIZE = 1024; // a full ring drops new events
// The worker's look at whether the program took the last pasted key.
constexpr int32_t WEB_PASTE_PASS_MS = 5;
// The page's text is read for screen readers at most this often, so that they are not flooded.
constexpr uint64_t WEB_NEWS_INTERVAL_MS = 2000;

constexpr int32_t WEB_CANVAS_CHANGES = 8; // rectangles web_frame_take reports at most
constexpr int32_t WEB_FRAME_PAUSED = -1;  // web_frame_take: paused, look again later

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// One event from the page, as it waits in the ring.
struct WebEvent {
    int32_t kind;      // WEB_EVENT_*
    int32_t a;         // by kind
    int32_t b;         // by kind
    int32_t modifiers; // KEY_MOD_* held around a key
};

// A rectangle of the canvas, in frame pixels.
struct WebRectangle {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// A key named by the browser (its KeyboardEvent code or key) and the PC key code it stands for.
struct WebKeyName {
    const char* name; // "ArrowLeft", "ShiftRight", "Enter"...
    int32_t code;     // a PC key code: a control character's row (Enter...) or a key's code
};

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// The browser page as a front end: frames from capture, the page's dialog as message box, lock
// keys as the key events carried them, nothing to give back.
extern const FrontEnd web_front_end;

// The ring of the page's events: the page's thread writes slots and then web_ring_head
// (release), the front end's worker reads them and then web_ring_tail (release). Counters only
// grow; head - tail is the number waiting, at most WEB_EVENT_RING_SIZE.
extern WebEvent web_ring[WEB_EVENT_RING_SIZE];
extern std::atomic<uint32_t> web_ring_head;
extern std::atomic<uint32_t> web_ring_tail;
// Bumped by the page's thread after each event it queued and by capture's frame_published:
// the front end's worker sleeps on it.
extern std::atomic<uint32_t> web_wake_word;
// Bumped by capture (housekeeping or program thread) after each frame it published, with a
// wake: the page's thread waits on it (Atomics.waitAsync) instead of looking at every
// animation frame, so an unchanging screen costs the browser nothing. Only grows.
extern std::atomic<uint32_t> web_frame_word;

// ---------------------------------------------------------------------------------------------
// Keys (keys.cpp)
// ---------------------------------------------------------------------------------------------

// The browser's names of the keys that are not typed characters, in the order the page numbers
// them (WEB_EVENT_NAMED_KEY's index), ending with a null name.
extern const WebKeyName web_key_names[];

// Takes every event waiting in the ring, oldest first, through web_take_event (front end's
// worker, the ring's one reader). Pasted keys go one at a time at the pace of the key layer's
// paste rule (key_paste_may_pass), typed keys after them waiting their turn; a lost focus, a
// close, Pause and Break go at once. True while keys still wait: call it again within
// WEB_PASTE_PASS_MS.
bool web_take_waiting_events();

// Takes one event of the page into the key layer (front end's worker): characters through the
// window's character handling, named keys by their code (Pause and Break through the window's
// runtime events), a lost focus as key_release_all, a close as the window's close. Unknown
// kinds and indexes are ignored.
void web_take_event(const WebEvent& event);

// ---------------------------------------------------------------------------------------------
// Frames (frames.cpp)
// ---------------------------------------------------------------------------------------------

// Capture's thread, from the record's frame_published: bumps web_frame_word and wakes its
// waiters (the page's thread). Never blocks.
void web_frame_published();

// Takes a frame of 0xAARRGGBB pixels into the canvas's copy (page's thread): returns the number
// of rectangles of the copy that changed, each from web_canvas_change (the whole canvas after a
// change of size), 0 when the frame equals what the canvas shows (or no memory could be had).
int32_t web_canvas_take(const uint32_t* pixels, int32_t width, int32_t height);

// ---------------------------------------------------------------------------------------------
// The page's text for screen readers (page_text.cpp)
// ---------------------------------------------------------------------------------------------

// Capture, from the record's frame_published (with screen_mutex held and display_image the page
// the new frame shows): keeps a copy of the page for web_tell_page_news and wakes the worker.
void web_keep_page();

// Front end's worker: once WEB_NEWS_INTERVAL_MS passed since it last read the page, reads the
// newest page kept and posts what of its text is news (screen_page_news) to the page's thread,
// which gives it to its live region. Returns the milliseconds until it should be called again
// for a page not read yet; -1 when none waits.
int32_t web_tell_page_news();

// ---------------------------------------------------------------------------------------------
// The page's side (page thread; called from web/page.js, exported to it)
// ---------------------------------------------------------------------------------------------

extern "C" {
// Queues an event of the page (WEB_EVENT_*) and wakes the front end's worker; notes lock_bits
// (bit 0 Scroll Lock on, 1 Caps Lock on, 2 Num Lock on, 3 Scroll Lock held, 4/5 left/right
// Shift, 6/7 left/right Ctrl, 8/9 left/right Alt held) for the lock poll. Never blocks. 1 when
// queued, 0 when the ring was full (the page may send it again later).
int32_t web_page_event(int32_t kind, int32_t a, int32_t b, int32_t modifiers, int32_t lock_bits);
// The key names (web_key_names) as one block of text, each name followed by a zero byte and
// the last by a second one, for the page to number them.
const char* web_key_name_list();
// Takes the newest frame when it was not taken yet into the canvas's copy (web_canvas_take),
// marking older frames seen so that capture may reuse them: the number of rectangles changed, 0
// when there is no new frame or it changes nothing, WEB_FRAME_PAUSED while the program is
// paused (frames are kept for later, and the end of the pause publishes none).
int32_t web_frame_take();
// The address of web_frame_word, for the page's Atomics.waitAsync.
const std::atomic<uint32_t>* web_frame_word_address();
// The canvas's copy: width x height words, RGBA bytes each, top row first, valid until the
// next web_frame_take; null before the first frame.
const uint32_t* web_canvas_pixels();
int32_t web_canvas_width();
int32_t web_canvas_height();
// Rectangle index (0 up to web_frame_take's count) that the last take changed.
const WebRectangle* web_canvas_change(int32_t index);
}
