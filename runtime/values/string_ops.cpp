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

// ---------------------------------------------------------------------------------------------
// Functions: helpers
// ---------------------------------------------------------------------------------------------

static bool owning_temp(const StringDesc* s) {
    return s->is_temp && !s->is_fixed && !s->is_borrowed && !s->in_low_area;
}

static bool lower_letter(uint8_t c) {
    return c >= 'a' && c <= 'z';
}

// A new temporary holding length bytes of s from offset (0-based); s is freed if it is a
// temporary. The text is read after string_new, which may move it.
static StringDesc* cut_copy(StringDesc* s, int32_t offset, int32_t length) {
    StringDesc* result = string_new(static_cast<uint32_t>(length), 1);
    if (length != 0) memcpy(result->data, s->data + offset, static_cast<size_t>(length));
    if (s->is_temp) string_free(s);
    return result;
}

// The cut of s from offset (0-based) with length bytes, following the shared rule: the argument
// itself when nothing is cut, in place for an owning temporary, else a copy.
static StringDesc* cut(StringDesc* s, int32_t offset, int32_t length) {
    if (offset == 0 && length == s->length) return s;
    if (!owning_temp(s)) return cut_copy(s, offset, length);
    s->data += offset;
    s->length = length;
    return s;
}

// ---------------------------------------------------------------------------------------------
// Functions: building
// ---------------------------------------------------------------------------------------------

StringDesc* string_concat(StringDesc* a, StringDesc* b) {
    if (b->length == 0) return a;
    if (a->length == 0) return b;
    // Two non-negative 32-bit lengths always fit an unsigned sum; string_new refuses a sum that
    // a length field cannot hold.
    uint32_t length = static_cast<uint32_t>(a->length) + static_cast<uint32_t>(b->length);
    StringDesc* result = string_new(length, 1);
    memcpy(result->data, a->data, static_cast<size_t>(a->length));
    memcpy(result->data + a->length, b->data, static_cast<size_t>(b->length));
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

StringDesc* string_chr(int32_t code) {
    if (code < 0 || code > 255) {
        // The empty result lets the statement finish; the error is reported after it.
        StringDesc* result = string_new(0, 1);
        runtime_error(5);
        return result;
    }
    StringDesc* result = string_new(1, 1);
    result->data[0] = static_cast<uint8_t>(code);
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

StringDesc* string_ucase(StringDesc* s) {
    if (s->length == 0) return s;
    StringDesc* result = s;
    if (!owning_temp(s)) {
        const uint8_t* text = s->data;
        int32_t i = 0;
        while (i < s->length && !lower_letter(text[i])) ++i;
        if (i == s->length) return s; // nothing to convert: even a variable comes back as is
        result = string_new(static_cast<uint32_t>(s->length), 1);
        memcpy(result->data, s->data, static_cast<size_t>(s->length));
    }
    for (int32_t i = 0; i < result->length; ++i) {
        if (lower_letter(result->data[i])) result->data[i] -= 32;
    }
    if (result != s && s->is_temp) string_free(s);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Functions: searching and comparing (read only)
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
    // Candidates come from a scan for the first byte; only they are compared in full.
    while (at <= last) {
        auto* hit = static_cast<const uint8_t*>(memchr(at, find->data[0], last - at + 1));
        if (hit == nullptr) return 0;
        if (memcmp(hit + 1, find->data + 1, static_cast<size_t>(find->length - 1)) == 0) {
            return static_cast<int32_t>(hit - text) + 1;
        }
        at = hit + 1;
    }
    return 0;
}

int32_t string_equal(StringDesc* a, StringDesc* b) {
    if (a->length != b->length) return 0;
    if (a->length == 0) return -1;
    return memcmp(a->data, b->data, static_cast<size_t>(a->length)) == 0 ? -1 : 0;
}

int32_t string_not_equal(StringDesc* a, StringDesc* b) {
    return ~string_equal(a, b);
}
