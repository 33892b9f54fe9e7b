// o65 relocation: the text segment moved to a new address gives byte for
// byte what the format's own relocator gave; entries of the other segments
// are left alone; images the relocator cannot follow are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/o65.h"
#include "machine/psid.h"
#include "support/testdata.h"

namespace {

std::vector<uint8_t> read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Relocates a copy of the image; empty when it is refused.
std::vector<uint8_t> relocated(std::vector<uint8_t> image, uint16_t address)
{
    size_t length = image.size();
    if (o65_relocate(image.data(), &length, address) != 1)
        return {};
    image.resize(length);
    return image;
}

TEST(o65, a_text_only_file_relocates_as_the_reference_relocator_does)
{
    QARN_REQUIRE_TESTDATA(dir, "o65");
    std::vector<uint8_t> image = read_file(dir + "/textonly.o65");
    ASSERT_FALSE(image.empty());
    struct target {
        uint16_t address;
        const char *expected;
    } targets[] = {{0x0400, "textonly-t0400-text.bin"},
                   {0x7f00, "textonly-t7f00-text.bin"},
                   {0xc000, "textonly-tc000-text.bin"}};
    for (const target &t : targets) {
        std::vector<uint8_t> expected = read_file(dir + "/" + t.expected);
        ASSERT_FALSE(expected.empty()) << t.expected;
        EXPECT_EQ(relocated(image, t.address), expected) << t.expected;
    }
    // Relocating to the address it was assembled for changes nothing.
    std::vector<uint8_t> same = relocated(image, 0x1000);
    ASSERT_EQ(same.size(), 0x49u);
    EXPECT_TRUE(std::equal(same.begin(), same.end(), image.begin() + 0x3b));
}

TEST(o65, only_entries_that_point_into_the_text_segment_move)
{
    QARN_REQUIRE_TESTDATA(dir, "o65");
    std::vector<uint8_t> original = read_file(dir + "/reltest.o65");
    std::vector<uint8_t> reference = read_file(dir + "/reltest-tc000-text.bin");
    ASSERT_EQ(reference.size(), 39u);
    std::vector<uint8_t> text(original.begin() + 26 + 1, original.begin() + 26 + 1 + 39);
    std::vector<uint8_t> ours = relocated(original, 0xc000);
    ASSERT_EQ(ours.size(), 39u);
    // reltest.a65: jmp entry, the three words of vec, <table >table <entry
    // >entry, lda table,x and jsr sub refer to the text segment; buffer
    // (bss), msg (data) and zpvar (zero page) do not.
    const std::vector<int> text_relative = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 24, 25};
    for (int i = 0; i < 39; i++) {
        bool moves = std::find(text_relative.begin(), text_relative.end(), i) != text_relative.end();
        EXPECT_EQ(ours[i], moves ? reference[i] : text[i]) << "text byte " << i;
    }
    // The high-byte entry carries the low byte: >table at $C023 is $C0.
    EXPECT_EQ(ours[10], 0xc0);
    EXPECT_EQ(ours[9], 0x23);
}

TEST(o65, images_it_cannot_follow_are_refused)
{
    QARN_REQUIRE_TESTDATA(dir, "o65");
    const std::vector<uint8_t> good = read_file(dir + "/textonly.o65");
    ASSERT_EQ(good.size(), 257u);
    // The text relocation table starts after the text and the empty list of
    // undefined names: 26 + 33 option bytes + 73 text + 2.
    const size_t table = 26 + 33 + 73 + 2;
    ASSERT_EQ(good[table], 0x02); // first entry: the jump's word at text byte 1
    struct refusal {
        const char *name;
        size_t at;
        int value;        // -1: cut the image at `at`
    } refusals[] = {
        {"wrong magic", 2, 'x'},
        {"32-bit sizes", 7, 0x20},
        {"page-wise relocation", 7, 0x40},
        {"header cut short", 20, -1},
        {"options run past the end", 26, 0xff},
        {"text longer than the file", 11, 0x10},
        {"relocation entry past the text", table, 0xfe},
        {"word entry on the text's last byte", table, 73 + 1 - 1},
        {"unknown relocation kind", table + 1, 0x02},
        {"table cut short", table + 4, -1},
        {"exported globals cut short", 250, -1},
    };
    for (const refusal &r : refusals) {
        std::vector<uint8_t> image = good;
        if (r.value < 0)
            image.resize(r.at);
        else
            image[r.at] = static_cast<uint8_t>(r.value);
        EXPECT_TRUE(relocated(image, 0xc000).empty()) << r.name;
    }
}

// The driver the tune player carries: every word its relocation table
// names is an address inside the driver, wherever the driver goes.
TEST(o65, the_player_driver_relocates_into_its_own_pages)
{
    for (uint16_t base : {0x0400, 0x1f00, 0xc000}) {
        std::vector<uint8_t> image(psid_driver_image, psid_driver_image + psid_driver_image_size);
        std::vector<uint8_t> text = relocated(image, base);
        ASSERT_GT(text.size(), 32u);
        ASSERT_LE(text.size(), 512u); // the two pages the loader insists on
        EXPECT_EQ(text[PSID_DRV_JUMP], 0x4c);
        EXPECT_EQ(text[1] | (text[2] << 8), base + 32);
        for (int h = 0; h < 3; h++) {
            unsigned handler = text[PSID_DRV_HANDLERS + 2 * h] | (text[PSID_DRV_HANDLERS + 2 * h + 1] << 8);
            EXPECT_GE(handler, base + 32u);
            EXPECT_LT(handler, base + text.size());
        }
    }
}

} // namespace
