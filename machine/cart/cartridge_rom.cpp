// cartridge_rom.cpp - the cartridges without a freeze button: the generic
// 8 KB, 16 KB and ultimax images and the bank-switching and
// self-disabling kinds. Everything they have lives in the port's banks,
// lines and images.

#include <cstring>

#include "machine/c64mem.h"
#include "machine/cart/cart_tpi.h"
#include "machine/cart/cartridge.h"
#include "machine/cart/cartridge_kinds.h"
#include "video/vicii.h"

namespace {

// Loads a cartridge dump into the shared ROML and ROMH images, sets the starting configuration,
// and then turns accesses to the two I/O pages and the ROM windows into bank or line changes. Each
// entry point takes the kind and switches on it; no state is kept here. Mappings change in two
// ways: through cartridge_config with one of the configuration numbers, or through the register
// helpers, which write the bank and line variables and then call mem_update_config. In those
// variables 1 means the line is asserted, so EXROM 1 with GAME 0 gives the 8 KB layout.
constexpr uint8_t CONFIG_8KB = 0, CONFIG_16KB = 1, CONFIG_OFF = 2, CONFIG_ULTIMAX = 3;

void rom_copy_roml(int bank, const uint8_t *from)
{
    memcpy(cartridge_roml_image + bank * 0x2000, from, 0x2000);
}

void rom_copy_romh(int bank, const uint8_t *from)
{
    memcpy(cartridge_romh_image + bank * 0x2000, from, 0x2000);
}

// The lines and banks straight from a register store: these kinds neither
// let the VIC-II catch up nor move its pointers.
void rom_set_lines(int exrom, int game, int bank)
{
    // Ocean's ROMH bank runs to 63: it reads the ROML image.
    cartridge_roml_bank = bank;
    cartridge_romh_bank = bank;
    mem_exrom = static_cast<uint8_t>(exrom);
    mem_game = static_cast<uint8_t>(game);
    // Takes no arguments, so both line variables must hold their new values before this call.
    mem_update_config();
    cartridge_ultimax_phi1 = 0;
    cartridge_ultimax_phi2 = 0;
}

void ocean_store(uint8_t value)
{
    // Six bits give banks 0 to 63, and 64 banks of 0x2000 bytes fill the 0x80000-byte ROML image
    // exactly.
    rom_set_lines(1, 1, value & 0x3f);
}

void funplay_store(uint8_t value)
{
    // Bits 2 to 5 move down to bits 0 to 3 and bit 0 is merged in: 0x39 gives 0x0e | 1, bank 15.
    rom_set_lines(1, 1, ((value >> 2) | (value & 1)) & 15);
}

void super_games_store(uint8_t value)
{
    int bank = value & 3;
    // Must be tested before bit 2, which 0x0c also has set. It releases both lines and turns the
    // cartridge off, while 0x04 selects 8 KB and 0x03 selects 16 KB with bank 3.
    if (value == 0x0c)
        rom_set_lines(0, 0, bank);
    else if (value & 4)
        rom_set_lines(1, 0, bank);
    else
        rom_set_lines(1, 1, bank);
}

void game_system_store(uint16_t address)
{
    // The bank comes from the address and the stored value plays no part: a store to 0xde05
    // selects bank 5. The ROMH bank and the ultimax flags are left as they were.
    cartridge_roml_bank = address & 0x3f;
    mem_game = 0;
    mem_exrom = 1;
    mem_update_config();
}

void magic_desk_store(uint8_t value)
{
    cartridge_roml_bank = value & 0x3f;
    mem_game = 0;
    // Bit 7 releases EXROM and GAME is already 0, so the ROM disappears: 0x85 picks bank 5 but
    // hides it, 0x05 shows it.
    mem_exrom = (value & 0x80) ? 0 : 1;
    mem_update_config();
}

int rom_first_config(int kind)
{
    switch (kind) {
    case CARTRIDGE_GENERIC_8KB: case CARTRIDGE_IEEE488: case CARTRIDGE_EPYX_FASTLOAD:
    case CARTRIDGE_REX: case CARTRIDGE_SUPER_GAMES: case CARTRIDGE_MAGIC_DESK:
        return CONFIG_8KB;
    case CARTRIDGE_ULTIMAX:
        return CONFIG_ULTIMAX;
    default:
        // Also catches Game System and Dinamic, which cartridge_rom_init_config puts into the 8 KB
        // layout instead.
        return CONFIG_16KB;
    }
}

} // namespace

int cartridge_rom_setup(int kind, const uint8_t *buffer)
{
    switch (kind) {
    case CARTRIDGE_GENERIC_8KB: case CARTRIDGE_REX: case CARTRIDGE_EPYX_FASTLOAD:
    case CARTRIDGE_IEEE488:
        rom_copy_roml(0, buffer);
        break;
    case CARTRIDGE_GENERIC_16KB: case CARTRIDGE_SIMONS_BASIC: case CARTRIDGE_WESTERMANN:
    case CARTRIDGE_WARPSPEED: case CARTRIDGE_ULTIMAX:
        rom_copy_roml(0, buffer);
        rom_copy_romh(0, buffer + 0x2000);
        break;
    case CARTRIDGE_OCEAN: case CARTRIDGE_FUNPLAY: case CARTRIDGE_GAME_SYSTEM:
    case CARTRIDGE_DINAMIC:
        // Copies the full image size whatever the length of the dump, so the buffer must hold at
        // least 0x80000 bytes. The ROMH copy starts at 0x20000, which is also where ROML bank 16
        // begins.
        memcpy(cartridge_roml_image, buffer, sizeof cartridge_roml_image);
        memcpy(cartridge_romh_image, buffer + 0x20000, sizeof cartridge_romh_image);
        break;
    case CARTRIDGE_MAGIC_DESK:
        memcpy(cartridge_roml_image, buffer, sizeof cartridge_roml_image);
        break;
    case CARTRIDGE_SUPER_GAMES:
        // The dump interleaves the halves of each 16 KB bank: bank 2 has its ROML half at 0x8000
        // and its ROMH half at 0xa000.
        for (int n = 0; n < 4; n++) {
            rom_copy_roml(n, buffer + n * 0x4000);
            rom_copy_romh(n, buffer + n * 0x4000 + 0x2000);
        }
        break;
    case CARTRIDGE_ZAXXON:
        rom_copy_roml(0, buffer);
        rom_copy_romh(0, buffer + 0x2000);
        // The second ROMH bank; cartridge_rom_roml_read chooses between the two.
        rom_copy_romh(1, buffer + 0x4000);
        break;
    default:
        // An unknown kind leaves before cartridge_config, so images and configuration stay
        // untouched.
        return -1;
    }
    cartridge_config(static_cast<uint8_t>(rom_first_config(kind)), 0);
    return 0;
}

void cartridge_rom_init_config(int kind)
{
    switch (kind) {
    case CARTRIDGE_GENERIC_8KB: case CARTRIDGE_IEEE488: case CARTRIDGE_EPYX_FASTLOAD:
    case CARTRIDGE_REX: case CARTRIDGE_SUPER_GAMES:
        cartridge_config(CONFIG_8KB, 0);
        break;
    case CARTRIDGE_GENERIC_16KB: case CARTRIDGE_SIMONS_BASIC: case CARTRIDGE_WESTERMANN:
    case CARTRIDGE_WARPSPEED: case CARTRIDGE_ZAXXON:
        cartridge_config(CONFIG_16KB, 0);
        break;
    case CARTRIDGE_ULTIMAX:
        cartridge_config(CONFIG_ULTIMAX, 0);
        break;
    case CARTRIDGE_OCEAN:
        cartridge_config(CONFIG_16KB, 0);
        // The register store follows cartridge_config so that its own bank and lines are the ones
        // left in force.
        ocean_store(0);
        break;
    case CARTRIDGE_FUNPLAY:
        cartridge_config(CONFIG_16KB, 0);
        funplay_store(0);
        break;
    case CARTRIDGE_GAME_SYSTEM:
        cartridge_config(CONFIG_8KB, 0);
        // The low six address bits of 0xde00 are zero, which selects bank 0.
        game_system_store(0xde00);
        break;
    case CARTRIDGE_DINAMIC:
        cartridge_config(CONFIG_8KB, 0);
        cartridge_roml_bank = 0;
        break;
    case CARTRIDGE_MAGIC_DESK:
        cartridge_config(CONFIG_8KB, 0);
        magic_desk_store(0);
        break;
    default:
        break;
    }
}

uint8_t cartridge_rom_io1_read(int kind, uint16_t address)
{
    switch (kind) {
    case CARTRIDGE_SIMONS_BASIC: case CARTRIDGE_GAME_SYSTEM:
        // The access itself is the switch: a read drops to 8 KB, and for Simons' Basic a store
        // brings back 16 KB.
        cartridge_config(CONFIG_8KB, 0);
        return vicii_bus_value();
    case CARTRIDGE_WARPSPEED:
        // The two I/O pages mirror the last two pages of the 8 KB ROM: 0xde10 reads offset 0x1e10,
        // and 0xdf10 reads 0x1f10.
        return cartridge_roml_image[0x1e00 + (address & 0xff)];
    case CARTRIDGE_DINAMIC:
        cartridge_roml_bank = address & 15;
        return vicii_bus_value();
    default:
        return vicii_bus_value();
    }
}

void cartridge_rom_io1_store(int kind, uint16_t address, uint8_t value)
{
    switch (kind) {
    case CARTRIDGE_SIMONS_BASIC: case CARTRIDGE_WARPSPEED:
        cartridge_config(CONFIG_16KB, 1);
        break;
    case CARTRIDGE_OCEAN:
        ocean_store(value);
        break;
    case CARTRIDGE_FUNPLAY:
        funplay_store(value);
        break;
    case CARTRIDGE_GAME_SYSTEM:
        game_system_store(address);
        break;
    case CARTRIDGE_MAGIC_DESK:
        magic_desk_store(value);
        break;
    default:
        break;
    }
}

uint8_t cartridge_rom_io2_read(int kind, uint16_t address)
{
    uint8_t lo = address & 0xff;
    switch (kind) {
    case CARTRIDGE_IEEE488:
        return cart_tpi_read(address);
    case CARTRIDGE_EPYX_FASTLOAD:
        if (lo == 0x18)
            cartridge_config(CONFIG_8KB, 0);
        else if (lo == 0x38)
            cartridge_config(CONFIG_OFF, 0);
        // The ROM byte is returned even when this same read has just switched the ROM window on or
        // off.
        return cartridge_roml_image[0x1f00 + lo];
    case CARTRIDGE_WESTERMANN:
        cartridge_config(CONFIG_8KB, 0);
        return vicii_bus_value();
    case CARTRIDGE_REX:
        // Offsets 0x00 to 0xbf switch the ROM off, 0xc0 to 0xff switch it on.
        cartridge_config(lo <= 0xbf ? CONFIG_OFF : CONFIG_8KB, 0);
        return 0;
    case CARTRIDGE_WARPSPEED:
        return cartridge_roml_image[0x1f00 + lo];
    default:
        return vicii_bus_value();
    }
}

void cartridge_rom_io2_store(int kind, uint16_t address, uint8_t value)
{
    switch (kind) {
    case CARTRIDGE_IEEE488:
        cart_tpi_store(address, value);
        break;
    case CARTRIDGE_SUPER_GAMES:
        super_games_store(value);
        break;
    case CARTRIDGE_WARPSPEED:
        cartridge_config(CONFIG_OFF, 1);
        break;
    default:
        break;
    }
}

uint8_t cartridge_rom_roml_read(int kind, uint16_t address)
{
    if (kind == CARTRIDGE_ZAXXON) {
        // Address bit 12 of a ROML read picks the ROMH bank: 0x8000 to 0x8fff selects bank 0,
        // 0x9000 to 0x9fff bank 1. ROML reads must therefore come through here, or ROMH shows a
        // stale bank.
        cartridge_romh_bank = (address >> 12) & 1;
        return cartridge_roml_image[(cartridge_roml_bank & 0x3f) * 0x2000 + (address & 0x1fff)];
    }
    return cartridge_default_roml_read(address);
}

uint8_t cartridge_rom_romh_read(int kind, uint16_t address)
{
    // The ROMH image has room for 16 banks, too few for a bank number up to 63.
    if (kind == CARTRIDGE_OCEAN)
        return cartridge_roml_image[(cartridge_romh_bank & 0x3f) * 0x2000 + (address & 0x1fff)];
    return cartridge_default_romh_read(address);
}
