// drive_settings.cpp - DriveTrueEmulation, the drive types of units 8 and
// 9, the 40-track extension policy, the bus rules and the clock tables.

#include "drive/drive_settings.h"

#include <cmath>

#include "core/cmdline.h"
#include "core/resources.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/driverom.h"
#include "drive/rotation.h"
#include "machine/c64drivehooks.h"
#include "machine/c64iec.h"
#include "media/attach.h"
#include "media/vdrive.h"
#include "media/vdrive_bam.h"

uint32_t drive_cycle_factor = 0;
int drive_true_emulation = 0;

namespace {

// The last argument of a policy entry comes back to drive_set_extend_policy as its unit, an index
// into drive_units: 0 for unit 8, 1 for unit 9.
const resource_declaration drive_settings_resources[] = {
    resource_int("DriveTrueEmulation", 1, &drive_true_emulation, drive_set_true_emulation),
    resource_int("Drive8ExtendImagePolicy", 0, &drive_units[0].extend_image_policy,
                 drive_set_extend_policy, 0),
    resource_int("Drive9ExtendImagePolicy", 0, &drive_units[1].extend_image_policy,
                 drive_set_extend_policy, 1),
    resource_end(),
};

const option_declaration drive_settings_options[] = {
    option_set("-truedrive", "DriveTrueEmulation", 1, "Enable hardware-level emulation of disk drives"),
    option_set("+truedrive", "DriveTrueEmulation", 0, "Disable hardware-level emulation of disk drives"),
    option_set_arg("-drive8type", "Drive8Type", "<type>", "Set drive type (0: no drive)"),
    option_set_arg("-drive9type", "Drive9Type", "<type>", "Set drive type (0: no drive)"),
    option_set_arg("-drive8extend", "Drive8ExtendImagePolicy", "<method>",
                   "Set drive 8 40 track extension policy (0: never, 1: ask, 2: on access)"),
    option_set_arg("-drive9extend", "Drive9ExtendImagePolicy", "<method>",
                   "Set drive 9 40 track extension policy (0: never, 1: ask, 2: on access)"),
    option_end(),
};

// DRIVE_TYPE_NONE counts as known, because setting it is how a unit is switched off.
bool drive_type_known(int type)
{
    switch (type) {
    case DRIVE_TYPE_NONE: case DRIVE_TYPE_1001: case DRIVE_TYPE_1541: case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_1551: case DRIVE_TYPE_1571: case DRIVE_TYPE_1581: case DRIVE_TYPE_2031:
    case DRIVE_TYPE_2040: case DRIVE_TYPE_3040: case DRIVE_TYPE_4040: case DRIVE_TYPE_8050:
    case DRIVE_TYPE_8250:
        return true;
    default:
        return false;
    }
}

// The half-track a newly chosen type starts on: track 18, the directory
// track of the 1541 family, or track 38 of the 8050 family.
int drive_type_start_half_track(int type)
{
    // Half-tracks count double: 76 / 2 is track 38 and 36 / 2 is track 18.
    if (type == DRIVE_TYPE_1001 || type == DRIVE_TYPE_8050 || type == DRIVE_TYPE_8250)
        return 76;
    return 36;
}

// A type the machine's buses do not carry becomes the drive the machine
// does have a bus for.
int drive_type_fit_to_buses(int value)
{
    int caps = machine_bus_capabilities();
    // Unit 0 stands in for either unit here, as the bus rule does not depend on the unit.
    if (drive_type_on_bus(value, 0, caps))
        return value;
    // The serial bus is preferred when the machine has both; only a machine with neither ends at
    // DRIVE_TYPE_NONE.
    if (caps & DRIVE_BUS_SERIAL)
        return DRIVE_TYPE_1541;
    if (caps & DRIVE_BUS_IEEE488)
        return DRIVE_TYPE_2031;
    return DRIVE_TYPE_NONE;
}

// Steps 5 to 7 of a type change, shared by both units: a unit whose type
// cannot run at hardware level (no DOS ROM, or a model not built) stays
// with the virtual drive, and the setting keeps the type.
int drive_apply_type(int value, int unit)
{
    drive_unit *drive = &drive_units[unit];
    if (value == DRIVE_TYPE_NONE) {
        drive->type = DRIVE_TYPE_NONE;
        drive_disable(unit);
        return 0;
    }
    // Only a real change of type moves the head. Setting the same type again leaves it on its
    // present half-track. The comparison must therefore come before the new type is stored.
    if (value != drive->type)
        drive->half_track = drive_type_start_half_track(value);
    drive->type = value;
    if (!drive_started)
        return 0;
    // Returning 0 after drive_disable is deliberate: the type was accepted and stays in
    // drive->type, only the hardware-level drive is off.
    if (!drive_type_runs_at_hardware_level(value, unit)) {
        drive_disable(unit);
        return 0;
    }
    // With true emulation off, the type's set-up below still runs, so that
    // drive_set_true_emulation can switch the unit on later.
    if (drive_true_emulation) {
        drive->enable = 1;
        drive_enable(unit);
        iec_select_port_a_handler();
    }
    if (drive_set_type(value, unit) < 0) {
        drive_disable(unit);
        return 0;
    }
    driverom_apply_patches(unit);
    machine_drives_reapply_idle_method(drive);
    return 0;
}

} // namespace

int drive_register_resources(void)
{
    int result = machine_drives_register_resources();
    result |= resource_add_table(drive_settings_resources);
    // Both results are OR-ed, so the second table is registered even if the first failed, and a
    // negative value from either keeps the sum negative.
    return result < 0 ? -1 : 0;
}

void drive_free_resources(void)
{
    machine_drives_free_resources();
}

int drive_register_options(void)
{
    int result = machine_drives_register_options();
    result |= cmdline_add_table(drive_settings_options);
    return result < 0 ? -1 : 0;
}

int drive_type_is_ieee488(int type)
{
    switch (type) {
    case DRIVE_TYPE_1001: case DRIVE_TYPE_2031: case DRIVE_TYPE_2040: case DRIVE_TYPE_3040:
    case DRIVE_TYPE_4040: case DRIVE_TYPE_8050: case DRIVE_TYPE_8250:
        return 1;
    default:
        return 0;
    }
}

int drive_type_on_bus(int type, int unit, int bus_caps)
{
    if (type == DRIVE_TYPE_NONE)
        return 1;
    // A type not listed as IEEE-488 counts as serial, unknown numbers included. On a serial
    // machine these pass the bus fitting and are refused afterwards by drive_type_known.
    if (drive_type_is_ieee488(type))
        return (bus_caps & DRIVE_BUS_IEEE488) != 0;
    return (bus_caps & DRIVE_BUS_SERIAL) != 0;
}

int drive_type_fits_units(int type, int unit)
{
    if (!drive_type_on_bus(type, unit, machine_bus_capabilities()))
        return 0;
    // A dual drive fills both units, so it may only be unit 8 and only while unit 9 is empty; the
    // next test is the same rule seen from unit 9.
    if (drive_type_is_dual(type) && (unit != 0 || drive_units[1].type != DRIVE_TYPE_NONE))
        return 0;
    if (unit == 1 && drive_type_is_dual(drive_units[0].type))
        return 0;
    return 1;
}

int drive_type_allowed(int type, int unit)
{
    if (!drive_type_fits_units(type, unit))
        return 0;
    // machine_drives_rom_available answers 0 when the ROM is there, hence the comparison.
    return machine_drives_rom_available(type) == 0;
}

int drive_type_has_extend_policy(int type)
{
    return type == DRIVE_TYPE_1541 || type == DRIVE_TYPE_1541II || type == DRIVE_TYPE_1551
        || type == DRIVE_TYPE_1571 || type == DRIVE_TYPE_2031;
}

int drive_type_has_idle_method(int type)
{
    return type == DRIVE_TYPE_1541 || type == DRIVE_TYPE_1541II;
}

int drive_type_has_parallel_cable(int type)
{
    return type == DRIVE_TYPE_1541 || type == DRIVE_TYPE_1541II;
}

void drive_default_clock(int type, int unit)
{
    // Sets the frequency alone. The conversion tables follow it only at the next
    // drive_build_clock_tables.
    drive_units[unit].clock_frequency =
        (type == DRIVE_TYPE_1551 || type == DRIVE_TYPE_1581) ? 2 : 1;
}

void drive_set_2mhz(int on, int unit)
{
    if (!drive_started)
        return;
    drive_unit *drive = &drive_units[unit];
    // A turning disk is brought up to date first, while the old speed tables and the old frequency
    // still hold; afterwards the cycles already passed would be counted at the new speed.
    if (drive->mechanism_bits == DRIVE_MECH_TURNING)
        rotation_rotate_disk(drive);
    rotation_build_speed_tables(on ? 1 : 0, unit);
    drive->clock_frequency = on ? 2 : 1;
    drive_build_clock_tables();
}

void drive_set_machine_clock_rate(uint32_t cycles_per_second)
{
    // A rate of 0 (timing not known yet) would divide by zero; the tables
    // keep the last factor until a real rate comes.
    if (cycles_per_second == 0)
        return;
    // Example: 985248 cycles per second give 1000000 / 985248 * 65536 = 66517 after rounding down,
    // or about 1.015 drive cycles per machine cycle.
    drive_cycle_factor =
        static_cast<uint32_t>(std::floor(1000000.0 / cycles_per_second * 65536.0));
    drive_build_clock_tables();
}

void drive_build_clock_tables(void)
{
    for (int unit = 0; unit < DRIVE_UNITS; unit++) {
        drivecpu_state *cpu = &drivecpu_units[unit];
        // Entry i holds i machine cycles as drive cycles, split into whole cycles and a 16-bit
        // fraction. With a factor of 66517 at 2 MHz the step is 133034, so entry 1 is 2 whole
        // cycles and a fraction of 1962.
        uint32_t step = drive_cycle_factor * static_cast<uint32_t>(drive_units[unit].clock_frequency);
        for (uint32_t i = 0; i < DRIVE_CLOCK_TABLE_SIZE; i++) {
            uint32_t v = i * step;
            cpu->clk_conv_whole[i] = v >> 16;
            cpu->clk_conv_frac[i] = v & 0xffff;
        }
    }
}

int drive_set_drive8_type(int value, int param)
{
    value = drive_type_fit_to_buses(value);
    if (drive_type_is_dual(value)) {
        log_write_warning(drive_unit_log(0), "Dual disk drive disables second emulated drive");
        // Unit 9 is emptied before unit 8 takes the dual type, so the two never hold a drive in
        // the same place.
        drive_set_drive9_type(DRIVE_TYPE_NONE, 1);
    }
    if (!drive_type_known(value))
        return -1;
    return drive_apply_type(value, 0);
}

int drive_set_drive9_type(int value, int param)
{
    value = drive_type_fit_to_buses(value);
    // The request is turned into DRIVE_TYPE_NONE rather than refused, so the setter still succeeds
    // and unit 9 ends up disabled.
    if (drive_units[0].enable && drive_type_is_dual(drive_units[0].type)) {
        log_write_warning(drive_unit_log(1), "Dual disk drive disables second emulated drive");
        value = DRIVE_TYPE_NONE;
    }
    if (!drive_type_known(value))
        return -1;
    return drive_apply_type(value, 1);
}

int drive_set_true_emulation(int value, int param)
{
    drive_true_emulation = value != 0;
    if (!drive_started)
        return 0;
    // Processors are woken for the units that can run at hardware level before drive_enable is
    // called for both. A unit without a usable type keeps its enable flag as it was.
    if (drive_true_emulation) {
        for (int unit = 0; unit < DRIVE_UNITS; unit++) {
            drive_unit *drive = &drive_units[unit];
            if (drive->type != DRIVE_TYPE_NONE && drive_type_runs_at_hardware_level(drive->type, unit)) {
                drive->enable = 1;
                drivecpu_wake(&drivecpu_units[unit]);
            }
        }
        drive_enable(0);
        drive_enable(1);
        iec_select_port_a_handler();
        return 0;
    }
    drive_disable(0);
    drive_disable(1);
    // The true drives may have changed the disks behind the virtual drive.
    for (int unit = 0; unit < DRIVE_UNITS; unit++) {
        vdrive_unit *vdrive = attach_unit_vdrive(unit + 8);
        if (vdrive != nullptr && vdrive->image != nullptr)
            vdrive_bam_read(vdrive);
    }
    return 0;
}

int drive_set_extend_policy(int value, int unit)
{
    // The cast turns a negative value into a very large one, so a single comparison refuses
    // everything outside 0 to 2.
    if (static_cast<unsigned>(value) > 2)
        return -1;
    drive_units[unit].extend_image_policy = value;
    return 0;
}
