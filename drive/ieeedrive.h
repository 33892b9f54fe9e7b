// ieeedrive.h - the IEEE-488 drive family (2031, 2040, 3040, 4040, 1001,
// 8050, 8250 behind the IEEE-488 interface cartridge): so far its DOS ROM
// settings and options and its ROMs for the machine's drive hooks. The
// drives' chips, memory maps and floppy controller are not built: units
// of these types are served by the virtual drive.
#pragma once

struct machine_drive_family;

extern const machine_drive_family ieee_drive_family;

// The family's DOS ROM models and the settings that name their files
// (DosName2031, DosName2040, DosName3040, DosName4040, DosName1001).
constexpr int IEEE_ROM_2031 = 0, IEEE_ROM_2040 = 1, IEEE_ROM_3040 = 2, IEEE_ROM_4040 = 3,
              IEEE_ROM_1001 = 4, IEEE_ROM_MODELS = 5;
extern char *ieee_family_dos_names[IEEE_ROM_MODELS];

int ieee_family_register_resources(void);
void ieee_family_free_resources(void);
int ieee_family_register_options(void);
