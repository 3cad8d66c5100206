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
constexpr int32_t STRING_LIST_INITIAL = 65535; // capacity of the three lists
constexpr int32_t DESC_BLOCK_SIZE = 65536;     // descriptors per block
constexpr int32_t LOW_AREA_START = 256;        // first text offset in the low segment
constexpr uint32_t LOW_SEGMENT_OFFSET = 1280;  // low segment inside conventional_memory
constexpr uint32_t LOW_SEGMENT_SIZE = 65536;
constexpr uint32_t POOL_INITIAL = 1048576; // first variable pool block
constexpr int32_t RETURN_STACK_INITIAL = 16384;
constexpr uint64_t LOCK_SERIAL_START = 1073741823; // first serial handed out is this + 1
constexpr int32_t LOCK_KIND_OWNS_BLOCK = 1;
constexpr int32_t LOCK_KIND_SCOPE = 3;
constexpr int32_t LOCK_KIND_ARRAY = 4;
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

extern uint8_t* string_space;        // the packed text block (moves when it grows)
extern uint32_t string_space_size;   // bytes in string_space
extern uint32_t string_space_used;   // offset of the next text
extern StringDesc** string_list;     // live descriptors of string_space, by slot
extern int32_t string_list_top;      // slots in use (highest used + 1)
extern int32_t string_list_capacity; // highest slot index that may be filled
extern StringDesc** low_string_list;
extern int32_t low_string_list_top;
extern int32_t low_string_list_capacity;
extern uint32_t low_area_used;  // next text offset in the low segment
extern uint32_t low_record_top; // offset of the lowest LowStringRecord
extern StringDesc** temp_list;  // temporaries in creation order; slot 0 is a sentinel
extern int32_t temp_count;      // top of temp_list; a mark is a saved value; >= 1
extern int32_t temp_list_capacity;

extern DecimalForm decimal_form; // filled by number_decompose_single

extern int32_t* return_stack; // GOSUB return points
extern int32_t return_stack_top;
extern int32_t return_stack_capacity;

extern uint32_t clock_start_ms;      // runtime_clock_ms at the start-up capture
extern uint32_t clock_day_offset_ms; // ms since local midnight then, whole seconds

// ---------------------------------------------------------------------------------------------
// Strings (may move string_space: see the header comment)
// ---------------------------------------------------------------------------------------------

void string_init();     // allocates the stores at their initial sizes
uint8_t* low_segment(); // the low segment inside conventional_memory

// string_new, string_temp_from_literal, string_assign, string_free, string_cleanup_temps,
// string_desc_get, string_desc_recycle, string_concat, string_ucase, string_chr and the
// comparisons are inline below: a statement makes and frees several strings, and their common
// paths are shorter than a call.
StringDesc* string_new_low(uint32_t length, int temporary);
StringDesc* string_temp_from_cstr(const char* text);
StringDesc* string_mark_temp(StringDesc* desc);
void string_space_compact(uint32_t extra);
void low_area_compact(uint32_t extra);

// String operations: those returning a descriptor consume their temporary arguments.
StringDesc* string_left(StringDesc* s, int32_t n);
StringDesc* string_right(StringDesc* s, int32_t n);
StringDesc* string_mid(StringDesc* s, int32_t start, int32_t n, int n_given);
StringDesc* string_ltrim(StringDesc* s);
StringDesc* string_rtrim(StringDesc* s);
StringDesc* string_spaces(int32_t n);
int32_t string_instr(int32_t start, StringDesc* s, StringDesc* find, int start_given);

// ---------------------------------------------------------------------------------------------
// Strings: inline fast paths (program thread only, like everything above)
// ---------------------------------------------------------------------------------------------

// Descriptor supply, reached by the inline paths: recycled descriptors are popped from
// free_desc_stack, fresh ones handed out in order from desc_block.
extern StringDesc** free_desc_stack; // recycled descriptors
extern int32_t free_desc_count;      // descriptors on the stack
extern int32_t free_desc_capacity;   // room on the stack

// The out-of-line halves of the inline operations: the rare paths (a new descriptor block, a
// full stack or list, packing) and the release of owned text.
StringDesc* string_desc_get_fresh();             // next never-used descriptor (zero-filled)
void string_desc_recycle_grow(StringDesc* desc); // doubles the stack, then pushes desc
void string_temp_push_grow(StringDesc* desc);    // doubles temp_list, then pushes desc
StringDesc* string_new_slow(uint32_t length, int temporary); // may pack or grow string_space
StringDesc* string_temp_from_literal_slow(const char* text, int32_t length);
StringDesc* string_concat_copy(StringDesc* a, StringDesc* b); // both non-empty
StringDesc* string_ucase_copy(StringDesc* s);                 // s is not an owning temporary
void string_upper_in_place(StringDesc* s);                    // converts an owning temporary's text
// string_chr for a code outside 0 to 255: an empty temporary, and error 5.
StringDesc* string_chr_illegal();
// string_assign for every case but a take-over; may move string memory.
StringDesc* string_assign_copy(StringDesc* destination, StringDesc* source);
// Frees every temporary above mark (at least 1), popping temp_list down to it. May move string
// memory.
void string_cleanup_temps_from(int32_t mark);
// Gives back what desc owns (its list slot and text) and desc itself; desc must already be off
// temp_list (its slot emptied or above temp_count). May move string memory.
void string_release(StringDesc* desc);

// True when s owns its text in string_space: not borrowed, not fixed, not in the low area.
inline bool string_in_space(const StringDesc* s) {
    return !(s->is_fixed | s->is_borrowed | s->in_low_area);
}

// True for an owning temporary: a temporary that owns its text in string_space, which nothing
// else can see, so operations may change it in place.
inline bool string_owning_temp(const StringDesc* s) {
    return s->is_temp && string_in_space(s);
}

// The inline paths read the globals into locals, fill a descriptor (cleared with wide stores,
// then only its non-zero fields) and only then update the globals: the flag bytes are
// character-typed stores, which the compiler must assume may change any global, so globals
// written before them would be read back from memory on the path to the next statement.

// A zero-filled descriptor.
inline StringDesc* string_desc_get() {
    int32_t count = free_desc_count;
    if (count == 0) return string_desc_get_fresh();
    StringDesc* desc = free_desc_stack[count - 1];
    free_desc_count = count - 1;
    memset(desc, 0, sizeof *desc);
    return desc;
}

// Puts a descriptor that nothing refers to any more back on the stack.
inline void string_desc_recycle(StringDesc* desc) {
    int32_t count = free_desc_count;
    if (count == free_desc_capacity) {
        string_desc_recycle_grow(desc);
        return;
    }
    free_desc_stack[count] = desc;
    free_desc_count = count + 1;
}

// Puts desc on temp_list, growing the list when it is full.
inline void string_temp_push(StringDesc* desc) {
    int32_t count = temp_count;
    if (temp_list_capacity < count) {
        string_temp_push_grow(desc);
        return;
    }
    temp_list[count] = desc;
    temp_count = count + 1;
    desc->temp_index = count;
    desc->is_temp = 1;
}

// A new owning descriptor of length bytes in string_space, its text uninitialised, with
// STRING_SLACK spare bytes behind it; a temporary when temporary is 1. May move string memory
// (the slow path packs or grows string_space when it is too full).
inline StringDesc* string_new(uint32_t length, int temporary) {
    uint32_t used = string_space_used;
    uint64_t end = static_cast<uint64_t>(used) + length + STRING_SLACK;
    int32_t top = string_list_top;
    int32_t temps = temp_count;
    int32_t count = free_desc_count;
    if (end > string_space_size || length > INT32_MAX - STRING_SLACK ||
        top > string_list_capacity || count == 0 || (temporary && temp_list_capacity < temps)) {
        return string_new_slow(length, temporary);
    }
    StringDesc* desc = free_desc_stack[count - 1];
    memset(desc, 0, sizeof *desc);
    desc->data = string_space + used;
    desc->length = static_cast<int32_t>(length);
    desc->list_index = top;
    if (temporary) {
        desc->is_temp = 1;
        desc->temp_index = temps;
    }
    free_desc_count = count - 1;
    string_list[top] = desc;
    string_list_top = top + 1;
    string_space_used = static_cast<uint32_t>(end);
    if (temporary) {
        temp_list[temps] = desc;
        temp_count = temps + 1;
    }
    return desc;
}

// A borrowed temporary: the text itself (a literal of the program), never copied or written.
inline StringDesc* string_temp_from_literal(const char* text, int32_t length) {
    int32_t temps = temp_count;
    int32_t count = free_desc_count;
    if (count == 0 || temp_list_capacity < temps) {
        return string_temp_from_literal_slow(text, length);
    }
    StringDesc* desc = free_desc_stack[count - 1];
    memset(desc, 0, sizeof *desc);
    desc->data = reinterpret_cast<uint8_t*>(const_cast<char*>(text));
    desc->length = length < 0 ? 0 : length;
    desc->is_borrowed = 1;
    desc->is_temp = 1;
    desc->temp_index = temps;
    free_desc_count = count - 1;
    temp_list[temps] = desc;
    temp_count = temps + 1;
    return desc;
}

// Gives back desc's text in string_space and desc itself: its slot empties, the list's top
// falls back over every empty slot (a take-over may have left some below desc) and the used
// offset to the end of the last live string plus its slack. desc must be an owning descriptor
// of string_space that is already off temp_list.
inline void string_space_release(StringDesc* desc) {
    StringDesc** list = string_list;
    int32_t top = string_list_top;
    list[desc->list_index] = EMPTY_SLOT;
    while (top > 0 && list[top - 1] == EMPTY_SLOT) --top;
    uint32_t used = 0;
    if (top > 0) {
        const StringDesc* last = list[top - 1];
        uint64_t end = static_cast<uint64_t>(last->data - string_space) +
                       static_cast<uint32_t>(last->length) + STRING_SLACK;
        used = end < string_space_size ? static_cast<uint32_t>(end) : string_space_size;
    }
    string_list_top = top;
    string_space_used = used;
    string_desc_recycle(desc);
}

// Frees a string: its temp_list slot (the top falls back over every empty slot, the sentinel
// stops it), then its text and descriptor. May move string memory.
inline void string_free(StringDesc* desc) {
    int32_t temp_slot = desc->temp_index;
    if (temp_slot != 0) {
        temp_list[temp_slot] = EMPTY_SLOT;
        int32_t count = temp_count;
        while (temp_list[count - 1] == EMPTY_SLOT) --count;
        temp_count = count;
    }
    if (desc->is_borrowed | desc->is_fixed) {
        string_desc_recycle(desc); // no text of its own to give back
    } else if (desc->in_low_area) {
        string_release(desc);
    } else {
        string_space_release(desc);
    }
}

// Frees every temporary made since mark (a saved temp_count) and returns value unchanged, so
// that a condition can be cleaned up before its branch. May move string memory.
inline int32_t string_cleanup_temps(int32_t mark, int32_t value) {
    if (mark < 1) mark = 1; // the sentinel slot is never freed
    int32_t count = temp_count;
    if (count <= mark) return value;
    // The usual statement leaves one slot above the mark: an empty one (its temporary was taken
    // over) or a borrowed literal, whose descriptor alone goes back. Anything else takes the
    // general loop.
    if (count - 1 == mark) {
        StringDesc* desc = temp_list[mark];
        if (desc == EMPTY_SLOT || desc == nullptr) {
            temp_count = mark;
            return value;
        }
        int32_t free_count = free_desc_count;
        if (desc->is_borrowed && free_count != free_desc_capacity) {
            free_desc_stack[free_count] = desc;
            free_desc_count = free_count + 1;
            temp_count = mark;
            return value;
        }
    }
    string_cleanup_temps_from(mark);
    return value;
}

// The destination takes the text of source, a temporary of the same area, without a copy: it
// moves into the source's slot of list (the area's slot array), the source leaves temp_list
// and its descriptor is recycled. The destination's old text is abandoned to packing.
inline void string_take_over(StringDesc** list, StringDesc* destination, StringDesc* source) {
    int32_t slot = source->list_index;
    int32_t temp_slot = source->temp_index;
    list[destination->list_index] = EMPTY_SLOT;
    list[slot] = destination;
    temp_list[temp_slot] = EMPTY_SLOT;
    if (temp_slot == temp_count - 1) temp_count = temp_slot;
    destination->list_index = slot;
    destination->data = source->data;
    destination->length = source->length;
    string_desc_recycle(source);
}

// destination = source, consuming source when it is a temporary; returns the destination.
// A variable assigned an owning temporary of string_space (a function result, a
// concatenation) takes its text over here; every other case copies. May move string memory.
inline StringDesc* string_assign(StringDesc* destination, StringDesc* source) {
    if (destination != source && source->is_temp &&
        !(destination->is_fixed | destination->in_low_area | source->is_fixed |
          source->is_borrowed | source->in_low_area)) {
        string_take_over(string_list, destination, source); // no LowStringRecord to update
        return destination;
    }
    return string_assign_copy(destination, source);
}

// Short texts of string_space (up to 16 bytes) are handled as one or two 8-byte words at data
// and data + 8, whatever their length: a word may reach past the text only into later text,
// spare bytes or STRING_SPACE_PAD, and such bytes are stored back unchanged or land in a new
// string's spare bytes. Keeping to whole words at the same places also lets each load take its
// value straight from the store before it, as the typed command passes from CHR$ through
// concatenation and UCASE$ to the next key.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the short-text words keep a text's first byte in their low byte");
inline uint64_t string_load_word(const uint8_t* at) {
    uint64_t word;
    memcpy(&word, at, sizeof word);
    return word;
}
inline void string_store_word(uint8_t* at, uint64_t word) {
    memcpy(at, &word, sizeof word);
}
// All bits of the low n bytes of a word, for n from 1 to 8.
inline uint64_t string_byte_mask(int32_t n) {
    return ~0ull >> (64 - 8 * n);
}

// The top bit of every byte of word that is a letter a to z (97 to 122), nothing else.
inline uint64_t string_lower_letters(uint64_t word) {
    constexpr uint64_t EVERY_BYTE = 0x0101010101010101ull;
    constexpr uint64_t HIGH_BITS = 0x8080808080808080ull;
    uint64_t low7 = word & ~HIGH_BITS; // bytes above 127 are never letters; no carries below
    uint64_t from_a = low7 + (0x80 - 'a') * EVERY_BYTE;
    uint64_t past_z = low7 + (0x80 - 'z' - 1) * EVERY_BYTE;
    return from_a & ~past_z & ~word & HIGH_BITS;
}

// word with the letters a to z among its bytes picked by mask made A to Z: each letter's
// top-bit marker, shifted down to 32, is taken off that byte alone (a letter is at least 97,
// so nothing borrows).
inline uint64_t string_upper_word(uint64_t word, uint64_t mask = ~0ull) {
    return word - ((string_lower_letters(word) & mask) >> 2);
}

// a$ + b$: a or b itself when the other is empty, else a new temporary of both texts, after
// which every temporary argument is freed. May move string memory.
inline StringDesc* string_concat(StringDesc* a, StringDesc* b) {
    int32_t a_length = a->length;
    int32_t b_length = b->length;
    if (b_length == 0) return a;
    if (a_length == 0) return b;
    // The typed command growing by one key: a short text of string_space and one byte.
    if (b_length != 1 || a_length > 15 || !string_in_space(a)) return string_concat_copy(a, b);
    StringDesc* result = string_new(static_cast<uint32_t>(a_length + 1), 1);
    const uint8_t* from = a->data; // read after string_new, which may pack
    uint64_t byte = b->data[0];
    uint64_t head = string_load_word(from);
    if (a_length < 8) {
        string_store_word(result->data,
                          (head & string_byte_mask(a_length)) | byte << (8 * a_length));
    } else {
        uint64_t tail = string_load_word(from + 8);
        uint64_t kept = (1ull << (8 * (a_length - 8))) - 1; // a's bytes in the tail, 0 to 7
        tail = (tail & kept) | byte << (8 * (a_length - 8));
        string_store_word(result->data, head);
        string_store_word(result->data + 8, tail);
    }
    if (a->is_temp) string_free(a);
    if (b->is_temp && b != a) string_free(b);
    return result;
}

// UCASE$(s$): converted in place when s is an owning temporary; else s itself when it holds no
// letter a to z, or a converted copy.
inline StringDesc* string_ucase(StringDesc* s) {
    int32_t length = s->length;
    if (length == 0) return s;
    if (!string_owning_temp(s)) return string_ucase_copy(s);
    if (length > 16) {
        string_upper_in_place(s);
        return s;
    }
    uint8_t* text = s->data;
    uint64_t head = string_load_word(text);
    if (length <= 8) {
        string_store_word(text, string_upper_word(head, string_byte_mask(length)));
    } else {
        uint64_t tail = string_load_word(text + 8);
        string_store_word(text, string_upper_word(head));
        string_store_word(text + 8, string_upper_word(tail, string_byte_mask(length - 8)));
    }
    return s;
}

// CHR$(code): a new temporary holding the one byte code; error 5 outside 0 to 255.
inline StringDesc* string_chr(int32_t code) {
    if (code < 0 || code > 255) return string_chr_illegal();
    StringDesc* result = string_new(1, 1);
    result->data[0] = static_cast<uint8_t>(code);
    return result;
}

// a$ = b$: -1 when both hold the same bytes, else 0. Reads only.
inline int32_t string_equal(StringDesc* a, StringDesc* b) {
    int32_t length = a->length;
    if (length != b->length) return 0;
    // Short texts byte by byte: a library call would make the compiler assume every global
    // changed, and the program compares short words.
    if (length > 16) return memcmp(a->data, b->data, static_cast<size_t>(length)) == 0 ? -1 : 0;
    for (int32_t i = 0; i < length; ++i) {
        if (a->data[i] != b->data[i]) return 0;
    }
    return -1;
}

// a$ <> b$: the exact opposite of string_equal. Reads only.
inline int32_t string_not_equal(StringDesc* a, StringDesc* b) {
    return ~string_equal(a, b);
}

// ---------------------------------------------------------------------------------------------
// Number text and templates
// ---------------------------------------------------------------------------------------------

StringDesc* number_str_long(int32_t n);
StringDesc* number_str_byte(int32_t b);
void number_decompose_single(float x);
int32_t number_format_template(StringDesc* tmpl, float value, int32_t position, StringDesc* output);
int32_t number_template_run(StringDesc* tmpl, int32_t position, StringDesc* output);
// The PRINT USING statement for count numbers; prints through the text engine, with a line
// end when newline is 1. Does nothing while an error is pending.
void runtime_print_using(StringDesc* tmpl, const float* values, int32_t count, int newline);

// ---------------------------------------------------------------------------------------------
// Variable storage
// ---------------------------------------------------------------------------------------------

void runtime_pool_init(); // first block, 1,048,576 bytes
uint8_t* runtime_pool_alloc(uint32_t n);
void runtime_pool_restore(uint8_t* saved);
uint8_t* runtime_pool_top();
uint32_t runtime_check_index(uint32_t offset, uint32_t count);
LockRecord* runtime_lock_new();
void runtime_lock_release(LockRecord* lock);
void runtime_return_stack_grow();
void runtime_gosub_push(int32_t return_point); // GOSUB bookkeeping
int32_t runtime_return_pop(); // RETURN: the return point, or -1 after raising error 3
// Builds a one-dimensional string array of indices lower..upper from the pool.
ArrayDesc* runtime_string_array_new(int32_t lower, int32_t upper);
// The StringDesc of element index (already rounded), or null after raising error 9.
StringDesc* runtime_string_array_element(ArrayDesc* array, int32_t index);

// ---------------------------------------------------------------------------------------------
// Numeric helpers and the clock
// ---------------------------------------------------------------------------------------------

uint64_t runtime_clock_ms();  // process clock, ms since the process started
void runtime_clock_capture(); // start-up: reference values just after a second boundary
long double number_timer(double accuracy, int given);
int32_t number_round_single(float x);
int32_t number_round_double(double x);
int64_t number_round_extended(long double x);
