// number_text.cpp - STR$ forms of integers and the decimal decomposition of single values.
#include "runtime/values/values.h"

#include "runtime/frame/frame.h"

#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int32_t STR_LONG_ROOM = 11;     // a sign and ten digits
constexpr int32_t STR_BYTE_ROOM = 4;      // a blank and three digits
constexpr int32_t DECOMPOSE_BUFFER = 320; // sign, digits, point, "E", sign and exponent
constexpr int32_t ERROR_ILLEGAL_CALL = 5;

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

DecimalForm decimal_form; // the value the template engine lays out next

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Makes a temporary of room characters and fills it from text, which holds length <= room.
static StringDesc* short_text(const char* text, int32_t length, int32_t room) {
    StringDesc* s = string_new(static_cast<uint32_t>(room), 1);
    memcpy(s->data, text, static_cast<size_t>(length));
    s->length = length;
    return s;
}

StringDesc* number_str_long(int32_t n) {
    char text[STR_LONG_ROOM + 1];
    int length = snprintf(text, sizeof text, "% i", n);
    return short_text(text, length, STR_LONG_ROOM);
}

StringDesc* number_str_byte(int32_t b) {
    char text[STR_BYTE_ROOM + 1];
    int length = snprintf(text, sizeof text, " %u", static_cast<unsigned>(b & 0xFF));
    return short_text(text, length, STR_BYTE_ROOM);
}

// Reads the exponent after the "E" of a printed number into *out. False when the text after
// the letter is not an optional sign followed by at least one digit and nothing else.
static bool read_exponent(const char* p, int32_t* out) {
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    } else if (*p == '+') {
        ++p;
    }
    if (*p < '0' || *p > '9') return false;
    int32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (value < 100000) value = value * 10 + (*p - '0'); // far beyond any double's
    }
    if (*p != '\0') return false;
    *out = negative ? -value : value;
    return true;
}

// Parses the "% .255E" text into decimal_form. False when the text has another shape (the
// forms printed for infinities and not-a-numbers).
static bool parse_scientific(const char* text) {
    DecimalForm& f = decimal_form;
    f.negative = text[0] == '-' ? 1 : 0;
    f.count = 0;
    f.exponent = 0;
    const char* p = text + 1;
    if (*p < '0' || *p > '9') return false;
    f.digits[f.count++] = *p++;
    if (*p != '.') return false;
    for (++p; *p >= '0' && *p <= '9'; ++p) {
        if (f.count == static_cast<int32_t>(sizeof f.digits)) return false;
        f.digits[f.count++] = *p;
        f.exponent--;
    }
    if (*p != 'E' && *p != 'e') return false;
    int32_t printed = 0;
    if (!read_exponent(p + 1, &printed)) return false;
    f.exponent += printed;
    return true;
}

void number_decompose_single(float x) {
    char text[DECOMPOSE_BUFFER];
    snprintf(text, sizeof text, "% .255E", static_cast<double>(x));
    if (!parse_scientific(text)) runtime_error(ERROR_ILLEGAL_CALL);
}
