// cartridge_kinds.h - the cartridge kinds' handlers, as the port's
// dispatch reaches them (cartridge_port.cpp switches on the active kind).
//
// ROM cartridges (cartridge_rom.cpp): the generic 8 KB, 16 KB and ultimax
// images and the bank-switching and self-disabling kinds. Freezers
// (cartridge_freezer.cpp): the kinds with a freeze button, and the Expert.
// A set-up places the work buffer in the images and takes the first
// configuration; 0, or -1 for a kind it does not know.
#pragma once

#include <cstdint>

int cartridge_rom_setup(int kind, const uint8_t *buffer);
void cartridge_rom_init_config(int kind);
uint8_t cartridge_rom_io1_read(int kind, uint16_t address);
void cartridge_rom_io1_store(int kind, uint16_t address, uint8_t value);
uint8_t cartridge_rom_io2_read(int kind, uint16_t address);
void cartridge_rom_io2_store(int kind, uint16_t address, uint8_t value);
uint8_t cartridge_rom_romh_read(int kind, uint16_t address);
uint8_t cartridge_rom_roml_read(int kind, uint16_t address);

int cartridge_freezer_setup(int kind, const uint8_t *buffer);
void cartridge_freezer_init_config(int kind);
void cartridge_freezer_reset(int kind);
// The configuration 3 cycles after a freeze press.
void cartridge_freezer_freeze(int kind);
// 1 when the button reaches the kind now.
int cartridge_freezer_can_freeze(int kind);
uint8_t cartridge_freezer_io1_read(int kind, uint16_t address);
void cartridge_freezer_io1_store(int kind, uint16_t address, uint8_t value);
uint8_t cartridge_freezer_io2_read(int kind, uint16_t address);
void cartridge_freezer_io2_store(int kind, uint16_t address, uint8_t value);
uint8_t cartridge_freezer_roml_read(int kind, uint16_t address);
void cartridge_freezer_roml_store(int kind, uint16_t address, uint8_t value);
uint8_t cartridge_freezer_romh_read(int kind, uint16_t address);
uint8_t cartridge_freezer_ultimax_a000_read(int kind, uint16_t address);
void cartridge_freezer_ultimax_a000_store(int kind, uint16_t address, uint8_t value);
// The Expert's switch moved while it is attached.
void cartridge_expert_mode_changed(int mode);
// The Expert's processor hooks go with it.
void cartridge_expert_detach(void);

// The IDE64's settings: the hard-disk image's name, and the clock chip's
// RAM as the setting's own 64 characters, which the chip writes in place.
const char *cartridge_ide64_image_name(void);
char *cartridge_ide64_config_text(void);

// The default reads: the current bank of the ROML or ROMH image, with the
// cartridge RAM over ROML while it is enabled.
uint8_t cartridge_default_roml_read(uint16_t address);
uint8_t cartridge_default_romh_read(uint16_t address);
