// riot.cpp - the 6532 core: ports, interval timer, PA7 edge detector,
// interrupt output.

#include "drive/riot.h"

#include "core/heap_string.h"

namespace {

// Computes the timer from clock differences instead of stepping it: a store records an origin, a
// count and a divider, and reads derive the value from them. An alarm for the zero is kept only
// while the timer interrupt is enabled. Port accesses go through the chip's callbacks, and flag
// changes at run time end in riot_update_irq, which drives the single interrupt line.
// riot_context_defaults has to come before riot_chip_init, and riot_chip_reset before normal use.
constexpr uint16_t RIOT_ADDRESS_MASK = 0x1f;
constexpr uint32_t RIOT_DIVIDERS[4] = {1, 8, 64, 1024};
// After its zero the timer counts one a cycle from $FF.
constexpr uint32_t RIOT_AFTER_ZERO_COUNT = 255;

inline uint32_t riot_clock(const riot_chip *chip)
{
    return *chip->clk_ptr;
}

void riot_update_irq(riot_chip *chip, uint32_t clock)
{
    // The timer flag needs no enable test because it is raised only while the timer interrupt is
    // on; the PA7 flag can be set with its interrupt off.
    uint8_t level = (chip->irq_flags & RIOT_FLAG_TIMER) ||
                    ((chip->irq_flags & RIOT_FLAG_PA7) && (chip->edge_control & RIOT_EDGE_IRQ));
    if (level == chip->irq_line)
        return;
    chip->irq_line = level;
    chip->set_irq(chip, level, clock);
}

void riot_unset_timer_alarm(riot_chip *chip)
{
    alarm_unset(chip->timer_alarm);
    // Zero doubles as "no alarm pending" wherever timer_alarm_clk is tested.
    chip->timer_alarm_clk = 0;
}

void riot_set_timer_alarm(riot_chip *chip, uint32_t clock)
{
    chip->timer_alarm_clk = clock;
    alarm_set(chip->timer_alarm, clock);
}

// Reads see a zero due at the access cycle at once, before the processor
// loop would run its alarm.
void riot_run_due_timer(riot_chip *chip, uint32_t clock)
{
    if (chip->timer_alarm_clk != 0 && chip->timer_alarm_clk <= clock)
        riot_timer_alarm(chip);
}

// Several reads at one processor clock (the chip reached twice inside one
// call-out) are taken as successive cycles.
uint32_t riot_read_clock(riot_chip *chip)
{
    uint32_t clock = riot_clock(chip);
    if (clock > chip->read_clk) {
        chip->read_clk = clock;
        chip->read_offset = 0;
        return clock;
    }
    // Three reads at clock 100 are taken as 100, 101 and 102.
    chip->read_offset++;
    return chip->read_clk + chip->read_offset;
}

void riot_write_port_a(riot_chip *chip)
{
    // Input bits go out as 1: with DDRA $0F and ORA $05 the port shows $F5.
    uint8_t v = static_cast<uint8_t>(chip->regs[RIOT_ORA] | ~chip->regs[RIOT_DDRA]);
    chip->write_pa(chip, v);
    // Updated after the callback, which can therefore still compare with the previous output.
    chip->old_pa = v;
}

void riot_write_port_b(riot_chip *chip)
{
    uint8_t v = static_cast<uint8_t>(chip->regs[RIOT_ORB] | ~chip->regs[RIOT_DDRB]);
    chip->write_pb(chip, v);
    chip->old_pb = v;
}

void riot_store_timer(riot_chip *chip, uint16_t addr, uint8_t byte, uint32_t c)
{
    chip->irq_flags &= static_cast<uint8_t>(~RIOT_FLAG_TIMER);
    chip->timer_origin_clk = c;
    // The low two address bits pick the divider, and another address bit switches the interrupt.
    chip->timer_divider = RIOT_DIVIDERS[addr & 3];
    chip->timer_irq_enabled = (addr & RIOT_A_TIMER_IRQ) != 0;
    riot_unset_timer_alarm(chip);
    if (byte != 0) {
        // The first count is taken at once: writing 10 with divider 8 stores 9, so zero falls 72
        // cycles after the write.
        chip->timer_count = byte - 1u;
        if (chip->timer_irq_enabled)
            riot_set_timer_alarm(chip, c + chip->timer_count * chip->timer_divider);
    } else {
        // Zero is reached at once: the chip counts on from $FF one a cycle.
        chip->timer_count = RIOT_AFTER_ZERO_COUNT;
        chip->timer_divider = 1;
        if (chip->timer_irq_enabled)
            chip->irq_flags |= RIOT_FLAG_TIMER;
    }
    riot_update_irq(chip, c);
}

void riot_store_reg(riot_chip *chip, uint16_t addr, uint8_t byte)
{
    uint32_t c = riot_clock(chip);
    if (!(addr & RIOT_A_TIMER_SELECT)) {
        uint8_t reg = addr & 3;
        chip->regs[reg] = byte;
        // A direction change alters the output as well, so either register of a port sends it out
        // again.
        if (reg <= RIOT_DDRA)
            riot_write_port_a(chip);
        else
            riot_write_port_b(chip);
    } else if (addr & RIOT_A_TIMER_WRITE) {
        riot_store_timer(chip, addr, byte, c);
    } else {
        // The edge is chosen by the address alone; the data byte is not used.
        chip->edge_control = addr & (RIOT_EDGE_RISING | RIOT_EDGE_IRQ);
        // A PA7 flag already pending asserts the line at once if this access enables its
        // interrupt.
        riot_update_irq(chip, c);
    }
}

// Reading the timer acknowledges its interrupt and, through the address, also enables or disables
// the next one.
uint8_t riot_read_timer(riot_chip *chip, uint16_t addr, uint32_t c)
{
    chip->irq_flags &= static_cast<uint8_t>(~RIOT_FLAG_TIMER);
    riot_update_irq(chip, c);
    riot_timer_normalise(chip, c);
    chip->timer_irq_enabled = (addr & RIOT_A_TIMER_IRQ) != 0;
    // Arming from c + 1 keeps a zero at this very cycle, just acknowledged, from raising the flag
    // again.
    if (chip->timer_irq_enabled)
        riot_timer_arm(chip, c + 1);
    else
        riot_unset_timer_alarm(chip);
    return riot_timer_value(chip, c);
}

uint8_t riot_read_flags(riot_chip *chip, uint32_t c)
{
    // Taken before the clearing below; the read drops only the PA7 flag, and the timer flag stays
    // until the timer is read or written.
    uint8_t value = chip->irq_flags;
    if (chip->timer_irq_enabled) {
        riot_timer_normalise(chip, c);
        riot_timer_arm(chip, c + 1);
    }
    chip->irq_flags &= static_cast<uint8_t>(~RIOT_FLAG_PA7);
    riot_update_irq(chip, c);
    return value;
}

uint8_t riot_read_reg(riot_chip *chip, uint16_t addr, uint32_t c)
{
    if (!(addr & RIOT_A_TIMER_SELECT)) {
        switch (addr & 3) {
        case RIOT_ORA:
            return chip->read_pa(chip);
        case RIOT_ORB:
            return chip->read_pb(chip);
        default:
            return chip->regs[addr & 3];
        }
    }
    riot_run_due_timer(chip, c);
    if (addr & RIOT_A_READ_FLAGS)
        return riot_read_flags(chip, c);
    return riot_read_timer(chip, addr, c);
}

} // namespace

// With count 9 and divider 8, 20 cycles after the origin give 9 - 2 = 7. At 80 cycles the zero at
// 72 is 8 cycles past, giving 255 - 8 = 247. Nothing in the chip is changed.
uint8_t riot_timer_value(const riot_chip *chip, uint32_t clock)
{
    uint32_t elapsed = clock - chip->timer_origin_clk;
    uint32_t counts = elapsed / chip->timer_divider;
    if (counts <= chip->timer_count)
        return static_cast<uint8_t>(chip->timer_count - counts);
    uint32_t since_zero = elapsed - chip->timer_count * chip->timer_divider;
    return static_cast<uint8_t>(RIOT_AFTER_ZERO_COUNT - since_zero);
}

// Rewrites a timer that has passed zero as a count from $FF at divider 1, starting at that zero,
// then moves the origin to within one period of the clock. For a zero 600 cycles ago the origin
// advances by 512 more, leaving 88 cycles and a value of 167.
void riot_timer_normalise(riot_chip *chip, uint32_t clock)
{
    if ((clock - chip->timer_origin_clk) / chip->timer_divider > chip->timer_count) {
        chip->timer_origin_clk += chip->timer_count * chip->timer_divider;
        chip->timer_count = RIOT_AFTER_ZERO_COUNT;
        chip->timer_divider = 1;
    }
    uint32_t period = 256 * chip->timer_divider;
    uint32_t elapsed = clock - chip->timer_origin_clk;
    chip->timer_origin_clk += elapsed - elapsed % period;
}

// The zero of the current count, or when that lies before clock (the
// count sits at 0 for the rest of its prescaler period) the one after it.
void riot_timer_arm(riot_chip *chip, uint32_t clock)
{
    uint32_t zero = chip->timer_origin_clk + chip->timer_count * chip->timer_divider;
    // The signed difference keeps the comparison right when the clock values wrap.
    if (static_cast<int32_t>(zero - clock) < 0) {
        zero += RIOT_AFTER_ZERO_COUNT;
        // Rounds the gap up to whole 256-cycle rounds: a zero still 300 cycles behind moves on by
        // 512.
        if (static_cast<int32_t>(zero - clock) < 0)
            zero += (clock - zero + 255) / 256 * 256;
    }
    riot_set_timer_alarm(chip, zero);
}

void riot_context_defaults(riot_chip *chip)
{
    chip->log = LOG_SILENT;
    chip->read_clk = 0;
    chip->read_offset = 0;
    chip->last_read = 0;
    chip->edge_control = 0;
    chip->irq_flags = 0;
    chip->irq_line = 0;
    chip->timer_alarm_clk = 0;
    // The timer functions divide by this, so it must be nonzero even before the first reset or
    // store.
    chip->timer_divider = 1;
}

void riot_chip_init(const riot_init_desc *table, alarm_scheduler *scheduler,
                    clk_overflow_guard *guard, int index)
{
    riot_chip *chip = table[index].chip;
    // A log registered earlier is kept; only the silent default is replaced.
    if (chip->log == LOG_SILENT)
        chip->log = log_register_name(chip->name);
    char *alarm_name = string_format("%sT1", chip->name);
    chip->timer_alarm = alarm_create(scheduler, alarm_name, table[index].timer_alarm);
    heap_free(alarm_name);
    clk_overflow_add_callback(guard, riot_clk_overflow_callback, chip);
}

void riot_chip_reset(riot_chip *chip)
{
    uint32_t c = riot_clock(chip);
    chip->read_clk = 0;
    riot_unset_timer_alarm(chip);
    chip->old_pa = 0xff;
    chip->old_pb = 0xff;
    chip->edge_control = 0;
    chip->irq_flags = 0;
    chip->irq_line = 0;
    // Called directly because riot_update_irq would skip a line already recorded as 0, and the
    // processor side must be released regardless.
    chip->set_irq(chip, 0, c);
    chip->timer_count = RIOT_AFTER_ZERO_COUNT;
    chip->timer_origin_clk = c;
    chip->timer_divider = 1;
    chip->timer_irq_enabled = 0;
    if (chip->reset != nullptr)
        chip->reset(chip);
}

void riot_store(riot_chip *chip, uint16_t addr, uint8_t byte)
{
    uint16_t a = addr & RIOT_ADDRESS_MASK;
    // The last cycle of a read-modify-write instruction: the processor
    // wrote the unchanged value in the cycle before, and the chip saw it.
    if (chip->rmw_flag_ptr != nullptr && *chip->rmw_flag_ptr) {
        *chip->rmw_flag_ptr = 0;
        (*chip->clk_ptr)--;
        // The old value is stored with the clock set back one cycle, so a timer started by it
        // counts from the right cycle. The clock is shared through the pointer and must be
        // restored before the final store.
        riot_store_reg(chip, a, chip->last_read);
        (*chip->clk_ptr)++;
    }
    riot_store_reg(chip, a, byte);
}

uint8_t riot_read(riot_chip *chip, uint16_t addr)
{
    uint32_t c = riot_read_clock(chip);
    uint8_t value = riot_read_reg(chip, addr & RIOT_ADDRESS_MASK, c);
    chip->last_read = value;
    return value;
}

// Expects to be called on a change of level only, since the previous level is not checked here.
// The flag is raised even with the PA7 interrupt disabled, so a program can poll for it.
void riot_signal_pa7(riot_chip *chip, int level)
{
    // A change back to the inactive level withdraws a request not yet read.
    chip->irq_flags &= static_cast<uint8_t>(~RIOT_FLAG_PA7);
    int active = (chip->edge_control & RIOT_EDGE_RISING) ? 1 : 0;
    if ((level ? 1 : 0) == active)
        chip->irq_flags |= RIOT_FLAG_PA7;
    riot_update_irq(chip, riot_clock(chip));
}

void riot_timer_alarm(riot_chip *chip)
{
    // The interrupt is stamped with the cycle the zero was due, even if the alarm runs late; it
    // must be read before the unset clears it. No new alarm is set here: a later timer or flag
    // read arms the next one.
    uint32_t c = chip->timer_alarm_clk != 0 ? chip->timer_alarm_clk : riot_clock(chip);
    riot_unset_timer_alarm(chip);
    chip->irq_flags |= RIOT_FLAG_TIMER;
    riot_update_irq(chip, c);
}

void riot_clk_overflow_callback(uint32_t amount, void *data)
{
    auto *chip = static_cast<riot_chip *>(data);
    // The clock has already been lowered by amount, so adding it back gives the time base the
    // origin still uses. Normalising first keeps the origin close to the clock; both then shift
    // alike and their difference is unchanged.
    riot_timer_normalise(chip, riot_clock(chip) + amount);
    chip->timer_origin_clk -= amount;
    if (chip->timer_alarm_clk != 0)
        chip->timer_alarm_clk -= amount;
    // Clamped at 0, because a wrapped value would look later than every coming clock and
    // riot_read_clock would stop following it.
    chip->read_clk = chip->read_clk > amount ? chip->read_clk - amount : 0;
}
