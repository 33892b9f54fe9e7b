// c64cia.h - the C64's two CIAs, wired into the machine.
//
// CIA1 ($DC00, the 16 registers repeat across the page) scans the keyboard
// and both joystick ports, triggers the light pen from PB4 and drives the
// processor's IRQ line. CIA2 ($DD00) selects the VIC-II's bank with PA0/PA1,
// drives and reads the serial bus on PA3-PA7, serves the user port (printer
// strobe and data, RS232, the parallel cable to the drives) and drives NMI.
// Both let the VIC-II catch up before every access, so a register access
// sees the video chip's cycle stealing and the bus at its exact cycle.
//
// A key joins a port A line with a port B line, so a line driven low on
// either port pulls the other low: the Kernal's scan (rows out on A, columns
// in on B) and the reverse scan both work. A joystick pulls its port's lines
// low directly and thereby acts on the matrix like the CIA driving them.
// Not modelled: the extra keyboard rows of the C128 (the VIC-II register
// exists on that machine only).
// Reference: C64 Programmer's Reference Guide (memory map, CIA ports, user
// port and serial port pin-outs); C64 schematic (CIA wiring).
#pragma once

#include <cstdint>

#include "machine/cia.h"

// The machine's two chip records.
extern cia_chip machine_cia1;
extern cia_chip machine_cia2;

// The VIC-II bank last sent to the memory map (0-3; bank 0 after a reset).
extern int cia2_vbank;

// Fill the records (name, clock, flags, callbacks); before any settings.
void cia1_setup_context(void);
void cia2_setup_context(void);
// Alarms, interrupt sources "CIA1"/"CIA2", clock rebase; at machine start,
// after cia_timer_build_table, CIA1 first.
void cia1_init(void);
void cia2_init(void);

uint8_t cia1_read(uint16_t address);
void cia1_store(uint16_t address, uint8_t value);
uint8_t cia1_peek(uint16_t address);
uint8_t cia2_read(uint16_t address);
void cia2_store(uint16_t address, uint8_t value);
uint8_t cia2_peek(uint16_t address);

// CIA2's FLAG input: parallel cable handshake, RS232 start bit, printer busy.
void cia2_set_flag(void);
// A byte received by the user-port RS232.
void cia2_set_sdr(uint8_t value);
// The user-port printer's busy line; 0 is a falling edge on FLAG.
void cia2_userport_busy_set(int busy);
// Hands the user-port RS232 the machine's clock rate and CIA2's inputs.
void cia2_rsuser_setup(void);
// The VIC-II's extra keyboard-row register was written: nothing on a C64.
void cia1_set_extra_key_rows(uint8_t value);
