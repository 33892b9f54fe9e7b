// CRT files: the header, the CHIP packets placed by bank and load address
// in the layout each kind's set-up expects, and the files refused.
#include "machine/cart/cartridge_crt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cartridge_fixture.h"

namespace {

// Builds CRT files in memory, writes them to a temporary directory and runs crt_attach on them,
// checking either where the chip data landed in the buffer or that the file was refused. Two
// tables hold the cases, and one parameterised test walks each of them. The expected offsets
// mostly avoid multiples of 256, because crt_bytes puts the page number there instead of the
// chip's fill byte. The last test goes the other way, saving an Expert image and loading it again.
struct crt_accept_case {
    const char *name;
    std::string file;
    int type;
    // Buffer offsets and the byte each must hold.
    std::vector<std::pair<size_t, uint8_t>> bytes;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name on a
// failure, where it would otherwise dump the struct's raw bytes.
void PrintTo(const crt_accept_case &c, std::ostream *os)
{
    *os << c.name;
}

std::vector<crt_accept_case> accept_cases()
{
    // One bank more than type 1 takes. The fills run from 0x40 to 0x44, so 0x43 at 0x6001 is the
    // fourth bank, and 0xff at 0x8001 shows that the fifth was not copied.
    std::vector<crt_chip_spec> five = crt_banked_chips(5);
    std::vector<crt_chip_spec> ocean;
    // The packets come in descending order and alternate between two load addresses, so only
    // placement by bank number passes: bank 5 has to land at 5 * 0x2000 = 0xa000 whatever its
    // position in the file.
    for (int b = 63; b >= 0; b--)
        ocean.push_back({b, static_cast<uint16_t>(b & 1 ? 0xa000 : 0x8000), 0x2000, static_cast<uint8_t>(b)});
    // An expected 0xff marks a place the loader must leave alone. In the type 18 case the 4 KB
    // chip appears twice, and the 0 at 0x1000 is the page number of its first page, which shows a
    // repeat of the chip and not a continuation.
    return {
        {"generic_8k", crt_bytes(0, {{0, 0x8000, 0x2000, 0x11}}), CARTRIDGE_GENERIC_8KB, {{1, 0x11}, {0x1fff, 0x11}}},
        {"generic_16k", crt_bytes(0, {{0, 0x8000, 0x4000, 0x22}}), CARTRIDGE_GENERIC_16KB, {{0x3fff, 0x22}}},
        {"ultimax_8k_at_e000", crt_bytes(0, {{0, 0xe000, 0x2000, 0x33}}), CARTRIDGE_ULTIMAX,
         {{0x2001, 0x33}, {0x3fff, 0x33}, {1, 0xff}}},
        {"ultimax_4k_at_f000", crt_bytes(0, {{0, 0xf000, 0x1000, 0x44}}), CARTRIDGE_ULTIMAX,
         {{0x3001, 0x44}, {0x2001, 0xff}}},
        {"8k_with_ultimax_chip", crt_bytes(0, {{0, 0x8000, 0x2000, 0x11}, {0, 0xe000, 0x2000, 0x33}}),
         CARTRIDGE_ULTIMAX, {{1, 0x11}, {0x2001, 0x33}}},
        {"header_length_ignored", crt_bytes(10, {{0, 0x8000, 0x2000, 0x55}}, "C64 CARTRIDGE   ", 0x20),
         CARTRIDGE_EPYX_FASTLOAD, {{1, 0x55}}},
        {"type_1_fifth_packet_ignored", crt_bytes(1, five), CARTRIDGE_ACTION_REPLAY,
         {{0x6001, 0x43}, {0x8001, 0xff}}},
        {"type_2_by_load_address", crt_bytes(2, {{0, 0xa000, 0x2000, 0x66}, {0, 0x8000, 0x2000, 0x77}}),
         CARTRIDGE_KCS_POWER, {{1, 0x77}, {0x2001, 0x66}}},
        {"type_3_16k_banks", crt_bytes(3, crt_banked_chips(4, 0x4000)), CARTRIDGE_FINAL_III,
         {{0x4001, 0x41}, {0xffff, 0x43}}},
        {"type_5_in_bank_order", crt_bytes(5, ocean), CARTRIDGE_OCEAN,
         {{0x0001, 0}, {5 * 0x2000 + 1, 5}, {63 * 0x2000 + 1, 63}}},
        {"type_5_no_packets", crt_bytes(5, {}), CARTRIDGE_OCEAN, {}},
        {"type_7_bank_9_at_index_3", crt_bytes(7, {{9, 0x8000, 0x2000, 0x99}}), CARTRIDGE_FUNPLAY,
         {{3 * 0x2000 + 1, 0x99}}},
        {"type_18_4k_chip_twice",
         crt_bytes(18, {{0, 0x8000, 0x1000, 0x18}, {1, 0xa000, 0x2000, 0xb1}, {0, 0xa000, 0x2000, 0xb0}}),
         CARTRIDGE_ZAXXON, {{1, 0x18}, {0x1001, 0x18}, {0x1000, 0}, {0x2001, 0xb0}, {0x4001, 0xb1}}},
        {"type_20_16k_banks", crt_bytes(20, crt_banked_chips(4, 0x4000)), CARTRIDGE_SUPER_SNAPSHOT_5,
         {{0xc001, 0x43}}},
    };
}

class crt_accept : public ::testing::TestWithParam<crt_accept_case> {};

TEST_P(crt_accept, places_the_chips_and_reports_the_kind)
{
    temp_dir dir;
    // Filled with 0xff so that bytes the loader did not write can be told from chip data.
    std::vector<uint8_t> buffer(CARTRIDGE_BUFFER_SIZE, 0xff);
    int type = 99;
    // Stops the test here on failure, since the buffer's contents mean nothing after a refused
    // file.
    ASSERT_EQ(crt_attach(dir.write("a.crt", GetParam().file).c_str(), buffer.data(), &type), 0);
    EXPECT_EQ(type, GetParam().type);
    for (auto [offset, value] : GetParam().bytes)
        EXPECT_EQ(buffer[offset], value) << "offset " << offset;
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique,
// which limits what a case may be called.
INSTANTIATE_TEST_SUITE_P(files, crt_accept, ::testing::ValuesIn(accept_cases()),
                         [](const auto &info) { return std::string(info.param.name); });

struct crt_refuse_case {
    const char *name;
    std::string file;
};

void PrintTo(const crt_refuse_case &c, std::ostream *os)
{
    *os << c.name;
}

std::vector<crt_refuse_case> refuse_cases()
{
    // A complete file of 64 + 16 + 0x2000 bytes, cut at three points below: 40 is inside the file
    // header, 64 is just after it, and 70 is six bytes into the CHIP header.
    std::string epyx = crt_bytes(10, {{0, 0x8000, 0x2000, 0x55}});
    // The packet header claims 0x2000 bytes of data, but only 100 are written.
    std::vector<crt_chip_spec> short_chip = {{0, 0x8000, 0x2000, 0x55, 100}};
    std::vector<crt_chip_spec> ar_bank_4 = crt_banked_chips(4);
    // The packet count stays right and only the last bank number is wrong (0, 1, 2, 4), so the
    // refusal has to come from the bank check.
    ar_bank_4[3].bank = 4;
    // Some cases differ from an accepted file in one detail. The short signature leaves zeros
    // where the three blanks belong, and the type 0 chip at $E000 ends at $EFFF because it holds
    // only 4 KB.
    return {
        {"signature_without_trailing_blanks", crt_bytes(10, {{0, 0x8000, 0x2000, 0}}, "C64 CARTRIDGE")},
        {"type_14", crt_bytes(14, crt_banked_chips(1))},
        {"type_21", crt_bytes(21, crt_banked_chips(1))},
        {"type_60", crt_bytes(60, crt_banked_chips(1))},
        {"truncated_header", epyx.substr(0, 40)},
        {"header_only_of_a_one_chip_type", epyx.substr(0, 64)},
        {"truncated_chip_header", epyx.substr(0, 70)},
        {"chip_claims_more_than_the_file_holds", crt_bytes(10, short_chip)},
        {"type_1_three_packets", crt_bytes(1, crt_banked_chips(3))},
        {"type_1_bank_beyond_its_banks", crt_bytes(1, ar_bank_4)},
        {"type_5_bank_64", crt_bytes(5, {{64, 0x8000, 0x2000, 0}})},
        {"type_20_bank_4", crt_bytes(20, {{0, 0x8000, 0x4000, 0}, {1, 0x8000, 0x4000, 0}, {2, 0x8000, 0x4000, 0},
                                          {4, 0x8000, 0x4000, 0}})},
        {"type_8_wrong_size", crt_bytes(8, {{0, 0x8000, 0x2000, 0}})},
        {"type_0_chips_at_8000_and_a000", crt_bytes(0, {{0, 0x8000, 0x2000, 0}, {0, 0xa000, 0x2000, 0}})},
        {"type_0_chip_not_ending_at_ffff", crt_bytes(0, {{0, 0xe000, 0x1000, 0}})},
        {"type_2_chip_at_c000", crt_bytes(2, {{0, 0x8000, 0x2000, 0}, {0, 0xc000, 0x2000, 0}})},
        {"type_18_third_chip_bank_2",
         crt_bytes(18, {{0, 0x8000, 0x2000, 0}, {0, 0xa000, 0x2000, 0}, {2, 0xa000, 0x2000, 0}})},
    };
}

class crt_refuse : public ::testing::TestWithParam<crt_refuse_case> {};

TEST_P(crt_refuse, refuses_without_reporting_a_type)
{
    temp_dir dir;
    std::vector<uint8_t> buffer(CARTRIDGE_BUFFER_SIZE, 0xff);
    int type = 99;
    EXPECT_EQ(crt_attach(dir.write("a.crt", GetParam().file).c_str(), buffer.data(), &type), -1);
    // The caller's type must keep its old value on a refusal, so 99 serves as a marker that was
    // not overwritten.
    EXPECT_EQ(type, 99);
}

INSTANTIATE_TEST_SUITE_P(files, crt_refuse, ::testing::ValuesIn(refuse_cases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(crt_file, missing_file_is_refused)
{
    std::vector<uint8_t> buffer(CARTRIDGE_BUFFER_SIZE);
    int type = 99;
    EXPECT_EQ(crt_attach("/nonexistent/x.crt", buffer.data(), &type), -1);
}

TEST(crt_file, expert_image_written_reads_back_as_type_6)
{
    temp_dir dir;
    // The save takes its data from this global image. The byte at 0x123 is 291 * 7 = 2037, which
    // is 0xf5 once cut to eight bits.
    for (int i = 0; i < 0x2000; i++)
        cartridge_roml_image[i] = static_cast<uint8_t>(i * 7);
    std::string name = dir.file("expert.crt");
    ASSERT_EQ(crt_save_expert(name.c_str()), 0);
    std::string file = dir.read("expert.crt");
    // One file header, one CHIP header and 8 KB of data; crt_attach then has to accept the same
    // file.
    ASSERT_EQ(file.size(), 64u + 16u + 0x2000u);
    EXPECT_EQ(file.substr(0, 16), "C64 CARTRIDGE   ");
    EXPECT_EQ(file.substr(32, 16), "Expert Cartridge");
    std::vector<uint8_t> buffer(CARTRIDGE_BUFFER_SIZE);
    int type = 0;
    ASSERT_EQ(crt_attach(name.c_str(), buffer.data(), &type), 0);
    EXPECT_EQ(type, CARTRIDGE_EXPERT);
    EXPECT_EQ(buffer[0x123], static_cast<uint8_t>(0x123 * 7));
}

} // namespace
