// drive_settings.h - whether units 8 and 9 run at hardware level, which
// drive each is, the 40-track extension policy, the rules on which drive
// types the machine's buses carry, and the tables that convert machine
// cycles into drive cycles of each unit's 1 or 2 MHz clock.
#pragma once

#include <cstdint>

extern uint32_t drive_cycle_factor; // drive cycles per machine cycle at 1 MHz, 16.16
extern int drive_true_emulation;    // DriveTrueEmulation

int drive_register_resources(void);
void drive_free_resources(void);
int drive_register_options(void);

// Bus capabilities (machine_bus_capabilities): bit 0 serial bus, bit 1 IEEE-488.
constexpr int DRIVE_BUS_SERIAL = 0x01, DRIVE_BUS_IEEE488 = 0x02;
int drive_type_on_bus(int type, int unit, int bus_caps);
// The bus and dual-drive rules alone (no ROM check): 1 when they let the
// unit have the type.
int drive_type_fits_units(int type, int unit);
int drive_type_allowed(int type, int unit);
int drive_type_has_extend_policy(int type);
int drive_type_has_idle_method(int type);
int drive_type_has_parallel_cable(int type);
int drive_type_is_ieee488(int type);
void drive_default_clock(int type, int unit);
void drive_set_2mhz(int on, int unit);
void drive_set_machine_clock_rate(uint32_t cycles_per_second);
void drive_build_clock_tables(void);

int drive_set_drive8_type(int value, int param);
int drive_set_drive9_type(int value, int param);
int drive_set_true_emulation(int value, int param);
int drive_set_extend_policy(int value, int unit);
