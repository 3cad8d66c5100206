// image_pages_test.cpp - image indexes and handles, pages, off-screen images and pixel writes.

#include "runtime/frame/frame.h"
#include "runtime/screen/screen.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Takes the error the last operation raised and clears it for the next one.
uint32_t take_error() {
    // exchange(0) reads the pending code and zeroes it in one atomic step, so each check sees only
    // the errors raised since the previous call, including those left by earlier steps of the same
    // test.
    return pending_error.exchange(0);
}

class ImagePages : public ::testing::Test {
  protected:
    // Every test starts from the harness's fresh state, which the tests rely on: an 80-wide screen
    // at index 2 and an empty free stack.
    void SetUp() override { harness_init(); }
};

} // namespace

// A handle is the negated table index, so index 2 is handle -2. Indexes 0 and 1 are never in use,
// which makes handles -1 and 0 invalid. A bad destination raises 258 and leaves dest_image as it
// was.
TEST_F(ImagePages, FirstImageIsIndexTwoAndHandleMinusOneNamesNothing) {
    EXPECT_EQ(page_list[0], 2);
    EXPECT_EQ(image_dest_handle(), -2);
    EXPECT_EQ(image_display_handle(), -2);
    EXPECT_EQ(image_record(0)->in_use, 0);
    EXPECT_EQ(image_record(1)->in_use, 0);
    EXPECT_FALSE(image_handle_valid(-1));
    EXPECT_FALSE(image_handle_valid(0));
    image_set_dest(-1);
    EXPECT_EQ(take_error(), 258u);
    EXPECT_EQ(dest_image, 2);
}

TEST_F(ImagePages, FreedIndexIsReusedFirstAndStartsClean) {
    const int32_t first = image_new(4, 4, 13, 1);
    const int32_t second = image_new(4, 4, 13, 1);
    ASSERT_LT(first, -1);
    // New images take successive table indexes, so each handle is one below the last.
    EXPECT_EQ(second, first - 1);
    // image_record takes a positive table index, hence the negated handle.
    image_record(-first)->print_mode = 1;
    image_free(first, 1);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_FALSE(image_handle_valid(first));
    const int32_t third = image_new(8, 2, 12, 1);
    // The freed index is handed out again before any fresh one. The print_mode set to 1 above
    // comes back as the default 3, showing that the record is rebuilt rather than kept.
    EXPECT_EQ(third, first);
    EXPECT_EQ(image_record(-third)->print_mode, 3);
    EXPECT_EQ(image_record(-third)->width, 8);
}

TEST_F(ImagePages, TableAndFreeStackGrowPastTheirFirstBlock) {
    std::vector<int32_t> handles;
    // IMAGE_TABLE_STEP + 10 allocations force the table past its first block. The screen record at
    // page_list[0] must still read correctly after the table moves.
    for (int i = 0; i < IMAGE_TABLE_STEP + 10; ++i) handles.push_back(image_new(1, 1, 13, 1));
    EXPECT_GT(image_table_capacity, IMAGE_TABLE_STEP);
    EXPECT_EQ(image_record(page_list[0])->width, 80); // the screen survived the move
    for (int32_t handle : handles) image_free(handle, 1);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_GT(free_image_capacity, IMAGE_TABLE_STEP);
    EXPECT_EQ(free_image_count, IMAGE_TABLE_STEP + 10);
    // The free stack is last-in first-out, so the last handle freed is the first one reused.
    EXPECT_EQ(image_new(1, 1, 13, 1), handles.back());
}

TEST_F(ImagePages, PageMadeOnDemandSharesPageZeroPalette) {
    screen_set_mode(12, 0, 0, 0, 1);
    // Asking for page 5 lengthens page_list to six entries. Pages 1 to 4 stay 0, meaning no image.
    // Only page 5 gets a record, which copies page 0's size and mode but points at page 0's
    // palette instead of owning one.
    const int32_t index = image_page(5);
    EXPECT_EQ(page_list_length, 6);
    for (int page = 1; page < 5; ++page) EXPECT_EQ(page_list[page], 0) << page;
    EXPECT_EQ(page_list[5], index);
    ImageRecord* page5 = image_record(index);
    ImageRecord* page0 = image_record(page_list[0]);
    EXPECT_EQ(page5->width, 640);
    EXPECT_EQ(page5->height, 480);
    EXPECT_EQ(page5->mode, 12);
    EXPECT_TRUE(page5->flags & IMAGE_FLAG_SCREEN_PAGE);
    EXPECT_FALSE(page5->flags & IMAGE_FLAG_OWNS_PALETTE);
    page0->palette[7] = 0xFF123456;
    EXPECT_EQ(page5->palette[7], 0xFF123456u);
    EXPECT_EQ(image_page(5), index);
}

// A page that cannot be made is "Out of memory" and names no image: a role given it stays
// where it was.
TEST_F(ImagePages, APageThatCannotBeMadeIsOutOfMemoryAndTakesNoRole) {
    screen_set_mode(12, 0, 0, 0, 1);
    const int32_t before = dest_image;
    EXPECT_EQ(image_page(INT32_MAX), 0);
    EXPECT_EQ(take_error(), 7u);
    // A non-negative value is taken as a page number here, as in image_width below. The same page
    // that cannot be made gives 7 again.
    image_set_dest(INT32_MAX);
    EXPECT_EQ(take_error(), 7u);
    EXPECT_EQ(dest_image, before);
}

TEST_F(ImagePages, FreeingRefusesPagesAndBadHandles) {
    struct Case {
        int32_t handle;
        uint32_t error;
    };
    screen_set_mode(12, 0, 0, 0, 1);
    image_page(1);
    // Screen pages are refused with 5, whether named by handle (the destination, page 1) or by
    // page number (0, 3). Handles that name no live image, whether unused or far out of range,
    // give 258.
    const Case cases[] = {
        {image_dest_handle(), 5}, {-page_list[1], 5}, {0, 5}, {3, 5}, {-1, 258}, {-9999, 258},
    };
    for (const Case& c : cases) {
        image_free(c.handle, 1);
        EXPECT_EQ(take_error(), c.error) << c.handle;
    }
    EXPECT_TRUE(image_record(page_list[0])->in_use);
    EXPECT_TRUE(image_record(page_list[1])->in_use);
}

TEST_F(ImagePages, FreeingTheDestinationMovesRolesToTheVisiblePage) {
    const int32_t handle = image_new(16, 16, 13, 1);
    image_set_dest(handle);
    image_set_source(handle);
    EXPECT_EQ(dest_image, -handle);
    // With the second argument 0 the call frees the current destination, which is the handle set
    // above. Both roles then fall back to the visible page.
    image_free(0, 0);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(dest_image, display_image.load());
    EXPECT_EQ(source_image, display_image.load());
    EXPECT_FALSE(image_handle_valid(handle));
}

TEST_F(ImagePages, NewImageChecksArgumentsAndCopiesTheDestinationLook) {
    struct Case {
        int32_t width, height, mode, mode_given;
    };
    // Rejected with 5: zero width, negative height, and modes 5, 14 and 31.
    const Case bad[] = {{0, 5, 12, 1}, {5, -1, 12, 1}, {5, 5, 5, 1}, {5, 5, 14, 1}, {5, 5, 31, 1}};
    for (const Case& c : bad) {
        EXPECT_EQ(image_new(c.width, c.height, c.mode, c.mode_given), 0);
        EXPECT_EQ(take_error(), 5u);
    }
    screen_set_mode(12, 0, 0, 0, 1);
    ImageRecord* screen = image_record(dest_image);
    screen->palette[3] = 0xFF010203;
    screen->foreground = 9;
    screen->background = 4;
    screen->print_mode = 1;
    image_set_font(8, dest_image);
    // With mode_given 0 the new image copies the destination's mode, palette entries, font,
    // colours and print mode. It still gets its own palette and pixel storage.
    const int32_t handle = image_new(64, 48, 0, 0);
    const ImageRecord* image = image_record(-handle);
    EXPECT_EQ(image->mode, 12);
    EXPECT_EQ(image->palette[3], 0xFF010203u);
    EXPECT_EQ(image->font, 8);
    EXPECT_EQ(image->print_bottom, 5); // 48 / 8 rows, all but the last
    EXPECT_EQ(image->foreground, 9);
    EXPECT_EQ(image->background, 4u);
    EXPECT_EQ(image->print_mode, 1);
    EXPECT_TRUE(image->flags & IMAGE_FLAG_OWNS_PALETTE);
    EXPECT_TRUE(image->flags & IMAGE_FLAG_OWNS_PIXELS);
}

TEST_F(ImagePages, ModeDefaultsOfNewImages) {
    struct Case {
        int32_t mode;
        int bytes, bits, font, foreground;
        uint32_t mask, background;
    };
    // Mode 32 has no palette. Its foreground is -1, every bit set, and its background is opaque
    // black. Every other mode keeps colours within color_mask.
    const Case cases[] = {
        {0, 2, 16, 16, 7, 0xFFFF, 0}, {1, 1, 2, 8, 3, 3, 0},
        {2, 1, 1, 8, 1, 1, 0},        {9, 1, 4, 14, 15, 15, 0},
        {10, 1, 2, 14, 3, 3, 0},      {11, 1, 1, 16, 1, 1, 0},
        {13, 1, 8, 8, 15, 255, 0},    {32, 4, 32, 16, -1, 0xFFFFFFFF, 0xFF000000},
        {256, 1, 8, 16, 15, 255, 0},
    };
    for (const Case& c : cases) {
        const ImageRecord* image = image_record(-image_new(40, 32, c.mode, 1));
        EXPECT_EQ(image->bytes_per_pixel, c.bytes) << c.mode;
        EXPECT_EQ(image->bits_per_pixel, c.bits) << c.mode;
        EXPECT_EQ(image->font, c.font) << c.mode;
        EXPECT_EQ(image->foreground, c.foreground) << c.mode;
        EXPECT_EQ(image->draw_color, static_cast<uint32_t>(c.foreground)) << c.mode;
        EXPECT_EQ(image->color_mask, c.mask) << c.mode;
        EXPECT_EQ(image->background, c.background) << c.mode;
        EXPECT_EQ(image->palette == nullptr, c.mode == 32) << c.mode;
    }
    const ImageRecord* text = image_record(-image_new(40, 32, 0, 1));
    // A text-mode cell is two bytes, character then attribute. Each cell starts as a space (32)
    // with attribute 7, and print_bottom is the last of the 32 rows.
    EXPECT_EQ(text->pixels[0], 32);
    EXPECT_EQ(text->pixels[1], 7);
    EXPECT_EQ(text->print_bottom, 31);
    const ImageRecord* graphics = image_record(-image_new(41, 33, 12, 1));
    // The viewport's right and bottom are the last pixel coordinates, 41 - 1 and 33 - 1. The
    // graphics cursor starts at the centre, 41 / 2 in whole numbers.
    EXPECT_EQ(graphics->viewport[2], 40);
    EXPECT_EQ(graphics->viewport[3], 32);
    EXPECT_FLOAT_EQ(graphics->graphics_cursor[0], 20.0f);
    EXPECT_EQ(graphics->transparent_color, 0xFFFFFFFFu);
}

TEST_F(ImagePages, WidthQueries) {
    // With the second argument 0 the width is the destination's: 80 in the start-up text screen
    // and 640 after mode 12. A positive number given explicitly is a page, and an unknown handle
    // yields 0 with error 258.
    EXPECT_EQ(image_width(0, 0), 80);
    screen_set_mode(12, 0, 0, 0, 1);
    EXPECT_EQ(image_width(0, 0), 640);
    const int32_t handle = image_new(123, 7, 13, 1);
    EXPECT_EQ(image_width(handle, 1), 123);
    EXPECT_EQ(image_width(2, 1), 640); // page 2 is made to answer
    EXPECT_NE(page_list[2], 0);
    EXPECT_EQ(image_width(-7777, 1), 0);
    EXPECT_EQ(take_error(), 258u);
}

TEST_F(ImagePages, PaletteImagesStoreColoursMaskedByDepth) {
    screen_set_mode(12, 0, 0, 0, 1);
    const int32_t handle = image_new(8, 8, 12, 1);
    image_set_dest(handle);
    // Mode 12 keeps 4 bits, so colour 18 is stored as 18 & 15 = 2, and 0x1F below as 15.
    image_write_pixel(3, 2, 18);
    const ImageRecord* image = image_record(-handle);
    EXPECT_EQ(image->pixels[2 * 8 + 3], 2);
    // The corners are inclusive: columns 1 to 6 of rows 4 and 5. Row 6 must stay untouched.
    image_fill_rect(1, 4, 6, 5, 0x1F);
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(image->pixels[4 * 8 + x], (x >= 1 && x <= 6) ? 15 : 0) << x;
        EXPECT_EQ(image->pixels[6 * 8 + x], 0) << x;
    }
    image_set_dest(image_new(4, 4, 2, 1));
    // Mode 2 keeps one bit, so 3 becomes 1.
    image_write_pixel(0, 0, 3);
    EXPECT_EQ(image_record(dest_image)->pixels[0], 1);
}

TEST_F(ImagePages, FourByteImagesReplaceOrBlend) {
    const int32_t handle = image_new(4, 1, 32, 1);
    image_set_dest(handle);
    ImageRecord* image = image_record(-handle);
    const uint32_t* words = reinterpret_cast<const uint32_t*>(image->pixels);
    // A fill stores the 32-bit colour unchanged.
    image_fill_rect(0, 0, 3, 0, 0xFF204060);
    EXPECT_EQ(words[3], 0xFF204060u);
    image_write_pixel(0, 0, 0x00FFFFFF); // fully transparent: unchanged
    EXPECT_EQ(words[0], 0xFF204060u);
    // At alpha 0x80 each channel moves about halfway toward white, while the destination alpha
    // stays 0xFF.
    image_write_pixel(1, 0, 0x80FFFFFF); // half white over the colour
    EXPECT_EQ(words[1] >> 24, 0xFFu);
    EXPECT_NEAR(static_cast<int>((words[1] >> 16) & 255), (0x20 + 0xFF) / 2, 1);
    EXPECT_NEAR(static_cast<int>(words[1] & 255), (0x60 + 0xFF) / 2, 1);
    // With no_blend set, the written value, alpha included, replaces the pixel outright.
    image->no_blend = 1;
    image_write_pixel(2, 0, 0x10ABCDEF);
    EXPECT_EQ(words[2], 0x10ABCDEFu);
}
