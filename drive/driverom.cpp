// driverom.cpp - the serial-bus family's DOS ROMs, the 1541 sum check and
// the trap patches.

#include "drive/driverom.h"

#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/sysfile.h"
#include "drive/drive.h"
#include "drive/drive_settings.h"
#include "drive/iecdrive.h"
#include "machine/c64drivehooks.h"

int driverom_loading_enabled = 0;
log_id driverom_log = LOG_SILENT;
log_id iec_family_rom_log = LOG_SILENT;

namespace {

// The byte sum of the 1541 ROM the idle patch was written for.
constexpr unsigned long DRIVEROM_1541_SUM = 1988651;
constexpr size_t DRIVEROM_HALF = 0x4000;

struct iec_rom_model {
    int type;
    const char *label; // as the messages name the model
    size_t min_size, max_size;
    int loaded;
    size_t size; // bytes actually loaded, at the end of image
    uint8_t image[DRIVE_ROM_SIZE];
};

iec_rom_model iec_roms[IEC_ROM_MODELS] = {
    {DRIVE_TYPE_1541, "1541", 0x4000, 0x8000, 0, 0, {}},
    {DRIVE_TYPE_1541II, "1541-II", 0x4000, 0x8000, 0, 0, {}},
    {DRIVE_TYPE_1571, "1571", 0x8000, 0x8000, 0, 0, {}},
    {DRIVE_TYPE_1581, "1581", 0x8000, 0x8000, 0, 0, {}},
};

// The idle loop of the 1541 DOS: the two branches that wait for a job
// become NOPs and the jump back into the loop a BRK that the drive
// processor turns into its idle trap.
constexpr uint16_t idle_patch_addresses[5] = {0xeae4, 0xeae5, 0xeae8, 0xeae9, 0xec9b};
constexpr uint8_t idle_patch_original[5] = {0xd0, 0x39, 0xd0, 0xdf, 0x4c};
constexpr uint8_t idle_patch_bytes[5] = {0xea, 0xea, 0xea, 0xea, 0x00};

// The 1581 job loop: a JMP past the controller wait and the BRK of the
// job-code trap.
struct rom_patch_byte {
    uint16_t address;
    uint8_t original, patched;
};
constexpr rom_patch_byte job_patch[4] = {
    {0xaf6f, 0xe6, 0x4c}, {0xaf70, 0x40, 0xca}, {0xaf71, 0xa2, 0xaf}, {0xc0be, 0xba, 0x00}};

log_id iec_rom_log(void)
{
    iec_family_rom_log = log_keep_name(iec_family_rom_log, "IECDriveROM");
    return iec_family_rom_log;
}

iec_rom_model *iec_rom_of_type(int type)
{
    for (iec_rom_model &model : iec_roms) {
        if (model.type == type)
            return &model;
    }
    return nullptr;
}

unsigned long iec_rom_sum(const iec_rom_model &model)
{
    unsigned long sum = 0;
    for (size_t i = DRIVE_ROM_SIZE - model.size; i < DRIVE_ROM_SIZE; i++)
        sum += model.image[i];
    return sum;
}

void iec_rom_check_sum(const iec_rom_model &model)
{
    unsigned long sum = iec_rom_sum(model);
    if (sum != DRIVEROM_1541_SUM)
        log_write_warning(iec_rom_log(), "Unknown 1541 ROM image.  Sum: %lu.", sum);
}

// A 16 KB 1541 image shows at $8000 and again at $C000, as the drive's
// incomplete address decoding mirrors it.
bool iec_rom_mirrored(const iec_rom_model &model)
{
    return (model.type == DRIVE_TYPE_1541 || model.type == DRIVE_TYPE_1541II)
        && model.size <= DRIVEROM_HALF;
}

size_t iec_rom_offset(const iec_rom_model &model, unsigned address)
{
    if (iec_rom_mirrored(model))
        return DRIVEROM_HALF + (address & (DRIVEROM_HALF - 1));
    return address - 0x8000;
}

// A newly loaded image reaches the units of its model: a running unit
// gets it (patched again) at once, a unit that waited for the ROM has its
// type applied again so that it can start.
void iec_rom_install(const iec_rom_model &model)
{
    for (int unit = 0; unit < DRIVE_UNITS; unit++) {
        drive_unit *drive = &drive_units[unit];
        if (drive->type != model.type)
            continue;
        if (drive->enable) {
            iec_family_copy_rom(drive);
            driverom_apply_patches(unit);
        } else if (unit == 0) {
            drive_set_drive8_type(drive->type, 0);
        } else {
            drive_set_drive9_type(drive->type, 1);
        }
    }
}

// A failed load keeps the image loaded before (and its size), so that a
// mistyped name does not take a working drive's ROM away.
int iec_rom_load(int index)
{
    if (!driverom_loading_enabled)
        return 0;
    iec_rom_model &model = iec_roms[index];
    const char *name = iec_family_dos_names[index] != nullptr ? iec_family_dos_names[index] : "";
    std::vector<uint8_t> buffer(model.max_size, 0);
    int got = system_file_load_rom(name, buffer.data(), model.min_size, model.max_size);
    if (got < 0) {
        log_write_error(iec_rom_log(), "%s ROM image not found.  Hardware-level %s emulation is not available.",
                        model.label, model.label);
        return -1;
    }
    std::memset(model.image, 0, sizeof model.image);
    std::memcpy(model.image + DRIVE_ROM_SIZE - model.max_size, buffer.data(), model.max_size);
    model.loaded = 1;
    model.size = static_cast<size_t>(got);
    if (model.type == DRIVE_TYPE_1541)
        iec_rom_check_sum(model);
    if (drive_started)
        iec_rom_install(model);
    return 0;
}

bool rom_bytes_are(const drive_unit *drive, const uint8_t *bytes)
{
    for (int i = 0; i < 5; i++) {
        if (drive->rom_image[idle_patch_addresses[i] - 0x8000] != bytes[i])
            return false;
    }
    return true;
}

void rom_bytes_write(drive_unit *drive, const uint8_t *bytes)
{
    for (int i = 0; i < 5; i++)
        drive->rom_image[idle_patch_addresses[i] - 0x8000] = bytes[i];
}

bool idle_patch_in_place(const drive_unit *drive)
{
    return rom_bytes_are(drive, idle_patch_bytes)
        && std::memcmp(drive->rom_idle_bytes, idle_patch_original, 5) == 0;
}

void driverom_apply_job_patch(drive_unit *drive)
{
    bool original = true, patched = true;
    for (const rom_patch_byte &p : job_patch) {
        original = original && drive->rom_image[p.address - 0x8000] == p.original;
        patched = patched && drive->rom_image[p.address - 0x8000] == p.patched;
    }
    if (patched)
        return;
    if (!original) {
        log_write_warning(drive_unit_log(drive->unit_index),
                          "The 1581 ROM does not hold the expected code at $AF6F and $C0BE; "
                          "the job-code trap is not installed.");
        return;
    }
    for (const rom_patch_byte &p : job_patch)
        drive->rom_image[p.address - 0x8000] = p.patched;
}

} // namespace

void driverom_open_log(void)
{
    driverom_log = log_keep_name(driverom_log, "DriveROM");
}

int driverom_load_all(void)
{
    driverom_loading_enabled = 1;
    machine_drives_load_roms();
    return 0;
}

void driverom_apply_patches(int unit)
{
    drive_unit *drive = &drive_units[unit];
    // A unit without its ROM has nothing to patch (and never runs).
    if (iec_family_rom_available(drive->type) != 0)
        return;
    if (drive->type == DRIVE_TYPE_1541) {
        // The bytes the patch replaces are kept, unless they are the patch
        // itself (the area was patched before and not filled again).
        if (!idle_patch_in_place(drive)) {
            for (int i = 0; i < 5; i++)
                drive->rom_idle_bytes[i] = drive->rom_image[idle_patch_addresses[i] - 0x8000];
        }
        driverom_apply_idle_patch(unit);
    } else if (drive->type == DRIVE_TYPE_1581) {
        driverom_apply_job_patch(drive);
    }
}

// Only a ROM that holds the idle loop the patch was written for is
// patched: on any other revision the same addresses hold other code, and
// NOPs and a BRK there would crash the drive. Such a unit runs as with
// idle method 0.
void driverom_apply_idle_patch(int unit)
{
    drive_unit *drive = &drive_units[unit];
    if (!drive_started || drive->type != DRIVE_TYPE_1541 || !iec_roms[IEC_ROM_1541].loaded)
        return;
    if (drive->idle_method == DRIVE_IDLE_TRAP_IDLE) {
        if (idle_patch_in_place(drive))
            return;
        if (!rom_bytes_are(drive, idle_patch_original)) {
            log_write_warning(drive_unit_log(unit),
                              "The 1541 ROM does not hold the expected idle loop at $EAE4-$EC9B; "
                              "the idle trap is not installed.");
            return;
        }
        rom_bytes_write(drive, idle_patch_bytes);
    } else if (idle_patch_in_place(drive)) {
        rom_bytes_write(drive, drive->rom_idle_bytes);
    }
}

int iec_family_load_roms(void)
{
    int loaded = 0;
    for (int i = 0; i < IEC_ROM_MODELS; i++)
        loaded |= iec_rom_load(i) == 0 && iec_roms[i].loaded;
    return loaded ? 0 : -1;
}

int iec_family_load_rom_1541(void)
{
    return iec_rom_load(IEC_ROM_1541);
}

int iec_family_load_rom_1541ii(void)
{
    return iec_rom_load(IEC_ROM_1541II);
}

int iec_family_load_rom_1571(void)
{
    return iec_rom_load(IEC_ROM_1571);
}

int iec_family_load_rom_1581(void)
{
    return iec_rom_load(IEC_ROM_1581);
}

void iec_family_copy_rom(drive_unit *drive)
{
    if (!drive_started)
        return;
    iec_rom_model *model = iec_rom_of_type(drive->type);
    if (model == nullptr || !model->loaded)
        return;
    if (iec_rom_mirrored(*model)) {
        std::memcpy(drive->rom_image, model->image + DRIVEROM_HALF, DRIVEROM_HALF);
        std::memcpy(drive->rom_image + DRIVEROM_HALF, model->image + DRIVEROM_HALF, DRIVEROM_HALF);
    } else {
        std::memcpy(drive->rom_image, model->image, DRIVE_ROM_SIZE);
    }
}

int iec_family_rom_byte(int type, unsigned address, uint8_t *byte)
{
    const iec_rom_model *model = iec_rom_of_type(type);
    if (model == nullptr || !model->loaded || address < 0x8000 || address > 0xffff)
        return -1;
    *byte = model->image[iec_rom_offset(*model, address)];
    return 0;
}

int iec_family_rom_available(int type)
{
    if (type == DRIVE_TYPE_NONE)
        return 0;
    if (type == DRIVEROM_ANY_TYPE) {
        for (int i : {IEC_ROM_1541, IEC_ROM_1541II, IEC_ROM_1571}) {
            if (iec_roms[i].loaded)
                return 0;
        }
        return iec_family_rom_available(DRIVE_TYPE_1581);
    }
    const iec_rom_model *model = iec_rom_of_type(type);
    if (model == nullptr)
        return -1;
    return model->loaded || !drive_started ? 0 : -1;
}

void iec_family_check_rom_sum(drive_unit *drive)
{
    if (drive->type == DRIVE_TYPE_1541 && iec_roms[IEC_ROM_1541].loaded)
        iec_rom_check_sum(iec_roms[IEC_ROM_1541]);
}

void iec_family_forget_roms(void)
{
    for (iec_rom_model &model : iec_roms) {
        model.loaded = 0;
        model.size = 0;
    }
    driverom_loading_enabled = 0;
}
