// cartridge_standin.cpp - the inert expansion port, until the cartridge
// kinds exist (see cartridge.h).

#include "machine/cart/cartridge.h"

#include "machine/c64mem.h"
#include "video/vicii.h"

// Holds the port's shared bank numbers and memory images and answers the memory map without any
// cartridge logic. ROM reads index the images by bank, the I/O pages and open ultimax areas return
// the VIC-II's bus value, and stores are dropped. cartridge_init_config clears the banks and both
// lines before the map is recomputed.
int cartridge_active_kind = -1;
int cartridge_roml_bank = 0, cartridge_romh_bank = 0;

uint8_t cartridge_ram[0x8000];
uint8_t cartridge_roml_image[0x80000];
uint8_t cartridge_romh_image[0x20000];

uint8_t cartridge_roml_read(uint16_t address)
{
    // Bank 3 with address 0x8010 gives offset 0x6010. The bank is not masked, so it must stay
    // below 64.
    return cartridge_roml_image[cartridge_roml_bank * 0x2000 + (address & 0x1fff)];
}

void cartridge_roml_store(uint16_t address, uint8_t value)
{
}

uint8_t cartridge_romh_read(uint16_t address)
{
    // The smaller ROMH image limits the bank to 0 through 15.
    return cartridge_romh_image[cartridge_romh_bank * 0x2000 + (address & 0x1fff)];
}

uint8_t cartridge_ultimax_1000_read(uint16_t address)
{
    return vicii_bus_value();
}

void cartridge_ultimax_1000_store(uint16_t address, uint8_t value)
{
}

uint8_t cartridge_ultimax_a000_read(uint16_t address)
{
    return vicii_bus_value();
}

void cartridge_ultimax_a000_store(uint16_t address, uint8_t value)
{
}

uint8_t cartridge_ultimax_c000_read(uint16_t address)
{
    return vicii_bus_value();
}

void cartridge_ultimax_c000_store(uint16_t address, uint8_t value)
{
}

uint8_t cartridge_io1_read(uint16_t address)
{
    return vicii_bus_value();
}

void cartridge_io1_store(uint16_t address, uint8_t value)
{
}

uint8_t cartridge_io2_read(uint16_t address)
{
    return vicii_bus_value();
}

void cartridge_io2_store(uint16_t address, uint8_t value)
{
}

void cartridge_init_config(void)
{
    cartridge_roml_bank = 0;
    cartridge_romh_bank = 0;
    mem_exrom = 0;
    mem_game = 0;
    mem_update_config();
}

int cartridge_ultimax_phi1 = 0;

const uint8_t *cartridge_ultimax_phi1_romh(void)
{
    return cartridge_romh_image + cartridge_romh_bank * 0x2000;
}
