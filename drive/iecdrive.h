// iecdrive.h - the serial-bus drive family (1541, 1541-II, 1571, 1581):
// its settings and options, the per-unit chip set-up and reset, its share
// of the memory map, its chips' snapshot modules and the per-frame work.
// The machine's drive hooks (machine/c64drivehooks.h) reach it through the
// family record installed at start-up.
#pragma once

struct drivecpu_state;
struct machine_drive_family;
struct snapshot_file;

extern const machine_drive_family iec_drive_family;

// The family's DOS ROM models and the settings that name their files
// (DosName1541, DosName1541ii, DosName1571, DosName1581).
constexpr int IEC_ROM_1541 = 0, IEC_ROM_1541II = 1, IEC_ROM_1571 = 2, IEC_ROM_1581 = 3,
              IEC_ROM_MODELS = 4;
extern char *iec_family_dos_names[IEC_ROM_MODELS];

int iec_family_register_resources(void);
void iec_family_free_resources(void);
int iec_family_register_options(void);
void iec_family_init_chips(drivecpu_state *cpu);
void iec_family_reset_chips(drivecpu_state *cpu);
void iec_family_map_memory(drivecpu_state *cpu, int type);
void iec_family_setup_chip_contexts(drivecpu_state *cpu);
void iec_family_reapply_idle_method(int unit);
int iec_family_read_chip_modules(drivecpu_state *cpu, snapshot_file *snapshot);
int iec_family_write_chip_modules(drivecpu_state *cpu, snapshot_file *snapshot);
void iec_family_frame_hook(void);
