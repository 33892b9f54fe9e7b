// c64cia.h - the C64's two CIAs as the I/O area reaches them: CIA1 at $DC00
// (keyboard, joysticks, the timer interrupt), CIA2 at $DD00 (serial bus, VIC
// bank, user port, NMI).
//
// The CIA model is not built yet: until it is, both chips are register files
// whose ports read $FF (no key, no joystick, serial lines released), whose
// timers stand still and which raise no interrupt.
#pragma once

#include <cstdint>

uint8_t cia1_read(uint16_t address);
void cia1_store(uint16_t address, uint8_t value);
uint8_t cia1_peek(uint16_t address);
uint8_t cia2_read(uint16_t address);
void cia2_store(uint16_t address, uint8_t value);
uint8_t cia2_peek(uint16_t address);
