// via2d.cpp - VIA2 of the 1541 family and the 2031: the disk mechanism (see
// via2d.h).
//
// Port A is the GCR byte under the head, port B the stepper phases, the
// spindle motor, the LED, the bit-rate zone and the SYNC and write-protect
// inputs; CA2 in the PCR enables byte-ready on the processor's SO input and
// CB2 selects read or write. Every port access first brings the turning disk
// up to the drive clock, so the chip sees the head where it is now, and
// acknowledges byte-ready as the drive's logic does.

#include "drive/via2d.h"

#include <cstdio>

#include "core/interrupt.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/rotation.h"

namespace {

struct via2d_glue {
    int unit;
    drive_unit *drive;
    drivecpu_state *cpu;
    // A monitor look is under way: it must not acknowledge byte-ready.
    int peeking;
};

via2d_glue via2d_glues[DRIVE_UNITS];

constexpr uint8_t VIA2_PB_PHASE = 0x03, VIA2_PB_MOTOR = 0x04, VIA2_PB_LED = 0x08,
                  VIA2_PB_ZONE = 0x60;
constexpr int VIA2_ZONE_SHIFT = 5;
// PCR: CA2 is byte-ready enable, CB2 the head mode, each forced high unless
// its field is a manual output.
constexpr uint8_t VIA2_PCR_CA2_MANUAL = 0x0c, VIA2_PCR_BYTE_READY = 0x02,
                  VIA2_PCR_CB2_MANUAL = 0xc0, VIA2_PCR_READ_MODE = 0x20;

inline via2d_glue *via2d_glue_of(via_chip *chip)
{
    return static_cast<via2d_glue *>(chip->owner_data);
}

inline bool via2d_disk_turning(const drive_unit *drive)
{
    return drive->mechanism_bits == DRIVE_MECH_TURNING;
}

void via2d_catch_up(drive_unit *drive)
{
    if (via2d_disk_turning(drive))
        rotation_rotate_disk(drive);
}

// Any port access resets the byte-ready latch, except a monitor's look.
void via2d_acknowledge_byte(via2d_glue *glue)
{
    if (!glue->peeking)
        glue->drive->byte_ready_level = 0;
}

void via2d_set_mechanism_bit(drive_unit *drive, int bit, int on)
{
    if (on)
        drive->mechanism_bits |= bit;
    else
        drive->mechanism_bits &= ~bit;
}

void via2d_write_pa(via_chip *chip, uint8_t value, uint8_t old_value, int reg)
{
    via2d_glue *glue = via2d_glue_of(chip);
    via2d_catch_up(glue->drive);
    glue->drive->gcr_write_byte = value;
    via2d_acknowledge_byte(glue);
}

uint8_t via2d_read_pa(via_chip *chip, int reg)
{
    via2d_glue *glue = via2d_glue_of(chip);
    rotation_read_catch_up(glue->drive);
    uint8_t ddra = chip->regs[VIA_DDRA];
    uint8_t value =
        static_cast<uint8_t>((glue->drive->gcr_read_byte & ~ddra) | (chip->regs[VIA_PRA] & ddra));
    via2d_acknowledge_byte(glue);
    return value;
}

// The stepper's four phases in order move the head inwards, the reverse
// order outwards; a jump over a phase pulls it nowhere.
void via2d_step_head(via2d_glue *glue, uint8_t value, uint8_t old_value)
{
    int phase = value & VIA2_PB_PHASE, old_phase = old_value & VIA2_PB_PHASE;
    if (old_phase == ((phase + 1) & VIA2_PB_PHASE))
        drive_move_head(-1, glue->unit);
    else if (old_phase == ((phase - 1) & VIA2_PB_PHASE))
        drive_move_head(1, glue->unit);
}

void via2d_write_pb(via_chip *chip, uint8_t value, uint8_t old_value, int reg)
{
    via2d_glue *glue = via2d_glue_of(chip);
    drive_unit *drive = glue->drive;
    uint8_t changed = static_cast<uint8_t>(value ^ old_value);
    drive->led_status = (value & VIA2_PB_LED) ? 1 : 0;
    if ((changed & VIA2_PB_PHASE) && (value & VIA2_PB_MOTOR))
        via2d_step_head(glue, value, old_value);
    if (changed & VIA2_PB_ZONE)
        rotation_set_zone((value & VIA2_PB_ZONE) >> VIA2_ZONE_SHIFT, glue->unit);
    if (changed & VIA2_PB_MOTOR)
        via2d_set_mechanism_bit(drive, DRIVE_MECH_MOTOR, value & VIA2_PB_MOTOR);
    via2d_acknowledge_byte(glue);
}

void via2d_restore_pb(via_chip *chip, uint8_t value)
{
    via2d_glue *glue = via2d_glue_of(chip);
    glue->drive->led_status = (value & VIA2_PB_LED) ? 1 : 0;
    rotation_set_zone((value & VIA2_PB_ZONE) >> VIA2_ZONE_SHIFT, glue->unit);
    via2d_set_mechanism_bit(glue->drive, DRIVE_MECH_MOTOR, value & VIA2_PB_MOTOR);
}

uint8_t via2d_read_pb(via_chip *chip)
{
    via2d_glue *glue = via2d_glue_of(chip);
    drive_unit *drive = glue->drive;
    via2d_catch_up(drive);
    uint8_t inputs = static_cast<uint8_t>(rotation_sync_found(drive) | drive_write_protect_sense(drive));
    uint8_t ddrb = chip->regs[VIA_DDRB];
    uint8_t value = static_cast<uint8_t>((chip->regs[VIA_PRB] & ddrb) | (inputs & ~ddrb));
    via2d_acknowledge_byte(glue);
    return value;
}

void via2d_apply_pcr(drive_unit *drive, uint8_t pcr)
{
    // 1 or 0: the rotation takes it over and a snapshot stores it so.
    drive->head_mode = (pcr & VIA2_PCR_READ_MODE) != 0;
    via2d_set_mechanism_bit(drive, DRIVE_MECH_BYTE_READY, pcr & VIA2_PCR_BYTE_READY);
}

// Called before the register takes the byte: regs still hold the old PCR.
void via2d_write_pcr(via_chip *chip, uint8_t value, int reg)
{
    via2d_glue *glue = via2d_glue_of(chip);
    uint8_t old_pcr = chip->regs[VIA_PCR];
    if (value == old_pcr)
        return;
    uint8_t m = value;
    if ((m & VIA2_PCR_CA2_MANUAL) != VIA2_PCR_CA2_MANUAL)
        m |= VIA2_PCR_BYTE_READY;
    if ((m & VIA2_PCR_CB2_MANUAL) != VIA2_PCR_CB2_MANUAL)
        m |= VIA2_PCR_READ_MODE;
    via2d_apply_pcr(glue->drive, m);
    if ((value ^ old_pcr) & VIA2_PCR_READ_MODE) {
        via2d_catch_up(glue->drive);
        rotation_head_mode_changed(glue->unit);
    }
}

void via2d_restore_pcr(via_chip *chip, uint8_t value)
{
    via2d_apply_pcr(via2d_glue_of(chip)->drive, value);
}

void via2d_set_int(via_chip *chip, int int_num, int value)
{
    drivecpu_state *cpu = via2d_glue_of(chip)->cpu;
    interrupt_set_irq(cpu->int_status, int_num, value, *cpu->clock_ptr);
}

void via2d_restore_int(via_chip *chip, int int_num, int value)
{
    interrupt_reload_irq(via2d_glue_of(chip)->cpu->int_status, int_num, value != 0);
}

// The LED is lit from a reset until the DOS has initialised.
void via2d_on_reset(via_chip *chip)
{
    via2d_glue_of(chip)->drive->led_status = 1;
    drive_update_ui_status();
}

const alarm_callback via2d_t1_alarms[DRIVE_UNITS] = {drivecpu_via_t1_alarm<0, &drivecpu_state::via2>,
                                                     drivecpu_via_t1_alarm<1, &drivecpu_state::via2>};
const alarm_callback via2d_t2_alarms[DRIVE_UNITS] = {drivecpu_via_t2_alarm<0, &drivecpu_state::via2>,
                                                     drivecpu_via_t2_alarm<1, &drivecpu_state::via2>};

void via2d_fill_callbacks(via_chip *chip)
{
    chip->restore_pa = via_ignore_byte;
    chip->restore_pb = via2d_restore_pb;
    chip->restore_pcr = via2d_restore_pcr;
    chip->restore_acr = via_ignore_byte;
    chip->write_pa = via2d_write_pa;
    chip->write_pb = via2d_write_pb;
    chip->write_pcr = via2d_write_pcr;
    chip->write_acr = via_ignore_reg;
    chip->write_sr = via_ignore_byte;
    chip->write_t2_latch_low = via_ignore_byte;
    chip->read_pa = via2d_read_pa;
    chip->read_pb = via2d_read_pb;
    chip->set_int = via2d_set_int;
    chip->restore_int = via2d_restore_int;
    chip->set_ca2 = via_ignore_line;
    chip->set_cb2 = via_ignore_line;
    chip->reset = via2d_on_reset;
}

bool via2d_type_has_chip(int type)
{
    return type == DRIVE_TYPE_1541 || type == DRIVE_TYPE_1541II || type == DRIVE_TYPE_1571
           || type == DRIVE_TYPE_2031;
}

} // namespace

void via2d_setup_context(drivecpu_state *cpu)
{
    int unit = cpu->unit_index;
    via2d_glue *glue = &via2d_glues[unit];
    *glue = {unit, cpu->drive, cpu, 0};
    via_chip *chip = &cpu->via2;
    via_context_defaults(chip);
    std::snprintf(chip->name, sizeof chip->name, "Drive%dVia2", unit);
    std::snprintf(chip->module_name, sizeof chip->module_name, "VIA2D%d", unit);
    chip->irq_kind = IK_IRQ;
    chip->clk_ptr = cpu->clock_ptr;
    chip->rmw_flag_ptr = &cpu->rmw_store;
    chip->owner_data = glue;
    chip->owner_context = cpu;
    via2d_fill_callbacks(chip);
}

void via2d_init(drivecpu_state *cpu)
{
    if (cpu->via2.owner_data == nullptr)
        return; // never filled for its unit: no chip to put on the scheduler
    via_init_desc desc{&cpu->via2, via2d_t1_alarms[cpu->unit_index], via2d_t2_alarms[cpu->unit_index]};
    via_chip_init(&desc, cpu->alarms, cpu->int_status, cpu->clk_guard);
}

void via2d_reset(drivecpu_state *cpu)
{
    // A unit whose chip is not on its scheduler yet has nothing to reset.
    if (cpu->via2.owner_data == nullptr || cpu->via2.t1_alarm == nullptr)
        return;
    via_chip_reset(&cpu->via2);
}

void via2d_store(drivecpu_state *cpu, uint16_t address, uint8_t value)
{
    via_store(&cpu->via2, address, value);
}

uint8_t via2d_read(drivecpu_state *cpu, uint16_t address)
{
    return via_read(&cpu->via2, address);
}

uint8_t via2d_peek(drivecpu_state *cpu, uint16_t address)
{
    via2d_glue *glue = via2d_glue_of(&cpu->via2);
    glue->peeking = 1;
    uint8_t value = via_peek(&cpu->via2, address);
    glue->peeking = 0;
    return value;
}

int via2d_write_snapshot_module(drivecpu_state *cpu, snapshot_file *snapshot)
{
    if (!via2d_type_has_chip(cpu->drive->type))
        return 0;
    return via_write_module(&cpu->via2, snapshot) < 0 ? -1 : 0;
}

int via2d_read_snapshot_module(drivecpu_state *cpu, snapshot_file *snapshot)
{
    if (!via2d_type_has_chip(cpu->drive->type))
        return 0;
    return via_read_module(&cpu->via2, snapshot) < 0 ? -1 : 0;
}
