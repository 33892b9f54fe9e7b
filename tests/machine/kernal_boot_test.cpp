// The original Kernal and BASIC run from reset through the machine's memory
// map: the reset vector, the cartridge check, the RAM test that ends at
// BASIC's ROM, the screen set-up that waits for raster line 0, and BASIC's
// cold start that prints its banner into screen memory.
#include <gtest/gtest.h>

#include <string>

#include "core/alarm.h"
#include "core/debug.h"
#include "core/raminit.h"
#include "core/resources.h"
#include "core/romtrap.h"
#include "core/sysfile.h"
#include "machine/c64.h"
#include "machine/c64mem.h"
#include "machine/maincpu.h"
#include "support/testdata.h"

namespace {

struct alarm *boot_stop_alarm;

void boot_stop(int32_t lateness)
{
    alarm_unset(boot_stop_alarm);
    maincpu_request_stop();
}

// A row of the text screen at $0400 as ASCII (screen codes 0-63).
std::string screen_row(int row)
{
    std::string text;
    for (int column = 0; column < 40; column++) {
        uint8_t code = mem_main_ram[0x400 + row * 40 + column] & 0x7f;
        text += code < 0x20 ? static_cast<char>(code + 0x40) : static_cast<char>(code);
    }
    return text;
}

struct kernal_boot : ::testing::Test {
    void TearDown() override
    {
        // The chips go with the scheduler their alarms live in.
        machine_shutdown_hardware();
        rom_trap_free_all();
        machine_free_resources();
        resource_store_free();
        system_file_release();
        system_file_release_directory();
        maincpu_delete_scheduler();
        maincpu_monitor_interface_free();
        maincpu_interrupts_free();
    }
};

TEST_F(kernal_boot, basic_prints_its_banner_and_ready)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    maincpu_interrupts_create();
    maincpu_create_scheduler();
    system_file_setup("C64");
    ASSERT_EQ(resource_store_create("C64"), 0);
    ASSERT_EQ(system_file_register_resources(), 0);
    ASSERT_EQ(debug_register_resources(), 0);
    ASSERT_EQ(machine_register_resources(), 0);
    ASSERT_EQ(raminit_register_resources(), 0);
    // Another test in this process may have loaded ROMs already; then the
    // factory names try a reload along the default path, which stops the
    // factory values early. So the names are set again once Directory is.
    resource_apply_factory_values();
    ASSERT_EQ(resource_set("Directory", roms.c_str()), 0);
    for (const char *name : {"ChargenName", "KernalName", "BasicName"})
        resource_set(name, "");
    ASSERT_EQ(resource_set("ChargenName", "chargen"), 0);
    ASSERT_EQ(resource_set("KernalName", "kernal"), 0);
    ASSERT_EQ(resource_set("BasicName", "basic"), 0);
    maincpu_setup();
    ASSERT_EQ(machine_setup(), 0);

    // Three emulated seconds from power-on; BASIC waits for a key by then.
    maincpu_clock = 0;
    boot_stop_alarm = alarm_create(maincpu_alarms, "BootStop", boot_stop);
    alarm_set(boot_stop_alarm, 3 * 985248);
    maincpu_registers = cpu6510_registers{};
    interrupt_request_reset(maincpu_interrupts);
    maincpu_resume();

    EXPECT_EQ(screen_row(1), "    **** COMMODORE 64 BASIC V2 ****     ");
    EXPECT_EQ(screen_row(3), " 64K RAM SYSTEM  38911 BASIC BYTES FREE ");
    EXPECT_EQ(screen_row(5), "READY.                                  ");
    // The Kernal left the port in the standard configuration: BASIC, I/O
    // and Kernal visible.
    EXPECT_EQ(mem_config, 7);
    EXPECT_EQ(mem_main_ram[0x02a6], 1) << "the Kernal took the machine for NTSC";
}

} // namespace
