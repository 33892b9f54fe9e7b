// The drive's command channel and sequential files through the real Kernal
// and BASIC: INPUT# on channel 15 reads the status line as four fields (so
// its commas, numbers and the carriage return at its end are what the ROM
// expects), PRINT# sends DOS commands, and a sequential file written with
// PRINT# is read back with INPUT#.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "machine/c64.h"
#include "machine/kbdbuf.h"
#include "media/attach.h"
#include "support/d64_image.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"
#include "support/testdata.h"

namespace {

class drive_command_channel : public ::testing::Test {
protected:
    temp_dir dir;

    void TearDown() override { attach_detach_unit_image(8); }

    void start(const std::string &roms)
    {
        d64_image d = d64_formatted("COMMANDS", "C1");
        d64_add_file(d, "HELLO", 0x82, {0x01, 0x08, 0x00, 0x00});
        std::string disk = dir.write("c.d64", std::string(d.bytes.begin(), d.bytes.end()));
        // The virtual drive serves unit 8: no DOS of a drive at hardware level.
        ASSERT_EQ(test_machine_start_with_roms(roms, {"+truedrive"}), 0);
        ASSERT_EQ(attach_image_to_unit(8, disk.c_str()), 0);
        ASSERT_TRUE(test_machine_run_until_screen("READY.", 5)) << screen_text_all();
    }
};

TEST_F(drive_command_channel, status_and_commands_read_back_through_input)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    start(roms);
    ASSERT_EQ(keybuf_queue_text("NEW\r"
                                "10 OPEN15,8,15:GOSUB90\r"
                                "20 PRINT#15,\"S:HELLO\":GOSUB90\r"
                                "30 PRINT#15,\"R:X=NOPE\":GOSUB90\r"
                                "40 PRINT#15,\"I\":GOSUB90\r"
                                "50 CLOSE15:END\r"
                                "90 INPUT#15,A,B$,C,D:PRINTA;C;D;B$:RETURN\r"
                                "RUN\r"),
              0);
    // The numbers come first: the longest line must fit 40 columns.
    ASSERT_TRUE(test_machine_run_until_line(" 0  0  0 OK", 20)) << screen_text_all();
    EXPECT_TRUE(screen_text_has_line(" 73  0  0 VIRTUAL DRIVE EMULATION V2.2")) << screen_text_all();
    EXPECT_TRUE(screen_text_has_line(" 1  1  0 FILES SCRATCHED")) << screen_text_all();
    EXPECT_TRUE(screen_text_has_line(" 62  0  0 FILE NOT FOUND")) << screen_text_all();
}

TEST_F(drive_command_channel, sequential_file_written_with_print_reads_back_with_input)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    start(roms);
    ASSERT_EQ(keybuf_queue_text("NEW\r"
                                "10 OPEN2,8,2,\"NOTES,S,W\":PRINT#2,\"FIRST LINE\":CLOSE2\r"
                                "20 OPEN2,8,2,\"NOTES,S,R\":INPUT#2,A$:CLOSE2\r"
                                "30 PRINT\"GOT \"A$\" \"ST\r"
                                "RUN\r"),
              0);
    EXPECT_TRUE(test_machine_run_until_line("GOT FIRST LINE  64", 20)) << screen_text_all();
}

} // namespace
