// pending_family.cpp - placeholders for the drive units, their settings,
// the DOS ROMs and the serial-bus family while they are being built; each
// goes when its module has it.
#include "drive/drive.h"
#include "drive/drive_settings.h"
#include "drive/driverom.h"
#include "drive/iecdrive.h"

drive_unit drive_units[DRIVE_UNITS] = {{0}, {1}};
uint32_t drive_clocks[DRIVE_UNITS];
int drive_led_colours[DRIVE_UNITS];
log_id drive_log = LOG_DEFAULT;
int drive_started = 0;

int drive_type_is_dual(int type)
{
    return type == DRIVE_TYPE_2040 || type == DRIVE_TYPE_3040 || type == DRIVE_TYPE_4040 ||
           type == DRIVE_TYPE_8050 || type == DRIVE_TYPE_8250;
}
int drive_startup(void) { return -1; }
void drive_teardown(void) {}
int drive_enable(int) { return -1; }
void drive_disable(int) {}
int drive_set_type(int, int) { return -1; }
void drive_set_led_colour(int, int) {}
void drive_update_ui_status(void) {}
void drive_frame_tick(void) {}
void drive_reset_cpus(void) {}
void drive_prevent_clk_overflow(uint32_t, int) {}
void drive_clk_overflow_callback(uint32_t, void *) {}

uint32_t drive_cycle_factor = 0;
int drive_true_emulation = 0;
int drive_register_resources(void) { return 0; }
void drive_free_resources(void) {}
int drive_register_options(void) { return 0; }
int drive_type_on_bus(int, int, int) { return 0; }
int drive_type_allowed(int, int) { return 0; }
int drive_type_has_extend_policy(int) { return 0; }
int drive_type_has_idle_method(int) { return 0; }
int drive_type_has_parallel_cable(int) { return 0; }
int drive_type_is_ieee488(int) { return 0; }
void drive_default_clock(int, int) {}
void drive_set_2mhz(int, int) {}
void drive_set_machine_clock_rate(uint32_t) {}
void drive_build_clock_tables(void) {}
int drive_set_drive8_type(int, int) { return 0; }
int drive_set_drive9_type(int, int) { return 0; }
int drive_set_true_emulation(int, int) { return 0; }
int drive_set_extend_policy(int, int) { return 0; }

int driverom_loading_enabled = 0;
void driverom_open_log(void) {}
int driverom_load_all(void) { return -1; }
void driverom_apply_patches(int) {}
void driverom_apply_idle_patch(int) {}
int iec_family_load_roms(void) { return -1; }
int iec_family_load_rom_1541(void) { return -1; }
int iec_family_load_rom_1541ii(void) { return -1; }
int iec_family_load_rom_1571(void) { return -1; }
int iec_family_load_rom_1581(void) { return -1; }
void iec_family_copy_rom(drive_unit *) {}
int iec_family_rom_byte(int, unsigned, uint8_t *) { return -1; }
int iec_family_rom_available(int) { return -1; }
void iec_family_check_rom_sum(drive_unit *) {}

int iec_family_register_resources(void) { return 0; }
void iec_family_free_resources(void) {}
int iec_family_register_options(void) { return 0; }
void iec_family_init_chips(drivecpu_state *) {}
void iec_family_reset_chips(drivecpu_state *) {}
void iec_family_setup_chip_contexts(drivecpu_state *) {}
void iec_family_reapply_idle_method(int) {}
int iec_family_read_chip_modules(drivecpu_state *, snapshot_file *) { return 0; }
int iec_family_write_chip_modules(drivecpu_state *, snapshot_file *) { return 0; }
void iec_family_frame_hook(void) {}
