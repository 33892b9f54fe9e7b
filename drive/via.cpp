// via.cpp - the 6522 core: registers, timer alarms, PB7, control lines,
// interrupt flags.

#include "drive/via.h"

#include "core/heap_string.h"

#include <cstring>

namespace {

// Emulates a 6522 interface chip whose timers are computed from clock values on demand instead of
// being stepped each cycle. A store or read is decoded by register; timer 1's zero clock and the
// PB7 state are first brought up to date, and output goes to the owner through callbacks. Both
// timers keep the clock of their zero, from which a count is derived, while alarms on the
// scheduler raise the interrupt flags. Changes to the flags or enables end in one routine that
// recomputes the interrupt line. Initialisation must come before reset, because reset unsets the
// alarms and drives the interrupt source that initialisation creates.
constexpr uint8_t VIA_IFR_SOURCES = 0x7f;

// PCR fields: CA2 in bits 1-3, CB2 in bits 5-7.
constexpr uint8_t VIA_PCR_CA1_RISING = 0x01, VIA_PCR_CA2_OUTPUT = 0x08,
                  VIA_PCR_CA2_RISING = 0x04, VIA_PCR_CB1_RISING = 0x10,
                  VIA_PCR_CB2_OUTPUT = 0x80, VIA_PCR_CB2_RISING = 0x40;
// The handshake and pulse outputs differ only in bit 1, so masking with $0C catches both and
// leaves out the fixed low ($0C) and fixed high ($0E) outputs. CB2 follows the same scheme three
// fields higher, with mask $C0.
constexpr uint8_t VIA_PCR_CA2_MASK = 0x0e, VIA_PCR_CA2_HANDSHAKE = 0x08,
                  VIA_PCR_CA2_PULSE = 0x0a, VIA_PCR_CA2_LOW = 0x0c;
constexpr uint8_t VIA_PCR_CB2_MASK = 0xe0, VIA_PCR_CB2_HANDSHAKE = 0x80,
                  VIA_PCR_CB2_PULSE = 0xa0, VIA_PCR_CB2_LOW = 0xc0;
// An input mode with the "independent" bit: reading or writing the port
// leaves the CA2/CB2 flag alone.
constexpr uint8_t VIA_PCR_CA2_INDEPENDENT_MASK = 0x0a, VIA_PCR_CA2_INDEPENDENT = 0x02;
constexpr uint8_t VIA_PCR_CB2_INDEPENDENT_MASK = 0xa0, VIA_PCR_CB2_INDEPENDENT = 0x20;
constexpr uint8_t VIA_PCR_CA2_OUT_MASK = 0x0c, VIA_PCR_CB2_OUT_MASK = 0xc0;

inline uint32_t via_clock(const via_chip *chip)
{
    return *chip->clk_ptr;
}

// The line is derived afresh from flags and enables, so calling this when nothing changed passes
// the same level again. Code that changes ifr or ier has to call it, unless the changed flags are
// disabled and cannot affect the line.
void via_update_int(via_chip *chip)
{
    chip->set_int(chip, chip->int_num, (chip->ifr & chip->ier & VIA_IFR_SOURCES) ? chip->irq_kind : 0);
}

// Brings the timer-1 zero clock and the PB7 level up to clock r in one
// step, however many periods passed.
void via_t1_catch_up(via_chip *chip, uint32_t r)
{
    // Both marks describe clock r only, so they are cleared on every call and set again below if r
    // falls on a zero or on the cycle after it.
    chip->pb7_at_zero = 0;
    chip->pb7_at_reload = 0;
    if (r > chip->t1_zero_clk) {
        // A period is latch + 2 cycles: the counts from latch down to 0, then one cycle at $FFFF
        // before the reload.
        uint32_t period = chip->t1_latch + 2;
        // Counts the zeros strictly before r, rounding up. With latch 10, a zero at 100 and r =
        // 113, n = 24 / 12 = 2, for the zeros at 100 and 112. A zero exactly at r is not counted
        // but marked by pb7_at_zero.
        uint32_t n = (r + chip->t1_latch - chip->t1_zero_clk + 1) / period;
        // In one-shot mode PB7 stays high once its low pulse has ended. That is so when the level
        // was low before these zeros, or when more than one zero passed beyond the one remembered
        // from the last ACR write. The subtraction cannot wrap, since n is at least 1 here.
        if (!(chip->regs[VIA_ACR] & VIA_ACR_T1_FREE_RUN) &&
            (n - static_cast<uint32_t>(chip->pb7_saved_at_zero) > 1 || chip->pb7_level == 0)) {
            chip->pb7_one_shot_done = 1;
            chip->pb7_saved_at_zero = 0;
        }
        chip->pb7_level ^= static_cast<int>(n & 1);
        uint32_t old_zero = chip->t1_zero_clk;
        // Gives the first zero at or after r, so r is never past it on return. In the example
        // above it is 113 + 11 - 0 = 124, and 113 is the reload cycle after the zero at 112.
        chip->t1_zero_clk = r + chip->t1_latch + 1 - ((r - old_zero - 1) % period);
        if (r == chip->t1_zero_clk - chip->t1_latch - 1)
            chip->pb7_at_reload = 1;
    }
    if (chip->t1_zero_clk == r)
        chip->pb7_at_zero = 1;
    // The latch is refreshed last, so periods already elapsed are counted with the old value.
    // Store routines therefore write the latch register first and call this afterwards; the new
    // latch is then used from the next reload on.
    chip->t1_latch = static_cast<uint32_t>(chip->regs[VIA_T1LH] << 8 | chip->regs[VIA_T1LL]);
}

// A zero falling exactly on the current clock has not yet toggled pb7_level, so pb7_at_zero
// supplies that flip. A finished one-shot holds the pin high whatever the level says. Valid only
// right after via_t1_catch_up for the same clock.
inline int via_pb7_pin(const via_chip *chip)
{
    return (chip->pb7_level ^ chip->pb7_at_zero) | chip->pb7_one_shot_done;
}

// The level is remembered as well as passed on, because the active CA1 edge raises CA2 again only
// if a handshake had left it low.
void via_set_ca2_out(via_chip *chip, int level)
{
    chip->ca2_out = level;
    chip->set_ca2(chip, level);
}

void via_set_cb2_out(via_chip *chip, int level)
{
    chip->cb2_out = level;
    chip->set_cb2(chip, level);
}

// Port A through register 1: the CA1 flag (and CA2's unless independent)
// goes, and a handshake or pulse output drops CA2; the pulse lasts one
// cycle, so it comes back at once.
void via_port_a_handshake(via_chip *chip)
{
    uint8_t pcr = chip->regs[VIA_PCR];
    chip->ifr &= ~VIA_IM_CA1;
    if ((pcr & VIA_PCR_CA2_INDEPENDENT_MASK) != VIA_PCR_CA2_INDEPENDENT)
        chip->ifr &= ~VIA_IM_CA2;
    if ((pcr & VIA_PCR_CA2_OUT_MASK) == VIA_PCR_CA2_HANDSHAKE) {
        via_set_ca2_out(chip, 0);
        if ((pcr & VIA_PCR_CA2_MASK) == VIA_PCR_CA2_PULSE)
            via_set_ca2_out(chip, 1);
    }
    // Only these two flags can have changed, so with both disabled the interrupt line cannot move
    // and the call is saved.
    if (chip->ier & (VIA_IM_CA1 | VIA_IM_CA2))
        via_update_int(chip);
}

void via_port_b_clear_flags(via_chip *chip)
{
    chip->ifr &= ~VIA_IM_CB1;
    if ((chip->regs[VIA_PCR] & VIA_PCR_CB2_INDEPENDENT_MASK) != VIA_PCR_CB2_INDEPENDENT)
        chip->ifr &= ~VIA_IM_CB2;
}

void via_write_port_a(via_chip *chip, int reg)
{
    // Input pins are passed on as ones: PRA $12 with DDRA $F0 gives $1F. The callback gets the
    // previous value too, so old_pa may change only after it returns.
    uint8_t v = static_cast<uint8_t>(chip->regs[VIA_PRA] | ~chip->regs[VIA_DDRA]);
    chip->write_pa(chip, v, chip->old_pa, reg);
    chip->old_pa = v;
}

void via_write_port_b(via_chip *chip, int reg)
{
    uint8_t v = static_cast<uint8_t>(chip->regs[VIA_PRB] | ~chip->regs[VIA_DDRB]);
    chip->write_pb(chip, v, chip->old_pb, reg);
    chip->old_pb = v;
}

// The flags and the CB2 handshake are dealt with before the register changes, so the owner sees
// CB2 fall before the new byte arrives on port B.
void via_store_orb(via_chip *chip, uint8_t byte)
{
    uint8_t pcr = chip->regs[VIA_PCR];
    via_port_b_clear_flags(chip);
    if ((pcr & VIA_PCR_CB2_OUT_MASK) == VIA_PCR_CB2_HANDSHAKE) {
        via_set_cb2_out(chip, 0);
        if ((pcr & VIA_PCR_CB2_MASK) == VIA_PCR_CB2_PULSE)
            via_set_cb2_out(chip, 1);
    }
    if (chip->ier & (VIA_IM_CB1 | VIA_IM_CB2))
        via_update_int(chip);
    chip->regs[VIA_PRB] = byte;
    via_write_port_b(chip, VIA_PRB);
}

void via_store_t1_high(via_chip *chip, uint8_t byte, uint32_t r)
{
    chip->regs[VIA_T1LH] = byte;
    via_t1_catch_up(chip, r);
    // r is the clock before the current one. A store at clock 1000 with latch 10 gives r = 999 and
    // a zero at 1011, so the count reads 10 at 1000, 0 at 1010 and $FFFF at 1011, where the alarm
    // sets the flag.
    chip->t1_zero_clk = chip->t1_alarm_clk = r + chip->t1_latch + 2;
    alarm_set(chip->t1_alarm, chip->t1_alarm_clk);
    chip->ifr &= ~VIA_IM_T1;
    // The write starts a fresh pulse: PB7 goes low now and rises at the first zero.
    chip->pb7_level = 0;
    chip->pb7_one_shot_done = 0;
    via_update_int(chip);
}

void via_store_t2_high(via_chip *chip, uint8_t byte, uint32_t r)
{
    chip->regs[VIA_T2CH] = byte;
    chip->t2_latch = static_cast<uint32_t>(byte << 8 | chip->regs[VIA_T2CL]);
    // The zero clock lies one past the alarm, and via_t2_count subtracts 2 to match. With latch 10
    // stored at clock 1000 the alarm is at 1011 and the zero clock 1012, so the count reads 10 at
    // 1000 and $FFFF at 1011.
    chip->t2_zero_clk = r + chip->t2_latch + 3;
    chip->t2_alarm_clk = r + chip->t2_latch + 2;
    alarm_set(chip->t2_alarm, chip->t2_alarm_clk);
    chip->ifr &= ~VIA_IM_T2;
    via_update_int(chip);
}

// Switching PB7 on or the timer mode while timer 1 sits at a zero or a
// reload cycle decides the level the pin starts from.
void via_store_acr(via_chip *chip, uint8_t byte, uint32_t r)
{
    uint8_t old = chip->regs[VIA_ACR];
    via_t1_catch_up(chip, r);
    // via_pb7_pin XORs the level with pb7_at_zero, so this choice makes the pin start high whether
    // or not the timer stands at a zero, as long as the same write leaves the run mode alone.
    if ((byte & VIA_ACR_T1_PB7) && !(old & VIA_ACR_T1_PB7))
        chip->pb7_level = chip->pb7_at_zero ^ 1;
    if ((byte ^ old) & VIA_ACR_T1_FREE_RUN) {
        chip->pb7_level ^= chip->pb7_saved_at_zero;
        if ((byte & VIA_ACR_T1_FREE_RUN) && (chip->pb7_at_zero || chip->pb7_at_reload)) {
            if (chip->t1_latch != 0) {
                chip->pb7_one_shot_done = 1;
            } else {
                chip->pb7_one_shot_done = 0;
                if ((old & VIA_ACR_T1_PB7) && chip->pb7_at_zero && !chip->pb7_at_reload)
                    chip->pb7_level ^= 1;
            }
        }
    }
    // Remembered for the next catch-up, which must not take a zero that coincided with this write
    // for one that ended the one-shot pulse.
    chip->pb7_saved_at_zero = chip->pb7_at_zero;
    chip->regs[VIA_ACR] = byte;
    chip->write_acr(chip, byte, VIA_ACR);
}

void via_store_pcr(via_chip *chip, uint8_t byte)
{
    via_set_ca2_out(chip, (byte & VIA_PCR_CA2_MASK) != VIA_PCR_CA2_LOW);
    via_set_cb2_out(chip, (byte & VIA_PCR_CB2_MASK) != VIA_PCR_CB2_LOW);
    // Unlike write_acr, this callback runs while the register still holds the old value, so an
    // owner can compare it with the new byte.
    chip->write_pcr(chip, byte, VIA_PCR);
    chip->regs[VIA_PCR] = byte;
}

void via_store_ier(via_chip *chip, uint8_t byte)
{
    // Bit 7 chooses between setting and clearing the enables named by the other bits: $C0 enables
    // bit 6, $40 disables it, and enables not named keep their state.
    if (byte & VIA_IM_SET)
        chip->ier |= byte & VIA_IFR_SOURCES;
    else
        chip->ier &= ~byte;
    via_update_int(chip);
}

void via_store_reg(via_chip *chip, uint8_t reg, uint8_t byte)
{
    // Timer work is done for the cycle of the write itself, the last of
    // the instruction.
    uint32_t r = via_clock(chip) - 1;
    switch (reg) {
    case VIA_PRB:
        via_store_orb(chip, byte);
        break;
    case VIA_DDRB:
        chip->regs[VIA_DDRB] = byte;
        via_write_port_b(chip, VIA_DDRB);
        break;
    // Both port A registers hold the same output byte; only the access through this one performs
    // the CA1/CA2 handshake.
    case VIA_PRA:
        via_port_a_handshake(chip);
        [[fallthrough]];
    case VIA_PRA_NHS:
        chip->regs[VIA_PRA_NHS] = byte;
        chip->regs[VIA_PRA] = byte;
        via_write_port_a(chip, VIA_PRA);
        break;
    case VIA_DDRA:
        chip->regs[VIA_DDRA] = byte;
        via_write_port_a(chip, VIA_DDRA);
        break;
    case VIA_T1CL:
    case VIA_T1LL:
        chip->regs[VIA_T1LL] = byte;
        via_t1_catch_up(chip, r);
        break;
    case VIA_T1CH:
        via_store_t1_high(chip, byte, r);
        break;
    // Writing the latch clears the timer flag but does not restart the count: the zero under way
    // keeps its clock, as does the alarm.
    case VIA_T1LH:
        chip->regs[VIA_T1LH] = byte;
        via_t1_catch_up(chip, r);
        chip->ifr &= ~VIA_IM_T1;
        via_update_int(chip);
        break;
    // Only the latch changes here. The running count goes on until the high byte is written, which
    // sets the new zero clock.
    case VIA_T2CL:
        chip->regs[VIA_T2CL] = byte;
        chip->t2_latch = static_cast<uint32_t>(chip->regs[VIA_T2CH] << 8 | byte);
        chip->write_t2_latch_low(chip, byte);
        break;
    case VIA_T2CH:
        via_store_t2_high(chip, byte, r);
        break;
    case VIA_SR:
        chip->regs[VIA_SR] = byte;
        chip->write_sr(chip, byte);
        break;
    case VIA_ACR:
        via_store_acr(chip, byte, r);
        break;
    case VIA_PCR:
        via_store_pcr(chip, byte);
        break;
    case VIA_IFR:
        chip->ifr &= ~byte;
        via_update_int(chip);
        break;
    case VIA_IER:
        via_store_ier(chip, byte);
        break;
    }
}

// Several reads at one processor clock (the chip reached twice inside one
// call-out) are taken as successive cycles.
uint32_t via_read_clock(via_chip *chip)
{
    uint32_t clock = via_clock(chip);
    // The first read at clock 500 returns 500, a second at the same clock 501. Port B passes this
    // clock to the PB7 computation, so repeated reads see timer 1 move on.
    if (clock > chip->read_clk) {
        chip->read_clk = clock;
        chip->read_offset = 0;
        return clock;
    }
    chip->read_offset++;
    return chip->read_clk + chip->read_offset;
}

uint8_t via_port_b_value(via_chip *chip, uint32_t c)
{
    uint8_t pins = chip->read_pb(chip);
    chip->last_pb_in = pins;
    uint8_t ddrb = chip->regs[VIA_DDRB];
    uint8_t v = static_cast<uint8_t>((pins & ~ddrb) | (chip->regs[VIA_PRB] & ddrb));
    // With timer output enabled, PB7 comes from timer 1 whatever DDRB and the pin say; the other
    // seven bits are unaffected.
    if (chip->regs[VIA_ACR] & VIA_ACR_T1_PB7) {
        via_t1_catch_up(chip, c);
        v = static_cast<uint8_t>((v & 0x7f) | (via_pb7_pin(chip) << 7));
    }
    return v;
}

// Bit 7 is not stored but worked out on each read: flag $40 reads as $C0 when enabled and as $40
// when disabled.
uint8_t via_read_ifr(const via_chip *chip)
{
    uint8_t v = static_cast<uint8_t>(chip->ifr);
    if (chip->ifr & chip->ier)
        v |= VIA_IM_IRQ;
    return v;
}

uint8_t via_read_reg(via_chip *chip, uint8_t reg, uint32_t read_clk)
{
    uint32_t clock = via_clock(chip);
    switch (reg) {
    case VIA_PRB:
        via_port_b_clear_flags(chip);
        if (chip->ier & (VIA_IM_CB1 | VIA_IM_CB2))
            via_update_int(chip);
        return via_port_b_value(chip, read_clk);
    case VIA_PRA:
        via_port_a_handshake(chip);
        chip->last_pa_in = chip->read_pa(chip, VIA_PRA);
        return chip->last_pa_in;
    case VIA_PRA_NHS:
        chip->last_pa_in = chip->read_pa(chip, VIA_PRA_NHS);
        return chip->last_pa_in;
    case VIA_T1CL:
        chip->ifr &= ~VIA_IM_T1;
        via_update_int(chip);
        return static_cast<uint8_t>(via_t1_count(chip, clock));
    case VIA_T1CH:
        return static_cast<uint8_t>(via_t1_count(chip, clock) >> 8);
    case VIA_T2CL:
        chip->ifr &= ~VIA_IM_T2;
        via_update_int(chip);
        return static_cast<uint8_t>(via_t2_count(chip, clock));
    case VIA_T2CH:
        return static_cast<uint8_t>(via_t2_count(chip, clock) >> 8);
    case VIA_IFR:
        return via_read_ifr(chip);
    case VIA_IER:
        return static_cast<uint8_t>(chip->ier | VIA_IM_SET);
    default: // DDRA, DDRB, the timer-1 latches, SR, ACR, PCR
        return chip->regs[reg];
    }
}

struct alarm *via_make_alarm(alarm_scheduler *scheduler, const char *chip_name, const char *suffix,
                             alarm_callback callback)
{
    char *name = string_format("%s%s", chip_name, suffix);
    struct alarm *a = alarm_create(scheduler, name, callback);
    heap_free(name);
    return a;
}

} // namespace

uint16_t via_t1_count(const via_chip *chip, uint32_t c)
{
    if (c <= chip->t1_zero_clk)
        return static_cast<uint16_t>(chip->t1_zero_clk - c - 1);
    // Past the zero the count repeats with the reload period, in one-shot mode too. With latch 10
    // and a zero at 1011, clock 1012 reads 10, 1022 reads 0, 1023 reads $FFFF and 1024 reads 10
    // again.
    return static_cast<uint16_t>(chip->t1_latch - ((c - chip->t1_zero_clk - 1) % (chip->t1_latch + 2)));
}

uint16_t via_t2_count(const via_chip *chip, uint32_t c)
{
    return static_cast<uint16_t>(chip->t2_zero_clk - c - 2);
}

// Reads and the monitor see an expiry due at the access cycle at once,
// before the processor loop would run its alarm.
void via_run_due_timers(via_chip *chip)
{
    uint32_t clock = via_clock(chip);
    // An alarm clock of 0 means that no expiry is pending.
    if (chip->t1_alarm_clk != 0 && chip->t1_alarm_clk <= clock)
        via_t1_alarm(chip);
    if (chip->t2_alarm_clk != 0 && chip->t2_alarm_clk <= clock)
        via_t2_alarm(chip);
}


// Must run before via_chip_init, which registers a log only if it finds the silent one set here.
void via_context_defaults(via_chip *chip)
{
    chip->read_clk = 0;
    chip->read_offset = 0;
    chip->last_read = 0;
    chip->log = LOG_SILENT;
    chip->old_module_name[0] = '\0';
    chip->old_module_index = 0;
}

void via_chip_init(const via_init_desc *desc, alarm_scheduler *scheduler,
                   interrupt_state *interrupts, clk_overflow_guard *guard)
{
    via_chip *chip = desc->chip;
    if (chip->log == LOG_SILENT)
        chip->log = log_register_name(chip->module_name);
    chip->t1_alarm = via_make_alarm(scheduler, chip->name, "T1", desc->t1_alarm);
    chip->t2_alarm = via_make_alarm(scheduler, chip->name, "T2", desc->t2_alarm);
    chip->int_num = interrupt_add_source(interrupts, chip->name);
    clk_overflow_add_callback(guard, via_clk_overflow_callback, chip);
}

void via_chip_reset(via_chip *chip)
{
    uint8_t sr = chip->regs[VIA_SR];
    std::memset(chip->regs, 0, sizeof chip->regs);
    // The timer registers from T1CL to T2CH lie next to each other and are filled with ones in one
    // go. The shift register is the only one to keep its value over a reset.
    std::memset(&chip->regs[VIA_T1CL], 0xff, VIA_T2CH - VIA_T1CL + 1);
    chip->regs[VIA_SR] = sr;
    chip->t1_latch = 0;
    chip->t2_latch = 0;
    chip->t1_zero_clk = via_clock(chip);
    chip->t2_zero_clk = via_clock(chip);
    chip->read_clk = 0;
    chip->ier = 0;
    chip->ifr = 0;
    chip->t1_alarm_clk = 0;
    chip->t2_alarm_clk = 0;
    alarm_unset(chip->t1_alarm);
    alarm_unset(chip->t2_alarm);
    via_update_int(chip);
    // Matches what the port formula gives for cleared registers, 0 | ~0 = $FF, so the next port
    // write passes a correct previous value.
    chip->old_pa = 0xff;
    chip->old_pb = 0xff;
    via_set_ca2_out(chip, 1);
    via_set_cb2_out(chip, 1);
    if (chip->reset != nullptr)
        chip->reset(chip);
}

void via_store(via_chip *chip, uint16_t reg, uint8_t byte)
{
    uint8_t r = reg & 0x0f;
    // The last cycle of a read-modify-write instruction: the processor
    // wrote the unchanged value in the cycle before, and the chip saw it.
    if (chip->rmw_flag_ptr != nullptr && *chip->rmw_flag_ptr) {
        *chip->rmw_flag_ptr = 0;
        (*chip->clk_ptr)--;
        via_store_reg(chip, r, chip->last_read);
        (*chip->clk_ptr)++;
    }
    via_store_reg(chip, r, byte);
}

uint8_t via_read(via_chip *chip, uint16_t reg)
{
    uint8_t r = reg & 0x0f;
    // An expiry due at this very cycle must set its flag first. Otherwise a read of the IFR would
    // miss it, and a read of T1CL or T2CL would clear the flag only for the late alarm to set it
    // again.
    if (r >= VIA_T1CL && r <= VIA_IER)
        via_run_due_timers(chip);
    uint32_t c = via_read_clock(chip);
    uint8_t value = via_read_reg(chip, r, c);
    chip->last_read = value;
    return value;
}

namespace {

uint8_t via_peek_reg(via_chip *chip, uint8_t r)
{
    switch (r) {
    case VIA_PRB:
        return via_port_b_value(chip, via_clock(chip));
    // Reading through the register without handshake leaves the CA1 and CA2 flags and the CA2
    // output alone. The two low counter bytes are computed directly for a like reason: a real read
    // would clear the timer's flag.
    case VIA_PRA:
        return via_read(chip, VIA_PRA_NHS);
    case VIA_T1CL:
        return static_cast<uint8_t>(via_t1_count(chip, via_clock(chip)));
    case VIA_T2CL:
        return static_cast<uint8_t>(via_t2_count(chip, via_clock(chip)));
    default:
        // None of the others changes anything when read.
        return via_read(chip, r);
    }
}

} // namespace

uint8_t via_peek(via_chip *chip, uint16_t reg)
{
    via_run_due_timers(chip);
    // A look leaves what the processor's next access depends on (its read
    // clock, the byte a read-modify-write store repeats) and what the
    // snapshot saves of the inputs as they were.
    uint32_t read_clk = chip->read_clk, read_offset = chip->read_offset;
    uint8_t last_read = chip->last_read, pa_in = chip->last_pa_in, pb_in = chip->last_pb_in;
    uint8_t value = via_peek_reg(chip, reg & 0x0f);
    chip->read_clk = read_clk;
    chip->read_offset = read_offset;
    chip->last_read = last_read;
    chip->last_pa_in = pa_in;
    chip->last_pb_in = pb_in;
    return value;
}

// The previous input level is not kept, so each call counts as an edge to the given level; callers
// must call only when the line changes. For CA1 and CB1 the level must be exactly 0 or 1, while
// for CA2 and CB2 only bit 0 is looked at.
void via_set_control_line(via_chip *chip, int line, int level)
{
    uint8_t pcr = chip->regs[VIA_PCR];
    switch (line) {
    case VIA_SIG_CA1:
        if (level != (pcr & VIA_PCR_CA1_RISING ? 1 : 0))
            return;
        // The active edge ends a read handshake: CA2 goes high again.
        if ((pcr & VIA_PCR_CA2_MASK) == VIA_PCR_CA2_HANDSHAKE && chip->ca2_out == 0)
            via_set_ca2_out(chip, 1);
        chip->ifr |= VIA_IM_CA1;
        break;
    case VIA_SIG_CA2:
        if (pcr & VIA_PCR_CA2_OUTPUT)
            return;
        if ((level & 1) == (pcr & VIA_PCR_CA2_RISING ? 1 : 0))
            chip->ifr |= VIA_IM_CA2;
        break;
    case VIA_SIG_CB1:
        if (level != (pcr & VIA_PCR_CB1_RISING ? 1 : 0))
            return;
        if ((pcr & VIA_PCR_CB2_MASK) == VIA_PCR_CB2_HANDSHAKE && chip->cb2_out == 0)
            via_set_cb2_out(chip, 1);
        chip->ifr |= VIA_IM_CB1;
        break;
    case VIA_SIG_CB2:
        if (pcr & VIA_PCR_CB2_OUTPUT)
            return;
        if ((level & 1) == (pcr & VIA_PCR_CB2_RISING ? 1 : 0))
            chip->ifr |= VIA_IM_CB2;
        break;
    default:
        return;
    }
    via_update_int(chip);
}

void via_t1_alarm(via_chip *chip)
{
    if (chip->regs[VIA_ACR] & VIA_ACR_T1_FREE_RUN) {
        // The next expiry is counted from the due clock, not from the current one, so an alarm
        // served late causes no drift. With latch 10, expiries at 1011 and 1023 follow each other.
        chip->t1_alarm_clk += chip->t1_latch + 2;
        alarm_set(chip->t1_alarm, chip->t1_alarm_clk);
    } else {
        alarm_unset(chip->t1_alarm);
        chip->t1_alarm_clk = 0;
    }
    chip->ifr |= VIA_IM_T1;
    via_update_int(chip);
}

void via_t2_alarm(via_chip *chip)
{
    alarm_unset(chip->t2_alarm);
    chip->ifr |= VIA_IM_T2;
    chip->t2_alarm_clk = 0;
    via_update_int(chip);
}

// Do-nothing callbacks for owners that leave an output unconnected. The core tests only the reset
// slot for null, so the others need a function.
void via_ignore_byte(via_chip *chip, uint8_t value) {}
void via_ignore_reg(via_chip *chip, uint8_t value, int reg) {}
void via_ignore_line(via_chip *chip, int level) {}

void via_clk_overflow_callback(uint32_t amount, void *data)
{
    auto *chip = static_cast<via_chip *>(data);
    uint32_t clock = via_clock(chip);
    // Timer 1 is brought up to the old clock first: its zero clock is then
    // at or after it, and lowering it keeps the count exact. (A zero clock
    // long past, as a one-shot leaves it, cannot be moved by a mask
    // without changing where in its reload period the count stands.)
    via_t1_catch_up(chip, clock + amount);
    chip->t1_zero_clk -= amount;
    // Timer 2 is a plain 16-bit down counter: only its low 16 bits count.
    chip->t2_zero_clk = clock + ((chip->t2_zero_clk - (clock + amount)) & 0xffff);
    if (chip->t1_alarm_clk != 0)
        chip->t1_alarm_clk -= amount;
    if (chip->t2_alarm_clk != 0)
        chip->t2_alarm_clk -= amount;
    // Clamped at 0, so that the next read at a later clock counts as a first read instead of being
    // held back by a wrapped value.
    chip->read_clk = chip->read_clk > amount ? chip->read_clk - amount : 0;
}
