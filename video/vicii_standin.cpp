// vicii_standin.cpp - the least of the VIC-II that the Kernal and BASIC need,
// until the chip model replaces it (see vicii.h).

#include "video/vicii.h"

#include "core/alarm.h"
#include "core/speed.h"
#include "machine/c64.h"
#include "machine/c64mem.h"
#include "machine/maincpu.h"

struct raster_state {
    int unused;
};

namespace {

// PAL until the machine says otherwise.
uint32_t vicii_cycles_per_line = 63, vicii_lines_per_frame = 312, vicii_cycles_per_frame = 19656;
raster_state vicii_standin_raster;
struct alarm *vicii_frame_alarm = nullptr;
constexpr int REG_CONTROL1 = 0x11, REG_RASTER = 0x12, REG_IRQ_FLAGS = 0x19, REG_IRQ_MASK = 0x1a;

uint8_t vicii_standin_regs[64];
int vicii_standin_bank = 0;

uint32_t vicii_standin_line(void)
{
    return (maincpu_clock / vicii_cycles_per_line) % vicii_lines_per_frame;
}

uint32_t vicii_standin_compare(void)
{
    return vicii_standin_regs[REG_RASTER] | ((vicii_standin_regs[REG_CONTROL1] & 0x80u) << 1);
}

uint8_t vicii_standin_read(unsigned reg)
{
    uint32_t line = vicii_standin_line();
    switch (reg) {
    case REG_CONTROL1:
        return static_cast<uint8_t>((vicii_standin_regs[reg] & 0x7f) | ((line & 0x100) >> 1));
    case REG_RASTER:
        return static_cast<uint8_t>(line);
    case REG_IRQ_FLAGS:
        // The raster flag as it stands once a frame has passed: set when the
        // compare line exists. The Kernal tells PAL from NTSC by it, with
        // the compare at line 311, which only a PAL frame has.
        return static_cast<uint8_t>(0x70 | (vicii_standin_compare() < vicii_lines_per_frame));
    case REG_IRQ_MASK:
        return static_cast<uint8_t>(0xf0 | vicii_standin_regs[reg]);
    default:
        if (reg >= 0x2f)
            return 0xff;
        return vicii_standin_regs[reg];
    }
}

// The next frame boundary after clock: frames start at multiples of the
// cycles per frame, and the clock guard rebases by whole frames.
uint32_t vicii_next_frame_start(uint32_t clock)
{
    return (clock / vicii_cycles_per_frame + 1) * vicii_cycles_per_frame;
}

void vicii_frame_event(int32_t lateness)
{
    alarm_set(vicii_frame_alarm, vicii_next_frame_start(maincpu_clock - static_cast<uint32_t>(lateness)));
    speed_pace_frame(nullptr, 0);
}

} // namespace

raster_state *vicii_create(int model)
{
    vicii_frame_alarm = alarm_create(maincpu_alarms, "VicIIRasterDraw", vicii_frame_event);
    alarm_set(vicii_frame_alarm, vicii_next_frame_start(maincpu_clock));
    return &vicii_standin_raster;
}

void vicii_reset_chip(void)
{
    // The processor's reset restarts the clock: the next frame is at the
    // first boundary after it.
    if (vicii_frame_alarm != nullptr)
        alarm_set(vicii_frame_alarm, vicii_next_frame_start(maincpu_clock));
}

void vicii_power_up(void)
{
    for (uint16_t reg = 0; reg < 64; reg++)
        vicii_write_register(static_cast<uint16_t>(0xd000 + reg), 0);
}

void vicii_destroy(void)
{
    if (vicii_frame_alarm != nullptr)
        alarm_delete(vicii_frame_alarm);
    vicii_frame_alarm = nullptr;
}

void vicii_apply_video_standard(const frame_timing *timing)
{
    vicii_cycles_per_line = timing->cycles_per_line;
    vicii_lines_per_frame = timing->lines_per_frame;
    vicii_cycles_per_frame = timing->cycles_per_frame;
    if (vicii_frame_alarm != nullptr)
        alarm_set(vicii_frame_alarm, vicii_next_frame_start(maincpu_clock));
}

void vicii_ram_write(uint16_t address, uint8_t value)
{
    mem_main_ram[address] = value;
}

void vicii_ram_write_idle(uint16_t address, uint8_t value)
{
    mem_main_ram[address] = value;
}

void vicii_ram_write_idle_ecm(uint16_t address, uint8_t value)
{
    mem_main_ram[address] = value;
}

uint8_t vicii_bus_value(void)
{
    return vicii_bus_value_compute();
}

uint8_t vicii_bus_value_compute(void)
{
    return mem_main_ram[vicii_standin_bank * 0x4000 + 0x3fff];
}

uint8_t vicii_read_register(uint16_t address)
{
    return vicii_standin_read(address & 0x3f);
}

void vicii_write_register(uint16_t address, uint8_t value)
{
    unsigned reg = address & 0x3f;
    if (reg < 0x2f)
        vicii_standin_regs[reg] = value;
}

uint8_t vicii_peek_register(uint16_t address)
{
    return vicii_standin_read(address & 0x3f);
}

void vicii_set_vbank(int bank)
{
    vicii_standin_bank = bank & 3;
}

void vicii_set_chargen_match(uint16_t mask, uint16_t value)
{
}

void vicii_set_memory_images(const uint8_t *chargen_rom, const uint8_t *color_ram)
{
}

void vicii_update_memory_pointers(void)
{
}

void vicii_run_pending_events(int32_t pending_write_cycles)
{
}

void vicii_latch_light_pen(uint32_t clock)
{
}
