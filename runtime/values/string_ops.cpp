// string_ops.cpp - the BASIC string functions and operators over StringDesc values.
//
// Operations that return a descriptor consume their arguments: the result is an argument
// itself (changed in place only when it is an owning temporary, which nothing else can see) or
// a new temporary, and then every temporary argument is freed. INSTR and the comparisons only
// read. Any of the consuming operations may move string memory.
#include "runtime/values/values.h"

#include "runtime/frame/frame.h"

#include <cstring>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr uint8_t BLANK = 32; // the only character LTRIM$ and RTRIM$ remove

// Texts up to this long are copied, searched and compared with inline code; a library call
// costs more than the work on the short texts the program handles.
constexpr int32_t SHORT_TEXT = 16;

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// Every byte's upper-case form: a to z become A to Z, all other bytes stay.
struct UpperTable {
    uint8_t byte[256]; // indexed by the byte
};

static constexpr UpperTable make_upper_table() {
    UpperTable table{};
    for (int c = 0; c < 256; ++c)
        table.byte[c] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return table;
}

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

static constexpr UpperTable UPPER_TABLE = make_upper_table(); // UCASE$ of every byte

// ---------------------------------------------------------------------------------------------
// Functions: helpers
// ---------------------------------------------------------------------------------------------

static inline uint8_t upper_byte(uint8_t c) {
    return static_cast<uint8_t>(c - (static_cast<uint8_t>(c - 'a') < 26 ? 32 : 0));
}

static inline uint32_t load_half(const uint8_t* at) {
    uint32_t half;
    memcpy(&half, at, sizeof half);
    return half;
}

// Converts the letters a to z of n bytes to A to Z in place, a word at a time. The last word
// may overlap the one before; converting a byte twice changes nothing, and both overlapping
// words are read before either is written.
[[gnu::always_inline]] static inline void upper_in_place(uint8_t* text, int32_t n) {
    if (n >= 8) {
        uint64_t tail = string_upper_word(string_load_word(text + n - 8));
        for (int32_t i = 0; i + 8 <= n; i += 8) {
            uint64_t word = string_upper_word(string_load_word(text + i));
            memcpy(text + i, &word, sizeof word);
        }
        memcpy(text + n - 8, &tail, sizeof tail);
    } else if (n >= 4) {
        auto head = static_cast<uint32_t>(string_upper_word(load_half(text)));
        auto tail = static_cast<uint32_t>(string_upper_word(load_half(text + n - 4)));
        memcpy(text, &head, sizeof head);
        memcpy(text + n - 4, &tail, sizeof tail);
    } else {
        for (int32_t i = 0; i < n; ++i) text[i] = UPPER_TABLE.byte[text[i]];
    }
}

// True when any of n bytes is a letter a to z.
static bool has_lower(const uint8_t* text, int32_t n) {
    int32_t i = 0;
    uint64_t found = 0;
    for (; i + 8 <= n; i += 8) found |= string_lower_letters(string_load_word(text + i));
    for (; i < n; ++i) found |= upper_byte(text[i]) != text[i];
    return found != 0;
}

// Copies n bytes between texts that do not overlap; short copies are two possibly overlapping
// loads and stores instead of a library call.
static inline void copy_text(uint8_t* to, const uint8_t* from, int32_t n) {
    if (n > SHORT_TEXT) {
        memcpy(to, from, static_cast<size_t>(n));
    } else if (n >= 8) {
        uint64_t head = string_load_word(from);
        uint64_t tail = string_load_word(from + n - 8);
        memcpy(to, &head, 8);
        memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4) {
        uint32_t head;
        uint32_t tail;
        memcpy(&head, from, 4);
        memcpy(&tail, from + n - 4, 4);
        memcpy(to, &head, 4);
        memcpy(to + n - 4, &tail, 4);
    } else if (n > 0) {
        uint8_t first = from[0];
        uint8_t middle = from[n / 2];
        uint8_t last = from[n - 1];
        to[0] = first;
        to[n / 2] = middle;
        to[n - 1] = last;
    }
}

// True when n bytes at a and b are equal.
static inline bool same_text(const uint8_t* a, const uint8_t* b, int32_t n) {
    if (n > SHORT_TEXT) return memcmp(a, b, static_cast<size_t>(n)) == 0;
    for (int32_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// A new temporary holding length bytes of s from offset (0-based); s is freed if it is a
// temporary. The text is read after string_new, which may move it.
static StringDesc* cut_copy(StringDesc* s, int32_t offset, int32_t length) {
    StringDesc* result = string_new(static_cast<uint32_t>(length), 1);
    copy_text(result->data, s->data + offset, length);
    if (s->is_temp) string_free(s);
    return result;
}

// The cut of s from offset (0-based) with length bytes, following the shared rule: the argument
// itself when nothing is cut, in place for an owning temporary, else a copy.
static StringDesc* cut(StringDesc* s, int32_t offset, int32_t length) {
    if (offset == 0 && length == s->length) return s;
    if (!string_owning_temp(s)) return cut_copy(s, offset, length);
    s->data += offset;
    s->length = length;
    return s;
}

// ---------------------------------------------------------------------------------------------
// Functions: building
// ---------------------------------------------------------------------------------------------

StringDesc* string_concat_copy(StringDesc* a, StringDesc* b) {
    // Two non-negative 32-bit lengths always fit an unsigned sum; string_new refuses a sum that
    // a length field cannot hold.
    uint32_t length = static_cast<uint32_t>(a->length) + static_cast<uint32_t>(b->length);
    StringDesc* result = string_new(length, 1);
    copy_text(result->data, a->data, a->length);
    copy_text(result->data + a->length, b->data, b->length);
    if (a->is_temp) string_free(a);
    if (b->is_temp && b != a) string_free(b);
    return result;
}

StringDesc* string_spaces(int32_t n) {
    if (n < 0) n = 0;
    StringDesc* result = string_new(static_cast<uint32_t>(n), 1);
    if (n != 0) memset(result->data, BLANK, static_cast<size_t>(n));
    return result;
}

StringDesc* string_chr_illegal() {
    // The empty result lets the statement finish; the error is reported after it.
    StringDesc* result = string_new(0, 1);
    runtime_error(ERROR_ILLEGAL_CALL);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Functions: cutting, trimming and case
// ---------------------------------------------------------------------------------------------

StringDesc* string_left(StringDesc* s, int32_t n) {
    if (n > s->length) n = s->length;
    if (n < 0) n = 0;
    return cut(s, 0, n);
}

StringDesc* string_right(StringDesc* s, int32_t n) {
    if (n > s->length) n = s->length;
    if (n < 0) n = 0;
    return cut(s, s->length - n, n);
}

StringDesc* string_mid(StringDesc* s, int32_t start, int32_t n, int n_given) {
    // 64-bit arithmetic: start and n come from the program and may be extreme.
    int64_t from = start;
    int64_t count = n;
    if (n_given) {
        if (from < 1) {
            count += from - 1; // the part before position 1 is cut off the count
            from = 1;
        }
        if (count < 1 || from > s->length) {
            from = 1;
            count = 0;
        } else if (from + count > s->length) {
            count = s->length - from + 1;
        }
    } else {
        if (from < 1) from = 1;
        count = s->length - from + 1;
        if (count < 1) {
            from = 1;
            count = 0;
        }
    }
    return cut(s, static_cast<int32_t>(from - 1), static_cast<int32_t>(count));
}

StringDesc* string_ltrim(StringDesc* s) {
    if (s->length == 0 || s->data[0] != BLANK) return s;
    int32_t blanks = 0;
    while (blanks < s->length && s->data[blanks] == BLANK) ++blanks;
    return cut(s, blanks, s->length - blanks);
}

StringDesc* string_rtrim(StringDesc* s) {
    if (s->length == 0 || s->data[s->length - 1] != BLANK) return s;
    int32_t length = s->length;
    while (length > 0 && s->data[length - 1] == BLANK) --length;
    return cut(s, 0, length);
}

void string_upper_in_place(StringDesc* s) {
    upper_in_place(s->data, s->length);
}

StringDesc* string_ucase_copy(StringDesc* s) {
    int32_t n = s->length;
    if (n > 0 && n <= 16 && string_in_space(s)) {
        // Two words hold the whole text (see string_load_word); the bytes past it are masked.
        uint64_t head = string_load_word(s->data);
        uint64_t tail = string_load_word(s->data + 8);
        uint64_t head_mask = string_byte_mask(n < 8 ? n : 8);
        uint64_t tail_mask = n > 8 ? string_byte_mask(n - 8) : 0;
        uint64_t lower =
            (string_lower_letters(head) & head_mask) | (string_lower_letters(tail) & tail_mask);
        if (lower == 0) return s; // nothing to convert: even a variable comes back as is
        StringDesc* result = string_new(static_cast<uint32_t>(n), 1);
        string_store_word(result->data, string_upper_word(head, head_mask));
        string_store_word(result->data + 8, string_upper_word(tail, tail_mask));
        return result; // s is no temporary: one of string_space would be an owning one
    }
    // Nothing to convert: even a variable comes back as is.
    if (!has_lower(s->data, s->length)) return s;
    StringDesc* result = string_new(static_cast<uint32_t>(s->length), 1);
    copy_text(result->data, s->data, s->length);
    upper_in_place(result->data, result->length);
    if (s->is_temp) string_free(s);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Functions: searching (read only; the comparisons are inline in values.h)
// ---------------------------------------------------------------------------------------------

int32_t string_instr(int32_t start, StringDesc* s, StringDesc* find, int start_given) {
    if (!start_given) start = 1;
    if (s->length == 0) return 0;
    if (start < 1) {
        start = 1;
        if (find->length == 0) return 0;
    }
    if (start > s->length) return 0;
    if (find->length == 0) return start;
    if (static_cast<int64_t>(start) + find->length - 1 > s->length) return 0;
    const uint8_t* text = s->data;
    const uint8_t* last = text + (s->length - find->length); // last place find can begin
    const uint8_t* at = text + (start - 1);
    if (find->length >= 4 && find->length <= SHORT_TEXT && last - at < SHORT_TEXT) {
        // A short search of a short text: the first four bytes, compared as one word at every
        // place, settle nearly every place at once. Each place has find's length in text.
        uint32_t head = load_half(find->data);
        for (; at <= last; ++at) {
            if (load_half(at) == head && same_text(at + 4, find->data + 4, find->length - 4)) {
                return static_cast<int32_t>(at - text) + 1;
            }
        }
        return 0;
    }
    const uint8_t first = find->data[0];
    // Candidates come from a scan for the first byte; only they are compared in full.
    while (at <= last) {
        const uint8_t* hit = nullptr;
        if (last - at < SHORT_TEXT) {
            while (at <= last && *at != first) ++at;
            if (at <= last) hit = at;
        } else {
            hit = static_cast<const uint8_t*>(memchr(at, first, last - at + 1));
        }
        if (hit == nullptr) return 0;
        if (same_text(hit + 1, find->data + 1, find->length - 1)) {
            return static_cast<int32_t>(hit - text) + 1;
        }
        at = hit + 1;
    }
    return 0;
}
