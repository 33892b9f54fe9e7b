// Drive 8 at hardware level on the whole machine, with the disk handed
// back and forth: true emulation switched off and on with the image in,
// the virtual drive reading what the drive's DOS wrote and the drive
// reading what the virtual drive wrote, a second image put in after the
// first was written. The test's own D64 reader then finds every file of
// the disk whole, every block used by exactly one file and the BAM
// agreeing. Then bad input: a D64 whose error bytes mark sectors bad (the
// drive's DOS names the error the byte gives), G64 files with overlong or
// missing tracks, a missing or short DOS ROM.
//
// Files the test writes never fill their last block: when a file's last
// byte fills its block, the drive's DOS has already taken the next block
// from the BAM and leaves it marked in use at the close (a VALIDATE frees
// it), which the BAM check here would count as lost.
//
// The DOS ROM is set by its full name, as in the other true-drive tests:
// a later machine of the process loads it at once.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/resources.h"
#include "drive/drive.h"
#include "machine/c64mem.h"
#include "machine/kbdbuf.h"
#include "machine/keyboard.h"
#include "media/attach.h"
#include "media/diskimage.h"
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

d64_image read_d64(const std::string &path)
{
    std::string bytes = read_file(path);
    d64_image d;
    d.bytes.assign(bytes.begin(), bytes.begin() + std::min(bytes.size(), D64_SIZE));
    d.bytes.resize(D64_SIZE, 0);
    return d;
}

std::string as_string(const std::vector<uint8_t> &bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Machine code at $C000 of the given number of blocks, the last one not
// full.
std::vector<uint8_t> code_file(int blocks, int seed)
{
    std::vector<uint8_t> file = {0x00, 0xc0};
    for (int i = 0; i < blocks * 254 - 100; i++)
        file.push_back(static_cast<uint8_t>(i * 7 + seed));
    return file;
}

// What is wrong with the disk's files and BAM: every closed file's chain on
// the disk, as long as its entry says and sharing no block with another
// file or the directory; every block in use marked so, every other free,
// each track's free count its bits. Empty when the disk is sound.
std::string d64_problems(const d64_image &d)
{
    std::string problems;
    std::map<std::pair<int, int>, std::string> owner;
    auto claim = [&](int t, int s, const std::string &who) {
        auto [at, fresh] = owner.emplace(std::make_pair(t, s), who);
        if (!fresh)
            problems += "block " + std::to_string(t) + "/" + std::to_string(s) + " of " + who
                        + " is also " + at->second + "'s\n";
    };
    claim(18, 0, "the BAM");
    int t = 18, s = 1;
    std::vector<const uint8_t *> entries;
    for (int guard = 0; t != 0 && guard < 19; guard++) {
        if (t != 18 || s >= d64_sectors(18)) {
            problems += "directory link off track 18\n";
            break;
        }
        claim(t, s, "the directory");
        const uint8_t *b = d.block(t, s);
        for (int i = 0; i < 8; i++)
            if (b[32 * i + 2] != 0)
                entries.push_back(b + 32 * i);
        t = b[0];
        s = b[1];
    }
    for (const uint8_t *e : entries) {
        std::string name = disk_entry_name(e);
        if ((e[2] & 0x80) == 0) {
            problems += "file " + name + " not closed\n";
            continue;
        }
        disk_chain chain = d64_read_chain(d, e[3], e[4]);
        if (!chain.valid)
            problems += "file " + name + " has a broken chain\n";
        if (static_cast<int>(chain.blocks.size()) != (e[30] | e[31] << 8))
            problems += "file " + name + " is not as long as its entry\n";
        for (const auto &b : chain.blocks)
            claim(b.first, b.second, name);
    }
    for (int track = 1; track <= D64_TRACKS; track++) {
        int free_bits = 0;
        for (int sector = 0; sector < d64_sectors(track); sector++) {
            bool used = owner.count({track, sector}) != 0;
            free_bits += d.is_free(track, sector);
            if (used == d.is_free(track, sector))
                problems += "block " + std::to_string(track) + "/" + std::to_string(sector)
                            + (used ? " in use but free in the BAM\n" : " lost (used in the BAM)\n");
        }
        if (free_bits != d.bam_entry(track)[0])
            problems += "track " + std::to_string(track) + "'s free count is wrong\n";
    }
    return problems;
}

// The file's bytes as the disk holds them (empty when it is not there).
std::vector<uint8_t> d64_file(const d64_image &d, const std::string &name)
{
    disk_entry e = d64_find(d, name);
    if (e.type < 0)
        return {};
    return d64_read_chain(d, e.track, e.sector).data;
}

struct true_drive_consistency : ::testing::Test {
    temp_dir disks;

    static std::string screen() { return "\n" + screen_text_all(); }

    void TearDown() override
    {
        attach_detach_unit_image(8);
        resource_set("DriveTrueEmulation", 0);
        resource_set("VirtualDevices", 1);
    }

    // The machine at READY with drive 8 at hardware level (a 1541 with the
    // 901229-06AA DOS), no serial traps and the image in.
    void start(const std::string &disk)
    {
        QARN_REQUIRE_TESTDATA(c64, "roms/C64");
        QARN_REQUIRE_TESTDATA(dos, "roms/DRIVES/dos1541");
        std::string drive_roms = dos.substr(0, dos.rfind('/'));
        ASSERT_EQ(test_machine_start({"-directory", c64 + ":" + drive_roms, "-logfile",
                                      test_machine_home_file("truedrive.log"), "-truedrive",
                                      "+virtualdev", "-drive8type", "1541"}),
                  0);
        ASSERT_EQ(resource_set("DosName1541", dos.c_str()), 0);
        ASSERT_EQ(attach_image_to_unit(8, disk.c_str()), 0);
        ASSERT_TRUE(drive_started && drive_units[0].enable) << "drive 8 at hardware level";
        ASSERT_TRUE(test_machine_run_until_screen("READY.", 10)) << screen();
    }

    void type(const std::string &keys) { ASSERT_EQ(keybuf_queue_text(keys.c_str()), 0); }

    // The typed command on a cleared screen, then READY. again.
    void command(const std::string &line, double seconds = 60)
    {
        memset(mem_main_ram + 0x400, ' ', 1000);
        type(line + "\r");
        ASSERT_TRUE(test_machine_run_until_screen("READY.", seconds)) << line << screen();
    }

    void true_drive_on(bool on)
    {
        if (!on)
            test_machine_run_cycles(985248 * 3); // the drive ends its job
        ASSERT_EQ(resource_set("DriveTrueEmulation", on ? 1 : 0), 0);
        ASSERT_EQ(resource_set("VirtualDevices", on ? 0 : 1), 0);
        ASSERT_EQ(drive_units[0].enable != 0, on);
    }

    // SAVEs the bytes (at $C000) from the machine's memory under the name.
    void save_code(const std::string &name, const std::vector<uint8_t> &file)
    {
        command(put_save_routine(name, file), 120);
    }

    // The Kernal's SETNAM, SETLFS and SAVE called from the cassette buffer
    // at 820 for the file's bytes, put at $C000; the line that runs it.
    static std::string put_save_routine(const std::string &name, const std::vector<uint8_t> &file)
    {
        std::copy(file.begin() + 2, file.end(), mem_main_ram + 0xc000);
        const int end = 0xc000 + static_cast<int>(file.size()) - 2;
        const uint8_t routine[] = {
            0xa9, static_cast<uint8_t>(name.size()), 0xa2, 0x80, 0xa0, 0x03, 0x20, 0xbd, 0xff, // SETNAM
            0xa9, 0x01, 0xa2, 0x08, 0xa0, 0x00, 0x20, 0xba, 0xff,                             // SETLFS
            0xa9, 0xfb, 0xa2, static_cast<uint8_t>(end & 0xff), 0xa0, static_cast<uint8_t>(end >> 8),
            0x20, 0xd8, 0xff, 0x60}; // SAVE from ($FB)
        std::copy(std::begin(routine), std::end(routine), mem_main_ram + 820);
        std::copy(name.begin(), name.end(), mem_main_ram + 0x380);
        mem_main_ram[0xfb] = 0x00;
        mem_main_ram[0xfc] = 0xc0;
        return "SYS820";
    }

    // LOADs the file to $C000 and checks what came.
    void load_code(const std::string &name, const std::vector<uint8_t> &file)
    {
        std::fill(mem_main_ram + 0xc000, mem_main_ram + 0xd000, 0);
        command("LOAD\"" + name + "\",8,1", 120);
        EXPECT_TRUE(screen_text_has_line("LOADING")) << screen();
        // A LOAD to $C000 leaves BASIC's variables there, past its memory.
        command("NEW");
        EXPECT_TRUE(std::equal(file.begin() + 2, file.end(), mem_main_ram + 0xc000))
            << name << " loaded byte for byte";
    }
};

// Files written by the drive's DOS and by the virtual drive on one image,
// each reading the other's.
TEST_F(true_drive_consistency, the_drive_and_the_virtual_drive_share_one_consistent_disk)
{
    d64_image d = d64_formatted("SHARED", "S1");
    std::vector<uint8_t> first = code_file(3, 1), second = code_file(5, 2), third = code_file(4, 3);
    d64_add_file(d, "FIRST", 0x82, first);
    std::string disk = disks.write("shared.d64", as_string(d.bytes));
    start(disk);
    if (HasFatalFailure())
        return;
    // Through the drive's DOS.
    load_code("FIRST", first);
    save_code("SECOND", second);
    if (HasFatalFailure())
        return;
    true_drive_on(false);
    d64_image written = read_d64(disk);
    EXPECT_EQ(d64_problems(written), "");
    EXPECT_EQ(d64_file(written, "SECOND"), second);

    // The virtual drive reads the drive's file and writes one of its own.
    load_code("SECOND", second);
    save_code("THIRD", third);
    load_code("FIRST", first);
    if (HasFatalFailure())
        return;
    written = read_d64(disk);
    EXPECT_EQ(d64_problems(written), "");
    EXPECT_EQ(d64_file(written, "THIRD"), third);

    // Back on the drive: it sees the virtual drive's file and BAM, and its
    // next file goes to free blocks.
    true_drive_on(true);
    test_machine_run_cycles(985248);
    load_code("THIRD", third);
    command("OPEN15,8,15,\"S:FIRST\":CLOSE15");
    save_code("FOURTH", first);
    if (HasFatalFailure())
        return;
    true_drive_on(false);
    written = read_d64(disk);
    EXPECT_EQ(d64_problems(written), "");
    EXPECT_EQ(d64_find(written, "FIRST").type, -1) << "scratched";
    EXPECT_EQ(d64_file(written, "SECOND"), second);
    EXPECT_EQ(d64_file(written, "THIRD"), third);
    EXPECT_EQ(d64_file(written, "FOURTH"), first);
    EXPECT_EQ(written.bytes.size(), D64_SIZE);
    EXPECT_EQ(read_file(disk).size(), D64_SIZE) << "the image keeps its size";
}

// A disk taken out while the drive writes, then put in again: the files it
// had are whole and the drive goes on working with it; a second disk put
// in after the first was written gets the next writes, the first keeps
// what it had.
TEST_F(true_drive_consistency, a_disk_changed_while_the_drive_writes_keeps_its_files)
{
    d64_image a = d64_formatted("DISK A", "AA"), b = d64_formatted("DISK B", "BB");
    std::vector<uint8_t> kept = code_file(4, 5), big = code_file(40, 6), small = code_file(2, 7);
    d64_add_file(a, "KEPT", 0x82, kept);
    std::string disk_a = disks.write("a.d64", as_string(a.bytes));
    std::string disk_b = disks.write("b.d64", as_string(b.bytes));
    start(disk_a);
    if (HasFatalFailure())
        return;

    // Out in the middle of a 40-block SAVE.
    memset(mem_main_ram + 0x400, ' ', 1000);
    type(put_save_routine("BIG", big) + "\r");
    test_machine_run_cycles(985248 * 4);
    ASSERT_TRUE(screen_text_contains("SAVING BIG")) << screen();
    ASSERT_FALSE(screen_text_contains("READY.")) << "still saving" << screen();
    attach_detach_unit_image(8);
    d64_image after = read_d64(disk_a);
    EXPECT_EQ(d64_file(after, "KEPT"), kept);
    EXPECT_EQ(read_file(disk_a).size(), D64_SIZE);
    // The C64 side ends its SAVE however the drive answers.
    ASSERT_TRUE(test_machine_run_until_screen("READY.", 120)) << screen();
    test_machine_run_cycles(985248 * 2);

    // Disk B in: the drive writes there, and A is left as it was.
    std::string a_before = read_file(disk_a);
    ASSERT_EQ(attach_image_to_unit(8, disk_b.c_str()), 0);
    test_machine_run_cycles(985248);
    command("OPEN15,8,15,\"I0\":CLOSE15");
    save_code("SMALL", small);
    if (HasFatalFailure())
        return;
    true_drive_on(false);
    EXPECT_EQ(read_file(disk_a), a_before) << "nothing written to disk A";
    d64_image written_b = read_d64(disk_b);
    EXPECT_EQ(d64_problems(written_b), "");
    EXPECT_EQ(d64_file(written_b, "SMALL"), small);
    EXPECT_EQ(read_file(disk_b).size(), D64_SIZE);

    // A again, through the drive: its file still loads.
    true_drive_on(true);
    attach_detach_unit_image(8);
    ASSERT_EQ(attach_image_to_unit(8, disk_a.c_str()), 0);
    test_machine_run_cycles(985248);
    load_code("KEPT", kept);
}

// The error byte of a sector names what the drive finds there: a block
// read (U1) of each such sector reports its DOS error, and a file whose
// second block is marked stops loading with that error.
TEST_F(true_drive_consistency, error_bytes_make_the_dos_report_their_errors)
{
    d64_image d = d64_formatted("ERRORS", "E1");
    std::vector<uint8_t> file = code_file(3, 9);
    d64_add_file(d, "BAD", 0x82, file);
    std::vector<uint8_t> errors(683, 1);
    // An error byte holds the code the 1541's job loop returns: 1 for a
    // good sector, 2-5 for errors 20-23.
    struct { int track; uint8_t error_byte; const char *line; } cases[] = {
        {1, 5, "T 1  23 READ ERROR"}, {2, 2, "T 2  20 READ ERROR"}, {3, 3, "T 3  21 READ ERROR"},
        {4, 4, "T 4  22 READ ERROR"}, {5, 1, "T 5  0 OK"},
    };
    for (const auto &c : cases)
        errors[d64_offset(c.track, 0) / 256] = c.error_byte;
    disk_entry bad = d64_find(d, "BAD");
    disk_chain chain = d64_read_chain(d, bad.track, bad.sector);
    ASSERT_EQ(chain.blocks.size(), 3u);
    const auto marked = chain.blocks[1];
    errors[d64_offset(marked.first, marked.second) / 256] = 5;
    std::string bytes = as_string(d.bytes) + as_string(errors);
    std::string disk = disks.write("errors.d64", bytes);
    start(disk);
    if (HasFatalFailure())
        return;

    type("10 OPEN15,8,15:OPEN2,8,2,\"#\"\r"
         "20 FORI=1TO5:PRINT#15,\"U1 2 0\"I\"0\":INPUT#15,E,E$,T,S:PRINT\"T\"I;E;E$:NEXT\r"
         "30 CLOSE2:CLOSE15\r");
    command("RUN", 240);
    for (const auto &c : cases)
        EXPECT_TRUE(screen_text_has_line(c.line)) << c.line << screen();

    // The DOS tries the block again and again, gives up and flashes its
    // LED; the Kernal's LOAD waits for the drive to talk again until
    // RUN/STOP ends it. The error channel then names the block.
    memset(mem_main_ram + 0x400, ' ', 1000);
    type("LOAD\"BAD\",8,1\r");
    ASSERT_TRUE(test_machine_run_until_lines({"SEARCHING FOR BAD", "LOADING"}, 30)) << screen();
    test_machine_run_cycles(985248 * 15);
    int led_changes = 0, led = drive_units[0].led_status;
    for (int i = 0; i < 40; i++) {
        test_machine_run_cycles(985248 / 20);
        led_changes += (drive_units[0].led_status != 0) != (led != 0);
        led = drive_units[0].led_status;
    }
    EXPECT_GE(led_changes, 4) << "the error LED flashes";
    EXPECT_FALSE(screen_text_contains("READY.")) << screen();
    // RUN/STOP held until the Kernal's wait sees it: it looks at the key
    // only between its waits for the drive.
    keyboard_set_matrix_key_now(7, 7, 1);
    bool stopped = test_machine_run_until_lines({"LOADING", "?BREAK   ERROR", "READY."}, 5);
    keyboard_set_matrix_key_now(7, 7, 0);
    ASSERT_TRUE(stopped) << screen();
    command("NEW");
    type("10 OPEN15,8,15:INPUT#15,E,E$,T,S:PRINT\"ERR\";E;E$;T;S:CLOSE15\r");
    command("RUN");
    std::string expected = "ERR 23 READ ERROR " + std::to_string(marked.first) + "  "
                           + std::to_string(marked.second);
    EXPECT_TRUE(screen_text_has_line(expected)) << expected << screen();
    EXPECT_EQ(read_file(disk), bytes) << "reading left the image alone";
}

// A block written over a sector its error byte marks with a bad checksum
// makes it good, as a real disk's sector is once rewritten: the next
// attach reads it without error, and a marked sector not written keeps its
// error.
TEST_F(true_drive_consistency, a_rewritten_bad_sector_stays_good)
{
    d64_image d = d64_formatted("REWRITE", "R1");
    std::vector<uint8_t> errors(683, 1);
    errors[d64_offset(1, 0) / 256] = 5;
    errors[d64_offset(2, 0) / 256] = 5;
    std::string disk = disks.write("rewrite.d64", as_string(d.bytes) + as_string(errors));
    start(disk);
    if (HasFatalFailure())
        return;
    type("10 OPEN15,8,15:OPEN2,8,2,\"#\"\r"
         "20 PRINT#15,\"B-P 2 0\":PRINT#2,\"FIXED\";:PRINT#15,\"U2 2 0 1 0\"\r"
         "30 INPUT#15,E,E$,T,S:PRINT\"W\";E;E$:CLOSE2:CLOSE15\r");
    command("RUN", 120);
    EXPECT_TRUE(screen_text_has_line("W 0 OK")) << screen();
    true_drive_on(false);
    d64_image written = read_d64(disk);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(written.block(1, 0)), 5), "FIXED");
    true_drive_on(true);
    attach_detach_unit_image(8);
    ASSERT_EQ(attach_image_to_unit(8, disk.c_str()), 0);
    test_machine_run_cycles(985248);
    command("NEW");
    type("10 OPEN15,8,15:OPEN2,8,2,\"#\"\r"
         "20 FORI=1TO2:PRINT#15,\"U1 2 0\"I\"0\":INPUT#15,E,E$,T,S:PRINT\"T\"I;E;E$:NEXT\r"
         "30 CLOSE2:CLOSE15\r");
    command("RUN", 120);
    EXPECT_TRUE(screen_text_has_line("T 1  0 OK")) << screen();
    EXPECT_TRUE(screen_text_has_line("T 2  23 READ ERROR")) << screen();
}

// G64 files the drive's own store is built from: a track record longer
// than the header's limit is refused by the drive at attach; a track with no record
// reads as a track without sync (error 21) while the others read.
TEST_F(true_drive_consistency, g64_images_with_bad_tracks_never_crash_the_drive)
{
    temp_dir blank_dir;
    std::string blank = blank_dir.path + "/blank.g64";
    ASSERT_EQ(disk_image_create(blank.c_str(), DISK_IMAGE_TYPE_G64), 0);
    std::string g64 = read_file(blank);
    constexpr size_t tables = 12, records = 12 + 8 * 84;
    auto record_of = [&](int track) { return records + (2 + 7928) * static_cast<size_t>(track - 1); };

    // Track 1's record says 7929 bytes in a file whose limit is 7928; a
    // header limit of 7000 leaves the 7692-byte tracks too long.
    std::string overlong = g64;
    overlong[record_of(1)] = static_cast<char>(7929 & 0xff);
    overlong[record_of(1) + 1] = static_cast<char>(7929 >> 8);
    std::string low_limit = g64;
    low_limit[10] = static_cast<char>(7000 & 0xff);
    low_limit[11] = static_cast<char>(7000 >> 8);
    // Track 17 has no record.
    std::string missing = g64;
    for (int i = 0; i < 4; i++)
        missing[tables + 8 * 16 + i] = 0;

    std::string disk = disks.write("missing.g64", missing);
    start(disk);
    if (HasFatalFailure())
        return;
    for (const auto &[name, bytes] : {std::make_pair("overlong.g64", overlong),
                                      std::make_pair("limit.g64", low_limit)}) {
        std::string path = disks.write(name, bytes);
        attach_detach_unit_image(8);
        // The virtual drive may still take it; the drive holds no disk.
        attach_image_to_unit(8, path.c_str());
        EXPECT_EQ(drive_units[0].image, nullptr) << name;
        test_machine_run_cycles(985248 / 10);
        EXPECT_EQ(read_file(path), bytes) << name << " left alone";
    }
    ASSERT_EQ(attach_image_to_unit(8, disk.c_str()), 0);
    test_machine_run_cycles(985248);
    type("10 OPEN15,8,15:OPEN2,8,2,\"#\"\r"
         "20 FORI=16TO18:PRINT#15,\"U1 2 0\"I\"0\":INPUT#15,E,E$,T,S:PRINT\"T\"I;E;E$:NEXT\r"
         "30 CLOSE2:CLOSE15\r");
    command("RUN", 240);
    EXPECT_TRUE(screen_text_has_line("T 16  0 OK")) << screen();
    EXPECT_TRUE(screen_text_has_line("T 17  21 READ ERROR")) << screen();
    EXPECT_TRUE(screen_text_has_line("T 18  0 OK")) << screen();
}

} // namespace


namespace {

// A process's first machine with the DOS ROM missing from its search path,
// or there but short: unit 8 is not enabled at hardware level, the virtual
// drive serves the disk with the serial traps, and the loader's message is
// logged once however often the machine asks again. Run in a process of
// its own (a re-run of this binary): an earlier machine of this process
// may have loaded the ROM already, and a failed load keeps what was loaded.
struct rom_case {
    const char *name;
    size_t size; // of the file put on the search path; 0 for none
    const char *message;
};

// The child process: exits 0 when all went as it should.
[[noreturn]] void run_without_dos_rom(const std::string &c64, const rom_case &c)
{
        temp_dir dir;
        std::string roms = dir.path + "/drives";
        std::string log = dir.path + "/rom.log";
        std::filesystem::create_directory(roms);
        if (c.size != 0)
            dir.write("drives/dos1541", std::string(c.size, '\xea'));
        d64_image d = d64_formatted("VIRTUAL", "V1");
        std::vector<uint8_t> program = {0x01, 0x08, 0x0e, 0x08, 0x0a, 0x00, 0x99, 0x20,
                                        0x22, 0x48, 0x49, 0x22, 0x00, 0x00, 0x00};
        d64_add_file(d, "HELLO", 0x82, program);
        std::string disk = dir.write("v.d64", as_string(d.bytes));
        bool ok = test_machine_start({"-directory", c64 + ":" + roms, "-logfile", log,
                                      "-truedrive", "-drive8type", "1541"}) == 0;
        ok = ok && attach_image_to_unit(8, disk.c_str()) == 0;
        ok = ok && test_machine_run_until_screen("READY.", 10);
        ok = ok && !drive_units[0].enable;
        // Asked again: the type set anew, true emulation switched on anew.
        resource_set("Drive8Type", 1541);
        resource_set("DriveTrueEmulation", 0);
        resource_set("DriveTrueEmulation", 1);
        ok = ok && !drive_units[0].enable;
        ok = ok && keybuf_queue_text("LOAD\"HELLO\",8\rLIST\r") == 0;
        ok = ok && test_machine_run_until_line("10 PRINT \"HI\"", 30);
        std::string text = read_file(log);
        int count = 0;
        for (size_t at = text.find(c.message); at != std::string::npos; at = text.find(c.message, at + 1))
            count++;
        if (!ok || count != 1)
            fprintf(stderr, "ok %d, message %d times\n%s\n%s", ok, count, text.c_str(),
                    screen_text_all().c_str());
        std::_Exit(ok && count == 1 ? 0 : 1);
    
}

class true_drive_without_dos_rom : public ::testing::TestWithParam<rom_case> {};

TEST_P(true_drive_without_dos_rom, leaves_the_unit_to_the_virtual_drive)
{
    QARN_REQUIRE_TESTDATA(c64, "roms/C64");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const rom_case c = GetParam();
    EXPECT_EXIT(run_without_dos_rom(c64, c), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    roms, true_drive_without_dos_rom,
    ::testing::Values(
        rom_case{"missing", 0, "1541 ROM image not found.  Hardware-level 1541 emulation is not available."},
        rom_case{"short", 0x2000, "1541 ROM image not found.  Hardware-level 1541 emulation is not available."}),
    [](const ::testing::TestParamInfo<rom_case> &info) { return std::string(info.param.name); });

} // namespace
