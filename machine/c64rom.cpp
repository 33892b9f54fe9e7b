// c64rom.cpp - the C64's ROM images: loading, identification, Kernal revision.

#include "machine/c64rom.h"

#include <cstring>

#include "core/log.h"
#include "core/resources.h"
#include "core/sysfile.h"
#include "machine/c64mem.h"
#include "machine/rompatch.h"

namespace {

constexpr size_t C64ROM_KERNAL_SIZE = sizeof mem_kernal_rom;
constexpr size_t C64ROM_BASIC_SIZE = sizeof mem_basic_rom;
constexpr size_t C64ROM_CHARGEN_SIZE = sizeof mem_chargen_rom;
constexpr size_t C64ROM_REVISION_OFFSET = 0xff80 - 0xe000;
constexpr int C64ROM_BASIC_SUM = 0x3d56;

// The Kernals known by their revision byte, with the sums of the images
// released under it; any other revision byte is taken with every sum.
struct c64rom_known_kernal {
    int revision;
    int sums[2];
    int sum_count;
};

constexpr c64rom_known_kernal c64rom_known_kernals[] = {
    {0x00, {0xc70b}, 1},
    {0x03, {0xc70a, 0xc5c9}, 2},
    {0x43, {0xc70b}, 1},
    {0x64, {0xc210}, 1},
};

log_id c64rom_log = LOG_SILENT;
bool c64rom_log_open = false;
int c64rom_loaded = 0;
void (*c64rom_kernal_replaced_hook)(void) = nullptr;

void c64rom_open_log(void)
{
    if (!c64rom_log_open) {
        c64rom_log = log_register_name("C64MEM");
        c64rom_log_open = true;
    }
}

int c64rom_sum(const uint8_t *image, size_t size)
{
    int sum = 0;
    for (size_t i = 0; i < size; i++)
        sum += image[i];
    return sum & 0xffff;
}

// 1 when the Kernal's revision byte names a known revision and its sum is
// none of that revision's images.
int c64rom_kernal_unknown(int revision, int sum)
{
    for (const c64rom_known_kernal &known : c64rom_known_kernals) {
        if (known.revision != revision)
            continue;
        for (int i = 0; i < known.sum_count; i++) {
            if (known.sums[i] == sum)
                return 0;
        }
        return 1;
    }
    return 0;
}

// Reads an image whole into a scratch buffer first, so that a file that
// fails part-way leaves the machine's image as it was.
int c64rom_load_image(const char *name, uint8_t *image, size_t size)
{
    uint8_t buffer[C64ROM_KERNAL_SIZE];
    if (size > sizeof buffer || system_file_load_rom(name, buffer, size, size) < 0)
        return -1;
    memcpy(image, buffer, size);
    return 0;
}

// Identifies the Kernal in memory and applies KernalRev to a known one; the
// patch's result, or 0 when nothing was patched.
int c64rom_identify_kernal(void)
{
    int sum = c64rom_sum(mem_kernal_rom, C64ROM_KERNAL_SIZE);
    int revision = mem_kernal_rom[C64ROM_REVISION_OFFSET];
    log_write_info(c64rom_log, "Kernal rev #%d.", revision);
    if (c64rom_kernal_unknown(revision, sum)) {
        // A Kernal changed by the user is not patched: the patch would
        // overwrite code it does not know.
        log_write_warning(c64rom_log, "Warning: Unknown Kernal image.  Sum: %d ($%04X).", sum, sum);
        return 0;
    }
    const char *kernal_rev = nullptr;
    if (resource_get("KernalRev", &kernal_rev) < 0 || kernal_rev == nullptr || *kernal_rev == '\0')
        return 0;
    return rompatch_kernal(kernal_rev);
}

const char *c64rom_printable(const char *name)
{
    return name != nullptr ? name : "";
}

} // namespace

void mem_set_kernal_replaced_hook(void (*hook)(void))
{
    c64rom_kernal_replaced_hook = hook;
}

void mem_kernal_replaced(void)
{
    if (c64rom_kernal_replaced_hook != nullptr)
        c64rom_kernal_replaced_hook();
}

int mem_roms_loaded(void)
{
    return c64rom_loaded;
}

int mem_load_roms(void)
{
    mem_fill_powerup_pattern();
    c64rom_open_log();
    c64rom_loaded = 1;

    const char *name = nullptr;
    if (resource_get("KernalName", &name) < 0 || mem_load_kernal(name) < 0)
        return -1;
    if (resource_get("BasicName", &name) < 0 || mem_load_basic(name) < 0)
        return -1;
    if (resource_get("ChargenName", &name) < 0 || mem_load_chargen(name) < 0)
        return -1;
    return 0;
}

int mem_load_kernal(const char *name)
{
    c64rom_open_log();

    // The traps come out of the fetch copy before it is replaced and go back
    // into the new one, where the new Kernal has their expected bytes.
    int virtual_devices = 0;
    bool restore_traps = resource_get("VirtualDevices", &virtual_devices) == 0;
    if (restore_traps)
        resource_set("VirtualDevices", 0);

    if (c64rom_load_image(name, mem_kernal_rom, C64ROM_KERNAL_SIZE) < 0) {
        log_write_error(c64rom_log, "Couldn't load kernal ROM `%s'.", c64rom_printable(name));
        if (restore_traps)
            resource_set("VirtualDevices", virtual_devices);
        return -1;
    }
    memcpy(mem_kernal_trap_rom, mem_kernal_rom, C64ROM_KERNAL_SIZE);
    c64rom_identify_kernal();
    mem_kernal_replaced();

    if (restore_traps)
        resource_set("VirtualDevices", virtual_devices);
    return 0;
}

int mem_load_basic(const char *name)
{
    c64rom_open_log();
    if (c64rom_load_image(name, mem_basic_rom, C64ROM_BASIC_SIZE) < 0) {
        log_write_error(c64rom_log, "Couldn't load basic ROM `%s'.", c64rom_printable(name));
        return -1;
    }
    mem_check_basic();
    return 0;
}

int mem_load_chargen(const char *name)
{
    c64rom_open_log();
    if (c64rom_load_image(name, mem_chargen_rom, C64ROM_CHARGEN_SIZE) < 0) {
        log_write_error(c64rom_log, "Couldn't load character ROM `%s'.", c64rom_printable(name));
        return -1;
    }
    return 0;
}

int mem_check_kernal(void)
{
    c64rom_open_log();
    return c64rom_identify_kernal() < 0 ? -1 : 0;
}

int mem_check_basic(void)
{
    c64rom_open_log();
    int sum = c64rom_sum(mem_basic_rom, C64ROM_BASIC_SIZE);
    if (sum != C64ROM_BASIC_SUM)
        log_write_warning(c64rom_log, "Warning: Unknown Basic image.  Sum: %d ($%04X).", sum, sum);
    return 0;
}
