// ieeedrive.h - the IEEE-488 drive family (2031, the dual drives 2040,
// 3040, 4040, 8050, 8250, and the 1001): its DOS ROM settings and options,
// the per-unit chip set-up and reset, its share of the memory map, its
// chips' snapshot modules, image hand-over to the floppy controller, the
// path by which ATN reaches the drive chips and the drive side's line
// drivers. The machine's drive hooks (machine/c64drivehooks.h) reach it
// through the family record, installed beside the serial-bus family's.
#pragma once

#include <cstdint>

struct disk_image_handle;
struct drive_unit;
struct drivecpu_state;
struct machine_drive_family;
struct snapshot_file;

extern const machine_drive_family ieee_drive_family;

// Installs both family records: the serial-bus family's (may be none) and
// this one as the second. Start-up calls it once the records exist.
void ieee_family_install(const machine_drive_family *serial_bus);

int ieee_family_register_resources(void);
void ieee_family_free_resources(void);
int ieee_family_register_options(void);
void ieee_family_init_chips(drivecpu_state *cpu);
void ieee_family_reset_chips(drivecpu_state *cpu);
void ieee_family_map_memory(drivecpu_state *cpu, int type);
void ieee_family_setup_chip_contexts(drivecpu_state *cpu);
int ieee_family_read_chip_modules(drivecpu_state *cpu, snapshot_file *snapshot);
int ieee_family_write_chip_modules(drivecpu_state *cpu, snapshot_file *snapshot);
int ieee_family_attach_image(disk_image_handle *image, unsigned unit);
int ieee_family_detach_image(disk_image_handle *image, unsigned unit);
// Lets go of every line and the data byte of the unit (index): when its
// hardware-level emulation is switched off, so a handshake it was in does
// not hold the bus.
void ieee_family_release_lines(int unit);
// ATN changed between released and asserted (unit index).
void ieee_family_signal_atn(int unit, int asserted);
void ieee_family_check_rom_sum(drive_unit *drive);

// DOS ROMs (log "IEEEDriveROM").
void ieee_family_rom_open_log(void);
int ieee_family_load_roms(void);
int ieee_family_load_rom_2031(void);
int ieee_family_load_rom_2040(void);
int ieee_family_load_rom_3040(void);
int ieee_family_load_rom_4040(void);
int ieee_family_load_rom_1001(void);
// Into every unit of that type (once the units have started).
void ieee_family_copy_rom(uint32_t size, int type);
void ieee_family_install_rom(drive_unit *drive);
int ieee_family_rom_byte(int type, unsigned address, uint8_t *byte); // 0, or -1
int ieee_family_rom_available(int type);                             // 0 when loaded
// Tests: every model counts as not loaded again.
void ieee_family_forget_roms(void);
