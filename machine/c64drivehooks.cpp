// c64drivehooks.cpp - the drive-family hooks (see c64drivehooks.h).

#include "machine/c64drivehooks.h"

#include "core/resources.h"
#include "drive/drive.h"
#include "drive/drive_settings.h"
#include "drive/via2d.h"
#include "machine/c64drives.h"
#include "machine/cart/cartridge.h"

namespace {

// Slot 0 is the serial-bus family and slot 1 the IEEE-488 family; several hooks below index them
// directly, so the order is fixed. Until machine_drives_set_families runs both are null, and each
// hook then falls back to its answer for an absent family.
const machine_drive_family *drive_families[2] = {nullptr, nullptr}; // serial bus, IEEE-488

// The drive layer checks and applies the types; the units' records hold them.
const resource_declaration drive_hooks_resources[] = {
    resource_int("Drive8Type", DRIVE_TYPE_1541, &drive_units[0].type, drive_set_drive8_type, 0),
    resource_int("Drive9Type", DRIVE_TYPE_NONE, &drive_units[1].type, drive_set_drive9_type, 1),
    resource_end(),
};

// Calls a slot of each family that offers it, serial bus first.
template <typename Slot, typename... Args>
void drive_hooks_each(Slot slot, Args... args)
{
    // slot is a pointer to a data member of machine_drive_family that itself holds a function
    // pointer, so family->*slot fetches the function and the second pair of brackets calls it. The
    // family must be tested before the slot, which is read through it.
    for (const machine_drive_family *family : drive_families) {
        if (family != nullptr && family->*slot != nullptr)
            (family->*slot)(args...);
    }
}

// A result slot of one family; absent answers fallback.
template <typename Slot, typename... Args>
int drive_hooks_ask(const machine_drive_family *family, Slot slot, int fallback, Args... args)
{
    // The caller picks the fallback to suit the question: 0 where an absent family must not count
    // as a failure, -1 where it must not count as having taken the work.
    if (family == nullptr || family->*slot == nullptr)
        return fallback;
    return (family->*slot)(args...);
}

} // namespace

void machine_drives_set_families(const machine_drive_family *serial_bus,
                                 const machine_drive_family *ieee488)
{
    // Only the pointers are kept, so both records must outlive every later hook call.
    drive_families[0] = serial_bus;
    drive_families[1] = ieee488;
}

int machine_drives_register_resources(void)
{
    // No step is skipped after a failure. Since -1 has all bits set, OR keeps the result negative:
    // 0 | -1 | 0 is -1, which the last line returns.
    int result = resource_add_table(drive_hooks_resources);
    for (const machine_drive_family *family : drive_families)
        result |= drive_hooks_ask(family, &machine_drive_family::register_resources, 0);
    return result < 0 ? -1 : 0;
}

void machine_drives_free_resources(void)
{
    drive_hooks_each(&machine_drive_family::free_resources);
}

int machine_drives_register_options(void)
{
    int result = 0;
    for (const machine_drive_family *family : drive_families)
        result |= drive_hooks_ask(family, &machine_drive_family::register_options, 0);
    return result < 0 ? -1 : 0;
}

// The mechanism's VIA is the same in both families' 1541-style drives (and
// the 2031): the machine sets it up beside them.
void machine_drives_init_chips(drivecpu_state *cpu)
{
    drive_hooks_each(&machine_drive_family::init_chips, cpu);
    via2d_init(cpu);
}

void machine_drives_reset_chips(drivecpu_state *cpu)
{
    drive_hooks_each(&machine_drive_family::reset_chips, cpu);
    via2d_reset(cpu);
}

void machine_drives_map_memory(drivecpu_state *cpu, int drive_type)
{
    drive_hooks_each(&machine_drive_family::map_memory, cpu, drive_type);
}

void machine_drives_setup_chip_contexts(drivecpu_state *cpu)
{
    drive_hooks_each(&machine_drive_family::setup_chip_contexts, cpu);
    via2d_setup_context(cpu);
}

void machine_drives_reapply_idle_method(drive_unit *unit)
{
    // unit_index counts from 0, so index 1 gives unit 9 and the setting Drive9IdleMethod.
    int unit_number = unit->unit_index + 8;
    int method;
    // method has no value unless the lookup succeeds, so the setter runs only after a 0.
    if (resource_get_fmt("Drive%iIdleMethod", &method, unit_number) == 0)
        resource_set_fmt("Drive%iIdleMethod", method, unit_number);
}

void machine_drives_frame_hook(void)
{
    // Only the serial-bus family is asked; a frame_work slot filled in by the IEEE-488 family
    // would not be called from here.
    const machine_drive_family *serial_bus = drive_families[0];
    if (serial_bus != nullptr && serial_bus->frame_work != nullptr)
        serial_bus->frame_work();
}

void machine_drives_run_1581_jobs(drivecpu_state *cpu)
{
    const machine_drive_family *serial_bus = drive_families[0];
    if (serial_bus != nullptr && serial_bus->run_1581_jobs != nullptr)
        serial_bus->run_1581_jobs(cpu);
}

int machine_drives_load_roms(void)
{
    // Both families load, but this first result is dropped. With no IEEE-488 family the hook
    // returns 0 whatever happened here.
    drive_hooks_ask(drive_families[0], &machine_drive_family::load_roms, 0);
    return drive_hooks_ask(drive_families[1], &machine_drive_family::load_roms, 0);
}

void machine_drives_copy_rom(drive_unit *unit)
{
    drive_hooks_each(&machine_drive_family::copy_rom, unit);
}

int machine_drives_rom_available(int drive_type)
{
    // The fallback is -1 because a 0 from an absent family would end the search with a ROM nobody
    // has.
    for (const machine_drive_family *family : drive_families) {
        if (drive_hooks_ask(family, &machine_drive_family::rom_available, -1, drive_type) == 0)
            return 0;
    }
    return -1;
}

void machine_drives_check_rom_sum(drive_unit *unit)
{
    drive_hooks_each(&machine_drive_family::check_rom_sum, unit);
}

// The serial-bus family's chips, the mechanism's VIA, the IEEE-488 family's.
int machine_drives_read_chip_modules(drivecpu_state *cpu, snapshot_file *snapshot)
{
    // The || chain stops at the first negative result, so later modules are not read. An absent
    // family gives 0 and is passed over. Keep this order in step with the write hook below.
    const auto slot = &machine_drive_family::read_chip_modules;
    if (drive_hooks_ask(drive_families[0], slot, 0, cpu, snapshot) < 0
        || via2d_read_snapshot_module(cpu, snapshot) < 0
        || drive_hooks_ask(drive_families[1], slot, 0, cpu, snapshot) < 0)
        return -1;
    return 0;
}

int machine_drives_write_chip_modules(drivecpu_state *cpu, snapshot_file *snapshot)
{
    const auto slot = &machine_drive_family::write_chip_modules;
    if (drive_hooks_ask(drive_families[0], slot, 0, cpu, snapshot) < 0
        || via2d_write_snapshot_module(cpu, snapshot) < 0
        || drive_hooks_ask(drive_families[1], slot, 0, cpu, snapshot) < 0)
        return -1;
    return 0;
}

int machine_drives_attach_image(disk_image_handle *image, unsigned unit)
{
    // Both answers are stored before the test; calling inside the || would skip the IEEE-488
    // family once the serial bus returned 0. Answers of -1 and 0 give 0, and two absent families
    // give -1.
    int serial_bus = drive_hooks_ask(drive_families[0], &machine_drive_family::attach_image, -1, image, unit);
    int ieee488 = drive_hooks_ask(drive_families[1], &machine_drive_family::attach_image, -1, image, unit);
    return serial_bus == 0 || ieee488 == 0 ? 0 : -1;
}

int machine_drives_detach_image(disk_image_handle *image, unsigned unit)
{
    int serial_bus = drive_hooks_ask(drive_families[0], &machine_drive_family::detach_image, -1, image, unit);
    int ieee488 = drive_hooks_ask(drive_families[1], &machine_drive_family::detach_image, -1, image, unit);
    return serial_bus == 0 || ieee488 == 0 ? 0 : -1;
}

int machine_drives_rom_byte(int drive_type, unsigned address, uint8_t *byte)
{
    // The first family to return 0 ends the search, so its byte is not overwritten by the second.
    // The loop itself never writes to byte.
    for (const machine_drive_family *family : drive_families) {
        if (drive_hooks_ask(family, &machine_drive_family::rom_byte, -1, drive_type, address, byte) == 0)
            return 0;
    }
    return -1;
}
