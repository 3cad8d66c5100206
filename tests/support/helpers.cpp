// helpers.cpp - small helpers the tests share.
#include "support/helpers.h"

#include "runtime/input/input.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <random>
#include <regex>

// An empty string gives an empty result without reading its data pointer.
std::string text_of(const StringDesc* s) {
    return s->length == 0 ? std::string()
                          : std::string(reinterpret_cast<char*>(s->data), s->length);
}

StringDesc* variable(const std::string& text) {
    // Differs from owning_temp only in the second argument to string_new, 0 here and 1 there; the
    // copy is skipped for empty text.
    StringDesc* v = string_new(static_cast<uint32_t>(text.size()), 0);
    if (!text.empty()) memcpy(v->data, text.data(), text.size());
    return v;
}

StringDesc* owning_temp(const std::string& text) {
    StringDesc* t = string_new(static_cast<uint32_t>(text.size()), 1);
    if (!text.empty()) memcpy(t->data, text.data(), text.size());
    return t;
}

std::string text_of(const GameText& text) {
    return text.text == nullptr ? "" : std::string(text.text, static_cast<size_t>(text.length));
}

std::string countdown_in(const std::string& row) {
    // Eleven characters: a blank, the minutes right-aligned in three places, a colon, the seconds
    // in two places that may hold a blank or a minus, a dot and three digits; "  12: 3.250"
    // matches.
    static const std::regex shape(R"( [ \d]{2}\d:[ \d-]\d\.\d{3})");
    // Columns 32 to 42 end at index 41, so a shorter row cannot hold the field; a trimmed row
    // ending at column 42 has size 42 and an empty rest.
    if (row.size() < 42) return "";
    std::string field = row.substr(31, 11);
    bool alone = row.substr(0, 31).find_first_not_of(' ') == std::string::npos &&
                 row.substr(42).find_first_not_of(' ') == std::string::npos;
    return alone && std::regex_match(field, shape) ? field : "";
}

bool rows_show_reader_waiting(const std::vector<std::string>& rows) {
    // rows[1] is row 2, where the time left is printed.
    if (rows.size() != 30 || countdown_in(rows[1]).empty()) return false;
    // The scan starts at row 14, and only the first row there that begins with ">" decides; any
    // other text after the ">" means something has been typed.
    for (size_t i = 13; i < rows.size(); ++i) {
        if (rows[i].rfind(">", 0) != 0) continue;
        return rows[i] == ">" && (i + 1 == rows.size() || rows[i + 1].empty());
    }
    return false;
}

bool rows_show_passage(const std::function<std::string(int)>& row, const GamePassage& passage,
                       int first_row) {
    for (int i = 0; i < passage.count; ++i)
        if (row(first_row + i) != text_of(passage.lines[i])) return false;
    return true;
}

void walk_to_the_lab(const std::function<bool(const char*, int)>& command,
                     const std::function<std::string()>& dump) {
    int location = 1;
    // Location is raised before each call, so "n" waits for location 2 and the eighth move waits
    // for location 9.
    for (const char* step : {"n", "e", "e", "s", "e", "s", "e", "e"}) {
        ASSERT_TRUE(command(step, ++location)) << step << "\n" << dump();
    }
}

void expect_first_turn_rows(const std::function<std::string(int)>& row) {
    EXPECT_EQ(row(6), "                           The Great Hallway Dash");
    EXPECT_EQ(row(14), std::string(38, ' ') + "N");
    EXPECT_EQ(row(15), "*---------------------------------*   +   "
                       "*------------------------------------*");
    EXPECT_EQ(row(20), text_of(room_passages[0].lines[0]));
    EXPECT_EQ(row(21), text_of(room_passages[0].lines[1]));
}

bool type_at_prompt(const std::string& text, const std::function<bool(char)>& send_key,
                    const std::function<bool(const std::string&)>& echo_shows) {
    std::string typed;
    for (char c : text) {
        if (!send_key(c)) return false;
        typed += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // A blank gets no wait of its own; it is already in typed when the next letter is checked.
        if (c == ' ') continue; // shows with the next letter
        if (!echo_shows("> " + typed)) return false;
    }
    return true;
}

ImageRecord* dest() {
    return &image_table[dest_image];
}

void print(const std::string& text, int32_t newline) {
    text_print_string(string_temp_from_literal(text.data(), static_cast<int32_t>(text.size())),
                      newline);
}

void wait_for_exit() {
    // The condition is never true, so this always waits the full 20 seconds before ending the
    // process.
    harness_wait_until([] { return false; }, 20000);
    platform_exit(3);
}

void no_keys(PlatformKeyState* out) {
    *out = PlatformKeyState{};
}

std::vector<int32_t> take_events() {
    std::vector<int32_t> events;
    for (int32_t e = key_take_event(); e != 0; e = key_take_event()) events.push_back(e);
    return events;
}

std::vector<std::pair<int, int>> take_entries() {
    std::vector<std::pair<int, int>> entries;
    uint8_t c = 0, s = 0;
    while (key_take_bios_entry(&c, &s)) entries.emplace_back(c, s);
    return entries;
}

// Appends value as four bytes, least significant first.
static void append_int32(std::string* bytes, int32_t value) {
    // Shifting the unsigned value keeps negative numbers defined: -1 gives four 0xFF bytes, 9
    // gives 09 00 00 00.
    auto u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes->push_back(static_cast<char>(u >> (8 * i)));
}

std::string handoff_head(int32_t length) {
    // The head is always 8 bytes: the ignored word, then length.
    std::string bytes;
    append_int32(&bytes, 7); // ignored: any value will do
    append_int32(&bytes, length);
    return bytes;
}

std::string handoff(const std::string& folder, int32_t length) {
    // Length may differ from the folder's size, so tests can write a head that claims more or
    // fewer bytes than follow.
    std::string bytes = handoff_head(length) + folder;
    append_int32(&bytes, 9); // the screen-state section's word, also ignored
    return bytes;
}

std::string handoff(const std::string& folder) {
    return handoff(folder, static_cast<int32_t>(folder.size()));
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::filesystem::path make_temp_folder(const std::string& prefix) {
    std::random_device random;
    for (;;) {
        // A name already taken makes create_directory return false, and the loop draws another
        // number.
        std::filesystem::path folder =
            std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
        // canonical resolves links in the temporary folder's path, so the path compares equal to
        // the working directory the runtime reports.
        if (std::filesystem::create_directory(folder)) return std::filesystem::canonical(folder);
    }
}

bool has_sanitizer_report(const std::string& text) {
    // Any plain substring match counts, wherever it appears in the text.
    return text.find("Sanitizer") != std::string::npos ||
           text.find("runtime error:") != std::string::npos;
}
