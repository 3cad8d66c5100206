// template_fuzz.cpp - random templates and values through the PRINT USING engine.
//
// Input: one byte giving the number of values (1 to 4), that many 4-byte single values (any
// bit pattern, infinities and not-a-numbers included), then the template text. Each call
// must end, keep what the output held, add no more than the template allows, add only
// template characters or the characters a number field prints, and return a position inside
// the template; the decomposition must match the C library's exact "% .255E" print.
#include "runtime/frame/frame.h"
#include "runtime/values/values.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr size_t MAX_VALUES = 4;
constexpr char NUMBER_CHARACTERS[] = " 0123456789.,+-$*%E";

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

static void check(bool condition) {
    if (!condition) abort();
}

// What one call may add: the literals of at most two passes over the template (a call may
// start inside it and wrap once) and one field, which is at most as wide as the template plus
// the digits of the largest single (39), its commas, the exponent and the signs.
static size_t call_bound(size_t template_length) {
    return 3 * template_length + 64;
}

static bool allowed(uint8_t c, const std::string& tmpl) {
    return strchr(NUMBER_CHARACTERS, c) != nullptr ||
           tmpl.find(static_cast<char>(c)) != std::string::npos;
}

// The decomposition must agree digit for digit with the C library's exact print.
static void check_decomposition(float value) {
    if (!std::isfinite(value)) return;
    char text[320];
    snprintf(text, sizeof text, "% .255E", static_cast<double>(value));
    number_decompose_single(value);
    check(decimal_form.count == 256 && decimal_form.digits[0] == text[1]);
    check(memcmp(decimal_form.digits + 1, text + 3, 255) == 0);
    check(decimal_form.exponent == atoi(text + 259) - 255);
    check(decimal_form.negative == (text[0] == '-' ? 1 : 0));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    string_init();
    if (size < 1) return 0;
    size_t values = data[0] % MAX_VALUES + 1;
    if (size < 1 + 4 * values) return 0;
    std::string text(reinterpret_cast<const char*>(data + 1 + 4 * values), size - 1 - 4 * values);
    int32_t mark = temp_count;
    pending_error.store(0);
    StringDesc* tmpl = string_new(static_cast<uint32_t>(text.size()), 0);
    memcpy(tmpl->data, text.data(), text.size());
    StringDesc* output = string_new(0, 0);
    int32_t position = 0;
    for (size_t i = 0; i < values; i++) {
        float value;
        memcpy(&value, data + 1 + 4 * i, sizeof value);
        check_decomposition(value);
        std::string before(reinterpret_cast<const char*>(output->data),
                           static_cast<size_t>(output->length));
        position = number_format_template(tmpl, value, position, output);
        std::string after(reinterpret_cast<const char*>(output->data),
                          static_cast<size_t>(output->length));
        check(after.compare(0, before.size(), before) == 0);
        check(after.size() - before.size() <= call_bound(text.size()));
        for (size_t k = before.size(); k < after.size(); k++)
            check(allowed(static_cast<uint8_t>(after[k]), text));
        check(position >= 0 && (position == 0 || static_cast<size_t>(position) < text.size()));
        check(pending_error.load() == 0 || position == 0);
        if (pending_error.load() != 0) break;
    }
    check(pending_error.load() == 0 || pending_error.load() == 5 || pending_error.load() == 13);
    string_free(output);
    string_free(tmpl);
    string_cleanup_temps(mark, 0);
    pending_error.store(0);
    return 0;
}
