// reu.cpp - the RAM expansion unit (see reu.h).

#include "machine/reu.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/cmdline.h"
#include "core/file_util.h"
#include "core/heap_string.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/maincpu_clock.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "machine/c64.h"
#include "machine/c64mem.h"
#include "machine/cart/cartridge.h"
#include "machine/maincpu.h"

// Emulates the RAM expansion unit: a block of host memory, sixteen registers and a transfer engine
// that moves bytes between that memory and the C64's. A store to the command register goes from
// reu_store through reu_dma to reu_run_transfer, which copies the registers into a reu_transfer,
// runs one of four transfer kinds on it and writes the final addresses and length back. Changing
// the size or image name of a running unit goes through reu_deactivate and then reu_activate, so
// the memory is saved and set up anew around the change. Interrupts need reu_init to have obtained
// a source number first.
int reu_enabled = 0;
int reu_size_kb = 512;
// The same size in bytes, 512 KB being 524288. reu_set_size changes both variables together, and
// the allocation, the image file and the address wrap all rely on this one.
unsigned reu_size = 512 * 1024;
char *reu_filename = nullptr;
// Owned here: allocated by reu_activate and freed by reu_deactivate. Null means that no unit is
// installed, and reu_dma then does nothing.
uint8_t *reu_ram = nullptr;
uint8_t reu_registers[16];
// Set when a command asks for a delayed start. A later negative trigger to reu_dma starts the
// transfer only while this is set.
int reu_dma_armed = 0;

namespace {

constexpr const char *REU_SNAP_NAME = "REU1764";
constexpr uint8_t REU_SNAP_MAJOR = 0, REU_SNAP_MINOR = 0;
// Each size is a power of two and a multiple of 64 KB, so the number of banks less one serves as a
// bit mask for the bank register.
constexpr int REU_SIZES_KB[] = {128, 256, 512, 1024, 2048, 4096, 8192, 16384};
constexpr int REU_MAX_SIZE_KB = 16384;
// The cartridge kinds beside which the unit may sit: none, the IDE64, the
// Retro Replay, the Expert and the Super Snapshot 5 (the last three pass
// IO2 on to it).
constexpr int REU_COMPATIBLE_KINDS[] = {-1, -7, -5, 6, 20};

// The low bytes as the processor last stored them. A transfer's write-back changes the visible
// registers but not these, and a store to the matching high byte brings them back.
uint8_t reu_shadow_c64_low = 0, reu_shadow_reu_low = 0, reu_shadow_length_low = 0;
// Stays -1 until reu_init gets a number; the code that touches the interrupt line checks for that
// first.
int reu_int_num = -1;
// The unit's own transfer runs: its stores onto $DF00-$DF0F or $FF00 must
// not start another one inside it.
int reu_dma_running = 0;
// The image file is the unit's own: it was read at the unit's size or
// created by it. Only then is it written back.
int reu_image_owned = 0;

log_id reu_log = LOG_SILENT;
bool reu_log_open = false;

log_id reu_get_log(void)
{
    // Registers the log on first use, so messages can be written even if a setting is applied
    // before reu_init.
    if (!reu_log_open) {
        reu_log = log_register_name("REU");
        reu_log_open = true;
    }
    return reu_log;
}

bool reu_size_valid(long kb)
{
    for (int size : REU_SIZES_KB)
        if (size == kb)
            return true;
    return false;
}

bool reu_kind_compatible(int kind)
{
    for (int k : REU_COMPATIBLE_KINDS)
        if (k == kind)
            return true;
    return false;
}

bool reu_name_given(const char *name)
{
    // Null and empty both mean that there is no image file: the unit's contents are then neither
    // read nor kept.
    return name != nullptr && *name != '\0';
}

bool reu_is_directory(const char *name)
{
    struct stat st;
    return stat(name, &st) == 0 && S_ISDIR(st.st_mode);
}

// ---- the image file -------------------------------------------------------------------

// The whole image goes to a temporary file beside the old one, which it
// replaces only once written completely.
int reu_image_write(const char *name)
{
    char *temp_name = nullptr;
    FILE *file = file_create_temporary_beside(name, &temp_name);
    if (file == nullptr)
        return -1;
    // Written as a single item, so the result is 1 only if every byte was taken.
    int result = fwrite(reu_ram, reu_size, 1, file) == 1 ? 0 : -1;
    // Buffered data may reach the disk only here, so a failing close counts as a failed write and
    // must be known before the rename.
    if (fclose(file) != 0)
        result = -1;
    if (result == 0 && host_rename(temp_name, name) != 0)
        result = -1;
    if (result != 0)
        host_remove(temp_name);
    heap_free(temp_name);
    return result;
}

// A file that is not the unit's image is never replaced: it may be the
// user's image of another size, or something else entirely.
int reu_image_open(void)
{
    // Returns -1 only if a missing image could not be created. The other failures return 0 with
    // the image not owned: the unit runs, and reu_deactivate leaves the file alone.
    const char *name = reu_filename;
    reu_image_owned = 0;
    struct stat st;
    if (stat(name, &st) != 0) {
        log_write_info(reu_get_log(), "Reading REU image %s failed.", name);
        // Only a missing file gets a new image; one that cannot be looked
        // at may still be there.
        if (errno != ENOENT)
            return 0;
        // Called from reu_activate just after the memory was zeroed, so the new file has the
        // unit's full size and holds zeros.
        if (reu_image_write(name) < 0) {
            log_write_info(reu_get_log(), "Creating REU image %s failed.", name);
            return -1;
        }
        log_write_info(reu_get_log(), "Creating REU image %s.", name);
        reu_image_owned = 1;
        return 0;
    }
    if (S_ISDIR(st.st_mode)) {
        log_write_info(reu_get_log(), "REU image %s is a directory; the unit starts empty.", name);
        return 0;
    }
    // For example, a file of 262144 bytes beside a 512 KB unit (524288) is left as it is.
    if (st.st_size != static_cast<off_t>(reu_size)) {
        log_write_info(reu_get_log(),
                       "REU image %s has %ld bytes, not the %u of the unit; it is neither read nor "
                       "replaced, the unit starts empty.",
                       name, static_cast<long>(st.st_size), reu_size);
        return 0;
    }
    if (load_file(name, reu_ram, reu_size, 0) < 0) {
        log_write_info(reu_get_log(), "Reading REU image %s failed.", name);
        return 0;
    }
    log_write_info(reu_get_log(), "Reading REU image %s.", name);
    reu_image_owned = 1;
    return 0;
}

// ---- the transfer ---------------------------------------------------------------------

// One cycle of the transfer: the processor stands still while the bus is
// the unit's, so the cycle is stolen from it as the VIC-II's are.
inline void reu_dma_cycle(void)
{
    maincpu_steal_cycles(maincpu_clock, 1, 0);
}

inline void reu_dma_catch_up(void)
{
    machine_catch_up_video(0);
}

void reu_raise_irq(void)
{
    // The status bit is set even without an interrupt source, so a program that polls the register
    // still sees it.
    reu_registers[REU_STATUS] |= REU_STATUS_IRQ;
    if (maincpu_interrupts != nullptr && reu_int_num >= 0)
        interrupt_set_irq(maincpu_interrupts, reu_int_num, 1, maincpu_clock);
}

// Working copy of the address and length registers. The transfer advances this copy and leaves
// those registers at their start values, which is what lets autoload simply skip the write-back.
struct reu_transfer {
    uint32_t c64_address; // wider than 16 bits: only the low 16 reach the bus
    uint32_t unit_address; // wider than 24 bits: the unit reduces it to its size
    uint32_t length;
    uint32_t c64_step, unit_step;
};

reu_transfer reu_transfer_from_registers(void)
{
    const uint8_t *r = reu_registers;
    reu_transfer t;
    t.c64_address = r[REU_C64_LOW] | r[REU_C64_HIGH] << 8;
    // 512 KB gives 524288 / 65536 - 1 = 7, so a bank value of 10 selects bank 2.
    uint32_t bank_mask = reu_size / 65536 - 1;
    t.unit_address = r[REU_UNIT_LOW] | r[REU_UNIT_HIGH] << 8 | (r[REU_UNIT_BANK] & bank_mask) << 16;
    t.length = r[REU_LENGTH_LOW] | r[REU_LENGTH_HIGH] << 8;
    // The register pair cannot hold 65536, so zero stands for it; the loops below therefore run at
    // least once.
    if (t.length == 0)
        t.length = 0x10000;
    t.c64_step = (r[REU_ADDRESS_CONTROL] & REU_FIX_C64) ? 0 : 1;
    t.unit_step = (r[REU_ADDRESS_CONTROL] & REU_FIX_UNIT) ? 0 : 1;
    return t;
}

inline uint8_t &reu_unit_byte(const reu_transfer &t)
{
    // Wraps at the end of the memory: on a 512 KB unit address 0x80000 is byte 0 again.
    return reu_ram[t.unit_address % reu_size];
}

inline void reu_advance(reu_transfer &t)
{
    // May pass 0xFFFF; the casts at each bus access turn 0x10000 into $0000. A step of 0 keeps a
    // fixed address in place.
    t.c64_address += t.c64_step;
    t.unit_address += t.unit_step;
}

void reu_stash(reu_transfer &t)
{
    for (uint32_t n = t.length; n > 0; n--) {
        // The cycle is charged and the video brought up to date before the bus is read, so a read
        // that depends on the video's state sees the current one.
        reu_dma_cycle();
        reu_dma_catch_up();
        reu_unit_byte(t) = mem_cpu_read(static_cast<uint16_t>(t.c64_address));
        reu_advance(t);
    }
}

void reu_fetch(reu_transfer &t)
{
    for (uint32_t n = t.length; n > 0; n--) {
        reu_dma_cycle();
        // Here the store comes before the video catches up, the reverse of the order in reu_stash.
        mem_cpu_write(static_cast<uint16_t>(t.c64_address), reu_unit_byte(t));
        reu_dma_catch_up();
        reu_advance(t);
    }
}

void reu_swap(reu_transfer &t)
{
    for (uint32_t n = t.length; n > 0; n--) {
        // Kept aside because the next store into the unit overwrites it. Each byte costs two
        // cycles, one for each direction, so swapping 256 bytes takes 512.
        uint8_t from_unit = reu_unit_byte(t);
        reu_dma_cycle();
        reu_dma_catch_up();
        uint16_t address = static_cast<uint16_t>(t.c64_address);
        reu_unit_byte(t) = mem_cpu_read(address);
        mem_cpu_write(address, from_unit);
        reu_dma_cycle();
        reu_dma_catch_up();
        reu_advance(t);
    }
}

// Leaves in t.length what the length register shows afterwards: 1 after a
// comparison that ran to its end, else the bytes after the differing one.
void reu_verify(reu_transfer &t)
{
    // Clears the outcome of an earlier transfer, which otherwise stays until the status register
    // is read.
    reu_registers[REU_STATUS] &= static_cast<uint8_t>(~(REU_STATUS_END_OF_BLOCK | REU_STATUS_VERIFY_ERROR));
    for (uint32_t n = t.length; n > 0; n--) {
        reu_dma_cycle();
        reu_dma_catch_up();
        bool equal = reu_unit_byte(t) == mem_cpu_read(static_cast<uint16_t>(t.c64_address));
        // Advances before the result is tested, so after a mismatch both addresses point just past
        // the differing byte.
        reu_advance(t);
        if (!equal) {
            reu_registers[REU_STATUS] |= REU_STATUS_VERIFY_ERROR;
            // Both bits must be set in the mask register; the general enable alone raises nothing.
            uint8_t mask = REU_INT_ENABLE | REU_INT_VERIFY_ERROR;
            if ((reu_registers[REU_INT_MASK] & mask) == mask)
                reu_raise_irq();
            // With a length of 10 and the third byte differing, n is 8 here and the register will
            // show 7.
            t.length = n - 1;
            return;
        }
    }
    reu_registers[REU_STATUS] |= REU_STATUS_END_OF_BLOCK;
    t.length = 1;
}

// Without autoload the registers show where the transfer ended.
void reu_write_back(const reu_transfer &t)
{
    // With autoload the registers still hold the start values, so the same transfer can be
    // repeated by storing the command alone.
    if (reu_registers[REU_COMMAND] & REU_COMMAND_AUTOLOAD)
        return;
    // A fixed address has not moved, so its registers already hold the right value.
    if (!(reu_registers[REU_ADDRESS_CONTROL] & REU_FIX_C64)) {
        reu_registers[REU_C64_LOW] = static_cast<uint8_t>(t.c64_address);
        reu_registers[REU_C64_HIGH] = static_cast<uint8_t>(t.c64_address >> 8);
    }
    if (!(reu_registers[REU_ADDRESS_CONTROL] & REU_FIX_UNIT)) {
        reu_registers[REU_UNIT_LOW] = static_cast<uint8_t>(t.unit_address);
        reu_registers[REU_UNIT_HIGH] = static_cast<uint8_t>(t.unit_address >> 8);
        // The bank is written back without reduction to the unit's size: a transfer ending at
        // 0x80000 on a 512 KB unit leaves 8 here, which the bank mask turns into 0 for the next
        // one.
        reu_registers[REU_UNIT_BANK] = static_cast<uint8_t>(t.unit_address >> 16);
    }
    reu_registers[REU_LENGTH_LOW] = static_cast<uint8_t>(t.length);
    reu_registers[REU_LENGTH_HIGH] = static_cast<uint8_t>(t.length >> 8);
}

void reu_run_transfer(void)
{
    reu_transfer t = reu_transfer_from_registers();
    uint8_t type = reu_registers[REU_COMMAND] & REU_COMMAND_TYPE;
    // While this is set, reu_store and reu_dma return at once, so a fetch whose target range
    // covers the unit's own registers cannot change them halfway through.
    reu_dma_running = 1;
    if (type == REU_TYPE_VERIFY) {
        reu_verify(t);
    } else {
        if (type == REU_TYPE_STASH)
            reu_stash(t);
        else if (type == REU_TYPE_FETCH)
            reu_fetch(t);
        else
            reu_swap(t);
        // These three kinds cannot stop early, so they end with the block complete and the length
        // at 1. A verify sets its own status and length.
        reu_registers[REU_STATUS] |= REU_STATUS_END_OF_BLOCK;
        t.length = 1;
    }
    reu_dma_running = 0;
    reu_write_back(t);
    // Marks the command as done; another transfer needs a new store to the command register.
    reu_registers[REU_COMMAND] &= static_cast<uint8_t>(~REU_COMMAND_EXECUTE);
    uint8_t mask = REU_INT_ENABLE | REU_INT_END_OF_BLOCK;
    if ((reu_registers[REU_INT_MASK] & mask) == mask)
        reu_raise_irq();
}

void reu_reset_registers(void)
{
    memset(reu_registers, 0, sizeof reu_registers);
    reu_shadow_c64_low = reu_shadow_reu_low = reu_shadow_length_low = 0;
    // Depends on the size: only the 128 KB unit starts with 0x40.
    reu_registers[REU_STATUS] = reu_size_kb >= 256 ? 0x50 : 0x40;
    reu_registers[REU_COMMAND] = 0x4a;
}

// ---- settings -------------------------------------------------------------------------

int reu_set_enabled_setting(int value, int param)
{
    return reu_set_enabled(value, param);
}

int reu_set_size_setting(int value, int param)
{
    return reu_set_size(value, param);
}

int reu_set_filename_setting(const char *value, int param)
{
    return reu_set_filename(value, param);
}

const resource_declaration reu_resources[] = {
    resource_int("REU", 0, &reu_enabled, reu_set_enabled_setting),
    resource_int("REUsize", 512, &reu_size_kb, reu_set_size_setting),
    resource_string("REUfilename", "", &reu_filename, reu_set_filename_setting),
    resource_end(),
};

const option_declaration reu_options[] = {
    option_set("-reu", "REU", 1, "Enable the RAM expansion unit"),
    option_set("+reu", "REU", 0, "Disable the RAM expansion unit"),
    option_set_arg("-reuimage", "REUfilename", "<name>", "Specify name of REU image"),
    option_set_arg("-reusize", "REUsize", "<size in KB>", "Size of the RAM expansion unit"),
    option_end(),
};

int reu_snapshot_fail(snapshot_module *m)
{
    // Closes the module on the error paths after it was opened, and reports failure whatever the
    // closing returns.
    snapshot_module_finish(m);
    return -1;
}

} // namespace

int reu_register_resources(void)
{
    return resource_add_table(reu_resources);
}

int reu_register_options(void)
{
    return cmdline_add_table(reu_options);
}

void reu_free_resources(void)
{
    heap_free(reu_filename);
    reu_filename = nullptr;
}

void reu_init(void)
{
    reu_get_log();
    // Without the processor's interrupt table the number stays -1; transfers still run but raise
    // no interrupt.
    if (maincpu_interrupts != nullptr)
        reu_int_num = interrupt_add_source(maincpu_interrupts, "REU");
}

void reu_reset(void)
{
    // Only the registers and the interrupt line are reset; the expansion memory keeps its
    // contents.
    reu_reset_registers();
    if (maincpu_interrupts != nullptr && reu_int_num >= 0)
        interrupt_set_irq(maincpu_interrupts, reu_int_num, 0, maincpu_clock);
}

void reu_shutdown(void)
{
    // Writes an owned image back, so it has to run before reu_free_resources, which drops the file
    // name.
    reu_deactivate();
}

uint8_t reu_read(uint16_t reg)
{
    // Only the low four bits count, so the sixteen registers repeat through the address range.
    reg &= 0x0f;
    switch (reg) {
    case REU_STATUS: {
        // Reading acknowledges: the value is taken first, then the event bits are cleared and the
        // interrupt line is released. A second read no longer shows the events.
        uint8_t value = reu_registers[REU_STATUS];
        reu_registers[REU_STATUS] &= static_cast<uint8_t>(
            ~(REU_STATUS_IRQ | REU_STATUS_END_OF_BLOCK | REU_STATUS_VERIFY_ERROR));
        if (maincpu_interrupts != nullptr && reu_int_num >= 0)
            interrupt_set_irq(maincpu_interrupts, reu_int_num, 0, maincpu_clock);
        return value;
    }
    case REU_UNIT_BANK:
        // The upper five bits read as ones, so a stored 3 reads as 0xFB.
        return reu_registers[reg] | 0xf8;
    case REU_INT_MASK:
        return reu_registers[reg] | 0x1f;
    case REU_ADDRESS_CONTROL:
        return reu_registers[reg] | 0x3f;
    default:
        // The registers above the address control read as 0xFF, whatever was stored there.
        return reg > REU_ADDRESS_CONTROL ? 0xff : reu_registers[reg];
    }
}

void reu_store(uint16_t reg, uint8_t value)
{
    if (reu_dma_running)
        return;
    reg &= 0x0f;
    switch (reg) {
    // Read-only for the processor: a store is ignored.
    case REU_STATUS:
        break;
    case REU_COMMAND:
        // Stored before the transfer starts, because reu_run_transfer takes the type and the
        // autoload bit from the register.
        reu_registers[reg] = value;
        // The masked bit becomes the trigger: nonzero starts the transfer at once, zero only arms
        // it.
        if (value & REU_COMMAND_EXECUTE)
            reu_dma(value & REU_COMMAND_NO_FF00);
        break;
    case REU_C64_LOW:
        reu_registers[reg] = reu_shadow_c64_low = value;
        break;
    case REU_C64_HIGH:
        // If a transfer left $40 in the low byte after the processor had stored $00, a store to
        // the high byte alone restores $00. The unit address and the length work the same way.
        reu_registers[REU_C64_LOW] = reu_shadow_c64_low;
        reu_registers[reg] = value;
        break;
    case REU_UNIT_LOW:
        reu_registers[reg] = reu_shadow_reu_low = value;
        break;
    case REU_UNIT_HIGH:
        reu_registers[REU_UNIT_LOW] = reu_shadow_reu_low;
        reu_registers[reg] = value;
        break;
    case REU_LENGTH_LOW:
        reu_registers[reg] = reu_shadow_length_low = value;
        break;
    case REU_LENGTH_HIGH:
        reu_registers[REU_LENGTH_LOW] = reu_shadow_length_low;
        reu_registers[reg] = value;
        break;
    default:
        reu_registers[reg] = value;
        break;
    }
}

void reu_dma(int trigger)
{
    if (!reu_enabled || reu_ram == nullptr || reu_dma_running)
        return;
    // Zero arms, a negative trigger fires only what was armed, and a positive one fires
    // regardless.
    if (trigger == 0) {
        reu_dma_armed = 1;
        return;
    }
    if (trigger < 0 && !reu_dma_armed)
        return;
    reu_dma_armed = 0;
    reu_run_transfer();
}

int reu_activate(void)
{
    heap_free(reu_ram);
    // Zeroed: a new image must not carry whatever the host's memory held.
    reu_ram = static_cast<uint8_t *>(heap_alloc_zeroed(reu_size, 1));
    // The fresh memory belongs to no file yet; only reu_image_open may claim one.
    reu_image_owned = 0;
    log_write_info(reu_get_log(), "%dKB unit installed.", reu_size_kb);
    // On failure the memory is freed again, so the caller finds the unit fully absent rather than
    // half installed.
    if (reu_name_given(reu_filename) && reu_image_open() < 0) {
        heap_free(reu_ram);
        reu_ram = nullptr;
        return -1;
    }
    reu_reset_registers();
    return 0;
}

int reu_deactivate(void)
{
    // Already down, which counts as success; repeated calls are harmless.
    if (reu_ram == nullptr)
        return 0;
    if (reu_name_given(reu_filename) && reu_image_owned) {
        if (reu_image_write(reu_filename) < 0) {
            log_write_info(reu_get_log(), "Writing REU image %s failed.", reu_filename);
            // The memory is kept when the image cannot be written, and the setters give up their
            // change, so the contents are not lost.
            return -1;
        }
        log_write_info(reu_get_log(), "Writing REU image %s.", reu_filename);
    }
    heap_free(reu_ram);
    reu_ram = nullptr;
    reu_image_owned = 0;
    return 0;
}

int reu_set_enabled(int value, int param)
{
    if (value) {
        // Checked on every request to enable, even if the unit already runs; switching off needs
        // no such check.
        if (!reu_kind_compatible(cartridge_active_kind))
            return -1;
        // A running unit is not activated again, as that would replace its memory with a new
        // block.
        if (!reu_enabled && reu_activate() < 0)
            return -1;
        reu_enabled = 1;
        return 0;
    }
    if (reu_enabled && reu_deactivate() < 0)
        return -1;
    reu_enabled = 0;
    return 0;
}

int reu_set_size(int kb, int param)
{
    // An unchanged size must not restart the unit.
    if (kb == reu_size_kb)
        return 0;
    if (!reu_size_valid(kb)) {
        log_write_info(reu_get_log(), "Unknown REU size %ld.", static_cast<long>(kb));
        return -1;
    }
    int old_kb = reu_size_kb;
    // Must come before the size changes, because the image is written with reu_size bytes. Going
    // from 512 to 1024 KB saves 524288 bytes; the file then no longer matches the new size, so the
    // larger unit starts empty and leaves it alone.
    if (reu_enabled && reu_deactivate() < 0)
        return -1;
    reu_size_kb = kb;
    reu_size = static_cast<unsigned>(kb) * 1024;
    if (!reu_enabled || reu_activate() == 0)
        return 0;
    // The unit comes back as it was, with the image just written.
    reu_size_kb = old_kb;
    reu_size = static_cast<unsigned>(old_kb) * 1024;
    // If even the old size cannot be brought back, the unit is marked as off, in keeping with the
    // null memory pointer.
    if (reu_activate() < 0)
        reu_enabled = 0;
    return -1;
}

int reu_set_filename(const char *name, int param)
{
    const char *new_name = name != nullptr ? name : "";
    if (reu_filename != nullptr && strcmp(reu_filename, new_name) == 0)
        return 0;
    // Refused before anything is taken down, so a running unit is not disturbed by such a name.
    if (reu_name_given(new_name) && reu_is_directory(new_name)) {
        log_write_info(reu_get_log(), "REU image %s is a directory.", new_name);
        return -1;
    }
    // Saves the contents under the old name, which must therefore still be in place.
    if (reu_enabled && reu_deactivate() < 0)
        return -1;
    // Kept until the new name has proved itself, since the rollback below needs it. While the unit
    // is off, the new name is accepted without opening the file.
    char *old_name = reu_filename;
    reu_filename = string_dup(new_name);
    if (!reu_enabled || reu_activate() == 0) {
        heap_free(old_name);
        return 0;
    }
    heap_free(reu_filename);
    reu_filename = old_name;
    if (reu_activate() < 0)
        reu_enabled = 0;
    return -1;
}

int reu_write_snapshot(snapshot_file *file)
{
    snapshot_module *m = snapshot_module_start(file, REU_SNAP_NAME, REU_SNAP_MAJOR, REU_SNAP_MINOR);
    if (m == nullptr)
        return -1;
    // The size goes first because the reader must set up memory of that size before it can take
    // the registers and the contents.
    if (snapshot_put_dword(m, static_cast<uint32_t>(reu_size_kb)) < 0 ||
        snapshot_put_bytes(m, reu_registers, sizeof reu_registers) < 0 ||
        snapshot_put_bytes(m, reu_ram, reu_size) < 0)
        return reu_snapshot_fail(m);
    return snapshot_module_finish(m);
}

int reu_read_snapshot(snapshot_file *file)
{
    uint8_t major = 0, minor = 0;
    snapshot_module *m = snapshot_module_find(file, REU_SNAP_NAME, &major, &minor);
    if (m == nullptr)
        return -1;
    if (reu_snapshot_check_version(major, minor) < 0)
        return reu_snapshot_fail(m);
    uint32_t size_kb = 0;
    if (snapshot_get_dword(m, &size_kb) < 0)
        return reu_snapshot_fail(m);
    // Compared while still unsigned: a huge value would turn negative in the cast to int below.
    if (size_kb > REU_MAX_SIZE_KB) {
        log_write_error(reu_get_log(), "Size %ld in snapshot not supported.", static_cast<long>(size_kb));
        return reu_snapshot_fail(m);
    }
    // The memory that follows is laid out for the saved size: a unit that
    // could not take that size cannot read it.
    if (reu_set_size(static_cast<int>(size_kb)) < 0 || reu_size_kb != static_cast<int>(size_kb))
        return reu_snapshot_fail(m);
    // The result is not tested here; the check that follows looks at the state itself.
    if (!reu_enabled)
        reu_set_enabled(1);
    if (!reu_enabled || reu_ram == nullptr)
        return reu_snapshot_fail(m);
    // Read only after the unit is up, since reu_activate resets the registers and fills the memory
    // from the image. The snapshot's contents replace both, and an owned image file receives them
    // at the next reu_deactivate.
    if (snapshot_get_bytes(m, reu_registers, sizeof reu_registers) < 0 ||
        snapshot_get_bytes(m, reu_ram, reu_size) < 0)
        return reu_snapshot_fail(m);
    // The registers were restored as plain bytes, without reu_raise_irq, so the interrupt line has
    // to be matched to the restored status bit.
    if (maincpu_interrupts != nullptr && reu_int_num >= 0)
        interrupt_reload_irq(maincpu_interrupts, reu_int_num,
                             (reu_registers[REU_STATUS] & REU_STATUS_IRQ) ? 1 : 0);
    return snapshot_module_finish(m);
}

int reu_snapshot_check_version(uint8_t major, uint8_t minor)
{
    // Only the major number decides; any minor version is accepted.
    if (major == REU_SNAP_MAJOR)
        return 0;
    log_write_error(reu_get_log(), "Major version %d not valid; should be %d.", major, REU_SNAP_MAJOR);
    return -1;
}
