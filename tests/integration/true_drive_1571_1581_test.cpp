// Drive 8 as a 1571 or a 1581 at hardware level with the original Kernal
// and the drive's own DOS ROM, the serial traps off (+virtualdev). The
// 1571 reads a D71 built by the test (a file on the second side, beyond
// track 35, included) and writes to it; with a D64 it works as a 1541.
// The 1581 lists, loads and saves on a D81 built by the test, and the D81
// it wrote is read back by the test's own reader: the directory on track
// 40, the BAM in 40/1 and 40/2, the file's block chain.
//
// The images are built and read from the disk layouts alone, sharing no
// code with the drive or the image layer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/resources.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "machine/c64mem.h"
#include "machine/c64snapshot.h"
#include "machine/kbdbuf.h"
#include "media/attach.h"
#include "support/d64_image.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"
#include "support/testdata.h"

namespace {

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// 10 PRINT "HI", stored at the start of BASIC.
const std::vector<uint8_t> hello_program = {0x01, 0x08, 0x0e, 0x08, 0x0a, 0x00, 0x99, 0x20,
                                            0x22, 0x48, 0x49, 0x22, 0x00, 0x00, 0x00};

// Bytes for an address (by default $C000) over the given number of blocks.
std::vector<uint8_t> code_file(int blocks, int seed, uint16_t address = 0xc000)
{
    std::vector<uint8_t> file = {static_cast<uint8_t>(address & 0xff), static_cast<uint8_t>(address >> 8)};
    for (int i = 0; i < blocks * 254 - 40; i++)
        file.push_back(static_cast<uint8_t>(i * 7 + seed));
    return file;
}

using block_list = std::vector<std::pair<int, int>>;

// A PRG in the first free slot of the directory's first block, its blocks
// taken from the track given on.
template <typename image>
void add_prg(image &d, const disk_geometry &layout, const std::string &name, const std::vector<uint8_t> &data,
             int track)
{
    block_list blocks;
    for (int s = 0; blocks.size() * 254 < data.size(); s++) {
        d.set_used(track, s);
        blocks.emplace_back(track, s);
    }
    disk_write_chain(d, blocks, data);
    disk_add_entry(d.block(layout.dir_track, layout.dir_sector), 0x82, blocks[0], name, blocks.size());
}

// ---- D81: 80 tracks of 40 sectors; header 40/0, BAM 40/1 (tracks 1-40)
// and 40/2 (41-80), directory from 40/3.

constexpr int D81_TRACKS = DISK_D81.tracks, D81_SECTORS = disk_sectors(DISK_D81, 1);
constexpr size_t D81_SIZE = disk_blocks(DISK_D81) * 256;

struct d81_image {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(D81_SIZE, 0);

    uint8_t *block(int t, int s) { return bytes.data() + disk_offset(DISK_D81, t, s); }
    const uint8_t *block(int t, int s) const { return bytes.data() + disk_offset(DISK_D81, t, s); }
    const uint8_t *bam_entry(int t) const { return block(40, t <= 40 ? 1 : 2) + 16 + 6 * ((t - 1) % 40); }
    uint8_t *bam_entry(int t) { return block(40, t <= 40 ? 1 : 2) + 16 + 6 * ((t - 1) % 40); }
    bool is_free(int t, int s) const { return (bam_entry(t)[1 + s / 8] >> (s % 8)) & 1; }
    void set_used(int t, int s)
    {
        if (!is_free(t, s))
            return;
        bam_entry(t)[1 + s / 8] &= static_cast<uint8_t>(~(1 << (s % 8)));
        bam_entry(t)[0]--;
    }
    int free_blocks() const
    {
        int n = 0;
        for (int t = 1; t <= D81_TRACKS; t++)
            if (t != 40)
                n += bam_entry(t)[0];
        return n;
    }
    // The free count of each track agrees with its bits.
    bool bam_consistent() const
    {
        for (int t = 1; t <= D81_TRACKS; t++) {
            int bits = 0;
            for (int s = 0; s < D81_SECTORS; s++)
                bits += is_free(t, s) ? 1 : 0;
            if (bits != bam_entry(t)[0])
                return false;
        }
        return true;
    }
};

d81_image d81_formatted(const std::string &name, const std::string &id)
{
    d81_image d;
    uint8_t *h = d.block(40, 0);
    h[0] = 40;
    h[1] = 3;
    h[2] = 'D';
    std::memset(h + 4, 0xa0, 25);
    std::memcpy(h + 4, name.data(), std::min<size_t>(name.size(), 16));
    std::memcpy(h + 0x16, id.data(), 2);
    h[0x19] = '3';
    h[0x1a] = 'D';
    for (int side = 1; side <= 2; side++) {
        uint8_t *b = d.block(40, side);
        b[0] = side == 1 ? 40 : 0;
        b[1] = side == 1 ? 2 : 0xff;
        b[2] = 'D';
        b[3] = 0xbb;
        b[4] = static_cast<uint8_t>(id[0]);
        b[5] = static_cast<uint8_t>(id[1]);
        b[6] = 0xc0;
    }
    for (int t = 1; t <= D81_TRACKS; t++) {
        uint8_t *e = d.bam_entry(t);
        e[0] = D81_SECTORS;
        std::memset(e + 1, 0xff, 5);
    }
    for (int s = 0; s < 4; s++)
        d.set_used(40, s);
    d.block(40, 3)[1] = 0xff;
    return d;
}

// ---- D71: two D64 sides; side 2 (tracks 36-70) keeps its free counts in
// 18/0 from $DD and its bits in 53/0, three bytes a track.

constexpr int D71_TRACKS = DISK_D71.tracks;
constexpr size_t D71_SIZE = disk_blocks(DISK_D71) * 256;

struct d71_image {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(D71_SIZE, 0);
    uint8_t *block(int t, int s) { return bytes.data() + disk_offset(DISK_D71, t, s); }
    uint8_t *free_count(int t) { return t <= 35 ? block(18, 0) + 4 * t : block(18, 0) + 0xdd + (t - 36); }
    uint8_t *bits(int t) { return t <= 35 ? block(18, 0) + 4 * t + 1 : block(53, 0) + 3 * (t - 36); }
    // Both sides' free counts, the directory track left out; each agrees
    // with its track's bits or the result is -1.
    int free_blocks()
    {
        int n = 0;
        for (int t = 1; t <= D71_TRACKS; t++) {
            int bit_count = 0;
            for (int s = 0; s < disk_sectors(DISK_D71, t); s++)
                bit_count += (bits(t)[s / 8] >> (s % 8)) & 1;
            if (bit_count != *free_count(t))
                return -1;
            if (t != 18)
                n += *free_count(t);
        }
        return n;
    }
    void set_used(int t, int s)
    {
        uint8_t *b = bits(t);
        if (!((b[s / 8] >> (s % 8)) & 1))
            return;
        b[s / 8] &= static_cast<uint8_t>(~(1 << (s % 8)));
        (*free_count(t))--;
    }
};

d71_image d71_formatted(const std::string &name, const std::string &id)
{
    d64_image side1 = d64_formatted(name, id);
    d71_image d;
    std::copy(side1.bytes.begin(), side1.bytes.end(), d.bytes.begin());
    d.block(18, 0)[3] = 0x80; // double-sided
    for (int t = 36; t <= D71_TRACKS; t++) {
        int n = disk_sectors(DISK_D71, t);
        *d.free_count(t) = static_cast<uint8_t>(n);
        for (int s = 0; s < n; s++)
            d.bits(t)[s / 8] |= static_cast<uint8_t>(1 << (s % 8));
    }
    for (int s = 0; s < disk_sectors(DISK_D71, 53); s++)
        d.set_used(53, s);
    return d;
}

struct dos_rom {
    const char *file;
    const char *setting;
    int type;
};

const dos_rom rom_1571 = {"dos1571", "DosName1571", DRIVE_TYPE_1571};
const dos_rom rom_1581 = {"dos1581", "DosName1581", DRIVE_TYPE_1581};

struct true_drive_1571_1581 : ::testing::Test {
    temp_dir disks;
    std::string disk;

    static std::string screen() { return "\n" + screen_text_all(); }

    void TearDown() override
    {
        attach_detach_unit_image(8);
        attach_detach_unit_image(9);
        resource_set("Drive9Type", 0);
        resource_set("AttachDevice8Readonly", 0);
        resource_set("DriveTrueEmulation", 0);
        resource_set("VirtualDevices", 1);
    }

    void start(const std::vector<uint8_t> &image, const char *name, const dos_rom &rom, int unit = 8)
    {
        QARN_REQUIRE_TESTDATA(c64, "roms/C64");
        QARN_REQUIRE_TESTDATA(dos, std::string("roms/DRIVES/") + rom.file);
        std::string drive_roms = dos.substr(0, dos.rfind('/'));
        disk = disks.write(name, std::string(image.begin(), image.end()));
        std::string type_option = "-drive" + std::to_string(unit) + "type";
        ASSERT_EQ(test_machine_start({"-directory", c64 + ":" + drive_roms, "-logfile",
                                      test_machine_home_file("truedrive1571.log"), "-truedrive",
                                      "+virtualdev", type_option, std::to_string(rom.type)}),
                  0);
        ASSERT_EQ(resource_set(rom.setting, dos.c_str()), 0);
        ASSERT_EQ(attach_image_to_unit(unit, disk.c_str()), 0);
        ASSERT_TRUE(drive_started && drive_units[unit - 8].enable) << "the drive at hardware level";
        ASSERT_EQ(drive_units[unit - 8].type, rom.type);
        ASSERT_TRUE(test_machine_run_until_screen("READY.", 10)) << screen();
    }

    void type(const std::string &keys) { ASSERT_EQ(keybuf_queue_text(keys.c_str()), 0); }

    void write_back(void)
    {
        test_machine_run_cycles(985248 * 3);
        resource_set("DriveTrueEmulation", 0);
    }

    // The image file as the drive left it, which keeps its size.
    template <typename image> void read_back(image *written, size_t size)
    {
        std::string bytes = read_file(disk);
        ASSERT_EQ(bytes.size(), size) << "the image keeps its size";
        written->bytes.assign(bytes.begin(), bytes.end());
    }

    // The program in BASIC memory as SAVE writes it.
    static std::vector<uint8_t> basic_program(void)
    {
        uint16_t start_address = 0, end_address = 0;
        mem_basic_pointers_get(&start_address, &end_address);
        std::vector<uint8_t> saved = {0x01, 0x08};
        saved.insert(saved.end(), mem_main_ram + start_address, mem_main_ram + end_address);
        return saved;
    }

    void load_code(const std::string &name, const std::vector<uint8_t> &code)
    {
        uint16_t address = static_cast<uint16_t>(code[0] | code[1] << 8);
        std::memset(mem_main_ram + address, 0, code.size() - 2);
        // A clear screen first: the lines of an earlier load must not count
        // (the text goes at once, the editor clears its own state after).
        uint16_t base = 0;
        uint8_t rows = 0, columns = 0;
        mem_screen_geometry(&base, &rows, &columns);
        std::memset(mem_main_ram + base, 0x20, static_cast<size_t>(rows) * columns);
        type("PRINTCHR$(147)\rLOAD\"" + name + "\",8,1\r");
        ASSERT_TRUE(test_machine_run_until_lines({"LOAD\"" + name + "\",8,1", "SEARCHING FOR " + name,
                                                  "LOADING", "READY."},
                                                 90))
            << screen();
        EXPECT_TRUE(std::equal(code.begin() + 2, code.end(), mem_main_ram + address)) << name;
    }
};

TEST_F(true_drive_1571_1581, a_1581_lists_loads_and_saves_on_a_d81)
{
    d81_image d = d81_formatted("QARN 1581", "81");
    add_prg(d, DISK_D81, "HELLO", hello_program, 39);
    std::vector<uint8_t> code = code_file(12, 5);
    add_prg(d, DISK_D81, "CODE", code, 41);
    start(d.bytes, "disk.d81", rom_1581);
    if (HasFatalFailure())
        return;
    type("LOAD\"$\",8\rLIST\r");
    ASSERT_TRUE(test_machine_run_until_lines({"LIST", "3147 BLOCKS FREE.", "READY."}, 60)) << screen();
    EXPECT_TRUE(screen_text_shows_lines({"0 \"QARN 1581       \" 81 3D", "1    \"HELLO\"            PRG",
                                         "12   \"CODE\"             PRG", "3147 BLOCKS FREE."}))
        << screen();
    load_code("CODE", code);

    type("NEW\r10 PRINT \"SAVED ON 1581\"\rSAVE\"NEW\",8\r");
    ASSERT_TRUE(test_machine_run_until_lines({"SAVE\"NEW\",8", "SAVING NEW", "READY."}, 60)) << screen();
    std::vector<uint8_t> saved = basic_program();
    // The loaded code saved again ($C000 up to its end): a chain of twelve
    // blocks whose links the reader follows.
    uint16_t code_end = static_cast<uint16_t>(0xc000 + code.size() - 2);
    type("POKE43,0:POKE44,192:POKE45," + std::to_string(code_end & 0xff) + ":POKE46," +
         std::to_string(code_end >> 8) + ":SAVE\"BIG\",8:POKE43,1:POKE44,8\r");
    ASSERT_TRUE(test_machine_run_until_lines({"SAVING BIG", "READY."}, 60)) << screen();
    write_back();

    d81_image written;
    ASSERT_NO_FATAL_FAILURE(read_back(&written, D81_SIZE));
    EXPECT_EQ(written.block(40, 0)[0], 40) << "the header still leads to the directory";
    EXPECT_TRUE(written.bam_consistent());
    disk_entry e = disk_find(DISK_D81, written.bytes, "NEW");
    ASSERT_EQ(e.type, 0x82) << "a closed PRG in the directory on track 40";
    disk_chain chain = disk_read_chain(DISK_D81, written.bytes, e.track, e.sector);
    ASSERT_TRUE(chain.valid);
    EXPECT_EQ(chain.data, saved);
    EXPECT_EQ(e.blocks, static_cast<int>(chain.blocks.size()));
    for (const auto &b : chain.blocks)
        EXPECT_FALSE(written.is_free(b.first, b.second)) << "block " << b.first << "/" << b.second;
    disk_entry big = disk_find(DISK_D81, written.bytes, "BIG");
    ASSERT_EQ(big.type, 0x82);
    disk_chain big_chain = disk_read_chain(DISK_D81, written.bytes, big.track, big.sector);
    ASSERT_TRUE(big_chain.valid);
    EXPECT_EQ(big_chain.data, code);
    EXPECT_EQ(big.blocks, 12);
    EXPECT_EQ(written.free_blocks(), 3147 - e.blocks - big.blocks);
    // The files read before are where they were.
    disk_chain code_chain = disk_read_chain(DISK_D81, written.bytes, disk_find(DISK_D81, written.bytes, "CODE").track, 0);
    EXPECT_EQ(code_chain.data, code);
}

// The DOS reads a whole track into its track cache through the job queue:
// a file of a full track, then a file on the last track, load byte for
// byte; the first saved again fills an empty track of the D81 whole.
TEST_F(true_drive_1571_1581, a_1581_reads_and_writes_whole_tracks_through_its_job_queue)
{
    d81_image d = d81_formatted("TRACKS", "TR");
    std::vector<uint8_t> whole = code_file(40, 9, 0x3000);
    add_prg(d, DISK_D81, "WHOLE", whole, 1);
    std::vector<uint8_t> far = code_file(30, 17, 0x3000);
    add_prg(d, DISK_D81, "FAR", far, 80);
    start(d.bytes, "disk.d81", rom_1581);
    if (HasFatalFailure())
        return;
    load_code("WHOLE", whole);
    load_code("FAR", far);
    EXPECT_EQ(drive_units[0].half_track, 160) << "the head followed the last job";

    load_code("WHOLE", whole);
    uint16_t end = static_cast<uint16_t>(0x3000 + whole.size() - 2);
    type("POKE43,0:POKE44,48:POKE45," + std::to_string(end & 0xff) + ":POKE46," +
         std::to_string(end >> 8) + ":SAVE\"COPY\",8:POKE43,1:POKE44,8\r");
    ASSERT_TRUE(test_machine_run_until_lines({"SAVING COPY", "READY."}, 60)) << screen();
    write_back();
    d81_image written;
    ASSERT_NO_FATAL_FAILURE(read_back(&written, D81_SIZE));
    disk_entry e = disk_find(DISK_D81, written.bytes, "COPY");
    ASSERT_EQ(e.type, 0x82);
    disk_chain chain = disk_read_chain(DISK_D81, written.bytes, e.track, e.sector);
    ASSERT_TRUE(chain.valid);
    EXPECT_EQ(chain.data, whole);
    EXPECT_EQ(e.blocks, 40);
    // All forty blocks on one track: the track next to the directory.
    std::vector<int> per_track(D81_TRACKS + 1, 0);
    for (const auto &b : chain.blocks)
        per_track[b.first]++;
    EXPECT_EQ(*std::max_element(per_track.begin(), per_track.end()), D81_SECTORS);
    EXPECT_TRUE(written.bam_consistent());
    EXPECT_EQ(written.free_blocks(), 3160 - 40 - 30 - 40);
}

// Unit 9: the 1581 takes its number from the jumper on its CIA and pulls
// its own lines of the bus.
TEST_F(true_drive_1571_1581, a_1581_on_unit_9_answers_as_device_9)
{
    d81_image d = d81_formatted("UNIT NINE", "U9");
    std::vector<uint8_t> code = code_file(4, 2, 0x3000);
    add_prg(d, DISK_D81, "CODE", code, 39);
    start(d.bytes, "nine.d81", rom_1581, 9);
    if (HasFatalFailure())
        return;
    type("LOAD\"$\",9\rLIST\r");
    ASSERT_TRUE(test_machine_run_until_lines({"LIST", "3156 BLOCKS FREE.", "READY."}, 60)) << screen();
    EXPECT_TRUE(screen_text_contains("0 \"UNIT NINE       \" U9 3D")) << screen();
    uint16_t base = 0;
    uint8_t rows = 0, columns = 0;
    mem_screen_geometry(&base, &rows, &columns);
    std::memset(mem_main_ram + base, 0x20, static_cast<size_t>(rows) * columns);
    std::memset(mem_main_ram + 0x3000, 0, code.size() - 2);
    type("PRINTCHR$(147)\rLOAD\"CODE\",9,1\r");
    ASSERT_TRUE(test_machine_run_until_lines({"SEARCHING FOR CODE", "LOADING", "READY."}, 60)) << screen();
    EXPECT_TRUE(std::equal(code.begin() + 2, code.end(), mem_main_ram + 0x3000));
}

// The type chosen on the running machine: a 1541 becomes a 1581 and back,
// each with its own disk, and each lists its disk.
TEST_F(true_drive_1571_1581, a_running_unit_changes_between_1541_and_1581)
{
    QARN_REQUIRE_TESTDATA(dos1541, "roms/DRIVES/dos1541");
    d64_image d64 = d64_formatted("ON A 1541", "41");
    start(d64.bytes, "first.d64", {"dos1541", "DosName1541", DRIVE_TYPE_1541});
    if (HasFatalFailure())
        return;
    QARN_REQUIRE_TESTDATA(dos1581, "roms/DRIVES/dos1581");
    ASSERT_EQ(resource_set("DosName1581", dos1581.c_str()), 0);
    d81_image d81 = d81_formatted("ON A 1581", "81");
    std::string d81_file = disks.write("second.d81", std::string(d81.bytes.begin(), d81.bytes.end()));
    struct step {
        int type;
        std::string image, header, free;
    };
    for (const step &s : {step{DRIVE_TYPE_1581, d81_file, "0 \"ON A 1581       \" 81 3D", "3160 BLOCKS FREE."},
                          step{DRIVE_TYPE_1541, disk, "0 \"ON A 1541       \" 41 2A", "664 BLOCKS FREE."}}) {
        SCOPED_TRACE(s.type);
        attach_detach_unit_image(8);
        ASSERT_EQ(resource_set("Drive8Type", s.type), 0);
        ASSERT_TRUE(drive_units[0].enable);
        ASSERT_EQ(attach_image_to_unit(8, s.image.c_str()), 0);
        test_machine_run_cycles(985248);
        uint16_t base = 0;
        uint8_t rows = 0, columns = 0;
        mem_screen_geometry(&base, &rows, &columns);
        std::memset(mem_main_ram + base, 0x20, static_cast<size_t>(rows) * columns);
        type("PRINTCHR$(147)\rLOAD\"$\",8\rLIST\r");
        ASSERT_TRUE(test_machine_run_until_lines({"LIST", s.free, "READY."}, 60)) << screen();
        EXPECT_TRUE(screen_text_contains(s.header)) << screen();
    }
}

// A D71: the directory of both sides, a file on the second side, a SAVE
// the test finds in the written image.
TEST_F(true_drive_1571_1581, a_1571_reads_both_sides_of_a_d71_and_saves_on_it)
{
    d71_image d = d71_formatted("QARN 1571", "71");
    add_prg(d, DISK_D71, "HELLO", hello_program, 17);
    std::vector<uint8_t> side2 = code_file(15, 11);
    add_prg(d, DISK_D71, "SIDE2", side2, 60);
    start(d.bytes, "disk.d71", rom_1571);
    if (HasFatalFailure())
        return;
    // The 1571 starts as a 1541; a C64 switches it to double-sided work
    // with the DOS's mode command (a C128 does so over the fast line).
    type("OPEN15,8,15,\"U0>M1\":CLOSE15\r");
    ASSERT_TRUE(test_machine_run_until_lines({"OPEN15,8,15,\"U0>M1\":CLOSE15", "READY."}, 30)) << screen();
    type("LOAD\"$\",8\rLIST\r");
    ASSERT_TRUE(test_machine_run_until_lines({"LIST", "1312 BLOCKS FREE.", "READY."}, 60)) << screen();
    EXPECT_TRUE(screen_text_shows_lines({"0 \"QARN 1571       \" 71 2A", "1    \"HELLO\"            PRG",
                                         "15   \"SIDE2\"            PRG", "1312 BLOCKS FREE."}))
        << screen();
    load_code("SIDE2", side2);

    type("NEW\r10 PRINT \"SAVED ON 1571\"\rSAVE\"NEW\",8\r");
    ASSERT_TRUE(test_machine_run_until_lines({"SAVE\"NEW\",8", "SAVING NEW", "READY."}, 60)) << screen();
    std::vector<uint8_t> saved = basic_program();
    write_back();

    d71_image written;
    ASSERT_NO_FATAL_FAILURE(read_back(&written, D71_SIZE));
    disk_entry e = disk_find(DISK_D71, written.bytes, "NEW");
    ASSERT_EQ(e.type, 0x82) << "a closed PRG";
    disk_chain chain = disk_read_chain(DISK_D71, written.bytes, e.track, e.sector);
    EXPECT_EQ(chain.data, saved);
    EXPECT_TRUE(chain.valid) << "every link on the disk";
    e = disk_find(DISK_D71, written.bytes, "SIDE2");
    ASSERT_EQ(e.type, 0x82);
    EXPECT_EQ(disk_read_chain(DISK_D71, written.bytes, e.track, e.sector).data, side2)
        << "the second side's file is intact";
    EXPECT_EQ(written.free_blocks(), 1312 - 1) << "one block more in use on the two sides' BAM";
}

// With a single-sided D64 the 1571 works as a 1541.
TEST_F(true_drive_1571_1581, a_1571_with_a_d64_works_as_a_1541)
{
    d64_image d = d64_formatted("SINGLE SIDE", "64");
    std::vector<uint8_t> code = code_file(6, 3);
    d64_add_file(d, "CODE", 0x82, code);
    start(d.bytes, "disk.d64", rom_1571);
    if (HasFatalFailure())
        return;
    type("LOAD\"$\",8\rLIST\r");
    ASSERT_TRUE(test_machine_run_until_lines({"LIST", "658 BLOCKS FREE.", "READY."}, 60)) << screen();
    EXPECT_TRUE(screen_text_shows_lines({"0 \"SINGLE SIDE     \" 64 2A", "658 BLOCKS FREE."})) << screen();
    load_code("CODE", code);
    type("NEW\r10 PRINT \"SAVED\"\rSAVE\"NEW\",8\r");
    ASSERT_TRUE(test_machine_run_until_lines({"SAVE\"NEW\",8", "SAVING NEW", "READY."}, 60)) << screen();
    std::vector<uint8_t> saved = basic_program();
    write_back();
    d64_image written;
    ASSERT_NO_FATAL_FAILURE(read_back(&written, D64_SIZE));
    disk_entry e = d64_find(written, "NEW");
    ASSERT_EQ(e.type, 0x82);
    disk_chain chain = d64_read_chain(written, e.track, e.sector);
    ASSERT_TRUE(chain.valid);
    EXPECT_EQ(chain.data, saved);
    EXPECT_EQ(written.free_blocks(), 658 - e.blocks);
}

// The 1581 DOS's partitions: one made of three whole tracks, entered with
// "/", formatted as a sub-directory, a program saved into it. The root
// directory lists it as a CBM file whose tracks the root BAM gives away;
// the partition's own header, BAM and directory hold the program.
TEST_F(true_drive_1571_1581, a_1581_partition_holds_a_directory_of_its_own)
{
    d81_image d = d81_formatted("ROOT", "RT");
    start(d.bytes, "disk.d81", rom_1581);
    if (HasFatalFailure())
        return;
    auto command = [this](const std::string &text, const char *status = "ST 0 OK") {
        uint16_t base = 0;
        uint8_t rows = 0, columns = 0;
        mem_screen_geometry(&base, &rows, &columns);
        std::memset(mem_main_ram + base, 0x20, static_cast<size_t>(rows) * columns);
        type("C$=" + text + ":GOTO1000\r");
        EXPECT_TRUE(test_machine_run_until_screen("ST ", 60)) << text << screen();
        test_machine_run_cycles(985248 / 5);
        EXPECT_TRUE(screen_text_contains(status)) << text << screen();
    };
    // A command and its status through a line of BASIC (INPUT# needs a
    // program); GOTO keeps the command in C$.
    type("1000 PRINTCHR$(147):OPEN15,8,15,C$:INPUT#15,A,B$:PRINT\"ST\";A;B$:CLOSE15\r");
    command("\"/0:PART,\"+CHR$(10)+CHR$(0)+CHR$(120)+CHR$(0)+\",C\"");
    command("\"/0:PART\"", "ST 2 SELECTED PARTITION");
    command("\"N0:INNER,IN\"");
    type("SAVE\"INSIDE\",8\r");
    ASSERT_TRUE(test_machine_run_until_lines({"SAVE\"INSIDE\",8", "SAVING INSIDE", "READY."}, 60)) << screen();
    std::vector<uint8_t> saved = basic_program();
    command("\"/\"", "ST 2 SELECTED PARTITION");
    // Back in the root: the partition is a file there, its blocks not free.
    type("LOAD\"$\",8\rLIST\r");
    ASSERT_TRUE(test_machine_run_until_lines({"LIST", "3040 BLOCKS FREE.", "READY."}, 60)) << screen();
    EXPECT_TRUE(screen_text_contains("120  \"PART\"             CBM")) << screen();
    write_back();

    d81_image written;
    ASSERT_NO_FATAL_FAILURE(read_back(&written, D81_SIZE));
    disk_entry part = disk_find(DISK_D81, written.bytes, "PART");
    ASSERT_EQ(part.type, 0x85) << "a closed CBM file in the root directory";
    EXPECT_EQ(part.track, 10);
    EXPECT_EQ(part.sector, 0);
    EXPECT_EQ(part.blocks, 120);
    for (int t = 10; t <= 12; t++)
        EXPECT_EQ(written.bam_entry(t)[0], 0) << "track " << t << " belongs to the partition";
    EXPECT_EQ(written.free_blocks(), 3160 - 120);
    EXPECT_EQ(disk_find(DISK_D81, written.bytes, "INSIDE").type, -1) << "not in the root directory";

    // The partition as a disk of its own: header at its first block, the
    // directory in its fourth.
    const uint8_t *header = written.block(10, 0);
    EXPECT_EQ(header[0], 10);
    EXPECT_EQ(header[1], 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(header + 4), 5), "INNER");
    const uint8_t *dir = written.block(10, 3);
    const uint8_t *entry = nullptr;
    for (int i = 0; i < 8 && entry == nullptr; i++)
        if (dir[32 * i + 2] == 0x82 && std::memcmp(dir + 32 * i + 5, "INSIDE", 6) == 0)
            entry = dir + 32 * i;
    ASSERT_NE(entry, nullptr) << "the program in the partition's directory";
    disk_chain chain = disk_read_chain(DISK_D81, written.bytes, entry[3], entry[4]);
    ASSERT_TRUE(chain.valid);
    EXPECT_EQ(chain.data, saved);
    for (const auto &b : chain.blocks) {
        EXPECT_GE(b.first, 10);
        EXPECT_LE(b.first, 12) << "inside the partition";
    }
}

// A write-protected D81: the SAVE is refused with the DOS's status and the
// image keeps its bytes. Images of a wrong size are not taken; the drive
// then answers without a disk.
TEST_F(true_drive_1571_1581, a_1581_refuses_a_protected_d81_and_images_of_a_wrong_size)
{
    d81_image d = d81_formatted("LOCKED", "LK");
    add_prg(d, DISK_D81, "HELLO", hello_program, 39);
    start(d.bytes, "locked.d81", rom_1581);
    if (HasFatalFailure())
        return;
    attach_detach_unit_image(8);
    ASSERT_EQ(resource_set("AttachDevice8Readonly", 1), 0);
    ASSERT_EQ(attach_image_to_unit(8, disk.c_str()), 0);
    type("1000 PRINTCHR$(147):OPEN15,8,15,C$:INPUT#15,A,B$:PRINT\"ST\";A;B$:CLOSE15\r");
    type("SAVE\"NEW\",8\r");
    ASSERT_TRUE(test_machine_run_until_lines({"SAVE\"NEW\",8", "SAVING NEW", "READY."}, 60)) << screen();
    type("C$=\"\":GOTO1000\r");
    ASSERT_TRUE(test_machine_run_until_screen("ST ", 60)) << screen();
    test_machine_run_cycles(985248 / 5);
    EXPECT_TRUE(screen_text_contains("ST 26 WRITE PROTECT ON")) << screen();
    write_back();
    std::string after = read_file(disk);
    EXPECT_TRUE(after == std::string(d.bytes.begin(), d.bytes.end())) << "the protected image is untouched";

    resource_set("DriveTrueEmulation", 1);
    attach_detach_unit_image(8);
    resource_set("AttachDevice8Readonly", 0);
    for (size_t size : {D81_SIZE - 256, D81_SIZE + 100}) {
        SCOPED_TRACE(size);
        std::string odd = disks.write("odd.d81", std::string(size, '\0'));
        EXPECT_NE(attach_image_to_unit(8, odd.c_str()), 0);
        EXPECT_EQ(read_file(odd).size(), size) << "the file is left as it was";
    }
    std::string odd71 = disks.write("odd.d71", std::string(D71_SIZE - 256, '\0'));
    EXPECT_NE(attach_image_to_unit(8, odd71.c_str()), 0);
    ASSERT_TRUE(drive_units[0].enable);
    type("PRINTCHR$(147):LOAD\"$\",8\r");
    ASSERT_TRUE(test_machine_run_until_screen("READY.", 60)) << screen();
    test_machine_run_cycles(985248 * 2);
    type("C$=\"\":GOTO1000\r");
    ASSERT_TRUE(test_machine_run_until_screen("ST ", 60)) << screen();
    test_machine_run_cycles(985248 / 5);
    EXPECT_FALSE(screen_text_contains("ST 0 OK")) << "no disk, no directory" << screen();
}

// A snapshot of a running 1571 or 1581 restores the drive as it was: its
// RAM, processor and CIA come back over changes made since, and the drive
// serves the next LOAD.
TEST_F(true_drive_1571_1581, a_snapshot_of_a_1571_or_1581_restores_the_drive)
{
    for (const dos_rom &rom : {rom_1571, rom_1581}) {
        SCOPED_TRACE(rom.file);
        std::vector<uint8_t> code = code_file(3, 21, 0x3000);
        std::vector<uint8_t> image;
        if (rom.type == DRIVE_TYPE_1581) {
            d81_image d = d81_formatted("SNAP", "SN");
            add_prg(d, DISK_D81, "CODE", code, 39);
            image = d.bytes;
        } else {
            d71_image d = d71_formatted("SNAP", "SN");
            add_prg(d, DISK_D71, "CODE", code, 17);
            image = d.bytes;
        }
        start(image, rom.type == DRIVE_TYPE_1581 ? "snap.d81" : "snap.d71", rom);
        if (HasFatalFailure())
            return;
        load_code("CODE", code);
        drivecpu_state *cpu = &drivecpu_units[0];
        cia_chip *cia = rom.type == DRIVE_TYPE_1581 ? &cpu->cia1581 : &cpu->cia1571;
        std::string file = disks.file("drive.qsf");
        ASSERT_EQ(machine_save_snapshot(file.c_str(), 0, 0, 0), 0);
        std::vector<uint8_t> ram(cpu->ram, cpu->ram + sizeof cpu->ram);
        std::vector<uint8_t> cia_regs(cia->regs, cia->regs + 16);
        cpu6510_registers regs = cpu->regs;
        std::string snapshot = read_file(file);
        EXPECT_NE(snapshot.find(rom.type == DRIVE_TYPE_1581 ? "CIA1581D0" : "CIA1571D0"), std::string::npos);

        test_machine_run_cycles(985248);
        std::memset(cpu->ram + 0x0300, 0x5a, 0x400);
        cia->regs[CIA_DDRA] ^= 0xff;
        ASSERT_EQ(machine_load_snapshot(file.c_str(), 0), 0);
        EXPECT_EQ(drive_units[0].type, rom.type);
        EXPECT_EQ(std::vector<uint8_t>(cpu->ram, cpu->ram + sizeof cpu->ram), ram);
        EXPECT_EQ(std::vector<uint8_t>(cia->regs, cia->regs + 16), cia_regs);
        EXPECT_EQ(cpu->regs.pc, regs.pc);
        EXPECT_EQ(cpu->regs.sp, regs.sp);
        load_code("CODE", code);
        TearDown();
    }
}

} // namespace
