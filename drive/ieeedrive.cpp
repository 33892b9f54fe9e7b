// ieeedrive.cpp - the IEEE-488 drive family's dispatch, settings, DOS ROMs
// and memory map (see ieeedrive.h).

#include "drive/ieeedrive.h"

#include <cstring>

#include "core/cmdline.h"
#include "core/heap_string.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/sysfile.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "drive/driverom.h"
#include "drive/fdc.h"
#include "drive/ieee488.h"
#include "drive/ieeechips.h"
#include "drive/via2d.h"
#include "machine/c64drivehooks.h"

namespace {

// LOG_SILENT doubles as the mark that the log has not been registered yet; see
// ieee_family_rom_open_log.
log_id ieee_rom_log = LOG_SILENT;

// One loaded DOS image per model; the 1001's serves the 8050 and 8250.
struct ieee_rom_model {
    int type;
    const char *setting;
    const char *factory;
    const char *option;
    const char *help;
    const char *missing;
    uint32_t size;  // exact file size
    uint16_t start; // where the image sits in the unit's address space
    // A heap string owned by the setting and released in ieee_family_free_resources.
    char *name;     // the setting's value
    uint8_t image[0x4000];
    // Set by the first successful load. A later failed load leaves both this flag and the earlier
    // image as they were; only ieee_family_forget_roms clears it.
    int loaded;
};

// These values index ieee_roms and are passed to the setting callback, so their order must match
// the table's rows.
enum { ROM_2031, ROM_2040, ROM_3040, ROM_4040, ROM_1001, IEEE_ROM_MODELS };

// In every row start plus size is $10000, so each image ends at the top of the address space,
// where the processor fetches its vectors. ieee_family_rom_byte relies on this and checks only the
// lower bound.
ieee_rom_model ieee_roms[IEEE_ROM_MODELS] = {
    {DRIVE_TYPE_2031, "DosName2031", "dos2031", "-dos2031", "Specify name of 2031 DOS ROM image",
     "2031 ROM image not found.  Hardware-level 2031 emulation is not available.", 0x4000, 0xc000,
     nullptr, {}, 0},
    {DRIVE_TYPE_2040, "DosName2040", "dos2040", "-dos2040", "Specify name of 2040 DOS ROM image",
     "2040 ROM image not found.  Hardware-level 2040 emulation is not available.", 0x2000, 0xe000,
     nullptr, {}, 0},
    {DRIVE_TYPE_3040, "DosName3040", "dos3040", "-dos3040", "Specify name of 3040 DOS ROM image",
     "3040 ROM image not found.  Hardware-level 3040 emulation is not available.", 0x3000, 0xd000,
     nullptr, {}, 0},
    {DRIVE_TYPE_4040, "DosName4040", "dos4040", "-dos4040", "Specify name of 4040 DOS ROM image",
     "4040 ROM image not found.  Hardware-level 4040 emulation is not available.", 0x3000, 0xd000,
     nullptr, {}, 0},
    {DRIVE_TYPE_1001, "DosName1001", "dos1001", "-dos1001",
     "Specify name of 1001/8050/8250 DOS ROM image",
     "1001 ROM image not found.  Hardware-level 1001/8050/8250 emulation is not available.",
     0x4000, 0xc000, nullptr, {}, 0},
};

// The model whose image a drive type runs, or none.
ieee_rom_model *ieee_rom_of_type(int type)
{
    // These two types share the 1001's row. Without this mapping they would find no model and not
    // count as part of the family.
    if (type == DRIVE_TYPE_8050 || type == DRIVE_TYPE_8250)
        type = DRIVE_TYPE_1001;
    for (ieee_rom_model &model : ieee_roms)
        if (model.type == type)
            return &model;
    return nullptr;
}

bool ieee_type_has_riots(int type)
{
    return type == DRIVE_TYPE_1001 || drive_type_is_dual(type);
}

// A type belongs to the family exactly when some model supplies its ROM.
bool ieee_type_is_family(int type)
{
    return ieee_rom_of_type(type) != nullptr;
}

int ieee_load_model(int index)
{
    ieee_rom_model &model = ieee_roms[index];
    // While loading is switched off this reports success, so a setting can take its file name
    // without touching the file.
    if (!driverom_loading_enabled)
        return 0;
    // The file is read into a local buffer first, so a missing or wrongly sized file cannot damage
    // an image that is already loaded.
    uint8_t buffer[sizeof model.image];
    // Giving the size as both minimum and maximum accepts only files of exactly that length.
    if (system_file_load_rom(model.name, buffer, model.size, model.size) < 0) {
        log_write_error(ieee_rom_log, "%s", model.missing);
        return -1;
    }
    memcpy(model.image, buffer, model.size);
    model.loaded = 1;
    // Units already running hold their own copy of the ROM, so a new image has to be copied out to
    // them. ieee_family_copy_rom matches the exact type, hence the separate calls for the 8050 and
    // 8250.
    if (drive_started) {
        ieee_family_copy_rom(model.size, model.type);
        if (model.type == DRIVE_TYPE_1001) {
            ieee_family_copy_rom(model.size, DRIVE_TYPE_8050);
            ieee_family_copy_rom(model.size, DRIVE_TYPE_8250);
        }
    }
    return 0;
}

int ieee_set_rom_name(const char *name, int index)
{
    // A negative result from string_assign ends the change here with success and without loading
    // the image again.
    if (string_assign(&ieee_roms[index].name, name) < 0)
        return 0;
    return ieee_load_model(index);
}

// The last argument of each row is the model index that ieee_set_rom_name receives, which lets one
// setter serve all five settings.
const resource_declaration ieee_resources[] = {
    resource_string("DosName2031", "dos2031", &ieee_roms[ROM_2031].name, ieee_set_rom_name, ROM_2031),
    resource_string("DosName2040", "dos2040", &ieee_roms[ROM_2040].name, ieee_set_rom_name, ROM_2040),
    resource_string("DosName3040", "dos3040", &ieee_roms[ROM_3040].name, ieee_set_rom_name, ROM_3040),
    resource_string("DosName4040", "dos4040", &ieee_roms[ROM_4040].name, ieee_set_rom_name, ROM_4040),
    resource_string("DosName1001", "dos1001", &ieee_roms[ROM_1001].name, ieee_set_rom_name, ROM_1001),
    resource_end(),
};

const option_declaration ieee_options[] = {
    option_set_arg("-dos2031", "DosName2031", "<name>", "Specify name of 2031 DOS ROM image"),
    option_set_arg("-dos2040", "DosName2040", "<name>", "Specify name of 2040 DOS ROM image"),
    option_set_arg("-dos3040", "DosName3040", "<name>", "Specify name of 3040 DOS ROM image"),
    option_set_arg("-dos4040", "DosName4040", "<name>", "Specify name of 4040 DOS ROM image"),
    option_set_arg("-dos1001", "DosName1001", "<name>", "Specify name of 1001/8050/8250 DOS ROM image"),
    option_end(),
};

// ---- the drive side's line drivers -----------------------------------------

template <int Owner> void ieee_line_eoi(int level)
{
    // Asserting passes the owner's bit, releasing passes the bits to keep. For unit 8 that is $04
    // to assert and $FB to release, so another owner holding the line keeps it asserted. The other
    // three lines work the same way.
    level ? set_eoi(Owner) : clr_eoi(static_cast<uint8_t>(~Owner));
}
template <int Owner> void ieee_line_dav(int level)
{
    level ? set_dav(Owner) : clr_dav(static_cast<uint8_t>(~Owner));
}
template <int Owner> void ieee_line_ndac(int level)
{
    level ? set_ndac(Owner) : clr_ndac(static_cast<uint8_t>(~Owner));
}
template <int Owner> void ieee_line_nrfd(int level)
{
    level ? set_nrfd(Owner) : clr_nrfd(static_cast<uint8_t>(~Owner));
}

// The hooks are plain function pointers that take only a level, so the owner bit is built into
// each instance as a template argument.
template <int Owner> void ieee_install_hooks(drive_bus_hooks &hooks)
{
    hooks.ieee_line_hooks[IEEE_HOOK_EOI] = ieee_line_eoi<Owner>;
    hooks.ieee_line_hooks[IEEE_HOOK_DAV] = ieee_line_dav<Owner>;
    hooks.ieee_line_hooks[IEEE_HOOK_NDAC] = ieee_line_ndac<Owner>;
    hooks.ieee_line_hooks[IEEE_HOOK_NRFD] = ieee_line_nrfd<Owner>;
}

// ---- memory map --------------------------------------------------------------

uint8_t ieee_read_ram_2k(drivecpu_state *cpu, uint16_t address)
{
    // Only the low 11 address bits count, so $0005, $2005 and $4005 reach the same byte.
    return cpu->ram[address & 0x7ff];
}

void ieee_store_ram_2k(drivecpu_state *cpu, uint16_t address, uint8_t value)
{
    cpu->ram[address & 0x7ff] = value;
}

uint8_t ieee_read_ram_256(drivecpu_state *cpu, uint16_t address)
{
    return cpu->ram[address & 0xff];
}

void ieee_store_ram_256(drivecpu_state *cpu, uint16_t address, uint8_t value)
{
    cpu->ram[address & 0xff] = value;
}

// Each 4 KB block $1000-$4FFF holds one 1 KB block four times (RAM bytes
// $100-$10FF); $5000-$50FF reaches RAM bytes $1100-$11FF.
inline unsigned ieee_shared_index(uint16_t address)
{
    // Address bits 12 to 14 pick the block, bits 0 to 9 the byte, and bits 10 and 11 are dropped,
    // which gives the four copies. $1000 and $1400 both give $100, $2000 gives $500, $4FFF gives
    // $10FF and $5000 gives $1100. Subtracting $300 places the first block right behind the 256
    // bytes of the RIOT pages.
    return (((address >> 2) & 0x1c00) | (address & 0x3ff)) - 0x300;
}

uint8_t ieee_read_shared(drivecpu_state *cpu, uint16_t address)
{
    return cpu->ram[ieee_shared_index(address)];
}

void ieee_store_shared(drivecpu_state *cpu, uint16_t address, uint8_t value)
{
    cpu->ram[ieee_shared_index(address)] = value;
}

uint8_t ieee_read_rom(drivecpu_state *cpu, uint16_t address)
{
    // rom_image covers $8000 to $FFFF, so address $E000 is byte $6000, the same offset
    // ieee_family_install_rom copies to.
    return cpu->drive->rom_image[address & 0x7fff];
}

// Both page numbers are inclusive.
void ieee_map(drivecpu_state *cpu, int first, int last, drive_read_fn read, drive_store_fn store)
{
    for (int page = first; page <= last; page++) {
        cpu->read_table_plain[page] = read;
        cpu->store_table_plain[page] = store;
    }
}

void ieee_map_2031(drivecpu_state *cpu)
{
    // The 2 KB of RAM shows up at $0000, $2000, $4000 and $6000, but the two VIAs are mapped only
    // once, in the pages below $2000.
    for (int base : {0x00, 0x20, 0x40, 0x60})
        ieee_map(cpu, base, base + 7, ieee_read_ram_2k, ieee_store_ram_2k);
    ieee_map(cpu, 0x18, 0x1b, via1d2031_read, via1d2031_store);
    ieee_map(cpu, 0x1c, 0x1f, via2d_read, via2d_store);
    // RAM is linear here, so the stack has its own page behind the zero page, unlike on the RIOT
    // drives.
    cpu->stack_page = cpu->ram + 0x100;
}

void ieee_map_riot_drive(drivecpu_state *cpu)
{
    // The first 4 KB repeats every four pages: two pages that both show the same 256 bytes of RAM,
    // then two pages of RIOT registers.
    for (int group = 0x00; group < 0x10; group += 4) {
        ieee_map(cpu, group, group + 1, ieee_read_ram_256, ieee_store_ram_256);
        ieee_map(cpu, group + 2, group + 3, riotd_read, riotd_store);
    }
    // Page $50 is included on its own as the last 256 bytes of the shared RAM; the pages above it
    // are left alone here.
    ieee_map(cpu, 0x10, 0x50, ieee_read_shared, ieee_store_shared);
    // The zero page is the stack page too.
    cpu->stack_page = cpu->ram;
}

} // namespace

// The entries are positional, so they must stay in the order of machine_drive_family's fields. The
// two null entries are services this family does not provide.
const machine_drive_family ieee_drive_family = {
    "IEEE-488",
    ieee_family_register_resources,
    ieee_family_free_resources,
    ieee_family_register_options,
    ieee_family_init_chips,
    ieee_family_reset_chips,
    ieee_family_map_memory,
    ieee_family_setup_chip_contexts,
    nullptr, // frame_work
    nullptr, // run_1581_jobs
    ieee_family_load_roms,
    ieee_family_install_rom,
    ieee_family_rom_available,
    ieee_family_check_rom_sum,
    ieee_family_read_chip_modules,
    ieee_family_write_chip_modules,
    ieee_family_attach_image,
    ieee_family_detach_image,
    ieee_family_rom_byte,
};

void ieee_family_install(const machine_drive_family *serial_bus)
{
    machine_drives_set_families(serial_bus, &ieee_drive_family);
}

int ieee_family_register_resources(void)
{
    return resource_add_table(ieee_resources);
}

void ieee_family_free_resources(void)
{
    for (ieee_rom_model &model : ieee_roms) {
        heap_free(model.name);
        // Cleared so that a second call does not free the same string again.
        model.name = nullptr;
    }
}

int ieee_family_register_options(void)
{
    return cmdline_add_table(ieee_options);
}

// All chips are set up whatever the unit's current type, so the type can change later without
// another init; reset and the ATN signals check the type themselves.
void ieee_family_init_chips(drivecpu_state *cpu)
{
    ieee_family_rom_open_log();
    via1d2031_init(cpu);
    fdc_init_unit(cpu);
    riot1_init(cpu);
    riot2_init(cpu);
}

// RIOT2 comes last because its reset may assert NRFD and NDAC for a drive with RIOTs. The VIA's
// reset releases those same lines for the unit and would undo that if it ran afterwards.
void ieee_family_reset_chips(drivecpu_state *cpu)
{
    via_chip_reset(&cpu->via1d2031);
    fdc_reset_unit(cpu->unit_index, cpu->drive->type);
    riot_chip_reset(&cpu->riot1);
    riot_chip_reset(&cpu->riot2);
}

void ieee_family_map_memory(drivecpu_state *cpu, int type)
{
    if (!ieee_type_is_family(type))
        return;
    if (type == DRIVE_TYPE_2031)
        ieee_map_2031(cpu);
    else
        ieee_map_riot_drive(cpu);
    // The ROM fills everything from the model's start page to $FF: $E0 for 8 KB, $D0 for 12 KB and
    // $C0 for 16 KB. These pages must agree with the start addresses in ieee_roms. Writes there
    // are ignored.
    int rom_first = type == DRIVE_TYPE_2040                                ? 0xe0
                    : (type == DRIVE_TYPE_3040 || type == DRIVE_TYPE_4040) ? 0xd0
                                                                           : 0xc0;
    ieee_map(cpu, rom_first, 0xff, ieee_read_rom, drivemem_store_ignore);
}

void ieee_family_setup_chip_contexts(drivecpu_state *cpu)
{
    // The hooks carry the unit's owner bit and data byte, so each unit changes only its own share
    // of the bus.
    if (cpu->unit_index == 0) {
        cpu->bus_hooks.ieee_set_bus = drv0_set_bus;
        ieee_install_hooks<IEEE488_OWNER_UNIT8>(cpu->bus_hooks);
    } else {
        cpu->bus_hooks.ieee_set_bus = drv1_set_bus;
        ieee_install_hooks<IEEE488_OWNER_UNIT9>(cpu->bus_hooks);
    }
    via1d2031_setup_context(cpu);
    riot1_setup_context(cpu);
    riot2_setup_context(cpu);
}

int ieee_family_read_chip_modules(drivecpu_state *cpu, snapshot_file *snapshot)
{
    int type = cpu->drive->type;
    if (type == DRIVE_TYPE_2031)
        return via_read_module(&cpu->via1d2031, snapshot) < 0 ? -1 : 0;
    if (!ieee_type_has_riots(type))
        return 0;
    // The modules are read in the order in which ieee_family_write_chip_modules writes them. The
    // first failure stops the sequence, and chips read before it keep their restored state.
    if (riot_read_module(&cpu->riot1, snapshot) < 0 || riot_read_module(&cpu->riot2, snapshot) < 0 ||
        fdc_read_module(snapshot, cpu->unit_index) < 0)
        return -1;
    return 0;
}

int ieee_family_write_chip_modules(drivecpu_state *cpu, snapshot_file *snapshot)
{
    int type = cpu->drive->type;
    if (type == DRIVE_TYPE_2031)
        return via_write_module(&cpu->via1d2031, snapshot) < 0 ? -1 : 0;
    // A unit of a type outside the family has no modules here, which counts as success, not as an
    // error.
    if (!ieee_type_has_riots(type))
        return 0;
    if (riot_write_module(&cpu->riot1, snapshot) < 0 || riot_write_module(&cpu->riot2, snapshot) < 0 ||
        fdc_write_module(snapshot, cpu->unit_index) < 0)
        return -1;
    return 0;
}

int ieee_family_attach_image(disk_image_handle *image, unsigned unit)
{
    return fdc_attach_image(image, unit);
}

int ieee_family_detach_image(disk_image_handle *image, unsigned unit)
{
    return fdc_detach_image(image, unit);
}

void ieee_family_signal_atn(int unit, int asserted)
{
    if (unit < 0 || unit >= DRIVE_UNITS)
        return;
    drivecpu_state *cpu = &drivecpu_units[unit];
    if (cpu->drive == nullptr)
        return; // not bound to its unit yet
    // Both are called without looking at the type, since each returns at once for a drive that
    // does not have its chip.
    via1d2031_signal_atn(cpu, asserted);
    riot2_signal_atn(cpu, asserted);
}

void ieee_family_release_lines(int unit)
{
    if (unit < 0 || unit >= DRIVE_UNITS)
        return;
    // Clears only this unit's bit, $FB being the mask for unit 0, so lines held by the computer or
    // the other drive stay asserted. ATN is left out because the drives do not assert it.
    uint8_t keep = static_cast<uint8_t>(~(unit == 0 ? IEEE488_OWNER_UNIT8 : IEEE488_OWNER_UNIT9));
    clr_eoi(keep);
    clr_dav(keep);
    clr_ndac(keep);
    clr_nrfd(keep);
    if (unit == 0)
        drv0_set_bus(0xff);
    else
        drv1_set_bus(0xff);
}

void ieee_family_check_rom_sum(drive_unit *) {}

void ieee_family_rom_open_log(void)
{
    // Registers the log once; ieee_family_init_chips and ieee_family_load_roms may both call this
    // in any order.
    if (ieee_rom_log == LOG_SILENT)
        ieee_rom_log = log_register_name("IEEEDriveROM");
}

int ieee_family_load_roms(void)
{
    ieee_family_rom_open_log();
    int result = 0;
    // One missing image does not stop the others from loading. Results are 0 or -1, so a single
    // failure keeps the combined value negative.
    for (int index = 0; index < IEEE_ROM_MODELS; index++)
        result |= ieee_load_model(index);
    return result < 0 ? -1 : 0;
}

int ieee_family_load_rom_2031(void) { return ieee_load_model(ROM_2031); }
int ieee_family_load_rom_2040(void) { return ieee_load_model(ROM_2040); }
int ieee_family_load_rom_3040(void) { return ieee_load_model(ROM_3040); }
int ieee_family_load_rom_4040(void) { return ieee_load_model(ROM_4040); }
int ieee_family_load_rom_1001(void) { return ieee_load_model(ROM_1001); }

void ieee_family_copy_rom(uint32_t size, int type)
{
    if (!drive_started)
        return;
    // Compares the exact type, without the mapping of 8050 and 8250 to the 1001, so callers name
    // each type they want refreshed.
    for (drive_unit &drive : drive_units)
        if (drive.type == type)
            ieee_family_install_rom(&drive);
    (void)size;
}

void ieee_family_install_rom(drive_unit *drive)
{
    if (!drive_started)
        return;
    const ieee_rom_model *model = ieee_rom_of_type(drive->type);
    if (model == nullptr)
        return;
    // rom_image begins at $8000: the 2040's image, starting at $E000, goes to offset $6000 and its
    // $2000 bytes end exactly at the end of the 32 KB space.
    memcpy(drive->rom_image + (model->start - 0x8000), model->image, model->size);
}

// On -1 the caller's byte is left unwritten. Only the low 16 bits of the address count, so $1E000
// is treated as $E000.
int ieee_family_rom_byte(int type, unsigned address, uint8_t *byte)
{
    const ieee_rom_model *model = ieee_rom_of_type(type);
    if (model == nullptr || !model->loaded)
        return -1;
    address &= 0xffff;
    // Below the image the unit's space holds no ROM of this model.
    if (address < model->start)
        return -1;
    *byte = model->image[address - model->start];
    return 0;
}

int ieee_family_rom_available(int type)
{
    if (type == DRIVE_TYPE_NONE)
        return 0;
    // This value asks whether any model at all is loaded. The first four are tested here, and the
    // 1001's answer, including its rule for the time before the drives start, decides the rest.
    if (type == 9999) {
        for (int index : {ROM_2031, ROM_2040, ROM_3040, ROM_4040})
            if (ieee_roms[index].loaded)
                return 0;
        return ieee_family_rom_available(DRIVE_TYPE_1001);
    }
    const ieee_rom_model *model = ieee_rom_of_type(type);
    if (model == nullptr)
        return -1;
    // Before the drives have started, every type of the family counts as available, because its
    // image may still be loaded; afterwards only a loaded image does. 0 means available, -1 not.
    return model->loaded || !drive_started ? 0 : -1;
}

// Only the flags are cleared: the file names, the image bytes and the copies already in the drive
// units stay.
void ieee_family_forget_roms(void)
{
    for (ieee_rom_model &model : ieee_roms)
        model.loaded = 0;
}
