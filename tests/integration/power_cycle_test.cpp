// A power cycle of the running machine: the machine comes back to BASIC's
// prompt, whether it is asked for before the first frame or later.
#include <gtest/gtest.h>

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

} // namespace
