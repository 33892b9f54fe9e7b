// c64drivehooks.h - the machine's layer between the drive emulation and the
// two drive families a C64 can have on its buses.
//
// The serial-bus family (1541, 1541-II, 1571, 1581 on the IEC bus, with the
// second VIA of the 1541 family) and the IEEE-488 family (2031, 2040, 3040,
// 4040, 1001, 8050, 8250 behind the IEEE-488 cartridge) each offer their
// work as a record of functions; every hook asks the serial-bus family
// first and the IEEE-488 family second. An absent family or slot is a
// family that does not offer that work: it answers "not mine" (-1) where a
// result is asked for, and registration steps it would make succeed.
//
// The drive layer installs its families at start-up, before the settings
// are registered. The DOS ROM byte hook sits with the computer's other
// drive-ROM access (machine/c64drives.h).
#pragma once

#include <cstdint>

struct drive_unit;
struct drivecpu_state;
struct snapshot_file;
struct disk_image_handle;

// Settings Drive8Type (factory 1541) and Drive9Type (factory 0, none): the
// drive type of units 8 and 9, held in drive_units[].type and applied by the
// drive layer's setters (drive/drive_settings.h).

// The buses the machine offers the drives (DRIVE_BUS_* of
// drive/drive_settings.h): the serial bus always, the IEEE-488 bus while
// the IEEE-488 interface cartridge is attached.
int machine_bus_capabilities(void);

struct machine_drive_family {
    const char *name;
    int (*register_resources)(void); // 0 or -1
    void (*free_resources)(void);
    int (*register_options)(void); // 0 or -1
    void (*init_chips)(drivecpu_state *cpu);
    void (*reset_chips)(drivecpu_state *cpu);
    void (*map_memory)(drivecpu_state *cpu, int drive_type);
    void (*setup_chip_contexts)(drivecpu_state *cpu);
    void (*frame_work)(void);
    void (*run_1581_jobs)(drivecpu_state *cpu);
    int (*load_roms)(void); // 0 or -1
    void (*copy_rom)(drive_unit *unit);
    int (*rom_available)(int drive_type); // 0 when the family has that ROM
    void (*check_rom_sum)(drive_unit *unit);
    int (*read_chip_modules)(drivecpu_state *cpu, snapshot_file *snapshot);  // 0 or -1
    int (*write_chip_modules)(drivecpu_state *cpu, snapshot_file *snapshot); // 0 or -1
    int (*attach_image)(disk_image_handle *image, unsigned unit); // 0 when taken
    int (*detach_image)(disk_image_handle *image, unsigned unit); // 0 when released
    // The byte a unit of the type sees at address ($8000-$FFFF) of its
    // DOS ROM; 0, or -1 when the type is not the family's or not loaded.
    int (*rom_byte)(int drive_type, unsigned address, uint8_t *byte);
};

// The drive layer installs its families (either may be nullptr).
void machine_drives_set_families(const machine_drive_family *serial_bus,
                                 const machine_drive_family *ieee488);

// Registration: OR of the results, so -1 when any step failed.
int machine_drives_register_resources(void);
void machine_drives_free_resources(void);
int machine_drives_register_options(void);

// The chip set-up, initialisation and reset of a unit, and its chip
// modules, take the mechanism VIA (drive/via2d.h) after the serial-bus
// family's chips and before the IEEE-488 family's.
void machine_drives_init_chips(drivecpu_state *cpu);
void machine_drives_reset_chips(drivecpu_state *cpu);
void machine_drives_map_memory(drivecpu_state *cpu, int drive_type);
void machine_drives_setup_chip_contexts(drivecpu_state *cpu);
// Sets Drive<n>IdleMethod of the unit to its own value again, so its
// setter re-applies it to the unit's new type.
void machine_drives_reapply_idle_method(drive_unit *unit);
void machine_drives_frame_hook(void);
void machine_drives_run_1581_jobs(drivecpu_state *cpu);
// The IEEE-488 family's result.
int machine_drives_load_roms(void);
void machine_drives_copy_rom(drive_unit *unit);
// 0 when one family has the ROM of the type; the second is asked only when
// the first has not.
int machine_drives_rom_available(int drive_type);
void machine_drives_check_rom_sum(drive_unit *unit);
// -1 at the first failing family, else 0.
int machine_drives_read_chip_modules(drivecpu_state *cpu, snapshot_file *snapshot);
int machine_drives_write_chip_modules(drivecpu_state *cpu, snapshot_file *snapshot);
// Both families always see the image, so each can let go of what it held;
// 0 when either took (released) it.
int machine_drives_attach_image(disk_image_handle *image, unsigned unit);
int machine_drives_detach_image(disk_image_handle *image, unsigned unit);
