// A relative file through the real Kernal and BASIC: records written by
// the 1541 DOS (text ended by a carriage return, as PRINT# leaves them)
// are reached with the P command on channel 15 and read with INPUT#, one
// across a block boundary and one from a position within it; a record
// past the file's end answers its status. A byte the bus read ahead on the
// record's channel must not survive the P command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/attach.h"
#include "machine/kbdbuf.h"
#include "support/d64_image.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"
#include "support/testdata.h"

namespace {

TEST(VdriveRelFile, RecordsPositionedWithPReadBackWithInput)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    temp_dir dir;
    d64_image d = d64_formatted("RELATIVE", "RL");
    std::vector<std::string> records;
    for (int n = 1; n <= 15; n++)
        records.push_back("CARD " + std::to_string(n) + "\r");
    d64_add_rel(d, "CARDS", 20, records); // record 13 is bytes 240-259
    std::string disk = dir.write("rel.d64", std::string(d.bytes.begin(), d.bytes.end()));
    // The virtual drive serves unit 8: no DOS of a drive at hardware level.
    ASSERT_EQ(test_machine_start_with_roms(roms, {"+truedrive"}), 0);
    ASSERT_EQ(attach_image_to_unit(8, disk.c_str()), 0);
    ASSERT_TRUE(test_machine_run_until_screen("READY.", 5)) << screen_text_all();
    ASSERT_EQ(keybuf_queue_text("NEW\r"
                                "10 OPEN15,8,15:OPEN2,8,2,\"CARDS,L,\"+CHR$(20)\r"
                                "20 FORI=1TO4:READR,P:PRINT#15,\"P\"CHR$(98)CHR$(R)CHR$(0)CHR$(P)\r"
                                "30 INPUT#15,E,E$,T,S:IFE=0THENINPUT#2,A$:PRINTR;A$\r"
                                "40 IFETHENPRINT\"ERROR\"E\r"
                                "50 NEXT:CLOSE2:CLOSE15\r"
                                "60 DATA1,1,13,1,2,3,26,1\r"
                                "RUN\r"),
              0);
    ASSERT_TRUE(test_machine_run_until_line("ERROR 70", 30)) << screen_text_all();
    EXPECT_TRUE(screen_text_has_line(" 1 CARD 1")) << screen_text_all();
    EXPECT_TRUE(screen_text_has_line(" 13 CARD 13")) << screen_text_all();
    EXPECT_TRUE(screen_text_has_line(" 2 RD 2")) << screen_text_all();
    attach_detach_unit_image(8);
}

} // namespace
