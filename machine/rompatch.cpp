// rompatch.cpp - patching the Kernal in memory to another revision.
//
// The short differences between the revisions are few bytes of code and
// timing constants and are kept here. The long ones (the start-up banner,
// the screen-editor code that clears colour RAM, the key tables, the tape
// message text) are Commodore's code and text: they are copied from a
// Kernal image of the target revision that the user keeps along the
// system-file path, named "kernal-<revision>". Without that image nothing
// is patched, so the Kernal is never left half in one revision and half in
// another.

#include "machine/rompatch.h"

#include <cstdint>
#include <limits>

#include "core/log.h"
#include "core/sysfile.h"
#include "machine/c64mem.h"

namespace {

constexpr uint16_t ROMPATCH_KERNAL_BASE = 0xe000;
constexpr uint16_t ROMPATCH_REVISION_ADDRESS = 0xff80;
constexpr size_t ROMPATCH_KERNAL_SIZE = 0x2000;
constexpr int ROMPATCH_COLUMNS = 4;
constexpr int ROMPATCH_SHORT_MAX = 3;

// One record: count bytes from address, one word per byte and revision
// (only the low byte is written). Columns: revision 0, revision 3, revision
// 67 (SX-64), revisions 100 and 4064. A long row has no words here; its bytes
// come from the reference image of the target revision.
struct rompatch_record {
    uint16_t count;
    uint16_t address;
    bool from_reference;
    uint16_t columns[ROMPATCH_COLUMNS][ROMPATCH_SHORT_MAX];
};

constexpr rompatch_record rompatch_long(uint16_t count, uint16_t address)
{
    return {count, address, true, {}};
}

constexpr rompatch_record rompatch_table[] = {
    {3, 0xe42d, false, {{0x20, 0x1e, 0xab}, {0x20, 0x1e, 0xab}, {0x20, 0x1e, 0xab}, {0x4c, 0x41, 0xe4}}},
    rompatch_long(54, 0xe477), // start-up banner text
    rompatch_long(21, 0xe4c8), // code bytes
    {1, 0xe535, false, {{0x0e}, {0x0e}, {0x06}, {0x01}}},
    rompatch_long(30, 0xe57c), // code bytes
    {1, 0xe5ef, false, {{0x09}, {0x09}, {0x0f}, {0x09}}},
    {2, 0xe5f4, false, {{0xe6, 0xec}, {0xe6, 0xec}, {0xd7, 0xf0}, {0xe6, 0xec}}},
    {2, 0xe622, false, {{0xed, 0xe6}, {0x91, 0xe5}, {0x91, 0xe5}, {0x91, 0xe5}}},
    rompatch_long(12, 0xea07), // code bytes
    rompatch_long(14, 0xecd9), // table bytes
    {3, 0xef94, false, {{0x85, 0xa9, 0x60}, {0x4c, 0xd3, 0xe4}, {0x4c, 0xd4, 0xe4}, {0x85, 0xa9, 0x60}}},
    rompatch_long(15, 0xf0d8), // text
    {1, 0xf387, false, {{0x03}, {0x03}, {0x08}, {0x03}}},
    {1, 0xf4b7, false, {{0x7b}, {0x7b}, {0xf7}, {0x7b}}},
    {1, 0xf5f9, false, {{0x5f}, {0x5f}, {0xf7}, {0x5f}}},
    {1, 0xf81f, false, {{0x2f}, {0x2f}, {0x2f}, {0x2b}}},
    {1, 0xf82c, false, {{0x2f}, {0x2f}, {0x2f}, {0x2b}}},
    {1, 0xff80, false, {{0x00}, {0x03}, {0x43}, {0x64}}},
    {2, 0xfff8, false, {{0x42, 0x59}, {0x42, 0x59}, {0x42, 0x59}, {0x00, 0x00}}},
};

constexpr bool rompatch_table_fits(void)
{
    for (const rompatch_record &record : rompatch_table) {
        if (record.address < ROMPATCH_KERNAL_BASE
            || record.address + record.count > ROMPATCH_KERNAL_BASE + ROMPATCH_KERNAL_SIZE)
            return false;
        if (!record.from_reference && record.count > ROMPATCH_SHORT_MAX)
            return false;
    }
    return true;
}
static_assert(rompatch_table_fits(), "every patch record lies inside the Kernal");

// A revision the patch can produce: its column, and the revision whose
// Kernal supplies the long rows (4064 is revision 100's Kernal).
struct rompatch_target {
    int revision;
    int column;
    int reference_revision;
    const char *reference_name;
};

constexpr rompatch_target rompatch_targets[] = {
    {0, 0, 0x00, "kernal-0"},
    {3, 1, 0x03, "kernal-3"},
    {67, 2, 0x43, "kernal-67"},
    {100, 3, 0x64, "kernal-100"},
    {4064, 3, 0x64, "kernal-100"},
};

// Digits only give their number, "sx" in any case the SX-64's 67. Blanks
// are not skipped, and a number too large for an int is no revision.
int rompatch_parse_revision(const char *text, int *revision)
{
    if ((text[0] == 's' || text[0] == 'S') && (text[1] == 'x' || text[1] == 'X') && text[2] == '\0') {
        *revision = 67;
        return 0;
    }
    int value = 0;
    for (const char *p = text; *p != '\0'; p++) {
        if (*p < '0' || *p > '9')
            return -1;
        int digit = *p - '0';
        if (value > (std::numeric_limits<int>::max() - digit) / 10)
            return -1;
        value = value * 10 + digit;
    }
    *revision = value;
    return 0;
}

const rompatch_target *rompatch_find_target(int revision)
{
    for (const rompatch_target &target : rompatch_targets) {
        if (target.revision == revision)
            return &target;
    }
    return nullptr;
}

// Reads the target revision's Kernal into reference; -1 (with the reason in
// the log) when it is not there or is another revision.
int rompatch_load_reference(const rompatch_target &target, uint8_t *reference)
{
    char *full_name = nullptr;
    FILE *file = system_file_open_rom(target.reference_name, &full_name, "rb");
    if (file == nullptr) {
        log_write_error(LOG_DEFAULT, "Kernal revision #%d reference image `%s' not found.",
                        target.reference_revision, target.reference_name);
        return -1;
    }
    fclose(file);

    int result = 0;
    if (system_file_load_rom(target.reference_name, reference, ROMPATCH_KERNAL_SIZE,
                             ROMPATCH_KERNAL_SIZE)
            < 0
        || reference[ROMPATCH_REVISION_ADDRESS - ROMPATCH_KERNAL_BASE] != target.reference_revision) {
        log_write_error(LOG_DEFAULT, "ROM `%s' is not a revision #%d Kernal.", full_name,
                        target.reference_revision);
        result = -1;
    }
    heap_free(full_name);
    return result;
}

void rompatch_store(uint16_t address, uint8_t value)
{
    mem_rom_store(address, value);
    mem_kernal_trap_store(address, value);
}

void rompatch_apply(const rompatch_target &target, const uint8_t *reference)
{
    log_write_info(LOG_DEFAULT, "Installing ROM patch for revision #%d:", target.revision);
    for (const rompatch_record &record : rompatch_table) {
        log_write_info(LOG_DEFAULT, "%.4X (%d byte%s)", record.address, record.count,
                       record.count > 1 ? "s" : "");
        for (uint16_t i = 0; i < record.count; i++) {
            uint16_t address = static_cast<uint16_t>(record.address + i);
            uint8_t value = record.from_reference
                                ? reference[address - ROMPATCH_KERNAL_BASE]
                                : static_cast<uint8_t>(record.columns[target.column][i] & 0xff);
            rompatch_store(address, value);
        }
    }
    log_write_info(LOG_DEFAULT, "Patch installed.");
}

} // namespace

int rompatch_kernal(const char *revision_text)
{
    if (revision_text == nullptr || *revision_text == '\0')
        return 0;

    int revision = 0;
    if (rompatch_parse_revision(revision_text, &revision) < 0) {
        log_write_error(LOG_DEFAULT, "Invalid ROM revision `%s'.", revision_text);
        return -1;
    }
    if (revision == mem_kernal_rom[ROMPATCH_REVISION_ADDRESS - ROMPATCH_KERNAL_BASE]) {
        log_write_warning(LOG_DEFAULT, "ROM not patched: Already revision #%d.", revision);
        return 0;
    }
    const rompatch_target *target = rompatch_find_target(revision);
    uint8_t reference[ROMPATCH_KERNAL_SIZE];
    if (target == nullptr || rompatch_load_reference(*target, reference) < 0) {
        log_write_error(LOG_DEFAULT, "Cannot patch ROM to revision #%d.", revision);
        return -1;
    }
    rompatch_apply(*target, reference);
    return 0;
}
