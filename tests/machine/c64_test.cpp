// The machine's own settings: the video standard with the timing it
// selects, the identification switch under a cartridge, and where a second
// SID may sit.
#include <gtest/gtest.h>

#include "core/clkguard.h"
#include "core/resources.h"
#include "machine/c64.h"
#include "machine/cart/cartridge.h"
#include "machine/maincpu.h"

namespace {

// Builds a fresh resource store and scheduler for each test. The scheduler stands before any
// setting is applied and goes only after the last one, because selecting a video standard also
// rebases the clock guard.
struct machine_settings : ::testing::Test {
    void SetUp() override
    {
        resource_store_free();
        ASSERT_EQ(resource_store_create("C64"), 0);
        ASSERT_EQ(machine_register_resources(), 0);
        maincpu_create_scheduler();
        resource_apply_factory_values();
    }
    void TearDown() override
    {
        // These globals outlive a test, even one that stopped at a failed assertion, so no
        // cartridge and PAL are put back while the store still exists.
        cartridge_active_kind = -1;
        resource_set("MachineVideoStandard", MACHINE_SYNC_PAL);
        maincpu_delete_scheduler();
        machine_free_resources();
        resource_store_free();
    }
};

TEST_F(machine_settings, video_standard_selects_its_timing_and_refuses_unknown_values)
{
    // Each frame is line times lines, for example 63 * 312 = 19656. PAL comes last, so it is the
    // value the refused store below must leave in place.
    struct { int standard; uint32_t line, frame, second, lines; } cases[] = {
        {MACHINE_SYNC_NTSC, 65, 17095, 1022730, 263},
        {MACHINE_SYNC_NTSC_OLD, 64, 16768, 1022730, 262},
        {MACHINE_SYNC_PAL, 63, 19656, 985248, 312},
    };
    for (auto c : cases) {
        ASSERT_EQ(resource_set("MachineVideoStandard", c.standard), 0);
        EXPECT_EQ(machine_timing.cycles_per_line, c.line);
        EXPECT_EQ(machine_timing.cycles_per_frame, c.frame);
        EXPECT_EQ(machine_cycles_per_second(), c.second);
        EXPECT_EQ(machine_timing.lines_per_frame, c.lines);
        // The clock guard rebases by whole frames of the new standard.
        EXPECT_EQ(maincpu_clk_guard->base, c.frame);
    }
    EXPECT_EQ(resource_set("MachineVideoStandard", -4), -1);
    int standard = 0;
    resource_get("MachineVideoStandard", &standard);
    EXPECT_EQ(standard, MACHINE_SYNC_PAL);
    EXPECT_EQ(machine_timing.cycles_per_frame, 19656u);
}

TEST_F(machine_settings, identification_registers_cannot_be_switched_on_under_a_cartridge)
{
    cartridge_active_kind = 1;
    EXPECT_EQ(resource_set("EmuID", 1), -1);
    EXPECT_EQ(machine_emu_id, 0);
    // With the cartridge gone the same store succeeds, so the refusal above came from the
    // cartridge alone.
    cartridge_active_kind = -1;
    EXPECT_EQ(resource_set("EmuID", 1), 0);
    EXPECT_EQ(machine_emu_id, 1);
}

TEST_F(machine_settings, second_sid_sits_only_in_the_free_io_windows)
{
    // Addresses step by 0x20: 0xd7e0 is accepted, 0xd7e1 is not. 0xd400 and 0xdd00 are on that
    // step but outside the windows, the first being the original SID's own address.
    struct { int address; int valid; } cases[] = {
        {0xd420, 0}, {0xd7e0, 0}, {0xde00, 0}, {0xdfe0, 0},
        {0xd400, -1}, {0xd7e1, -1}, {0xdfe1, -1}, {0xdd00, -1},
    };
    for (auto c : cases) {
        EXPECT_EQ(machine_second_sid_address_valid(c.address), c.valid) << std::hex << c.address;
        // The setting must give the same verdict as the check, 0 or -1.
        EXPECT_EQ(resource_set("SidStereoAddressStart", c.address), c.valid) << std::hex << c.address;
    }
}

} // namespace
