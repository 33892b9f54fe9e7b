// c64mem_snapshot.cpp - the "C64MEM" and "C64ROM" snapshot modules.

#include "machine/c64mem_snapshot.h"

#include <cstring>

#include "core/log.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "machine/c64mem.h"
#include "machine/c64rom.h"
#include "machine/reu.h"

namespace {

// Saves and restores the memory side of the machine: processor port, cartridge lines and RAM in
// one module, the three ROM images in an optional second one, then the RAM expansion unit's own.
// The two public entry points run these steps in a fixed order and stop at the first failing
// memory or ROM step. Reading RAM and banking changes the machine directly, whereas ROM images are
// gathered in a buffer and committed only once complete. Both readers accept a module through the
// same version check.
constexpr const char *C64MEM_SNAP_NAME = "C64MEM";
constexpr const char *C64ROM_SNAP_NAME = "C64ROM";
// Both modules are written and checked with this one version, so raising it for one raises it for
// the other.
constexpr uint8_t C64MEM_SNAP_MAJOR = 0, C64MEM_SNAP_MINOR = 0;

log_id c64mem_snapshot_log = LOG_SILENT;
bool c64mem_snapshot_log_open = false;

log_id c64mem_snapshot_get_log(void)
{
    if (!c64mem_snapshot_log_open) {
        c64mem_snapshot_log = log_register_name("C64MEM");
        c64mem_snapshot_log_open = true;
    }
    return c64mem_snapshot_log;
}

// Closes the module on an error path; the caller returns the -1 directly, whatever the closing
// itself gives.
int c64mem_snapshot_finish_failed(snapshot_module *m)
{
    snapshot_module_finish(m);
    return -1;
}

bool c64mem_snapshot_version_ok(uint8_t major, uint8_t minor)
{
    return mem_snapshot_check_version(major, minor) == 0;
}

int c64mem_snapshot_write_mem(snapshot_file *file)
{
    snapshot_module *m = snapshot_module_start(file, C64MEM_SNAP_NAME, C64MEM_SNAP_MAJOR, C64MEM_SNAP_MINOR);
    if (m == nullptr)
        return -1;
    // The order is the file format: data, direction, EXROM, GAME, then RAM, 4 + 65536 = 65540
    // bytes. The reader's port[0] to port[3] depend on it.
    if (snapshot_put_byte(m, mem_processor_port.data) < 0 ||
        snapshot_put_byte(m, mem_processor_port.dir) < 0 || snapshot_put_byte(m, mem_exrom) < 0 ||
        snapshot_put_byte(m, mem_game) < 0 ||
        snapshot_put_bytes(m, mem_main_ram, sizeof mem_main_ram) < 0)
        return c64mem_snapshot_finish_failed(m);
    return snapshot_module_finish(m);
}

int c64mem_snapshot_write_rom(snapshot_file *file)
{
    snapshot_module *m = snapshot_module_start(file, C64ROM_SNAP_NAME, C64MEM_SNAP_MAJOR, C64MEM_SNAP_MINOR);
    if (m == nullptr)
        return -1;
    if (snapshot_put_bytes(m, mem_kernal_rom, sizeof mem_kernal_rom) < 0 ||
        snapshot_put_bytes(m, mem_basic_rom, sizeof mem_basic_rom) < 0 ||
        snapshot_put_bytes(m, mem_chargen_rom, sizeof mem_chargen_rom) < 0)
        return c64mem_snapshot_finish_failed(m);
    return snapshot_module_finish(m);
}

int c64mem_snapshot_read_mem(snapshot_file *file)
{
    uint8_t major = 0, minor = 0;
    snapshot_module *m = snapshot_module_find(file, C64MEM_SNAP_NAME, &major, &minor);
    if (m == nullptr)
        return -1;
    if (!c64mem_snapshot_version_ok(major, minor))
        return c64mem_snapshot_finish_failed(m);
    uint8_t port[4];
    // The four bytes go into a local array first, so a failure here leaves the port, the lines and
    // RAM as they were.
    if (snapshot_get_bytes(m, port, sizeof port) < 0)
        return c64mem_snapshot_finish_failed(m);
    // A failure here does not return at once: the port and lines are still set, the rows rebuilt
    // and the module closed before -1 is returned.
    int result = snapshot_get_bytes(m, mem_main_ram, sizeof mem_main_ram);
    mem_processor_port.data = port[0];
    mem_processor_port.dir = port[1];
    // Any nonzero byte becomes 1, since the lines serve as single bits of the configuration
    // number: a GAME of 2 shifted left by 4 would give 32, past the last row, 31.
    mem_exrom = port[2] ? 1 : 0;
    mem_game = port[3] ? 1 : 0;
    // The port's read values, the page rows and the processor's fetch
    // window follow the restored banking before the next instruction.
    mem_update_config();
    if (snapshot_module_finish(m) < 0)
        result = -1;
    return result;
}

struct c64rom_images {
    uint8_t kernal[sizeof mem_kernal_rom];
    uint8_t basic[sizeof mem_basic_rom];
    uint8_t chargen[sizeof mem_chargen_rom];
};

// The images go in together: a module cut short must not leave a Kernal
// half replaced, or one that differs from its fetch copy.
void c64mem_snapshot_commit_roms(const c64rom_images &images)
{
    // The traps come out of the fetch copy before it is replaced and go
    // back into the new one.
    int virtual_devices = 0;
    bool restore_traps = resource_get("VirtualDevices", &virtual_devices) == 0;
    if (restore_traps)
        resource_set("VirtualDevices", 0);
    memcpy(mem_kernal_rom, images.kernal, sizeof mem_kernal_rom);
    memcpy(mem_basic_rom, images.basic, sizeof mem_basic_rom);
    memcpy(mem_chargen_rom, images.chargen, sizeof mem_chargen_rom);
    // Copies from the Kernal just replaced, so it must follow that copy.
    memcpy(mem_kernal_trap_rom, mem_kernal_rom, sizeof mem_kernal_rom);
    // May also patch the Kernal to the KernalRev resource, so it runs before the traps return; its
    // result does not fail the restore.
    mem_check_kernal();
    mem_check_basic();
    mem_kernal_replaced();
    // Puts back the earlier value rather than 1, so traps that were off stay off.
    if (restore_traps)
        resource_set("VirtualDevices", virtual_devices);
}

int c64mem_snapshot_read_rom(snapshot_file *file)
{
    uint8_t major = 0, minor = 0;
    snapshot_module *m = snapshot_module_find(file, C64ROM_SNAP_NAME, &major, &minor);
    if (m == nullptr)
        return 0; // saved without ROMs: the machine keeps its own
    if (!c64mem_snapshot_version_ok(major, minor))
        return c64mem_snapshot_finish_failed(m);
    // Static keeps these 20 KB off the stack. Old contents remain between calls, but the commit is
    // reached only after all three images are overwritten.
    static c64rom_images images;
    if (snapshot_get_bytes(m, images.kernal, sizeof images.kernal) < 0 ||
        snapshot_get_bytes(m, images.basic, sizeof images.basic) < 0 ||
        snapshot_get_bytes(m, images.chargen, sizeof images.chargen) < 0)
        return c64mem_snapshot_finish_failed(m);
    // Closing comes before the commit, so a failure here still leaves the machine's ROMs
    // untouched.
    if (snapshot_module_finish(m) < 0)
        return -1;
    c64mem_snapshot_commit_roms(images);
    return 0;
}

} // namespace

int mem_write_snapshot(snapshot_file *file, int save_roms)
{
    if (c64mem_snapshot_write_mem(file) < 0)
        return -1;
    if (save_roms && c64mem_snapshot_write_rom(file) < 0)
        return -1;
    if (reu_enabled && reu_write_snapshot(file) < 0)
        return -1;
    return 0;
}

// A -1 does not mean an unchanged machine: when the ROM step fails, RAM and banking have already
// been replaced. A failed expansion unit read is no error and still gives 0.
int mem_read_snapshot(snapshot_file *file)
{
    if (c64mem_snapshot_read_mem(file) < 0)
        return -1;
    if (c64mem_snapshot_read_rom(file) < 0)
        return -1;
    // The unit is there exactly when the snapshot brought it.
    if (reu_read_snapshot(file) < 0)
        reu_set_enabled(0);
    return 0;
}

// Only an exact match passes: 0.0 gives 0, while 0.1 or 1.0 is logged and gives -1.
int mem_snapshot_check_version(uint8_t major, uint8_t minor)
{
    if (major == C64MEM_SNAP_MAJOR && minor == C64MEM_SNAP_MINOR)
        return 0;
    log_write_error(c64mem_snapshot_get_log(), "Snapshot module version (%d.%d) newer than %d.%d.", major,
                    minor, C64MEM_SNAP_MAJOR, C64MEM_SNAP_MINOR);
    return -1;
}
