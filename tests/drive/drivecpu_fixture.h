// drivecpu_fixture.h - unit 8's processor with a 1541 memory map and a
// small ROM assembled by the test, on a PAL machine at 1 MHz.
//
// The serial-bus family is a test record whose only map is the family's
// real one; it counts the chip resets and the 1581 job-loop runs. The VIA pages reach the glue's
// functions, which these tests do not look behind.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "core/interrupt.h"
#include "core/log.h"
#include "core/maincpu_clock.h"
#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "drive/iecdrive.h"
#include "machine/c64drivehooks.h"
#include "support/asm6502.h"

struct drivecpu_test : ::testing::Test {
    static inline int chip_resets = 0, job_runs = 0;
    static void count_chip_reset(drivecpu_state *) { chip_resets++; }
    static void count_job_run(drivecpu_state *) { job_runs++; }

    static inline const machine_drive_family test_family = [] {
        machine_drive_family f{};
        f.name = "test serial bus";
        f.reset_chips = count_chip_reset;
        f.run_1581_jobs = count_job_run;
        f.map_memory = iec_family_map_memory;
        return f;
    }();

    drivecpu_state *cpu = &drivecpu_units[0];
    drive_unit *drive = &drive_units[0];

    // Drive cycles per machine cycle of a PAL machine at 1 MHz, 16.16.
    static constexpr uint32_t PAL_CYCLE_FACTOR = 66517;

    static void fill_clock_tables(drivecpu_state *cpu, uint32_t factor, int mhz)
    {
        uint32_t step = factor * static_cast<uint32_t>(mhz);
        for (uint32_t i = 0; i < DRIVE_CLOCK_TABLE_SIZE; i++) {
            uint32_t v = i * step;
            cpu->clk_conv_whole[i] = v >> 16;
            cpu->clk_conv_frac[i] = v & 0xffff;
        }
    }

    void SetUp() override { set_up(DRIVE_TYPE_1541, &test_family); }
    void TearDown() override
    {
        drivecpu_shutdown(cpu);
        // Cleared, so that a later fixture of the process sees the record
        // unprepared and prepares it again.
        std::memset(static_cast<void *>(cpu), 0, sizeof *cpu);
        machine_drives_set_families(nullptr, nullptr);
        drive_started = 0;
    }

    void set_up(int type, const machine_drive_family *family)
    {
        chip_resets = job_runs = 0;
        machine_drives_set_families(family, nullptr);
        maincpu_clock = 0;
        *drive = drive_unit{};
        drive->unit_index = 0;
        drive->type = type;
        drive->clock_frequency = 1;
        drive->log = log_register_name("Drive 8");
        drive_clocks[0] = 0;
        std::memset(static_cast<void *>(cpu), 0, sizeof *cpu);
        cpu->unit_index = 0;
        cpu->clock_ptr = &drive_clocks[0];
        cpu->drive = drive;
        drivecpu_setup(cpu);
        // The chips as the program fills them (the mechanism VIA and the
        // family's), before the scheduler's initialisation inits them.
        machine_drives_setup_chip_contexts(cpu);
        drivecpu_create_scheduler(cpu);
        fill_clock_tables(cpu, PAL_CYCLE_FACTOR, 1);
        // Every ROM byte a jam, so that a stray jump shows.
        std::memset(drive->rom_image, 0x02, sizeof drive->rom_image);
        drivecpu_reset_for_type(cpu, type);
    }

    uint32_t clock() const { return drive_clocks[0]; }

    // Places code in the ROM image at its origin.
    void rom_put(const asm6502 &a)
    {
        ASSERT_GE(a.origin, 0x8000);
        std::memcpy(drive->rom_image + (a.origin - 0x8000), a.code.data(), a.code.size());
    }
    void rom_vector(uint16_t vector, uint16_t target)
    {
        drive->rom_image[vector - 0x8000] = static_cast<uint8_t>(target);
        drive->rom_image[vector + 1 - 0x8000] = static_cast<uint8_t>(target >> 8);
    }
    // The reset vector at the program, which the next slice enters.
    void boot(asm6502 &a)
    {
        ASSERT_TRUE(a.finish());
        rom_put(a);
        rom_vector(0xfffc, a.origin);
    }

    // Runs the drive for that many more machine cycles.
    void run(uint32_t machine_cycles) { drivecpu_run_until(cpu, cpu->last_sync_clk + machine_cycles); }
    // One step: the pending reset (clock 6, PC at the reset vector's
    // target) and the first instruction.
    void take_reset() { run(1); }
};
