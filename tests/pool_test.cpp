// pool_test.cpp - variable pool blocks, lock serials, the return stack, index checks, arrays.
#include "runtime/frame/frame.h"
#include "runtime/platform/platform.h"
#include "runtime/values/values.h"
#include "support/heap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr uint64_t FIRST_SERIAL = 1073741824;

// Critical errors end the process after their box; in a death test the box goes to stderr.
int print_box(const char* text, const char* caption, unsigned) {
    fprintf(stderr, "BOX %s|%s\n", caption, text);
    return BOX_RESULT_OK;
}

TEST(Pool, AnExactFitStartsANewBlockAndOldVariablesStay) {
    runtime_pool_init();
    uint8_t* start = runtime_pool_top();
    auto* first = reinterpret_cast<float*>(runtime_pool_alloc(4));
    *first = 1.25f;
    // 4 + 1,048,564 + 4 bytes leave exactly 4 bytes before the block end.
    EXPECT_EQ(runtime_pool_alloc(1048564), start + 4);
    auto* last = reinterpret_cast<float*>(runtime_pool_alloc(4));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(last), start + 1048568);
    *last = 2.5f;
    uint8_t* fresh = runtime_pool_alloc(4);
    EXPECT_TRUE(fresh < start || fresh >= start + POOL_INITIAL);
    EXPECT_EQ(runtime_pool_top(), fresh + 4);
    // The new block holds 4 + 2 x 1,048,576 bytes: 2,097,148 more bytes fit, and the 4 after
    // them are an exact fit again.
    EXPECT_EQ(runtime_pool_alloc(2097148), fresh + 4);
    uint8_t* third = runtime_pool_alloc(4);
    EXPECT_TRUE(third < fresh || third >= fresh + 2097156);
    EXPECT_EQ(*first, 1.25f);
    EXPECT_EQ(*last, 2.5f);
}

TEST(Pool, ThePaddingCountsAgainstTheRoomLeft) {
    runtime_pool_init();
    uint8_t* start = runtime_pool_top();
    // 47 bytes left and the top off a 16-byte boundary: the padding before 48 bytes aligned to
    // 16 is room taken, not room given.
    runtime_pool_alloc(1048529);
    uint8_t* fresh = runtime_pool_alloc(48);
    EXPECT_TRUE(fresh < start || fresh >= start + POOL_INITIAL);
}

TEST(Pool, StorageIsAlignedForItsSize) {
    runtime_pool_init();
    runtime_pool_alloc(1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(runtime_pool_alloc(4)) % 4, 0u);
    runtime_pool_alloc(4);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(runtime_pool_alloc(8)) % 8, 0u);
    runtime_pool_alloc(4);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(runtime_pool_alloc(32)) % 16, 0u);
}

// A block the system refuses is critical error 504 ("Out of memory", its box captioned with the
// number minus 500), never a pool left pointing at nothing. The refusal comes from a cap on the
// process's address space, which the sanitizers' own reservations would not survive.
TEST(Pool, ABlockTheSystemRefusesIsCriticalErrorFour) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators end the process on a refused block themselves";
#endif
    if (!heap_can_cap_address_space()) GTEST_SKIP() << "no cap on the address space here";
    EXPECT_EXIT(
        {
            runtime_message_box = print_box;
            runtime_pool_init();
            // Far more than this process uses, far below the block asked for.
            heap_cap_address_space(size_t{1} << 30);
            runtime_pool_alloc(0xF0000000u);
            platform_exit(3);
        },
        ::testing::ExitedWithCode(0), "BOX Critical Error #4\\|Out of memory");
}

// The record of the blocks left behind grows with them; a refused growth is critical error 504
// as well, never a block recorded where there is no room for it.
TEST(Pool, ARefusedRecordOfOldBlocksIsCriticalErrorFour) {
    if (!heap_can_refuse_a_resize())
        GTEST_SKIP() << "the C library's realloc cannot be refused here";
    EXPECT_EXIT(
        {
            runtime_message_box = print_box;
            runtime_pool_init();
            heap_refuse_next_resize();
            runtime_pool_alloc(2 * POOL_INITIAL); // a new block: the first one is recorded
            platform_exit(3);
        },
        ::testing::ExitedWithCode(0), "BOX Critical Error #4\\|Out of memory");
}

TEST(Pool, RestoreGoesBackToTheSavedTopOrTheNewBlockStart) {
    runtime_pool_init();
    uint8_t* saved = runtime_pool_top();
    runtime_pool_alloc(8);
    runtime_pool_alloc(32);
    runtime_pool_restore(saved);
    EXPECT_EQ(runtime_pool_top(), saved);
    // A routine whose locals needed a new block: at exit the top is the new block's start.
    uint8_t* fresh = runtime_pool_alloc(2 * POOL_INITIAL);
    runtime_pool_alloc(8);
    runtime_pool_restore(saved);
    EXPECT_EQ(runtime_pool_top(), fresh);
}

TEST(Locks, SerialsCountUpAndReleasedRecordsComeBackWithANewOne) {
    LockRecord* a = runtime_lock_new();
    LockRecord* b = runtime_lock_new();
    EXPECT_EQ(a->serial, FIRST_SERIAL);
    EXPECT_EQ(b->serial, FIRST_SERIAL + 1);
    runtime_lock_release(a);
    EXPECT_EQ(a->serial, 0u);
    LockRecord* again = runtime_lock_new();
    EXPECT_EQ(again, a);
    EXPECT_EQ(again->serial, FIRST_SERIAL + 2);
}

TEST(Locks, ReleasingTwiceDoesNotHandTheRecordOutTwice) {
    LockRecord* a = runtime_lock_new();
    runtime_lock_release(a);
    runtime_lock_release(a);
    EXPECT_NE(runtime_lock_new(), runtime_lock_new());
}

TEST(Locks, ManyRecordsAcrossBlocksAndAGrowingFreeStack) {
    static LockRecord* taken[25000];
    for (auto& lock : taken) lock = runtime_lock_new();
    EXPECT_EQ(taken[24999]->serial, FIRST_SERIAL + 24999);
    for (auto& lock : taken) runtime_lock_release(lock);
    // The free stack hands the records back last released first, each with a new serial.
    for (int32_t k = 0; k < 25000; k++) {
        LockRecord* lock = runtime_lock_new();
        ASSERT_EQ(lock, taken[24999 - k]);
        ASSERT_EQ(lock->serial, FIRST_SERIAL + 25000 + k);
    }
    EXPECT_NE(runtime_lock_new(), taken[0]);
}

TEST(Locks, ReleaseFreesAnOwnedBlock) {
    LockRecord* lock = runtime_lock_new();
    lock->kind = LOCK_KIND_OWNS_BLOCK;
    lock->owned_block = malloc(64); // a leak here would show under the address sanitizer
    runtime_lock_release(lock);
    EXPECT_EQ(lock->owned_block, nullptr);
}

TEST(ReturnStack, GrowsOnTheEntryThatFillsItAndKeepsEveryReturnPoint) {
    EXPECT_EQ(return_stack_capacity, 16384);
    for (int32_t i = 1; i < 16384; i++) runtime_gosub_push(i);
    EXPECT_EQ(return_stack_capacity, 16384);
    runtime_gosub_push(16384);
    EXPECT_EQ(return_stack_capacity, 32768);
    for (int32_t i = 16384; i >= 1; i--) ASSERT_EQ(runtime_return_pop(), i);
    EXPECT_EQ(pending_error.load(), 0u);
}

TEST(ReturnStack, ReturnWithoutGosubRaisesThree) {
    EXPECT_EQ(runtime_return_pop(), -1);
    EXPECT_EQ(pending_error.load(), 3u);
    EXPECT_EQ(return_stack_top, 0);
}

TEST(ReturnStack, AStackThatCannotGrowIsCritical) {
    EXPECT_EXIT(
        {
            runtime_message_box = print_box;
            return_stack_capacity = -2;
            runtime_return_stack_grow();
            platform_exit(3);
        },
        ::testing::ExitedWithCode(0), "BOX Critical Error\\|Out of stack space");
}

TEST(Arrays, IndexChecksOfTheNineRooms) {
    for (int32_t index = 0; index <= 10; index++) {
        pending_error.store(0);
        uint32_t offset = runtime_check_index(static_cast<uint32_t>(index - 1), 9);
        bool inside = index >= 1 && index <= 9;
        EXPECT_EQ(offset, inside ? static_cast<uint32_t>(index - 1) : 0u) << index;
        EXPECT_EQ(pending_error.load(), inside ? 0u : 9u) << index;
    }
}

TEST(Arrays, StringArrayIsBuiltFromThePoolWithEmptyElements) {
    string_init();
    runtime_pool_init();
    ArrayDesc* rooms = runtime_string_array_new(1, 9);
    EXPECT_EQ(rooms->flags, 3);
    EXPECT_EQ(rooms->lower_bound, 1);
    EXPECT_EQ(rooms->count, 9);
    EXPECT_EQ(rooms->multiplier, 1);
    EXPECT_EQ(rooms->lock->kind, LOCK_KIND_ARRAY);
    EXPECT_EQ(rooms->lock->serial, FIRST_SERIAL);
    for (int32_t i = 1; i <= 9; i++) {
        StringDesc* element = runtime_string_array_element(rooms, i);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->length, 0);
        EXPECT_EQ(element->is_temp, 0);
        // Made from the last element to the first.
        if (i > 1) {
            EXPECT_LT(element->list_index, runtime_string_array_element(rooms, i - 1)->list_index);
        }
    }
    EXPECT_EQ(pending_error.load(), 0u);
    EXPECT_EQ(runtime_string_array_element(rooms, 0), nullptr);
    EXPECT_EQ(pending_error.load(), 9u);
    pending_error.store(0);
    EXPECT_EQ(runtime_string_array_element(rooms, 10), nullptr);
    EXPECT_EQ(pending_error.load(), 9u);
}

// A single-precision index, as exit_names(room) gives it, is rounded half to even and the
// rounded value is checked and used: 9.5 names element 10 (outside), 0.5 element 0 (outside),
// where rounding half up or cutting off the fraction would name another.
TEST(Arrays, IndicesAreRoundedToEvenBeforeTheCheck) {
    string_init();
    runtime_pool_init();
    ArrayDesc* rooms = runtime_string_array_new(1, 9);
    struct Case {
        float index;
        int32_t element; // 0: outside, error 9
    };
    const Case cases[] = {{0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {3.5f, 4}, {8.5f, 8}, {9.5f, 0}};
    for (const Case& c : cases) {
        pending_error.store(0);
        StringDesc* element =
            runtime_string_array_element(rooms, int32_t(number_round_extended(c.index)));
        if (c.element == 0) {
            EXPECT_EQ(element, nullptr) << c.index;
            EXPECT_EQ(pending_error.load(), 9u) << c.index;
            continue;
        }
        EXPECT_EQ(pending_error.load(), 0u) << c.index;
        EXPECT_EQ(element, runtime_string_array_element(rooms, c.element)) << c.index;
    }
}

TEST(Arrays, ReversedBoundsGiveAnArrayWithoutElements) {
    string_init();
    ArrayDesc* empty = runtime_string_array_new(5, 3);
    EXPECT_EQ(pending_error.load(), 9u);
    EXPECT_EQ(empty->count, 0);
    pending_error.store(0);
    EXPECT_EQ(runtime_string_array_element(empty, 5), nullptr);
    EXPECT_EQ(pending_error.load(), 9u);
}

} // namespace
