// drivemem.cpp - the drive processors' page tables: open bus, the monitor's
// watch wrappers, the families' parts of the map, and the I/O area lists.

#include "drive/drivemem.h"

#include "core/log.h"
#include "drive/drivecpu.h"
#include "machine/c64drivehooks.h"
#include "monitor/mon_hooks.h"

#include <cstring>

namespace {

// The watch tables report each access to the monitor, then serve it as the
// plain table does.
uint8_t drivemem_read_watch(drivecpu_state *cpu, uint16_t address)
{
    mon_watch_note_load(address, cpu->monspace);
    return cpu->read_table_plain[address >> 8](cpu, address);
}

void drivemem_store_watch(drivecpu_state *cpu, uint16_t address, uint8_t value)
{
    mon_watch_note_store(address, cpu->monspace);
    cpu->store_table_plain[address >> 8](cpu, address, value);
}

// The lowest address from which the processor fetches opcodes straight out
// of the ROM image; 0 for a type with no ROM start of its own.
int drivemem_rom_start_of(int type)
{
    switch (type) {
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1571:
    case DRIVE_TYPE_1581:
        return 0x8000;
    case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_1551:
    case DRIVE_TYPE_2031:
    case DRIVE_TYPE_1001:
    case DRIVE_TYPE_8050:
    case DRIVE_TYPE_8250:
        return 0xc000;
    case DRIVE_TYPE_3040:
    case DRIVE_TYPE_4040:
        return 0xd000;
    case DRIVE_TYPE_2040:
        return 0xe000;
    default:
        return -1;
    }
}

// A RAM expansion at or above the ROM start would be fetched from the ROM
// image while its data reads see the RAM: the ROM start moves above the
// highest expansion page.
void drivemem_raise_rom_start(drivecpu_state *cpu)
{
    drive_unit *drive = cpu->drive;
    for (unsigned page = drive->rom_start >> 8; page < 0x100; page++) {
        if (drivemem_page_is_ram_expansion(cpu, page))
            drive->rom_start = static_cast<uint16_t>((page + 1) << 8);
    }
}

} // namespace

uint8_t drivemem_read_open_bus(drivecpu_state *, uint16_t address)
{
    return static_cast<uint8_t>(address >> 8);
}

void drivemem_store_ignore(drivecpu_state *, uint16_t, uint8_t) {}

void drivemem_build_map(drivecpu_state *cpu, int type)
{
    // The monitor's watch switch stays as it was across a rebuild (a type
    // or expansion change), so that its watchpoints keep seeing accesses.
    bool watching = cpu->read_table[0] == drivemem_read_watch;
    for (int page = 0; page < DRIVE_PAGE_ENTRIES; page++) {
        cpu->read_table_watch[page] = drivemem_read_watch;
        cpu->store_table_watch[page] = drivemem_store_watch;
        cpu->read_table_plain[page] = drivemem_read_open_bus;
        cpu->store_table_plain[page] = drivemem_store_ignore;
    }
    // The families' maps set their own stack page; this one keeps a type
    // without a map from pushing through nothing.
    cpu->stack_page = cpu->ram + 0x100;
    machine_drives_map_memory(cpu, type);
    cpu->read_table_plain[DRIVE_PAGE_ENTRIES - 1] = cpu->read_table_plain[0];
    cpu->store_table_plain[DRIVE_PAGE_ENTRIES - 1] = cpu->store_table_plain[0];
    std::memcpy(cpu->read_table, watching ? cpu->read_table_watch : cpu->read_table_plain,
                sizeof cpu->read_table);
    std::memcpy(cpu->store_table, watching ? cpu->store_table_watch : cpu->store_table_plain,
                sizeof cpu->store_table);

    if (type == DRIVE_TYPE_NONE || cpu->drive == nullptr)
        return;
    int rom_start = drivemem_rom_start_of(type);
    if (rom_start < 0) {
        log_write_error(LOG_DEFAULT, "DRIVEMEM: Unknown drive type `%i'.", type);
        return;
    }
    cpu->drive->rom_start = static_cast<uint16_t>(rom_start);
    drivemem_raise_rom_start(cpu);
}

mon_io_area *drivemem_io_list(int type)
{
    mon_io_area *list = nullptr;
    switch (type) {
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_2031:
        list = mon_io_area_append(list, "VIA1", 0x1800, 0x180f);
        list = mon_io_area_append(list, "VIA2", 0x1c00, 0x1c0f);
        break;
    case DRIVE_TYPE_1571:
        list = mon_io_area_append(list, "VIA1", 0x1800, 0x180f);
        list = mon_io_area_append(list, "VIA2", 0x1c00, 0x1c0f);
        list = mon_io_area_append(list, "WD1770", 0x2000, 0x2003);
        list = mon_io_area_append(list, "CIA", 0x4000, 0x400f);
        break;
    case DRIVE_TYPE_1581:
        list = mon_io_area_append(list, "CIA", 0x4000, 0x400f);
        list = mon_io_area_append(list, "WD1770", 0x6000, 0x6003);
        break;
    case DRIVE_TYPE_1551:
        list = mon_io_area_append(list, "TPI", 0x4000, 0x4007);
        break;
    case DRIVE_TYPE_2040:
    case DRIVE_TYPE_3040:
    case DRIVE_TYPE_4040:
    case DRIVE_TYPE_1001:
    case DRIVE_TYPE_8050:
    case DRIVE_TYPE_8250:
        list = mon_io_area_append(list, "RIOT1", 0x0200, 0x021f);
        list = mon_io_area_append(list, "RIOT2", 0x0280, 0x029f);
        break;
    default:
        log_write_error(LOG_DEFAULT, "DRIVEMEM: Unknown drive type `%i'.", type);
        break;
    }
    return list;
}
