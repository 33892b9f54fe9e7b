// ide64.h - the IDE64 interface: a 64 KB ROM in four 16 KB banks, 32 KB of
// RAM, an ATA task file on a host hard-disk image and a serial clock chip
// whose 32 RAM bytes live in the IDE64Config setting. Its registers lie in
// I/O1; the port reaches its ROM and RAM through the handlers below.
#pragma once

#include <cstdint>

// The ROM from name into buffer (64 KB), then the hard disk the IDE64Image
// setting names; only a failing ROM fails the attach.
int ide64_attach(const char *name, uint8_t *buffer);
void ide64_setup(const uint8_t *buffer);
// The reset configuration, at every rebuild of the memory map's tables.
void ide64_reset(void);
void ide64_close_image(void);

uint8_t ide64_io1_read(uint16_t address);
void ide64_io1_store(uint16_t address, uint8_t value);
uint8_t ide64_roml_read(uint16_t address);
uint8_t ide64_romh_read(uint16_t address);
uint8_t ide64_ram_read(uint16_t address);
void ide64_ram_store(uint16_t address, uint8_t value);
// Where the ultimax ROMH window ($E000-$FFFF) starts in the ROMH image.
int ide64_rom_bank_offset(void);

// For the tests: the ATA registers as the task file holds them.
struct ide64_registers {
    uint8_t error, sector_count, sector, cylinder_low, cylinder_high, device_head, status, command;
    int buffer_pos;
    int image_open;
};
ide64_registers ide64_peek_registers(void);
