// values.h - strings, string operations, number text, templates, variable storage and clock.
//
// Everything here belongs to the program thread alone. Strings are byte strings reached
// through a StringDesc; their text lives in string_space, which is packed and may move, so
// no text address is ever held across a call that can create, grow or free a string.
#pragma once

#include <cstdint>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int32_t STRING_SLACK = 32;               // spare bytes behind every new string
constexpr uint32_t STRING_SPACE_INITIAL = 1048576; // first size of string_space
// Bytes allocated behind the end of string_space that belong to no string: the short-text
// paths load whole words, and a word that starts in the last string may reach past the end
// (see string_load_word).
constexpr uint32_t STRING_SPACE_PAD = 16;
constexpr int32_t STRING_LIST_INITIAL = 65535;     // capacity of the three lists
constexpr int32_t DESC_BLOCK_SIZE = 65536;         // descriptors per block
constexpr int32_t LOW_AREA_START = 256;            // first text offset in the low segment
constexpr uint32_t LOW_SEGMENT_OFFSET = 1280;      // low segment inside conventional_memory
constexpr uint32_t LOW_SEGMENT_SIZE = 65536;       // text from the start, records from the end
constexpr uint32_t POOL_INITIAL = 1048576;         // first variable pool block
constexpr int32_t RETURN_STACK_INITIAL = 16384;    // first return stack capacity
constexpr uint64_t LOCK_SERIAL_START = 1073741823; // first serial handed out is this + 1
// LockRecord kinds.
constexpr int32_t LOCK_KIND_OWNS_BLOCK = 1; // frees owned_block at release
constexpr int32_t LOCK_KIND_SCOPE = 3;      // a routine's scope
constexpr int32_t LOCK_KIND_ARRAY = 4;      // an array
// Marks a slot of string_list, low_string_list or temp_list whose string has gone.
#define EMPTY_SLOT (reinterpret_cast<StringDesc*>(intptr_t(-1)))

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// The descriptor through which every string value is reached.
struct StringDesc {
    uint8_t* data;              // first character; for borrowed strings the literal itself
    int32_t length;             // characters, never negative
    uint8_t in_low_area;        // 1: text in the low segment, on low_string_list
    uint8_t* low_record;        // this string's LowStringRecord, or null
    uint16_t low_record_offset; // offset of that record within the low segment
    int32_t list_index;         // slot in string_list or low_string_list
    uint8_t is_temp;            // 1: on temp_list, freed by the cleanup that reaches its slot
    int32_t temp_index;         // slot in temp_list; 0 when not a temporary
    uint8_t is_fixed;           // 1: window onto storage it does not own (never made here)
    uint8_t is_borrowed;        // 1: text borrowed; never written, grown, moved or freed
    void* field_binding;        // file-buffer binding; always null in this system
};

// The decimal decomposition of a single-precision value: value = digits x 10^exponent.
struct DecimalForm {
    char digits[1024]; // ASCII digits, most significant first
    int32_t count;     // valid digits
    int32_t exponent;  // power of ten of the last digit
    int32_t negative;  // 1 when the value is negative
};

// Scope or array record; the serial tells a holder whether the use is still the same one.
struct LockRecord {
    uint64_t serial;   // identity of this use; 0 once released
    int32_t kind;      // 3 routine scope, 4 array, 1 owns owned_block
    void* owned_block; // heap block freed at release when kind is 1
};

// One-dimensional array descriptor.
struct ArrayDesc {
    uint8_t* data;       // element table in the pool (8 bytes per string element)
    int32_t flags;       // 3 once built
    int32_t lower_bound; // lowest valid index
    int32_t count;       // number of elements
    int32_t multiplier;  // index step, 1
    LockRecord* lock;    // kind 4
};

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

extern StringDesc* empty_string; // permanent empty string in the low segment
extern StringDesc* blank_string; // permanent one-blank string in the low segment

extern uint8_t* string_space;            // the packed text block (moves when it grows)
extern uint32_t string_space_size;       // bytes in string_space
extern uint32_t string_space_used;       // offset of the next text
extern StringDesc** string_list;         // live descriptors of string_space, by slot
extern int32_t string_list_top;          // slots in use (highest used + 1)
extern int32_t string_list_capacity;     // highest slot index that may be filled
extern StringDesc** low_string_list;     // live descriptors of the low segment, by slot
extern int32_t low_string_list_top;      // slots in use (highest used + 1)
extern int32_t low_string_list_capacity; // highest slot index that may be filled
extern uint32_t low_area_used;           // next text offset in the low segment
extern uint32_t low_record_top;          // offset of the lowest LowStringRecord
extern StringDesc** temp_list;           // temporaries in creation order; slot 0 is a sentinel
extern int32_t temp_count;               // top of temp_list; a mark is a saved value; >= 1
extern int32_t temp_list_capacity;       // highest slot index that may be filled

extern DecimalForm decimal_form; // filled by number_decompose_single

extern int32_t* return_stack;         // GOSUB return points, oldest first
extern int32_t return_stack_top;      // entries in use
extern int32_t return_stack_capacity; // entries allocated; grows before it is reached

extern uint32_t clock_start_ms;      // runtime_clock_ms at the start-up capture
extern uint32_t clock_day_offset_ms; // ms since local midnight then, whole seconds

// ---------------------------------------------------------------------------------------------
// Strings: making, assigning and freeing (may move string memory: see the header comment)
// ---------------------------------------------------------------------------------------------
//
// The operations marked inline have their bodies in values_inline.h: a statement makes and
// frees several strings, and their common paths are shorter than a call.

// Allocates the stores at their initial sizes (descriptor block and stack, the three lists,
// string_space); later calls do nothing. Critical error 512 when memory is out.
void string_init();

// Start-up, right after string_init: the top bytes of the low segment are kept from the
// low string records below them, zeroed.
void string_low_reserve_top(uint32_t bytes);

// The low segment inside conventional_memory (LOW_SEGMENT_SIZE bytes).
uint8_t* low_segment();

// A new owning descriptor of length bytes in string_space, its text uninitialised, with
// STRING_SLACK spare bytes behind it; a temporary when temporary is 1. Null after critical
// error 512 when length cannot be described. May move string memory.
inline StringDesc* string_new(uint32_t length, int temporary);

// A new descriptor of length bytes in the low segment, its text uninitialised; a temporary
// when temporary is 1, else a variable with a LowStringRecord (critical error 514 when no
// room is left for one). May move low-segment text.
StringDesc* string_new_low(uint32_t length, int temporary);

// A borrowed temporary: the text itself (a literal of the program), never copied or written.
// A negative length counts as 0.
inline StringDesc* string_temp_from_literal(const char* text, int32_t length);

// A borrowed temporary of the zero-terminated text (empty for null); text must outlive it.
StringDesc* string_temp_from_cstr(const char* text);

// Puts desc on temp_list unless it is a temporary already; returns desc.
StringDesc* string_mark_temp(StringDesc* desc);

// destination = source, consuming source when it is a temporary; returns the destination.
// A temporary that owns its text in the destination's area is taken over without a copy;
// every other case copies (a fixed-length destination is padded with blanks). May move string
// memory.
inline StringDesc* string_assign(StringDesc* destination, StringDesc* source);

// Frees a string: its temp_list slot, then its text and descriptor. May move string memory.
inline void string_free(StringDesc* desc);

// Frees every temporary made since mark (a saved temp_count) and returns value unchanged, so
// that a condition can be cleaned up before its branch. May move string memory.
inline int32_t string_cleanup_temps(int32_t mark, int32_t value);

// Packs string_space's live text down and grows the block when it would still be too full
// for extra more bytes (critical error 512 when it cannot grow). Moves string memory.
void string_space_compact(uint32_t extra);

// Packs the low segment's text down; critical error 513 when extra more bytes still do not
// fit (the low segment cannot grow). Moves low-segment text.
void low_area_compact(uint32_t extra);

// ---------------------------------------------------------------------------------------------
// String operations
// ---------------------------------------------------------------------------------------------
//
// Those returning a descriptor consume their arguments: the result is an argument itself
// (changed in place only when it is an owning temporary, which nothing else can see) or a new
// temporary, and then every temporary argument is freed. They may move string memory. The
// searches and comparisons only read.

// a$ + b$: a or b itself when the other is empty, else a new temporary of both texts.
inline StringDesc* string_concat(StringDesc* a, StringDesc* b);

// UCASE$(s$): an owning temporary is converted in place and returned; any other s comes back
// itself when it holds no letter a to z, else as a converted copy.
inline StringDesc* string_ucase(StringDesc* s);

// CHR$(code): a new temporary holding the one byte code; outside 0 to 255 an empty temporary
// and error 5.
inline StringDesc* string_chr(int32_t code);

// LEFT$(s$, n): the first n bytes (n clamped to 0 to the length).
StringDesc* string_left(StringDesc* s, int32_t n);

// RIGHT$(s$, n): the last n bytes (n clamped to 0 to the length).
StringDesc* string_right(StringDesc* s, int32_t n);

// MID$(s$, start[, n]): n bytes from 1-based position start, or the rest of s when n is not
// given (n_given 0). A start below 1 shortens n by the positions before 1; a start past the
// end or a count below 1 gives the empty string. Never raises an error.
StringDesc* string_mid(StringDesc* s, int32_t start, int32_t n, int n_given);

// LTRIM$(s$): s without its leading blanks (only character 32 counts).
StringDesc* string_ltrim(StringDesc* s);

// RTRIM$(s$): s without its trailing blanks (only character 32 counts).
StringDesc* string_rtrim(StringDesc* s);

// SPACE$(n): a new temporary of n blanks; a negative n gives the empty string.
StringDesc* string_spaces(int32_t n);

// INSTR([start,] s$, find$): the 1-based position of the first find at or after start (1 when
// not given, start_given 0), else 0. A start below 1 counts as 1, but with an empty find gives
// 0; an empty s or a start past its end gives 0; an empty find otherwise gives start. Reads only.
int32_t string_instr(int32_t start, StringDesc* s, StringDesc* find, int start_given);

// a$ = b$: -1 when both hold the same bytes, else 0. Reads only.
inline int32_t string_equal(StringDesc* a, StringDesc* b);

// a$ <> b$: the exact opposite of string_equal. Reads only.
inline int32_t string_not_equal(StringDesc* a, StringDesc* b);

// ---------------------------------------------------------------------------------------------
// Number text and templates
// ---------------------------------------------------------------------------------------------

// STR$ of a 32-bit integer: a blank or "-", then the digits. A new temporary (string memory
// may move).
StringDesc* number_str_long(int32_t n);

// " %u" of the low byte of b: a blank and 1 to 3 digits. A new temporary (string memory may
// move).
StringDesc* number_str_byte(int32_t b);

// Fills decimal_form with the exact decimal digits of x (256 of them, as the C library's
// "% .255E" print of x widened to double lays them out). Error 5 for an infinity or a
// not-a-number, leaving decimal_form as it was.
void number_decompose_single(float x);

// One value of a PRINT USING statement: decomposes value and runs the template on it (see
// number_template_run). Returns 0 at once while an error is pending. String memory may move.
int32_t number_format_template(StringDesc* tmpl, float value, int32_t position, StringDesc* output);

// Lays decimal_form out in the next numeric field of tmpl from position on, appending the
// literals passed on the way and the field's text to output. Returns the position the next
// value's call starts at, or 0 when the template was used up or an error was raised (5 for an
// empty template or one without a numeric field, 13 for a string field). Reads tmpl, never
// frees it; output grows, so string memory may move.
int32_t number_template_run(StringDesc* tmpl, int32_t position, StringDesc* output);

// ---------------------------------------------------------------------------------------------
// Variable storage
// ---------------------------------------------------------------------------------------------

// Start-up: the variable pool's first block of POOL_INITIAL bytes (once; later calls do
// nothing).
void runtime_pool_init();

// n bytes of variable storage from the pool, aligned to the natural alignment of n (its lowest
// set bit, at most 16); a new block when the current one is full. Not cleared.
uint8_t* runtime_pool_alloc(uint32_t n);

// A routine's exit: the pool's top goes back to saved (from runtime_pool_top at its entry), or
// to the start of the current block when the block saved in has been replaced since.
void runtime_pool_restore(uint8_t* saved);

// The pool's current top, for a routine to restore at its exit.
uint8_t* runtime_pool_top();

// offset (index - lower bound) when it is below count, else error 9 and 0; the caller skips
// the element access while an error is pending.
uint32_t runtime_check_index(uint32_t offset, uint32_t count);

// A lock record with a fresh serial (never one handed out before); the caller sets its kind.
LockRecord* runtime_lock_new();

// Releases lock: serial 0, its owned block freed for kind LOCK_KIND_OWNS_BLOCK, the record
// kept for reuse. A record already released is left alone.
void runtime_lock_release(LockRecord* lock);

// Doubles the return stack; critical error 256 when it cannot.
void runtime_return_stack_grow();

// GOSUB: records the return point; the stack grows as soon as it is full.
void runtime_gosub_push(int32_t return_point);

// RETURN: the latest return point, or -1 after raising error 3 when there is none.
int32_t runtime_return_pop();
// Builds a one-dimensional string array of indices lower..upper from the pool.
ArrayDesc* runtime_string_array_new(int32_t lower, int32_t upper);
// The StringDesc of element index (already rounded), or null after raising error 9.
StringDesc* runtime_string_array_element(ArrayDesc* array, int32_t index);

// ---------------------------------------------------------------------------------------------
// Numeric helpers and the clock
// ---------------------------------------------------------------------------------------------

// The process clock: wall-clock milliseconds since the process started (advances while
// waiting).
uint64_t runtime_clock_ms();

// Start-up: takes the clock reference (clock_start_ms, clock_day_offset_ms) just after a
// calendar second boundary, so that TIMER's fraction starts at .000 there.
void runtime_clock_capture();

// The emulated BIOS tick count (18.2 a second since local midnight) at process clock
// clock_ms, from the clock reference start_ms / day_offset_ms; wraps to 0 at midnight.
uint32_t runtime_bios_ticks(uint32_t clock_ms, uint32_t start_ms, uint32_t day_offset_ms);

// TIMER and TIMER(accuracy): seconds since local midnight, following elapsed process time
// from the clock reference and wrapping every 24 hours. Quantised to 1/18.2 s and single
// precision without an accuracy (given 0); to the accuracy, in double precision, with one
// (error 5 and 0 for an accuracy <= 0). 0 while an error is pending.
long double number_timer(double accuracy, int given);

// x rounded to an integer in the current rounding mode (to nearest, ties to even); a value
// outside the 32-bit range, or a not-a-number, gives INT32_MIN, as the floating-point unit's
// store does.
int32_t number_round_single(float x);
int32_t number_round_double(double x); // as number_round_single

// x rounded to a 64-bit integer in the current rounding mode; a value outside the 64-bit
// range, or a not-a-number, gives INT64_MIN, as the floating-point unit's store does.
int64_t number_round_extended(long double x);

// x rounded (to nearest, ties to even) to the 64-bit significand of the x87's extended format,
// which holds every long double of the PC; infinities and not-a-numbers stay as they are.
long double number_extended(long double x);

// The integer division \ of two 64-bit integers, truncating toward zero. A zero divisor, or
// INT64_MIN divided by -1, raises the division error (11, critical: the process ends with its
// box) and gives 0.
int64_t number_divide_integer(int64_t dividend, int64_t divisor);

#include "runtime/values/values_inline.h"
