// Drive 8 at hardware level with the original Kernal and the 1541 DOS ROM:
// the serial traps are off (+virtualdev), so the Kernal's own serial
// routines talk over the bus lines to the drive's processor, which reads
// the GCR disk made from a D64. The directory is LOADed and LISTed, a
// program is loaded and run, and a program that writes a file through the
// drive leaves it in the D64.
//
// The drive units start with the first machine of the process only (they
// load their DOS ROMs there, once): a test here runs in a process whose
// machine it started itself, as CTest runs each case, and skips when the
// machine was started earlier without the DOS ROMs or the units did not
// come up.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "core/heap_string.h"
#include "core/resources.h"
#include "drive/drive.h"
#include "machine/kbdbuf.h"
#include "media/attach.h"
#include "media/imagelist.h"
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

struct true_drive : ::testing::Test {
    temp_dir disks;
    std::string disk;

    static std::string screen() { return "\n" + screen_text_all(); }

    // The machine with the two ROM folders on its search path, no serial
    // traps, and a writable copy of the D64 on unit 8; the keys are typed
    // at the READY prompt.
    void start(const std::string &d64, const std::string &keys)
    {
        QARN_REQUIRE_TESTDATA(c64, "roms/C64");
        QARN_REQUIRE_TESTDATA(drives, "roms/DRIVES/dos1541");
        std::string drive_roms = drives.substr(0, drives.rfind('/'));
        disk = disks.write("disk.d64", read_file(d64));
        ASSERT_EQ(test_machine_start({"-directory", c64 + ":" + drive_roms, "-logfile",
                                      test_machine_home_file("truedrive.log"), "+virtualdev"}),
                  0);
        if (!drive_started || !drive_units[0].enable)
            GTEST_SKIP() << "drive 8 does not run at hardware level in this process";
        int true_drive = 0;
        ASSERT_EQ(resource_get("DriveTrueEmulation", &true_drive), 0);
        ASSERT_EQ(true_drive, 1);
        ASSERT_EQ(drive_units[0].type, DRIVE_TYPE_1541);
        // Attached here, not as an option: a second machine of the process
        // takes the options of settings only.
        ASSERT_EQ(attach_image_to_unit(8, disk.c_str()), 0);
        ASSERT_TRUE(test_machine_run_until_screen("READY.", 10)) << screen();
        ASSERT_EQ(keybuf_queue_text(keys.c_str()), 0);
    }
};

TEST_F(true_drive, the_directory_loads_and_lists_through_the_drives_own_dos)
{
    QARN_REQUIRE_TESTDATA(d64, "disks/Disk-Write-Test.d64");
    start(d64, "LOAD\"$\",8\rLIST\r");
    if (HasFatalFailure() || IsSkipped())
        return;
    ASSERT_TRUE(test_machine_run_until_screen("662 BLOCKS FREE.", 60)) << screen();
    EXPECT_TRUE(screen_text_shows_lines({"SEARCHING FOR $", "LOADING", "READY."})) << screen();
    EXPECT_TRUE(screen_text_contains("\"WRITETEST       \" 00 2A")) << screen();
    EXPECT_TRUE(screen_text_contains("\"WRITE\"")) << screen();
    EXPECT_TRUE(screen_text_contains("\"READ\"")) << screen();
    EXPECT_GE(drive_units[0].half_track, 35) << "the head went to the directory track";
}

TEST_F(true_drive, a_program_writes_its_file_onto_the_disk)
{
    QARN_REQUIRE_TESTDATA(d64, "disks/Disk-Write-Test.d64");
    start(d64, "LOAD\"WRITE\",8\rRUN\r");
    if (HasFatalFailure() || IsSkipped())
        return;
    // 400 records through the drive's own serial routines and GCR writes.
    ASSERT_TRUE(test_machine_run_until_screen("DONE:", 240)) << screen();
    // Let the drive close the file and write the track back; then the D64
    // holds it (read from the file alone, beside the running machine).
    test_machine_run_cycles(985248 * 5);
    resource_set("DriveTrueEmulation", 0); // writes the last track back
    char *listing = image_listing_text(IMAGE_LISTING_DISK, disk.c_str(), 0, IMAGE_LISTING_HOST_TEXT);
    ASSERT_NE(listing, nullptr);
    std::string text = listing;
    heap_free(listing);
    EXPECT_NE(text.find("\"writetest-1\""), std::string::npos) << text;
    EXPECT_NE(text.find("seq"), std::string::npos) << text;
}

} // namespace
