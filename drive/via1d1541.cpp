// via1d1541.cpp - VIA1 of the 1541, 1541-II and 1571 (see via1d1541.h).
//
// Port B is the serial bus: every change of the port's outputs goes to the
// machine's serial-bus lines through the unit's port write
// (iec_unit8_port_write / iec_unit9_port_write), which stores the port,
// computes the unit's bus byte with the ATN acknowledge gate and the lines
// every device reads; reads take the lines back through the unit's port
// read. That is the only path between this chip and the bus record, while
// the unit runs and when its snapshot is restored.
// Port A is the parallel cable on a 1541 or 1541-II with the cable fitted,
// and on a 1571 the track-1 sensor, the side select, the 2 MHz switch and
// byte-ready.

#include "drive/via1d1541.h"

#include <cstdio>

#include "core/interrupt.h"
#include "drive/drive.h"
#include "drive/drive_settings.h"
#include "drive/drivecpu.h"
#include "drive/rotation.h"
#include "machine/c64iec.h"

namespace {

// The unit behind a chip record.
struct via1d1541_glue {
    int unit;
    drive_unit *drive;
    drivecpu_state *cpu;
};

via1d1541_glue via1d1541_glues[DRIVE_UNITS];

// Serial port pins (PB) and the 1571's port A pins.
constexpr uint8_t VIA1_PB_OUTPUTS = 0x1a;   // DATA out, CLK out, ATN acknowledge
constexpr uint8_t VIA1_PB_INVERTED = 0x85;  // DATA in, CLK in, ATN in read inverted
constexpr uint8_t VIA1_PB_UNIT9_JUMPER = 0x20;
constexpr uint8_t VIA1_PA_TRACK1 = 0x01, VIA1_PA_FAST_DIR = 0x02, VIA1_PA_SIDE = 0x04,
                  VIA1_PA_2MHZ = 0x20, VIA1_PA_BYTE_READY = 0x80;
constexpr uint8_t VIA_PCR_CA2_MASK = 0x0e, VIA_PCR_CA2_PULSE = 0x0a;
constexpr int DRIVE_TRACK1_HALF_TRACK = 2;

void (*const via1d1541_port_writes[DRIVE_UNITS])(uint8_t) = {iec_unit8_port_write,
                                                             iec_unit9_port_write};
uint8_t (*const via1d1541_port_reads[DRIVE_UNITS])(void) = {iec_unit8_port_read,
                                                            iec_unit9_port_read};
void (*const via1d1541_cable_writes[DRIVE_UNITS])(uint8_t, int) = {parallel_cable_unit8_write,
                                                                   parallel_cable_unit9_write};

inline via1d1541_glue *via1d1541_glue_of(via_chip *chip)
{
    return static_cast<via1d1541_glue *>(chip->owner_data);
}

bool via1d1541_is_1571(const via1d1541_glue *glue)
{
    return glue->drive->type == DRIVE_TYPE_1571;
}

bool via1d1541_has_cable(const via1d1541_glue *glue)
{
    int type = glue->drive->type;
    return glue->drive->parallel_cable
           && (type == DRIVE_TYPE_1541 || type == DRIVE_TYPE_1541II);
}

// The cable's handshake line is CA2 in pulse mode, pulsed by an access to
// register 1.
int via1d1541_cable_handshake(const via_chip *chip, int reg)
{
    return reg == VIA_PRA && (chip->regs[VIA_PCR] & VIA_PCR_CA2_MASK) == VIA_PCR_CA2_PULSE;
}

void via1d1541_apply_1571_pa(via1d1541_glue *glue, uint8_t value, uint8_t changed)
{
    if (changed & VIA1_PA_2MHZ)
        drive_set_2mhz((value & VIA1_PA_2MHZ) != 0, glue->unit);
    if (changed & VIA1_PA_SIDE)
        drive_set_side((value & VIA1_PA_SIDE) != 0, glue->unit);
    if (changed & VIA1_PA_FAST_DIR)
        iec_fast_direction((value & VIA1_PA_FAST_DIR) != 0, glue->unit);
}

void via1d1541_write_pa(via_chip *chip, uint8_t value, uint8_t old_value, int reg)
{
    via1d1541_glue *glue = via1d1541_glue_of(chip);
    if (via1d1541_is_1571(glue))
        via1d1541_apply_1571_pa(glue, value, static_cast<uint8_t>(value ^ old_value));
    else if (via1d1541_has_cable(glue))
        via1d1541_cable_writes[glue->unit](value, via1d1541_cable_handshake(chip, reg));
}

void via1d1541_restore_pa(via_chip *chip, uint8_t value)
{
    via1d1541_glue *glue = via1d1541_glue_of(chip);
    if (via1d1541_is_1571(glue)) {
        // The side and the clock come back whatever the chip held before.
        drive_set_2mhz((value & VIA1_PA_2MHZ) != 0, glue->unit);
        drive_set_side((value & VIA1_PA_SIDE) != 0, glue->unit);
    } else if (via1d1541_has_cable(glue)) {
        via1d1541_cable_writes[glue->unit](value, 0);
    }
}

uint8_t via1d1541_read_pa_1571(via_chip *chip, drive_unit *drive)
{
    if (drive->mechanism_bits == DRIVE_MECH_TURNING)
        rotation_rotate_disk(drive);
    uint8_t inputs = 0;
    if (!drive->byte_ready_level)
        inputs |= VIA1_PA_BYTE_READY;
    if (drive->half_track != DRIVE_TRACK1_HALF_TRACK)
        inputs |= VIA1_PA_TRACK1;
    uint8_t ddra = chip->regs[VIA_DDRA];
    return static_cast<uint8_t>((chip->regs[VIA_PRA] & ddra) | (inputs & ~ddra));
}

uint8_t via1d1541_read_pa(via_chip *chip, int reg)
{
    via1d1541_glue *glue = via1d1541_glue_of(chip);
    if (via1d1541_is_1571(glue))
        return via1d1541_read_pa_1571(chip, glue->drive);
    if (via1d1541_has_cable(glue))
        return parallel_cable_read_by_drive(via1d1541_cable_handshake(chip, reg));
    return static_cast<uint8_t>(chip->regs[VIA_PRA] | ~chip->regs[VIA_DDRA]);
}

// The bus takes NOT the port: a set DATA or CLK output pulls its line low.
void via1d1541_drive_bus(via1d1541_glue *glue, uint8_t value)
{
    via1d1541_port_writes[glue->unit](static_cast<uint8_t>(~value));
}

void via1d1541_write_pb(via_chip *chip, uint8_t value, uint8_t old_value, int reg)
{
    if (value != old_value)
        via1d1541_drive_bus(via1d1541_glue_of(chip), value);
}

void via1d1541_restore_pb(via_chip *chip, uint8_t value)
{
    via1d1541_drive_bus(via1d1541_glue_of(chip), value);
}

// The outputs read back as driven; the lines read inverted; PB5 is the
// device-number jumper cut on unit 9.
uint8_t via1d1541_read_pb(via_chip *chip)
{
    via1d1541_glue *glue = via1d1541_glue_of(chip);
    uint8_t lines = via1d1541_port_reads[glue->unit]();
    uint8_t value = static_cast<uint8_t>(((chip->regs[VIA_PRB] & VIA1_PB_OUTPUTS) | lines)
                                         ^ VIA1_PB_INVERTED);
    if (glue->unit == 1)
        value |= VIA1_PB_UNIT9_JUMPER;
    return value;
}

void via1d1541_set_int(via_chip *chip, int int_num, int value)
{
    drivecpu_state *cpu = via1d1541_glue_of(chip)->cpu;
    interrupt_set_irq(cpu->int_status, int_num, value, *cpu->clock_ptr);
}

void via1d1541_restore_int(via_chip *chip, int int_num, int value)
{
    interrupt_reload_irq(via1d1541_glue_of(chip)->cpu->int_status, int_num, value != 0);
}

const alarm_callback via1d1541_t1_alarms[DRIVE_UNITS] = {
    drivecpu_via_t1_alarm<0, &drivecpu_state::via1d1541>,
    drivecpu_via_t1_alarm<1, &drivecpu_state::via1d1541>};
const alarm_callback via1d1541_t2_alarms[DRIVE_UNITS] = {
    drivecpu_via_t2_alarm<0, &drivecpu_state::via1d1541>,
    drivecpu_via_t2_alarm<1, &drivecpu_state::via1d1541>};

void via1d1541_fill_callbacks(via_chip *chip)
{
    chip->restore_pa = via1d1541_restore_pa;
    chip->restore_pb = via1d1541_restore_pb;
    chip->restore_pcr = via_ignore_byte;
    chip->restore_acr = via_ignore_byte;
    chip->write_pa = via1d1541_write_pa;
    chip->write_pb = via1d1541_write_pb;
    chip->write_pcr = via_ignore_reg;
    chip->write_acr = via_ignore_reg;
    chip->write_sr = via_ignore_byte;
    chip->write_t2_latch_low = via_ignore_byte;
    chip->read_pa = via1d1541_read_pa;
    chip->read_pb = via1d1541_read_pb;
    chip->set_int = via1d1541_set_int;
    chip->restore_int = via1d1541_restore_int;
    chip->set_ca2 = via_ignore_line;
    chip->set_cb2 = via_ignore_line;
    chip->reset = nullptr;
}

} // namespace

// Both units' chips carry the name of the model (their alarms and interrupt
// sources live on each unit's own scheduler and interrupt state); the
// module, and with it the log, carries the unit. Snapshots of old wrote
// "VIA1D1541" for both units, unit 8's first: each unit reads its own
// of those when the file has no module of the new name.
void via1d1541_setup_context(drivecpu_state *cpu)
{
    int unit = cpu->unit_index;
    via1d1541_glue *glue = &via1d1541_glues[unit];
    *glue = {unit, cpu->drive, cpu};
    via_chip *chip = &cpu->via1d1541;
    via_context_defaults(chip);
    std::snprintf(chip->name, sizeof chip->name, "Drive1541Via1");
    std::snprintf(chip->module_name, sizeof chip->module_name, "VIA1D%d", unit);
    std::snprintf(chip->old_module_name, sizeof chip->old_module_name, "VIA1D1541");
    chip->old_module_index = unit;
    chip->irq_kind = IK_IRQ;
    chip->clk_ptr = cpu->clock_ptr;
    chip->rmw_flag_ptr = &cpu->rmw_store;
    chip->owner_data = glue;
    chip->owner_context = cpu;
    via1d1541_fill_callbacks(chip);
}

void via1d1541_init(drivecpu_state *cpu)
{
    if (cpu->via1d1541.owner_data == nullptr)
        return; // never filled for its unit: no chip to put on the scheduler
    via_init_desc desc{&cpu->via1d1541, via1d1541_t1_alarms[cpu->unit_index],
                       via1d1541_t2_alarms[cpu->unit_index]};
    via_chip_init(&desc, cpu->alarms, cpu->int_status, cpu->clk_guard);
}

void via1d1541_reset(drivecpu_state *cpu)
{
    // A unit whose chip is not on its scheduler yet has nothing to reset.
    if (cpu->via1d1541.owner_data == nullptr || cpu->via1d1541.t1_alarm == nullptr)
        return;
    via_chip_reset(&cpu->via1d1541);
}

void via1d1541_store(drivecpu_state *cpu, uint16_t address, uint8_t value)
{
    via_store(&cpu->via1d1541, address, value);
}

uint8_t via1d1541_read(drivecpu_state *cpu, uint16_t address)
{
    return via_read(&cpu->via1d1541, address);
}

uint8_t via1d1541_peek(drivecpu_state *cpu, uint16_t address)
{
    return via_peek(&cpu->via1d1541, address);
}
