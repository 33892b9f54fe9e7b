// Tests of the RAM power-up pattern: blocks of equal bytes inverted after
// every value block and every pattern block, and the settings dialog's
// preview of the rows where blocks start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/raminit.h"
#include "core/resources.h"

namespace {

// Each test starts from a new store in which the RAM settings have their factory values: start
// value 0, value block 64, pattern block 0. The store is global, so it is freed before and after.
struct ram_pattern : ::testing::Test {
    void SetUp() override
    {
        resource_store_free();
        resource_store_create("C64");
        ASSERT_EQ(raminit_register_resources(), 0);
        resource_apply_factory_values();
    }
    void TearDown() override { resource_store_free(); }

    // Goes through the store because raminit_fill() and raminit_format_preview() take the pattern
    // from there and not as arguments.
    static void set(int start, int value_invert, int pattern_invert)
    {
        ASSERT_EQ(resource_set("RAMInitStartValue", start), 0);
        ASSERT_EQ(resource_set("RAMInitValueInvert", value_invert), 0);
        ASSERT_EQ(resource_set("RAMInitPatternInvert", pattern_invert), 0);
    }
};

int get(const char *name)
{
    // No caller here expects -1, so a failed read also fails the caller's own comparison.
    int value = -1;
    EXPECT_EQ(resource_get(name, &value), 0);
    return value;
}

TEST_F(ram_pattern, start_value_is_clamped_to_a_byte)
{
    // Values out of range are clamped and not refused: the set succeeds, 300 is stored as 255 and
    // -4 as 0.
    ASSERT_EQ(resource_set("RAMInitStartValue", 300), 0);
    EXPECT_EQ(get("RAMInitStartValue"), 255);
    ASSERT_EQ(resource_set("RAMInitStartValue", -4), 0);
    EXPECT_EQ(get("RAMInitStartValue"), 0);
}

struct run { uint8_t value; size_t length; };
// The runs describe the beginning of the memory; the bytes after them are not compared.
struct fill_case {
    const char *what;
    int start, value_invert, pattern_invert;
    std::vector<run> runs; // the first bytes of memory as runs of equal bytes
};

TEST_F(ram_pattern, fill_inverts_after_each_block)
{
    // A byte is inverted once for each of the two lengths whose block number at that offset is
    // odd; a length of 0 or below switches its inversion off. With 64 and 128, offset 64 lies in
    // value block 1 and pattern block 0 and becomes ff. Offset 128 lies in blocks 2 and 1 and
    // stays ff. At 192 the blocks are 3 and 1, so the two inversions cancel and give 00.
    const fill_case cases[] = {
        {"factory values", 0, 64, 0, {{0x00, 64}, {0xff, 64}, {0x00, 64}, {0xff, 64}}},
        {"no inversion", 0x5a, 0, 0, {{0x5a, 512}}},
        {"every byte", 0x00, 1, 0, {{0x00, 1}, {0xff, 1}, {0x00, 1}, {0xff, 1}}},
        {"both blocks cancel at 128", 0x00, 64, 128,
         {{0x00, 64}, {0xff, 128}, {0x00, 128}, {0xff, 128}, {0x00, 64}}},
        {"pattern block alone", 0xf0, -1, 3, {{0xf0, 3}, {0x0f, 3}, {0xf0, 3}}},
    };
    for (const fill_case &c : cases) {
        set(c.start, c.value_invert, c.pattern_invert);
        // None of the expected patterns contains 0x42, so a compared byte that the fill skipped
        // shows up.
        std::vector<uint8_t> memory(65536, 0x42);
        EXPECT_EQ(raminit_fill(memory.data(), memory.size()), memory.size());
        // Runs on through all runs of a case, which therefore lie end to end from address 0.
        size_t position = 0;
        for (const run &r : c.runs) {
            for (size_t i = 0; i < r.length; i++, position++)
                ASSERT_EQ(memory[position], r.value) << c.what << " at " << position;
        }
    }
}

TEST_F(ram_pattern, preview_with_factory_values_shows_the_two_block_starts)
{
    EXPECT_STREQ(raminit_format_preview(), "0000  00 00 00 00 00 00 00 00\n"
                                           "...\n"
                                           "0040  ff ff ff ff ff ff ff ff\n"
                                           "...\n");
}

// The preview as the dialog first built it: every row up to twice the longer
// block generated from the filled memory, the block-start rows printed.
std::string preview_row_by_row(int v, int p)
{
    // With 64 and 128 this is 256. The sum of the lengths never lies beyond it but reaches it when
    // both are equal: with 64 and 64 the walk ends before offset 128, and that row is not printed.
    size_t limit = static_cast<size_t>(2 * std::max(std::max(v, p), 0));
    // The 8 extra bytes leave a full row to read at offset 0 when both lengths are 0 and so is the
    // limit.
    std::vector<uint8_t> memory(limit + 8);
    raminit_fill(memory.data(), memory.size());
    std::string text;
    bool last_shown = false;
    size_t offset = 0;
    // The body runs at least once, so row 0 is printed even with a limit of 0.
    do {
        size_t o = offset;
        // Rows start at multiples of 8, so a block length such as 3 or 100 matches no offset and
        // gets no row.
        bool shown = o == 0 || o == static_cast<size_t>(v) || o == static_cast<size_t>(p)
                     || o == static_cast<size_t>(v + p);
        if (shown) {
            char line[64];
            snprintf(line, sizeof line, "%04zx ", o);
            text += line;
            for (size_t i = 0; i < 8; i++) {
                snprintf(line, sizeof line, " %02x", memory[o + i]);
                text += line;
            }
            text += '\n';
        } else if (last_shown) {
            // A single mark stands for a whole gap, as it is written just for the first hidden row
            // after a shown one.
            text += "...\n";
        }
        last_shown = shown;
        offset += 8;
    } while (offset < limit);
    // The walk ended on a shown row, so the mark for what follows it is still due.
    if (last_shown)
        text += "...\n";
    return text;
}

TEST_F(ram_pattern, preview_matches_the_rows_of_the_filled_memory)
{
    struct preview_case { int start, v, p; };
    const preview_case cases[] = {
        {0x00, 64, 0}, {0x12, 64, 128}, {0x00, 8, 16}, {0x00, 3, 0},  {0x00, 0, 0},
        {0xff, 100, 40}, {0x00, 64, 64}, {0x00, 1, 0}, {0x33, 0, 24}, {0x00, 16, 8},
    };
    for (const preview_case &c : cases) {
        set(c.start, c.v, c.p);
        EXPECT_EQ(raminit_format_preview(), preview_row_by_row(c.v, c.p))
            << c.start << " " << c.v << " " << c.p;
    }
}

TEST_F(ram_pattern, preview_of_huge_blocks_is_computed_without_walking_them)
{
    set(0x00, 1000000000, 0);
    // 1000000000 is 0x3b9aca00, a multiple of 8 and so a row of its own. The reference function
    // would need about 2 GB here, hence the fixed text.
    EXPECT_STREQ(raminit_format_preview(), "0000  00 00 00 00 00 00 00 00\n"
                                           "...\n"
                                           "3b9aca00  ff ff ff ff ff ff ff ff\n"
                                           "...\n");
    // Offsets beyond the int range; the rows of P and V are neighbours, so
    // no "..." stands between them.
    set(0xaa, 2147483640, 2147483632);
    // At P (7ffffff0) the pattern inversion alone applies and gives 55; at V (7ffffff8) both apply
    // and cancel to aa. Their sum, ffffffe8, lies in value block 1 and pattern block 2, so it is
    // inverted once and shows 55.
    EXPECT_STREQ(raminit_format_preview(), "0000  aa aa aa aa aa aa aa aa\n"
                                           "...\n"
                                           "7ffffff0  55 55 55 55 55 55 55 55\n"
                                           "7ffffff8  aa aa aa aa aa aa aa aa\n"
                                           "...\n"
                                           "ffffffe8  55 55 55 55 55 55 55 55\n"
                                           "...\n");
}

TEST_F(ram_pattern, options_set_the_three_settings)
{
    cmdline_table_create();
    ASSERT_EQ(raminit_register_options(), 0);
    char a0[] = "qarn", a1[] = "-raminitstartvalue", a2[] = "300", a3[] = "-raminitvalueinvert",
         a4[] = "128", a5[] = "-raminitpatterninvert", a6[] = "4";
    char *argv[] = {a0, a1, a2, a3, a4, a5, a6, nullptr};
    int argc = 7;
    EXPECT_EQ(cmdline_apply(&argc, argv), 0);
    // The option is clamped just as resource_set() is: 300 arrives as 255.
    EXPECT_EQ(get("RAMInitStartValue"), 255);
    EXPECT_EQ(get("RAMInitValueInvert"), 128);
    EXPECT_EQ(get("RAMInitPatternInvert"), 4);
    cmdline_table_free();
}

} // namespace
