// key_table.cpp - what each PC key puts into the BIOS keyboard buffer under each modifier.
#include "runtime/input/input.h"

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

// Rows 0-255 are character codes; rows 256-511 are extended keys by scan code, so that any
// code up to 0xFFFF divided by 256 lands inside the table.
constexpr int KEY_TABLE_ROWS = 512;

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// The whole table, as one value so that it can be built at compile time.
struct KeyTable {
    KeyTableRow rows[KEY_TABLE_ROWS]; // by character, then KEY_EXTENDED_ROW + scan code
};

// A character key that shares its row with the sign Shift types on the same US key.
struct KeyPair {
    int32_t code;      // the unshifted character
    int32_t shifted;   // the character with Shift
    int32_t scan;      // PC scan code of the key
    int32_t with_ctrl; // both rows' Ctrl entry (KeyTableRow's encoding)
    int32_t with_alt;  // both rows' Alt entry
};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

static constexpr void set_row(KeyTable& t, int row, int32_t scan, int32_t plain, int32_t shift,
                              int32_t ctrl, int32_t alt) {
    t.rows[row] = KeyTableRow{scan, plain, shift, ctrl, alt};
}

// Both codes of a pair type themselves with or without Shift; the case or the sign is already
// in the code the toolkit reports.
static constexpr void set_pair(KeyTable& t, const KeyPair& p) {
    set_row(t, p.code, p.scan, p.code, p.code, p.with_ctrl, p.with_alt);
    set_row(t, p.shifted, p.scan, p.shifted, p.shifted, p.with_ctrl, p.with_alt);
}

static constexpr void add_letters(KeyTable& t) {
    constexpr int32_t scans[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                   49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    for (int i = 0; i < 26; ++i) {
        set_pair(t, KeyPair{'a' + i, 'A' + i, scans[i], i + 1, scans[i] * 256});
    }
}

static constexpr void add_signs(KeyTable& t) {
    constexpr KeyPair pairs[] = {
        {'1', '!', 2, 0, 0x7800},   {'2', '@', 3, 0x0300, 0x7900}, {'3', '#', 4, 0, 0x7A00},
        {'4', '$', 5, 0, 0x7B00},   {'5', '%', 6, 0, 0x7C00},      {'6', '^', 7, 30, 0x7D00},
        {'7', '&', 8, 0, 0x7E00},   {'8', '*', 9, 0, 0x7F00},      {'9', '(', 10, 0, 0x8000},
        {'0', ')', 11, 0, 0x8100},  {'-', '_', 12, 31, 0x8200},    {'=', '+', 13, 0, 0x8300},
        {'[', '{', 26, 27, 0x1A00}, {']', '}', 27, 29, 0x1B00},    {';', ':', 39, 0, 0x2700},
        {'\'', '"', 40, 0, 0x2800}, {'`', '~', 41, 0, 0x2900},     {'\\', '|', 43, 28, 0x2B00},
        {',', '<', 51, 0, 0x3300},  {'.', '>', 52, 0, 0x3400},     {'/', '?', 53, 0, 0x3500},
    };
    for (const KeyPair& p : pairs) set_pair(t, p);
}

static constexpr void add_control_keys(KeyTable& t) {
    set_row(t, 8, 14, 8, 8, 127, 0x0E00);    // Backspace
    set_row(t, 9, 15, 9, 0x0F00, 0x9400, 0); // Tab
    set_row(t, 13, 28, 13, 13, 10, 0);       // Enter
    set_row(t, 27, 1, 27, 27, 27, 0);        // Esc
    set_row(t, 32, 57, 32, 32, 32, 0);       // Space
}

static constexpr void set_extended(KeyTable& t, int32_t scan, int32_t plain, int32_t shift,
                                   int32_t ctrl, int32_t alt) {
    set_row(t, KEY_EXTENDED_ROW + scan, scan, plain, shift, ctrl, alt);
}

static constexpr void add_extended_keys(KeyTable& t) {
    for (int32_t s = 59; s <= 68; ++s) { // F1 to F10
        set_extended(t, s, s * 256, (s + 25) * 256, (s + 35) * 256, (s + 45) * 256);
    }
    set_extended(t, 0x85, 0x8500, 0x8500, 0x8900, 0x8B00); // F11
    set_extended(t, 0x86, 0x8600, 0x8600, 0x8A00, 0x8C00); // F12
    set_extended(t, 0x47, 0x4700, 0x4700, 0x7700, 0x9700); // Home
    set_extended(t, 0x48, 0x4800, 0x4800, 0x8D00, 0x9800); // Up
    set_extended(t, 0x49, 0x4900, 0x4900, 0x8400, 0x9900); // Page Up
    set_extended(t, 0x4B, 0x4B00, 0x4B00, 0x7300, 0x9B00); // Left
    set_extended(t, 0x4D, 0x4D00, 0x4D00, 0x7400, 0x9D00); // Right
    set_extended(t, 0x4F, 0x4F00, 0x4F00, 0x7500, 0x9F00); // End
    set_extended(t, 0x50, 0x5000, 0x5000, 0x9100, 0xA000); // Down
    set_extended(t, 0x51, 0x5100, 0x5100, 0x7600, 0xA100); // Page Down
    set_extended(t, 0x52, 0x5200, 0x5200, 0x9200, 0xA200); // Insert
    set_extended(t, 0x53, 0x5300, 0x5300, 0x9300, 0xA300); // Delete
}

// Built at compile time so that the window thread never sees a half-filled table.
static constexpr KeyTable build_key_table() {
    KeyTable t{};
    add_letters(t);
    add_signs(t);
    add_control_keys(t);
    add_extended_keys(t);
    return t;
}

// Rows outside the table read as an empty row, so callers never need a range check.
const KeyTableRow* key_table_row(int32_t row) {
    // The whole table; rows not filled by the builders have scan 0 and no columns.
    static constexpr KeyTable key_table = build_key_table();
    if (row < 0 || row >= KEY_TABLE_ROWS) return &key_table.rows[KEY_EXTENDED_ROW];
    return &key_table.rows[row];
}
