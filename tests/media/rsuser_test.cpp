// The user-port RS232: its settings and options, the bit timing it derives
// from the baud rate, the RS232 device layer that has no host device (so
// the interface always finds its line unconnected), and its alarm on the
// main processor's scheduler through reset and shut-down.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/alarm.h"
#include "core/cmdline.h"
#include "core/resources.h"
#include "machine/maincpu.h"
#include "media/rs232.h"
#include "media/rsuser.h"

namespace {

// Clock rates of the C64's processor in cycles per second. Ten bits at 2400 baud on PAL take
// 985248 * 10 / 2400 = 4105.2 cycles, kept as 4105.
constexpr uint32_t PAL_CYCLES = 985248, NTSC_CYCLES = 1022730;

// The interface calls plain functions that get no pointer to the test, so the counts are global
// and SetUp clears them.
int received_start_bits = 0;
int received_bytes = 0;
void count_start_bit(void) { received_start_bits++; }
void count_byte(uint8_t) { received_bytes++; }

// Walks the scheduler's linked list and gives null when no alarm has the name, so callers check
// the result before using it. The alarm is not handed over to the caller.
struct alarm *find_alarm(alarm_scheduler *scheduler, const char *name)
{
    for (struct alarm *a = scheduler->alarms; a != nullptr; a = a->next) {
        if (strcmp(a->name, name) == 0)
            return a;
    }
    return nullptr;
}

// The interface as the machine sets it up, on a main processor scheduler of
// its own.
struct rsuser_interface : ::testing::Test {
    // The order matters: the store and the option table exist before anything registers in them,
    // the factory values come after all registrations, and the scheduler exists before
    // rsuser_setup puts its alarm on it.
    void SetUp() override
    {
        resource_store_free();
        ASSERT_EQ(resource_store_create("C64"), 0);
        ASSERT_EQ(cmdline_table_create(), 0);
        ASSERT_EQ(rs232_port_register_resources(), 0);
        ASSERT_EQ(rs232_port_register_options(), 0);
        ASSERT_EQ(rsuser_register_resources(), 0);
        ASSERT_EQ(rsuser_register_options(), 0);
        ASSERT_EQ(resource_apply_factory_values(), 0);
        maincpu_create_scheduler();
        received_start_bits = received_bytes = 0;
        rsuser_setup(PAL_CYCLES, count_start_bit, count_byte);
    }
    // The interface is reset and its settings go back to 0 while the scheduler and the store still
    // exist; both are released after that.
    void TearDown() override
    {
        rsuser_on_reset();
        resource_set("RsUser", 0);
        resource_set("RsUserDev", 0);
        maincpu_delete_scheduler();
        cmdline_table_free();
        resource_store_free();
    }

    // A failed look-up is reported without ending the test, since the ASSERT macros cannot be used
    // in a function that returns a value; the caller then gets -1.
    static int get(const char *name)
    {
        int value = -1;
        EXPECT_EQ(resource_get(name, &value), 0) << name;
        return value;
    }
    // Puts a program name before the words and counts them before adding the closing null, so two
    // words give an argc of 3. The casts drop const from string literals, so cmdline_apply may
    // move the pointers but must not write to the characters.
    static int apply_options(std::initializer_list<const char *> words)
    {
        std::vector<char *> argv{const_cast<char *>("qarn")};
        for (const char *w : words)
            argv.push_back(const_cast<char *>(w));
        int argc = static_cast<int>(argv.size());
        argv.push_back(nullptr);
        return cmdline_apply(&argc, argv.data());
    }
};

TEST_F(rsuser_interface, is_off_on_device_0_until_the_options_switch_it_on)
{
    EXPECT_EQ(get("RsUser"), 0);
    EXPECT_EQ(get("RsUserDev"), 0);
    EXPECT_EQ(rsuser_char_time, RSUSER_CHAR_TIME_OFF);
    EXPECT_EQ(rsuser_handle, RS232_NO_HANDLE);

    // Both options go through one command line, and the character time must follow from the option
    // just as it does from the setting.
    ASSERT_EQ(apply_options({"-rsuser", "2400", "-rsuserdev", "2"}), 0);
    EXPECT_EQ(get("RsUser"), 2400);
    EXPECT_EQ(get("RsUserDev"), 2);
    EXPECT_EQ(rsuser_char_time, 4105u);
}

TEST_F(rsuser_interface, takes_ten_bits_per_character_at_the_machines_clock_rate)
{
    struct timing_case {
        const char *name;
        uint32_t cycles_per_second;
        int baud;
        uint32_t char_time, bit_time;
    };
    // Both times drop their fraction: 9600 baud on PAL gives 1026.3, kept as 1026, and 102 for one
    // bit. At 2000000 baud a character takes 4.9 cycles, so 4, and a bit comes to 0. A rate of 0
    // takes fixed times and is no divisor.
    const timing_case cases[] = {
        {"2400 baud on PAL", PAL_CYCLES, 2400, 4105, 410},
        {"off: the fixed times", PAL_CYCLES, 0, 21111, 2111},
        {"9600 baud on PAL", PAL_CYCLES, 9600, 1026, 102},
        {"9600 baud on NTSC", NTSC_CYCLES, 9600, 1065, 106},
        {"300 baud on PAL", PAL_CYCLES, 300, 32841, 3284},
        {"faster than the clock: under a cycle a bit", PAL_CYCLES, 2000000, 4, 0},
    };
    for (const timing_case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rate of the row before is still set while the clock rate changes; the row's own rate
        // follows, and only then are the times checked.
        rsuser_setup(c.cycles_per_second, count_start_bit, count_byte);
        ASSERT_EQ(resource_set("RsUser", c.baud), 0);
        EXPECT_EQ(rsuser_char_time, c.char_time);
        EXPECT_EQ(rsuser_bit_time, c.bit_time);
    }
}

TEST_F(rsuser_interface, setup_applies_a_rate_chosen_before_the_clock_rate_was_known)
{
    // Settings and options come before the machine is set up.
    rsuser_cycles_per_second = 0;
    // With a clock rate of 0 the setting must still be taken. The times are checked after set-up,
    // which has to work them out from the stored rate.
    ASSERT_EQ(resource_set("RsUser", 2400), 0);
    rsuser_setup(PAL_CYCLES, count_start_bit, count_byte);
    EXPECT_EQ(rsuser_char_time, 4105u);
    EXPECT_EQ(rsuser_bit_time, 410u);
}

TEST_F(rsuser_interface, refuses_negative_rates_and_devices_outside_0_to_2)
{
    // A good rate comes first, so that the refusal can be seen to keep both the setting and its
    // time: 9852480 / 1200 = 8210.4, kept as 8210.
    ASSERT_EQ(resource_set("RsUser", 1200), 0);
    EXPECT_EQ(resource_set("RsUser", -1), -1);
    EXPECT_EQ(get("RsUser"), 1200);
    EXPECT_EQ(rsuser_char_time, 8210u);

    // The loop ends on device 2, which is why the refused numbers below must leave 2 behind.
    for (int device : {0, 1, 2})
        EXPECT_EQ(resource_set("RsUserDev", device), 0) << device;
    for (int device : {-1, 3}) {
        EXPECT_EQ(resource_set("RsUserDev", device), -1) << device;
        EXPECT_EQ(get("RsUserDev"), 2) << device;
    }
}

TEST_F(rsuser_interface, finds_no_host_device_behind_any_number)
{
    // Runs one past the highest number the setting accepts, since the device layer can be called
    // with any number.
    for (int device = 0; device <= 3; device++)
        EXPECT_EQ(rs232_port_open(device), RS232_NO_HANDLE) << device;
    EXPECT_EQ(rs232_port_send(RS232_NO_HANDLE, 0x41), -1);
}

TEST_F(rsuser_interface, stays_unconnected_and_idle_through_every_change_and_reset)
{
    struct alarm *a = find_alarm(maincpu_alarms, "RSUser");
    ASSERT_NE(a, nullptr) << "the interface's alarm is on the main processor";
    ASSERT_EQ(resource_set("RsUser", 9600), 0);
    ASSERT_EQ(resource_set("RsUserDev", 1), 0);
    rsuser_on_reset();
    ASSERT_EQ(resource_set("RsUser", 0), 0);
    ASSERT_EQ(resource_set("RsUser", 300), 0);
    EXPECT_EQ(rsuser_handle, RS232_NO_HANDLE);
    // A negative index means that the alarm is not pending. The next line widens this to the whole
    // scheduler, where no other alarm may wait either.
    EXPECT_LT(a->pending_index, 0) << "nothing to poll without a device";
    EXPECT_EQ(maincpu_alarms->next_clock, ALARM_NONE_PENDING);
    EXPECT_EQ(received_start_bits, 0);
    EXPECT_EQ(received_bytes, 0);
}

TEST_F(rsuser_interface, shut_down_it_lets_go_of_the_alarm_on_the_old_scheduler)
{
    struct alarm *a = find_alarm(maincpu_alarms, "RSUser");
    ASSERT_NE(a, nullptr);
    alarm_set(a, maincpu_clock + 100); // as a poll in flight
    rsuser_shutdown();
    EXPECT_LT(a->pending_index, 0);
    // The scheduler goes after the shut-down; a reset of the next machine
    // before its set-up must not reach for the alarm that went with it.
    alarm_set(a, maincpu_clock + 100);
    rsuser_on_reset();
    // The alarm is still pending after the reset, which shows that the interface dropped its
    // pointer at shut-down. The scheduler is kept alive here so that this can be observed.
    EXPECT_GE(a->pending_index, 0);
    // The interface no longer knows the alarm, so the test takes back what it set.
    alarm_unset(a);
}

} // namespace
