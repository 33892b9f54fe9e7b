// The emulator identification block a program reads at $DFA0-$DFFF: the
// text naming the product and its version, the fixed bytes after it, and
// the last byte that inverts itself on every read.
#include "core/emuid.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(emulator_id, text_of_89_characters_names_the_product_and_version)
{
    std::string text;
    for (unsigned offset = 0; offset < 89; offset++)
        text += static_cast<char>(emulator_id_read(offset));
    EXPECT_EQ(text.rfind("QARN V", 0), 0u) << text;
    EXPECT_TRUE(text[6] >= '0' && text[6] <= '9') << "no version number: " << text;
    for (char c : text)
        EXPECT_TRUE(c >= 0x20 && c < 0x60) << "not printable in the power-on character set: " << text;
    // Blank padding, not an early end, up to the fixed bytes.
    EXPECT_EQ(text.back(), ' ');
}

TEST(emulator_id, fixed_bytes_after_the_text)
{
    const struct { unsigned offset; uint8_t value; } bytes[] = {
        {89, 0}, {90, 0}, {91, 0}, {92, 1}, {93, 1}, {94, 0x51},
    };
    for (auto b : bytes)
        EXPECT_EQ(emulator_id_read(b.offset), b.value) << "offset " << b.offset;
}

TEST(emulator_id, last_byte_inverts_before_every_read)
{
    uint8_t first = emulator_id_read(95);
    EXPECT_TRUE(first == 0xaa || first == 0x55);
    EXPECT_EQ(emulator_id_read(95), static_cast<uint8_t>(~first));
    EXPECT_EQ(emulator_id_read(95), first);
    // Other offsets leave it as it is.
    emulator_id_read(94);
    emulator_id_read(0);
    EXPECT_EQ(emulator_id_read(95), static_cast<uint8_t>(~first));
}

TEST(emulator_id, offsets_beyond_the_block_wrap_at_96)
{
    EXPECT_EQ(emulator_id_read(96 + 94), 0x51);
    EXPECT_EQ(emulator_id_read(96), emulator_id_read(0));
    uint8_t last = emulator_id_read(95);
    EXPECT_EQ(emulator_id_read(3 * 96 + 95), static_cast<uint8_t>(~last));
}

} // namespace
