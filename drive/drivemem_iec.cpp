// drivemem_iec.cpp - the serial-bus family's part of the drive memory map:
// RAM and its mirrors, the two VIAs of the 1541 and 1571, the DOS ROM at
// $8000-$FFFF, the 1541's 8 KB RAM expansions, and the 1571's and 1581's
// CIA and WD1770.

#include "drive/drivemem.h"

#include "core/heap_string.h"
#include "drive/cia1571d.h"
#include "drive/cia1581d.h"
#include "drive/drivecpu.h"
#include "drive/iecdrive.h"
#include "drive/via1d1541.h"
#include "drive/via2d.h"
#include "drive/wd1770.h"

namespace {

// Gives the serial-bus drive types their memory map by writing page functions into the processor's
// plain tables. Mapping runs in layers, a later call replacing what an earlier one put on the same
// page, so the order of calls decides which chip or memory answers. Pages that no layer names keep
// their previous entry, which is open bus once drivemem_build_map has preset the tables.
constexpr unsigned DRIVEMEM_EXPANSION_SIZE = 0x2000;

uint8_t drivemem_read_zero_page(drivecpu_state *cpu, uint16_t address)
{
    return cpu->ram[address & 0xff];
}

void drivemem_store_zero_page(drivecpu_state *cpu, uint16_t address, uint8_t value)
{
    cpu->ram[address & 0xff] = value;
}

// The mask folds mirrors onto the same 2 KB: $0805 and $2005 both reach ram[0x005].
uint8_t drivemem_read_ram_2k(drivecpu_state *cpu, uint16_t address)
{
    return cpu->ram[address & 0x7ff];
}

void drivemem_store_ram_2k(drivecpu_state *cpu, uint16_t address, uint8_t value)
{
    cpu->ram[address & 0x7ff] = value;
}

uint8_t drivemem_read_ram_8k(drivecpu_state *cpu, uint16_t address)
{
    return cpu->ram[address & 0x1fff];
}

void drivemem_store_ram_8k(drivecpu_state *cpu, uint16_t address, uint8_t value)
{
    cpu->ram[address & 0x1fff] = value;
}

uint8_t drivemem_read_rom(drivecpu_state *cpu, uint16_t address)
{
    return cpu->drive->rom_image[address & 0x7fff];
}

// Expansion i covers $2000 x (i + 1) to that plus $1FFF.
uint8_t drivemem_read_ram_expansion(drivecpu_state *cpu, uint16_t address)
{
    // For $6123 the shift gives 3, so buffer 2 is read at offset $0123. An address below $2000
    // would index before the first buffer, so this belongs only on pages from 0x20 up.
    return cpu->drive->ram_expansion_buffer[(address >> 13) - 1][address & 0x1fff];
}

void drivemem_store_ram_expansion(drivecpu_state *cpu, uint16_t address, uint8_t value)
{
    cpu->drive->ram_expansion_buffer[(address >> 13) - 1][address & 0x1fff] = value;
}

// Both ends are inclusive. Only the plain tables change; the processor sees the result after
// drivemem_build_map copies them into the active ones.
void drivemem_map_pages(drivecpu_state *cpu, unsigned first, unsigned last, drive_read_fn read,
                        drive_store_fn store)
{
    for (unsigned page = first; page <= last; page++) {
        cpu->read_table_plain[page] = read;
        cpu->store_table_plain[page] = store;
    }
}

void drivemem_map_via_pages(drivecpu_state *cpu, unsigned base)
{
    drivemem_map_pages(cpu, base + 0x18, base + 0x1b, via1d1541_read, via1d1541_store);
    drivemem_map_pages(cpu, base + 0x1c, base + 0x1f, via2d_read, via2d_store);
}

// An expansion switched on gets its buffer the first time and keeps it (and
// what the drive stored in it) through later builds of the map.
void drivemem_map_ram_expansions(drivecpu_state *cpu)
{
    drive_unit *drive = cpu->drive;
    for (int i = 0; i < DRIVE_RAM_EXPANSIONS; i++) {
        // A switched-off expansion leaves the pages as mapped before and its buffer, if it has
        // one, allocated.
        if (!drive->ram_expansion[i])
            continue;
        if (drive->ram_expansion_buffer[i] == nullptr) {
            drive->ram_expansion_buffer[i] =
                static_cast<uint8_t *>(heap_alloc_zeroed(1, DRIVEMEM_EXPANSION_SIZE));
        }
        // Index 0 takes pages 0x20-0x3f, index 1 takes 0x40-0x5f.
        unsigned first = 0x20u * static_cast<unsigned>(i + 1);
        drivemem_map_pages(cpu, first, first + 0x1f, drivemem_read_ram_expansion,
                           drivemem_store_ram_expansion);
    }
}

// The 8 KB layout repeats four times below $8000; in each copy, pages 0x08-0x17 stay unmapped.
void drivemem_map_1541(drivecpu_state *cpu)
{
    for (unsigned base = 0; base < 0x80; base += 0x20) {
        drivemem_map_pages(cpu, base, base + 0x07, drivemem_read_ram_2k, drivemem_store_ram_2k);
        drivemem_map_via_pages(cpu, base);
    }
}

} // namespace

void iec_family_map_memory(drivecpu_state *cpu, int type)
{
    switch (type) {
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1541II:
        drivemem_map_1541(cpu);
        break;
    case DRIVE_TYPE_1571:
        drivemem_map_pages(cpu, 0x00, 0x0f, drivemem_read_ram_2k, drivemem_store_ram_2k);
        drivemem_map_via_pages(cpu, 0x00);
        drivemem_map_pages(cpu, 0x20, 0x2f, wd1770_read, wd1770_store);
        drivemem_map_pages(cpu, 0x40, 0x7f, cia1571d_read, cia1571d_store);
        break;
    case DRIVE_TYPE_1581:
        drivemem_map_pages(cpu, 0x00, 0x1f, drivemem_read_ram_8k, drivemem_store_ram_8k);
        drivemem_map_pages(cpu, 0x40, 0x5f, cia1581d_read, cia1581d_store);
        drivemem_map_pages(cpu, 0x60, 0x7f, wd1770_read, wd1770_store);
        break;
    // Other types leave with tables and stack page untouched.
    default:
        return;
    }
    drivemem_map_pages(cpu, 0x00, 0x00, drivemem_read_zero_page, drivemem_store_zero_page);
    drivemem_map_pages(cpu, 0x80, 0xff, drivemem_read_rom, drivemem_store_ignore);
    cpu->stack_page = cpu->ram + 0x100;
    // Comes last so that expansions replace the mirrors, and ROM where they overlap it.
    if ((type == DRIVE_TYPE_1541 || type == DRIVE_TYPE_1541II) && drive_started)
        drivemem_map_ram_expansions(cpu);
}

// Looks in the plain table because the active one may hold the monitor's watch functions instead.
int drivemem_page_is_ram_expansion(const drivecpu_state *cpu, unsigned page)
{
    return page < DRIVE_PAGE_ENTRIES && cpu->read_table_plain[page] == drivemem_read_ram_expansion;
}

void drivemem_free_ram_expansions(drive_unit *drive)
{
    // Iterating by reference lets the null reach the drive's own array, so the next map build
    // allocates a fresh zeroed buffer. The page tables are not changed here, so mapped expansion
    // pages must not be accessed before that.
    for (uint8_t *&buffer : drive->ram_expansion_buffer) {
        heap_free(buffer);
        buffer = nullptr;
    }
}
