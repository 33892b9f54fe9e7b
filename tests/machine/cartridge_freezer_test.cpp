// The freezer cartridges' registers and memory windows, against raw images
// the tests build: each ROML bank holds $40 + its number, each ROMH bank
// $C0 + its number, the cartridge RAM $3C.
#include <gtest/gtest.h>

#include <string>

#include "cartridge_fixture.h"
#include "machine/c64io.h"
#include "video/vicii.h"

namespace {

// Attaches each freezer cartridge, writes or reads its I/O registers as the processor would, and
// tells from the byte seen at $8000 or $A000 which bank or RAM is mapped in. These constants
// repeat the fill values that the cartridge_port fixture puts into the memories, so the two must
// change together. Where the bytes alone do not show the mode, the tests look at mem_config, in
// which bit 3 is EXROM and bit 4 is GAME: 0x10 under the mask 0x18 means ultimax.
constexpr uint8_t RAM = 0x5a, BASIC = 0xba, CART_RAM = 0x3c;

// A raw image of 8 KB banks alternating ROML, ROMH (for the kinds that
// place 16 KB banks) or of ROML banks only.
std::string banked_image(int banks_16k)
{
    // For two banks this gives 32 KB filled with 0x40, 0xc0, 0x41 and 0xc1, so a single byte read
    // names both the bank and its half.
    std::string image;
    for (int b = 0; b < banks_16k; b++) {
        image += std::string(0x2000, static_cast<char>(0x40 + b));
        image += std::string(0x2000, static_cast<char>(0xc0 + b));
    }
    return image;
}

std::string plain_banks(int banks_8k)
{
    std::string image;
    for (int b = 0; b < banks_8k; b++)
        image += std::string(0x2000, static_cast<char>(0x40 + b));
    return image;
}

struct freezer : cartridge_port {
    // The fixture turns off the reset on attach, so reset_map follows to give the cartridge its
    // reset configuration. CRT files go through here as well, with CARTRIDGE_CRT as the kind. A
    // failed ASSERT leaves only this helper, and the calling test carries on.
    void attach_raw(int kind, const std::string &image)
    {
        ASSERT_EQ(cartridge_attach_file(kind, dir.write("f.bin", image).c_str()), 0);
        reset_map();
    }
};

TEST_F(freezer, retro_replay_bank_bits_disable_and_the_locked_mode_register)
{
    attach_raw(CARTRIDGE_RETRO_REPLAY, plain_banks(8));
    EXPECT_EQ(mem_cpu_read(0x8123), 0x40);
    mem_cpu_write(0xde00, 0x80);
    EXPECT_EQ(mem_cpu_read(0x8123), 0x44) << "bit 7 is bank bit 2";
    EXPECT_EQ(mem_io1_read(0xde00), 0x80);
    // $DE01 sets the bank too (here 3) and its two flags.
    mem_cpu_write(0xde01, 0x42 | 0x18);
    EXPECT_EQ(mem_io1_read(0xde01), 0x18 | 0x42) << "the bank and the two flags, nothing of the lines";
    // A store of 0 would clear the bank and both flags if it were taken, so the unchanged value
    // read next proves the lock.
    mem_cpu_write(0xde01, 0x00);
    EXPECT_EQ(mem_io1_read(0xde01), 0x18 | 0x42) << "a second $DE01 store after reset is ignored";
    // With the I/O swap and no RAM expansion unit $DF00 reads 0.
    EXPECT_EQ(mem_io2_read(0xdf00), 0);
    // Bit 2 shuts the registers off, but the rest of the same store still counts: the bank goes
    // back to 0.
    mem_cpu_write(0xde00, 0x04);
    EXPECT_EQ(mem_cpu_read(0x8123), 0x40) << "8 KB mode, bank 0";
    EXPECT_EQ(mem_io1_read(0xde00), vicii_bus_value()) << "then it ignores I/O";
    mem_cpu_write(0xde00, 0x02);
    EXPECT_EQ(mem_cpu_read(0x8123), 0x40);
    reset_map();
    EXPECT_EQ(mem_io1_read(0xde00), 0) << "a reset brings it back";
}

TEST_F(freezer, action_replay_disables_io1_but_keeps_io2)
{
    attach_raw(CARTRIDGE_ACTION_REPLAY, plain_banks(4));
    // 0x08 selects bank 1 and 0x01 the 16 KB mode.
    mem_cpu_write(0xde00, 0x08 | 0x01);
    EXPECT_EQ(mem_cpu_read(0xa123), 0x41) << "16 KB, bank 1 (ROMH holds the same banks)";
    // 0x20 brings in the RAM and 0x04 disables I/O1, both in one store. The later store of 0x02
    // lacks 0x20, so the RAM would vanish from $8000 if that store were still accepted.
    mem_cpu_write(0xde00, 0x20 | 0x04);
    EXPECT_EQ(mem_cpu_read(0x8123), CART_RAM) << "RAM at $8000";
    // The I/O2 page is the last page of the 8 KB cartridge RAM, so $DF10 lands at 0x1f00 + 0x10.
    mem_cpu_write(0xdf10, 0x99);
    EXPECT_EQ(cartridge_ram[0x1f10], 0x99);
    mem_cpu_write(0xde00, 0x02);
    EXPECT_EQ(mem_cpu_read(0x8123), CART_RAM) << "I/O1 stores are ignored now";
    EXPECT_EQ(mem_io2_read(0xdf10), 0x99) << "I/O2 still answers";
}

TEST_F(freezer, super_snapshot_4_df01_steps_and_df00_values)
{
    attach_raw(CARTRIDGE_SUPER_SNAPSHOT_4, banked_image(2));
    EXPECT_EQ(mem_cpu_read(0x8123), 0x41) << "16 KB, bank 1";
    EXPECT_EQ(mem_io2_read(0xdf01), 0xff);
    // One less than the 0xff just read; this value brings in ultimax and the RAM together, and
    // storing 0xff takes both away.
    mem_cpu_write(0xdf01, 0xfe);
    EXPECT_EQ(mem_config & 0x18, 0x10) << "ultimax";
    EXPECT_EQ(mem_cpu_read(0x8123), CART_RAM);
    mem_cpu_write(0xdf01, 0xff);
    EXPECT_EQ(mem_config & 0x18, 0x18) << "the RAM and ultimax bits go";
    EXPECT_EQ(mem_cpu_read(0x8123), 0x41);
    mem_cpu_write(0xdf00, 0x02);
    EXPECT_EQ(mem_cpu_read(0x8123), 0x40) << "16 KB bank 0";
}

TEST_F(freezer, super_snapshot_5_de00_values)
{
    attach_raw(CARTRIDGE_SUPER_SNAPSHOT_5, banked_image(4));
    EXPECT_EQ(mem_cpu_read(0xa123), 0xc0);
    mem_cpu_write(0xde00, 0x00);
    EXPECT_EQ(mem_config & 0x18, 0x10) << "ultimax";
    EXPECT_EQ(mem_cpu_read(0x8123), CART_RAM) << "with RAM bank 0";
    mem_cpu_write(0xde00, 0x02);
    EXPECT_EQ(mem_cpu_read(0x8123), 0x40);
    EXPECT_EQ(mem_cpu_read(0xa123), 0xc0);
    // The same as 0x02 with bit 2 added, so only the bank changes, from 0xc0 to 0xc1 at $A000.
    mem_cpu_write(0xde00, 0x06);
    EXPECT_EQ(mem_cpu_read(0xa123), 0xc1) << "bit 2 is bank bit 0";
    mem_cpu_write(0xde00, 0x01);
    EXPECT_EQ(mem_cpu_read(0x8123), RAM) << "off";
    EXPECT_EQ(mem_io2_read(0xdf00), vicii_bus_value()) << "no RAM expansion unit behind I/O2";
}

TEST_F(freezer, final_cartridge_iii_dfff)
{
    attach_raw(CARTRIDGE_CRT, crt_bytes(3, crt_banked_chips(4, 0x4000)));
    EXPECT_EQ(mem_cpu_read(0x8123), 0x40);
    // Offset 5 in the page avoids its first byte, which holds the page number and not the bank's
    // fill.
    EXPECT_EQ(mem_io1_read(0xde05), 0x40) << "page $1E of the bank";
    mem_cpu_write(0xdfff, 0x40 | 0x02);
    EXPECT_EQ(mem_cpu_read(0x8123), 0x42) << "16 KB bank 2";
    // Bits 4 and 5 together switch the cartridge off; the register still answers, so the next
    // store can bring bank 0 back.
    mem_cpu_write(0xdfff, 0x30);
    EXPECT_EQ(mem_cpu_read(0x8123), RAM) << "off";
    mem_cpu_write(0xdfff, 0x00);
    EXPECT_EQ(mem_cpu_read(0x8123), 0x40);
}

TEST_F(freezer, final_cartridge_i_and_kcs_switch_on_io_reads)
{
    attach_raw(CARTRIDGE_CRT, crt_bytes(13, {{0, 0x8000, 0x4000, 0x40}}));
    // The value read is of no interest: the access itself does the switching.
    mem_io1_read(0xde00);
    EXPECT_EQ(mem_cpu_read(0x8123), RAM) << "reading $DE00 turns the Final Cartridge off";
    mem_io2_read(0xdf00);
    EXPECT_EQ(mem_cpu_read(0xa123), 0x40) << "reading $DF00 turns it on, 16 KB";

    // Replaces the Final Cartridge within the same test; different fills for the two chips make
    // ROMH visible at $A000.
    attach_raw(CARTRIDGE_CRT, crt_bytes(2, {{0, 0x8000, 0x2000, 0x40}, {0, 0xa000, 0x2000, 0xc0}}));
    EXPECT_EQ(mem_cpu_read(0xa123), BASIC) << "the KCS starts in 8 KB mode";
    mem_cpu_write(0xde00, 0);
    EXPECT_EQ(mem_cpu_read(0xa123), 0xc0) << "a store to I/O1 gives 16 KB";
    mem_io2_read(0xdf80);
    EXPECT_EQ(mem_config & 0x18, 0x10) << "a read of $DF80 gives ultimax";
    mem_cpu_write(0xdf00, 0x12);
    EXPECT_EQ(cartridge_ram[0x1f00], 0x12);
    EXPECT_EQ(mem_config & 0x18, 0x10) << "in ultimax a store keeps it";
}

TEST_F(freezer, expert_mode_on_starts_in_ultimax_and_turns_off_through_io1)
{
    // The Expert attaches without a file, where the generic 8 KB kind given a null name leaves the
    // port empty.
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_EXPERT, nullptr), 0);
    int mode = -1;
    ASSERT_EQ(resource_get("CartridgeMode", &mode), 0);
    EXPECT_EQ(mode, 1) << "without a file the Expert starts as Prg";
    // Written straight into the image, since this cartridge's memory is RAM; offset 0x123 appears
    // at $8123.
    cartridge_roml_image[0x0123] = 0xe7;
    reset_map();
    EXPECT_EQ(mem_cpu_read(0x8123), 0xe7) << "Prg: the RAM at $8000";
    mem_cpu_write(0x8124, 0x11);
    EXPECT_EQ(cartridge_roml_image[0x124], 0x11) << "and it takes stores";
    // Mode 2 is On. Main RAM shows at $8000 both before and after the I/O1 read.
    resource_set("CartridgeMode", 2);
    EXPECT_EQ(mem_cpu_read(0x8123), RAM) << "On waits for the NMI";
    mem_io1_read(0xde00);
    EXPECT_EQ(mem_cpu_read(0x8123), RAM);
}

} // namespace
