// The IDE64 against its registers, on the memory map: the ROM it needs and
// its banking, the hard-disk image's opening and geometry header, IDENTIFY,
// READ and WRITE SECTORS in CHS and LBA moving whole 512-byte blocks of the
// image, the errors of an address outside the disk or past the image's end,
// and the clock chip with its RAM kept in IDE64Config. No IDEDOS ROM is at
// hand: the ROM here is a synthetic 64 KB image.

#include "machine/cart/ide64.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cartridge_fixture.h"
#include "support/log_capture.h"
#include "video/vicii.h"

namespace {

constexpr uint16_t DATA = 0xde20, ERROR = 0xde21, COUNT = 0xde22, SECTOR = 0xde23, CYL_LOW = 0xde24,
                   CYL_HIGH = 0xde25, DEVICE_HEAD = 0xde26, COMMAND = 0xde27, LATCH_LOW = 0xde30,
                   LATCH_HIGH = 0xde31;

// Bank b of the ROM: every byte b * $10 + (offset >> 12), so both bank and
// 4 KB page show in a byte.
std::string ide64_rom_bytes()
{
    std::string rom(0x10000, '\0');
    for (size_t i = 0; i < rom.size(); i++)
        rom[i] = static_cast<char>((i >> 14) * 0x10 + ((i >> 12) & 3));
    return rom;
}

// Sector s of a disk: its first two bytes the sector number, the rest s + offset.
std::string disk_bytes(int sectors, std::string header = "")
{
    std::string disk(static_cast<size_t>(sectors) * 512, '\0');
    for (int s = 0; s < sectors; s++) {
        for (int i = 0; i < 512; i++)
            disk[s * 512 + i] = static_cast<char>(s + i);
        disk[s * 512] = static_cast<char>(s);
        disk[s * 512 + 1] = static_cast<char>(s >> 8);
    }
    disk.replace(0, header.size(), header);
    return disk;
}

// A "C64-IDE V" header for cylinders x heads x sectors.
std::string chs_header(int cylinders, int heads, int sectors)
{
    std::string h(24, '\0');
    h.replace(0, 9, "C64-IDE V");
    h[16] = static_cast<char>((cylinders - 1) >> 8);
    h[17] = static_cast<char>(cylinders - 1);
    h[18] = static_cast<char>(heads - 1);
    h[19] = static_cast<char>(sectors);
    return h;
}

struct ide64 : cartridge_port {
    std::string rom_name;
    void SetUp() override
    {
        cartridge_port::SetUp();
        rom_name = dir.write("ide64.rom", ide64_rom_bytes());
    }

    // Attaches with the image the setting names; the default log's lines.
    std::vector<std::string> attach(const std::string &image)
    {
        resource_set("IDE64Image", image.c_str());
        testing::internal::CaptureStderr();
        int result = cartridge_attach_file(CARTRIDGE_IDE64, rom_name.c_str());
        std::vector<std::string> lines = default_log_lines(testing::internal::GetCapturedStderr());
        EXPECT_EQ(result, 0);
        reset_map();
        return lines;
    }
    // The ATA registers go through the latches.
    void ata_store(uint16_t reg, uint8_t value)
    {
        mem_cpu_write(LATCH_LOW, value);
        mem_cpu_write(reg, 0);
    }
    uint8_t ata_read(uint16_t reg)
    {
        mem_cpu_read(reg);
        return mem_cpu_read(LATCH_LOW);
    }
    unsigned data_read()
    {
        mem_cpu_read(DATA);
        return mem_cpu_read(LATCH_LOW) | mem_cpu_read(LATCH_HIGH) << 8;
    }
    void data_write(unsigned word)
    {
        mem_cpu_write(LATCH_LOW, static_cast<uint8_t>(word));
        mem_cpu_write(LATCH_HIGH, static_cast<uint8_t>(word >> 8));
        mem_cpu_write(DATA, 0);
    }
    std::string read_block()
    {
        std::string block;
        for (int i = 0; i < 256; i++) {
            unsigned w = data_read();
            block += static_cast<char>(w);
            block += static_cast<char>(w >> 8);
        }
        return block;
    }
    void address_lba(uint32_t lba)
    {
        ata_store(SECTOR, static_cast<uint8_t>(lba));
        ata_store(CYL_LOW, static_cast<uint8_t>(lba >> 8));
        ata_store(CYL_HIGH, static_cast<uint8_t>(lba >> 16));
        ata_store(DEVICE_HEAD, static_cast<uint8_t>(0x40 | ((lba >> 24) & 15)));
    }
    void address_chs(int cylinder, int head, int sector)
    {
        ata_store(SECTOR, static_cast<uint8_t>(sector));
        ata_store(CYL_LOW, static_cast<uint8_t>(cylinder));
        ata_store(CYL_HIGH, static_cast<uint8_t>(cylinder >> 8));
        ata_store(DEVICE_HEAD, static_cast<uint8_t>(head));
    }
    std::string sector_of(const std::string &disk, long sector) { return disk.substr(sector * 512, 512); }
};

TEST_F(ide64, the_attach_needs_the_rom_and_banks_it_in_16_kb_steps)
{
    EXPECT_LT(cartridge_attach_file(CARTRIDGE_IDE64, dir.file("missing.rom").c_str()), 0);
    EXPECT_EQ(cartridge_active_kind, CARTRIDGE_NONE);

    attach(dir.file("disk.hdd"));
    ASSERT_EQ(cartridge_active_kind, CARTRIDGE_IDE64);
    // Reset: 8 KB mode, bank 0; $DE60-$DEFF show the ROM's bank too.
    EXPECT_EQ(mem_cpu_read(0x8000), 0x00);
    EXPECT_EQ(mem_cpu_read(0x9fff), 0x01);
    EXPECT_EQ(mem_cpu_read(0xa000), 0xba) << "ROMH is not mapped in 8 KB mode";
    EXPECT_EQ(mem_cpu_read(0xde60), 0x01);
    EXPECT_EQ(mem_cpu_read(0xde32), 0x12);

    mem_cpu_write(0xde34, 0); // bank 2
    mem_cpu_write(0xdefc, 0); // 16 KB
    EXPECT_EQ(mem_cpu_read(0x8000), 0x20);
    EXPECT_EQ(mem_cpu_read(0xa000), 0x22);
    EXPECT_EQ(mem_cpu_read(0xbfff), 0x23);
    EXPECT_EQ(mem_cpu_read(0xde32), 0x10 | 2 << 2 | 0 << 1 | 0);

    mem_cpu_write(0xdefe, 0); // ultimax: ROMH at $E000, RAM at $1000-$7FFF and $C000-$CFFF
    EXPECT_EQ(mem_cpu_read(0xe000), 0x22);
    EXPECT_EQ(mem_cpu_read(0xde32), 0x10 | 2 << 2 | 0 << 1 | 1);
    mem_cpu_write(0x1234, 0x77);
    mem_cpu_write(0xc123, 0x66);
    EXPECT_EQ(mem_cpu_read(0x1234), 0x77);
    EXPECT_EQ(cartridge_ram[0x1234], 0x77);
    EXPECT_EQ(cartridge_ram[0x4123], 0x66);

    // Off for good: $DE5F-$DEFF float and ignore stores until the next
    // reset, while the lower registers keep working.
    mem_cpu_write(0xdefb, 1);
    EXPECT_EQ(mem_cpu_read(0x8000), 0x5a);
    EXPECT_EQ(mem_cpu_read(0xde60), vicii_bus_value());
    mem_cpu_write(0xdefd, 0);
    EXPECT_EQ(mem_cpu_read(0x8000), 0x5a);
    mem_cpu_write(0xde33, 0);
    EXPECT_EQ(mem_cpu_read(0xde32), 0x10 | 1 << 2 | 1 << 1 | 1);
    reset_map();
    EXPECT_EQ(mem_cpu_read(0x8000), 0x00);
}

// The image as the setting names it: opened, made, or refused, and its
// geometry header.
TEST_F(ide64, the_image_and_its_geometry_header)
{
    struct image_case {
        const char *what;
        std::string contents; // empty: the file is not there beforehand
        const char *line;
        unsigned cylinders, heads, sectors;
        uint32_t total;
    };
    std::string lba_header(24, '\0');
    lba_header.replace(8, 9, "C64 CFS V");
    lba_header[4] = 0x40;
    lba_header[6] = 0x01; // 256 sectors
    std::string cfs_chs = lba_header;
    cfs_chs[4] = 0x01;    // 2 heads
    cfs_chs[5] = 0x00;
    cfs_chs[6] = 0x04;    // 5 cylinders
    cfs_chs[7] = 0x08;    // 8 sectors
    const image_case cases[] = {
        {"chs header", chs_header(10, 2, 8), "IDE64: using 10/2/8 CHS geometry, 160 sectors total.", 10, 2, 8,
         160},
        {"cfs lba header", lba_header, "IDE64: LBA geometry, 256 sectors total.", 1, 1, 1, 256},
        {"cfs chs header", cfs_chs, "IDE64: using 5/2/8 CHS geometry, 80 sectors total.", 5, 2, 8, 80},
        {"no header", std::string(1024, '\0'), "IDE64: Disk is not formatted, using default 8MB.", 256, 4, 16,
         16384},
        {"short file", std::string(10, 'x'),
         "IDE64: Couldn't read disk geometry from image, using default 8MB.", 256, 4, 16, 16384},
        {"new file", "", "IDE64: Couldn't read disk geometry from image, using default 8MB.", 256, 4, 16,
         16384},
    };
    int n = 0;
    for (const image_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = dir.file("disk" + std::to_string(n++) + ".hdd");
        if (!c.contents.empty())
            dir.write(name.substr(name.rfind('/') + 1), c.contents);
        std::vector<std::string> lines = attach(name);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "IDE64: Using imagefile `" + name + "'.");
        EXPECT_EQ(lines.back(), c.line);
        EXPECT_TRUE(ide64_peek_registers().image_open);
        ata_store(COMMAND, 0xec);
        std::string block = read_block();
        auto word = [&](int w) { return static_cast<uint8_t>(block[2 * w]) | static_cast<uint8_t>(block[2 * w + 1]) << 8; };
        EXPECT_EQ(word(1), c.cylinders);
        EXPECT_EQ(word(54), c.cylinders);
        EXPECT_EQ(word(3), c.heads);
        EXPECT_EQ(word(55), c.heads);
        EXPECT_EQ(word(6), c.sectors);
        EXPECT_EQ(word(56), c.sectors);
        EXPECT_EQ(word(57) | word(58) << 16, c.total);
        EXPECT_EQ(word(60) | word(61) << 16, c.total);
        cartridge_detach_current();
    }
    struct stat info;
    EXPECT_EQ(stat(dir.file("disk5.hdd").c_str(), &info), 0) << "the named image was not made";
}

TEST_F(ide64, an_unusable_image_leaves_the_cartridge_without_a_disk)
{
    // The factory name is never made in the current folder; a folder or a
    // path through a missing folder cannot be an image.
    char *saved = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    mkdir(dir.file("folder.hdd").c_str(), 0755);
    for (std::string name : {std::string("ide.hdd"), dir.file("folder.hdd"), dir.file("none/x.hdd")}) {
        SCOPED_TRACE(name);
        std::vector<std::string> lines = attach(name);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "IDE64: Cannot use image file `" + name + "'. NO DRIVE EMULATION!");
        EXPECT_EQ(cartridge_active_kind, CARTRIDGE_IDE64);
        // Commands are ignored: the status stays as the reset left it.
        ata_store(COMMAND, 0xec);
        ata_store(COMMAND, 0x20);
        EXPECT_EQ(ata_read(COMMAND), 0x50);
        EXPECT_EQ(ide64_peek_registers().command, 0);
        cartridge_detach_current();
    }
    struct stat info;
    EXPECT_NE(stat(dir.file("ide.hdd").c_str(), &info), 0) << "ide.hdd was made in the current folder";
    EXPECT_EQ(chdir(saved), 0);
    free(saved);
}

TEST_F(ide64, identify_gives_the_block_then_zeros_and_ends_drq)
{
    attach(dir.write("disk.hdd", disk_bytes(4, chs_header(2, 1, 2))));
    ata_store(COMMAND, 0xec);
    EXPECT_EQ(ata_read(COMMAND), 0x58);
    std::string block = read_block();
    auto word = [&](int w) { return static_cast<uint8_t>(block[2 * w]) | static_cast<uint8_t>(block[2 * w + 1]) << 8; };
    auto text = [&](int w, int n) {
        std::string s;
        for (int i = 0; i < n; i++)
            s += block[2 * w + (i ^ 1)];
        return s;
    };
    EXPECT_EQ(word(0), 0x0040);
    EXPECT_EQ(text(10, 20), "20030815            ");
    EXPECT_EQ(text(23, 8), "2       ");
    EXPECT_EQ(text(27, 40).find_first_not_of(' '), 0u) << "model text";
    EXPECT_EQ(word(47), 1);
    EXPECT_EQ(word(49), 0x0200);
    EXPECT_EQ(word(53), 1);
    EXPECT_EQ(word(59), 0x0101);
    EXPECT_EQ(block.substr(128), std::string(384, '\0'));
    EXPECT_EQ(ata_read(COMMAND) & 0x08, 0) << "DRQ after the last word";
    EXPECT_EQ(ide64_peek_registers().command, 0);
}

TEST_F(ide64, read_and_write_sectors_move_whole_blocks_of_the_image)
{
    // 4 cylinders x 2 heads x 4 sectors: 32 sectors.
    std::string disk = disk_bytes(32, chs_header(4, 2, 4));
    std::string name = dir.write("disk.hdd", disk);
    attach(name);

    // LBA 5, two sectors.
    ata_store(COUNT, 2);
    address_lba(5);
    ata_store(COMMAND, 0x20);
    EXPECT_EQ(ata_read(COMMAND), 0x58);
    EXPECT_EQ(read_block(), sector_of(disk, 5));
    EXPECT_EQ(ata_read(COMMAND) & 0x08, 0x08);
    EXPECT_EQ(read_block(), sector_of(disk, 6));
    EXPECT_EQ(ata_read(COMMAND), 0x50);

    // CHS cylinder 2, head 1, sector 3: (2 * 2 + 1) * 4 + 3 - 1 = 22.
    ata_store(COUNT, 1);
    address_chs(2, 1, 3);
    ata_store(COMMAND, 0x21);
    EXPECT_EQ(read_block(), sector_of(disk, 22));

    // Write two sectors at CHS 3/0/4 = 27 and 28; the neighbours stay.
    std::string written;
    for (int i = 0; i < 1024; i++)
        written += static_cast<char>(0xff - i % 251);
    ata_store(COUNT, 2);
    address_chs(3, 0, 4);
    ata_store(COMMAND, 0x30);
    EXPECT_EQ(ata_read(COMMAND), 0x58);
    for (int i = 0; i < 1024; i += 2)
        data_write(static_cast<uint8_t>(written[i]) | static_cast<uint8_t>(written[i + 1]) << 8);
    EXPECT_EQ(ata_read(COMMAND), 0x50);
    EXPECT_EQ(ide64_peek_registers().command, 0);
    cartridge_detach_current();
    std::string after = dir.read("disk.hdd");
    ASSERT_EQ(after.size(), disk.size());
    EXPECT_EQ(after.substr(27 * 512, 1024), written);
    EXPECT_EQ(after.substr(0, 27 * 512), disk.substr(0, 27 * 512));
    EXPECT_EQ(after.substr(29 * 512), disk.substr(29 * 512));
}

TEST_F(ide64, a_sector_count_of_0_reads_256_sectors)
{
    std::string disk = disk_bytes(300);
    attach(dir.write("disk.hdd", disk));
    ata_store(COUNT, 0);
    address_lba(10);
    ata_store(COMMAND, 0x20);
    for (int s = 0; s < 256; s++) {
        ASSERT_EQ(ata_read(COMMAND) & 0x08, 0x08) << s;
        ASSERT_EQ(read_block(), sector_of(disk, 10 + s)) << s;
    }
    EXPECT_EQ(ata_read(COMMAND), 0x50);
}

// Each error ends the command with the status (s AND $57) OR $41, no DRQ.
TEST_F(ide64, errors_end_the_command)
{
    // 2 x 1 x 4 = 8 sectors of geometry, but the image holds 6 and a half.
    std::string disk = disk_bytes(6, chs_header(2, 1, 4)) + std::string(256, 'h');
    std::vector<std::string> lines = attach(dir.write("disk.hdd", disk));
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string &l) { return l.find("ends 256 bytes into a sector") != std::string::npos; }),
              lines.end());
    struct error_case {
        const char *what;
        int lba;        // -1: CHS below
        int cylinder, head, sector;
        uint8_t command;
        uint8_t error;
    };
    const error_case cases[] = {
        {"lba at the capacity", 8, 0, 0, 0, 0x20, 0x10},
        {"lba past the image", 7, 0, 0, 0, 0x20, 0x44},
        {"lba of the half sector", 6, 0, 0, 0, 0x20, 0x44},
        {"chs sector 0", -1, 0, 0, 0, 0x20, 0x10},
        {"chs sector past the track", -1, 0, 0, 5, 0x20, 0x10},
        {"chs head past the disk", -1, 0, 1, 1, 0x30, 0x10},
        {"chs cylinder past the disk", -1, 2, 0, 1, 0x20, 0x10},
        {"unknown command", 0, 0, 0, 0, 0x50, 0x04},
    };
    for (const error_case &c : cases) {
        SCOPED_TRACE(c.what);
        reset_map();
        if (c.lba >= 0)
            address_lba(static_cast<uint32_t>(c.lba));
        else
            address_chs(c.cylinder, c.head, c.sector);
        ata_store(COMMAND, c.command);
        EXPECT_EQ(ata_read(ERROR), c.error);
        EXPECT_EQ(ata_read(COMMAND), 0x51);
        ide64_registers r = ide64_peek_registers();
        EXPECT_EQ(r.command, 0);
        EXPECT_EQ(r.buffer_pos, 0x1fe);
    }
    // The last whole sector still reads.
    reset_map();
    address_lba(5);
    ata_store(COMMAND, 0x20);
    EXPECT_EQ(read_block(), sector_of(disk, 5));
    EXPECT_EQ(ata_read(COMMAND), 0x50);
}

TEST_F(ide64, set_geometry_and_device_1)
{
    attach(dir.write("disk.hdd", disk_bytes(64, chs_header(4, 2, 8))));
    // 4 cylinders x 4 heads x 4 sectors = 64: fits the 64 addressable sectors.
    ata_store(DEVICE_HEAD, 3);
    ata_store(COUNT, 4);
    ata_store(COMMAND, 0x91);
    EXPECT_EQ(ata_read(COMMAND), 0x50);
    address_chs(3, 3, 4); // (3 * 4 + 3) * 4 + 3 = 63
    ata_store(COMMAND, 0x20);
    EXPECT_EQ(data_read(), 63u);
    // 4 x 4 x 8 = 128 is more than the disk has; a count of 0 gives nothing.
    for (uint8_t count : {8, 0}) {
        reset_map();
        ata_store(DEVICE_HEAD, 3);
        ata_store(COUNT, count);
        ata_store(COMMAND, 0x91);
        EXPECT_EQ(ata_read(ERROR), 0x04) << int(count);
    }
    // There is no device 1: its status reads 0 and it takes no command.
    reset_map();
    ata_store(DEVICE_HEAD, 0x10);
    EXPECT_EQ(ata_read(COMMAND), 0);
    EXPECT_EQ(ata_read(0xde2e), 0);
    ata_store(COMMAND, 0xec);
    EXPECT_EQ(ide64_peek_registers().command, 0);
    ata_store(DEVICE_HEAD, 0);
    EXPECT_EQ(ata_read(COMMAND), 0x50);
}

TEST_F(ide64, software_reset_through_device_control)
{
    attach(dir.write("disk.hdd", disk_bytes(8)));
    ata_store(COMMAND, 0xec);
    ata_store(SECTOR, 9);
    ata_store(0xde2e, 0x04);
    EXPECT_EQ(ide64_peek_registers().command, 0xec) << "only the falling SRST resets";
    ata_store(0xde2e, 0x00);
    ide64_registers r = ide64_peek_registers();
    EXPECT_EQ(r.command, 0);
    EXPECT_EQ(r.sector, 1);
    EXPECT_EQ(r.status, 0x50);
    EXPECT_EQ(r.error, 1);
}

// Writes one byte to the clock chip, least significant bit first.
void clock_send(uint8_t byte)
{
    for (int bit = 0; bit < 8; bit++)
        mem_cpu_write(0xde5f, (byte >> bit) & 1);
}

uint8_t clock_receive()
{
    uint8_t byte = 0;
    for (int bit = 0; bit < 8; bit++)
        byte |= (mem_cpu_read(0xde5f) & 1) << bit;
    return byte;
}

TEST_F(ide64, the_clock_chip_reads_and_writes_its_cells)
{
    attach(dir.write("disk.hdd", disk_bytes(8)));
    EXPECT_EQ(mem_cpu_read(0xde5f), 1) << "disabled";
    cartridge_ram[7] = 0x42;
    mem_cpu_write(0xdefb, 2); // enable: the bit counter starts
    clock_send(0xbf);         // burst read of the registers
    std::vector<int> cells;
    for (int i = 0; i < 8; i++)
        cells.push_back(clock_receive());
    EXPECT_EQ(cells, (std::vector<int>{0x80, 0x00, 0x00, 0x15, 0x08, 0x06, 0x03, 0x42}));

    // One RAM cell written, then read back; the setting's text keeps it.
    mem_cpu_write(0xdefb, 0);
    mem_cpu_write(0xdefb, 2);
    clock_send(0xc0 | 3 << 1); // write RAM cell 3
    clock_send(0xa7);
    const char *config = nullptr;
    ASSERT_EQ(resource_get("IDE64Config", &config), 0);
    EXPECT_EQ(std::string(config).substr(6, 2), "JG");
    mem_cpu_write(0xdefb, 0);
    mem_cpu_write(0xdefb, 2);
    clock_send(0xc1 | 3 << 1); // read RAM cell 3
    EXPECT_EQ(clock_receive(), 0xa7);

    // A register written by a single write command.
    mem_cpu_write(0xdefb, 0);
    mem_cpu_write(0xdefb, 2);
    clock_send(0x80 | 1 << 1); // write register 1 (minutes)
    clock_send(0x59);
    EXPECT_EQ(cartridge_ram[1], 0x59);
}

} // namespace
