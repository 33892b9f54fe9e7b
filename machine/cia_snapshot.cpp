// cia_snapshot.cpp - writing and reading one 6526's snapshot module.

#include "machine/cia_snapshot.h"

#include "core/alarm.h"
#include "core/log.h"
#include "core/snapshot.h"

namespace {

constexpr uint8_t CIA_SNAP_MAJOR = 1, CIA_SNAP_MINOR = 2;
constexpr int CIA_SNAP_VERSION = CIA_SNAP_MAJOR * 256 + CIA_SNAP_MINOR;

// An ICR read older than this cannot affect an interrupt any more.
constexpr uint32_t CIA_SNAP_ICR_AGE_LIMIT = 121;
constexpr uint8_t CIA_SNAP_ICR_AGE_BASE = 128;

// Field 18.
constexpr uint8_t CIA_SNAP_TB_TOGGLE = 0x80, CIA_SNAP_TA_TOGGLE = 0x40, CIA_SNAP_TB_OUT = 0x08,
                  CIA_SNAP_TA_OUT = 0x04;
// Field 25.
constexpr uint8_t CIA_SNAP_TOD_LATCHED = 0x01, CIA_SNAP_TOD_STOPPED = 0x02;

uint8_t cia_snap_icr_age(const cia_chip *chip, uint32_t now)
{
    uint32_t age = now - chip->icr_read_clk;
    if (chip->icr_read_clk == 0 || age >= CIA_SNAP_ICR_AGE_LIMIT)
        return 0;
    return static_cast<uint8_t>(CIA_SNAP_ICR_AGE_BASE + age);
}

uint8_t cia_snap_toggles(const cia_chip *chip)
{
    uint8_t v = 0;
    if (chip->tb_toggle)
        v |= CIA_SNAP_TB_TOGGLE;
    if (chip->ta_toggle)
        v |= CIA_SNAP_TA_TOGGLE;
    if (chip->tb.state & CIAT_OUT)
        v |= CIA_SNAP_TB_OUT;
    if (chip->ta.state & CIAT_OUT)
        v |= CIA_SNAP_TA_OUT;
    return v;
}

// Fields 1-35 in their order; the results are or-ed, so one failed write
// fails the module.
int cia_snap_write_fields(cia_chip *chip, snapshot_module *m, uint8_t flags, uint32_t now)
{
    int r = 0;
    r |= snapshot_put_byte(m, chip->regs[CIA_PRA]);
    r |= snapshot_put_byte(m, chip->regs[CIA_PRB]);
    r |= snapshot_put_byte(m, chip->regs[CIA_DDRA]);
    r |= snapshot_put_byte(m, chip->regs[CIA_DDRB]);
    r |= snapshot_put_word(m, chip->ta.count);
    r |= snapshot_put_word(m, chip->tb.count);
    r |= snapshot_put_bytes(m, &chip->regs[CIA_TOD_TEN], 4);
    r |= snapshot_put_byte(m, chip->regs[CIA_SDR]);
    r |= snapshot_put_byte(m, chip->regs[CIA_ICR]);
    r |= snapshot_put_byte(m, chip->regs[CIA_CRA]);
    r |= snapshot_put_byte(m, chip->regs[CIA_CRB]);
    r |= snapshot_put_word(m, chip->ta.latch);
    r |= snapshot_put_word(m, chip->tb.latch);
    r |= snapshot_put_byte(m, flags);
    r |= snapshot_put_byte(m, cia_snap_toggles(chip));
    r |= snapshot_put_byte(m, static_cast<uint8_t>(2 * chip->sr_bits));
    r |= snapshot_put_bytes(m, chip->tod_alarm_time, 4);
    r |= snapshot_put_byte(m, cia_snap_icr_age(chip, now));
    r |= snapshot_put_byte(m, static_cast<uint8_t>((chip->tod_latched ? CIA_SNAP_TOD_LATCHED : 0) |
                                                   (chip->tod_stopped ? CIA_SNAP_TOD_STOPPED : 0)));
    r |= snapshot_put_bytes(m, chip->tod_latch, 4);
    r |= snapshot_put_dword(m, chip->tod_next_clk - now);
    r |= cia_timer_write_state(&chip->ta, now, m, CIA_SNAP_VERSION);
    r |= cia_timer_write_state(&chip->tb, now, m, CIA_SNAP_VERSION);
    r |= snapshot_put_byte(m, chip->sr_byte);
    r |= snapshot_put_byte(m, static_cast<uint8_t>(chip->sdr_pending));
    // The line itself: the processor's interrupt counts were saved with it
    // asserted, and restoring it released would leave them stuck (an IRQ
    // taken over and over, or no NMI edge ever again).
    r |= snapshot_put_byte(m, chip->irq_asserted ? 1 : 0);
    return r < 0 ? -1 : 0;
}

// Step 5 of a restore: the owner learns the port outputs as if every line
// had changed.
void cia_snap_restore_ports(cia_chip *chip, uint32_t now)
{
    uint8_t pa = static_cast<uint8_t>(chip->regs[CIA_PRA] | ~chip->regs[CIA_DDRA]);
    chip->old_pa = static_cast<uint8_t>(~pa);
    chip->restore_pa(chip, now, pa);
    chip->old_pa = pa;
    uint8_t pb = static_cast<uint8_t>(chip->regs[CIA_PRB] | ~chip->regs[CIA_DDRB]);
    chip->old_pb = static_cast<uint8_t>(~pb);
    chip->restore_pb(chip, now, pb);
    chip->old_pb = pb;
}

// A 1.0 module rebuilds timer B's state from CRB alone: a timer counting
// timer A's underflows does not count processor cycles either.
uint8_t cia_snap_tb_control(uint8_t crb)
{
    return (crb & CIA_CRB_INMODE_TA) ? static_cast<uint8_t>(crb | CIA_CR_INMODE) : crb;
}

struct cia_snap_reader {
    snapshot_module *m;
    int failed = 0;
    void byte(uint8_t *v) { failed |= snapshot_get_byte(m, v) < 0; }
    void word(uint16_t *v) { failed |= snapshot_get_word(m, v) < 0; }
    void dword(uint32_t *v) { failed |= snapshot_get_dword(m, v) < 0; }
    void bytes(uint8_t *v, unsigned n) { failed |= snapshot_get_bytes(m, v, n) < 0; }
};

void cia_snap_read_fields(cia_chip *chip, cia_snap_reader &in, uint8_t major, uint8_t minor,
                          uint32_t now)
{
    in.bytes(chip->regs, 4);
    cia_snap_restore_ports(chip, now);

    uint16_t ta_count = chip->ta.count, tb_count = chip->tb.count;
    uint16_t ta_latch = chip->ta.latch, tb_latch = chip->tb.latch;
    in.word(&ta_count);
    in.word(&tb_count);
    in.bytes(&chip->regs[CIA_TOD_TEN], 8);
    in.word(&ta_latch);
    in.word(&tb_latch);

    uint8_t v = 0;
    if (snapshot_get_byte(in.m, &v) == 0)
        chip->irqflags = v;
    else
        in.failed = 1;
    v = 0;
    in.byte(&v);
    chip->ta_toggle = (v & CIA_SNAP_TA_TOGGLE) != 0;
    chip->tb_toggle = (v & CIA_SNAP_TB_TOGGLE) != 0;
    v = 0;
    in.byte(&v);
    chip->sr_bits = v / 2;

    in.bytes(chip->tod_alarm_time, 4);
    v = 0;
    in.byte(&v);
    chip->icr_read_clk = v == 0 ? 0 : now - (v - CIA_SNAP_ICR_AGE_BASE);
    v = 0;
    in.byte(&v);
    chip->tod_latched = (v & CIA_SNAP_TOD_LATCHED) != 0;
    chip->tod_stopped = (v & CIA_SNAP_TOD_STOPPED) != 0;
    in.bytes(chip->tod_latch, 4);
    uint32_t tod_offset = chip->tod_ticks;
    in.dword(&tod_offset);
    chip->tod_next_clk = now + tod_offset;
    alarm_set(chip->tod_alarm, chip->tod_next_clk);

    int version = major * 256 + minor;
    in.failed |= cia_timer_restore(&chip->ta, now, ta_count, ta_latch, chip->regs[CIA_CRA], in.m,
                                   version) < 0;
    in.failed |= cia_timer_restore(&chip->tb, now, tb_count, tb_latch,
                                   cia_snap_tb_control(chip->regs[CIA_CRB]), in.m, version) < 0;
    if (minor > 1) {
        in.byte(&chip->sr_byte);
        v = 0;
        in.byte(&v);
        chip->sdr_pending = v;
    }
}

} // namespace

int cia_write_module(cia_chip *chip, snapshot_file *file)
{
    uint32_t now = *chip->clk_ptr;
    // The look at the ICR brings both timers up to now, handling the
    // underflows due so far, and clears nothing.
    uint8_t flags = cia_peek_register(chip, CIA_ICR);
    snapshot_module *m = snapshot_module_start(file, chip->name, CIA_SNAP_MAJOR, CIA_SNAP_MINOR);
    if (m == nullptr)
        return -1;
    int result = cia_snap_write_fields(chip, m, flags, now);
    if (snapshot_module_finish(m) < 0)
        result = -1;
    return result;
}

int cia_snapshot_check_version(const cia_chip *chip, uint8_t major, uint8_t minor)
{
    if (major == CIA_SNAP_MAJOR)
        return 0;
    log_write_error(chip->log, "Snapshot module version (%d.%d) newer than %d.%d.", major, minor,
                    CIA_SNAP_MAJOR, CIA_SNAP_MINOR);
    return -1;
}

int cia_read_module(cia_chip *chip, snapshot_file *file)
{
    uint8_t major = 0, minor = 0;
    snapshot_module *m = snapshot_module_find(file, chip->name, &major, &minor);
    if (m == nullptr)
        return -1;
    if (cia_snapshot_check_version(chip, major, minor) < 0) {
        snapshot_module_finish(m);
        return -1;
    }
    uint32_t now = *chip->clk_ptr;
    // The tick rate is the owner's (its processor's clock), not chip state:
    // the reset below must not change it.
    uint32_t tod_ticks = chip->tod_ticks;
    cia_chip_reset(chip);
    chip->tod_ticks = tod_ticks;
    // Stopped timers without alarms, no time-of-day tick: the module sets
    // up what runs.
    for (cia_timer *t : {&chip->ta, &chip->tb}) {
        t->state = CIAT_PHI2;
        cia_timer_schedule(t, now);
    }
    alarm_unset(chip->tod_alarm);

    cia_snap_reader in{m};
    cia_snap_read_fields(chip, in, major, minor, now);

    // The line byte: modules from writers that did not save it restore the
    // line released.
    uint8_t asserted = 0;
    if (snapshot_get_byte(m, &asserted) < 0)
        asserted = (chip->regs[CIA_ICR] & CIA_IM_SET) ? 1 : 0;
    chip->irq_asserted = asserted ? 1 : 0;
    chip->restore_int(chip, chip->irq_asserted ? chip->irq_kind : CIA_IRQ_KIND_NONE);

    int result = in.failed ? -1 : 0;
    if (snapshot_module_finish(m) < 0)
        result = -1;
    return result;
}
