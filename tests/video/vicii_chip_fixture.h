// vicii_chip_fixture.h - the VIC-II on its own: the main processor's
// scheduler, interrupt state and clock without the processor, the chip's
// settings and raster in console mode (no canvas), RAM and character ROM
// from the memory map's images. A test moves the clock cycle by cycle (due
// alarms run as the processor loop would run them) and makes register
// stores and reads at exact cycles.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "core/alarm.h"
#include "core/interrupt.h"
#include "core/resources.h"
#include "core/speed.h"
#include "core/startup_mode.h"
#include "machine/c64.h"
#include "machine/c64mem.h"
#include "machine/maincpu.h"
#include "video/video_settings.h"
#include "video/vicii.h"
#include "video/vicii_types.h"

struct vicii_standard {
    const char *name;
    frame_timing timing;
};

inline const vicii_standard VICII_PAL = {"PAL", {63, 19656, 985248, 50.12, 312}};
inline const vicii_standard VICII_NTSC = {"NTSC", {65, 17095, 1022730, 59.83, 263}};
inline const vicii_standard VICII_NTSC_OLD = {"old NTSC", {64, 16768, 1022730, 60.99, 262}};

class vicii_chip : public ::testing::Test {
protected:
    static void start_once(void)
    {
        static bool started = false;
        if (started)
            return;
        started = true;
        startup_console_mode = 1;
        maincpu_interrupts_create();
        maincpu_create_scheduler();
        maincpu_setup();
        resource_store_create("C64");
        video_register_color_settings();
        video_register_palette_settings();
        vicii_register_settings();
        resource_apply_factory_values();
        speed_set_warp(1);
        for (int i = 0; i < 4096; i++)
            mem_chargen_rom[i] = static_cast<uint8_t>(i * 7 + 1);
        vicii_set_memory_images(mem_chargen_rom, mem_color_ram);
        vicii_set_chargen_match(0x7000, 0x1000);
        vicii_apply_video_standard(&VICII_PAL.timing);
        ASSERT_NE(vicii_create(0), nullptr);
    }

    // The chip after power-on and reset at clock 0 under a standard.
    void reset_chip(const vicii_standard &standard = VICII_PAL)
    {
        maincpu_clock = 0;
        maincpu_rmw_pending = 0;
        maincpu_last_opcode = 0xea; // NOP: no write cycles
        vicii_apply_video_standard(&standard.timing);
        vicii.model = 0;
        vicii_set_vbank(0);
        vicii_power_up();
        interrupt_state_clear(maincpu_interrupts);
        vicii.irq_status = 0;
        vicii.sprite_sprite_collisions = 0;
        vicii.sprite_background_collisions = 0;
        vicii.vc = vicii.vc_base = 0;
        vicii.idle_state = 0;
        vicii_reset_chip();
        vicii.raster.row_counter = 0;
    }

    void SetUp() override
    {
        start_once();
        reset_chip();
    }

    static unsigned cycles_per_line(void) { return vicii.timing.cycles_per_line; }
    static uint32_t clock_of(unsigned line, unsigned cycle, unsigned frame = 0)
    {
        return frame * vicii_cycles_per_frame() + line * cycles_per_line() + cycle;
    }

    // The processor's view: at each instruction boundary (here every cycle)
    // the due alarms run. Cycles stolen by the chip move the clock further.
    static void run_to(uint32_t clock)
    {
        while (maincpu_clock < clock) {
            maincpu_clock++;
            alarm_dispatch(maincpu_alarms, &maincpu_clock);
        }
    }

    // A store instruction whose last cycle ends at clock (the chip takes the
    // store as made in the cycle before): the boundary before it is the
    // clock's previous cycle.
    static void store_at(uint32_t clock, uint16_t address, uint8_t value, int rmw = 0)
    {
        run_to(clock - 1);
        maincpu_clock = clock;
        maincpu_rmw_pending = rmw;
        vicii_write_register(address, value);
        maincpu_rmw_pending = 0;
    }

    static uint8_t read_at(uint32_t clock, uint16_t address)
    {
        run_to(clock);
        return vicii_read_register(address);
    }

    // Cycles the chip took from the processor while the clock ran to clock.
    static uint32_t stolen_while_running_to(uint32_t clock)
    {
        uint32_t before = maincpu_clock;
        uint32_t steps = 0;
        while (maincpu_clock < clock) {
            maincpu_clock++;
            steps++;
            alarm_dispatch(maincpu_alarms, &maincpu_clock);
        }
        return maincpu_clock - before - steps;
    }
};
