// ide64.cpp - the IDE64 interface: ROM banking, the ATA task file on a
// host hard-disk image and the serial clock chip.
//
// The ATA side does what the IDE64's own ROM asks of a disk: read and write
// sectors (CHS and LBA), identify, and set the geometry. The clock chip's
// registers are plain memory: they do not count time.

#include "machine/cart/ide64.h"

#include <sys/types.h>

#include <cstdio>
#include <cstring>

#include "core/file_util.h"
#include "core/log.h"
#include "machine/cart/cartridge.h"
#include "machine/cart/cartridge_kinds.h"
#include "video/vicii.h"

namespace {

// Presents an ATA disk, a bit-serial clock chip and four 16 KB ROM banks through one page of
// registers. Disk data crosses in 16-bit latches: a program fills the write latch before storing
// to a task file register, and collects the read latch after reading one. A command seeks in the
// host image, then data accesses move one word at a time through a sector buffer in cartridge RAM.
// The identify block also serves as the live geometry that addresses are checked against.
constexpr int SECTOR_SIZE = 512;
// Where the cartridge RAM keeps what no window shows.
constexpr int CLOCK_CELLS = 0x000;
// Occupies 0x200 to 0x3ff of the cartridge RAM, clear of the 32 clock cells at its start.
constexpr int SECTOR_BUFFER = 0x200;
// Offset of the last word in a sector; the buffer position also rests here when no transfer is
// under way.
constexpr int LAST_WORD = 0x1fe;

constexpr uint8_t STATUS_DRQ = 0x08;
constexpr uint8_t ERROR_ADDRESS = 0x10, ERROR_MEDIA = 0x44, ERROR_ABORTED = 0x04;

constexpr const char *IDE64_FACTORY_IMAGE = "ide.hdd";

int ide64_rom_bank = 0;
// Ranges over 0 to 3 and shares the configuration number with the ROM bank.
int ide64_mode = 0;
// Bit 0 hides the registers above 0x5e, bit 1 enables the clock chip.
uint8_t ide64_control = 0;
// The sectors-left counter is a byte that is decremented before its zero test, so a count of 0
// wraps to 255 and transfers 256 sectors.
uint8_t ide64_error = 1, ide64_features = 0, ide64_sector_count = 1, ide64_sectors_left = 0;
uint8_t ide64_sector = 1, ide64_cylinder_low = 0, ide64_cylinder_high = 0, ide64_device_head = 0;
uint8_t ide64_status = 0x50, ide64_device_control = 0;
uint16_t ide64_write_latch = 0, ide64_read_latch = 0;
// Byte offset that moves in steps of two and never passes LAST_WORD, so reading the following byte
// stays inside the sector.
int ide64_buffer_pos = LAST_WORD;
// The transfer in progress: 0x20 for read, 0x30 for write, 0xec for identify, 0 for none.
uint8_t ide64_command = 0;
FILE *ide64_image = nullptr;
uint8_t ide64_clock_shift = 0, ide64_clock_command = 0;
// The bit counter runs 0 to 8 for the command byte and 8 to 16 for each data byte. Bit 5 of the
// index marks a burst.
int ide64_clock_bits = 0, ide64_clock_index = 0;

uint8_t ide64_identify[128];
// Must not be zero: the xorshift in ide64_random would then yield zero for good.
uint32_t ide64_random_state = 0x2545f491u;

// ---- the identify block ------------------------------------------------------------

unsigned identify_word(int word)
{
    return ide64_identify[2 * word] | ide64_identify[2 * word + 1] << 8;
}

void identify_set_word(int word, unsigned value)
{
    ide64_identify[2 * word] = static_cast<uint8_t>(value);
    ide64_identify[2 * word + 1] = static_cast<uint8_t>(value >> 8);
}

uint32_t identify_long(int word)
{
    return identify_word(word) | static_cast<uint32_t>(identify_word(word + 1)) << 16;
}

void identify_set_long(int word, uint32_t value)
{
    identify_set_word(word, value & 0xffff);
    identify_set_word(word + 1, value >> 16);
}

// ATA text: blank-padded, the first character of each pair in the high byte.
void identify_set_text(int word, int characters, const char *text)
{
    size_t length = strlen(text);
    for (int i = 0; i < characters; i++) {
        uint8_t c = i < static_cast<int>(length) ? static_cast<uint8_t>(text[i]) : ' ';
        // The i ^ 1 swaps the bytes of each pair: the text "2" puts its digit at byte 1 of the
        // word and a blank at byte 0.
        ide64_identify[2 * word + (i ^ 1)] = c;
    }
}

// Writes the geometry twice, as the disk's own (words 1, 3, 6 and 60) and as the current one (54
// to 57). ide64_set_parameters later changes part of the current copy and uses word 60 as the
// limit.
void identify_set_geometry(unsigned cylinders, unsigned heads, unsigned sectors, uint32_t total)
{
    identify_set_word(1, cylinders);
    identify_set_word(54, cylinders);
    identify_set_word(3, heads);
    identify_set_word(55, heads);
    identify_set_word(6, sectors);
    identify_set_word(56, sectors);
    identify_set_long(57, total);
    identify_set_long(60, total);
}

void identify_build(void)
{
    memset(ide64_identify, 0, sizeof ide64_identify);
    identify_set_word(0, 0x0040);
    identify_set_text(10, 20, "20030815");
    identify_set_text(23, 8, "2");
    identify_set_text(27, 40, "QARN IDE64 HARD DISK IMAGE");
    identify_set_word(47, 1);
    identify_set_word(49, 0x0200);
    identify_set_word(53, 1);
    identify_set_word(59, 0x0101);
    // The default of 256 * 4 * 16 = 16384 sectors is 8 MB; it stands whenever ide64_read_geometry
    // finds no usable header.
    identify_set_geometry(256, 4, 16, 16384);
}

// ---- the image and its geometry -------------------------------------------------

FILE *ide64_open_image(const char *name)
{
    FILE *file = file_open_regular(name, "r+b");
    // A missing image is made only where the user pointed the setting,
    // never as the factory name in whatever folder the program runs in.
    if (file == nullptr && !file_exists(name) && strcmp(name, IDE64_FACTORY_IMAGE) != 0)
        file = fopen(name, "w+b");
    // An image that exists but cannot be opened for update is used for reading; a sector write to
    // it then ends in ERROR_MEDIA.
    if (file == nullptr && file_exists(name))
        file = file_open_regular(name, "rb");
    return file;
}

void ide64_report_odd_size(const char *name)
{
    long length = file_get_length(ide64_image);
    if (length > 0 && length % SECTOR_SIZE != 0)
        log_write_info(LOG_DEFAULT,
                       "IDE64: image `%s' ends %ld bytes into a sector; that sector reads as an error.",
                       name, length % SECTOR_SIZE);
}

void ide64_log_chs(unsigned cylinders, unsigned heads, unsigned sectors, unsigned long total)
{
    log_write_info(LOG_DEFAULT, "IDE64: using %i/%i/%i CHS geometry, %lu sectors total.",
                   static_cast<int>(cylinders), static_cast<int>(heads), static_cast<int>(sectors), total);
}

void ide64_read_geometry(void)
{
    uint8_t header[24];
    rewind(ide64_image);
    // A newly created image is empty and takes this path, keeping the geometry from
    // identify_build.
    if (fread(header, 1, sizeof header, ide64_image) < sizeof header) {
        log_write_info(LOG_DEFAULT, "IDE64: Couldn't read disk geometry from image, using default 8MB.");
        return;
    }
    unsigned cylinders, heads, sectors;
    uint32_t total;
    if (memcmp(header, "C64-IDE V", 9) == 0) {
        // The header stores the highest cylinder and head numbers, high byte first, hence the + 1:
        // bytes 0x03 0xff mean 1024 cylinders. The sector count is stored as it is.
        cylinders = header[16] * 256u + header[17] + 1;
        heads = (header[18] & 15u) + 1;
        sectors = header[19];
        total = cylinders * heads * sectors;
        ide64_log_chs(cylinders, heads, sectors, total);
    } else if (memcmp(header + 8, "C64 CFS V", 9) == 0) {
        // Bit 6 selects LBA, as it does in the device/head register. The low four bits and the
        // next three bytes form a 28-bit total: 0x40 0x01 0x00 0x00 means 65536 sectors.
        if (header[4] & 0x40) {
            total = static_cast<uint32_t>(header[4] & 15) << 24 | header[5] << 16 | header[6] << 8 | header[7];
            // With a 1/1/1 geometry, CHS addressing reaches just the first sector; LBA addresses
            // are checked against the total instead.
            cylinders = heads = sectors = 1;
            log_write_info(LOG_DEFAULT, "IDE64: LBA geometry, %lu sectors total.",
                           static_cast<unsigned long>(total));
        } else {
            cylinders = header[5] * 256u + header[6] + 1;
            heads = (header[4] & 15u) + 1;
            sectors = header[7];
            total = cylinders * heads * sectors;
            ide64_log_chs(cylinders, heads, sectors, total);
        }
    } else {
        log_write_info(LOG_DEFAULT, "IDE64: Disk is not formatted, using default 8MB.");
        return;
    }
    identify_set_geometry(cylinders, heads, sectors, total);
}

// ---- configuration and the task file ----------------------------------------------

void ide64_apply_config(void)
{
    // Packs the bank above the mode: bank 2 with mode 1 gives 17. Call it after changing either
    // variable, since the memory map learns of the change here.
    cartridge_config_changed(1, static_cast<uint8_t>(ide64_rom_bank << 3 | ide64_mode), 0);
}

uint16_t ide64_random(void)
{
    // A xorshift step, used for registers that have no defined value to return.
    ide64_random_state ^= ide64_random_state << 13;
    ide64_random_state ^= ide64_random_state >> 17;
    ide64_random_state ^= ide64_random_state << 5;
    return static_cast<uint16_t>(ide64_random_state >> 8);
}

uint8_t *ide64_buffer(void)
{
    return cartridge_ram + SECTOR_BUFFER;
}

// Leaves the open image, the latches and the geometry alone, so a geometry set by command survives
// a reset.
void ide64_reset_task_file(void)
{
    ide64_error = 1;
    ide64_sector_count = 1;
    ide64_sector = 1;
    ide64_cylinder_low = 0;
    ide64_cylinder_high = 0;
    ide64_device_head = 0;
    ide64_status = 0x50;
    ide64_buffer_pos = LAST_WORD;
    ide64_command = 0;
}

void ide64_fail(uint8_t error)
{
    ide64_error = error;
    // Drops DRQ and raises the error bit: 0x58 becomes 0x51. With the command cleared as well,
    // later data reads return random words and data writes are ignored.
    ide64_status = (ide64_status & 0x57) | 0x41;
    ide64_buffer_pos = LAST_WORD;
    ide64_command = 0;
}

// The next sector of the image into the buffer; 0, or -1 after failing
// the command.
int ide64_read_sector(void)
{
    // Cleared first so that a short read cannot leave bytes of the previous sector behind.
    memset(ide64_buffer(), 0, SECTOR_SIZE);
    if (fread(ide64_buffer(), 1, SECTOR_SIZE, ide64_image) < static_cast<size_t>(SECTOR_SIZE)) {
        ide64_fail(ERROR_MEDIA);
        return -1;
    }
    ide64_status |= STATUS_DRQ;
    ide64_buffer_pos = 0;
    return 0;
}

// The sector the task file addresses; -1 when the geometry has no such sector.
long long ide64_address(void)
{
    unsigned head = ide64_device_head & 15;
    // LBA mode joins the head bits and three registers into 28 bits, checked against the current
    // total in word 57.
    if (ide64_device_head & 0x40) {
        uint32_t lba = head << 24 | ide64_cylinder_high << 16 | ide64_cylinder_low << 8 | ide64_sector;
        return lba < identify_long(57) ? static_cast<long long>(lba) : -1;
    }
    unsigned cylinder = ide64_cylinder_high * 256u + ide64_cylinder_low;
    unsigned heads = identify_word(55), sectors = identify_word(56);
    if (ide64_sector < 1 || ide64_sector > sectors || head >= heads || cylinder >= identify_word(54))
        return -1;
    // Sectors count from 1, cylinders and heads from 0. With 4 heads and 16 sectors, cylinder 2,
    // head 1, sector 5 is (2 * 4 + 1) * 16 + 5 - 1 = 148.
    return (static_cast<long long>(cylinder) * heads + head) * sectors + ide64_sector - 1;
}

void ide64_start_transfer(int write)
{
    ide64_status = (ide64_status & 0x56) | 0x40;
    long long lba = ide64_address();
    // This is the one seek of a transfer; later sectors follow from the file position. It also
    // provides the repositioning stdio needs when an update stream changes between reading and
    // writing.
    if (lba < 0 || fseeko(ide64_image, static_cast<off_t>(lba) * SECTOR_SIZE, SEEK_SET) != 0) {
        ide64_fail(ERROR_ADDRESS);
        return;
    }
    // A read must have its first sector ready before DRQ is raised, while a write waits for data.
    // On failure ide64_fail has already set the registers, so nothing below may run.
    if (!write && ide64_read_sector() < 0)
        return;
    ide64_status |= STATUS_DRQ;
    ide64_sectors_left = ide64_sector_count;
    ide64_buffer_pos = 0;
    // Commands 0x21 and 0x31 are folded into 0x20 and 0x30, the values the data functions test
    // for.
    ide64_command = write ? 0x30 : 0x20;
}

void ide64_identify_device(void)
{
    ide64_status = (ide64_status & 0x5e) | 0x48;
    ide64_buffer_pos = 0;
    memset(ide64_buffer(), 0, SECTOR_SIZE);
    // The block fills the first 128 bytes; the rest of the sector reads as zeros.
    memcpy(ide64_buffer(), ide64_identify, sizeof ide64_identify);
    ide64_command = 0xec;
    // Ends the transfer after one sector; otherwise ide64_data_read would go on to fetch sectors
    // from the image.
    ide64_sectors_left = 1;
}

void ide64_set_parameters(void)
{
    ide64_status = (ide64_status & 0x56) | 0x40;
    unsigned heads = (ide64_device_head & 15u) + 1;
    unsigned sectors = ide64_sector_count;
    // The cylinder count stays and the product may not exceed the disk's size. With the default
    // 256 cylinders, 8 heads of 8 sectors make 16384 and pass, while 16 heads of 63 make 258048
    // and are aborted. A sector count of 0 is aborted too.
    uint32_t total = identify_word(54) * heads * sectors;
    if (total == 0 || total > identify_long(60)) {
        ide64_fail(ERROR_ABORTED);
        return;
    }
    identify_set_long(57, total);
    identify_set_word(55, heads);
    identify_set_word(56, sectors);
}

void ide64_run_command(uint8_t command)
{
    // Bit 4 addresses the second device, which does not exist. Commands to it, or without an
    // image, are ignored and leave status and error unchanged.
    if ((ide64_device_head & 0x10) || ide64_image == nullptr)
        return;
    switch (command) {
    case 0x20: case 0x21:
        ide64_start_transfer(0);
        break;
    case 0x30: case 0x31:
        ide64_start_transfer(1);
        break;
    case 0xec:
        ide64_identify_device();
        break;
    case 0x91:
        ide64_set_parameters();
        break;
    default:
        ide64_fail(ERROR_ABORTED);
        break;
    }
}

void ide64_data_read(void)
{
    if (ide64_command != 0x20 && ide64_command != 0xec) {
        ide64_read_latch = ide64_random();
        return;
    }
    const uint8_t *buffer = ide64_buffer();
    ide64_read_latch = static_cast<uint16_t>(buffer[ide64_buffer_pos] | buffer[ide64_buffer_pos + 1] << 8);
    if (ide64_buffer_pos < LAST_WORD) {
        ide64_buffer_pos += 2;
        return;
    }
    // The last word is already latched here, so the next sector is fetched ahead of its first
    // read. If that fetch fails, the error shows in the status register while the latched word
    // stays valid.
    if (--ide64_sectors_left == 0) {
        ide64_status &= ~STATUS_DRQ;
        ide64_command = 0;
        return;
    }
    ide64_read_sector();
}

void ide64_data_write(void)
{
    if (ide64_command != 0x30)
        return;
    uint8_t *buffer = ide64_buffer();
    buffer[ide64_buffer_pos] = static_cast<uint8_t>(ide64_write_latch);
    buffer[ide64_buffer_pos + 1] = static_cast<uint8_t>(ide64_write_latch >> 8);
    if (ide64_buffer_pos < LAST_WORD) {
        ide64_buffer_pos += 2;
        return;
    }
    // The sector goes out when its 256th word arrives. Flushing at once lets a host write error be
    // reported on the sector that caused it.
    if (fwrite(buffer, 1, SECTOR_SIZE, ide64_image) < static_cast<size_t>(SECTOR_SIZE) ||
        fflush(ide64_image) != 0) {
        ide64_fail(ERROR_MEDIA);
        return;
    }
    if (--ide64_sectors_left == 0) {
        ide64_status &= ~STATUS_DRQ;
        ide64_command = 0;
        return;
    }
    ide64_status |= STATUS_DRQ;
    ide64_buffer_pos = 0;
}

uint8_t ide64_device_status(void)
{
    return (ide64_device_head & 0x10) ? 0 : ide64_status;
}

// ---- the clock chip ----------------------------------------------------------------

uint8_t clock_ram_read(int cell)
{
    const char *text = cartridge_ide64_config_text();
    if (text == nullptr)
        return 0;
    // Each byte is kept as two characters of 0x40 plus a nibble: 0xa5 is "JE". The shift pushes
    // the 0x40 of the first character out of the byte. With 32 cells, the text needs at least 64
    // characters.
    return static_cast<uint8_t>(text[2 * cell] << 4 | (text[2 * cell + 1] & 15));
}

void clock_ram_store(int cell, uint8_t value)
{
    char *text = cartridge_ide64_config_text();
    if (text == nullptr)
        return;
    text[2 * cell] = static_cast<char>(0x40 | value >> 4);
    text[2 * cell + 1] = static_cast<char>(0x40 | (value & 15));
}

int clock_enabled(void)
{
    return (ide64_control & 2) != 0;
}

void clock_advance_burst(void)
{
    // The low five bits of a burst index walk the cells. After 0x3f it becomes 0x40, which lacks
    // the burst bit, so it then stays on cell 0.
    if (ide64_clock_index & 0x20)
        ide64_clock_index++;
}

void clock_store(uint8_t value)
{
    if (clock_enabled()) {
        // Bits arrive lowest first and enter at the top, so after eight stores the first one sits
        // in bit 0.
        ide64_clock_shift = static_cast<uint8_t>(ide64_clock_shift >> 1 | (value & 1) << 7);
        if (ide64_clock_bits <= 16)
            ide64_clock_bits++;
        if (ide64_clock_bits == 8) {
            ide64_clock_command = ide64_clock_shift;
            // In the command byte, bit 0 means read, bits 1 to 5 name the cell, and bit 6 picks
            // the settings-backed RAM over the clock registers. Cell 31 asks for a burst: 0xbf
            // reads the clock registers in sequence from cell 0.
            ide64_clock_index = (ide64_clock_command >> 1) & 31;
            if (ide64_clock_index == 31)
                ide64_clock_index = 0x20;
            // Starting at 15 makes the very next clock_read reach 16 and load the first cell.
            if (ide64_clock_command & 1)
                ide64_clock_bits = 15;
        } else if (ide64_clock_bits == 16 && !(ide64_clock_command & 1)) {
            int cell = ide64_clock_index & 31;
            if (ide64_clock_command & 0x40)
                clock_ram_store(cell, ide64_clock_shift);
            else
                cartridge_ram[CLOCK_CELLS + cell] = ide64_clock_shift;
            clock_advance_burst();
            // Back to 8, so the next eight bits form another data byte under the same command.
            ide64_clock_bits = 8;
        }
    }
    // Runs even when the clock is disabled, so any store to this register reapplies the
    // configuration.
    ide64_apply_config();
}

uint8_t clock_read(void)
{
    if (!clock_enabled())
        return 1;
    if (ide64_clock_bits <= 16)
        ide64_clock_bits++;
    if (ide64_clock_bits == 16) {
        if (ide64_clock_command & 1) {
            int cell = ide64_clock_index & 31;
            // Loaded on the read that returns its lowest bit; the seven reads after it shift out
            // the rest, and the eighth loads again.
            ide64_clock_shift = (ide64_clock_command & 0x40) ? clock_ram_read(cell)
                                                             : cartridge_ram[CLOCK_CELLS + cell];
            clock_advance_burst();
        }
        ide64_clock_bits = 8;
    }
    uint8_t value = ide64_clock_shift;
    ide64_clock_shift >>= 1;
    return value;
}

uint8_t ide64_rom_byte(uint16_t address)
{
    // ROM banks are 16 KB: 0x8000 maps to the start of a bank and 0xa000 to offset 0x2000 within
    // it.
    return cartridge_roml_image[ide64_rom_bank * 0x4000 + (address & 0x3fff)];
}

} // namespace

// ---- attach, reset, detach ---------------------------------------------------------

int ide64_attach(const char *name, uint8_t *buffer)
{
    // The buffer must hold 0x10000 bytes. A failed load returns before the current image is closed
    // or the identify block rebuilt.
    if (load_file(name, buffer, 0x10000, LOAD_FILE_SKIP_START_ADDRESS | LOAD_FILE_ALLOW_SHORT) < 0) {
        log_write_error(LOG_DEFAULT, "IDE64: Cannot read the ROM `%s'.", name);
        return -1;
    }
    // Has to precede ide64_read_geometry, which overwrites these defaults just when it recognises
    // a header.
    identify_build();
    ide64_close_image();
    const char *image = cartridge_ide64_image_name();
    ide64_image = image != nullptr && *image != '\0' ? ide64_open_image(image) : nullptr;
    if (ide64_image == nullptr) {
        log_write_info(LOG_DEFAULT, "IDE64: Cannot use image file `%s'. NO DRIVE EMULATION!",
                       image != nullptr ? image : "");
        // A missing disk does not fail the attach: the ROM still runs, and ide64_run_command
        // ignores commands.
        return 0;
    }
    log_write_info(LOG_DEFAULT, "IDE64: Using imagefile `%s'.", image);
    ide64_report_odd_size(image);
    ide64_read_geometry();
    return 0;
}

void ide64_setup(const uint8_t *buffer)
{
    memcpy(cartridge_roml_image, buffer, 0x10000);
    // Both images get the same 64 KB, so ROML and ROMH reads can share one offset calculation.
    memcpy(cartridge_romh_image, buffer, 0x10000);
    cartridge_config_changed(1, 0, 0);
}

void ide64_reset(void)
{
    cartridge_config_changed(1, 0, 0);
    ide64_rom_bank = 0;
    ide64_mode = 0;
    ide64_control = 0;
    ide64_clock_shift = 0;
    ide64_reset_task_file();
    static const uint8_t clock_cells[7] = {0x80, 0x00, 0x00, 0x15, 0x08, 0x06, 0x03};
    // Restores the first seven clock cells to fixed values; the other cells and the
    // settings-backed RAM keep theirs.
    memcpy(cartridge_ram + CLOCK_CELLS, clock_cells, sizeof clock_cells);
}

void ide64_close_image(void)
{
    if (ide64_image != nullptr)
        fclose(ide64_image);
    // Cleared so that a second close does nothing and ide64_run_command sees that there is no
    // disk.
    ide64_image = nullptr;
}

// ---- the memory map's accesses -----------------------------------------------------

uint8_t ide64_io1_read(uint16_t address)
{
    uint8_t low = address & 0xff;
    // Hides the clock port at 0x5f along with the ROM bytes and the control registers above it.
    if ((ide64_control & 1) && low > 0x5e)
        return vicii_bus_value();
    // The upper part of the page shows the current bank: 0xde60 reads its offset 0x1e60.
    if (low >= 0x60)
        return ide64_rom_byte(address);
    switch (low) {
    // Registers 0x20 to 0x2f just load the read latch, and the access itself returns the bus
    // value. The data is then fetched from 0x30 (low byte) and 0x31 (high byte).
    case 0x20: ide64_data_read(); break;
    case 0x21: ide64_read_latch = ide64_error; break;
    case 0x22: ide64_read_latch = ide64_sector_count; break;
    case 0x23: ide64_read_latch = ide64_sector; break;
    case 0x24: ide64_read_latch = ide64_cylinder_low; break;
    case 0x25: ide64_read_latch = ide64_cylinder_high; break;
    case 0x26: ide64_read_latch = ide64_device_head; break;
    case 0x27: case 0x2e: ide64_read_latch = ide64_device_status(); break;
    case 0x28: case 0x29: case 0x2a: case 0x2b: case 0x2c: case 0x2d: case 0x2f:
        ide64_read_latch = ide64_random();
        break;
    case 0x30: return static_cast<uint8_t>(ide64_read_latch);
    case 0x31: return static_cast<uint8_t>(ide64_read_latch >> 8);
    case 0x32:
        // Reports the bank in bits 2 and 3, mode bit 0 inverted in bit 1 and mode bit 1 in bit 0:
        // bank 2 with mode 1 reads 0x18.
        return static_cast<uint8_t>(0x10 | ide64_rom_bank << 2 | (~ide64_mode & 1) << 1 | ide64_mode >> 1);
    case 0x5f: return clock_read();
    default: break;
    }
    return vicii_bus_value();
}

void ide64_io1_store(uint16_t address, uint8_t value)
{
    uint8_t low = address & 0xff;
    if ((ide64_control & 1) && low > 0x5e)
        return;
    // Task file registers take the low byte of the latch; the value stored to them is ignored.
    uint8_t latch = static_cast<uint8_t>(ide64_write_latch);
    switch (low) {
    case 0x20: ide64_data_write(); break;
    case 0x21: ide64_features = latch; break;
    case 0x22: ide64_sector_count = latch; break;
    case 0x23: ide64_sector = latch; break;
    case 0x24: ide64_cylinder_low = latch; break;
    case 0x25: ide64_cylinder_high = latch; break;
    case 0x26: ide64_device_head = latch; break;
    case 0x27: ide64_run_command(latch); break;
    case 0x2e:
        // The reset happens when bit 2 goes from set to clear, so a program must store it set and
        // then clear.
        if ((ide64_device_control & 4) && !(latch & 4))
            ide64_reset_task_file();
        ide64_device_control = latch;
        break;
    case 0x30: ide64_write_latch = static_cast<uint16_t>((ide64_write_latch & 0xff00) | value); break;
    case 0x31: ide64_write_latch = static_cast<uint16_t>((ide64_write_latch & 0x00ff) | value << 8); break;
    case 0x32: case 0x33: case 0x34: case 0x35:
        ide64_rom_bank = low - 0x32;
        ide64_apply_config();
        break;
    case 0x5f: clock_store(value); break;
    case 0xfb:
        // Enabling the clock restarts the bit count, so the next eight bits are taken as a
        // command.
        if (!(ide64_control & 2) && (value & 2))
            ide64_clock_bits = 0;
        ide64_control = value;
        // Bit 0 forces mode 2 and also hides this register, so the registers above 0x5e stay out
        // of reach until ide64_reset clears the control byte.
        if (value & 1)
            ide64_mode = 2;
        ide64_apply_config();
        break;
    case 0xfc: case 0xfd: case 0xfe: case 0xff: {
        // The address picks the mode and the value is ignored: 0xfc gives 1, 0xfd gives 0, 0xfe
        // gives 3, 0xff gives 2.
        static const int modes[4] = {1, 0, 3, 2};
        ide64_mode = modes[low - 0xfc];
        ide64_apply_config();
        break;
    }
    default: break;
    }
}

uint8_t ide64_roml_read(uint16_t address)
{
    return ide64_rom_byte(address);
}

uint8_t ide64_romh_read(uint16_t address)
{
    return cartridge_romh_image[ide64_rom_bank * 0x4000 + (address & 0x3fff)];
}

uint8_t ide64_ram_read(uint16_t address)
{
    return cartridge_ram[address & 0x7fff];
}

void ide64_ram_store(uint16_t address, uint8_t value)
{
    cartridge_ram[address & 0x7fff] = value;
}

int ide64_rom_bank_offset(void)
{
    // Start of the upper 8 KB of the current bank: bank 3 gives 0xe000.
    return ide64_rom_bank * 0x4000 + 0x2000;
}

ide64_registers ide64_peek_registers(void)
{
    // Returns copies, so looking does not advance a transfer as a data register read would. The
    // order must match the fields of ide64_registers.
    return {ide64_error, ide64_sector_count, ide64_sector, ide64_cylinder_low, ide64_cylinder_high,
            ide64_device_head, ide64_status, ide64_command, ide64_buffer_pos, ide64_image != nullptr};
}
