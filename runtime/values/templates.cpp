// templates.cpp - PRINT USING: lays numbers out in the numeric fields of a format template.
//
// A template holds numeric fields ("##.##", "+#,###", "**$##.##", "#.##^^^^" ...) and the
// literal text around them. Each call places one value in the next field and copies the
// literals up to the field after it, so a statement of several values walks the template
// from call to call; the position a call returns is where the next one starts.
#include "runtime/values/values.h"

#include "runtime/frame/frame.h"

#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr size_t FIELD_TEXT_INITIAL = 256; // first size of the field text buffer
constexpr int32_t DIGITS_ROOM = static_cast<int32_t>(sizeof(DecimalForm::digits));

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// One numeric field of a template, as the scan found it and as the layout adjusts it.
struct FieldDesc {
    int32_t leading_sign;    // the field starts with "+"
    int32_t star_fill;       // "**": fill with "*" instead of blanks
    int32_t dollar;          // "$$" or "**$": a "$" just before the digits
    int32_t integer_places;  // positions before the point
    int32_t comma;           // thousands separators
    int32_t point;           // the field has a "."
    int32_t fraction_places; // "#" after the point
    int32_t exponent_digits; // 0, 2 for "^^^^", 3 for "^^^^^" (widened on overflow)
    int32_t trailing_plus;   // the field ends with "+"
    int32_t trailing_minus;  // the field ends with "-"
    int32_t integer_width;   // with commas: integer positions including the commas
    int32_t sign_position;   // 0 none, 1 a "-" or blank, 2 a "0"
    int32_t zero_lead;       // a "0" before the point
    int32_t overflow;        // the value does not fit: "%" first
};

// The text of one field as it is built, before it is appended to the output.
struct FieldText {
    char* data;      // heap buffer, grown on demand
    size_t length;   // characters built
    size_t capacity; // bytes in data
};

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// One-character string through which literal characters reach the output; made on the first
// call and kept for the whole run.
static StringDesc* template_scratch;

// The text of the field being laid out; reused by every call (program thread only).
static FieldText field_text;

// Digits of decimal_form taken by the field being laid out; those from here on are unused.
static int32_t digits_used;

// The current field's value has been rounded once already, so it is not rounded again.
static bool field_rounded;

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Appends one character to field_text, growing it when full (a field may be as wide as its
// template, which has no length limit).
static void emit(char c) {
    if (field_text.length == field_text.capacity) {
        size_t capacity = field_text.capacity == 0 ? FIELD_TEXT_INITIAL : field_text.capacity * 2;
        char* data = static_cast<char*>(realloc(field_text.data, capacity));
        if (data == nullptr) {
            runtime_error(CRITICAL_OUT_OF_MEMORY);
            return;
        }
        field_text.data = data;
        field_text.capacity = capacity;
    }
    field_text.data[field_text.length++] = c;
}

static void emit_repeat(char c, int32_t times) {
    for (int32_t i = 0; i < times; i++) emit(c);
}

// The next digit of the value, or "0" once its digits have run out.
static char next_digit() {
    int32_t i = digits_used++;
    return i < decimal_form.count ? decimal_form.digits[i] : '0';
}

// True when the n characters at t[i..] are all c (the caller knows they exist).
static bool run_of(const uint8_t* t, int32_t i, int32_t n, uint8_t c) {
    for (int32_t k = 0; k < n; k++) {
        if (t[i + k] != c) return false;
    }
    return true;
}

// Tries the rules that start a field ("**$", "**", "$$"): true when one applied.
static bool scan_field_start(const uint8_t* t, int32_t i, int32_t remaining, FieldDesc* f,
                             int32_t* step) {
    if (remaining >= 3 && t[i] == '*' && t[i + 1] == '*' && t[i + 2] == '$') {
        f->star_fill = f->dollar = 1;
        f->integer_places = 2;
        *step = 3;
    } else if (remaining >= 2 && t[i] == '*' && t[i + 1] == '*') {
        f->star_fill = 1;
        f->integer_places = 2;
        *step = 2;
    } else if (remaining >= 2 && t[i] == '$' && t[i + 1] == '$') {
        f->dollar = 1;
        f->integer_places = 1;
        *step = 2;
    } else {
        return false;
    }
    return true;
}

// Scans the template from position for a numeric field and describes it in *f. *end is the
// position just after the field. True when it is a numeric field: it got past its start
// (state 2 or more) and has at least one digit place. The states: 0 nothing yet, 1 a leading
// "+", 2 integer places, 3 after the point, 4 after the exponent marks.
static bool scan_field(const uint8_t* t, int32_t length, int32_t position, FieldDesc* f,
                       int32_t* end) {
    *f = FieldDesc{};
    int32_t state = 0;
    int32_t i = position;
    while (i < length) {
        int32_t remaining = length - i;
        uint8_t c = t[i];
        int32_t step = 1;
        if (state >= 2 && (c == '+' || c == '-')) {
            (c == '+' ? f->trailing_plus : f->trailing_minus) = 1;
            i++;
            break;
        }
        if ((state == 2 || state == 3) && remaining >= 5 && run_of(t, i, 5, '^')) {
            f->exponent_digits = 3;
            state = 4;
            step = 5;
        } else if ((state == 2 || state == 3) && remaining >= 4 && run_of(t, i, 4, '^')) {
            f->exponent_digits = 2;
            state = 4;
            step = 4;
        } else if (state == 3 && c == '#') {
            f->fraction_places++;
        } else if (state == 2 && c == ',') {
            f->comma = 1;
            f->integer_places++;
        } else if (state <= 2 && c == '#') {
            f->integer_places++;
            state = 2;
        } else if (state <= 2 && c == '.') {
            f->point = 1;
            state = 3;
        } else if (state <= 1 && scan_field_start(t, i, remaining, f, &step)) {
            state = 2;
        } else if (state == 0 && c == '+') {
            f->leading_sign = 1;
            state = 1;
        } else {
            break;
        }
        i += step;
    }
    *end = i;
    return state >= 2 && f->integer_places + f->fraction_places > 0;
}

// True when a string field ("&", "!", or "\" blanks "\") starts at position.
static bool string_field_at(const uint8_t* t, int32_t length, int32_t position) {
    uint8_t c = t[position];
    if (c == '&' || c == '!') return true;
    if (c != '\\') return false;
    int32_t i = position + 1;
    while (i < length && t[i] == ' ') i++;
    return i < length && t[i] == '\\';
}

// Number of decimal digits of a non-negative value.
static int32_t decimal_digits(int32_t value) {
    int32_t digits = 1;
    while (value >= 10) {
        value /= 10;
        digits++;
    }
    return digits;
}

// Rounds decimal_form up at the first unused digit: the used digits (digits_used of them)
// gain one in their last place, carrying to the left. A carry out of the front digit gives the
// value one more digit before the point at the same exponent.
static void round_up() {
    DecimalForm& v = decimal_form;
    if (v.count == DIGITS_ROOM) { // make room for the carry digit; the dropped one is unused
        v.count--;
        v.exponent++;
    }
    int32_t n = v.count;
    memmove(v.digits + 1, v.digits, static_cast<size_t>(n));
    v.digits[0] = '0';
    int32_t i = digits_used;
    v.digits[i]++;
    while (v.digits[i] > '9') {
        v.digits[i] = '0';
        v.digits[--i]++;
    }
    if (v.digits[0] == '0') {
        memmove(v.digits, v.digits + 1, static_cast<size_t>(n));
    } else {
        v.count = n + 1;
    }
}

// Sign reservation: takes a place for the sign when the field has no sign of its own.
static void reserve_sign(FieldDesc* f, bool negative) {
    bool signed_field = f->leading_sign || f->trailing_plus || f->trailing_minus;
    if (f->exponent_digits == 0) {
        if (negative && !signed_field) {
            f->integer_places--;
            f->sign_position = 1;
        }
        if (f->comma) {
            f->integer_width = f->integer_places;
            f->integer_places -= f->integer_places / 4;
        }
        return;
    }
    if (signed_field) return;
    f->sign_position = 1;
    if (--f->integer_places >= 0) return;
    f->integer_places = 0;
    if (f->fraction_places > 0) f->fraction_places--;
    if (f->fraction_places == 0) { // nothing left after the point either
        f->point = 0;
        f->integer_places = 1;
    }
}

// Fit of an exponent field; returns the exponent to print and widens the field as needed.
static int32_t fit_exponent(FieldDesc* f, bool negative, int32_t whole_digits) {
    if (!negative && f->sign_position == 1 && f->integer_places == 0) {
        if (f->fraction_places > 0) {
            f->sign_position = 2;
        } else {
            f->sign_position = 0;
            f->integer_places = 1;
        }
    }
    if (f->integer_places == 0 && f->fraction_places == 0) {
        f->overflow = 1;
        f->integer_places = 1;
    }
    int32_t shift = f->integer_places == 0 ? -1 : f->integer_places - 1;
    int32_t exponent = (whole_digits - 1) - shift;
    int32_t digits = decimal_digits(exponent < 0 ? -exponent : exponent);
    if (digits > f->exponent_digits) {
        f->overflow = 1;
        f->exponent_digits = digits;
    }
    return exponent;
}

// The integer part, point and fraction of a fixed field. whole_digits is n + x.
static void fixed_body(FieldDesc* f, int32_t whole_digits) {
    if (!f->comma) f->integer_width = f->integer_places;
    int32_t d = whole_digits;
    int32_t leading_zeros = d < 0 ? -d : 0;
    if (f->comma) d = d + (d - 1) / 3;
    if (d < 0) d = 0;
    int32_t fill = f->integer_width - d;
    if (d == 0 && fill > 0) {
        f->zero_lead = 1;
        fill--;
    }
    emit_repeat(f->star_fill ? '*' : ' ', fill);
    if (f->sign_position) emit('-');
    if (f->dollar) emit('$');
    if (f->zero_lead) emit('0');
    for (int32_t j = 0; j < d; j++) emit(f->comma && (d - j) % 4 == 0 ? ',' : next_digit());
    if (f->point) emit('.');
    for (int32_t j = 0; j < f->fraction_places; j++) {
        if (leading_zeros > 0) {
            emit('0');
            leading_zeros--;
        } else {
            emit(next_digit());
        }
    }
}

// The digits of an exponent field up to its exponent letter.
static void exponent_body(const FieldDesc* f, bool negative) {
    if (f->dollar) emit('$');
    if (f->sign_position) emit(negative ? '-' : f->sign_position == 2 ? '0' : ' ');
    for (int32_t j = 0; j < f->integer_places; j++) emit(next_digit());
    if (f->point) emit('.');
    for (int32_t j = 0; j < f->fraction_places; j++) emit(next_digit());
}

static void exponent_tail(const FieldDesc* f, int32_t exponent) {
    emit('E');
    emit(exponent < 0 ? '-' : '+');
    int32_t magnitude = exponent < 0 ? -exponent : exponent;
    emit_repeat('0', f->exponent_digits - decimal_digits(magnitude));
    char text[12];
    int32_t length = 0;
    do {
        text[length++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    while (length > 0) emit(text[--length]);
}

// Lays decimal_form out in the field into field_text. False when the value was rounded
// instead: the caller lays the same field out again (at most once more).
static bool lay_out(FieldDesc f) {
    const DecimalForm& v = decimal_form;
    bool negative = v.negative != 0;
    bool exponent_form = f.exponent_digits > 0;
    int32_t whole_digits = v.count + v.exponent;
    field_text.length = 0;
    digits_used = 0;
    reserve_sign(&f, negative);
    if (f.integer_places == 0 && whole_digits == 1 && v.count > 0 && v.digits[0] == '0') {
        whole_digits--; // a zero needs no digit before the point
    }
    int32_t exponent = 0;
    if (!exponent_form && f.integer_places < whole_digits) {
        f.overflow = 1;
        f.integer_places = whole_digits;
        if (f.comma) f.integer_width = whole_digits + (whole_digits - 1) / 3;
    } else if (exponent_form) {
        exponent = fit_exponent(&f, negative, whole_digits);
    }
    if (f.overflow) emit('%');
    if (f.leading_sign) emit(negative ? '-' : '+');
    if (exponent_form) {
        exponent_body(&f, negative);
    } else {
        fixed_body(&f, whole_digits);
    }
    if (!field_rounded && digits_used < v.count && v.digits[digits_used] >= '5') {
        round_up();
        field_rounded = true;
        return false;
    }
    if (exponent_form) exponent_tail(&f, exponent);
    if (f.trailing_plus) emit(negative ? '-' : '+');
    if (f.trailing_minus) emit(negative ? '-' : ' ');
    return true;
}

// output = output + piece; consumes piece when it is a temporary.
static void append_to_output(StringDesc* output, StringDesc* piece) {
    string_assign(output, string_concat(output, piece));
}

static void append_field_text(StringDesc* output) {
    if (field_text.length == 0) return;
    StringDesc* piece =
        string_temp_from_literal(field_text.data, static_cast<int32_t>(field_text.length));
    append_to_output(output, piece);
}

static void append_literal(StringDesc* output, uint8_t c) {
    template_scratch->data[0] = c; // re-read: string space may have moved since last time
    template_scratch->length = 1;
    append_to_output(output, template_scratch);
}

// Lays decimal_form out in the next numeric field of tmpl from position on, appending the
// literals passed on the way and the field's text to output. Returns the position the next
// value's call starts at, or 0 when the template was used up or an error (5, 13) was raised.
// Reads tmpl, never frees it; output grows, so string memory may move.
int32_t number_template_run(StringDesc* tmpl, int32_t position, StringDesc* output) {
    if (template_scratch == nullptr) template_scratch = string_new(1, 0);
    int32_t length = tmpl->length;
    if (length == 0) {
        runtime_error(ERROR_ILLEGAL_CALL);
        return 0;
    }
    if (position < 0 || position >= length) position = 0; // no caller passes such a position
    bool began_at_start = position == 0;
    bool value_waiting = true; // the value of this call has not been placed yet
    int32_t wraps = 0;
    for (;;) {
        // tmpl->data is re-read on every turn: appending to output may move string space.
        FieldDesc field;
        int32_t end;
        if (scan_field(tmpl->data, length, position, &field, &end)) {
            if (!value_waiting) return position; // this field takes the next call's value
            field_rounded = false;
            while (!lay_out(field)) {
            }
            append_field_text(output);
            position = end;
            value_waiting = false;
            if (position >= length) return 0;
            continue;
        }
        if (string_field_at(tmpl->data, length, position)) {
            if (!value_waiting) return position;
            runtime_error(ERROR_TYPE_MISMATCH);
            return 0;
        }
        if (tmpl->data[position] == '_' && position + 1 < length) position++;
        append_literal(output, tmpl->data[position]);
        if (++position < length) continue;
        position = 0;
        if (!value_waiting) return 0;
        // A template without a numeric field would wrap for ever.
        if (began_at_start || ++wraps == 2) {
            runtime_error(ERROR_ILLEGAL_CALL);
            return 0;
        }
    }
}

// One value of a PRINT USING statement: decomposes value and runs the template on it.
// Returns 0 at once while an error is pending. String memory may move.
int32_t number_format_template(StringDesc* tmpl, float value, int32_t position,
                               StringDesc* output) {
    if (pending_error.load(std::memory_order_relaxed) != 0) return 0;
    number_decompose_single(value);
    if (pending_error.load(std::memory_order_relaxed) != 0) return 0;
    return number_template_run(tmpl, position, output);
}
