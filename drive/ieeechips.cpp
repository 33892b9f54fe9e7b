// ieeechips.cpp - the 2031's VIA1 and the RIOTs of the dual drives and the
// 1001 on the IEEE-488 lines (see ieeechips.h).

#include "drive/ieeechips.h"

#include <cstdio>

#include "core/interrupt.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/ieee488.h"

namespace {

// The 2031's VIA1 port B.
constexpr uint8_t PB_ATN_ACK = 0x01, PB_NRFD = 0x02, PB_NDAC = 0x04, PB_EOI = 0x08,
                  PB_TALK = 0x10, PB_DAV = 0x40, PB_ATN = 0x80;
// RIOT2 port A and port B.
constexpr uint8_t R2A_ATN_ACK = 0x01, R2A_NDAC = 0x02, R2A_NRFD = 0x04, R2A_EOI = 0x08,
                  R2A_DAV = 0x10, R2A_EOI_IN = 0x20, R2A_DAV_IN = 0x40, R2A_ATN_IN = 0x80;
// RIOT2 port B as inputs: bit 0 gives the unit number, bits 1 and 2 are forced to 0, bits 3 to 5
// read 1, and the two handshake bits read 1 while their line is released.
constexpr uint8_t R2B_UNIT = 0x01, R2B_JUMPERS = 0x06, R2B_HIGH = 0x38, R2B_NDAC_IN = 0x40,
                  R2B_NRFD_IN = 0x80;
constexpr uint16_t RIOT2_SELECT = 0x80;

// Per-unit state behind the VIA callbacks, reached through the chip's owner_data. It belongs to
// the static array below, so it is neither allocated nor freed.
struct via1d2031_private {
    int unit_index;
    drive_unit *drive;
    int owner_bit;
    // Follows PB4 on each applied port B value. Port A writes, both port reads and the ATN signal
    // consult it, so it must be current before any of them runs.
    int talk; // the drive drives the data lines; 1 after reset
};

struct riot2_private {
    int unit_index;
    drive_unit *drive;
    // The handshake compares the acknowledge bit with this copy instead of the live bus, so NRFD
    // and NDAC agree with the edge the chip was last given.
    int atn_seen; // the ATN level last signalled to the chip
    // Stays -1 from riot2_setup_context until riot2_init registers the source; the interrupt
    // callbacks do nothing while it is negative.
    int int_num;  // the chip's interrupt source
};

via1d2031_private via1_private[DRIVE_UNITS];
riot2_private riot2_private_records[DRIVE_UNITS];

drivecpu_state *chip_cpu(void *owner_context)
{
    return static_cast<drivecpu_state *>(owner_context);
}

// Reduces the owner bits to 0 or 1, so the result can be XORed with a single acknowledge bit: an
// atn_line of $02 counts as 1.
int bus_atn(void)
{
    return ieee488_bus.atn_line != 0;
}

// A unit without an installed hook simply leaves the bus alone.
void hook_bus(drivecpu_state *cpu, uint8_t byte)
{
    if (cpu->bus_hooks.ieee_set_bus != nullptr)
        cpu->bus_hooks.ieee_set_bus(byte);
}

// line is one of the IEEE_HOOK_ indices, and any nonzero level reaches the hook as exactly 1,
// meaning asserted.
void hook_line(drivecpu_state *cpu, int line, int level)
{
    if (cpu->bus_hooks.ieee_line_hooks[line] != nullptr)
        cpu->bus_hooks.ieee_line_hooks[line](level ? 1 : 0);
}

bool type_has_riots(int type)
{
    return type == DRIVE_TYPE_1001 || drive_type_is_dual(type);
}

// ---- 2031 VIA1 -------------------------------------------------------------

via1d2031_private *via1_of(via_chip *chip)
{
    return static_cast<via1d2031_private *>(chip->owner_data);
}

// Returns 1 while PB0 disagrees with ATN. When ATN goes to 1 with PB0 at 0 the result is 1, and it
// drops to 0 once the DOS writes PB0 as 1; releasing ATN then gives 1 again until PB0 returns to
// 0.
int via1_ack_level(uint8_t p)
{
    return ((p & PB_ATN_ACK) ? 1 : 0) ^ bus_atn();
}

// A listening drive asserts NRFD by writing PB1 as 0, but an unacknowledged ATN change asserts it
// in either direction. With talk 0, PB1 1 and PB0 0, the line is free until ATN is asserted, and
// is then held.
void via1_nrfd(drivecpu_state *cpu, int talk, uint8_t p)
{
    hook_line(cpu, IEEE_HOOK_NRFD, (!talk && !(p & PB_NRFD)) || via1_ack_level(p));
}

void via1_ndac(drivecpu_state *cpu, int talk, uint8_t p)
{
    hook_line(cpu, IEEE_HOOK_NDAC, (!talk && !(p & PB_NDAC)) || via1_ack_level(p));
}

// Takes the direction from PB4 first, since every line below depends on it. The data byte goes out
// before DAV, so whoever reacts to DAV finds it already on the bus. A listening drive puts out $FF
// and releases EOI and DAV, whatever PB3 and PB6 hold.
void via1_apply_pb(via_chip *chip, uint8_t p, bool ndac_first)
{
    via1d2031_private *priv = via1_of(chip);
    drivecpu_state *cpu = chip_cpu(chip->owner_context);
    priv->talk = (p & PB_TALK) ? 1 : 0;
    // old_pa is the chip's port A value, so a byte written while listening appears on the bus when
    // PB4 switches the drive to talk.
    hook_bus(cpu, priv->talk ? chip->old_pa : 0xff);
    hook_line(cpu, IEEE_HOOK_EOI, priv->talk && !(p & PB_EOI));
    hook_line(cpu, IEEE_HOOK_DAV, priv->talk && !(p & PB_DAV));
    if (ndac_first) {
        via1_ndac(cpu, priv->talk, p);
        via1_nrfd(cpu, priv->talk, p);
    } else {
        via1_nrfd(cpu, priv->talk, p);
        via1_ndac(cpu, priv->talk, p);
    }
}

// While the drive listens, the data lines stay released and the written value does not reach the
// bus.
void via1_write_pa(via_chip *chip, uint8_t value, uint8_t, int)
{
    hook_bus(chip_cpu(chip->owner_context), via1_of(chip)->talk ? value : 0xff);
}

void via1_restore_pa(via_chip *chip, uint8_t value)
{
    via1_write_pa(chip, value, 0, 0);
}

// An unchanged value is dropped, so the lines are not driven again and the bus sees no repeated
// operations.
void via1_write_pb(via_chip *chip, uint8_t p, uint8_t old, int)
{
    if (p != old)
        via1_apply_pb(chip, p, false);
}

// Applied without a comparison, because the bus lines have to be rebuilt from the restored value
// even if it equals the old one. NDAC is set before NRFD here, the reverse of a normal write.
void via1_restore_pb(via_chip *chip, uint8_t p)
{
    via1_apply_pb(chip, p, true);
}

// Output bits come from the port register, input bits from the bus, or read 1 while the drive
// talks. With DDRA $0F, PRA $05 and $A3 on the bus, a listening drive reads $A5.
uint8_t via1_read_pa(via_chip *chip, int)
{
    uint8_t inputs = via1_of(chip)->talk ? 0xff : ieee488_bus.bus_data;
    uint8_t ddr = chip->regs[VIA_DDRA];
    return static_cast<uint8_t>((inputs & ~ddr) | (chip->regs[VIA_PRA] & ddr));
}

// A talker senses NRFD and NDAC, a listener EOI and DAV; the pair it is not sensing reads 1. Those
// four bits are 0 while asserted, but bit 7 is 1 while ATN is asserted: a listener with only DAV
// asserted reads $3F, and $BF once ATN is asserted as well.
uint8_t via1_read_pb(via_chip *chip)
{
    uint8_t inputs = 0xff;
    if (via1_of(chip)->talk) {
        if (ieee488_bus.nrfd_line)
            inputs &= static_cast<uint8_t>(~PB_NRFD);
        if (ieee488_bus.ndac_line)
            inputs &= static_cast<uint8_t>(~PB_NDAC);
    } else {
        if (ieee488_bus.eoi_line)
            inputs &= static_cast<uint8_t>(~PB_EOI);
        if (ieee488_bus.dav_line)
            inputs &= static_cast<uint8_t>(~PB_DAV);
    }
    if (!bus_atn())
        inputs &= static_cast<uint8_t>(~PB_ATN);
    return inputs;
}

// Only releases lines, so it needs no check of the drive type, unlike riot2_reset. The talk flag
// is set directly, without going through via1_apply_pb, so the reset itself asserts nothing.
void via1_reset(via_chip *chip)
{
    drivecpu_state *cpu = chip_cpu(chip->owner_context);
    hook_line(cpu, IEEE_HOOK_NDAC, 0);
    hook_line(cpu, IEEE_HOOK_NRFD, 0);
    hook_line(cpu, IEEE_HOOK_DAV, 0);
    hook_line(cpu, IEEE_HOOK_EOI, 0);
    hook_bus(cpu, 0xff);
    via1_of(chip)->talk = 1;
}

void via1_set_int(via_chip *chip, int int_num, int value)
{
    drivecpu_state *cpu = chip_cpu(chip->owner_context);
    // Without an interrupt state there is nowhere to deliver the change, so it is dropped; the
    // restore callback below does the same.
    if (cpu->int_status != nullptr)
        interrupt_set_irq(cpu->int_status, int_num, value, *cpu->clock_ptr);
}

void via1_restore_int(via_chip *chip, int int_num, int value)
{
    drivecpu_state *cpu = chip_cpu(chip->owner_context);
    if (cpu->int_status != nullptr)
        interrupt_reload_irq(cpu->int_status, int_num, value);
}

// ---- RIOT1 and RIOT2 -------------------------------------------------------

riot2_private *riot2_of(riot_chip *chip)
{
    return static_cast<riot2_private *>(chip->owner_data);
}

// With ATN asserted the drive must leave the data lines to the bus commands. The byte is not lost:
// riot2_signal_atn puts riot1.old_pb out when ATN is released.
void riot1_write_pb(riot_chip *chip, uint8_t value)
{
    hook_bus(chip_cpu(chip->owner_context), bus_atn() ? 0xff : value);
}

void riot1_restore_pb(riot_chip *chip, uint8_t value)
{
    hook_bus(chip_cpu(chip->owner_context), value);
}

// Bits set to output read back the port register, the others read the combined bus byte.
uint8_t riot1_read_pa(riot_chip *chip)
{
    uint8_t ddr = chip->regs[RIOT_DDRA];
    return static_cast<uint8_t>((chip->regs[RIOT_ORA] & ddr) | (ieee488_bus.bus_data & ~ddr));
}

// No input is wired to this port, so bits set as inputs read 1.
uint8_t riot1_read_pb(riot_chip *chip)
{
    return static_cast<uint8_t>(chip->regs[RIOT_ORB] | ~chip->regs[RIOT_DDRB]);
}

void riot1_reset(riot_chip *chip)
{
    hook_bus(chip_cpu(chip->owner_context), 0xff);
}

// Placeholders for RIOT1 callbacks that have no effect on the bus: its port A is used for input
// only, and its interrupt line goes nowhere.
void riot_nothing_port(riot_chip *, uint8_t) {}
void riot_nothing_irq(riot_chip *, int, uint32_t) {}
void riot_nothing_restore_irq(riot_chip *, int) {}

// NRFD and NDAC from RIOT2's port A and the ATN level it last saw.
void riot2_handshake(riot_chip *chip, uint8_t a)
{
    drivecpu_state *cpu = chip_cpu(chip->owner_context);
    int s = riot2_of(chip)->atn_seen ? 1 : 0;
    int ack = (a & R2A_ATN_ACK) ? 1 : 0;
    // NRFD is released only when PA2 is 1 and the acknowledge bit equals the ATN level seen. With
    // PA at $04 and ATN seen the line is held; writing $05 frees it; when ATN goes away again, $05
    // holds it until PA0 returns to 0.
    hook_line(cpu, IEEE_HOOK_NRFD, !((a & R2A_NRFD) && ack == s));
    // NDAC has the opposite polarity, PA1 at 1 asserting it, and differs from NRFD in one case: an
    // acknowledge bit left at 1 after ATN was released does not hold it.
    hook_line(cpu, IEEE_HOOK_NDAC, (a & R2A_NDAC) || (!ack && s));
}

// Also the restore callback, since the lines follow from the value and atn_seen alone. EOI and DAV
// are asserted by writing their bits as 0.
void riot2_write_pa(riot_chip *chip, uint8_t a)
{
    drivecpu_state *cpu = chip_cpu(chip->owner_context);
    riot2_handshake(chip, a);
    hook_line(cpu, IEEE_HOOK_EOI, !(a & R2A_EOI));
    hook_line(cpu, IEEE_HOOK_DAV, !(a & R2A_DAV));
}

void riot2_write_pb(riot_chip *chip, uint8_t b)
{
    riot2_private *priv = riot2_of(chip);
    // Bits 4 and 5 become this unit's two indicator bits. On a dual drive running as unit 0, the
    // other unit's record shows the second drive, from bit 3 and the shared bit 5: a value of $28
    // gives 2 here and 3 there.
    priv->drive->led_status = (b >> 4) & 3;
    if (priv->unit_index == 0 && drive_type_is_dual(priv->drive->type))
        drive_units[1].led_status = ((b >> 3) & 1) + 2 * ((b >> 5) & 1);
}

uint8_t riot2_read_pa(riot_chip *chip)
{
    // ATN reads 1 while asserted, whereas DAV and EOI read 1 while released. With all port bits as
    // inputs an idle bus therefore reads $7F.
    uint8_t inputs = static_cast<uint8_t>(~(R2A_ATN_IN | R2A_DAV_IN | R2A_EOI_IN));
    if (bus_atn())
        inputs |= R2A_ATN_IN;
    if (!ieee488_bus.dav_line)
        inputs |= R2A_DAV_IN;
    if (!ieee488_bus.eoi_line)
        inputs |= R2A_EOI_IN;
    uint8_t ddr = chip->regs[RIOT_DDRA];
    return static_cast<uint8_t>((inputs & ~ddr) | (chip->regs[RIOT_ORA] & ddr));
}

uint8_t riot2_read_pb(riot_chip *chip)
{
    // With every bit an input and both handshake lines released, unit 0 reads $F8 and unit 1 reads
    // $F9, which is how the DOS tells its device number.
    uint8_t inputs = R2B_HIGH;
    if (!ieee488_bus.nrfd_line)
        inputs |= R2B_NRFD_IN;
    if (!ieee488_bus.ndac_line)
        inputs |= R2B_NDAC_IN;
    if (riot2_of(chip)->unit_index)
        inputs |= R2B_UNIT;
    inputs &= static_cast<uint8_t>(~R2B_JUMPERS);
    uint8_t ddr = chip->regs[RIOT_DDRB];
    return static_cast<uint8_t>((inputs & ~ddr) | (chip->regs[RIOT_ORB] & ddr));
}

void riot2_reset(riot_chip *chip)
{
    drivecpu_state *cpu = chip_cpu(chip->owner_context);
    // Cleared for every drive type and before riot2_handshake runs, because the handshake lines
    // are computed from it.
    riot2_of(chip)->atn_seen = 0;
    hook_line(cpu, IEEE_HOOK_DAV, 0);
    hook_line(cpu, IEEE_HOOK_EOI, 0);
    // A unit of another type has no RIOTs: their reset must neither hold
    // the bus nor light that drive's indicator.
    if (!type_has_riots(riot2_of(chip)->drive->type))
        return;
    riot2_handshake(chip, chip->old_pa);
    riot2_of(chip)->drive->led_status = 3;
}

// The level is turned into an interrupt kind: IK_IRQ raises the source, 0 clears it. The clock
// passed in is the one at which the chip changed its output.
void riot2_set_irq(riot_chip *chip, int level, uint32_t clock)
{
    drivecpu_state *cpu = chip_cpu(chip->owner_context);
    if (cpu->int_status != nullptr && riot2_of(chip)->int_num >= 0)
        interrupt_set_irq(cpu->int_status, riot2_of(chip)->int_num,
                          level ? static_cast<int>(IK_IRQ) : 0, clock);
}

void riot2_restore_irq(riot_chip *chip, int level)
{
    drivecpu_state *cpu = chip_cpu(chip->owner_context);
    if (cpu->int_status != nullptr && riot2_of(chip)->int_num >= 0)
        interrupt_reload_irq(cpu->int_status, riot2_of(chip)->int_num,
                             level ? static_cast<int>(IK_IRQ) : 0);
}

// An alarm callback is not told which unit it serves, so each chip of each unit needs a function
// of its own.
void riot1_timer_unit8(int32_t) { riot_timer_alarm(&drivecpu_units[0].riot1); }
void riot1_timer_unit9(int32_t) { riot_timer_alarm(&drivecpu_units[1].riot1); }
void riot2_timer_unit8(int32_t) { riot_timer_alarm(&drivecpu_units[0].riot2); }
void riot2_timer_unit9(int32_t) { riot_timer_alarm(&drivecpu_units[1].riot2); }

} // namespace

// Rebinds the chip to its unit and overwrites the private record, with talk back at 1. Only
// pointers and names are set here; the alarms follow in via1d2031_init.
void via1d2031_setup_context(drivecpu_state *cpu)
{
    int unit = cpu->unit_index;
    via_chip *chip = &cpu->via1d2031;
    via1d2031_private *priv = &via1_private[unit];
    *priv = {unit, cpu->drive, unit == 0 ? IEEE488_OWNER_UNIT8 : IEEE488_OWNER_UNIT9, 1};
    via_context_defaults(chip);
    snprintf(chip->name, sizeof chip->name, "Drive%dVia1", unit);
    snprintf(chip->module_name, sizeof chip->module_name, "VIA1D%d", unit);
    chip->irq_kind = IK_IRQ;
    chip->clk_ptr = cpu->clock_ptr;
    chip->rmw_flag_ptr = &cpu->rmw_store;
    chip->owner_data = priv;
    chip->owner_context = cpu;
    chip->restore_pa = via1_restore_pa;
    chip->restore_pb = via1_restore_pb;
    chip->restore_pcr = via_ignore_byte;
    chip->restore_acr = via_ignore_byte;
    chip->write_pa = via1_write_pa;
    chip->write_pb = via1_write_pb;
    chip->write_pcr = via_ignore_reg;
    chip->write_acr = via_ignore_reg;
    chip->write_sr = via_ignore_byte;
    chip->write_t2_latch_low = via_ignore_byte;
    chip->read_pa = via1_read_pa;
    chip->read_pb = via1_read_pb;
    chip->set_int = via1_set_int;
    chip->restore_int = via1_restore_int;
    // CA2 needs no callback: via1d2031_read looks at chip->ca2_out whenever port B is read.
    chip->set_ca2 = via_ignore_line;
    chip->set_cb2 = via_ignore_line;
    chip->reset = via1_reset;
}

void riot1_setup_context(drivecpu_state *cpu)
{
    riot_chip *chip = &cpu->riot1;
    riot_context_defaults(chip);
    snprintf(chip->name, sizeof chip->name, "RIOT1D%d", cpu->unit_index);
    chip->clk_ptr = cpu->clock_ptr;
    chip->rmw_flag_ptr = &cpu->rmw_store;
    // RIOT1's callbacks need only the owner context. riot2_of must not be used on this chip, as it
    // would return null.
    chip->owner_data = nullptr;
    chip->owner_context = cpu;
    chip->restore_pa = riot_nothing_port;
    chip->restore_pb = riot1_restore_pb;
    chip->write_pa = riot_nothing_port;
    chip->write_pb = riot1_write_pb;
    chip->read_pa = riot1_read_pa;
    chip->read_pb = riot1_read_pb;
    chip->reset = riot1_reset;
    chip->set_irq = riot_nothing_irq;
    chip->restore_irq = riot_nothing_restore_irq;
}

// Must run before riot2_init: it sets the interrupt source to -1, so running it afterwards would
// silence the chip's interrupts until the next init.
void riot2_setup_context(drivecpu_state *cpu)
{
    int unit = cpu->unit_index;
    riot_chip *chip = &cpu->riot2;
    riot2_private *priv = &riot2_private_records[unit];
    *priv = {unit, cpu->drive, 0, -1};
    riot_context_defaults(chip);
    snprintf(chip->name, sizeof chip->name, "RIOT2D%d", unit);
    chip->clk_ptr = cpu->clock_ptr;
    chip->rmw_flag_ptr = &cpu->rmw_store;
    chip->owner_data = priv;
    chip->owner_context = cpu;
    chip->restore_pa = riot2_write_pa;
    chip->restore_pb = riot2_write_pb;
    chip->write_pa = riot2_write_pa;
    chip->write_pb = riot2_write_pb;
    chip->read_pa = riot2_read_pa;
    chip->read_pb = riot2_read_pb;
    chip->reset = riot2_reset;
    chip->set_irq = riot2_set_irq;
    chip->restore_irq = riot2_restore_irq;
}

void via1d2031_init(drivecpu_state *cpu)
{
    // One template instance per unit, picked by unit_index, because the callbacks carry their unit
    // at compile time.
    static const alarm_callback t1[DRIVE_UNITS] = {drivecpu_via_t1_alarm<0, &drivecpu_state::via1d2031>,
                                                   drivecpu_via_t1_alarm<1, &drivecpu_state::via1d2031>};
    static const alarm_callback t2[DRIVE_UNITS] = {drivecpu_via_t2_alarm<0, &drivecpu_state::via1d2031>,
                                                   drivecpu_via_t2_alarm<1, &drivecpu_state::via1d2031>};
    via_init_desc desc = {&cpu->via1d2031, t1[cpu->unit_index], t2[cpu->unit_index]};
    via_chip_init(&desc, cpu->alarms, cpu->int_status, cpu->clk_guard);
}

void riot1_init(drivecpu_state *cpu)
{
    // The table names the chips in drivecpu_units directly, so cpu has to be an element of that
    // array and unit_index its position.
    const riot_init_desc table[DRIVE_UNITS] = {{&drivecpu_units[0].riot1, riot1_timer_unit8},
                                               {&drivecpu_units[1].riot1, riot1_timer_unit9}};
    riot_chip_init(table, cpu->alarms, cpu->clk_guard, cpu->unit_index);
}

void riot2_init(drivecpu_state *cpu)
{
    const riot_init_desc table[DRIVE_UNITS] = {{&drivecpu_units[0].riot2, riot2_timer_unit8},
                                               {&drivecpu_units[1].riot2, riot2_timer_unit9}};
    riot_chip_init(table, cpu->alarms, cpu->clk_guard, cpu->unit_index);
    // The interrupt source takes the chip's name; the unit's interrupt
    // state exists from here on.
    if (cpu->int_status != nullptr)
        riot2_of(&cpu->riot2)->int_num = interrupt_add_source(cpu->int_status, cpu->riot2.name);
}

uint8_t via1d2031_read(drivecpu_state *cpu, uint16_t address)
{
    via_chip *chip = &cpu->via1d2031;
    // The chip performs the complete read first, so whatever the access does inside it still
    // happens when the two low bits are replaced below.
    uint8_t v = via_read(chip, address);
    // With CA2 low port B's two low bits read the device-number jumpers,
    // whatever the port drives.
    if ((address & 0x0f) == VIA_PRB && chip->ca2_out == 0)
        v = static_cast<uint8_t>((v & ~(PB_ATN_ACK | PB_NRFD)) | (cpu->unit_index ? PB_ATN_ACK : 0));
    return v;
}

void via1d2031_store(drivecpu_state *cpu, uint16_t address, uint8_t value)
{
    via_store(&cpu->via1d2031, address, value);
}

// Within the RIOT pages $0200 reaches RIOT1 and $0280 RIOT2; the chip gets the full address and
// picks the register itself.
uint8_t riotd_read(drivecpu_state *cpu, uint16_t address)
{
    return riot_read((address & RIOT2_SELECT) ? &cpu->riot2 : &cpu->riot1, address);
}

void riotd_store(drivecpu_state *cpu, uint16_t address, uint8_t value)
{
    riot_store((address & RIOT2_SELECT) ? &cpu->riot2 : &cpu->riot1, address, value);
}

// The level passed in drives CA1 only, while the acknowledge logic reads the bus. The bus's ATN
// line must therefore be updated before this call, or NRFD and NDAC would be computed from the old
// level.
void via1d2031_signal_atn(drivecpu_state *cpu, int asserted)
{
    if (cpu->drive->type != DRIVE_TYPE_2031)
        return;
    via_chip *chip = &cpu->via1d2031;
    via_set_control_line(chip, VIA_SIG_CA1, asserted ? 1 : 0);
    int talk = via1_of(chip)->talk;
    // Port B itself has not changed, but its last value combined with the new ATN level can assert
    // or free both lines.
    via1_nrfd(cpu, talk, chip->old_pb);
    via1_ndac(cpu, talk, chip->old_pb);
}

void riot2_signal_atn(drivecpu_state *cpu, int asserted)
{
    if (!type_has_riots(cpu->drive->type))
        return;
    riot2_private *priv = riot2_of(&cpu->riot2);
    int a = asserted ? 1 : 0;
    // PA7 is an edge input, so it is signalled only on a real change; a repeated call with the
    // same level causes no second edge.
    if (!priv->atn_seen && a)
        riot_signal_pa7(&cpu->riot2, 1);
    if (!a && priv->atn_seen)
        riot_signal_pa7(&cpu->riot2, 0);
    // Must be stored before riot2_handshake runs, which compares the acknowledge bit with it.
    priv->atn_seen = a;
    // Takes the drive's byte off the bus as ATN is asserted and puts RIOT1's last port B value
    // back when it is released.
    hook_bus(cpu, a ? 0xff : cpu->riot1.old_pb);
    riot2_handshake(&cpu->riot2, cpu->riot2.old_pa);
}
