// ieee488.h - the IEEE-488 bus of the IEEE-488 interface cartridge: its
// five control lines, its data lines and the bus's virtual device.
//
// Each control line (ATN, DAV, NRFD, NDAC, EOI) is a byte of owner bits,
// asserted while any owner holds it: 1 the virtual device, 2 the computer
// (the cartridge's TPI), 4 drive unit 8, 8 drive unit 9. The data lines are
// active low: each of the four drivers puts a byte on them ($FF releases)
// and the bus carries their AND.
// The virtual device stands in for every device record of the trap-based
// serial bus (media/serial.h): the virtual drive, the host-directory drive
// and the printers answer on the IEEE-488 bus too. It is a state machine
// driven by the first assertion and the last release of each line; its
// device layer turns the bytes it takes under ATN (LISTEN, TALK, OPEN,
// CLOSE, secondary addresses, UNLISTEN, UNTALK) and the data bytes into
// calls of those records, with a two-byte look-ahead so that EOI goes out
// with the last byte. A unit whose drive runs at hardware level answers
// itself: the device layer leaves units 8 and 9 alone while they are on.
// Not modelled: bus timing (the virtual device answers at once) and the
// three-wire handshake of listeners that are slower than the talker beyond
// what the owner bits give.
// Reference: IEEE 488-1978; the Commodore PET user's manual (the bus
// commands and their secondary addresses).
#pragma once

#include <cstdint>

// Owner bits on the control lines.
constexpr uint8_t IEEE488_OWNER_VDEV = 0x01, IEEE488_OWNER_CPU = 0x02,
                  IEEE488_OWNER_UNIT8 = 0x04, IEEE488_OWNER_UNIT9 = 0x08;

struct ieee488_bus_lines {
    uint8_t atn_line; // OR of the owners asserting the line
    uint8_t dav_line;
    uint8_t nrfd_line;
    uint8_t ndac_line;
    uint8_t eoi_line;
    uint8_t emu_bus;  // the virtual device's byte on the data lines
    uint8_t cpu_bus;  // the computer's
    uint8_t drv0_bus; // unit 8's
    uint8_t drv1_bus; // unit 9's
    uint8_t bus_data; // the AND of the four
};

extern ieee488_bus_lines ieee488_bus;

// The virtual device's states, in the order of its state table.
enum ieee488_vdev_state_number : int {
    IEEE488_WAIT_ATN,
    IEEE488_IN1,
    IEEE488_IN2,
    IEEE488_OLD_PET,
    IEEE488_OUT1,
    IEEE488_OUT1A,
    IEEE488_OUT2,
};

extern int ieee488_virtual_device_enabled; // 1 at start
extern int ieee488_trace_enabled;          // diagnostic lines; nothing sets it
extern int ieee488_vdev_state;             // ieee488_vdev_state_number
extern int ieee488_vdev_status;            // low byte status bits, next byte the address

// Line operations: mask is the owner bit to assert, or, for a release,
// the bits to keep ($FD for the computer).
void set_atn(uint8_t mask);
void clr_atn(uint8_t mask);
void set_dav(uint8_t mask);
void clr_dav(uint8_t mask);
void set_nrfd(uint8_t mask);
void clr_nrfd(uint8_t mask);
void set_ndac(uint8_t mask);
void clr_ndac(uint8_t mask);
void set_eoi(uint8_t mask);
void clr_eoi(uint8_t mask);
void emu_set_bus(uint8_t byte);
void cpu_set_bus(uint8_t byte);
void drv0_set_bus(uint8_t byte);
void drv1_set_bus(uint8_t byte);

// The computer's ATN (1 asserts), after the enabled drives caught up.
void ieee488_cpu_set_atn(int level);
// Runs each enabled drive unit up to the machine clock given.
void ieee488_run_drives(uint32_t clock);
// ATN alone, without handlers or drive signalling (state restores).
void ieee488_restore_set_atn(uint8_t mask);
void ieee488_restore_clr_atn(uint8_t mask);
void ieee488_set_virtual_device(int flag);
// Every line released, every byte $FF, the virtual device waiting for ATN
// (program start and tests).
void ieee488_bus_init(void);

// Hands the VirtualDevices value to the bus (the ROM traps' setter).
void machine_set_ieee_traps(int value);
