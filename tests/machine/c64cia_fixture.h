// A machine with its two CIAs wired and reset, on the main processor's
// scheduler, interrupt state and clock, the memory map built, no key down,
// no joystick, both drive units off and the serial lines at their start
// values. The processor does not run: a test moves maincpu_clock itself.
// Each unit's processor converts every machine cycle into no drive cycle,
// so a catch-up only moves its sync point and runs no instruction.
// Each unit's VIA1 is a real chip with no drive behind it: its ports and
// outputs go nowhere, and every interrupt-line update (one per edge the
// chip takes on CA1 or CB1) is counted, so a test sees the ATN and cable
// strobe edges as the chip sees them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "drive/drive.h"
#include "drive/drivecpu.h"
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
            drivecpu_state &cpu = drivecpu_units[i];
            cpu.last_sync_clk = 0;
            cpu.clock_ptr = &drive_clocks[i];
            cpu.drive = &drive_units[i];
            cpu.overshoot = 0;
            cpu.cycle_fraction = 0;
            std::fill(std::begin(cpu.clk_conv_whole), std::end(cpu.clk_conv_whole), 0u);
            std::fill(std::begin(cpu.clk_conv_frac), std::end(cpu.clk_conv_frac), 0u);
            via1_observe(i, VIA1_CA1_RISING);
        }
        iec_select_port_a_handler();
    }

    // PCR values: CA1 flags its rising edge (as the DOS sets it), CB1 its
    // falling edge; or both their falling edges.
    static constexpr uint8_t VIA1_CA1_RISING = 0x01, VIA1_EDGES_FALLING = 0x00;
    static inline int via1_edges[DRIVE_UNITS];

    static int via1_unit(const via_chip *chip)
    {
        return chip == &drivecpu_units[1].via1d1541 ? 1 : 0;
    }
    static void via1_count_edge(via_chip *chip, int, int) { via1_edges[via1_unit(chip)]++; }
    static void via1_ignore_line(via_chip *, int, int) {}
    static void via1_ignore_port(via_chip *, uint8_t) {}
    static void via1_ignore_write(via_chip *, uint8_t, uint8_t, int) {}
    static void via1_ignore_reg(via_chip *, uint8_t, int) {}
    static void via1_ignore_level(via_chip *, int) {}
    static uint8_t via1_read_pa(via_chip *, int) { return 0xff; }
    static uint8_t via1_read_pb(via_chip *) { return 0xff; }

    // A fresh VIA1 on the unit with the PCR given and no flag set.
    static void via1_observe(int index, uint8_t pcr)
    {
        via_chip &via = drivecpu_units[index].via1d1541;
        via = via_chip{};
        via_context_defaults(&via);
        via.clk_ptr = &drive_clocks[index];
        via.regs[VIA_PCR] = pcr;
        via.ca2_out = via.cb2_out = 1;
        via.restore_pa = via.restore_pb = via.restore_pcr = via.restore_acr = via1_ignore_port;
        via.write_pa = via.write_pb = via1_ignore_write;
        via.write_pcr = via.write_acr = via1_ignore_reg;
        via.write_sr = via.write_t2_latch_low = via1_ignore_port;
        via.read_pa = via1_read_pa;
        via.read_pb = via1_read_pb;
        via.set_int = via1_count_edge;
        via.restore_int = via1_ignore_line;
        via.set_ca2 = via.set_cb2 = via1_ignore_level;
        via1_edges[index] = 0;
    }
    static int via1_flag(int index, uint8_t mask)
    {
        return drivecpu_units[index].via1d1541.ifr & mask;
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
