// The ROM cartridges' bank switching, each against a CRT the test builds:
// every ROML bank holds $40 + its number, every ROMH bank $C0 + its number,
// so a read of $8000 and $A000 (or $E000) names the bank and mode.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cartridge_fixture.h"
#include "machine/c64io.h"
#include "video/vicii.h"

namespace {

// What $8123 and $A123 read when no cartridge ROM covers them. Bank 26 of a 32-bank image is
// filled with $5A too, so a step that selects it could not be told from RAM.
constexpr uint8_t RAM = 0x5a, BASIC = 0xba;

// The fill byte counts by index while the file's bank number is the index times bank_step: with a
// step of 8, index 2 is stored as bank 16 and filled with $42.
std::vector<crt_chip_spec> roml_romh_chips(int banks, bool with_romh, int bank_step = 1)
{
    std::vector<crt_chip_spec> chips;
    for (int b = 0; b < banks; b++) {
        chips.push_back({b * bank_step, 0x8000, 0x2000, static_cast<uint8_t>(0x40 + b)});
        if (with_romh)
            chips.push_back({b * bank_step, 0xa000, 0x2000, static_cast<uint8_t>(0xc0 + b)});
    }
    return chips;
}

// Steps of a case run in order without a reset between them, so each starts from the mapping the
// one before left.
struct step {
    const char *what;
    std::function<void()> act;
    uint8_t at_8000, at_a000; // what $8123 and $A123 read afterwards
};

// The attach and reset expectations are separate because they can differ: dinamic shows $50, the
// fill of file bank 16, at $A123 after the attach, but BASIC after a reset. The file is a
// function, so the image is built only when its test runs.
struct rom_case {
    const char *name;
    int type;
    std::function<std::string()> file;
    uint8_t attach_8000, attach_a000; // after the set-up
    uint8_t reset_8000, reset_a000;   // after a reset
    std::vector<step> steps;          // from the reset configuration
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of a dump
// of its bytes.
void PrintTo(const rom_case &c, std::ostream *os)
{
    *os << c.name;
}

void store(uint16_t address, uint8_t value)
{
    mem_cpu_write(address, value);
}

// The value is dropped: the access itself is what switches these cartridges.
void load(uint16_t address)
{
    mem_cpu_read(address);
}

// One 16 KB chip fills both windows with the same byte, so bank 1 reads $41 at $8123 and at $A123,
// with no separate $C0 series.
std::string chips16(int type, int banks)
{
    std::vector<crt_chip_spec> chips;
    for (int b = 0; b < banks; b++)
        chips.push_back({b, 0x8000, 0x4000, static_cast<uint8_t>(0x40 + b)});
    return crt_bytes(type, chips);
}

// Ocean: 16 KB banks given as 8 KB chips; even banks at $8000, odd at $A000
// in the file, but the bank decides the place.
std::string ocean_file(int type)
{
    std::vector<crt_chip_spec> chips;
    for (int b = 0; b < 32; b++)
        chips.push_back({b, static_cast<uint16_t>(b & 1 ? 0xa000 : 0x8000), 0x2000, static_cast<uint8_t>(0x40 + b)});
    // The type goes only into the CRT data, so Ocean (5) and Dinamic (17) share one chip layout.
    return crt_bytes(type, chips);
}

std::vector<rom_case> rom_cases()
{
    return {
        {"simons_basic", 4, [] { return crt_bytes(4, roml_romh_chips(1, true)); }, 0x40, 0xc0, 0x40, 0xc0,
         {{"read of IO1: 8 KB", [] { load(0xde00); }, 0x40, BASIC},
          {"store to IO1: 16 KB", [] { store(0xde00, 0); }, 0x40, 0xc0}}},
        {"ocean", 5, [] { return ocean_file(5); }, 0x40, 0x40, 0x40, 0x40,
         {{"$45 to any $DExx: bank 5 at $8000 and $A000", [] { store(0xde77, 0x45); }, 0x45, 0x45},
          {"bank 31", [] { store(0xde00, 0x1f); }, 0x5f, 0x5f}}},
        {"funplay", 7,
         [] {
             // The fill follows the file's bank number, not the index: $49 after a store of $09
             // shows that the register value led to file bank 9.
             std::vector<crt_chip_spec> chips;
             // File banks 0, 4 and 9 land at indexes 0, 1 and 3.
             for (int b : {0, 4, 9})
                 chips.push_back({b, 0x8000, 0x2000, static_cast<uint8_t>(0x40 + b)});
             return crt_bytes(7, chips);
         },
         0x40, 0xff, 0x40, 0xff,
         {{"$09 selects index 3 (bank 9)", [] { store(0xde00, 0x09); }, 0x49, 0xff},
          {"$04 selects index 1 (bank 4)", [] { store(0xde00, 0x04); }, 0x44, 0xff}}},
        {"super_games", 8, [] { return chips16(8, 4); }, 0x40, BASIC, 0x40, BASIC,
         {{"$01: 16 KB bank 1", [] { store(0xdf00, 0x01); }, 0x41, 0x41},
          {"$04: 8 KB bank 0", [] { store(0xdf00, 0x04); }, 0x40, BASIC},
          {"$0C: off", [] { store(0xdf00, 0x0c); }, RAM, BASIC}}},
        {"epyx", 10, [] { return crt_bytes(10, {{0, 0x8000, 0x2000, 0x40}}); }, 0x40, BASIC, 0x40, BASIC,
         {{"read of $DF38: off", [] { load(0xdf38); }, RAM, BASIC},
          {"read of $DF18: on", [] { load(0xdf18); }, 0x40, BASIC}}},
        {"westermann", 11, [] { return crt_bytes(11, {{0, 0x8000, 0x4000, 0x40}}); }, 0x40, 0x40, 0x40, 0x40,
         {{"read of IO2: 8 KB", [] { load(0xdf00); }, 0x40, BASIC}}},
        {"rex", 12, [] { return crt_bytes(12, {{0, 0x8000, 0x2000, 0x40}}); }, 0x40, BASIC, 0x40, BASIC,
         {{"read of $DFBF: off", [] { load(0xdfbf); }, RAM, BASIC},
          {"read of $DFC0: on", [] { load(0xdfc0); }, 0x40, BASIC}}},
        {"game_system", 15, [] { return crt_bytes(15, roml_romh_chips(8, false)); }, 0x40, 0xff, 0x40, BASIC,
         {{"store to $DE05: bank 5 whatever the value", [] { store(0xde05, 0xff); }, 0x45, BASIC},
          {"read of IO1: bank 0", [] { load(0xde33); }, 0x40, BASIC}}},
        {"warpspeed", 16, [] { return crt_bytes(16, {{0, 0x8000, 0x4000, 0x40}}); }, 0x40, 0x40, 0x40, 0x40,
         {{"store to IO2: off", [] { store(0xdf00, 0); }, RAM, BASIC},
          {"store to IO1: 16 KB", [] { store(0xde00, 0); }, 0x40, 0x40}}},
        {"dinamic", 17, [] { return ocean_file(17); }, 0x40, 0x50, 0x40, BASIC,
         {{"read of $DE07: bank 7", [] { load(0xde07); }, 0x47, BASIC},
          {"read of $DE1F: bank 15", [] { load(0xde1f); }, 0x4f, BASIC}}},
        {"zaxxon", 18,
         [] {
             // The two $A000 chips differ only in bank number and fill, so $C0 or $C1 at $A123
             // tells which one the last ROML read chose.
             return crt_bytes(18, {{0, 0x8000, 0x1000, 0x40}, {0, 0xa000, 0x2000, 0xc0}, {1, 0xa000, 0x2000, 0xc1}});
         },
         0x40, 0xc0, 0x40, 0xc0,
         {{"read at $9000: second ROMH bank", [] { load(0x9000); }, 0x40, 0xc1},
          {"read at $8000: first", [] { load(0x8fff); }, 0x40, 0xc0}}},
        {"magic_desk", 19, [] { return crt_bytes(19, roml_romh_chips(16, false)); }, 0x40, BASIC, 0x40, BASIC,
         {{"$80: off", [] { store(0xde00, 0x80); }, RAM, BASIC},
          {"$03: on with bank 3", [] { store(0xde00, 0x03); }, 0x43, BASIC},
          {"$0F: bank 15", [] { store(0xde00, 0x0f); }, 0x4f, BASIC}}},
    };
}

// GoogleTest's TestWithParam would add a second Test base beside the one in cartridge_port, hence
// the bare parameter interface. The empty TestBody makes the struct concrete.
struct rom_cartridge : cartridge_port, ::testing::WithParamInterface<rom_case> {
    void TestBody() override {}
};

class rom_banks : public rom_cartridge {};

TEST_P(rom_banks, registers_switch_banks_and_lines_and_reset_restores_them)
{
    const rom_case &c = GetParam();
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_CRT, dir.write("r.crt", c.file()).c_str()), 0);
    // The CRT type number in the file must also be the active kind.
    ASSERT_EQ(cartridge_active_kind, c.type);
    // $A000 first: the Zaxxon's ROML reads switch its ROMH bank.
    EXPECT_EQ(mem_cpu_read(0xa123), c.attach_a000) << "after the attach";
    EXPECT_EQ(mem_cpu_read(0x8123), c.attach_8000) << "after the attach";
    // The second pass resets from the state the last step left: magic_desk ends on bank 15 and
    // must read $40 again, not $4F.
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass == 0 ? "first reset" : "second reset");
        reset_map();
        EXPECT_EQ(mem_cpu_read(0xa123), c.reset_a000);
        EXPECT_EQ(mem_cpu_read(0x8123), c.reset_8000);
        for (const step &s : c.steps) {
            SCOPED_TRACE(s.what);
            s.act();
            // $A123 comes first here too: after zaxxon's read of $9000 it must give $C1, but a
            // read of $8123 in between would select the first ROMH bank and give $C0.
            EXPECT_EQ(mem_cpu_read(0xa123), s.at_a000);
            EXPECT_EQ(mem_cpu_read(0x8123), s.at_8000);
        }
    }
}

// GoogleTest accepts only unique names of letters, digits and underscores here, which binds the
// name field of each case.
INSTANTIATE_TEST_SUITE_P(kinds, rom_banks, ::testing::ValuesIn(rom_cases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(cartridge_port, epyx_io2_always_shows_the_last_rom_page)
{
    ASSERT_EQ(attach_crt(10, {{0, 0x8000, 0x2000, 0x40}}), 0);
    EXPECT_EQ(mem_io2_read(0xdf00), 0x1f) << "the first byte of page $1F";
    // This read takes the ROM away from $8000, yet IO2 must go on showing it. Offset 1 holds the
    // plain fill, unlike offset 0 with its page number.
    load(0xdf38);
    EXPECT_EQ(mem_io2_read(0xdf01), 0x40);
}

TEST_F(cartridge_port, rex_io2_reads_zero)
{
    ASSERT_EQ(attach_crt(12, {{0, 0x8000, 0x2000, 0x40}}), 0);
    // The addresses on either side of the off/on boundary: both switch the ROM, and both must
    // return 0.
    EXPECT_EQ(mem_io2_read(0xdfbf), 0);
    EXPECT_EQ(mem_io2_read(0xdfc0), 0);
}

// A bank register value beyond the image's banks must stay inside the
// host's arrays.
TEST_F(cartridge_port, bank_numbers_beyond_the_image_stay_inside_it)
{
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_CRT, dir.write("o.crt", ocean_file(5)).c_str()), 0);
    store(0xde00, 0x3f);
    // The register keeps the full value, although the file has only banks 0 to 31.
    EXPECT_EQ(cartridge_romh_bank, 0x3f);
    EXPECT_EQ(mem_cpu_read(0xa123), 0xff) << "bank 63 of the image, which the file did not fill";
    // This pointer must stay inside the image array even with bank 63 selected; one past the end
    // already fails.
    const uint8_t *romh = cartridge_ultimax_phi1_romh();
    EXPECT_GE(romh, cartridge_romh_image);
    EXPECT_LT(romh, cartridge_romh_image + sizeof cartridge_romh_image);
}

TEST_F(cartridge_port, generic_ultimax_crt_maps_e000_and_keeps_io)
{
    ASSERT_EQ(attach_crt(0, {{0, 0xe000, 0x2000, 0xe1}}), 0);
    // The file says type 0; the chip's place at $E000 makes it an Ultimax cartridge.
    EXPECT_EQ(cartridge_active_kind, CARTRIDGE_ULTIMAX);
    EXPECT_EQ(mem_config & 0x18, 0x10);
    EXPECT_EQ(mem_cpu_read(0xe123), 0xe1);
    // Ultimax mode leaves $1234 unmapped, so the processor reads what the VIC-II left on the bus.
    EXPECT_EQ(mem_cpu_read(0x1234), vicii_bus_value());
    // A reset must keep the Ultimax mapping, both for the processor and for the VIC-II's phase.
    reset_map();
    EXPECT_EQ(mem_cpu_read(0xe123), 0xe1);
    EXPECT_EQ(cartridge_ultimax_phi1, 1);
}

} // namespace
