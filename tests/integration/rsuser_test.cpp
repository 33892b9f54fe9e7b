// The user-port RS232 on the whole machine: it boots with the interface
// switched on by its options. The interface's own tests are in the media
// tests: they make a settings store and a scheduler of their own, which
// would take the running machine's away.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/alarm.h"
#include "core/resources.h"
#include "machine/c64.h"
#include "machine/maincpu.h"
#include "media/rs232.h"
#include "media/rsuser.h"
#include "support/test_machine.h"
#include "support/testdata.h"

namespace {

struct alarm *find_alarm(alarm_scheduler *scheduler, const char *name)
{
    for (struct alarm *a = scheduler->alarms; a != nullptr; a = a->next) {
        if (strcmp(a->name, name) == 0)
            return a;
    }
    return nullptr;
}

// The machine lives on for the tests after this one: the interface goes
// off again.
struct rsuser_machine : ::testing::Test {
    void TearDown() override
    {
        resource_set("RsUser", 0);
        resource_set("RsUserDev", 0);
    }
};

TEST_F(rsuser_machine, boots_to_basic_with_the_user_port_rs232_on)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    ASSERT_EQ(test_machine_start_with_roms(roms, {"-rsuser", "2400", "-rsuserdev", "1"}), 0);
    ASSERT_TRUE(test_machine_run_until_screen("READY.", 5));
    int baud = 0, device = -1;
    ASSERT_EQ(resource_get("RsUser", &baud), 0);
    ASSERT_EQ(resource_get("RsUserDev", &device), 0);
    EXPECT_EQ(baud, 2400);
    EXPECT_EQ(device, 1);
    // Set up with the machine's PAL clock, and reset with it: no line.
    EXPECT_EQ(rsuser_cycles_per_second, machine_cycles_per_second());
    EXPECT_EQ(rsuser_char_time, 4105u);
    EXPECT_EQ(rsuser_handle, RS232_NO_HANDLE);
    struct alarm *a = find_alarm(maincpu_alarms, "RSUser");
    ASSERT_NE(a, nullptr);
    EXPECT_LT(a->pending_index, 0);
}

} // namespace
