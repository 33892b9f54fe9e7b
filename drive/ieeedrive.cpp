// ieeedrive.cpp - the IEEE-488 drive family's ROM settings, options and
// its record for the machine's drive hooks.

#include "drive/ieeedrive.h"

#include <cstring>

#include "core/cmdline.h"
#include "core/heap_string.h"
#include "core/resources.h"
#include "drive/drive.h"
#include "drive/driverom.h"
#include "machine/c64drivehooks.h"

char *ieee_family_dos_names[IEEE_ROM_MODELS] = {nullptr, nullptr, nullptr, nullptr, nullptr};

namespace {

int (*const ieee_rom_loaders[IEEE_ROM_MODELS])(void) = {
    ieee_family_load_rom_2031, ieee_family_load_rom_2040, ieee_family_load_rom_3040,
    ieee_family_load_rom_4040, ieee_family_load_rom_1001,
};

// As the serial-bus family's: the same name loads nothing again.
int ieee_set_dos_name(const char *name, int model)
{
    const char *current = ieee_family_dos_names[model];
    if (current != nullptr && name != nullptr && std::strcmp(current, name) == 0)
        return 0;
    string_assign(&ieee_family_dos_names[model], name != nullptr ? name : "");
    return ieee_rom_loaders[model]();
}

const resource_declaration ieee_family_resources[] = {
    resource_string("DosName2031", "dos2031", &ieee_family_dos_names[IEEE_ROM_2031], ieee_set_dos_name,
                    IEEE_ROM_2031),
    resource_string("DosName2040", "dos2040", &ieee_family_dos_names[IEEE_ROM_2040], ieee_set_dos_name,
                    IEEE_ROM_2040),
    resource_string("DosName3040", "dos3040", &ieee_family_dos_names[IEEE_ROM_3040], ieee_set_dos_name,
                    IEEE_ROM_3040),
    resource_string("DosName4040", "dos4040", &ieee_family_dos_names[IEEE_ROM_4040], ieee_set_dos_name,
                    IEEE_ROM_4040),
    resource_string("DosName1001", "dos1001", &ieee_family_dos_names[IEEE_ROM_1001], ieee_set_dos_name,
                    IEEE_ROM_1001),
    resource_end(),
};

const option_declaration ieee_family_options[] = {
    option_set_arg("-dos2031", "DosName2031", "<name>", "Specify name of 2031 DOS ROM image"),
    option_set_arg("-dos2040", "DosName2040", "<name>", "Specify name of 2040 DOS ROM image"),
    option_set_arg("-dos3040", "DosName3040", "<name>", "Specify name of 3040 DOS ROM image"),
    option_set_arg("-dos4040", "DosName4040", "<name>", "Specify name of 4040 DOS ROM image"),
    option_set_arg("-dos1001", "DosName1001", "<name>", "Specify name of 1001/8050/8250 DOS ROM image"),
    option_end(),
};

void ieee_family_check_rom_sum(drive_unit *)
{
    // The IEEE-488 drives' images are taken as they are.
}

} // namespace

const machine_drive_family ieee_drive_family = {
    .name = "IEEE",
    .register_resources = ieee_family_register_resources,
    .free_resources = ieee_family_free_resources,
    .register_options = ieee_family_register_options,
    .init_chips = nullptr, // the drives' chips come with the family's hardware
    .reset_chips = nullptr,
    .map_memory = nullptr,
    .setup_chip_contexts = nullptr,
    .frame_work = nullptr,
    .run_1581_jobs = nullptr,
    .load_roms = ieee_family_load_roms,
    .copy_rom = ieee_family_install_rom,
    .rom_available = ieee_family_rom_available,
    .check_rom_sum = ieee_family_check_rom_sum,
    .read_chip_modules = nullptr,
    .write_chip_modules = nullptr,
    .attach_image = nullptr,
    .detach_image = nullptr,
    .rom_byte = ieee_family_rom_byte,
};

int ieee_family_register_resources(void)
{
    return resource_add_table(ieee_family_resources);
}

void ieee_family_free_resources(void)
{
    for (char *&name : ieee_family_dos_names) {
        heap_free(name);
        name = nullptr;
    }
}

int ieee_family_register_options(void)
{
    return cmdline_add_table(ieee_family_options);
}
