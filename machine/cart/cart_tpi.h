// cart_tpi.h - the IEEE-488 interface cartridge: a 6525 TPI in the I/O2
// page wired to the IEEE-488 bus, and its ROM switched in through EXROM.
//
// Port A carries the bus's control lines and the transceivers' direction
// bits (bit 0 device mode: the computer reads ATN instead of driving it;
// bit 1 talk enable: the computer drives the data lines, DAV and EOI and
// reads NRFD and NDAC, else the other way round; bits 3-7 ATN, DAV, EOI,
// NDAC, NRFD, all active low); port B the data byte; port C bit 3 asserts
// EXROM, mapping the cartridge's ROM at $8000. The computer is owner 2 on
// the bus lines (drive/ieee488.h). Before any line is read, and before ATN
// moves, the drive processors catch up with the machine clock, so both
// sides see the bus at the same cycle.
// Not modelled: the TPI's interrupt output (the cartridge does not wire it).
// Reference: Commodore IEEE-488 cartridge for the C64 (schematic); MOS 6525
// data sheet.
#pragma once

#include <cstdint>

#include "machine/tpi.h"

extern tpi_chip cart_tpi;
extern int cart_ieee_device_mode; // port A bit 0; 1 at start and after reset
extern int cart_ieee_talk_enable; // port A bit 1; 1 at start and after reset

// The TPI's record and callbacks (machine preparation).
void cart_tpi_setup_context(void);
// Its log (start-up, outside the tune player).
void cart_tpi_init(void);
// The I/O2 page while the IEEE-488 cartridge is attached.
void cart_tpi_store(uint16_t address, uint8_t value);
uint8_t cart_tpi_read(uint16_t address);

// Bit 0 serial bus, bit 1 IEEE-488 bus (only while the cartridge is on).
int machine_bus_capabilities(void);
