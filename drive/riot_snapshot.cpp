// riot_snapshot.cpp - one 6532's snapshot module, named after the chip.
//
// Version 0.0: the four I/O registers, the edge control, the flags with
// the interrupt line, the timer count at the owner's clock, its prescaler,
// the cycles already spent in the current count and the timer interrupt
// enable.

#include "drive/riot.h"

#include "core/snapshot.h"

#include <initializer_list>

namespace {

constexpr uint8_t RIOT_SNAP_MAJOR = 0, RIOT_SNAP_MINOR = 0;
// Field 6: the line is kept in a bit no flag uses.
constexpr uint8_t RIOT_SNAP_IRQ_LINE = 0x01;

// The module's fields in their order.
struct riot_snap_fields {
    uint8_t ora, ddra, orb, ddrb, edge_control, flags, count;
    uint16_t divider, spent;
    uint8_t irq_enabled;
};

riot_snap_fields riot_snap_collect(riot_chip *chip)
{
    uint32_t now = *chip->clk_ptr;
    riot_timer_normalise(chip, now);
    riot_snap_fields f{};
    f.ora = chip->regs[RIOT_ORA];
    f.ddra = chip->regs[RIOT_DDRA];
    f.orb = chip->regs[RIOT_ORB];
    f.ddrb = chip->regs[RIOT_DDRB];
    f.edge_control = chip->edge_control;
    f.flags = static_cast<uint8_t>(chip->irq_flags | (chip->irq_line ? RIOT_SNAP_IRQ_LINE : 0));
    f.count = riot_timer_value(chip, now);
    f.divider = static_cast<uint16_t>(chip->timer_divider);
    f.spent = static_cast<uint16_t>((now - chip->timer_origin_clk) % chip->timer_divider);
    f.irq_enabled = chip->timer_irq_enabled ? 1 : 0;
    return f;
}

int riot_snap_put(snapshot_module *m, const riot_snap_fields &f)
{
    int r = 0;
    for (uint8_t b : {f.ora, f.ddra, f.orb, f.ddrb, f.edge_control, f.flags, f.count})
        r |= snapshot_put_byte(m, b);
    r |= snapshot_put_word(m, f.divider);
    r |= snapshot_put_word(m, f.spent);
    r |= snapshot_put_byte(m, f.irq_enabled);
    return r < 0 ? -1 : 0;
}

// All fields or none: a module cut short leaves the chip as it was.
int riot_snap_get(snapshot_module *m, riot_snap_fields *f)
{
    int r = 0;
    for (uint8_t *b : {&f->ora, &f->ddra, &f->orb, &f->ddrb, &f->edge_control, &f->flags, &f->count})
        r |= snapshot_get_byte(m, b);
    r |= snapshot_get_word(m, &f->divider);
    r |= snapshot_get_word(m, &f->spent);
    r |= snapshot_get_byte(m, &f->irq_enabled);
    return r < 0 ? -1 : 0;
}

bool riot_snap_divider_valid(uint16_t divider)
{
    return divider == 1 || divider == 8 || divider == 64 || divider == 1024;
}

void riot_snap_apply(riot_chip *chip, const riot_snap_fields &f)
{
    uint32_t c = *chip->clk_ptr;
    alarm_unset(chip->timer_alarm);
    chip->timer_alarm_clk = 0;
    chip->regs[RIOT_ORA] = f.ora;
    chip->regs[RIOT_DDRA] = f.ddra;
    chip->old_pa = static_cast<uint8_t>(f.ora | ~f.ddra);
    chip->restore_pa(chip, chip->old_pa);
    chip->regs[RIOT_ORB] = f.orb;
    chip->regs[RIOT_DDRB] = f.ddrb;
    chip->old_pb = static_cast<uint8_t>(f.orb | ~f.ddrb);
    chip->restore_pb(chip, chip->old_pb);
    chip->edge_control = f.edge_control & (RIOT_EDGE_RISING | RIOT_EDGE_IRQ);
    chip->irq_line = (f.flags & RIOT_SNAP_IRQ_LINE) ? 1 : 0;
    chip->restore_irq(chip, chip->irq_line);
    chip->irq_flags = f.flags & (RIOT_FLAG_TIMER | RIOT_FLAG_PA7);
    chip->timer_count = f.count;
    chip->timer_divider = f.divider;
    chip->timer_origin_clk = c - f.spent;
    chip->timer_irq_enabled = f.irq_enabled != 0;
    if (chip->timer_irq_enabled)
        riot_timer_arm(chip, c);
    chip->read_clk = 0;
}

} // namespace

int riot_write_module(riot_chip *chip, snapshot_file *file)
{
    riot_snap_fields f = riot_snap_collect(chip);
    snapshot_module *m = snapshot_module_start(file, chip->name, RIOT_SNAP_MAJOR, RIOT_SNAP_MINOR);
    if (m == nullptr)
        return -1;
    int result = riot_snap_put(m, f);
    if (snapshot_module_finish(m) < 0)
        result = -1;
    return result;
}

int riot_read_module(riot_chip *chip, snapshot_file *file)
{
    uint8_t major = 0, minor = 0;
    snapshot_module *m = snapshot_module_find(file, chip->name, &major, &minor);
    if (m == nullptr) {
        log_write_info(chip->log, "Could not find snapshot module %s", chip->name);
        return -1;
    }
    if (major != RIOT_SNAP_MAJOR) {
        log_write_error(chip->log, "Snapshot module version (%d.%d) newer than %d.%d.", major, minor,
                        RIOT_SNAP_MAJOR, RIOT_SNAP_MINOR);
        snapshot_module_finish(m);
        return -1;
    }
    riot_snap_fields f{};
    if (riot_snap_get(m, &f) < 0) {
        log_write_error(chip->log, "Snapshot module %s is cut short.", chip->name);
        snapshot_module_finish(m);
        return -1;
    }
    // The prescaler divides every count: one the chip does not have would
    // stop the drive for good.
    if (!riot_snap_divider_valid(f.divider) || f.spent >= f.divider) {
        log_write_error(chip->log, "Snapshot module %s has a bad timer (prescaler %u, %u cycles spent).",
                        chip->name, static_cast<unsigned>(f.divider), static_cast<unsigned>(f.spent));
        snapshot_module_finish(m);
        return -1;
    }
    riot_snap_apply(chip, f);
    return snapshot_module_finish(m) < 0 ? -1 : 0;
}
