// c64.cpp - the C64 as a whole: settings, options, set-up.

#include "machine/c64.h"

#include "core/cmdline.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/romtrap.h"
#include "machine/c64rom.h"
#include "machine/cart/cartridge.h"
#include "video/vicii.h"

int machine_emu_id = 0;
char *machine_kernal_rev = nullptr;

static char *machine_chargen_name = nullptr;
static char *machine_kernal_name = nullptr;
static char *machine_basic_name = nullptr;
static log_id machine_log = LOG_SILENT;

// A ROM name change reloads the image only once the machine has loaded its
// ROMs: before that, the first load picks the final names up.
static int machine_set_rom_name(char **slot, const char *name, int (*load)(const char *))
{
    if (string_assign(slot, name) < 0)
        return 0;
    if (!mem_roms_loaded())
        return 0;
    return load(*slot);
}

static int machine_set_chargen_name(const char *name, int param)
{
    return machine_set_rom_name(&machine_chargen_name, name, mem_load_chargen);
}

static int machine_set_kernal_name(const char *name, int param)
{
    return machine_set_rom_name(&machine_kernal_name, name, mem_load_kernal);
}

static int machine_set_basic_name(const char *name, int param)
{
    return machine_set_rom_name(&machine_basic_name, name, mem_load_basic);
}

// The identification registers share IO2 with the cartridge, which answers
// first; switching them on under a cartridge would show nothing.
static int machine_set_emu_id(int value, int param)
{
    if (value != 0 && cartridge_active_kind != -1)
        return -1;
    machine_emu_id = value != 0;
    return 0;
}

static int machine_set_kernal_rev(const char *revision, int param)
{
    string_assign(&machine_kernal_rev, revision);
    return 0;
}

static const resource_declaration machine_resources[] = {
    resource_string("ChargenName", "chargen", &machine_chargen_name, machine_set_chargen_name),
    resource_string("KernalName", "kernal", &machine_kernal_name, machine_set_kernal_name),
    resource_string("BasicName", "basic", &machine_basic_name, machine_set_basic_name),
    resource_int("EmuID", 0, &machine_emu_id, machine_set_emu_id),
    resource_string("KernalRev", "", &machine_kernal_rev, machine_set_kernal_rev),
    resource_end(),
};

static const option_declaration machine_options[] = {
    option_set_arg("-kernal", "KernalName", "<name>", "Specify name of Kernal ROM image"),
    option_set_arg("-basic", "BasicName", "<name>", "Specify name of BASIC ROM image"),
    option_set_arg("-chargen", "ChargenName", "<name>",
                   "Specify name of character generator ROM image"),
    option_set("-emuid", "EmuID", 1, "Enable emulator identification"),
    option_set("+emuid", "EmuID", 0, "Disable emulator identification"),
    option_set_arg("-kernalrev", "KernalRev", "<revision>",
                   "Patch the Kernal ROM to the specified <revision>"),
    option_end(),
};

int machine_register_resources(void)
{
    // The components of the machine in their fixed order; the others join
    // it as they are built.
    if (rom_trap_register_resources() < 0)
        return -1;
    return resource_add_table(machine_resources);
}

int machine_register_options(void)
{
    if (rom_trap_register_options() < 0)
        return -1;
    return cmdline_add_table(machine_options);
}

void machine_free_resources(void)
{
    char **strings[] = {&machine_chargen_name, &machine_basic_name, &machine_kernal_name,
                        &machine_kernal_rev};
    for (char **s : strings) {
        heap_free(*s);
        *s = nullptr;
    }
}

int machine_setup(void)
{
    machine_log = log_register_name("C64");
    if (mem_load_roms() < 0)
        return -1;
    rom_trap_setup();
    return 0;
}

void machine_catch_up_video(int32_t pending_write_cycles)
{
    vicii_run_pending_events(pending_write_cycles);
}
