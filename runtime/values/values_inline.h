// values_inline.h - the inline bodies of the string operations values.h declares, and the
// descriptor supply and word helpers they are built on.
//
// Included by values.h alone, after its declarations; a reader of the interface need not
// look here. Program thread only, like everything in values.h.
#pragma once

#include "runtime/values/values.h"

#include <cstdint>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// Descriptor supply, reached by the inline paths: recycled descriptors are popped from
// free_desc_stack, fresh ones handed out in order from desc_block.
extern StringDesc** free_desc_stack; // recycled descriptors
extern int32_t free_desc_count;      // descriptors on the stack
extern int32_t free_desc_capacity;   // room on the stack

// ---------------------------------------------------------------------------------------------
// The out-of-line halves (string_space.cpp, string_ops.cpp)
// ---------------------------------------------------------------------------------------------

// The out-of-line halves of the inline operations: the rare paths (a new descriptor block, a
// full stack or list, packing) and the release of owned text.
StringDesc* string_desc_get_fresh();             // next never-used descriptor (zero-filled)
void string_desc_recycle_grow(StringDesc* desc); // doubles the stack, then pushes desc
void string_temp_push_grow(StringDesc* desc);    // doubles temp_list, then pushes desc
StringDesc* string_new_slow(uint32_t length, int temporary); // may pack or grow string_space
StringDesc* string_temp_from_literal_slow(const char* text, int32_t length); // stack or list full
StringDesc* string_concat_copy(StringDesc* a, StringDesc* b);                // both non-empty
StringDesc* string_ucase_copy(StringDesc* s); // s is not an owning temporary
void string_upper_in_place(StringDesc* s);    // converts an owning temporary's text
// string_chr for a code outside 0 to 255: an empty temporary, and error 5.
StringDesc* string_chr_illegal();
// string_assign for every case but a take-over in string_space: a take-over in the low area
// (which must also rewrite the LowStringRecord) and every copy. May move string memory.
StringDesc* string_assign_copy(StringDesc* destination, StringDesc* source);
// Frees every temporary above mark (at least 1), popping temp_list down to it. May move string
// memory.
void string_cleanup_temps_from(int32_t mark);
// Gives back what desc owns (its list slot and text; a borrowed or fixed string owns none) and
// desc itself; desc must already be off temp_list (its slot emptied or above temp_count).
void string_release(StringDesc* desc);

// ---------------------------------------------------------------------------------------------
// Functions: predicates and the descriptor supply
// ---------------------------------------------------------------------------------------------

// True when s owns its text in string_space: not borrowed, not fixed, not in the low area.
inline bool string_in_space(const StringDesc* s) {
    return !(s->is_fixed | s->is_borrowed | s->in_low_area);
}

// True for an owning temporary: a temporary that owns its text in string_space, which nothing
// else can see, so operations may change it in place.
inline bool string_owning_temp(const StringDesc* s) {
    return s->is_temp && string_in_space(s);
}

// True when destination = source may take source's text over instead of copying it: source
// is another temporary that owns its text (not borrowed or fixed), destination is no
// fixed-length window, and both live in the same area.
inline bool string_can_take_over(const StringDesc* destination, const StringDesc* source) {
    return destination != source && source->is_temp &&
           !(destination->is_fixed | source->is_fixed | source->is_borrowed |
             (destination->in_low_area ^ source->in_low_area));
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

// ---------------------------------------------------------------------------------------------
// Functions: making, assigning and freeing
// ---------------------------------------------------------------------------------------------

// The slow path packs or grows string_space when it is too full.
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

// The temp_list top falls back over every empty slot (the sentinel stops it); text of
// string_space is given back inline, anything else by string_release.
inline void string_free(StringDesc* desc) {
    int32_t temp_slot = desc->temp_index;
    if (temp_slot != 0) {
        temp_list[temp_slot] = EMPTY_SLOT;
        int32_t count = temp_count;
        while (temp_list[count - 1] == EMPTY_SLOT) --count;
        temp_count = count;
    }
    if (string_in_space(desc)) {
        string_space_release(desc);
    } else {
        string_release(desc);
    }
}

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
        if (desc->is_borrowed) {
            temp_count = mark;
            string_desc_recycle(desc);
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

// A variable assigned an owning temporary of string_space (a function result, a
// concatenation) takes its text over here; string_assign_copy does the rest.
inline StringDesc* string_assign(StringDesc* destination, StringDesc* source) {
    if (string_can_take_over(destination, source) && !source->in_low_area) {
        string_take_over(string_list, destination, source); // no LowStringRecord to update
        return destination;
    }
    return string_assign_copy(destination, source);
}

// ---------------------------------------------------------------------------------------------
// Functions: the short-text words and the operations built on them
// ---------------------------------------------------------------------------------------------

// Short texts of string_space (up to 16 bytes) are handled as one or two 8-byte words at data
// and data + 8, whatever their length: a word may reach past the text only into later text,
// spare bytes or STRING_SPACE_PAD, and such bytes are stored back unchanged or land in a new
// string's spare bytes. Keeping to whole words at the same places also lets each load take its
// value straight from the store before it, as the typed command passes from CHR$ through
// concatenation and UCASE$ to the next key.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the short-text words keep a text's first byte in their low byte");
// The 8 bytes at at as one word, first byte lowest.
inline uint64_t string_load_word(const uint8_t* at) {
    uint64_t word;
    memcpy(&word, at, sizeof word);
    return word;
}
// Stores word's 8 bytes at at, lowest byte first.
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

inline StringDesc* string_chr(int32_t code) {
    if (code < 0 || code > 255) return string_chr_illegal();
    StringDesc* result = string_new(1, 1);
    result->data[0] = static_cast<uint8_t>(code);
    return result;
}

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

inline int32_t string_not_equal(StringDesc* a, StringDesc* b) {
    return ~string_equal(a, b);
}
