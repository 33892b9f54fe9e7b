// A power cycle of the running machine: the machine comes back to BASIC's
// prompt, whether it is asked for before the first frame or later.
#include <gtest/gtest.h>

#include "machine/maincpu.h"
#include "support/test_machine.h"
#include "support/testdata.h"

namespace {

TEST(power_cycle, machine_boots_again_after_a_hard_reset_at_any_time)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    ASSERT_EQ(test_machine_start_with_roms(roms), 0);
    test_machine_hard_reset(); // before the machine ran at all
    ASSERT_TRUE(test_machine_run_until_screen("READY.", 5));
    test_machine_hard_reset();
    ASSERT_TRUE(test_machine_run_until_screen("READY.", 5));
}

TEST(power_cycle, cycles_run_after_a_power_cycle_count_from_the_reset)
{
    // The reset sets the clock back: a slice run after it must not go on
    // until the clock is back where it stood before.
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    ASSERT_EQ(test_machine_start_with_roms(roms), 0);
    test_machine_run_cycles(2000000);
    ASSERT_GE(maincpu_clock, 2000000u);
    test_machine_hard_reset();
    test_machine_run_cycles(1000);
    EXPECT_LT(maincpu_clock, 1100u);
}

} // namespace
