// driverom.h - the drives' DOS ROMs: one loaded image per model, copied
// into each unit's ROM area ($8000-$FFFF of its processor), the 1541 sum
// check, the idle and job-code trap patches, and single ROM bytes for the
// virtual drive's memory-read command.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/log.h"

struct drive_unit;

extern int driverom_loading_enabled;
extern log_id driverom_log;       // "DriveROM"
extern log_id iec_family_rom_log; // "IECDriveROM"

// The type that asks rom_available for any model of a family.
constexpr int DRIVEROM_ANY_TYPE = 9999;

void driverom_open_log(void);   // "DriveROM"
// Loads every family's ROMs. A model whose file is missing logs why and
// stays unavailable; the drives still start (the virtual drive serves
// units without a ROM), so the result is 0.
int driverom_load_all(void);
void driverom_apply_patches(int unit);
// The 1541 idle patch on or off for a started 1541 unit by its idle method.
void driverom_apply_idle_patch(int unit);

// Serial-bus family (1541, 1541-II, 1571, 1581).
int iec_family_load_roms(void);
int iec_family_load_rom_1541(void);
int iec_family_load_rom_1541ii(void);
int iec_family_load_rom_1571(void);
int iec_family_load_rom_1581(void);
void iec_family_copy_rom(drive_unit *drive);
int iec_family_rom_byte(int type, unsigned address, uint8_t *byte); // 0, or -1
int iec_family_rom_available(int type);                             // 0 when loaded
void iec_family_check_rom_sum(drive_unit *drive);
// Every model unloaded and loading off again, as before start-up (tests).
void iec_family_forget_roms(void);

// IEEE-488 family (2031, 2040, 3040, 4040, and the 1001 image that also
// serves the 8050 and 8250), each image at the top of the unit's space.
void ieee_family_rom_open_log(void); // "IEEEDriveROM"
int ieee_family_load_roms(void);
int ieee_family_load_rom_2031(void);
int ieee_family_load_rom_2040(void);
int ieee_family_load_rom_3040(void);
int ieee_family_load_rom_4040(void);
int ieee_family_load_rom_1001(void);
// Installs the model's image (of that size) into every unit of the type.
void ieee_family_copy_rom(size_t size, int type);
void ieee_family_install_rom(drive_unit *drive);
int ieee_family_rom_byte(int type, unsigned address, uint8_t *byte); // 0, or -1
int ieee_family_rom_available(int type);                             // 0 when loaded
void ieee_family_forget_roms(void);
