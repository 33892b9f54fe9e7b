// c64io.cpp - the I/O area $D000-$DFFF and the monitor's view of memory.

#include "machine/c64io.h"

#include <cstring>

#include "core/emuid.h"
#include "machine/c64.h"
#include "machine/c64cia.h"
#include "machine/c64mem.h"
#include "machine/cart/cartridge.h"
#include "machine/reu.h"
#include "machine/tfe/tfe.h"
#include "monitor/mon_hooks.h"
#include "sound/sid.h"
#include "video/vicii.h"

namespace {

// Offsets handed to emulator_id_read count from here: $DFA0 is 0 and $DFFF is $5F.
constexpr uint16_t EMUID_BASE = 0xdfa0;

const char *mem_bank_name_list[] = {"default", "cpu", "ram", "rom", "io", "cart", nullptr};
struct bank_name {
    const char *name;
    int bank;
};
// "default" and "ram" share one bank. A name added here must also go into mem_bank_name_list,
// which is a separate table.
constexpr bank_name bank_names[] = {
    {"default", MEM_BANK_RAM}, {"cpu", MEM_BANK_CPU}, {"ram", MEM_BANK_RAM},
    {"rom", MEM_BANK_ROM},     {"io", MEM_BANK_IO},   {"cart", MEM_BANK_CART},
};

bool mem_in_io_area(uint16_t address)
{
    return address >= 0xd000 && address < 0xe000;
}

// The ROM bank: the three ROM images where they sit, RAM elsewhere.
uint8_t mem_rom_bank_read(uint16_t address)
{
    // mem_rom_read tells the character ROM at $D000-$DFFF from the KERNAL at $E000-$FFFF. This
    // test has to match its ranges, because it returns 0 for an address without a ROM.
    if (address >= 0xd000 || (address >= 0xa000 && address < 0xc000))
        return mem_rom_read(address);
    return mem_main_ram[address];
}

void mem_rom_bank_write(uint16_t address, uint8_t value)
{
    // A store to a ROM address is dropped; the RAM beneath stays unchanged as well.
    if (address >= 0xd000 || (address >= 0xa000 && address < 0xc000))
        return;
    mem_main_ram[address] = value;
}

// The cartridge bank: the first 8 KB of the ROML and ROMH images.
uint8_t mem_cart_bank_read(uint16_t address)
{
    // Both images start at offset 0, hence the mask: $8123 and $A123 both become offset $0123.
    if (address >= 0x8000 && address < 0xa000)
        return cartridge_roml_image[address & 0x1fff];
    if (address >= 0xa000 && address < 0xc000)
        return cartridge_romh_image[address & 0x1fff];
    // With $8000-$BFFF handled above, this yields the character ROM and the KERNAL from $D000 up
    // and RAM for the rest.
    return mem_rom_bank_read(address);
}

} // namespace

uint8_t mem_io1_read(uint16_t address)
{
    // The first device that claims the address answers: the stereo SID window, then a cartridge,
    // then the TFE registers. A cartridge therefore hides the TFE from reads, while a store
    // reaches both.
    if (sid_stereo_window_contains(address))
        return sid_bus_read_stereo(address);
    if (cartridge_active_kind != -1)
        return cartridge_io1_read(address);
    if (tfe_enabled)
        return tfe_read(address & 0x0f);
    return vicii_bus_value();
}

// Every device on IO1 sees the store; none of them can keep it from the others.
void mem_io1_store(uint16_t address, uint8_t value)
{
    if (sid_stereo_window_contains(address))
        sid_bus_store_stereo(address, value);
    if (cartridge_active_kind != -1)
        cartridge_io1_store(address, value);
    if (tfe_enabled)
        tfe_store(address & 0x0f, value);
}

uint8_t mem_io2_read(uint16_t address)
{
    if (sid_stereo_window_contains(address))
        return sid_bus_read_stereo(address);
    if (cartridge_active_kind != -1)
        return cartridge_io2_read(address);
    // The identification registers answer only without a cartridge, and ahead of the RAM expansion
    // unit. That unit repeats its 16 registers through the page, so $DFA3 would otherwise be its
    // register 3.
    if (machine_emu_id && address >= EMUID_BASE)
        return emulator_id_read(address - EMUID_BASE);
    if (reu_enabled)
        return reu_read(address & 0x0f);
    return vicii_bus_value();
}

// A cartridge decides itself what of IO2 it passes to the RAM expansion
// unit; the identification registers are read-only.
void mem_io2_store(uint16_t address, uint8_t value)
{
    // Unlike the read, a store into the stereo window does not end here; it goes on to the
    // cartridge or the RAM expansion unit.
    if (sid_stereo_window_contains(address))
        sid_bus_store_stereo(address, value);
    if (cartridge_active_kind != -1)
        cartridge_io2_store(address, value);
    else if (reu_enabled)
        reu_store(address & 0x0f, value);
}

uint8_t mem_io_read(uint16_t address)
{
    if (!mem_in_io_area(address))
        return 0xff;
    // The high byte selects the chip, so $D41C gives $D4, the SID. The handlers get the full
    // address and reduce it themselves.
    switch (address >> 8) {
    case 0xd0: case 0xd1: case 0xd2: case 0xd3:
        return vicii_read_register(address);
    case 0xd4: case 0xd5: case 0xd6: case 0xd7:
        return sid_bus_read(address);
    case 0xd8: case 0xd9: case 0xda: case 0xdb:
        return mem_color_ram_read(address);
    case 0xdc:
        return cia1_read(address);
    case 0xdd:
        return cia2_read(address);
    case 0xde:
        return mem_io1_read(address);
    // The range test above leaves just page $DF for this branch.
    default:
        return mem_io2_read(address);
    }
}

// The VIC-II and the CIAs have reads without side effects; the SID and the
// expansion port are read as the processor reads them.
uint8_t mem_io_peek(uint16_t address)
{
    if (!mem_in_io_area(address))
        return 0xff;
    switch (address >> 8) {
    case 0xd0: case 0xd1: case 0xd2: case 0xd3:
        return vicii_peek_register(address);
    case 0xdc:
        return cia1_peek(address);
    case 0xdd:
        return cia2_peek(address);
    default:
        return mem_io_read(address);
    }
}

void mem_io_store(uint16_t address, uint8_t value)
{
    if (!mem_in_io_area(address))
        return;
    switch (address >> 8) {
    case 0xd0: case 0xd1: case 0xd2: case 0xd3:
        vicii_write_register(address, value);
        break;
    case 0xd4: case 0xd5: case 0xd6: case 0xd7:
        sid_bus_store(address, value);
        break;
    case 0xd8: case 0xd9: case 0xda: case 0xdb:
        mem_color_ram_store(address, value);
        break;
    case 0xdc:
        cia1_store(address, value);
        break;
    case 0xdd:
        cia2_store(address, value);
        break;
    case 0xde:
        mem_io1_store(address, value);
        break;
    default:
        mem_io2_store(address, value);
        break;
    }
}

const char **mem_bank_names(void)
{
    return mem_bank_name_list;
}

int mem_bank_from_name(const char *name)
{
    // A null name counts as unknown. Names are compared exactly, so "RAM" gives -1.
    if (name == nullptr)
        return -1;
    for (const bank_name &b : bank_names)
        if (strcmp(b.name, name) == 0)
            return b.bank;
    return -1;
}

uint8_t mem_bank_read(int bank, uint16_t address)
{
    switch (bank) {
    case MEM_BANK_CPU:
        return mem_cpu_read(address);
    case MEM_BANK_ROM:
        return mem_rom_bank_read(address);
    // Outside $D000-$DFFF this bank shows what the cartridge bank shows, so $8000 reads the ROML
    // image.
    case MEM_BANK_IO:
        if (mem_in_io_area(address))
            return mem_io_read(address);
        return mem_cart_bank_read(address);
    case MEM_BANK_CART:
        return mem_cart_bank_read(address);
    default:
        return mem_main_ram[address];
    }
}

// Side effects are avoided for the I/O area of the io bank alone. A peek through the cpu bank
// still runs the current read handlers, which for an I/O page are the real chip reads.
uint8_t mem_bank_peek(int bank, uint16_t address)
{
    if (bank == MEM_BANK_IO && mem_in_io_area(address))
        return mem_io_peek(address);
    return mem_bank_read(bank, address);
}

void mem_bank_write(int bank, uint16_t address, uint8_t value)
{
    switch (bank) {
    case MEM_BANK_CPU:
        mem_cpu_write(address, value);
        break;
    case MEM_BANK_ROM:
        mem_rom_bank_write(address, value);
        break;
    case MEM_BANK_IO:
        // Outside the I/O area the store follows the rules of the ROM bank: RAM changes, ROM
        // addresses do not.
        if (mem_in_io_area(address))
            mem_io_store(address, value);
        else
            mem_rom_bank_write(address, value);
        break;
    // The ram and cart banks and unknown numbers end here, so a write through the cart bank
    // changes main RAM and leaves the cartridge images alone.
    default:
        mem_main_ram[address] = value;
        break;
    }
}

// The optional devices are listed only while they are enabled, so the list describes the moment of
// the call and has to be fetched again after a device is switched.
mon_io_area *mem_io_register_list(void)
{
    mon_io_area *list = nullptr;
    list = mon_io_area_append(list, "VIC-II", 0xd000, 0xd02e);
    list = mon_io_area_append(list, "SID", 0xd400, 0xd41f);
    list = mon_io_area_append(list, "CIA1", 0xdc00, 0xdc0f);
    list = mon_io_area_append(list, "CIA2", 0xdd00, 0xdd0f);
    if (reu_enabled)
        list = mon_io_area_append(list, "REU", 0xdf00, 0xdf0f);
    if (tfe_enabled)
        list = mon_io_area_append(list, "TFE", 0xde00, 0xde0f);
    return list;
}

uint8_t mem_watch_read(uint16_t address)
{
    mon_watch_note_load(address, MON_MEMSPACE_COMPUTER);
    // The handler comes from the configuration's own table and not from mem_read_row: while
    // watching, that row points back to this function and the call would never end.
    return mem_read_tab[mem_config][address >> 8](address);
}

void mem_watch_store(uint16_t address, uint8_t value)
{
    mon_watch_note_store(address, MON_MEMSPACE_COMPUTER);
    // The store table also depends on the VIC-II bank. Looking it up at each store keeps the right
    // handler after a bank change, though mem_set_vbank leaves the watch row in place.
    mem_write_tab[mem_vbank][mem_config][address >> 8](address, value);
}

void mem_watch_switch(int on)
{
    mem_select_rows(on);
}
