// cartridge.h - the expansion port's cartridge, as the memory map reaches it.
//
// The memory map asks the cartridge for the ROML ($8000-$9FFF), ROMH
// ($A000-$BFFF or $E000-$FFFF) and ultimax areas and for the IO1 and IO2
// pages, and tells it when it rebuilds its tables. The cartridge kinds and
// the CRT file reader are not built yet: until they are, no kind is ever
// active, and the handlers give what an inert port would: ROML and ROMH
// read bank 0 of their images, the ultimax-only areas and IO1/IO2 float to
// the VIC-II's bus value, and stores are ignored.
#pragma once

#include <cstdint>

// The kind whose handlers serve the port, -1 when none.
extern int cartridge_active_kind;
extern int cartridge_roml_bank, cartridge_romh_bank;

extern uint8_t cartridge_ram[0x8000];
extern uint8_t cartridge_roml_image[0x80000]; // 64 banks of 8 KB
extern uint8_t cartridge_romh_image[0x20000]; // 16 banks of 8 KB

uint8_t cartridge_roml_read(uint16_t address);
void cartridge_roml_store(uint16_t address, uint8_t value);
uint8_t cartridge_romh_read(uint16_t address);
uint8_t cartridge_ultimax_1000_read(uint16_t address);
void cartridge_ultimax_1000_store(uint16_t address, uint8_t value);
uint8_t cartridge_ultimax_a000_read(uint16_t address);
void cartridge_ultimax_a000_store(uint16_t address, uint8_t value);
uint8_t cartridge_ultimax_c000_read(uint16_t address);
void cartridge_ultimax_c000_store(uint16_t address, uint8_t value);
uint8_t cartridge_io1_read(uint16_t address);
void cartridge_io1_store(uint16_t address, uint8_t value);
uint8_t cartridge_io2_read(uint16_t address);
void cartridge_io2_store(uint16_t address, uint8_t value);

// The active kind's reset configuration, at the end of every table rebuild;
// with no kind the lines are released, banks 0, cartridge RAM off.
void cartridge_init_config(void);

// The VIC-II's view of the port in the first clock phase: 1 while the
// cartridge holds the ultimax configuration for the video chip's fetches,
// which then see ROMH at $3000-$3FFF of every bank.
extern int cartridge_ultimax_phi1;
// The ROMH bank the VIC-II sees in ultimax mode (8 KB).
const uint8_t *cartridge_ultimax_phi1_romh(void);
