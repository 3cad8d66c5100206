// string_model_test.cpp - long random runs of string statements checked after every step
// against std::string values and against the layout invariant of string space.
#include "runtime/frame/frame.h"
#include "runtime/values/values.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// The model
// ---------------------------------------------------------------------------------------------

namespace {

// A string value as the runtime holds it and as the model expects it.
struct Value {
    StringDesc* desc;
    std::string text;
    uint8_t* data_before = nullptr; // where the text was when the current step began
};

bool same_text(const StringDesc* s, const std::string& text) {
    return static_cast<size_t>(s->length) == text.size() &&
           (text.empty() || memcmp(s->data, text.data(), text.size()) == 0);
}

// Runs random statements over a set of named variables. Each statement evaluates a random
// expression of string operations, assigns it to a variable and cleans up its temporaries.
class StringModel {
  public:
    explicit StringModel(uint32_t seed) : random_(seed) {
        // Literals must outlive every borrowed temporary made from them: they never change.
        for (int i = 0; i < 24; ++i) literals_.push_back(random_text(length_for_new()));
        literals_.push_back("");
        literals_.push_back("   north  ");
    }

    // One random step; returns false (with a test failure recorded) when a check fails.
    bool step() {
        int32_t mark = temp_count;
        for (Value& v : variables_) v.data_before = v.desc->data;
        target_ = nullptr;
        switch (pick(12)) {
        case 0:
        case 1: // more variables are made than freed, so the live text builds up
            if (variables_.size() < 400) variables_.push_back({string_new(0, 0), ""});
            break;
        case 2:
            free_variable();
            break;
        case 3:
            hold_temporaries(mark);
            break;
        case 4:
            if (pick(4) == 0) load_variable(); // now and then a large text, to force growth
            break;
        default:
            assign_variable();
            break;
        }
        string_cleanup_temps(mark, 0);
        if (temp_count != mark) {
            ADD_FAILURE() << "cleanup left temp_count at " << temp_count << ", mark " << mark;
            return false;
        }
        return check();
    }

    // Frees every variable; afterwards string space must be empty.
    void free_all() {
        for (Value& v : variables_) string_free(v.desc);
        variables_.clear();
    }

    int moves_seen() const { return moves_seen_; }

  private:
    uint32_t pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random_); }

    // Mostly short texts like the game's, some medium, a few large ones that force growth.
    uint32_t length_for_new() {
        uint32_t kind = pick(100);
        if (kind < 80) return pick(40);
        if (kind < 97) return pick(3000);
        return 20000 + pick(60000);
    }

    std::string random_text(uint32_t length) {
        static const char ALPHABET[] = "abcxyzABCXYZ    \t\x80\xff{`@0";
        std::string text(length, ' ');
        for (char& c : text) c = ALPHABET[pick(sizeof ALPHABET - 1)];
        return text;
    }

    // A random position or count around the edges of a text of length n.
    int32_t around(size_t n) {
        return static_cast<int32_t>(pick(static_cast<uint32_t>(n) + 7)) - 3;
    }

    Value leaf() {
        if (!variables_.empty() && pick(3) == 0) return variables_[pick(variables_.size())];
        switch (pick(4)) {
        case 0: {
            const std::string& text = literals_[pick(literals_.size())];
            return {string_temp_from_literal(text.data(), static_cast<int32_t>(text.size())), text};
        }
        case 1: {
            int32_t n = static_cast<int32_t>(pick(50)) - 5;
            return {string_spaces(n), std::string(n < 0 ? 0 : n, ' ')};
        }
        case 2: {
            int32_t code = static_cast<int32_t>(pick(256));
            return {string_chr(code), std::string(1, static_cast<char>(code))};
        }
        default: {
            std::string text = random_text(length_for_new());
            StringDesc* t = string_new(static_cast<uint32_t>(text.size()), 1);
            if (!text.empty()) memcpy(t->data, text.data(), text.size());
            return {t, text};
        }
        }
    }

    static std::string upper(std::string s) {
        for (char& c : s) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        }
        return s;
    }

    static std::string mid(const std::string& s, int32_t start, int32_t n, bool n_given) {
        int64_t from = start, count = n;
        int64_t length = static_cast<int64_t>(s.size());
        if (n_given) {
            if (from < 1) count += from - 1, from = 1;
            if (count < 1 || from > length) return "";
            if (from + count > length) count = length - from + 1;
        } else {
            if (from < 1) from = 1;
            count = length - from + 1;
            if (count < 1) return "";
        }
        return s.substr(static_cast<size_t>(from - 1), static_cast<size_t>(count));
    }

    // A random expression; every operation consumes its temporary arguments.
    Value expression(int depth) {
        if (depth == 0) return leaf();
        switch (pick(9)) {
        case 0: {
            Value a = expression(depth - 1);
            Value b = expression(depth - 1);
            return {string_concat(a.desc, b.desc), a.text + b.text};
        }
        case 1: {
            Value a = expression(depth - 1);
            int32_t n = around(a.text.size());
            size_t keep = n < 0 ? 0 : std::min<size_t>(n, a.text.size());
            return {string_left(a.desc, n), a.text.substr(0, keep)};
        }
        case 2: {
            Value a = expression(depth - 1);
            int32_t n = around(a.text.size());
            size_t keep = n < 0 ? 0 : std::min<size_t>(n, a.text.size());
            return {string_right(a.desc, n), a.text.substr(a.text.size() - keep)};
        }
        case 3: {
            Value a = expression(depth - 1);
            int32_t start = around(a.text.size());
            int32_t n = around(a.text.size());
            bool given = pick(2) == 0;
            return {string_mid(a.desc, start, n, given), mid(a.text, start, n, given)};
        }
        case 4: {
            Value a = expression(depth - 1);
            size_t first = a.text.find_first_not_of(' ');
            return {string_ltrim(a.desc), first == std::string::npos ? "" : a.text.substr(first)};
        }
        case 5: {
            Value a = expression(depth - 1);
            size_t last = a.text.find_last_not_of(' ');
            return {string_rtrim(a.desc),
                    last == std::string::npos ? "" : a.text.substr(0, last + 1)};
        }
        case 6: {
            Value a = expression(depth - 1);
            return {string_ucase(a.desc), upper(a.text)};
        }
        default:
            return leaf();
        }
    }

    void assign_variable() {
        if (variables_.empty()) return;
        Value result = expression(static_cast<int>(pick(4)));
        Value& target = variables_[pick(variables_.size())];
        target_ = target.desc;
        string_assign(target.desc, result.desc);
        target.text = result.text;
    }

    void load_variable() {
        if (variables_.empty()) return;
        std::string text = random_text(20000 + pick(60000));
        Value& target = variables_[pick(variables_.size())];
        target_ = target.desc;
        string_assign(target.desc,
                      string_temp_from_literal(text.data(), static_cast<int32_t>(text.size())));
        target.text = text;
    }

    void free_variable() {
        if (variables_.empty()) return;
        size_t i = pick(variables_.size());
        string_free(variables_[i].desc);
        variables_.erase(variables_.begin() + static_cast<long>(i));
    }

    // Keeps several expression results alive in one statement (as a condition would) and
    // checks them all before the cleanup frees them.
    void hold_temporaries(int32_t mark) {
        std::vector<Value> held;
        for (uint32_t n = pick(6); n > 0; --n) {
            held.push_back(expression(static_cast<int>(pick(3))));
            for (const Value& v : held) {
                if (!same_text(v.desc, v.text)) {
                    ADD_FAILURE() << "held value changed while others were made";
                    return;
                }
            }
        }
        if (temp_count < mark) ADD_FAILURE() << "temp_count fell below the statement's mark";
    }

    bool check() {
        for (size_t i = 0; i < variables_.size(); ++i) {
            const Value& v = variables_[i];
            if (!same_text(v.desc, v.text)) {
                ADD_FAILURE() << "variable " << i << " holds " << v.desc->length
                              << " bytes, the model " << v.text.size();
                return false;
            }
            if (string_list[v.desc->list_index] != v.desc) {
                ADD_FAILURE() << "variable " << i << " is not in its list slot";
                return false;
            }
            // Only packing or growth moves a variable that the step did not assign.
            if (v.desc != target_ && v.data_before != nullptr && v.data_before != v.desc->data) {
                ++moves_seen_;
            }
        }
        return check_layout() && check_temps();
    }

    // Live entries in slot order do not overlap and keep ascending addresses; every text lies
    // below string_space_used. Only empty texts may share an address with the next entry.
    static bool check_layout() {
        const StringDesc* previous = nullptr;
        for (int32_t i = 0; i < string_list_top; ++i) {
            const StringDesc* d = string_list[i];
            if (d == EMPTY_SLOT) continue;
            if (d->list_index != i || d->data < string_space ||
                d->data + d->length > string_space + string_space_used) {
                ADD_FAILURE() << "slot " << i << " is outside the used space or misnumbered";
                return false;
            }
            if (previous != nullptr && (previous->data + previous->length > d->data ||
                                        (previous->length > 0 && previous->data >= d->data))) {
                ADD_FAILURE() << "slot " << i << " overlaps or precedes the entry before it";
                return false;
            }
            previous = d;
        }
        if (string_space_used > string_space_size) {
            ADD_FAILURE() << "string_space_used is past the end";
            return false;
        }
        return true;
    }

    static bool check_temps() {
        if (temp_count < 1 || temp_list[0] != nullptr) {
            ADD_FAILURE() << "the temporaries sentinel was disturbed";
            return false;
        }
        for (int32_t i = 1; i < temp_count; ++i) {
            const StringDesc* d = temp_list[i];
            if (d != EMPTY_SLOT && d->temp_index != i) {
                ADD_FAILURE() << "temporary slot " << i << " is misnumbered";
                return false;
            }
        }
        return true;
    }

    std::mt19937 random_;
    std::vector<std::string> literals_;
    std::vector<Value> variables_;
    StringDesc* target_ = nullptr; // the variable the current step assigned, if any
    int moves_seen_ = 0;           // untouched variables moved by packing
};

class StringModelTest : public ::testing::TestWithParam<uint32_t> {
  protected:
    void SetUp() override { string_init(); }
};

} // namespace

TEST_P(StringModelTest, RandomStatementsKeepValuesAndLayout) {
    StringModel model(GetParam());
    for (int i = 0; i < 12000; ++i) {
        ASSERT_TRUE(model.step()) << "at step " << i;
    }
    // The run must have exercised packing and growth, or it proved little.
    EXPECT_GT(model.moves_seen(), 0);
    EXPECT_GT(string_space_size, STRING_SPACE_INITIAL);
    model.free_all();
    EXPECT_EQ(string_list_top, 0);
    EXPECT_EQ(string_space_used, 0u);
    EXPECT_EQ(pending_error.load(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, StringModelTest, ::testing::Values(1u, 2u, 3u, 4u));
