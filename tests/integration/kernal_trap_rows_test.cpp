// The trap rows follow the Kernal: the original Kernal's serial and tape
// rows while it is loaded, the free Kernal's (open-roms) own rows once
// KernalName names that image at run time, and the original rows again
// when the original comes back; neither Kernal is ever offered the other's
// rows, so no check-byte mismatch is logged.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "core/resources.h"
#include "machine/c64mem.h"
#include "support/test_machine.h"
#include "support/testdata.h"

namespace {

constexpr const char *FREE_KERNAL = "/usr/share/open-roms/C64/kernal";

uint8_t fetch_byte(uint16_t address)
{
    return mem_kernal_trap_rom[address - 0xe000];
}

std::string log_text(void)
{
    std::ifstream in(test_machine_home_file("qarn.log"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each row's address, with the first byte the Kernal holds there.
struct trap_site {
    uint16_t address;
    uint8_t rom_byte;
};
constexpr trap_site ORIGINAL_SITES[] = {
    {0xed24, 0x20}, {0xed36, 0x78}, {0xed40, 0x78}, {0xee13, 0x78},
    {0xeea9, 0xad}, {0xf72f, 0x20}, {0xf8a1, 0x20},
};
constexpr trap_site FREE_SITES[] = {
    {0xfabe, 0x8a}, {0xf0c9, 0x08}, {0xf0d5, 0x8a}, {0xfa09, 0x48}, {0xef21, 0xa5},
    {0xfb91, 0x8a}, {0xe987, 0x20}, {0xe98f, 0x20}, {0xe9c3, 0xa2},
};

void expect_trapped(const trap_site *sites, size_t count, bool trapped)
{
    for (size_t i = 0; i < count; i++) {
        SCOPED_TRACE(sites[i].address);
        EXPECT_EQ(fetch_byte(sites[i].address), trapped ? 0x00 : sites[i].rom_byte);
    }
}

class kernal_trap_rows : public ::testing::Test {
protected:
    void TearDown() override { resource_set("KernalName", original.c_str()); }
    std::string original;
};

TEST_F(kernal_trap_rows, each_kernal_loaded_at_run_time_gets_its_own_rows)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    if (!qarn_testdata_present(FREE_KERNAL)) {
        if (qarn_testdata_required())
            FAIL() << "the open-roms package is missing: " << FREE_KERNAL;
        GTEST_SKIP() << "the open-roms package is missing (apt-get install open-roms)";
    }
    ASSERT_EQ(test_machine_start_with_roms(roms), 0);
    original = roms + "/kernal";
    ASSERT_EQ(resource_set("KernalName", original.c_str()), 0);
    size_t logged_before = log_text().size();
    expect_trapped(ORIGINAL_SITES, std::size(ORIGINAL_SITES), true);

    ASSERT_EQ(resource_set("KernalName", FREE_KERNAL), 0);
    expect_trapped(FREE_SITES, std::size(FREE_SITES), true);

    ASSERT_EQ(resource_set("KernalName", original.c_str()), 0);
    expect_trapped(ORIGINAL_SITES, std::size(ORIGINAL_SITES), true);
    EXPECT_EQ(mem_kernal_rom[0xfabe - 0xe000], mem_kernal_trap_rom[0xfabe - 0xe000]);

    // Off, every row comes out of either Kernal.
    ASSERT_EQ(resource_set("VirtualDevices", 0), 0);
    expect_trapped(ORIGINAL_SITES, std::size(ORIGINAL_SITES), false);
    ASSERT_EQ(resource_set("KernalName", FREE_KERNAL), 0);
    expect_trapped(FREE_SITES, std::size(FREE_SITES), false);
    ASSERT_EQ(resource_set("VirtualDevices", 1), 0);
    expect_trapped(FREE_SITES, std::size(FREE_SITES), true);

    std::string log = log_text().substr(logged_before);
    EXPECT_EQ(log.find("Incorrect checkbyte"), std::string::npos) << log;
    EXPECT_EQ(log.find("No trap"), std::string::npos) << log;
}

} // namespace
