// page_news.cpp - what of the visible page's text is news for a screen reader: a new screen or
// the reply to a command, never a countdown ticking on its own.
#include "runtime/screen/screen.h"

#include <unordered_map>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Box drawing (U+2500-257F) and block elements (U+2580-259F), which a graphics page's pictures
// read back as, say nothing to a listener.
static bool is_picture(uint32_t c) {
    return c >= 0x2500 && c <= 0x259F;
}

void screen_append_utf8(uint32_t c, std::string* out) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string screen_row_text(const PageCells& cells, int32_t row) {
    std::string text;
    bool blank_pending = false;
    for (int32_t column = 0; column < cells.columns; ++column) {
        uint32_t c = cells.cells[static_cast<size_t>(row) * cells.columns + column].character;
        if (c == ' ' || c == 0 || is_picture(c)) {
            blank_pending = !text.empty();
            continue;
        }
        if (blank_pending) text.push_back(' ');
        blank_pending = false;
        screen_append_utf8(c, &text);
    }
    return text;
}

static void append_line(const std::string& line, std::string* out) {
    if (!out->empty()) out->push_back('\n');
    *out += line;
}

std::string screen_page_news(const PageCells& cells, PageNews* news) {
    std::vector<std::string> rows(static_cast<size_t>(cells.rows));
    for (int32_t row = 0; row < cells.rows; ++row) rows[row] = screen_row_text(cells, row);
    std::string out;
    if (news->rows.empty() || news->rows.size() != rows.size()) {
        for (const std::string& row : rows) {
            if (!row.empty()) append_line(row, &out);
        }
        news->ticking.assign(rows.size(), 0);
        news->rows = std::move(rows);
        return out;
    }
    std::vector<size_t> changed; // rows that changed and do not tick
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == news->rows[i]) {
            news->ticking[i] = 0; // a ticking row changes at every read
        } else if (news->ticking[i] == 0) {
            changed.push_back(i);
        }
    }
    if (changed.size() == 1) {
        news->ticking[changed[0]] = 1;
    } else if (changed.size() > 1) {
        std::unordered_map<std::string, int> before; // the page's lines before, and how often
        for (const std::string& row : news->rows) before[row]++;
        for (size_t i : changed) {
            auto seen = before.find(rows[i]);
            if (seen != before.end() && seen->second > 0) {
                seen->second--;
                continue;
            }
            if (!rows[i].empty()) append_line(rows[i], &out);
        }
    }
    news->rows = std::move(rows);
    return out;
}
