// drivemem_ieee.cpp - the IEEE-488 family's part of the drive memory map:
// the 2031's RAM, VIA2 and ROM; the dual drives' and the 1001's RIOT RAM
// and RIOTs in the low pages, the shared RAM that the floppy controller
// works on, and their ROMs.
//
// The 2031's VIA1 (the IEEE-488 side) is not wired here yet: its pages
// read as open bus.

#include "drive/drivemem.h"

#include "drive/drivecpu.h"
#include "drive/riot.h"
#include "drive/via2d.h"

namespace {

uint8_t drivemem_read_ram_2k(drivecpu_state *cpu, uint16_t address)
{
    return cpu->ram[address & 0x7ff];
}

void drivemem_store_ram_2k(drivecpu_state *cpu, uint16_t address, uint8_t value)
{
    cpu->ram[address & 0x7ff] = value;
}

// The 256 bytes of the two RIOTs' RAM, at both pages of each group.
uint8_t drivemem_read_riot_ram(drivecpu_state *cpu, uint16_t address)
{
    return cpu->ram[address & 0xff];
}

void drivemem_store_riot_ram(drivecpu_state *cpu, uint16_t address, uint8_t value)
{
    cpu->ram[address & 0xff] = value;
}

riot_chip *drivemem_riot_at(drivecpu_state *cpu, uint16_t address)
{
    return (address & 0x80) ? &cpu->riot2 : &cpu->riot1;
}

uint8_t drivemem_read_riot(drivecpu_state *cpu, uint16_t address)
{
    return riot_read(drivemem_riot_at(cpu, address), address);
}

void drivemem_store_riot(drivecpu_state *cpu, uint16_t address, uint8_t value)
{
    riot_store(drivemem_riot_at(cpu, address), address, value);
}

// Each 4 KB block of $1000-$4FFF holds one 1 KB block of the shared RAM
// four times; $5000-$50FF reaches its last page.
unsigned drivemem_shared_index(uint16_t address)
{
    return ((static_cast<unsigned>(address >> 2) & 0x1c00) | (address & 0x3ff)) - 0x300;
}

uint8_t drivemem_read_shared(drivecpu_state *cpu, uint16_t address)
{
    return cpu->ram[drivemem_shared_index(address)];
}

void drivemem_store_shared(drivecpu_state *cpu, uint16_t address, uint8_t value)
{
    cpu->ram[drivemem_shared_index(address)] = value;
}

uint8_t drivemem_read_rom(drivecpu_state *cpu, uint16_t address)
{
    return cpu->drive->rom_image[address & 0x7fff];
}

void drivemem_map_pages(drivecpu_state *cpu, unsigned first, unsigned last, drive_read_fn read,
                        drive_store_fn store)
{
    for (unsigned page = first; page <= last; page++) {
        cpu->read_table_plain[page] = read;
        cpu->store_table_plain[page] = store;
    }
}

void drivemem_map_2031(drivecpu_state *cpu)
{
    for (unsigned base = 0; base < 0x80; base += 0x20)
        drivemem_map_pages(cpu, base, base + 0x07, drivemem_read_ram_2k, drivemem_store_ram_2k);
    drivemem_map_pages(cpu, 0x1c, 0x1f, via2d_read, via2d_store);
    cpu->stack_page = cpu->ram + 0x100;
}

void drivemem_map_dual(drivecpu_state *cpu)
{
    for (unsigned group = 0; group < 0x10; group += 4) {
        drivemem_map_pages(cpu, group, group + 1, drivemem_read_riot_ram, drivemem_store_riot_ram);
        drivemem_map_pages(cpu, group + 2, group + 3, drivemem_read_riot, drivemem_store_riot);
    }
    drivemem_map_pages(cpu, 0x10, 0x50, drivemem_read_shared, drivemem_store_shared);
    // The RIOT RAM is both the zero page and the stack page.
    cpu->stack_page = cpu->ram;
}

} // namespace

void ieee_family_map_memory(drivecpu_state *cpu, int type)
{
    unsigned rom_first;
    switch (type) {
    case DRIVE_TYPE_2031:
        drivemem_map_2031(cpu);
        rom_first = 0xc0;
        break;
    case DRIVE_TYPE_1001:
    case DRIVE_TYPE_8050:
    case DRIVE_TYPE_8250:
        drivemem_map_dual(cpu);
        rom_first = 0xc0;
        break;
    case DRIVE_TYPE_3040:
    case DRIVE_TYPE_4040:
        drivemem_map_dual(cpu);
        rom_first = 0xd0;
        break;
    case DRIVE_TYPE_2040:
        drivemem_map_dual(cpu);
        rom_first = 0xe0;
        break;
    default:
        return;
    }
    drivemem_map_pages(cpu, rom_first, 0xff, drivemem_read_rom, drivemem_store_ignore);
}
