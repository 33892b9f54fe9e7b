// cia.cpp - the 6526 core: registers, timer alarms and outputs, interrupt
// control, time of day, serial register.

#include "machine/cia.h"

#include "core/heap_string.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr uint8_t CIA_ICR_SOURCES = 0x7f;

// Mode bits that decide whether the next underflow needs an alarm.
constexpr uint8_t CIA_CRA_RUN_MASK = CIA_CR_START | CIA_CR_ONESHOT | CIA_CR_INMODE;
constexpr uint8_t CIA_CRB_RUN_MASK = CIA_CR_START | CIA_CR_ONESHOT | CIA_CR_INMODE | CIA_CRB_INMODE_TA;
constexpr uint8_t CIA_CRB_CASCADE = CIA_CR_START | CIA_CRB_INMODE_TA;

constexpr uint8_t CIA_SR_BITS_PER_BYTE = 8;

inline uint32_t cia_clock(const cia_chip *chip)
{
    return *chip->clk_ptr;
}

inline uint8_t cia_mask(const cia_chip *chip)
{
    return chip->regs[CIA_ICR];
}

inline bool cia_tb_counts_ta(const cia_chip *chip)
{
    return (chip->regs[CIA_CRB] & CIA_CRB_CASCADE) == CIA_CRB_CASCADE;
}

inline void cia_assert_line(cia_chip *chip, uint32_t clock)
{
    chip->set_int(chip, chip->irq_kind, clock);
    chip->irq_asserted = chip->irq_kind != CIA_IRQ_KIND_NONE;
}

void cia_update_ta(cia_chip *chip, uint32_t c);
void cia_update_tb(cia_chip *chip, uint32_t c);

// Step R: the line after a timer event at cycle t. On the IRQ-kind chip an
// ICR read in the cycle before the event swallows the interrupt (the flag
// stays). A read in the event's own cycle returns the flag without IR and
// no interrupt comes: the line would go active and inactive at the same
// cycle, which the processor's edge-triggered NMI input would still take
// as an interrupt, so the line is not touched at all.
void cia_raise_after_timer(cia_chip *chip, uint32_t t)
{
    if (chip->icr_read_clk == t - 1 && chip->irq_kind != CIA_IRQ_KIND_NMI)
        return;
    if (!(chip->irqflags & cia_mask(chip) & CIA_ICR_SOURCES))
        return;
    if (chip->icr_read_clk == t)
        return;
    cia_assert_line(chip, t + 1);
    chip->irqflags |= CIA_IR;
}

void cia_note_ta_underflows(cia_chip *chip, uint32_t n)
{
    if (n > 0) {
        chip->irqflags |= CIA_IM_TA;
        chip->ta_toggle = static_cast<int>((chip->ta_toggle + n) & 1);
    }
}

// Timer A needs its alarm at every underflow only while somebody sees each
// one: an interrupt not yet signalled, PB6, the shifter or a cascaded B.
bool cia_ta_underflow_watched(const cia_chip *chip)
{
    uint8_t cra = chip->regs[CIA_CRA];
    if ((cia_mask(chip) & CIA_IM_TA) && !(chip->irqflags & CIA_IR))
        return true;
    return (cra & (CIA_CR_PBON | CIA_CRA_SPMODE)) || (chip->regs[CIA_CRB] & CIA_CRB_INMODE_TA);
}

void cia_shift_out(cia_chip *chip)
{
    if (chip->sr_bits > 0 && --chip->sr_bits == 0) {
        chip->irqflags |= CIA_IM_SDR;
        chip->store_sdr(chip, chip->sr_byte);
    }
    // A waiting byte enters the shifter at the underflow that completes the
    // previous one.
    if (chip->sr_bits == 0 && chip->sdr_pending) {
        chip->sr_byte = chip->regs[CIA_SDR];
        chip->sdr_pending = 0;
        chip->sr_bits = CIA_SR_BITS_PER_BYTE;
    }
}

void cia_ta_underflow(cia_chip *chip, uint32_t t)
{
    cia_note_ta_underflows(chip, cia_timer_catch_up(&chip->ta, t));
    alarm_unset(chip->ta_alarm);
    chip->ta.next_alarm_clk = CIA_TIMER_NO_ALARM;
    if ((chip->regs[CIA_CRA] & CIA_CRA_RUN_MASK) == CIA_CR_START && cia_ta_underflow_watched(chip))
        cia_timer_schedule(&chip->ta, t);
    if (chip->regs[CIA_CRA] & CIA_CRA_SPMODE)
        cia_shift_out(chip);
    if (cia_tb_counts_ta(chip)) {
        cia_update_ta(chip, t);
        cia_update_tb(chip, t);
        chip->tb.state |= CIAT_STEP;
        cia_timer_schedule(&chip->tb, t);
    }
    cia_raise_after_timer(chip, t);
}

void cia_tb_underflow(cia_chip *chip, uint32_t t)
{
    uint32_t n = cia_timer_catch_up(&chip->tb, t);
    // An ICR read in the cycle before a timer B underflow loses the
    // underflow's flag and its toggle.
    if (n > 0 && chip->icr_read_clk != t - 1) {
        chip->irqflags |= CIA_IM_TB;
        chip->tb_toggle = static_cast<int>((chip->tb_toggle + n) & 1);
    }
    alarm_unset(chip->tb_alarm);
    chip->tb.next_alarm_clk = CIA_TIMER_NO_ALARM;
    if ((chip->regs[CIA_CRB] & CIA_CRB_RUN_MASK) == CIA_CR_START && (cia_mask(chip) & CIA_IM_TB))
        cia_timer_schedule(&chip->tb, t);
    cia_raise_after_timer(chip, t);
}

void cia_update_ta(cia_chip *chip, uint32_t c)
{
    bool handled_at_c = false;
    while (chip->ta.next_alarm_clk <= c) {
        uint32_t due = chip->ta.next_alarm_clk;
        cia_ta_underflow(chip, due);
        handled_at_c = due == c;
    }
    if (!handled_at_c)
        cia_note_ta_underflows(chip, cia_timer_catch_up(&chip->ta, c));
}

void cia_update_tb(cia_chip *chip, uint32_t c)
{
    if (cia_tb_counts_ta(chip))
        cia_update_ta(chip, c);
    bool handled_at_c = false;
    while (chip->tb.next_alarm_clk <= c) {
        uint32_t due = chip->tb.next_alarm_clk;
        cia_tb_underflow(chip, due);
        handled_at_c = due == c;
    }
    if (handled_at_c)
        return;
    uint32_t n = cia_timer_catch_up(&chip->tb, c);
    if (n > 0) {
        chip->irqflags |= CIA_IM_TB;
        chip->tb_toggle = static_cast<int>((chip->tb_toggle + n) & 1);
    }
}

// PB6 and PB7 as the timers drive them at cycle c, over the port value v.
uint8_t cia_apply_timer_outputs(cia_chip *chip, uint8_t v, uint32_t c)
{
    uint8_t cra = chip->regs[CIA_CRA];
    uint8_t crb = chip->regs[CIA_CRB];
    if (cra & CIA_CR_PBON) {
        cia_update_ta(chip, c);
        bool high = (cra & CIA_CR_TOGGLE) ? chip->ta_toggle != 0 : (chip->ta.state & CIAT_OUT) != 0;
        v = static_cast<uint8_t>(high ? (v | 0x40) : (v & ~0x40));
    }
    if (crb & CIA_CR_PBON) {
        cia_update_tb(chip, c);
        bool high = (crb & CIA_CR_TOGGLE) ? chip->tb_toggle != 0 : (chip->tb.state & CIAT_OUT) != 0;
        v = static_cast<uint8_t>(high ? (v | 0x80) : (v & ~0x80));
    }
    return v;
}

// ---- time of day ----

inline uint8_t cia_bcd_value(uint8_t v)
{
    return static_cast<uint8_t>(10 * (v >> 4) + (v & 0x0f));
}

inline uint8_t cia_to_bcd(uint32_t v)
{
    return static_cast<uint8_t>(((v / 10) << 4) | (v % 10));
}

// Adds one to a BCD register counting to modulo; returns the carry.
bool cia_tod_count(uint8_t *reg, uint32_t modulo)
{
    uint32_t v = cia_bcd_value(*reg) + 1u;
    *reg = cia_to_bcd(v % modulo);
    return v > modulo - 1;
}

void cia_tod_count_hours(uint8_t *reg)
{
    uint8_t pm = *reg & 0x80;
    uint8_t h = *reg & 0x1f;
    // The clock goes 11 -> 12 with the AM/PM flip, 12 -> 1 without.
    if (h == 0x11)
        pm ^= 0x80;
    if (h == 0x12) {
        h = 1;
    } else {
        h++;
        if (h == 0x0a)
            h = 0x10;
    }
    *reg = static_cast<uint8_t>(pm | (h & 0x1f));
}

// The sources outside the timers (time of day alarm, FLAG, serial input)
// raise the line in their own cycle, and IR with it.
void cia_signal_now(cia_chip *chip, uint8_t source)
{
    chip->irqflags |= source;
    if (cia_mask(chip) & source) {
        chip->irqflags |= CIA_IR;
        cia_assert_line(chip, cia_clock(chip));
    }
}

void cia_tod_check_alarm(cia_chip *chip)
{
    if (std::memcmp(&chip->regs[CIA_TOD_TEN], chip->tod_alarm_time, 4) != 0)
        return;
    cia_signal_now(chip, CIA_IM_TOD);
}

void cia_store_tod(cia_chip *chip, uint8_t reg, uint8_t byte)
{
    uint8_t v = byte;
    bool alarm = chip->regs[CIA_CRB] & CIA_CRB_ALARM;
    if (reg == CIA_TOD_HR) {
        v &= 0x9f;
        // Setting the clock (not the alarm) to 12 flips AM/PM, as the chip
        // does.
        if ((v & 0x1f) == 0x12 && !alarm)
            v ^= 0x80;
    }
    if (alarm) {
        chip->tod_alarm_time[reg - CIA_TOD_TEN] = v;
    } else {
        // Writing the hours stops the clock until the tenths are written,
        // so a program can set all four without a carry in between.
        if (reg == CIA_TOD_TEN)
            chip->tod_stopped = 0;
        else if (reg == CIA_TOD_HR)
            chip->tod_stopped = 1;
        chip->regs[reg] = v;
    }
    if (!chip->tod_stopped)
        cia_tod_check_alarm(chip);
}

uint8_t cia_read_tod(cia_chip *chip, uint8_t reg)
{
    // Reading the hours freezes what the four reads return until the
    // tenths are read, so a clock read across a carry stays consistent.
    if (!chip->tod_latched)
        std::memcpy(chip->tod_latch, &chip->regs[CIA_TOD_TEN], 4);
    if (reg == CIA_TOD_TEN)
        chip->tod_latched = 0;
    else if (reg == CIA_TOD_HR)
        chip->tod_latched = 1;
    return chip->tod_latch[reg - CIA_TOD_TEN];
}

// ---- stores ----

void cia_store_port_a(cia_chip *chip)
{
    uint8_t v = static_cast<uint8_t>(chip->regs[CIA_PRA] | ~chip->regs[CIA_DDRA]);
    if (v != chip->old_pa) {
        chip->store_pa(chip, cia_clock(chip), v);
        chip->old_pa = v;
    }
}

void cia_store_port_b(cia_chip *chip, uint32_t c)
{
    uint8_t v = static_cast<uint8_t>(chip->regs[CIA_PRB] | ~chip->regs[CIA_DDRB]);
    v = cia_apply_timer_outputs(chip, v, c);
    if (v != chip->old_pb) {
        chip->store_pb(chip, cia_clock(chip), v);
        chip->old_pb = v;
    }
}

void cia_store_timer(cia_chip *chip, cia_timer *t, bool high, uint8_t byte)
{
    if (!high) {
        t->latch = static_cast<uint16_t>((t->latch & 0xff00) | byte);
        if (t->state & CIAT_LOAD)
            t->count = static_cast<uint16_t>((t->count & 0xff00) | byte);
        return;
    }
    t->latch = static_cast<uint16_t>((byte << 8) | (t->latch & 0x00ff));
    // A stopped timer (or one loading in this cycle) takes the new latch.
    if ((t->state & (CIAT_LOAD | CIAT_START)) != CIAT_START)
        t->count = t->latch;
}

void cia_store_icr(cia_chip *chip, uint8_t byte, uint32_t c)
{
    cia_update_ta(chip, c);
    cia_update_tb(chip, c);
    uint8_t sources = byte & CIA_ICR_SOURCES;
    if (byte & CIA_IM_SET)
        chip->regs[CIA_ICR] |= sources;
    else
        chip->regs[CIA_ICR] &= static_cast<uint8_t>(~sources);
    // Enabling a source whose flag is set already signals it one cycle
    // after the store. Clearing mask bits never releases the line.
    if (chip->irqflags & cia_mask(chip) & CIA_ICR_SOURCES) {
        if (!(chip->icr_read_clk == c && chip->irq_kind != CIA_IRQ_KIND_NMI)) {
            cia_assert_line(chip, c + 2);
            if (chip->icr_read_clk != c + 1)
                chip->irqflags |= CIA_IR;
        }
    }
    if (cia_mask(chip) & CIA_IM_TA)
        cia_timer_schedule(&chip->ta, c);
    if (cia_mask(chip) & CIA_IM_TB)
        cia_timer_schedule(&chip->tb, c);
}

// The control bits the timer pipeline takes from a control register.
uint16_t cia_control_state(uint16_t state, uint8_t byte, bool counts_phi2)
{
    state &= static_cast<uint16_t>(~(CIAT_START | CIAT_CR_ONESHOT | CIAT_CR_FLOAD | CIAT_PHI2));
    if (byte & CIA_CR_START)
        state |= CIAT_START;
    if (byte & CIA_CR_ONESHOT)
        state |= CIAT_CR_ONESHOT;
    if (byte & CIA_CR_LOAD)
        state |= CIAT_CR_FLOAD;
    if (counts_phi2)
        state |= CIAT_PHI2;
    return state;
}

void cia_store_cra(cia_chip *chip, uint8_t byte, uint32_t c)
{
    if ((byte & CIA_CR_START) && !(chip->regs[CIA_CRA] & CIA_CR_START))
        chip->ta_toggle = 1;
    cia_update_ta(chip, c);
    chip->ta.state = cia_control_state(chip->ta.state, byte, !(byte & CIA_CR_INMODE));
    cia_timer_schedule(&chip->ta, c);
    chip->regs[CIA_CRA] = byte & static_cast<uint8_t>(~CIA_CR_LOAD);
}

void cia_store_crb(cia_chip *chip, uint8_t byte, uint32_t c)
{
    if ((byte & CIA_CR_START) && !(chip->regs[CIA_CRB] & CIA_CR_START))
        chip->tb_toggle = 1;
    cia_update_ta(chip, c);
    cia_update_tb(chip, c);
    bool counts_ta = byte & CIA_CRB_INMODE_TA;
    // Counting timer A underflows (with or without the CNT gate, which
    // counts the same here): timer A must report each underflow.
    if (counts_ta)
        cia_timer_schedule(&chip->ta, c);
    chip->tb.state = cia_control_state(chip->tb.state, byte, !counts_ta && !(byte & CIA_CR_INMODE));
    cia_timer_schedule(&chip->tb, c);
    chip->regs[CIA_CRB] = byte & static_cast<uint8_t>(~CIA_CR_LOAD);
}

void cia_store(cia_chip *chip, uint8_t reg, uint8_t byte)
{
    if (chip->pre_store != nullptr)
        chip->pre_store();
    uint32_t c = cia_clock(chip) - 1;
    switch (reg) {
    case CIA_PRA:
    case CIA_DDRA:
        chip->regs[reg] = byte;
        cia_store_port_a(chip);
        break;
    case CIA_PRB:
    case CIA_DDRB:
        chip->regs[reg] = byte;
        cia_store_port_b(chip, c);
        if (reg == CIA_PRB)
            chip->pulse_pc(chip, c);
        break;
    case CIA_TAL:
    case CIA_TAH:
        cia_update_ta(chip, c);
        cia_store_timer(chip, &chip->ta, reg == CIA_TAH, byte);
        cia_timer_schedule(&chip->ta, c);
        break;
    case CIA_TBL:
    case CIA_TBH:
        cia_update_tb(chip, c);
        cia_store_timer(chip, &chip->tb, reg == CIA_TBH, byte);
        cia_timer_schedule(&chip->tb, c);
        break;
    case CIA_TOD_TEN:
    case CIA_TOD_SEC:
    case CIA_TOD_MIN:
    case CIA_TOD_HR:
        cia_store_tod(chip, reg, byte);
        break;
    case CIA_SDR:
        chip->regs[CIA_SDR] = byte;
        if (chip->regs[CIA_CRA] & CIA_CRA_SPMODE) {
            chip->sdr_pending = 1;
            cia_update_ta(chip, c);
            cia_timer_schedule(&chip->ta, c);
        }
        break;
    case CIA_ICR:
        cia_store_icr(chip, byte, c);
        break;
    case CIA_CRA:
        cia_store_cra(chip, byte, c);
        break;
    case CIA_CRB:
        cia_store_crb(chip, byte, c);
        break;
    }
}

// ---- reads ----

// Several reads at one processor clock (a chip reached twice inside one
// call-out) are taken as successive cycles.
uint32_t cia_read_clock(cia_chip *chip)
{
    uint32_t clock = cia_clock(chip);
    if (clock > chip->read_clk) {
        chip->read_clk = clock;
        chip->read_offset = 0;
        return clock;
    }
    chip->read_offset++;
    return chip->read_clk + chip->read_offset;
}

uint8_t cia_read_icr(cia_chip *chip, uint32_t c)
{
    chip->icr_read_clk = c;
    cia_update_ta(chip, c);
    cia_update_tb(chip, c);
    chip->read_icr(chip);
    cia_timer_schedule(&chip->ta, c);
    cia_timer_schedule(&chip->tb, c);
    uint8_t result = static_cast<uint8_t>(chip->irqflags);
    chip->irqflags = 0;
    // The line goes inactive in the cycle after the read.
    chip->set_int(chip, 0, c + 1);
    chip->irq_asserted = 0;
    return result;
}

uint8_t cia_read_control(cia_chip *chip, uint8_t reg, uint32_t c)
{
    cia_timer *t = reg == CIA_CRA ? &chip->ta : &chip->tb;
    if (reg == CIA_CRA)
        cia_update_ta(chip, c);
    else
        cia_update_tb(chip, c);
    // A one-shot timer that stopped at its underflow reads as stopped.
    return static_cast<uint8_t>((chip->regs[reg] & 0xfe) | (t->state & CIAT_START));
}

uint8_t cia_read(cia_chip *chip, uint8_t reg, uint32_t c)
{
    switch (reg) {
    case CIA_PRA:
        return chip->read_pa(chip);
    case CIA_PRB: {
        uint8_t v = chip->read_pb(chip);
        chip->pulse_pc(chip, c);
        return cia_apply_timer_outputs(chip, v, c);
    }
    case CIA_TAL:
    case CIA_TAH:
        cia_update_ta(chip, c);
        return static_cast<uint8_t>(reg == CIA_TAL ? chip->ta.count : chip->ta.count >> 8);
    case CIA_TBL:
    case CIA_TBH:
        cia_update_tb(chip, c);
        return static_cast<uint8_t>(reg == CIA_TBL ? chip->tb.count : chip->tb.count >> 8);
    case CIA_TOD_TEN:
    case CIA_TOD_SEC:
    case CIA_TOD_MIN:
    case CIA_TOD_HR:
        return cia_read_tod(chip, reg);
    case CIA_SDR:
        chip->read_sdr(chip);
        return chip->regs[CIA_SDR];
    case CIA_ICR:
        return cia_read_icr(chip, c);
    case CIA_CRA:
    case CIA_CRB:
        return cia_read_control(chip, reg, c);
    default: // DDRA, DDRB
        return chip->regs[reg];
    }
}

void cia_timer_setup(cia_timer *t, struct alarm *alarm, uint32_t clock)
{
    t->name = alarm->name;
    t->alarm = alarm;
    t->clk = clock;
    t->next_alarm_clk = CIA_TIMER_NO_ALARM;
    t->count = 0xffff;
    t->latch = 0xffff;
}

struct alarm *cia_make_alarm(alarm_scheduler *scheduler, const char *chip_name, const char *suffix,
                             alarm_callback callback)
{
    char *name = string_format("%s_%s", chip_name, suffix);
    struct alarm *a = alarm_create(scheduler, name, callback);
    heap_free(name);
    return a;
}

} // namespace

void cia_context_defaults(cia_chip *chip)
{
    chip->log = LOG_SILENT;
    chip->read_clk = 0;
    chip->read_offset = 0;
    chip->last_read = 0;
}

void cia_chip_init(const cia_init_desc *desc, alarm_scheduler *scheduler,
                   interrupt_state *interrupts, clk_overflow_guard *guard)
{
    cia_chip *chip = desc->chip;
    chip->log = log_register_name(chip->name);
    chip->ta_alarm = cia_make_alarm(scheduler, chip->name, "TA", desc->timer_a_alarm);
    chip->tb_alarm = cia_make_alarm(scheduler, chip->name, "TB", desc->timer_b_alarm);
    chip->tod_alarm = cia_make_alarm(scheduler, chip->name, "TOD", desc->tod_alarm);
    chip->int_num = interrupt_add_source(interrupts, chip->name);
    clk_overflow_add_callback(guard, cia_clk_overflow_callback, chip);
    cia_timer_setup(&chip->ta, chip->ta_alarm, cia_clock(chip));
    cia_timer_setup(&chip->tb, chip->tb_alarm, cia_clock(chip));
}

void cia_chip_reset(cia_chip *chip)
{
    uint32_t clock = cia_clock(chip);
    chip->tod_ticks = CIA_TOD_TICKS_DEFAULT;
    std::memset(chip->regs, 0, sizeof chip->regs);
    chip->icr_read_clk = 0;
    chip->read_clk = 0;
    for (cia_timer *t : {&chip->ta, &chip->tb}) {
        t->clk = clock;
        t->next_alarm_clk = CIA_TIMER_NO_ALARM;
        t->count = 0xffff;
        t->latch = 0xffff;
        t->state = 0;
        alarm_unset(t->alarm);
    }
    chip->sr_bits = 0;
    std::memset(chip->tod_alarm_time, 0, sizeof chip->tod_alarm_time);
    std::memset(chip->tod_latch, 0, sizeof chip->tod_latch);
    chip->tod_latched = 0;
    // The clock reads 1:00:00.0 AM and stands still until the tenths are
    // written; the tick alarm runs all the time.
    chip->tod_stopped = 1;
    chip->regs[CIA_TOD_HR] = 1;
    chip->tod_next_clk = clock + chip->tod_ticks;
    alarm_set(chip->tod_alarm, chip->tod_next_clk);
    chip->sdr_pending = 0;
    chip->irqflags = 0;
    chip->set_int(chip, 0, clock);
    chip->irq_asserted = 0;
    chip->old_pa = 0xff;
    chip->old_pb = 0xff;
    chip->on_reset(chip);
}

void cia_write_register(cia_chip *chip, uint16_t address, uint8_t value)
{
    uint8_t reg = address & 0x0f;
    // The last cycle of a read-modify-write instruction: the processor
    // wrote the unchanged value in the cycle before, and the chip saw it.
    if (chip->rmw_flag != nullptr && *chip->rmw_flag) {
        *chip->rmw_flag = 0;
        (*chip->clk_ptr)--;
        cia_store(chip, reg, chip->last_read);
        (*chip->clk_ptr)++;
    }
    cia_store(chip, reg, value);
}

uint8_t cia_read_register(cia_chip *chip, uint16_t address)
{
    if (chip->pre_read != nullptr)
        chip->pre_read();
    uint32_t c = cia_read_clock(chip);
    uint8_t value = cia_read(chip, address & 0x0f, c);
    chip->last_read = value;
    return value;
}

uint8_t cia_peek_register(cia_chip *chip, uint16_t address)
{
    if (chip->pre_peek != nullptr)
        chip->pre_peek();
    uint8_t reg = address & 0x0f;
    uint32_t c = cia_clock(chip);
    switch (reg) {
    case CIA_PRB:
        return cia_apply_timer_outputs(chip, chip->read_pb(chip), c);
    case CIA_TOD_TEN:
    case CIA_TOD_SEC:
    case CIA_TOD_MIN:
    case CIA_TOD_HR:
        return chip->regs[reg];
    case CIA_ICR:
        cia_update_ta(chip, c);
        cia_update_tb(chip, c);
        cia_timer_schedule(&chip->ta, c);
        cia_timer_schedule(&chip->tb, c);
        return static_cast<uint8_t>(chip->irqflags);
    default:
        // Everywhere else a look is a full read: PRA goes to the owner and
        // the timers must be caught up to show their value.
        return cia_read_register(chip, address);
    }
}

void cia_timer_a_alarm(cia_chip *chip, int32_t lateness)
{
    cia_ta_underflow(chip, cia_clock(chip) - static_cast<uint32_t>(lateness));
}

void cia_timer_b_alarm(cia_chip *chip, int32_t lateness)
{
    cia_tb_underflow(chip, cia_clock(chip) - static_cast<uint32_t>(lateness));
}

void cia_tod_alarm(cia_chip *chip, int32_t lateness)
{
    (void)lateness;
    // The tick rate is the owner's cycles, whatever CRA bit 7 selects.
    chip->tod_next_clk = cia_clock(chip) + chip->tod_ticks;
    alarm_set(chip->tod_alarm, chip->tod_next_clk);
    if (chip->tod_stopped)
        return;
    if (cia_tod_count(&chip->regs[CIA_TOD_TEN], 10) && cia_tod_count(&chip->regs[CIA_TOD_SEC], 60) &&
        cia_tod_count(&chip->regs[CIA_TOD_MIN], 60))
        cia_tod_count_hours(&chip->regs[CIA_TOD_HR]);
    cia_tod_check_alarm(chip);
}

void cia_set_flag(cia_chip *chip)
{
    cia_signal_now(chip, CIA_IM_FLG);
}

void cia_set_sdr(cia_chip *chip, uint8_t value)
{
    if (chip->regs[CIA_CRA] & CIA_CRA_SPMODE)
        return;
    chip->regs[CIA_SDR] = value;
    cia_signal_now(chip, CIA_IM_SDR);
}

void cia_clk_overflow_callback(uint32_t amount, void *data)
{
    auto *chip = static_cast<cia_chip *>(data);
    // The owner's clock is rebased already; the chip catches up in the old
    // frame first. The scheduler's own shift must come after this call
    // (callbacks run newest first, so the scheduler's guard entry must be
    // older than the chip's), so alarms set here are shifted with the rest.
    uint32_t old_clock = cia_clock(chip) + amount;
    cia_update_ta(chip, old_clock);
    cia_update_tb(chip, old_clock);
    for (cia_timer *t : {&chip->ta, &chip->tb}) {
        t->clk -= amount;
        if (t->next_alarm_clk != CIA_TIMER_NO_ALARM)
            t->next_alarm_clk -= amount;
    }
    chip->icr_read_clk = chip->icr_read_clk > amount ? chip->icr_read_clk - amount : 0;
    chip->read_clk = chip->read_clk > amount ? chip->read_clk - amount : 0;
    if (chip->tod_next_clk != 0)
        chip->tod_next_clk -= amount;
}
