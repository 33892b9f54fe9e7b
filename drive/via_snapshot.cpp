// via_snapshot.cpp - one 6522's snapshot module, named after the chip.
//
// Version 1.0: the port and control registers, the timer-1 latch, both
// timer counts relative to the owner's clock and whether their alarms are
// pending, the flags and enables, the PB7 pin, the CA2/CB2 output levels
// and the port inputs last read.

#include "drive/via.h"

#include "core/snapshot.h"

namespace {

// A module with another major number is refused by via_read_module, while the minor number is only
// read and logged. The fields carry no names or lengths, so both sides depend on this one order.
constexpr uint8_t VIA_SNAP_MAJOR = 1, VIA_SNAP_MINOR = 0;

// Field 9.
constexpr uint8_t VIA_SNAP_T1_PENDING = 0x80, VIA_SNAP_T2_PENDING = 0x40;
// Field 17.
constexpr uint8_t VIA_SNAP_CA2_OUT = 0x80, VIA_SNAP_CB2_OUT = 0x40;
constexpr uint8_t VIA_SNAP_PB7_HIGH = 0x80;

// The module's fields in their order.
struct via_snap_fields {
    uint8_t ora, ddra, orb, ddrb;
    uint16_t t1_latch, t1_count;
    uint8_t t2_latch_low;
    uint16_t t2_count;
    uint8_t pending, sr, acr, pcr, ifr, ier, pb7, unused, outputs, pa_in, pb_in;
};

// Gathers the chip's state without changing it. The counts are worked out for the present clock,
// so timers that are already due have to be run first, as via_write_module does. The record starts
// zeroed, which is why the unused field is written as 0.
via_snap_fields via_snap_collect(via_chip *chip)
{
    via_snap_fields f{};
    f.ora = chip->regs[VIA_PRA];
    f.ddra = chip->regs[VIA_DDRA];
    f.orb = chip->regs[VIA_PRB];
    f.ddrb = chip->regs[VIA_DDRB];
    f.t1_latch = static_cast<uint16_t>(chip->t1_latch);
    // One clock reading serves both timers, so their counts belong to the same cycle.
    uint32_t now = *chip->clk_ptr;
    f.t1_count = via_t1_count(chip, now);
    f.t2_latch_low = chip->regs[VIA_T2CL];
    f.t2_count = via_t2_count(chip, now);
    // An alarm clock of 0 means that no alarm is pending. Only that fact is kept; the alarm's time
    // is rebuilt from the count on loading.
    f.pending = static_cast<uint8_t>((chip->t1_alarm_clk ? VIA_SNAP_T1_PENDING : 0) |
                                     (chip->t2_alarm_clk ? VIA_SNAP_T2_PENDING : 0));
    f.sr = chip->regs[VIA_SR];
    f.acr = chip->regs[VIA_ACR];
    f.pcr = chip->regs[VIA_PCR];
    f.ifr = static_cast<uint8_t>(chip->ifr);
    f.ier = static_cast<uint8_t>(chip->ier);
    // Three flags fold into the one level seen on the pin: level 1 with the at-zero flag 1 gives
    // 0, unless the one-shot is done, which forces 1. Loading puts the result in pb7_level and
    // clears the other two, so this formula yields the same pin again.
    int pin = (chip->pb7_level ^ chip->pb7_at_zero) | chip->pb7_one_shot_done;
    f.pb7 = pin ? VIA_SNAP_PB7_HIGH : 0;
    f.outputs = static_cast<uint8_t>((chip->ca2_out ? VIA_SNAP_CA2_OUT : 0) |
                                     (chip->cb2_out ? VIA_SNAP_CB2_OUT : 0));
    f.pa_in = chip->last_pa_in;
    f.pb_in = chip->last_pb_in;
    return f;
}

// Results are ORed together, so a single negative one leaves the sum negative and the whole write
// counts as failed. The sequence must match via_snap_get field for field.
int via_snap_put(snapshot_module *m, const via_snap_fields &f)
{
    int r = 0;
    for (uint8_t b : {f.ora, f.ddra, f.orb, f.ddrb})
        r |= snapshot_put_byte(m, b);
    r |= snapshot_put_word(m, f.t1_latch);
    r |= snapshot_put_word(m, f.t1_count);
    r |= snapshot_put_byte(m, f.t2_latch_low);
    r |= snapshot_put_word(m, f.t2_count);
    for (uint8_t b : {f.pending, f.sr, f.acr, f.pcr, f.ifr, f.ier, f.pb7, f.unused, f.outputs,
                      f.pa_in, f.pb_in})
        r |= snapshot_put_byte(m, b);
    return r < 0 ? -1 : 0;
}

// All fields or none: a module cut short leaves the chip as it was.
int via_snap_get(snapshot_module *m, via_snap_fields *f)
{
    // The reads fill only the caller's record, never the chip, which is what lets via_read_module
    // give up after a short module without undoing anything.
    int r = 0;
    for (uint8_t *b : {&f->ora, &f->ddra, &f->orb, &f->ddrb})
        r |= snapshot_get_byte(m, b);
    r |= snapshot_get_word(m, &f->t1_latch);
    r |= snapshot_get_word(m, &f->t1_count);
    r |= snapshot_get_byte(m, &f->t2_latch_low);
    r |= snapshot_get_word(m, &f->t2_count);
    for (uint8_t *b : {&f->pending, &f->sr, &f->acr, &f->pcr, &f->ifr, &f->ier, &f->pb7,
                       &f->unused, &f->outputs, &f->pa_in, &f->pb_in})
        r |= snapshot_get_byte(m, b);
    return r < 0 ? -1 : 0;
}

void via_snap_restore_ports(via_chip *chip, const via_snap_fields &f)
{
    chip->regs[VIA_PRA] = f.ora;
    // Port A's data register is reachable at two register numbers, so both copies are loaded with
    // the same value.
    chip->regs[VIA_PRA_NHS] = f.ora;
    chip->regs[VIA_DDRA] = f.ddra;
    chip->regs[VIA_PRB] = f.orb;
    chip->regs[VIA_DDRB] = f.ddrb;
    // Pins set as inputs count as high: ORA $35 with DDRA $0F gives $35 OR $F0, which is $F5. The
    // cast drops the upper bits that the complement sets in the promoted int. Port B is treated
    // the same way below.
    chip->old_pa = static_cast<uint8_t>(f.ora | ~f.ddra);
    chip->restore_pa(chip, chip->old_pa);
    chip->old_pb = static_cast<uint8_t>(f.orb | ~f.ddrb);
    chip->restore_pb(chip, chip->old_pb);
}

// Turns the clock-relative counts back into absolute times on the clock c. With both counts 10 and
// c 1000, timer 1 gets zero clock 1011, timer 2 gets zero clock 1012, and a pending alarm of
// either is set for 1011.
void via_snap_restore_timers(via_chip *chip, const via_snap_fields &f, uint32_t c)
{
    chip->t1_latch = f.t1_latch;
    chip->regs[VIA_T1LL] = static_cast<uint8_t>(f.t1_latch);
    chip->regs[VIA_T1LH] = static_cast<uint8_t>(f.t1_latch >> 8);
    chip->t1_zero_clk = f.t1_count + c + 1;
    chip->regs[VIA_T2CL] = f.t2_latch_low;
    chip->t2_zero_clk = f.t2_count + c + 2;
    // Both start as "none", so a timer whose pending bit is clear keeps no alarm time from before
    // the load.
    chip->t1_alarm_clk = 0;
    chip->t2_alarm_clk = 0;
    if (f.pending & VIA_SNAP_T1_PENDING) {
        chip->t1_alarm_clk = chip->t1_zero_clk;
        alarm_set(chip->t1_alarm, chip->t1_alarm_clk);
    }
    if (f.pending & VIA_SNAP_T2_PENDING) {
        // Timer 2's alarm lies one cycle before its zero clock, whereas timer 1's alarm and zero
        // clock coincide.
        chip->t2_alarm_clk = f.t2_count + c + 1;
        alarm_set(chip->t2_alarm, chip->t2_alarm_clk);
    }
}

void via_snap_apply(via_chip *chip, const via_snap_fields &f)
{
    // Alarms of the old state go first; otherwise one could still fire for a timer that the module
    // says is not pending.
    alarm_unset(chip->t1_alarm);
    alarm_unset(chip->t2_alarm);
    via_snap_restore_ports(chip, f);
    via_snap_restore_timers(chip, f, *chip->clk_ptr);
    chip->regs[VIA_SR] = f.sr;
    chip->regs[VIA_ACR] = f.acr;
    chip->regs[VIA_PCR] = f.pcr;
    // Bit 7 is not a source of its own in either register, so it is dropped: $C0 is kept as $40.
    // The interrupt line is then restored from the sources both flagged and enabled.
    chip->ifr = f.ifr & 0x7f;
    chip->ier = f.ier & 0x7f;
    chip->restore_int(chip, chip->int_num, chip->ier & chip->ifr);
    chip->pb7_level = f.pb7 != 0;
    chip->pb7_at_zero = 0;
    chip->pb7_one_shot_done = 0;
    chip->ca2_out = (f.outputs & VIA_SNAP_CA2_OUT) != 0;
    chip->cb2_out = (f.outputs & VIA_SNAP_CB2_OUT) != 0;
    // These hooks run once the registers, flags and output levels are loaded, so a hook that looks
    // at the chip finds the restored values.
    chip->restore_pcr(chip, f.pcr);
    chip->write_sr(chip, f.sr);
    chip->restore_acr(chip, f.acr);
    chip->last_pa_in = f.pa_in;
    chip->last_pb_in = f.pb_in;
}

// The current module name wins. Only a chip that has an older name is looked up a second time, by
// that name and its position among modules sharing it. The version returned is that of the module
// found.
snapshot_module *via_snap_find(via_chip *chip, snapshot_file *file, uint8_t *major, uint8_t *minor)
{
    snapshot_module *m = snapshot_module_find(file, chip->module_name, major, minor);
    if (m == nullptr && chip->old_module_name[0] != '\0')
        m = snapshot_module_find_nth(file, chip->old_module_name, chip->old_module_index, major,
                                     minor);
    return m;
}

} // namespace

int via_write_module(via_chip *chip, snapshot_file *file)
{
    // Timers due by now are run before collecting, so the flags, pending bits and counts describe
    // one moment.
    via_run_due_timers(chip);
    via_snap_fields f = via_snap_collect(chip);
    snapshot_module *m = snapshot_module_start(file, chip->module_name, VIA_SNAP_MAJOR, VIA_SNAP_MINOR);
    if (m == nullptr)
        return -1;
    // The module is finished even when a field could not be written, and either failure makes the
    // result -1.
    int result = via_snap_put(m, f);
    if (snapshot_module_finish(m) < 0)
        result = -1;
    return result;
}

// The version and then the complete field list are checked before via_snap_apply touches the chip.
// Each early exit after the module is found also finishes it.
int via_read_module(via_chip *chip, snapshot_file *file)
{
    uint8_t major = 0, minor = 0;
    snapshot_module *m = via_snap_find(chip, file, &major, &minor);
    if (m == nullptr)
        return -1;
    if (major != VIA_SNAP_MAJOR) {
        log_write_error(chip->log, "Snapshot module version (%d.%d) newer than %d.%d.", major, minor,
                        VIA_SNAP_MAJOR, VIA_SNAP_MINOR);
        snapshot_module_finish(m);
        return -1;
    }
    via_snap_fields f{};
    if (via_snap_get(m, &f) < 0) {
        log_write_error(chip->log, "Snapshot module %s is cut short.", chip->module_name);
        snapshot_module_finish(m);
        return -1;
    }
    via_snap_apply(chip, f);
    return snapshot_module_finish(m) < 0 ? -1 : 0;
}
