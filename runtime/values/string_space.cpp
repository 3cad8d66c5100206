// string_space.cpp - string descriptors, the packed string space, the low area and temporaries.
//
// Invariant kept by every function here: the live entries of string_list, in slot order, have
// non-decreasing data addresses and each text ends at or below the next entry's data (only
// zero-length texts may share an address). Packing and in-place growth rely on it.
#include "runtime/values/values.h"

#include "runtime/frame/frame.h"

#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int32_t FREE_DESC_STACK_INITIAL = 65536; // first capacity of the recycled stack

// Out-of-memory numbers of this area, each a critical error.
constexpr int32_t ERROR_DESC_STACK = 508;
constexpr int32_t ERROR_LOW_LIST = 509;
constexpr int32_t ERROR_STRING_LIST = 510;
constexpr int32_t ERROR_TEMP_LIST = 511;
constexpr int32_t ERROR_STRING_SPACE = 512;
constexpr int32_t ERROR_LOW_AREA = 513;
constexpr int32_t ERROR_LOW_RECORD = 514;
// No number is defined for a failed descriptor block; it is out of memory like the rest.
constexpr int32_t ERROR_DESC_BLOCK = 515;

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// One of the two text areas seen through the same operations: string_space with string_list,
// or the low segment with low_string_list. The fields point at the area's globals.
struct StringArea {
    StringDesc*** list; // the area's slot array
    int32_t* top;       // slots in use
    int32_t* capacity;  // highest fillable slot
    int32_t list_error; // critical error when the list cannot grow
    bool low;           // true for the low segment
};

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

StringDesc* empty_string = nullptr;     // permanent empty string, made by start-up
StringDesc* blank_string = nullptr;     // permanent one-blank string, made by start-up
uint8_t* string_space = nullptr;        // packed text block; moves when it grows
uint32_t string_space_size = 0;         // bytes in string_space
uint32_t string_space_used = 0;         // offset at which the next text is placed
StringDesc** string_list = nullptr;     // descriptors owning string_space text, by slot
int32_t string_list_top = 0;            // slots in use (highest used + 1)
int32_t string_list_capacity = 0;       // highest slot index that may be filled
StringDesc** low_string_list = nullptr; // descriptors owning low-segment text, by slot
int32_t low_string_list_top = 0;        // slots in use
int32_t low_string_list_capacity = 0;   // highest slot index that may be filled
uint32_t low_area_used = 0;             // next text offset in the low segment
uint32_t low_record_top = 0;            // offset of the lowest LowStringRecord
StringDesc** temp_list = nullptr;       // temporaries in creation order; slot 0 is a sentinel
int32_t temp_count = 1;                 // top of temp_list; never below 1
int32_t temp_list_capacity = 0;         // highest slot index that may be filled

StringDesc** free_desc_stack = nullptr;  // recycled descriptors
int32_t free_desc_count = 0;             // descriptors on the stack
int32_t free_desc_capacity = 0;          // room on the stack
static StringDesc* desc_block = nullptr; // current block of fresh descriptors
static int32_t desc_block_used = 0;      // descriptors handed out from desc_block
// Every block ever allocated, so that no block is lost when a new one starts; blocks are
// never returned.
static StringDesc** desc_blocks = nullptr;
static int32_t desc_block_count = 0; // blocks in desc_blocks (its capacity grows by doubling)

// The two areas as the assignment and list code see them.
static const StringArea SPACE_AREA = {&string_list, &string_list_top, &string_list_capacity,
                                      ERROR_STRING_LIST, false};
static const StringArea LOW_AREA = {&low_string_list, &low_string_list_top,
                                    &low_string_list_capacity, ERROR_LOW_LIST, true};

// ---------------------------------------------------------------------------------------------
// Functions: helpers
// ---------------------------------------------------------------------------------------------

// Copies n bytes that may overlap; a zero count touches neither address (either may be null).
static void move_bytes(uint8_t* to, const uint8_t* from, size_t n) {
    if (n != 0 && to != from) memmove(to, from, n);
}

// Allocates count zero-filled pointer slots, or null.
static StringDesc** slots_alloc(size_t count) {
    return static_cast<StringDesc**>(calloc(count, sizeof(StringDesc*)));
}

// Grows a slot array to count slots; the new slots are zero. Null on failure (old kept).
static StringDesc** slots_grow(StringDesc** slots, size_t old_count, size_t count) {
    auto* grown = static_cast<StringDesc**>(realloc(slots, count * sizeof(StringDesc*)));
    if (grown != nullptr) memset(grown + old_count, 0, (count - old_count) * sizeof(StringDesc*));
    return grown;
}

static const StringArea& area_of(const StringDesc* desc) {
    return desc->in_low_area ? LOW_AREA : SPACE_AREA;
}

// Start of the area's text and the offsets that bound it.
static uint8_t* area_base(const StringArea& area) {
    return area.low ? low_segment() : string_space;
}
static uint32_t area_end(const StringArea& area) {
    return area.low ? low_record_top : string_space_size;
}
static uint32_t* area_used(const StringArea& area) {
    return area.low ? &low_area_used : &string_space_used;
}

// Offset of a string's end inside its area.
static uint64_t text_end(const StringArea& area, const StringDesc* desc, uint32_t length) {
    return static_cast<uint64_t>(desc->data - area_base(area)) + length;
}

// Removes EMPTY_SLOT entries from an area's list, keeping order, and doubles its capacity when
// the live entries fill half of it or more. Does not move text.
[[gnu::noinline, gnu::cold]] static void area_list_compact(const StringArea& area) {
    StringDesc** list = *area.list;
    int32_t live = 0;
    for (int32_t i = 0; i < *area.top; ++i) {
        if (list[i] == EMPTY_SLOT) continue;
        list[live] = list[i];
        list[live]->list_index = live;
        ++live;
    }
    *area.top = live;
    if (live < *area.capacity / 2.0) return;
    int64_t capacity = static_cast<int64_t>(*area.capacity) * 2;
    StringDesc** grown =
        capacity < INT32_MAX ? slots_grow(list, *area.capacity + 1, capacity + 1) : nullptr;
    if (grown == nullptr) {
        runtime_error(area.list_error);
        return;
    }
    *area.list = grown;
    *area.capacity = static_cast<int32_t>(capacity);
}

// Puts desc into the area's next slot, compacting or growing the list first when it is full.
static inline void area_list_append(const StringArea& area, StringDesc* desc) {
    if (*area.capacity < *area.top) area_list_compact(area);
    desc->list_index = *area.top;
    (*area.list)[*area.top] = desc;
    ++*area.top;
}

// Doubles temp_list. Kept out of line so that the common push stays small enough to inline.
[[gnu::noinline, gnu::cold]] static bool temp_list_grow() {
    int64_t capacity = static_cast<int64_t>(temp_list_capacity) * 2;
    StringDesc** grown = capacity < INT32_MAX
                             ? slots_grow(temp_list, temp_list_capacity + 1, capacity + 1)
                             : nullptr;
    if (grown == nullptr) {
        runtime_error(ERROR_TEMP_LIST);
        return false;
    }
    temp_list = grown;
    temp_list_capacity = static_cast<int32_t>(capacity);
    return true;
}

void string_temp_push_grow(StringDesc* desc) {
    if (temp_list_grow()) string_temp_push(desc);
}

// Writes a low-area string's length and text offset into its LowStringRecord, if it has one.
static void low_record_write(const StringDesc* desc) {
    if (desc->low_record == nullptr) return;
    auto offset = static_cast<uint32_t>(desc->data - low_segment());
    desc->low_record[0] = static_cast<uint8_t>(desc->length);
    desc->low_record[1] = static_cast<uint8_t>(desc->length >> 8);
    desc->low_record[2] = static_cast<uint8_t>(offset);
    desc->low_record[3] = static_cast<uint8_t>(offset >> 8);
}

// Makes room for extra more bytes in the destination's area (may pack or grow string_space).
static void area_make_room(const StringArea& area, uint32_t extra) {
    if (area.low) {
        if (static_cast<uint64_t>(low_area_used) + extra > low_record_top) low_area_compact(extra);
    } else if (static_cast<uint64_t>(string_space_used) + extra > string_space_size) {
        string_space_compact(extra);
    }
}

// ---------------------------------------------------------------------------------------------
// Functions: set-up and descriptors
// ---------------------------------------------------------------------------------------------

void string_init() {
    if (string_space != nullptr) return; // start-up and tests may both ask; one set of stores
    desc_blocks = slots_alloc(1);
    desc_block = static_cast<StringDesc*>(calloc(DESC_BLOCK_SIZE, sizeof(StringDesc)));
    desc_blocks[0] = desc_block;
    desc_block_count = 1;
    desc_block_used = 0;
    free_desc_stack = slots_alloc(FREE_DESC_STACK_INITIAL);
    free_desc_capacity = FREE_DESC_STACK_INITIAL;
    free_desc_count = 0;
    string_list = slots_alloc(STRING_LIST_INITIAL + 1);
    string_list_capacity = STRING_LIST_INITIAL;
    string_list_top = 0;
    low_string_list = slots_alloc(STRING_LIST_INITIAL + 1);
    low_string_list_capacity = STRING_LIST_INITIAL;
    low_string_list_top = 0;
    temp_list = slots_alloc(STRING_LIST_INITIAL + 1);
    temp_list_capacity = STRING_LIST_INITIAL;
    temp_count = 1;
    string_space = static_cast<uint8_t*>(malloc(STRING_SPACE_INITIAL + STRING_SPACE_PAD));
    string_space_size = STRING_SPACE_INITIAL;
    string_space_used = 0;
    low_area_used = LOW_AREA_START;
    low_record_top = LOW_SEGMENT_SIZE;
    if (desc_blocks == nullptr || desc_block == nullptr || free_desc_stack == nullptr ||
        string_list == nullptr || low_string_list == nullptr || temp_list == nullptr ||
        string_space == nullptr) {
        runtime_error(ERROR_STRING_SPACE);
    }
}

void string_low_reserve_top(uint32_t bytes) {
    low_record_top -= bytes;
    memset(low_segment() + low_record_top, 0, bytes);
}

uint8_t* low_segment() {
    return conventional_memory + LOW_SEGMENT_OFFSET;
}

// Starts a new block of fresh descriptors; null after raising the error when memory is out.
[[gnu::noinline, gnu::cold]] static StringDesc* desc_block_next() {
    // desc_block_count is a power of two exactly when the block list is full.
    bool full = (desc_block_count & (desc_block_count - 1)) == 0;
    StringDesc** blocks =
        full ? slots_grow(desc_blocks, desc_block_count, desc_block_count * 2) : desc_blocks;
    auto* block = static_cast<StringDesc*>(calloc(DESC_BLOCK_SIZE, sizeof(StringDesc)));
    if (blocks == nullptr || block == nullptr) {
        runtime_error(ERROR_DESC_BLOCK);
        return nullptr;
    }
    desc_blocks = blocks;
    desc_blocks[desc_block_count++] = block;
    desc_block = block;
    desc_block_used = 1;
    return block;
}

// Fresh descriptors are zero from the block's allocation and have never been handed out.
StringDesc* string_desc_get_fresh() {
    if (desc_block_used == DESC_BLOCK_SIZE) return desc_block_next();
    return &desc_block[desc_block_used++];
}

// Doubles the recycled stack; false after raising the error when memory is out.
[[gnu::noinline, gnu::cold]] static bool free_desc_stack_grow() {
    int64_t capacity = static_cast<int64_t>(free_desc_capacity) * 2;
    StringDesc** grown =
        capacity < INT32_MAX ? slots_grow(free_desc_stack, free_desc_capacity, capacity) : nullptr;
    if (grown == nullptr) {
        runtime_error(ERROR_DESC_STACK);
        return false;
    }
    free_desc_stack = grown;
    free_desc_capacity = static_cast<int32_t>(capacity);
    return true;
}

void string_desc_recycle_grow(StringDesc* desc) {
    if (free_desc_stack_grow()) free_desc_stack[free_desc_count++] = desc;
}

// ---------------------------------------------------------------------------------------------
// Functions: making strings
// ---------------------------------------------------------------------------------------------

// string_new in full: packs or grows string_space, or compacts string_list, when they are full.
StringDesc* string_new_slow(uint32_t length, int temporary) {
    uint64_t needed = static_cast<uint64_t>(length) + STRING_SLACK;
    if (needed > INT32_MAX) {
        runtime_error(ERROR_STRING_SPACE); // a length field cannot describe it
        return nullptr;
    }
    if (string_space_size < string_space_used + needed) {
        string_space_compact(static_cast<uint32_t>(needed));
    }
    StringDesc* desc = string_desc_get();
    desc->length = static_cast<int32_t>(length);
    desc->data = string_space + string_space_used;
    string_space_used += static_cast<uint32_t>(needed);
    area_list_append(SPACE_AREA, desc);
    if (temporary) string_temp_push(desc);
    return desc;
}

StringDesc* string_new_low(uint32_t length, int temporary) {
    if (static_cast<uint64_t>(low_area_used) + length > low_record_top) low_area_compact(length);
    StringDesc* desc = string_desc_get();
    desc->length = static_cast<int32_t>(length);
    desc->data = low_segment() + low_area_used;
    low_area_used += length;
    desc->in_low_area = 1;
    area_list_append(LOW_AREA, desc);
    if (temporary) {
        string_temp_push(desc);
        return desc;
    }
    if (low_record_top < 4 || low_record_top - 4 < low_area_used) {
        runtime_error(ERROR_LOW_RECORD);
        return desc;
    }
    low_record_top -= 4;
    desc->low_record = low_segment() + low_record_top;
    desc->low_record_offset = static_cast<uint16_t>(low_record_top);
    low_record_write(desc);
    return desc;
}

// string_temp_from_literal in full, for when the descriptor stack is empty or temp_list full.
StringDesc* string_temp_from_literal_slow(const char* text, int32_t length) {
    StringDesc* desc = string_desc_get();
    desc->data = reinterpret_cast<uint8_t*>(const_cast<char*>(text));
    desc->length = length < 0 ? 0 : length;
    desc->is_borrowed = 1;
    string_temp_push(desc);
    return desc;
}

StringDesc* string_temp_from_cstr(const char* text) {
    size_t length = text == nullptr ? 0 : strlen(text);
    return string_temp_from_literal(text, static_cast<int32_t>(length));
}

StringDesc* string_mark_temp(StringDesc* desc) {
    if (!desc->is_temp) string_temp_push(desc); // a second slot would free it twice
    return desc;
}

// ---------------------------------------------------------------------------------------------
// Functions: freeing
// ---------------------------------------------------------------------------------------------

// The one place that decides what a string owns: a borrowed or fixed string only its
// descriptor, a low-area string its slot of low_string_list, any other its text in
// string_space.
void string_release(StringDesc* desc) {
    if (desc->is_fixed | desc->is_borrowed) {
        // nothing owned: only the descriptor goes back
    } else if (desc->in_low_area) {
        low_string_list[desc->list_index] = EMPTY_SLOT;
        if (desc->list_index == low_string_list_top - 1) --low_string_list_top;
    } else {
        string_space_release(desc);
        return;
    }
    string_desc_recycle(desc);
}

void string_cleanup_temps_from(int32_t mark) {
    int32_t count = temp_count;
    while (count > mark) {
        StringDesc* desc = temp_list[--count];
        if (desc == EMPTY_SLOT || desc == nullptr) continue;
        // Lowering temp_count past the slot takes desc off temp_list (string_free's temp_list
        // step is for slots below the top).
        temp_count = count;
        string_release(desc);
    }
    temp_count = count;
}

// ---------------------------------------------------------------------------------------------
// Functions: assignment
// ---------------------------------------------------------------------------------------------

// Moves the destination to the top of its area with room for length bytes and copies the
// source there. Packing may move the source, so its data is read afterwards.
static void assign_relocate(const StringArea& area, StringDesc* destination,
                            const StringDesc* source, int32_t length) {
    (*area.list)[destination->list_index] = EMPTY_SLOT;
    area_make_room(area, static_cast<uint32_t>(length));
    area_list_append(area, destination);
    uint32_t* used = area_used(area);
    destination->data = area_base(area) + *used;
    destination->length = length;
    *used += static_cast<uint32_t>(length);
    move_bytes(destination->data, source->data, static_cast<size_t>(length));
}

// Grows the destination in place when the text behind it allows, else relocates it.
static void assign_grow(const StringArea& area, StringDesc* destination, StringDesc* source) {
    int32_t length = source->length;
    StringDesc** list = *area.list;
    int32_t next = destination->list_index + 1;
    // The source, when it is a dying temporary of this list, does not count as in the way.
    while (next < *area.top &&
           (list[next] == EMPTY_SLOT || (list[next] == source && source->is_temp))) {
        ++next;
    }
    bool past_end = text_end(area, destination, length) > area_end(area);
    if (next < *area.top) {
        if (list[next]->data < destination->data + length) {
            assign_relocate(area, destination, source, length);
            return;
        }
        move_bytes(destination->data, source->data, static_cast<size_t>(length));
        destination->length = length;
        return;
    }
    if (past_end) {
        // Decided before the top is lowered: a skipped source must stay in the list while
        // relocation may pack or grow the space, or its text would be neither moved nor rebased.
        assign_relocate(area, destination, source, length);
        return;
    }
    *area.top = destination->list_index + 1;
    move_bytes(destination->data, source->data, static_cast<size_t>(length));
    destination->length = length;
    *area_used(area) = static_cast<uint32_t>(text_end(area, destination, length));
}

// Copies into a fixed-length window, padding with blanks; the window's length never changes.
static void assign_fixed(StringDesc* destination, const StringDesc* source) {
    int32_t n = source->length < destination->length ? source->length : destination->length;
    move_bytes(destination->data, source->data, static_cast<size_t>(n));
    if (destination->length > n) memset(destination->data + n, ' ', destination->length - n);
}

// May move string memory (relocation packs or grows the destination's area). The inline
// string_assign has already taken over an owning temporary of string_space.
StringDesc* string_assign_copy(StringDesc* destination, StringDesc* source) {
    if (destination == source) return destination; // a string assigned to itself is unchanged
    if (string_can_take_over(destination, source)) {
        string_take_over(destination->in_low_area ? low_string_list : string_list, destination,
                         source);
        low_record_write(destination);
        return destination;
    }
    const StringArea& area = area_of(destination);
    if (destination->is_fixed) {
        assign_fixed(destination, source);
    } else if (source->length <= destination->length) {
        move_bytes(destination->data, source->data, static_cast<size_t>(source->length));
        destination->length = source->length;
    } else if (destination->list_index == *area.top - 1) {
        if (text_end(area, destination, source->length) > area_end(area)) {
            assign_relocate(area, destination, source, source->length);
        } else {
            move_bytes(destination->data, source->data, static_cast<size_t>(source->length));
            destination->length = source->length;
            *area_used(area) = static_cast<uint32_t>(text_end(area, destination, source->length));
        }
    } else {
        assign_grow(area, destination, source);
    }
    if (source->is_temp) string_free(source);
    low_record_write(destination);
    return destination;
}

// ---------------------------------------------------------------------------------------------
// Functions: packing
// ---------------------------------------------------------------------------------------------

// Moves the block to a new allocation of size bytes and rebases every live entry.
static bool string_space_regrow(uint64_t size) {
    if (size > UINT32_MAX) return false;
    auto* block = static_cast<uint8_t*>(malloc(size + STRING_SPACE_PAD));
    if (block == nullptr) return false;
    move_bytes(block, string_space, string_space_used);
    for (int32_t i = 0; i < string_list_top; ++i) {
        StringDesc* desc = string_list[i];
        if (desc != EMPTY_SLOT) desc->data = block + (desc->data - string_space);
    }
    free(string_space);
    string_space = block;
    string_space_size = static_cast<uint32_t>(size);
    return true;
}

// May move string memory: packs live text down, then grows the block when it stays too full.
void string_space_compact(uint32_t extra) {
    if (string_list_top > 0) {
        uint8_t* cursor = string_space;
        string_space_used = 0;
        for (int32_t i = 0; i < string_list_top; ++i) {
            StringDesc* desc = string_list[i];
            if (desc == EMPTY_SLOT) continue;
            // Small gaps stay: moving a nearly packed space byte by byte gains nothing.
            if (desc->data - cursor > STRING_SLACK) {
                move_bytes(cursor, desc->data, static_cast<size_t>(desc->length));
                desc->data = cursor;
            }
            cursor = desc->data + desc->length;
            string_space_used = static_cast<uint32_t>(cursor - string_space);
        }
    }
    uint64_t wanted = static_cast<uint64_t>(extra) + 2ull * string_space_used + STRING_SLACK;
    if (wanted < string_space_size) return;
    if (!string_space_regrow(static_cast<uint64_t>(extra) + 2ull * string_space_size)) {
        runtime_error(ERROR_STRING_SPACE);
    }
}

// Moves low-area text down to close every gap; the area cannot grow.
void low_area_compact(uint32_t extra) {
    low_area_used = LOW_AREA_START;
    for (int32_t i = 0; i < low_string_list_top; ++i) {
        StringDesc* desc = low_string_list[i];
        if (desc == EMPTY_SLOT) continue;
        uint8_t* to = low_segment() + low_area_used;
        move_bytes(to, desc->data, static_cast<size_t>(desc->length));
        desc->data = to;
        low_record_write(desc);
        low_area_used += static_cast<uint32_t>(desc->length);
    }
    if (static_cast<uint64_t>(low_area_used) + extra > low_record_top) {
        runtime_error(ERROR_LOW_AREA);
    }
}
