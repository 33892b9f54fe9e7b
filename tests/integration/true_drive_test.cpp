// Drive 8 at hardware level with the original Kernal and a DOS ROM of the
// 1541 family: the serial traps are off (+virtualdev), so the Kernal's own
// serial routines talk over the bus lines to the drive's processor, which
// reads and writes the GCR disk made from the image. For each DOS ROM the
// directory is LOADed and LISTed, a program loads byte for byte and a SAVE
// leaves a file that the test's own D64 reader finds once the drive wrote
// its track back; a G64 formatted by the drive's own DOS keeps a program
// across a detach; the write test disk writes its 400 records and reads
// them back.
//
// The drive units load their DOS ROMs at the process's first start-up: a
// later machine of the process gets the ROM by its full name, which loads
// it at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/resources.h"
#include "drive/drive.h"
#include "machine/c64mem.h"
#include "machine/kbdbuf.h"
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
    d.bytes.assign(bytes.begin(), bytes.end());
    return d;
}

// 10 PRINT "HI", stored at the start of BASIC.
const std::vector<uint8_t> hello_program = {0x01, 0x08, 0x0e, 0x08, 0x0a, 0x00, 0x99, 0x20,
                                            0x22, 0x48, 0x49, 0x22, 0x00, 0x00, 0x00};

// Three blocks of machine code at $C000.
std::vector<uint8_t> code_file(void)
{
    std::vector<uint8_t> file = {0x00, 0xc0};
    for (int i = 0; i < 600; i++)
        file.push_back(static_cast<uint8_t>(i * 7 + 3));
    return file;
}

d64_image two_programs(void)
{
    d64_image d = d64_formatted("TEST DISK", "T1");
    d64_add_file(d, "HELLO", 0x82, hello_program);
    d64_add_file(d, "CODE", 0x82, code_file());
    return d;
}

struct dos_rom {
    const char *file;    // in the test data's DRIVES folder
    const char *setting; // the setting naming it
    int type;
};

struct true_drive : ::testing::Test {
    temp_dir disks;
    std::string disk;

    static std::string screen() { return "\n" + screen_text_all(); }

    // The process's later machines mean the virtual drive unless they say
    // otherwise.
    void TearDown() override
    {
        attach_detach_unit_image(8);
        resource_set("DriveTrueEmulation", 0);
        resource_set("VirtualDevices", 1);
    }

    // The machine at the READY prompt with the two ROM folders on its
    // search path, no serial traps, drive 8 of the ROM's type at hardware
    // level and the image (a writable copy of its bytes) in it.
    void start(const std::string &image_bytes, const char *name = "disk.d64",
               const dos_rom &rom = {"dos1541", "DosName1541", DRIVE_TYPE_1541})
    {
        QARN_REQUIRE_TESTDATA(c64, "roms/C64");
        QARN_REQUIRE_TESTDATA(dos, std::string("roms/DRIVES/") + rom.file);
        std::string drive_roms = dos.substr(0, dos.rfind('/'));
        disk = disks.write(name, image_bytes);
        ASSERT_EQ(test_machine_start({"-directory", c64 + ":" + drive_roms, "-logfile",
                                      test_machine_home_file("truedrive.log"), "-truedrive",
                                      "+virtualdev", "-drive8type", std::to_string(rom.type)}),
                  0);
        ASSERT_EQ(resource_set(rom.setting, dos.c_str()), 0);
        // Attached on the running machine: a later machine of the process
        // takes its options as settings only, and -8 is not one.
        ASSERT_EQ(attach_image_to_unit(8, disk.c_str()), 0);
        ASSERT_TRUE(drive_started && drive_units[0].enable) << "drive 8 at hardware level";
        ASSERT_EQ(drive_units[0].type, rom.type);
        ASSERT_TRUE(test_machine_run_until_screen("READY.", 10)) << screen();
    }

    void type(const std::string &keys) { ASSERT_EQ(keybuf_queue_text(keys.c_str()), 0); }

    // Lets the drive finish and writes its last track back into the image.
    void write_back(void)
    {
        test_machine_run_cycles(985248 * 3);
        resource_set("DriveTrueEmulation", 0);
    }
};

class true_drive_roms : public true_drive, public ::testing::WithParamInterface<dos_rom> {};

// Directory, LOAD by name and SAVE through each DOS ROM of the family.
TEST_P(true_drive_roms, directory_load_and_save_go_through_the_drives_own_dos)
{
    d64_image d = two_programs();
    start(std::string(d.bytes.begin(), d.bytes.end()), "disk.d64", GetParam());
    if (HasFatalFailure())
        return;
    type("LOAD\"$\",8\rLIST\r");
    ASSERT_TRUE(test_machine_run_until_lines({"LIST", "660 BLOCKS FREE.", "READY."}, 60)) << screen();
    EXPECT_TRUE(screen_text_shows_lines({"0 \"TEST DISK       \" T1 2A", "1    \"HELLO\"            PRG",
                                         "3    \"CODE\"             PRG", "660 BLOCKS FREE."}))
        << screen();
    EXPECT_GE(drive_units[0].half_track, 35) << "the head went to the directory track";

    type("LOAD\"CODE\",8,1\r");
    ASSERT_TRUE(test_machine_run_until_lines({"LOAD\"CODE\",8,1", "SEARCHING FOR CODE", "LOADING", "READY."}, 60))
        << screen();
    std::vector<uint8_t> code = code_file();
    EXPECT_TRUE(std::equal(code.begin() + 2, code.end(), mem_main_ram + 0xc000));

    type("NEW\r10 PRINT \"SAVED\"\rSAVE\"NEW\",8\r");
    ASSERT_TRUE(test_machine_run_until_lines({"SAVE\"NEW\",8", "SAVING NEW", "READY."}, 60)) << screen();
    uint16_t start_address = 0, end_address = 0;
    mem_basic_pointers_get(&start_address, &end_address);
    std::vector<uint8_t> saved = {0x01, 0x08};
    saved.insert(saved.end(), mem_main_ram + start_address, mem_main_ram + end_address);
    write_back();

    d64_image written = read_d64(disk);
    ASSERT_EQ(written.bytes.size(), d.bytes.size()) << "the image keeps its size";
    disk_entry e = d64_find(written, "NEW");
    ASSERT_EQ(e.type, 0x82) << "a closed PRG";
    disk_chain chain = d64_read_chain(written, e.track, e.sector);
    ASSERT_TRUE(chain.valid);
    EXPECT_EQ(chain.data, saved);
    EXPECT_EQ(e.blocks, static_cast<int>(chain.blocks.size()));
    for (const auto &b : chain.blocks)
        EXPECT_FALSE(written.is_free(b.first, b.second)) << "block " << b.first << "/" << b.second;
    EXPECT_EQ(written.free_blocks(), 660 - e.blocks);
}

INSTANTIATE_TEST_SUITE_P(dos, true_drive_roms,
                         ::testing::Values(dos_rom{"dos1541", "DosName1541", DRIVE_TYPE_1541},
                                           dos_rom{"dos1541-05", "DosName1541", DRIVE_TYPE_1541},
                                           dos_rom{"d1541II", "DosName1541ii", DRIVE_TYPE_1541II}),
                         [](const ::testing::TestParamInfo<dos_rom> &info) {
                             std::string name = info.param.file;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// A blank G64 formatted by the drive's own DOS: the program saved on it
// comes back byte for byte after the disk was taken out and put in again.
TEST_F(true_drive, a_g64_formatted_and_written_by_the_drive_keeps_its_program)
{
    temp_dir blank_dir;
    std::string blank = blank_dir.path + "/blank.g64";
    ASSERT_EQ(disk_image_create(blank.c_str(), DISK_IMAGE_TYPE_G64), 0);
    start(read_file(blank), "disk.g64");
    if (HasFatalFailure())
        return;
    type("OPEN15,8,15,\"N:QARN DISK,Q1\":CLOSE15\r");
    ASSERT_TRUE(test_machine_run_until_lines({"OPEN15,8,15,\"N:QARN DISK,Q1\":CLOSE15", "READY."}, 120))
        << screen();
    type("10 PRINT \"ON G64\"\rSAVE\"G\",8\r");
    ASSERT_TRUE(test_machine_run_until_lines({"SAVE\"G\",8", "SAVING G", "READY."}, 60)) << screen();
    test_machine_run_cycles(985248 * 3);
    attach_detach_unit_image(8);
    ASSERT_EQ(attach_image_to_unit(8, disk.c_str()), 0);
    type("NEW\rLOAD\"$\",8\rLIST\r");
    ASSERT_TRUE(test_machine_run_until_lines({"LIST", "0 \"QARN DISK       \" Q1 2A", "663 BLOCKS FREE.", "READY."}, 60))
        << screen();
    type("NEW\rLOAD\"G\",8\rLIST\r");
    ASSERT_TRUE(test_machine_run_until_lines({"LOAD\"G\",8", "LOADING", "READY.", "LIST", "10 PRINT \"ON G64\""}, 60))
        << screen();
}

// The write test's WRITE program ends with DONE: and status 0; its READ
// program reads every record back until the end of the file.
TEST_F(true_drive, the_write_test_writes_its_records_and_reads_them_all_back)
{
    QARN_REQUIRE_TESTDATA(d64, "disks/Disk-Write-Test.d64");
    start(read_file(d64));
    if (HasFatalFailure())
        return;
    type("LOAD\"WRITE\",8\rRUN\r");
    ASSERT_TRUE(test_machine_run_until_screen("DONE:", 240)) << screen();
    test_machine_run_cycles(985248);
    EXPECT_TRUE(screen_text_has_line("DONE:      0")) << screen();
    type("NEW\rLOAD\"READ\",8\rRUN\r");
    ASSERT_TRUE(test_machine_run_until_screen("EOF:", 240)) << screen();
    // The status may come a frame after the text before it.
    test_machine_run_cycles(985248);
    EXPECT_TRUE(screen_text_has_line("C64MEGA65           400")) << screen();
    EXPECT_TRUE(screen_text_contains("EOF: STATUS= 64")) << screen();
    write_back();
    d64_image written = read_d64(disk);
    disk_entry e = d64_find(written, "WRITETEST-1");
    ASSERT_EQ(e.type, 0x81) << "a closed SEQ";
    disk_chain chain = d64_read_chain(written, e.track, e.sector);
    ASSERT_TRUE(chain.valid);
    // Each record as PRINT# sends it: the text, the number, a return.
    std::string text(chain.data.begin(), chain.data.end());
    size_t records = 0;
    for (size_t at = text.find("C64MEGA65"); at != std::string::npos; at = text.find("C64MEGA65", at + 1))
        records++;
    EXPECT_EQ(records, 400u);
    EXPECT_NE(text.find(" 400 \r"), std::string::npos);
}

} // namespace
