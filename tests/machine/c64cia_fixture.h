// A machine with its two CIAs wired and reset, on the main processor's
// scheduler, interrupt state and clock, the memory map built, no key down,
// no joystick, both drive units off and the serial lines at their start
// values. The processor does not run: a test moves maincpu_clock itself.
#pragma once

#include <gtest/gtest.h>

#include "drive/drive.h"
#include "machine/c64cia.h"
#include "machine/c64iec.h"
#include "machine/c64mem.h"
#include "machine/ciatimer.h"
#include "machine/joystick.h"
#include "machine/keyboard.h"
#include "machine/maincpu.h"

struct c64cia_machine : ::testing::Test {
    void SetUp() override
    {
        // Other tests in this process may leave keys or joysticks held.
        keyboard_matrix_clear();
        for (uint8_t &value : joystick_value)
            value = 0;
        maincpu_clock = 1000;
        maincpu_rmw_pending = 0;
        maincpu_last_opcode = 0;
        maincpu_interrupts_create();
        maincpu_interrupts_init();
        maincpu_create_scheduler();
        mem_build_tables();
        drives_off();
        iec_bus_state_init();
        cia_timer_build_table();
        cia1_setup_context();
        cia2_setup_context();
        cia1_init();
        cia2_init();
        cia_chip_reset(&machine_cia1);
        cia_chip_reset(&machine_cia2);
        maincpu_clock++;
    }
    void TearDown() override
    {
        keyboard_matrix_clear();
        for (uint8_t &value : joystick_value)
            value = 0;
        drives_off();
        iec_bus_state_init();
        mem_set_vbank(0);
        // Back to wired but not initialised: the alarms go with the scheduler.
        machine_cia1 = cia_chip{};
        machine_cia2 = cia_chip{};
        cia1_setup_context();
        cia2_setup_context();
        maincpu_delete_scheduler();
        maincpu_interrupts_free();
    }
    static void drives_off()
    {
        for (int i = 0; i < DRIVE_UNITS; i++) {
            drive_units[i].enable = 0;
            drive_units[i].type = DRIVE_TYPE_NONE;
            drive_units[i].parallel_cable = 0;
            drivecpu_units[i].last_sync_clk = 0;
            drivecpu_units[i].via1d1541 = via_standin{};
        }
        iec_select_port_a_handler();
    }
    // Unit 8 (index 0) or 9 (index 1) in true emulation with a drive type.
    static void drive_on(int index, int type)
    {
        drive_units[index].enable = 1;
        drive_units[index].type = type;
        iec_select_port_a_handler();
    }

    // Register accesses as the processor makes them, one cycle apart.
    static void cia1_write(int reg, uint8_t value)
    {
        maincpu_clock++;
        cia1_store(static_cast<uint16_t>(0xdc00 + reg), value);
    }
    static uint8_t cia1_get(int reg)
    {
        maincpu_clock++;
        return cia1_read(static_cast<uint16_t>(0xdc00 + reg));
    }
    static void cia2_write(int reg, uint8_t value)
    {
        maincpu_clock++;
        cia2_store(static_cast<uint16_t>(0xdd00 + reg), value);
    }
    static uint8_t cia2_get(int reg)
    {
        maincpu_clock++;
        return cia2_read(static_cast<uint16_t>(0xdd00 + reg));
    }
};
