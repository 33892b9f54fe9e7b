// vicii_irq.cpp - the VIC-II's interrupt sources (raster compare,
// sprite-background and sprite-sprite collisions, light pen), the status
// and mask registers, the raster-compare event and the light-pen latch
// (see vicii_types.h).

#include "core/alarm.h"
#include "core/interrupt.h"
#include "machine/maincpu.h"
#include "video/vicii.h"
#include "video/vicii_types.h"

namespace {

constexpr int VICII_IRQ_SOURCES = 0x0f;

void vicii_irq_raise(int flag, uint32_t clock)
{
    vicii.irq_status |= flag;
    vicii_irq_update_line(clock);
}

void vicii_irq_lower(int flag)
{
    vicii.irq_status &= ~flag;
    vicii_irq_update_line(maincpu_clock);
}

// C: the clock at which line R next starts (cycle 1 on line 0, where the
// chip compares one cycle later), never the current line.
void vicii_irq_arm_compare(void)
{
    const vicii_timing &t = vicii.timing;
    unsigned r = vicii.raster_compare_line;
    if (r >= t.lines_per_frame) {
        vicii.raster_compare_clk = VICII_NO_CLOCK;
        alarm_unset(vicii.irq_alarm);
        return;
    }
    uint32_t absolute_line = vicii_absolute_line(maincpu_clock);
    uint32_t line = vicii_line(maincpu_clock);
    uint32_t c = (absolute_line - line + r) * t.cycles_per_line;
    if (r == 0)
        c += 1;
    if (r <= line)
        c += vicii_cycles_per_frame();
    vicii.raster_compare_clk = c;
    alarm_set(vicii.irq_alarm, c);
}

// The compare that fell due is taken as done: the next one is a frame on.
void vicii_irq_skip_compare(void)
{
    vicii.raster_compare_clk += vicii_cycles_per_frame();
    alarm_set(vicii.irq_alarm, vicii.raster_compare_clk);
}

bool vicii_irq_compare_valid(void)
{
    return vicii.raster_compare_clk != VICII_NO_CLOCK
           && vicii.raster_compare_line < vicii.timing.lines_per_frame;
}

} // namespace

void vicii_irq_update_line(uint32_t clock)
{
    if (vicii.irq_status & vicii.regs[VICII_IRQ_MASK] & VICII_IRQ_SOURCES) {
        vicii.irq_status |= VICII_IRQ_ANY;
        interrupt_set_irq(maincpu_interrupts, vicii.irq_source, 1, clock);
    } else {
        vicii.irq_status &= ~VICII_IRQ_ANY;
        interrupt_set_irq(maincpu_interrupts, vicii.irq_source, 0, clock);
    }
}

void vicii_raster_irq_event(int32_t late)
{
    // Raised at the compare time, however late the event runs.
    uint32_t compare = vicii.raster_compare_clk;
    vicii_irq_raise(VICII_IRQ_RASTER, compare);
    vicii.raster_compare_clk = compare + vicii_cycles_per_frame();
    alarm_set(vicii.irq_alarm, vicii.raster_compare_clk);
}

void vicii_move_raster_compare(unsigned line)
{
    vicii.raster_compare_line = line;
    vicii_irq_arm_compare();
}

void vicii_irq_set_raster_line(unsigned line, int reg)
{
    unsigned old = vicii.raster_compare_line;
    if (line == old)
        return;
    vicii.raster_compare_line = line;
    vicii_irq_arm_compare();
    if (!(vicii.regs[VICII_IRQ_MASK] & VICII_IRQ_RASTER))
        return;
    uint32_t clock = maincpu_clock;
    unsigned current = vicii_line(clock);
    unsigned cycle = vicii_cycle(clock);
    if (line == current && old != current)
        vicii_irq_raise(VICII_IRQ_RASTER, clock);
    if (!maincpu_rmw_pending)
        return;
    // The read-modify-write first stored back what it read, with the raster
    // bits of the line it read them on: that value compared for a cycle.
    unsigned previous = current == 0 ? vicii.timing.lines_per_frame - 1 : current - 1;
    unsigned p;
    bool match;
    if (reg == VICII_RASTER) {
        p = cycle == 0 ? previous : current;
        match = ((p >> 8) & 1) == ((old >> 8) & 1);
    } else {
        p = (cycle == 0 && (current & 0xff) == 0) ? previous : current;
        match = (p & 0xff) == (old & 0xff);
    }
    if (p != old && match)
        vicii_irq_raise(VICII_IRQ_RASTER, clock);
}

void vicii_irq_acknowledge(int value)
{
    uint32_t clock = maincpu_clock;
    if (maincpu_rmw_pending) {
        // INC/DEC $D019 and the like: the first write-back clears exactly
        // the flags that the read returned.
        vicii.irq_status &= ~((vicii.last_read & VICII_IRQ_SOURCES) | VICII_IRQ_ANY);
        if (vicii_irq_compare_valid() && vicii.raster_compare_clk < clock - 1)
            vicii_irq_skip_compare();
    }
    if ((value & VICII_IRQ_RASTER) && vicii_irq_compare_valid() && vicii.raster_compare_clk < clock)
        vicii_irq_skip_compare();
    vicii.irq_status &= ~((value & VICII_IRQ_SOURCES) | VICII_IRQ_ANY);
    vicii_irq_update_line(clock);
}

void vicii_irq_set_mask(int value)
{
    vicii.regs[VICII_IRQ_MASK] = value & VICII_IRQ_SOURCES;
    vicii_irq_update_line(maincpu_clock);
}

void vicii_irq_raster_set(uint32_t clock)
{
    vicii_irq_raise(VICII_IRQ_RASTER, clock);
}

void vicii_irq_sprite_background_set(void)
{
    vicii_irq_raise(VICII_IRQ_SB_COLLISION, maincpu_clock);
}

void vicii_irq_sprite_background_clear(void)
{
    vicii_irq_lower(VICII_IRQ_SB_COLLISION);
}

void vicii_irq_sprite_sprite_set(void)
{
    vicii_irq_raise(VICII_IRQ_SS_COLLISION, maincpu_clock);
}

void vicii_irq_sprite_sprite_clear(void)
{
    vicii_irq_lower(VICII_IRQ_SS_COLLISION);
}

void vicii_irq_lightpen_set(uint32_t clock)
{
    vicii_irq_raise(VICII_IRQ_LIGHTPEN, clock);
}

int vicii_irq_raster_due(void)
{
    uint32_t clock = maincpu_clock;
    return vicii.raster_compare_clk != VICII_NO_CLOCK
           && vicii_line(clock) == vicii.raster_compare_line
           && clock >= vicii.raster_compare_clk;
}

void vicii_latch_light_pen(uint32_t clock)
{
    // Only the first trigger of a frame is latched.
    if (!vicii.initialized || vicii.light_pen_latched)
        return;
    const vicii_timing &t = vicii.timing;
    vicii.light_pen_latched = 1;
    int x = vicii_raster_x(vicii_cycle(clock));
    if (x < 0)
        x += static_cast<int>(t.sprite_x_wrap);
    vicii.light_pen_x = x / 2 + 2;
    vicii.light_pen_y = static_cast<int>(vicii_line(clock));
    vicii_irq_lightpen_set(clock);
}
