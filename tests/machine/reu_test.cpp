// The RAM expansion unit against its register table: what the registers
// read, what stash, fetch, swap and verify move and what they cost in
// processor cycles, where the registers point afterwards (with and without
// autoload, fixed addresses, wrap inside the unit), the interrupts, the
// transfer that waits for $FF00, a transfer that writes its own registers,
// the cartridges it may sit beside, the image file (never replacing a file
// that is not the unit's) and the snapshot module.

#include "machine/reu.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/heap_string.h"
#include "core/interrupt.h"
#include "core/maincpu_clock.h"
#include "core/snapshot.h"
#include "machine/c64mem.h"
#include "machine/c64mem_snapshot.h"
#include "machine/cart/cartridge.h"
#include "support/log_capture.h"
#include "support/snapshot_files.h"
#include "support/temp_dir.h"

namespace {

// Costs are taken as differences of the clock, so the tests do not depend on this value.
constexpr uint32_t START_CLOCK = 1000;

// The unit, the memory map, the clock and the interrupt state are globals. Each test therefore
// starts from a 512 KB unit that is switched off, with zeroed RAM and its own interrupt state, and
// hands back the interrupt state it found.
struct reu_unit : ::testing::Test {
    interrupt_state *saved_interrupts = nullptr;
    // As a member it outlives TearDown(), so the directory is still there when switching the unit
    // off writes an image.
    temp_dir dir;

    void SetUp() override
    {
        saved_interrupts = maincpu_interrupts;
        maincpu_interrupts = interrupt_state_create();
        interrupt_state_setup(maincpu_interrupts, nullptr);
        reu_init();
        cartridge_active_kind = -1;
        mem_set_vbank(0);
        mem_build_tables(); // configuration 7: I/O at $D000, so $DF00 reaches the unit
        memset(mem_main_ram, 0, sizeof mem_main_ram);
        maincpu_clock = START_CLOCK;
        // An armed transfer survives reu_reset(), as the $FF00 test below shows, so one left over
        // has to be cleared directly.
        reu_dma_armed = 0;
        ASSERT_EQ(reu_set_filename(""), 0);
        ASSERT_EQ(reu_set_size(512), 0);
    }
    void TearDown() override
    {
        // Switched off first, while the image name still holds and the interrupt state still
        // exists. Clearing the name earlier would cut the unit off from the file its memory
        // belongs to.
        reu_set_enabled(0);
        reu_set_filename("");
        reu_set_size(512);
        reu_dma_armed = 0;
        cartridge_active_kind = -1;
        interrupt_state_delete(maincpu_interrupts);
        maincpu_interrupts = saved_interrupts;
    }

    // The size is set before the unit is switched on, so its memory is made at that size. A failed
    // ASSERT in here leaves only this helper; the calling test goes on.
    static void enable(int kb)
    {
        ASSERT_EQ(reu_set_size(kb), 0);
        ASSERT_EQ(reu_set_enabled(1), 0);
        ASSERT_NE(reu_ram, nullptr);
    }
    // The registers as a program sets them, through $DF02-$DF0A.
    static void program(uint16_t c64, uint32_t unit, uint16_t length, uint8_t mask = 0,
                        uint8_t control = 0)
    {
        // Low bytes go before high bytes. Storing a high byte brings back the low byte last
        // stored, and in this order that is the one just written. program(0x1234, 0x020304,
        // 0x0506) stores 34 12 04 03 02 06 05 and then mask and control. A length of 0 stands for
        // 65536 bytes.
        const uint8_t values[] = {
            static_cast<uint8_t>(c64), static_cast<uint8_t>(c64 >> 8),
            static_cast<uint8_t>(unit), static_cast<uint8_t>(unit >> 8),
            static_cast<uint8_t>(unit >> 16), static_cast<uint8_t>(length),
            static_cast<uint8_t>(length >> 8), mask, control};
        for (unsigned i = 0; i < sizeof values; i++)
            mem_cpu_write(static_cast<uint16_t>(0xdf02 + i), values[i]);
    }
    // Returns the cycles the transfer took. The store through mem_cpu_write() adds nothing to the
    // clock itself: a command that only arms a transfer gives 0.
    static uint32_t run(uint8_t command)
    {
        uint32_t before = maincpu_clock;
        mem_cpu_write(0xdf01, command);
        return maincpu_clock - before;
    }
    // This is a real processor read with its side effects: reg(0) clears the event bits and
    // releases the interrupt. Checks that must leave the status as it is look into reu_registers
    // instead.
    static uint8_t reg(int n)
    {
        return mem_cpu_read(static_cast<uint16_t>(0xdf00 + n));
    }
    static bool irq_asserted(void)
    {
        return (maincpu_interrupts->pending & IK_IRQ) != 0;
    }
    // The action runs while stderr is captured. googletest allows one capture at a time, so calls
    // of logged() must not be nested. An ASSERT that fails inside the action ends the action, not
    // the test.
    static std::vector<std::string> logged(const std::function<void()> &action)
    {
        testing::internal::CaptureStderr();
        action();
        return log_lines_as_shown(testing::internal::GetCapturedStderr());
    }
};

// Both bits are needed to start at once; with the execute bit alone the transfer waits for a store
// to $FF00.
constexpr uint8_t EXEC = REU_COMMAND_EXECUTE | REU_COMMAND_NO_FF00;

// ---- registers ------------------------------------------------------------------------

TEST_F(reu_unit, registers_read_with_their_unused_bits_and_reset_by_size)
{
    // 128 and 256 lie on either side of the size bit in the status register, 0x10, which is set
    // from 256 KB up. The 0x40 beside it is the end-of-block bit, already set before a transfer
    // has run.
    for (int kb : {128, 256, 16384}) {
        SCOPED_TRACE(kb);
        enable(kb);
        EXPECT_EQ(reg(0), kb >= 256 ? 0x50 : 0x40);
        EXPECT_EQ(reg(1), 0x4a);
        // With zeros stored, whatever still reads as 1 is a bit without function: the upper five
        // of the bank (0xf8), the lower five of the interrupt mask (0x1f), the lower six of the
        // control register (0x3f), and the whole of registers 11 and 15. The bank shows 0xf8 even
        // in the 16 MB unit.
        for (int n = 2; n <= 15; n++)
            mem_cpu_write(static_cast<uint16_t>(0xdf00 + n), 0x00);
        struct { int reg; uint8_t reads; } masks[] = {
            {2, 0x00}, {5, 0x00}, {6, 0xf8}, {8, 0x00}, {9, 0x1f}, {10, 0x3f},
            {11, 0xff}, {15, 0xff},
        };
        for (const auto &m : masks)
            EXPECT_EQ(reg(m.reg), m.reads) << "register " << m.reg;
        // $DF26 is 0x20 above $DF06, the bank register.
        EXPECT_EQ(mem_cpu_read(0xdf26), reg(6)) << "the registers repeat through IO2";
        ASSERT_EQ(reu_set_enabled(0), 0);
    }
}

TEST_F(reu_unit, status_shows_its_event_bits_once_and_releases_the_interrupt)
{
    enable(512);
    program(0xc000, 0, 4, REU_INT_ENABLE | REU_INT_END_OF_BLOCK);
    run(EXEC | REU_TYPE_STASH);
    // Looked at before the status is read, because that read releases the line.
    EXPECT_TRUE(irq_asserted());
    // 0xd0 is interrupt 0x80, end of block 0x40 and the size bit 0x10. The read clears the two
    // events, so the second one finds only 0x10, which describes the unit and stays.
    EXPECT_EQ(reg(0), 0xd0);
    EXPECT_FALSE(irq_asserted());
    EXPECT_EQ(reg(0), 0x10);
}

TEST_F(reu_unit, storing_a_high_byte_reloads_the_low_byte_last_stored)
{
    enable(512);
    program(0xc000, 0, 16);
    EXPECT_EQ(run(EXEC | REU_TYPE_STASH), 16u);
    // Where the transfer ended ...
    EXPECT_EQ(reg(2), 0x10);
    EXPECT_EQ(reg(3), 0xc0);
    EXPECT_EQ(reg(4), 0x10);
    EXPECT_EQ(reg(5), 0x00);
    EXPECT_EQ(reg(6), 0xf8);
    // A completed transfer leaves 1 in the length register, not 0. Both addresses have moved on by
    // the full 16.
    EXPECT_EQ(reg(7), 0x01);
    EXPECT_EQ(reg(8), 0x00);
    EXPECT_EQ(reg(0) & REU_STATUS_END_OF_BLOCK, REU_STATUS_END_OF_BLOCK);
    // ... until a new high byte brings back the low bytes the program stored.
    mem_cpu_write(0xdf03, 0xc1);
    mem_cpu_write(0xdf05, 0x02);
    // The high byte stored here is the one the register already shows, and still the low byte goes
    // from 1 back to 16. The store itself causes the reload, not a change of value.
    mem_cpu_write(0xdf08, 0x00);
    EXPECT_EQ(reg(2), 0x00);
    EXPECT_EQ(reg(4), 0x00);
    EXPECT_EQ(reg(7), 16);
}

// ---- transfers ------------------------------------------------------------------------

TEST_F(reu_unit, each_transfer_moves_its_bytes_in_its_cycles)
{
    enable(512);
    struct transfer_case {
        const char *name;
        uint8_t type;
        uint16_t length; // 0: 65536
        // One cycle for a byte moved or compared, two for a byte swapped: 100 bytes cost 100 or
        // 200, and 65536 bytes cost 65536 or 131072.
        uint32_t cycles;
    } cases[] = {
        {"stash", REU_TYPE_STASH, 100, 100},   {"fetch", REU_TYPE_FETCH, 100, 100},
        {"swap", REU_TYPE_SWAP, 100, 200},     {"verify", REU_TYPE_VERIFY, 100, 100},
        {"stash of 64 KB", REU_TYPE_STASH, 0, 65536}, {"swap of 64 KB", REU_TYPE_SWAP, 0, 131072},
        {"verify of 64 KB", REU_TYPE_VERIFY, 0, 65536},
    };
    constexpr uint16_t START = 0x2000;
    for (const transfer_case &c : cases) {
        SCOPED_TRACE(c.name);
        // Multiplying by 3 gives neighbouring addresses different bytes, so a transfer that is off
        // by one shows. The arrays are filled directly, past the I/O area and without touching the
        // clock.
        for (uint32_t i = 0; i < 0x10000; i++)
            mem_main_ram[i] = static_cast<uint8_t>(i * 3);
        // For stash, fetch and swap the unit holds the complement of the offset. For verify it
        // repeats the 100 bytes from START, so the comparison finds no difference within the
        // length.
        for (uint32_t i = 0; i < 0x10000; i++)
            reu_ram[0x10000 + i] = c.type == REU_TYPE_VERIFY ? mem_main_ram[START + i % 100]
                                                             : static_cast<uint8_t>(~i);
        if (c.length == 0) {
            // The computer address stays on one byte (the whole of memory
            // would run through I/O and the processor port); the unit's
            // address shows that 65536 bytes went by. Verify compares
            // against one byte then, so the unit holds that byte.
            if (c.type == REU_TYPE_VERIFY)
                memset(reu_ram + 0x10000, mem_main_ram[START], 0x10000);
            program(START, 0x10000, 0, 0, REU_FIX_C64);
            EXPECT_EQ(run(EXEC | c.type), c.cycles);
            // The unit's address counts from 0x010000 to 0x020000: both low registers are back at
            // 0 and the bank has gone from 1 to 2.
            EXPECT_EQ(reg(4), 0x00);
            EXPECT_EQ(reg(5), 0x00);
            EXPECT_EQ(reg(6), 0x02 | 0xf8);
            // 0x60 covers end of block and verify error together, so the comparison also shows
            // that no difference was reported.
            EXPECT_EQ(reu_registers[REU_STATUS] & 0x60, REU_STATUS_END_OF_BLOCK);
            continue;
        }
        program(START, 0x10000, c.length);
        EXPECT_EQ(run(EXEC | c.type), c.cycles);
        // The expected bytes come from the fill formulas, since the transfer has changed the
        // arrays. For 100 bytes the last offset is 99: the computer's byte at $2063 is 0x29 and
        // the unit's is 0x9c.
        uint32_t last = c.length - 1u;
        uint8_t c64_byte = static_cast<uint8_t>((START + last) * 3);
        uint8_t unit_byte = static_cast<uint8_t>(~last);
        switch (c.type) {
        case REU_TYPE_STASH:
            EXPECT_EQ(reu_ram[0x10000 + last], c64_byte);
            break;
        case REU_TYPE_FETCH:
            EXPECT_EQ(mem_main_ram[START + last], unit_byte);
            break;
        // Both sides are checked, as a swap that moved bytes one way only would pass one of the
        // two.
        case REU_TYPE_SWAP:
            EXPECT_EQ(reu_ram[0x10000 + last], c64_byte);
            EXPECT_EQ(mem_main_ram[START + last], unit_byte);
            break;
        default:
            EXPECT_EQ(reu_registers[REU_STATUS] & 0x60, REU_STATUS_END_OF_BLOCK);
            break;
        }
        EXPECT_EQ(mem_main_ram[START - 1], static_cast<uint8_t>((START - 1) * 3)) << "byte before";
        EXPECT_EQ(mem_main_ram[START + c.length], static_cast<uint8_t>((START + c.length) * 3))
            << "byte after";
        // The bytes just outside the block must keep their fill. For verify, 100 % 100 is 0, so
        // the byte behind the block is the first one of the pattern again.
        EXPECT_EQ(reu_ram[0x10000 + c.length], c.type == REU_TYPE_VERIFY
                                                  ? mem_main_ram[START + c.length % 100]
                                                  : static_cast<uint8_t>(~c.length))
            << "unit byte after";
        EXPECT_EQ(reg(2), static_cast<uint8_t>(START + c.length));
        EXPECT_EQ(reg(1) & REU_COMMAND_EXECUTE, 0) << "the command ends";
    }
}

TEST_F(reu_unit, autoload_keeps_the_registers_the_transfer_started_from)
{
    enable(512);
    // The three bytes of the unit address differ, so registers stored or restored in the wrong
    // places would show.
    program(0xc000, 0x030405, 16);
    run(EXEC | REU_COMMAND_AUTOLOAD | REU_TYPE_STASH);
    // Registers 2 to 8 in order. The length reads 16 again where a transfer without autoload
    // leaves 1, and the bank comes with its unused upper bits set.
    const uint8_t expected[] = {0x00, 0xc0, 0x05, 0x04, 0x03 | 0xf8, 16, 0};
    for (int n = 2; n <= 8; n++)
        EXPECT_EQ(reg(n), expected[n - 2]) << "register " << n;
    // The same transfer again, from the same registers.
    mem_main_ram[0xc000] = 0x77;
    // Without autoload this stash would go on from $C010 to 0x030415, and the 0x77 would never
    // reach 0x030405.
    run(EXEC | REU_COMMAND_AUTOLOAD | REU_TYPE_STASH);
    EXPECT_EQ(reu_ram[0x030405], 0x77);
}

TEST_F(reu_unit, the_bank_is_masked_to_the_unit_and_its_address_wraps_inside_it)
{
    enable(128);
    for (int i = 0; i < 4; i++)
        mem_main_ram[0x1000 + i] = static_cast<uint8_t>(0xa0 + i);
    // Bank 3 of a two-bank unit is bank 1; its last two bytes, then 0 and 1.
    program(0x1000, 0x03fffe, 4);
    // The start 0x03fffe is cut to 0x01fffe before the first byte moves. Two bytes fit below the
    // end of the 128 KB at 0x20000 and the other two go to its start.
    run(EXEC | REU_TYPE_STASH);
    EXPECT_EQ(reu_ram[0x1fffe], 0xa0);
    EXPECT_EQ(reu_ram[0x1ffff], 0xa1);
    EXPECT_EQ(reu_ram[0x00000], 0xa2);
    EXPECT_EQ(reu_ram[0x00001], 0xa3);
    // The bank register shows the address as counted, not reduced.
    EXPECT_EQ(reg(6), 0x02 | 0xf8);
    // Counting begins at the reduced address: 0x01fffe + 4 is 0x020002. The register therefore
    // shows bank 2, though the last two bytes went into bank 0.
    EXPECT_EQ(reg(5), 0x00);
    EXPECT_EQ(reg(4), 0x02);
}

TEST_F(reu_unit, fixed_addresses_repeat_one_byte_and_keep_their_registers)
{
    enable(512);
    // The fixed side is the source in both cases: the stash reads one computer byte four times,
    // the fetch one unit byte four times.
    struct fixed_case {
        const char *name;
        uint8_t control, type;
    } cases[] = {
        {"computer address fixed", REU_FIX_C64, REU_TYPE_STASH},
        {"unit address fixed", REU_FIX_UNIT, REU_TYPE_FETCH},
    };
    for (const fixed_case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, because the first leaves 0x5a in the unit and old bytes could
        // hide a transfer that did nothing.
        memset(mem_main_ram + 0x4000, 0, 8);
        memset(reu_ram + 0x200, 0, 8);
        mem_main_ram[0x4000] = 0x5a;
        reu_ram[0x200] = 0xa5;
        program(0x4000, 0x200, 4, 0, c.control);
        run(EXEC | c.type);
        for (int i = 0; i < 4; i++) {
            if (c.control == REU_FIX_C64)
                EXPECT_EQ(reu_ram[0x200 + i], 0x5a) << i;
            else
                EXPECT_EQ(mem_main_ram[0x4000 + i], 0xa5) << i;
        }
        bool c64_fixed = c.control == REU_FIX_C64;
        // The fixed address still has its low byte 0x00; the other has counted four bytes on.
        EXPECT_EQ(reg(2), c64_fixed ? 0x00 : 0x04);
        EXPECT_EQ(reg(4), c64_fixed ? 0x04 : 0x00);
    }
}

TEST_F(reu_unit, verify_stops_after_the_first_difference)
{
    enable(512);
    for (int i = 0; i < 10; i++)
        mem_main_ram[0x3000 + i] = reu_ram[0x500 + i] = static_cast<uint8_t>(i);
    // The third of ten bytes differs. Two equal bytes and the differing one are compared, which
    // makes 3 cycles and leaves 10 - 3 = 7 in the length register. Both addresses point behind the
    // difference, at $3003 and 0x000503.
    mem_main_ram[0x3002] = 0xee;
    program(0x3000, 0x500, 10);
    EXPECT_EQ(run(EXEC | REU_TYPE_VERIFY), 3u);
    // Only the error bit may be set: a verify that stops early has not reached the end of the
    // block.
    EXPECT_EQ(reg(0) & 0x60, REU_STATUS_VERIFY_ERROR);
    EXPECT_EQ(reg(7), 7);
    EXPECT_EQ(reg(8), 0);
    EXPECT_EQ(reg(2), 0x03);
    EXPECT_EQ(reg(3), 0x30);
    EXPECT_EQ(reg(4), 0x03);
    EXPECT_EQ(reg(5), 0x05);
}

TEST_F(reu_unit, interrupts_follow_the_mask_for_end_of_block_and_verify_error)
{
    enable(512);
    constexpr uint8_t ON = REU_INT_ENABLE, END = REU_INT_END_OF_BLOCK, ERR = REU_INT_VERIFY_ERROR;
    // An interrupt needs the enable bit and a matching cause. A verify that stops at a difference
    // interrupts even when only end of block is asked for, while a verify without difference does
    // not when only errors are asked for.
    struct irq_case {
        const char *name;
        uint8_t mask, type;
        bool differ, irq;
    } cases[] = {
        {"end of block", ON | END, REU_TYPE_FETCH, false, true},
        {"end of block not enabled", END, REU_TYPE_FETCH, false, false},
        {"verify error", ON | ERR, REU_TYPE_VERIFY, true, true},
        {"verify error, only end of block asked", ON | END, REU_TYPE_VERIFY, true, true},
        {"verify without error, error asked", ON | ERR, REU_TYPE_VERIFY, false, false},
        {"stash, error asked", ON | ERR, REU_TYPE_STASH, false, false},
        {"enable bit alone", ON, REU_TYPE_VERIFY, true, false},
    };
    for (const irq_case &c : cases) {
        SCOPED_TRACE(c.name);
        reg(0); // clears the status and releases the line
        memset(mem_main_ram + 0x6000, 0x11, 8);
        memset(reu_ram, 0x11, 8);
        // Offset 5 of 8 makes the verify stop before the end of the block.
        if (c.differ)
            reu_ram[5] = 0x22;
        program(0x6000, 0, 8, c.mask);
        run(EXEC | c.type);
        EXPECT_EQ(irq_asserted(), c.irq);
        // Taken from the array, since reading $DF00 would clear the bit under test. The status bit
        // and the interrupt line have to agree.
        EXPECT_EQ((reu_registers[REU_STATUS] & REU_STATUS_IRQ) != 0, c.irq);
    }
}

TEST_F(reu_unit, a_transfer_without_the_immediate_bit_waits_for_a_store_to_ff00)
{
    enable(512);
    mem_main_ram[0x0800] = 0x42;
    program(0x0800, 0x40, 1);
    // The command is accepted but no byte has moved, so no cycles pass.
    EXPECT_EQ(run(REU_COMMAND_EXECUTE | REU_TYPE_STASH), 0u);
    EXPECT_EQ(reu_ram[0x40], 0x00);
    mem_cpu_write(0xfeff, 0x00);
    EXPECT_EQ(reu_ram[0x40], 0x00) << "only $FF00 starts it";
    // Neither a reset nor a command without the execute bit disarms it: the
    // store to $FF00 runs what the command register then says.
    reu_reset();
    program(0x0800, 0x40, 1);
    // 0x99 differs from the 0x42 in RAM, which shows the direction: the stash armed first would
    // put 0x42 into the unit, the fetch stored next brings 0x99 to $0800.
    reu_ram[0x40] = 0x99;
    // No execute bit here, yet the transfer stays armed and changes from stash to fetch.
    mem_cpu_write(0xdf01, REU_TYPE_FETCH);
    EXPECT_EQ(reu_dma_armed, 1);
    uint32_t before = maincpu_clock;
    mem_cpu_write(0xff00, 0x00);
    EXPECT_EQ(maincpu_clock - before, 1u);
    EXPECT_EQ(mem_main_ram[0x0800], 0x99);
    EXPECT_EQ(mem_main_ram[0xff00], 0x00) << "the store itself reaches RAM";
    // The first store used up the armed transfer, so the second must cost nothing.
    before = maincpu_clock;
    mem_cpu_write(0xff00, 0x00);
    EXPECT_EQ(maincpu_clock, before) << "one store, one transfer";
}

// A fetch onto its own command register with "execute at once" in every
// byte would start a transfer inside the transfer, without end.
TEST_F(reu_unit, a_transfer_that_writes_its_own_registers_starts_no_other)
{
    enable(512);
    struct own_case {
        const char *name;
        uint16_t target;
        uint8_t type, byte;
        uint8_t control;
    } cases[] = {
        {"fetch onto $DF01, immediate", 0xdf01, REU_TYPE_FETCH, EXEC | REU_TYPE_FETCH, REU_FIX_C64},
        {"swap onto $DF01, immediate", 0xdf01, REU_TYPE_SWAP, EXEC | REU_TYPE_SWAP, REU_FIX_C64},
        {"fetch onto $DF01, armed", 0xdf01, REU_TYPE_FETCH, REU_COMMAND_EXECUTE | REU_TYPE_FETCH,
         REU_FIX_C64},
        {"fetch across all registers", 0xdf00, REU_TYPE_FETCH, EXEC | REU_TYPE_FETCH, 0},
    };
    for (const own_case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each byte the transfer delivers is itself a command with the execute bit.
        memset(reu_ram, c.byte, 0x100);
        // With the computer address fixed, all 256 bytes land on $DF01. In the last case they run
        // from $DF00 to $DFFF, over the addresses and the length of the running transfer and over
        // the repeats of the registers.
        program(c.target, 0, 0x100, 0, c.control);
        // The cycle count is the proof: a nested transfer would add to it, and a length taken from
        // the overwritten registers would change it. 256 bytes cost 256 cycles, or 512 when
        // swapped.
        EXPECT_EQ(run(EXEC | c.type), c.type == REU_TYPE_SWAP ? 0x200u : 0x100u);
        // This matters for the case without the immediate bit, whose bytes would otherwise leave a
        // transfer waiting for $FF00.
        EXPECT_EQ(reu_dma_armed, 0);
        EXPECT_EQ(reg(1) & REU_COMMAND_EXECUTE, 0);
        uint32_t before = maincpu_clock;
        mem_cpu_write(0xff00, 0x00);
        EXPECT_EQ(maincpu_clock, before) << "nothing was armed";
    }
}

// ---- settings -------------------------------------------------------------------------

TEST_F(reu_unit, the_unit_sits_only_beside_cartridges_that_leave_it_io2)
{
    struct kind_case {
        int kind;
        int result;
    } cases[] = {{-1, 0}, {-7, 0}, {-5, 0}, {6, 0}, {20, 0}, {1, -1}, {3, -1}};
    for (const kind_case &c : cases) {
        SCOPED_TRACE(c.kind);
        cartridge_active_kind = c.kind;
        std::vector<std::string> lines = logged([&] { EXPECT_EQ(reu_set_enabled(1), c.result); });
        EXPECT_EQ(reu_enabled, c.result == 0 ? 1 : 0);
        // A refusal because of the cartridge is silent; the caller learns of it from the -1 alone.
        if (c.result < 0) {
            EXPECT_TRUE(lines.empty());
        }
        cartridge_active_kind = -1;
        // This also runs after a refusal, so switching off a unit that is already off has to
        // succeed.
        ASSERT_EQ(reu_set_enabled(0), 0);
        EXPECT_EQ(reu_ram, nullptr);
    }
}

TEST_F(reu_unit, unknown_sizes_are_refused_and_the_unit_keeps_its_own)
{
    enable(256);
    std::vector<std::string> lines;
    // Size 0 is refused like any other unknown size; it is no way to switch the unit off. The
    // messages are gathered over the loop and compared in order.
    for (int kb : {100, 0, 32768}) {
        auto l = logged([&] { EXPECT_EQ(reu_set_size(kb), -1); });
        lines.insert(lines.end(), l.begin(), l.end());
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"REU: Unknown REU size 100.", "REU: Unknown REU size 0.",
                                               "REU: Unknown REU size 32768."}));
    // The size is kept twice, in KB and in bytes, and a refusal must leave both alone.
    EXPECT_EQ(reu_size_kb, 256);
    EXPECT_EQ(reu_size, 256u * 1024);
}

// ---- the image file -------------------------------------------------------------------

std::string file_bytes(const std::string &name)
{
    // A file that cannot be opened gives a text of its own, so it cannot be mistaken for an empty
    // one. Zero bytes survive, because the data is appended by count and not as a C string.
    FILE *f = fopen(name.c_str(), "rb");
    if (f == nullptr)
        return "<absent>";
    std::string bytes;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    fclose(f);
    return bytes;
}

TEST_F(reu_unit, a_new_image_is_created_written_at_exit_and_read_next_time)
{
    std::string image = dir.file("unit.reu");
    ASSERT_EQ(reu_set_filename(image.c_str()), 0);
    ASSERT_EQ(reu_set_size(128), 0);
    std::vector<std::string> lines = logged([] { ASSERT_EQ(reu_set_enabled(1), 0); });
    EXPECT_EQ(lines, (std::vector<std::string>{"REU: 128KB unit installed.",
                                               "REU: Reading REU image " + image + " failed.",
                                               "REU: Creating REU image " + image + "."}));
    // The file has its full size as soon as the unit is switched on, before a program has stored
    // anything. The failed read in the log is the normal course for a new image and does not stop
    // the unit.
    EXPECT_EQ(file_bytes(image), std::string(128 * 1024, '\0')) << "a new image is empty";
    // The first and the last byte, so an image written or read short would be noticed.
    reu_ram[0] = 0x12;
    reu_ram[128 * 1024 - 1] = 0x34;
    lines = logged([] { reu_shutdown(); });
    EXPECT_EQ(lines, (std::vector<std::string>{"REU: Writing REU image " + image + "."}));
    EXPECT_EQ(reu_ram, nullptr);
    reu_enabled = 0; // as at the next start

    lines = logged([] { ASSERT_EQ(reu_set_enabled(1), 0); });
    EXPECT_EQ(lines, (std::vector<std::string>{"REU: 128KB unit installed.",
                                               "REU: Reading REU image " + image + "."}));
    EXPECT_EQ(reu_ram[0], 0x12);
    EXPECT_EQ(reu_ram[128 * 1024 - 1], 0x34);
}

TEST_F(reu_unit, a_file_of_another_size_is_neither_read_nor_replaced)
{
    std::string image = dir.write("other.reu", std::string(1000, 'x'));
    ASSERT_EQ(reu_set_filename(image.c_str()), 0);
    std::vector<std::string> lines = logged([] { ASSERT_EQ(reu_set_enabled(1), 0); });
    // The second line has to name the file, its 1000 bytes and the 524288 bytes (512 * 1024) the
    // unit needs. Its wording is left open.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find(image), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("1000"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("524288"), std::string::npos) << lines[1];
    EXPECT_EQ(reu_ram[0], 0) << "the unit starts empty";
    reu_ram[0] = 0x55;
    // Neither a size change nor switching the unit off writes it.
    ASSERT_EQ(reu_set_size(256), 0);
    // The size change gave the unit new memory, so the byte is set again; an image written by
    // mistake would then differ from the x's.
    reu_ram[0] = 0x55;
    ASSERT_EQ(reu_set_enabled(0), 0);
    EXPECT_EQ(file_bytes(image), std::string(1000, 'x'));
}

TEST_F(reu_unit, a_size_change_keeps_the_image_at_the_size_it_was_made_for)
{
    std::string image = dir.file("unit.reu");
    ASSERT_EQ(reu_set_filename(image.c_str()), 0);
    enable(128);
    reu_ram[7] = 0x77;
    // The old 128 KB are written before the memory is replaced. The 256 KB unit then finds a file
    // of another size, leaves it unread and starts empty.
    ASSERT_EQ(reu_set_size(256), 0);
    std::string saved = file_bytes(image);
    ASSERT_EQ(saved.size(), 128u * 1024) << "written at the old size, not replaced at the new one";
    EXPECT_EQ(saved[7], 0x77);
    EXPECT_EQ(reu_ram[7], 0);
    // This byte belongs to the 256 KB unit, which must not save into the 128 KB file. If it did,
    // the last check would not find 0x77.
    reu_ram[7] = 0x66;
    ASSERT_EQ(reu_set_size(128), 0);
    EXPECT_EQ(reu_ram[7], 0x77) << "back at its size the image is read again";
}

TEST_F(reu_unit, the_image_is_replaced_whole_through_a_file_beside_it)
{
    std::string image = dir.file("unit.reu");
    ASSERT_EQ(reu_set_filename(image.c_str()), 0);
    enable(128);
    // A second name for the old file: writing into that file in place would
    // change what the link shows.
    std::string link = dir.file("old.reu");
    // A hard link, so both names lead to the same file until one is replaced. The :: is needed
    // because the local string hides the function.
    ASSERT_EQ(::link(image.c_str(), link.c_str()), 0);
    reu_ram[0] = 0x01;
    ASSERT_EQ(reu_set_enabled(0), 0);
    EXPECT_EQ(file_bytes(image)[0], 0x01);
    // The link still shows the zero the image was created with: the new contents came in as
    // another file that took over the name.
    EXPECT_EQ(file_bytes(link)[0], 0x00);
    std::vector<std::string> entries;
    DIR *d = opendir(dir.path.c_str());
    ASSERT_NE(d, nullptr);
    while (dirent *e = readdir(d))
        if (e->d_name[0] != '.')
            entries.push_back(e->d_name);
    closedir(d);
    // readdir() promises no order.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"old.reu", "unit.reu"})) << "no temporary file is left";
}

TEST_F(reu_unit, a_failing_write_keeps_the_unit_and_its_memory)
{
    // A directory of its own can be removed without disturbing the fixture's. It is destroyed when
    // the test body ends, before TearDown(), so the unit must be off by then.
    temp_dir sub;
    std::string image = sub.file("unit.reu");
    ASSERT_EQ(reu_set_filename(image.c_str()), 0);
    enable(128);
    reu_ram[3] = 0x33;
    // rmdir() takes only an empty directory, so the image goes first. With the directory missing,
    // neither the image nor a file beside it can be created, whatever rights the user has.
    ASSERT_EQ(::remove(image.c_str()), 0);
    ASSERT_EQ(::rmdir(sub.path.c_str()), 0);
    std::vector<std::string> lines = logged([] { EXPECT_EQ(reu_set_enabled(0), -1); });
    EXPECT_EQ(lines, (std::vector<std::string>{"REU: Writing REU image " + image + " failed."}));
    // Switching off must save first and free afterwards; the other way round, a failed write would
    // lose the contents.
    EXPECT_EQ(reu_enabled, 1);
    ASSERT_NE(reu_ram, nullptr);
    EXPECT_EQ(reu_ram[3], 0x33);
    // Once the image can be written again, the unit goes.
    ASSERT_EQ(::mkdir(sub.path.c_str(), 0700), 0);
    // The second attempt writes the memory that was kept, as the 0x33 in the file shows.
    EXPECT_EQ(reu_set_enabled(0), 0);
    EXPECT_EQ(file_bytes(image)[3], 0x33);
}

TEST_F(reu_unit, a_directory_is_refused_as_image)
{
    std::vector<std::string> lines = logged([&] { EXPECT_EQ(reu_set_filename(dir.path.c_str()), -1); });
    EXPECT_EQ(lines, (std::vector<std::string>{"REU: REU image " + dir.path + " is a directory."}));
    // A refused name leaves the earlier setting in place, here the empty one from SetUp().
    EXPECT_STREQ(reu_filename, "");
    // One that became a directory after it was named is left alone too.
    std::string later = dir.file("later.reu");
    ASSERT_EQ(reu_set_filename(later.c_str()), 0);
    ASSERT_EQ(::mkdir(later.c_str(), 0700), 0);
    ASSERT_EQ(reu_set_enabled(1), 0);
    // Unlike the failing write above, a directory in the image's place does not keep the unit from
    // being switched off.
    ASSERT_EQ(reu_set_enabled(0), 0);
    struct stat st;
    ASSERT_EQ(stat(later.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    ::rmdir(later.c_str());
}

// ---- the snapshot module --------------------------------------------------------------

struct reu_snapshot : reu_unit {
    std::string name;
    void SetUp() override
    {
        reu_unit::SetUp();
        name = dir.file("reu.qsf");
    }
    // The unit is saved as part of the memory snapshot, so its module follows C64MEM in the file.
    void save(void)
    {
        snapshot_file *f = snapshot_file_create(name.c_str(), 1, 0, "C64");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(mem_write_snapshot(f, 0), 0);
        ASSERT_EQ(snapshot_file_close(f), 0);
    }
    int load(void)
    {
        return snapshot_files_load(name, [](snapshot_file *f) { return mem_read_snapshot(f); }, -1);
    }
    // Offset of the unit's module, after C64MEM, and of its size field.
    static constexpr size_t REU_MODULE = SNAPSHOT_FILE_HEADER_SIZE + 22 + 4 + 0x10000;
    // A module header takes 22 bytes, with the version at offset 16. Behind it the unit's module
    // holds the size in KB (4 bytes), the 16 registers and the memory. The offsets must follow if
    // the layout of either module changes.
    static constexpr size_t REU_SIZE_FIELD = REU_MODULE + 22;
    void patch(size_t offset, const std::vector<uint8_t> &bytes)
    {
        // "r+b" changes bytes in place and keeps the rest of the file; "wb" would empty it.
        FILE *f = fopen(name.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        fseek(f, static_cast<long>(offset), SEEK_SET);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
};

TEST_F(reu_snapshot, a_round_trip_brings_back_size_registers_memory_and_the_interrupt)
{
    enable(256);
    // Mixing in the upper address bits makes each block of 512 bytes differ from the next, so
    // memory put back at a shifted place is noticed.
    for (unsigned i = 0; i < reu_size; i++)
        reu_ram[i] = static_cast<uint8_t>(i ^ (i >> 9));
    program(0x1234, 0x020304, 0x0506, REU_INT_ENABLE | REU_INT_END_OF_BLOCK);
    mem_cpu_write(0xdf0c, 0x9c); // a register without function, kept too
    // Only the status bit is set here; no transfer has run and raised the line. After loading, the
    // line has to be derived from this bit.
    reu_registers[REU_STATUS] |= REU_STATUS_IRQ;
    // Copied from the array, because reading through $DF00 would clear the interrupt bit before it
    // is saved.
    std::vector<uint8_t> registers(reu_registers, reu_registers + 16);
    std::vector<uint8_t> memory(reu_ram, reu_ram + reu_size);
    save();

    // Off and at another size, so what is found after loading can only have come from the
    // snapshot.
    ASSERT_EQ(reu_set_enabled(0), 0);
    ASSERT_EQ(reu_set_size(1024), 0);
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(reu_enabled, 1) << "the snapshot switches the unit on";
    EXPECT_EQ(reu_size_kb, 256);
    EXPECT_EQ(std::vector<uint8_t>(reu_registers, reu_registers + 16), registers);
    // Compared as one truth value, so a failure does not print memory contents.
    EXPECT_TRUE(std::vector<uint8_t>(reu_ram, reu_ram + reu_size) == memory);
    EXPECT_NE(maincpu_interrupts->lines[0] & INTERRUPT_LINE_IRQ, 0u) << "the IRQ line is held";
}

TEST_F(reu_snapshot, a_snapshot_without_the_unit_switches_it_off)
{
    // Saved while the unit is off, then loaded into a machine that has it on.
    save();
    enable(512);
    EXPECT_EQ(load(), 0);
    EXPECT_EQ(reu_enabled, 0);
    EXPECT_EQ(reu_ram, nullptr);
}

TEST_F(reu_snapshot, damaged_modules_are_refused_with_their_message)
{
    struct damage_case {
        const char *name;
        size_t offset;
        // Numbers are stored low byte first: 0x20, 0x4e is 0x4e20, or 20000 KB. That one is
        // stopped by the module's own limit, while 100 passes it and is refused as an unknown
        // size, which explains the different messages.
        std::vector<uint8_t> bytes;
        const char *line; // nullptr: refused without a line of the unit's
    } cases[] = {
        {"major version 1", REU_MODULE + 16, {1, 0}, "REU: Error - Major version 1 not valid; should be 0."},
        {"size above 16 MB", REU_SIZE_FIELD, {0x20, 0x4e, 0, 0}, "REU: Error - Size 20000 in snapshot not supported."},
        {"size of no unit", REU_SIZE_FIELD, {100, 0, 0, 0}, "REU: Unknown REU size 100."},
    };
    for (const damage_case &c : cases) {
        SCOPED_TRACE(c.name);
        enable(128);
        reu_ram[1] = 0x11;
        save();
        patch(c.offset, c.bytes);
        uint8_t major, minor;
        snapshot_file *f = snapshot_file_open(name.c_str(), &major, &minor, "C64");
        ASSERT_NE(f, nullptr);
        // The module is read directly and not through load(), so the captured lines are the unit's
        // own.
        std::vector<std::string> lines = logged([&] { EXPECT_EQ(reu_read_snapshot(f), -1); });
        snapshot_file_close(f);
        EXPECT_EQ(lines, (std::vector<std::string>{c.line}));
        EXPECT_EQ(reu_size_kb, 128) << "the unit keeps its size";
        ASSERT_EQ(reu_set_enabled(0), 0);
    }
    // A module cut short.
    enable(128);
    save();
    // The cut leaves the size, the 16 registers and 1000 of the 131072 bytes of memory. Reading
    // gets past the header and the registers and fails inside the memory.
    ASSERT_EQ(::truncate(name.c_str(), static_cast<off_t>(REU_SIZE_FIELD + 4 + 16 + 1000)), 0);
    uint8_t major, minor;
    snapshot_file *f = snapshot_file_open(name.c_str(), &major, &minor, "C64");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(reu_read_snapshot(f), -1);
    snapshot_file_close(f);
}

} // namespace
