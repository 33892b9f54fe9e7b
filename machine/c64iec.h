// c64iec.h - the serial bus between the C64 and drive units 8 and 9, at the
// level of its lines, and the parallel cable between CIA2's port B and the
// drives.
//
// ATN, CLK and DATA are open-collector lines: each is the wired AND of every
// device's output. The computer drives them from CIA2's port A (PA3 ATN, PA4
// CLK, PA5 DATA, a 1 pulls the line low) and reads CLK and DATA back on PA6
// and PA7. A drive pulls them from its VIA (its CIA on the 1581), and its
// ATN-acknowledge output pulls DATA low by itself whenever it disagrees with
// ATN, so a device that is present answers ATN at once. ATN edges reach the
// drives on VIA1's CA1 (the 1581: its CIA's FLAG). Before the computer
// changes or reads a line that a drive could observe, the drive processors
// are run up to the machine clock, so both sides see the bus at one cycle.
// Without a drive in true emulation the computer sees only its own outputs
// (the Kernal's serial routines are then served by traps).
//
// The parallel cable carries the AND of three bytes (the computer's and each
// drive's); its handshake reaches CIA2's FLAG from the drive and VIA1's CB1
// from CIA2's PC output.
//
// Not modelled: the 1571/1581 fast serial (the shift register over the
// SRQ line); a 2031 takes no part in the serial bus.
// Reference: Commodore serial bus timing (1541 user's guide, C64
// Programmer's Reference Guide); the 1541 schematic (ATN acknowledge gate).
#pragma once

#include <cstdint>

// The shared line record (the drives find it through iec_bus_state_get). A
// bus byte has bit 6 CLK and bit 7 DATA, 1 = released.
struct iec_bus_state {
    uint8_t unit8_bus;  // unit 8's contribution; other bits 0 once computed
    uint8_t unit8_read; // the lines as the units read them: bit 0 DATA, 2 CLK, 7 ATN
    uint8_t unit8_port; // NOT unit 8's port: bit 1 DATA out, 3 CLK out, 4 ATN acknowledge (0 = set)
    uint8_t unit9_bus;
    uint8_t unit9_read; // written together with unit8_read, same value
    uint8_t unit9_port;
    uint8_t cpu_bus;  // the computer's contribution: bit 4 ATN, 6 CLK, 7 DATA
    uint8_t iec_bus;  // cpu_bus AND unit8_bus AND unit9_bus: PA6/PA7 as read
    uint8_t cpu_port; // without true drive emulation: NOT CIA2 port A as written
};

constexpr uint8_t IEC_ATN = 0x10, IEC_CLK = 0x40, IEC_DATA = 0x80;

// Computer side. Each handler takes b = NOT (CIA2 port A value).
typedef void (*iec_port_a_handler)(uint8_t b);
void iec_cpu_write_nodrive(uint8_t b);
void iec_cpu_write_unit8(uint8_t b);
void iec_cpu_write_unit9(uint8_t b);
void iec_cpu_write_both(uint8_t b);
// Index 1 when unit 8 runs true emulation, plus 2 when unit 9 does.
extern const iec_port_a_handler iec_port_a_handlers[4];
extern int iec_port_a_handler_index;
// The ATN bit of cpu_bus at the last notification of the units.
extern uint8_t iec_old_atn;

// Start values (machine start-up): every byte $FF but unit8_read $85, ATN
// released, the handler for no drive, the cable released.
void iec_bus_state_init(void);
// Chooses the port A handler by which units run true emulation; whenever a
// unit's emulation is switched and after a drive snapshot is read.
void iec_select_port_a_handler(void);
// Snapshot restore of the computer's outputs; notifies no unit.
void iec_cpu_restore(uint8_t b);

// The parallel cable, computer side (CIA2 port B and PC).
extern uint8_t parallel_cable_cpu_value;
extern uint8_t parallel_cable_unit8_value;
extern uint8_t parallel_cable_unit9_value;
void parallel_cable_cpu_write(uint8_t value);
uint8_t parallel_cable_cpu_read(void);
void parallel_cable_cpu_pulse(void);
void parallel_cable_cpu_restore(uint8_t value);

// Drive side.
iec_bus_state *iec_bus_state_get(void);
// The unit's port output changed; p = NOT the port value.
void iec_unit8_port_write(uint8_t p);
void iec_unit9_port_write(uint8_t p);
uint8_t iec_unit8_port_read(void);
uint8_t iec_unit9_port_read(void);
// Recomputes iec_bus and the read bytes from the stored bus bytes.
void iec_update_bus_lines(void);
void parallel_cable_unit8_write(uint8_t value, int handshake);
void parallel_cable_unit9_write(uint8_t value, int handshake);
uint8_t parallel_cable_read_by_drive(int handshake);
// The 1571/1581 fast serial: nothing on this machine.
void iec_fast_byte_from_drive(uint8_t value, int unit);
void iec_fast_direction(int value, int unit);
