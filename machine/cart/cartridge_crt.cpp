// cartridge_crt.cpp - the CRT file reader and the Expert's writer.

#include "machine/cart/cartridge_crt.h"

#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "machine/cart/cartridge.h"

namespace {

// Turns a CRT file into a flat cartridge image in the caller's buffer, and writes the Expert's 8
// KB back out as such a file. crt_attach opens the file, the fixed header is checked, and the
// hardware type picks the generic reader, the Zaxxon reader or a row of the rule table. Each of
// these walks the CHIP packets in file order and copies their data through crt_read_data, which
// guards the buffer's end. A refusal is logged where it is found and travels up as -1.
constexpr char CRT_SIGNATURE[] = "C64 CARTRIDGE   ";
constexpr int CRT_HEADER_SIZE = 64, CHIP_HEADER_SIZE = 16;

log_id crt_log = LOG_DEFAULT;

// One CHIP packet's header, by the fields the reader uses.
struct crt_chip {
    int bank;      // low byte of the bank number
    int load_high; // high byte of the load address
    int pages;     // high byte of the size: 256-byte pages
};

// An open file and its name, for the log lines.
struct crt_reader {
    FILE *file;
    const char *name;
    // Supplied by the caller and must hold CARTRIDGE_BUFFER_SIZE bytes, the limit crt_read_data
    // checks against.
    uint8_t *buffer;
    int packet;
};

// Returns -1 itself so that a reader can log and fail in one return statement.
int crt_refuse(const crt_reader &r, const char *reason)
{
    log_write_error(crt_log, "`%s' is no usable CRT file: %s.", r.name, reason);
    return -1;
}

// 1 with a header read, 0 at the end of the file (nothing of a header
// there), -1 for a file that ends inside one.
int crt_read_chip_header(crt_reader &r, crt_chip *chip)
{
    uint8_t header[CHIP_HEADER_SIZE];
    // An element size of 1 makes the result a byte count, which tells a clean end (0) from a
    // header cut short (1 to 15).
    size_t got = fread(header, 1, sizeof header, r.file);
    if (got == 0)
        return 0;
    if (got != sizeof header)
        return -1;
    chip->bank = header[11];
    chip->load_high = header[12];
    chip->pages = header[14];
    r.packet++;
    return 1;
}

int crt_read_data(crt_reader &r, size_t offset, size_t size)
{
    // Checked before the read, so a bad offset never writes past the buffer; a chip ending exactly
    // at the limit is accepted.
    if (offset + size > CARTRIDGE_BUFFER_SIZE)
        return crt_refuse(r, "a chip lies outside the cartridge's memory");
    if (fread(r.buffer + offset, 1, size, r.file) != size)
        return crt_refuse(r, "a chip holds fewer bytes than it claims");
    return 0;
}

// The header of a packet that must be there.
int crt_require_chip(crt_reader &r, crt_chip *chip)
{
    int got = crt_read_chip_header(r, chip);
    if (got < 0)
        return crt_refuse(r, "the file ends inside a CHIP header");
    if (got == 0)
        return crt_refuse(r, "a CHIP packet is missing");
    return 0;
}

int crt_load_high_is_rom(const crt_chip &chip)
{
    return chip.load_high == 0x80 || chip.load_high == 0xa0;
}

// The rule of one type's packets: where a chip goes (its offset), or -1.
typedef long (*crt_place_fn)(const crt_chip &chip);

long crt_place_8k_bank4(const crt_chip &chip)
{
    return chip.bank <= 3 ? chip.bank * 0x2000L : -1;
}

long crt_place_by_load(const crt_chip &chip)
{
    // Load address $8000 gives offset 0, $A000 gives 0x20 * 256 = 0x2000.
    return crt_load_high_is_rom(chip) ? (chip.load_high - 0x80) * 256L : -1;
}

long crt_place_16k_bank4(const crt_chip &chip)
{
    return chip.bank <= 3 ? chip.bank * 0x4000L : -1;
}

long crt_place_8k_bank64(const crt_chip &chip)
{
    // The load address is only validated; the bank alone decides the place. Bank 5 goes to 0xa000,
    // and bank 63 ends at 0x80000, inside the buffer.
    return chip.bank <= 0x3f && crt_load_high_is_rom(chip) ? chip.bank * 0x2000L : -1;
}

long crt_place_funplay(const crt_chip &chip)
{
    if (!crt_load_high_is_rom(chip))
        return -1;
    // The file's bank numbers are scattered and get folded into 16 consecutive slots: bank 8
    // becomes slot 2, bank 9 becomes (2 | 1) = 3 at 0x6000, and bank 57 becomes 15 at 0x1e000.
    return (((chip.bank >> 2) | (chip.bank & 1)) & 15) * 0x2000L;
}

long crt_place_16k_at_8000_bank4(const crt_chip &chip)
{
    return chip.load_high == 0x80 && chip.pages == 0x40 && chip.bank <= 3 ? chip.bank * 0x4000L : -1;
}

long crt_place_at_0(const crt_chip &chip)
{
    return 0;
}

long crt_place_16k_at_8000(const crt_chip &chip)
{
    return chip.load_high == 0x80 && chip.pages == 0x40 ? 0 : -1;
}

// count: the packets read (0: until the end of the file); size: the data
// each packet holds.
struct crt_type_rule {
    int first_type, last_type;
    int count;
    size_t size;
    crt_place_fn place;
};
// Types 0 and 18 have no row because crt_read_chips sends them to their own readers. A new type
// needs a row here and must also pass the number check in crt_read_file.
const crt_type_rule crt_type_rules[] = {
    {1, 1, 4, 0x2000, crt_place_8k_bank4},
    {9, 9, 4, 0x2000, crt_place_8k_bank4},
    {2, 2, 2, 0x2000, crt_place_by_load},
    {4, 4, 2, 0x2000, crt_place_by_load},
    {3, 3, 4, 0x4000, crt_place_16k_bank4},
    {5, 5, 0, 0x2000, crt_place_8k_bank64},
    {15, 15, 0, 0x2000, crt_place_8k_bank64},
    {17, 17, 0, 0x2000, crt_place_8k_bank64},
    {19, 19, 0, 0x2000, crt_place_8k_bank64},
    {6, 6, 1, 0x2000, crt_place_at_0},
    {7, 7, 0, 0x2000, crt_place_funplay},
    {8, 8, 0, 0x4000, crt_place_16k_at_8000_bank4},
    {10, 10, 1, 0x2000, crt_place_at_0},
    {12, 12, 1, 0x2000, crt_place_at_0},
    {11, 11, 1, 0x4000, crt_place_16k_at_8000},
    {13, 13, 1, 0x4000, crt_place_16k_at_8000},
    {16, 16, 1, 0x4000, crt_place_16k_at_8000},
    {20, 20, 4, 0x4000, crt_place_16k_at_8000_bank4},
};

int crt_read_by_rule(crt_reader &r, const crt_type_rule &rule)
{
    for (int n = 0; rule.count == 0 || n < rule.count; n++) {
        crt_chip chip;
        int got = crt_read_chip_header(r, &chip);
        if (got < 0)
            return crt_refuse(r, "the file ends inside a CHIP header");
        // The end of the file is the normal finish for an open-ended rule, but an error while a
        // fixed count is still owed.
        if (got == 0) {
            if (rule.count == 0)
                return 0;
            return crt_refuse(r, "a CHIP packet is missing");
        }
        long offset = rule.place(chip);
        if (offset < 0)
            return crt_refuse(r, "a CHIP packet's bank or address does not fit the cartridge");
        // The amount read is the rule's size, not the packet's page count; two packets with the
        // same place leave the later one's data.
        if (crt_read_data(r, static_cast<size_t>(offset), rule.size) < 0)
            return -1;
    }
    return 0;
}

// The ultimax chip of a generic file: it must end at $FFFF.
int crt_read_ultimax_chip(crt_reader &r, const crt_chip &chip, int *type)
{
    if (chip.load_high <= 0xdf || chip.pages < 1 || chip.load_high + chip.pages != 256)
        return crt_refuse(r, "a generic cartridge's second chip does not end at $FFFF");
    // The mask puts the chip in the second 8 KB of a 16 KB image: $E000 lands at 0x2000 and $F000
    // at 0x3000, both ending at 0x4000.
    if (crt_read_data(r, (chip.load_high * 256) & 0x3fff, chip.pages * 256u) < 0)
        return -1;
    *type = CARTRIDGE_ULTIMAX;
    return 0;
}

int crt_read_generic(crt_reader &r, int *type)
{
    crt_chip chip;
    if (crt_require_chip(r, &chip) < 0)
        return -1;
    if (chip.load_high == 0x80 && chip.pages >= 1 && chip.pages <= 64) {
        if (crt_read_data(r, 0, chip.pages * 256u) < 0)
            return -1;
        *type = chip.pages <= 32 ? CARTRIDGE_GENERIC_8KB : CARTRIDGE_GENERIC_16KB;
        // Reuses chip for an optional second packet. If there is one, the type just chosen is
        // replaced by ultimax below; a file whose first chip does not fit at $8000 goes there
        // directly.
        int got = crt_read_chip_header(r, &chip);
        if (got < 0)
            return crt_refuse(r, "the file ends inside a CHIP header");
        if (got == 0)
            return 0;
    }
    return crt_read_ultimax_chip(r, chip, type);
}

int crt_read_zaxxon(crt_reader &r)
{
    crt_chip chip;
    if (crt_require_chip(r, &chip) < 0)
        return -1;
    if (chip.load_high != 0x80 || (chip.pages != 0x10 && chip.pages != 0x20))
        return crt_refuse(r, "the first chip is no 4 or 8 KB chip at $8000");
    if (crt_read_data(r, 0, chip.pages * 256u) < 0)
        return -1;
    // A 4 KB chip is doubled so that it fills the whole 8 KB ROML bank.
    if (chip.pages == 0x10)
        memcpy(r.buffer + 0x1000, r.buffer, 0x1000);
    for (int n = 0; n < 2; n++) {
        if (crt_require_chip(r, &chip) < 0)
            return -1;
        if (chip.load_high != 0xa0 || chip.pages != 0x20 || chip.bank > 1)
            return crt_refuse(r, "a chip at $A000 has a wrong size or bank");
        // Banks 0 and 1 follow the ROML image at 0x2000 and 0x4000, in whichever order the file
        // has them.
        if (crt_read_data(r, 0x2000 + chip.bank * 0x2000u, 0x2000) < 0)
            return -1;
    }
    return 0;
}

int crt_read_chips(crt_reader &r, int hardware, int *type)
{
    if (hardware == 0)
        return crt_read_generic(r, type);
    *type = hardware;
    if (hardware == CARTRIDGE_ZAXXON)
        return crt_read_zaxxon(r);
    for (const crt_type_rule &rule : crt_type_rules)
        if (hardware >= rule.first_type && hardware <= rule.last_type)
            return crt_read_by_rule(r, rule);
    return crt_refuse(r, "its hardware type is not known");
}

int crt_read_file(crt_reader &r, int *type)
{
    uint8_t header[CRT_HEADER_SIZE];
    if (fread(header, 1, sizeof header, r.file) != sizeof header)
        return crt_refuse(r, "the file is shorter than a CRT header");
    // Compares 16 bytes, leaving out the constant's terminating null.
    if (memcmp(header, CRT_SIGNATURE, 16) != 0)
        return crt_refuse(r, "the signature is wrong");
    // The type is stored high byte first. Type 14 and numbers above 20 are refused here so that
    // the log can name the number.
    int hardware = header[22] * 256 + header[23];
    if (hardware > 20 || hardware == 14) {
        log_write_error(crt_log, "`%s' is no usable CRT file: hardware type %d is not known.",
                        r.name, hardware);
        return -1;
    }
    return crt_read_chips(r, hardware, type);
}

void crt_put_be16(uint8_t *at, unsigned value)
{
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

} // namespace

int crt_attach(const char *name, uint8_t *buffer, int *type)
{
    crt_reader r = {fopen(name, "rb"), name, buffer, 0};
    if (r.file == nullptr) {
        log_write_error(crt_log, "Cannot open `%s'.", name);
        return -1;
    }
    // The type is collected locally, so *type changes only on success. The buffer has no such
    // protection: chips read before a refusal stay in it.
    int found = -1;
    int result = crt_read_file(r, &found);
    fclose(r.file);
    if (result < 0)
        return -1;
    *type = found;
    return 0;
}

void crt_init_log(void)
{
    crt_log = log_register_name("CRT");
}

// Writes 64 + 16 + 0x2000 bytes from the first ROML bank, a layout that the reader's type 6 rule
// loads back to offset 0.
int crt_save_expert(const char *name)
{
    FILE *file = fopen(name, "wb");
    if (file == nullptr)
        return -1;
    uint8_t header[CRT_HEADER_SIZE] = {};
    memcpy(header, CRT_SIGNATURE, 16);
    // Header length 0x40 is the low byte of a big-endian field, followed by version 1.0.
    header[19] = 0x40;
    header[20] = 1;
    crt_put_be16(header + 22, CARTRIDGE_EXPERT);
    header[24] = 1;
    header[25] = 1;
    memcpy(header + 32, "Expert Cartridge", 16);
    // Big-endian fields: packet length 0x2010 (data plus this 16-byte header), chip type 2, bank
    // 0, load address $8000, size 0x2000.
    uint8_t chip[CHIP_HEADER_SIZE] = {'C', 'H', 'I', 'P', 0, 0, 0x20, 0x10, 0, 2, 0, 0, 0x80, 0, 0x20, 0};
    bool ok = fwrite(header, 1, sizeof header, file) == sizeof header
              && fwrite(chip, 1, sizeof chip, file) == sizeof chip
              && fwrite(cartridge_roml_image, 1, 0x2000, file) == 0x2000;
    // Closing flushes buffered data, so a full disk may show only here. The call stands outside
    // the chain above so that the file is closed after a failed write too.
    if (fclose(file) != 0)
        ok = false;
    return ok ? 0 : -1;
}
