// romtrap.cpp - ROM traps: the list, installing and removing the trap
// opcode, the dispatch from the processor loop and the VirtualDevices
// setting.

#include "core/romtrap.h"

#include "core/cmdline.h"
#include "core/heap_string.h"
#include "core/log.h"
#include "core/resources.h"

// Off until the factory value (on) is applied, so that applying it takes the
// off-to-on path and installs whatever traps are listed by then.
int rom_trap_virtual_devices = 0;

static log_id rom_trap_log = LOG_DEFAULT;

static rom_trap_ieee_hook rom_trap_ieee_traps = nullptr;

// The opcode that sends the processor into the trap dispatch: BRK.
constexpr uint8_t ROM_TRAP_OPCODE = 0x00;

// Newest first: a trap added later at the same address hides an older one.
struct rom_trap_entry {
    rom_trap_entry *next;
    const rom_trap *trap;
};
static rom_trap_entry *rom_trap_list = nullptr;

static const resource_declaration rom_trap_resources[] = {
    resource_int("VirtualDevices", 1, &rom_trap_virtual_devices, rom_trap_set_virtual_devices),
    resource_end(),
};

static const option_declaration rom_trap_options[] = {
    option_set("-virtualdev", "VirtualDevices", 1, "Enable general mechanisms for fast disk/tape emulation"),
    option_set("+virtualdev", "VirtualDevices", 0, "Disable general mechanisms for fast disk/tape emulation"),
    option_end(),
};

int rom_trap_register_resources(void)
{
    return resource_add_table(rom_trap_resources);
}

int rom_trap_register_options(void)
{
    return cmdline_add_table(rom_trap_options);
}

void rom_trap_setup(rom_trap_ieee_hook ieee_traps)
{
    rom_trap_log = log_register_name("Traps");
    rom_trap_ieee_traps = ieee_traps;
    // The setting was applied before the machine was known.
    if (rom_trap_ieee_traps != nullptr)
        rom_trap_ieee_traps(rom_trap_virtual_devices);
}

// The trap opcode goes in only over the three bytes the trap was written
// for: another Kernal revision, or a patched one, may have other code there.
static void rom_trap_install(const rom_trap *trap)
{
    for (int i = 0; i < 3; i++) {
        uint16_t address = static_cast<uint16_t>(trap->address + i);
        if (trap->read_fn(address) != trap->check_bytes[i]) {
            log_write_error(rom_trap_log, "Incorrect checkbyte for trap `%s'.  Not installed.",
                            trap->name);
            return;
        }
    }
    trap->store_fn(trap->address, ROM_TRAP_OPCODE);
}

static void rom_trap_uninstall(const rom_trap *trap)
{
    if (trap->read_fn(trap->address) != ROM_TRAP_OPCODE) {
        log_write_error(rom_trap_log, "No trap `%s' installed?", trap->name);
        return;
    }
    trap->store_fn(trap->address, trap->check_bytes[0]);
}

int rom_trap_add(const rom_trap *trap)
{
    rom_trap_entry *entry = static_cast<rom_trap_entry *>(heap_alloc(sizeof(rom_trap_entry)));
    entry->next = rom_trap_list;
    entry->trap = trap;
    rom_trap_list = entry;
    if (rom_trap_virtual_devices)
        rom_trap_install(trap);
    return 0;
}

// The entry that holds this very trap, else the first (newest) one at its
// address. Matching by address alone would let one owner's removal unlink
// another owner's trap at the same address and leave its own listed, to be
// dispatched after it freed it.
static rom_trap_entry **rom_trap_find_link(const rom_trap *trap)
{
    for (rom_trap_entry **link = &rom_trap_list; *link != nullptr; link = &(*link)->next) {
        if ((*link)->trap == trap)
            return link;
    }
    for (rom_trap_entry **link = &rom_trap_list; *link != nullptr; link = &(*link)->next) {
        if ((*link)->trap->address == trap->address)
            return link;
    }
    return nullptr;
}

int rom_trap_remove(const rom_trap *trap)
{
    rom_trap_entry **link = rom_trap_find_link(trap);
    if (link == nullptr) {
        log_write_error(rom_trap_log, "Trap `%s' not found.", trap->name);
        return -1;
    }
    rom_trap_entry *entry = *link;
    *link = entry->next;
    heap_free(entry);
    if (rom_trap_virtual_devices)
        rom_trap_uninstall(trap);
    return 0;
}

int rom_trap_dispatch(uint32_t *program_counter)
{
    uint16_t pc = static_cast<uint16_t>(*program_counter);
    for (const rom_trap_entry *entry = rom_trap_list; entry != nullptr; entry = entry->next) {
        const rom_trap *trap = entry->trap;
        if (trap->address != pc)
            continue;
        if (trap->trap_fn() != 0) {
            *program_counter = trap->resume_address;
            return 0;
        }
        return trap->check_bytes[0] | trap->check_bytes[1] << 8 | trap->check_bytes[2] << 16;
    }
    return -1;
}

int rom_trap_set_virtual_devices(int value, int param)
{
    if (!rom_trap_virtual_devices && value) {
        for (const rom_trap_entry *entry = rom_trap_list; entry != nullptr; entry = entry->next)
            rom_trap_install(entry->trap);
    } else if (rom_trap_virtual_devices && !value) {
        for (const rom_trap_entry *entry = rom_trap_list; entry != nullptr; entry = entry->next)
            rom_trap_uninstall(entry->trap);
    }
    rom_trap_virtual_devices = value;
    if (rom_trap_ieee_traps != nullptr)
        rom_trap_ieee_traps(value);
    return 0;
}

void rom_trap_free_all(void)
{
    while (rom_trap_list != nullptr) {
        rom_trap_entry *next = rom_trap_list->next;
        heap_free(rom_trap_list);
        rom_trap_list = next;
    }
}
