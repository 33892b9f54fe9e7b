// iecdrive.cpp - the serial-bus drive family: its settings and options,
// chip set-up, reset and snapshot modules, and its record for the
// machine's drive hooks.

#include "drive/iecdrive.h"

#include <cstdio>
#include <cstring>

#include "core/cmdline.h"
#include "core/heap_string.h"
#include "core/resources.h"
#include "drive/cia1571d.h"
#include "drive/cia1581d.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "drive/driverom.h"
#include "drive/jobcode1581.h"
#include "drive/via.h"
#include "drive/via1d1541.h"
#include "drive/wd1770.h"
#include "machine/c64drivehooks.h"
#include "machine/c64iec.h"
#include "machine/cia_snapshot.h"

// Ties the serial-bus drives to the settings, option, snapshot and machine-hook code. Setters
// store a value in drive_units or in the name table below, and where needed then patch or load a
// ROM or rebuild a memory map. Chips are initialised for both units whatever their type. Reset and
// the snapshot functions look up the unit's current type at each call and leave out chips which
// that type lacks, except that the WD1770 is reset for all types.
char *iec_family_dos_names[IEC_ROM_MODELS] = {nullptr, nullptr, nullptr, nullptr};

namespace {

// The unit here is the index 0 or 1 that the settings table passes, not the bus number 8 or 9. The
// value is just stored; unlike the RAM switches it needs no new memory map.
int iec_set_parallel_cable(int value, int unit)
{
    drive_units[unit].parallel_cable = value;
    return 0;
}

int iec_set_idle_method(int value, int unit)
{
    // The cast turns a negative value into a very large one, so this single comparison rejects
    // both ends of the range: -1 becomes 4294967295. A rejected value leaves the old method and
    // the ROM patch as they were.
    if (static_cast<unsigned>(value) > DRIVE_IDLE_TRAP_IDLE)
        return -1;
    drive_units[unit].idle_method = value;
    // The patch function is given the unit and not the method, so the new method has to be stored
    // before this call.
    driverom_apply_idle_patch(unit);
    return 0;
}

// The same name again loads nothing; a new one is kept even when its file
// cannot be loaded (the result says so and the old image stays).
int iec_set_dos_name(const char *name, int model)
{
    // The pointer is null until the first name is set, so the first call goes on to the loader
    // whatever name it brings. A null name never counts as equal; it is stored as an empty string.
    const char *current = iec_family_dos_names[model];
    if (current != nullptr && name != nullptr && std::strcmp(current, name) == 0)
        return 0;
    // The loaders take no argument, so the name has to be in the table before one of them is
    // called.
    string_assign(&iec_family_dos_names[model], name != nullptr ? name : "");
    switch (model) {
    case IEC_ROM_1541: return iec_family_load_rom_1541();
    case IEC_ROM_1541II: return iec_family_load_rom_1541ii();
    case IEC_ROM_1571: return iec_family_load_rom_1571();
    default: return iec_family_load_rom_1581();
    }
}

// param: unit x 8 + expansion index ($2000 ... $A000).
constexpr int iec_ram_param(int unit, int index)
{
    // Packs two numbers into the single parameter a setter receives. Unit 1 with index 3 gives 11,
    // which iec_set_ram_expansion splits again as 11 / 8 = 1 and 11 % 8 = 3. This works for
    // indexes 0 to 7.
    return unit * 8 + index;
}

int iec_set_ram_expansion(int value, int param)
{
    int unit = param / 8, index = param % 8;
    drive_unit *drive = &drive_units[unit];
    // Stored first because the map builder gets just the processor and the type, and has to find
    // the new switch in drive_units.
    drive->ram_expansion[index] = value;
    // Before start-up the map does not exist yet; start-up builds it with
    // the stored switches.
    if (drive_started && drive->type != DRIVE_TYPE_NONE)
        drivemem_build_map(&drivecpu_units[unit], drive->type);
    return 0;
}

// One use makes the two entries, unit 8 and unit 9, for one 8 KB block. The address must be a
// string literal, as it is joined to the setting's name, and the index must be that block's place
// in ram_expansion. The last entry has no comma, so the table adds it.
#define IEC_RAM_RESOURCES(address, index)                                                      \
    resource_int("Drive8RAM" address, 0, &drive_units[0].ram_expansion[index],                \
                 iec_set_ram_expansion, iec_ram_param(0, index)),                             \
        resource_int("Drive9RAM" address, 0, &drive_units[1].ram_expansion[index],            \
                     iec_set_ram_expansion, iec_ram_param(1, index))

// The last argument of an entry is what its setter gets as second parameter: a unit index, a ROM
// model or the packed number of iec_ram_param. A wrong one would change another unit's or model's
// setting without an error.
const resource_declaration iec_family_resources[] = {
    resource_int("Drive8ParallelCable", 0, &drive_units[0].parallel_cable, iec_set_parallel_cable, 0),
    resource_int("Drive9ParallelCable", 0, &drive_units[1].parallel_cable, iec_set_parallel_cable, 1),
    resource_int("Drive8IdleMethod", DRIVE_IDLE_TRAP_IDLE, &drive_units[0].idle_method,
                 iec_set_idle_method, 0),
    resource_int("Drive9IdleMethod", DRIVE_IDLE_TRAP_IDLE, &drive_units[1].idle_method,
                 iec_set_idle_method, 1),
    resource_string("DosName1541", "dos1541", &iec_family_dos_names[IEC_ROM_1541], iec_set_dos_name,
                    IEC_ROM_1541),
    resource_string("DosName1541ii", "d1541II", &iec_family_dos_names[IEC_ROM_1541II],
                    iec_set_dos_name, IEC_ROM_1541II),
    resource_string("DosName1571", "dos1571", &iec_family_dos_names[IEC_ROM_1571], iec_set_dos_name,
                    IEC_ROM_1571),
    resource_string("DosName1581", "dos1581", &iec_family_dos_names[IEC_ROM_1581], iec_set_dos_name,
                    IEC_ROM_1581),
    IEC_RAM_RESOURCES("2000", 0),
    IEC_RAM_RESOURCES("4000", 1),
    IEC_RAM_RESOURCES("6000", 2),
    IEC_RAM_RESOURCES("8000", 3),
    IEC_RAM_RESOURCES("A000", 4),
    resource_end(),
};

// The address is the spelling in the option and the setting is the spelling in the resource name.
// They are separate because the last block is typed as a000 but its setting ends in A000.
#define IEC_RAM_OPTIONS(address, setting, from_to)                                                \
    option_set("-drive8ram" address, "Drive8RAM" setting, 1, "Enable 8KB RAM expansion from " from_to), \
        option_set("+drive8ram" address, "Drive8RAM" setting, 0,                                 \
                   "Disable 8KB RAM expansion from " from_to),                                   \
        option_set("-drive9ram" address, "Drive9RAM" setting, 1,                                 \
                   "Enable 8KB RAM expansion from " from_to),                                    \
        option_set("+drive9ram" address, "Drive9RAM" setting, 0,                                 \
                   "Disable 8KB RAM expansion from " from_to)

// A minus option stores 1 and its plus twin stores 0; the entries with an argument take their
// value from the command line.
const option_declaration iec_family_options[] = {
    option_set("-parallel8", "Drive8ParallelCable", 1, "Enable SpeedDOS-compatible parallel cable"),
    option_set("+parallel8", "Drive8ParallelCable", 0, "Disable SpeedDOS-compatible parallel cable"),
    option_set("-parallel9", "Drive9ParallelCable", 1, "Enable SpeedDOS-compatible parallel cable"),
    option_set("+parallel9", "Drive9ParallelCable", 0, "Disable SpeedDOS-compatible parallel cable"),
    option_set_arg("-drive8idle", "Drive8IdleMethod", "<method>",
                   "Set drive idling method (0: no traps, 1: skip cycles, 2: trap idle)"),
    option_set_arg("-drive9idle", "Drive9IdleMethod", "<method>",
                   "Set drive idling method (0: no traps, 1: skip cycles, 2: trap idle)"),
    option_set_arg("-dos1541", "DosName1541", "<name>", "Specify name of 1541 DOS ROM image"),
    option_set_arg("-dos1541II", "DosName1541II", "<name>", "Specify name of 1541-II DOS ROM image"),
    option_set_arg("-dos1571", "DosName1571", "<name>", "Specify name of 1571 DOS ROM image"),
    option_set_arg("-dos1581", "DosName1581", "<name>", "Specify name of 1581 DOS ROM image"),
    IEC_RAM_OPTIONS("2000", "2000", "$2000-$3FFF"),
    IEC_RAM_OPTIONS("4000", "4000", "$4000-$5FFF"),
    IEC_RAM_OPTIONS("6000", "6000", "$6000-$7FFF"),
    IEC_RAM_OPTIONS("8000", "8000", "$8000-$9FFF"),
    IEC_RAM_OPTIONS("a000", "A000", "$A000-$BFFF"),
    option_end(),
};

// VIA1 sits in the 1541, 1541-II and 1571; the 1571 and the 1581 have a
// CIA of their own each.
bool iec_type_has_via1(int type)
{
    // Reset and both snapshot functions rely on this test, so adding a type here also changes
    // which modules are expected in a snapshot.
    return type == DRIVE_TYPE_1541 || type == DRIVE_TYPE_1541II || type == DRIVE_TYPE_1571;
}

int iec_family_unit_type(const drivecpu_state *cpu)
{
    return drive_units[cpu->unit_index].type;
}

// The CIA of the unit's type, or none (the 1541 and 1541-II).
cia_chip *iec_family_unit_cia(drivecpu_state *cpu)
{
    // Both CIAs are part of every drivecpu_state, so the pointer stays valid as long as the unit
    // does, but it goes stale in meaning when the unit's type changes. Fetch it anew for each use.
    switch (iec_family_unit_type(cpu)) {
    case DRIVE_TYPE_1571: return &cpu->cia1571;
    case DRIVE_TYPE_1581: return &cpu->cia1581;
    default: return nullptr;
    }
}

} // namespace

// C++ wants these named members in the order of their declaration, so a new hook must go in at its
// matching place. Attaching and detaching go straight to the WD1770 code, without a look at the
// drive type here.
const machine_drive_family iec_drive_family = {
    .name = "IEC",
    .register_resources = iec_family_register_resources,
    .free_resources = iec_family_free_resources,
    .register_options = iec_family_register_options,
    .init_chips = iec_family_init_chips,
    .reset_chips = iec_family_reset_chips,
    .map_memory = iec_family_map_memory,
    .setup_chip_contexts = iec_family_setup_chip_contexts,
    .frame_work = iec_family_frame_hook,
    .run_1581_jobs = iec_family_run_1581_jobs,
    .load_roms = iec_family_load_roms,
    .copy_rom = iec_family_copy_rom,
    .rom_available = iec_family_rom_available,
    .check_rom_sum = iec_family_check_rom_sum,
    .read_chip_modules = iec_family_read_chip_modules,
    .write_chip_modules = iec_family_write_chip_modules,
    .attach_image = wd1770_attach_image,
    .detach_image = wd1770_detach_image,
    .rom_byte = iec_family_rom_byte,
};

int iec_family_register_resources(void)
{
    return resource_add_table(iec_family_resources);
}

void iec_family_free_resources(void)
{
    // The loop variable is a reference so that the null reaches the table. Without it a second
    // call would free the names twice, and iec_set_dos_name would compare against freed memory.
    for (char *&name : iec_family_dos_names) {
        heap_free(name);
        name = nullptr;
    }
}

int iec_family_register_options(void)
{
    return cmdline_add_table(iec_family_options);
}

void iec_family_init_chips(drivecpu_state *cpu)
{
    // The present id is passed in and the result stored back, since this function runs once for
    // each unit.
    iec_family_rom_log = log_keep_name(iec_family_rom_log, "IECDriveROM");
    via1d1541_init(cpu);
    cia1571d_init(cpu);
    cia1581d_init(cpu);
    wd1770_init(cpu);
    // Both units' track buffers; the second unit's call finds them empty.
    if (cpu->unit_index == 0)
        jobcode1581_init();
}

// Only the chips of the unit's type: a CIA reset of a 1581 lights its LED
// and claims the bus lines, which a 1541 unit must not see.
void iec_family_reset_chips(drivecpu_state *cpu)
{
    // The tests are not alternatives: a 1571 resets VIA1 and its CIA, a 1541 just VIA1, and a 1581
    // just its CIA.
    int type = iec_family_unit_type(cpu);
    if (iec_type_has_via1(type))
        via1d1541_reset(cpu);
    if (type == DRIVE_TYPE_1571)
        cia1571d_reset(cpu);
    if (type == DRIVE_TYPE_1581)
        cia1581d_reset(cpu);
    wd1770_reset(cpu);
}

void iec_family_setup_chip_contexts(drivecpu_state *cpu)
{
    // The port functions are bound to a unit here, so the chip code can call the hook without
    // knowing which unit it serves. An index other than 0 gets unit 9's functions.
    bool unit8 = cpu->unit_index == 0;
    cpu->bus_hooks.iec_port_write = unit8 ? iec_unit8_port_write : iec_unit9_port_write;
    cpu->bus_hooks.iec_port_read = unit8 ? iec_unit8_port_read : iec_unit9_port_read;
    cpu->bus_hooks.parallel_cable_write = unit8 ? parallel_cable_unit8_write : parallel_cable_unit9_write;
    via1d1541_setup_context(cpu);
    cia1571d_setup_context(cpu);
    cia1581d_setup_context(cpu);
    // Each unit's VIA1 has a module of its own; older snapshots named both
    // "VIA1D1541", unit 8's first.
    via_chip *via1 = &cpu->via1d1541;
    // An empty name marks a context that has not been named yet; later calls keep the names. Index
    // 0 gives VIA1D0 and index 1 gives VIA1D1, while the old index tells the two equally named old
    // modules apart.
    if (via1->module_name[0] == '\0') {
        std::snprintf(via1->module_name, sizeof via1->module_name, "VIA1D%d", cpu->unit_index);
        std::snprintf(via1->old_module_name, sizeof via1->old_module_name, "VIA1D1541");
        via1->old_module_index = cpu->unit_index;
    }
}

// Reads the setting and writes the same value back, so that the work tied to it is done again for
// this unit. Index 0 becomes Drive8IdleMethod. If the setting cannot be read, nothing is written.
void iec_family_reapply_idle_method(int unit)
{
    int method;
    if (resource_get_fmt("Drive%iIdleMethod", &method, unit + 8) == 0)
        resource_set_fmt("Drive%iIdleMethod", method, unit + 8);
}

// The unit's type must already be restored, because it decides which modules are looked for. The
// first failure ends the function with -1, and a VIA1 read before a failing CIA keeps its new
// state.
int iec_family_read_chip_modules(drivecpu_state *cpu, snapshot_file *snapshot)
{
    if (iec_type_has_via1(iec_family_unit_type(cpu)) && via_read_module(&cpu->via1d1541, snapshot) < 0)
        return -1;
    cia_chip *cia = iec_family_unit_cia(cpu);
    if (cia != nullptr && cia_read_module(cia, snapshot) < 0)
        return -1;
    return 0;
}

// Must use the same type tests and order as the reader: a 1571 writes VIA1 and then its CIA, the
// other types one module each.
int iec_family_write_chip_modules(drivecpu_state *cpu, snapshot_file *snapshot)
{
    if (iec_type_has_via1(iec_family_unit_type(cpu)) && via_write_module(&cpu->via1d1541, snapshot) < 0)
        return -1;
    cia_chip *cia = iec_family_unit_cia(cpu);
    if (cia != nullptr && cia_write_module(cia, snapshot) < 0)
        return -1;
    return 0;
}

void iec_family_frame_hook(void)
{
    wd1770_update_leds();
}
