// key_queries_test.cpp - INKEY$ and the key-hit function over real key presses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/platform/platform.h"
#include "runtime/values/values.h"
#include "support/harness.h"
#include "support/helpers.h"

namespace {

class KeyQueries : public ::testing::Test {
  protected:
    void SetUp() override {
        key_platform_state = no_keys;
        harness_init();
    }
};

std::string inkey() {
    StringDesc* s = key_read_inkey();
    return std::string(reinterpret_cast<const char*>(s->data), static_cast<size_t>(s->length));
}

void type(int32_t code) {
    key_press(code);
    key_release(code);
}

TEST_F(KeyQueries, EachKindOfKeyReadsAsItsStringAndEvents) {
    struct Case {
        const char* name;
        int32_t code;
        std::string inkey;
        int32_t event;
    };
    const Case cases[] = {
        {"letter", 'a', "a", 97},
        {"Up", 0x4800, std::string("\0H", 2), 18432},
        {"NUL key", 0, std::string("\0", 1), KEY_NUL},
        {"Shift alone", KEY_LEFT_SHIFT, "", KEY_LEFT_SHIFT},
        {"Enter", 13, "\r", 13},
        {"F12", 0x8600, std::string("\0\x86", 2), 0x8600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        type(c.code);
        EXPECT_EQ(inkey(), c.inkey);
        EXPECT_EQ(inkey(), "");
        EXPECT_EQ(key_hit(), c.event);
        EXPECT_EQ(key_hit(), -c.event);
        EXPECT_EQ(key_hit(), 0);
    }
}

TEST_F(KeyQueries, TwentyUnreadKeysGiveFifteenStringsAndFortyEvents) {
    for (int i = 0; i < 20; ++i) type('a' + i);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(inkey(), std::string(1, static_cast<char>('a' + i)));
    EXPECT_EQ(inkey(), "");
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(key_hit(), 'a' + i);
        EXPECT_EQ(key_hit(), -('a' + i));
    }
    EXPECT_EQ(key_hit(), 0);
}

TEST_F(KeyQueries, TheTwoBuffersAreReadIndependently) {
    type('x');
    type('y');
    while (!inkey().empty()) {
    }
    EXPECT_EQ(key_hit(), 'x');
    EXPECT_EQ(key_hit(), -'x');
    type('z');
    while (key_hit() != 0) {
    }
    EXPECT_EQ(inkey(), "z");
}

TEST_F(KeyQueries, InkeyLeavesTheBufferAloneWhileAnErrorIsPending) {
    type('q');
    runtime_error(9);
    EXPECT_EQ(inkey(), "");
    EXPECT_EQ(key_hit(), 'q'); // the key-hit function does not look at errors
    pending_error.store(0);
    EXPECT_EQ(inkey(), "q");
}

} // namespace
