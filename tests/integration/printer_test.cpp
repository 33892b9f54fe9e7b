// Printing from BASIC on the real machine: OPEN 4,4 : PRINT#4 : CLOSE 4
// through the Kernal's trapped serial routines end up in printer #4's text
// file as the ascii driver passes them (each CR followed by a LF). BASIC's
// OPEN without a secondary address sends no OPEN or CLOSE on the bus: the
// first byte opens the printer, and the finished line is in the file at
// once.
#include <gtest/gtest.h>

#include <string>

#include "core/resources.h"
#include "machine/kbdbuf.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"
#include "support/testdata.h"

namespace {

TEST(printer_on_the_bus, basic_print_to_device_4_lands_in_the_text_file)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    temp_dir dir;
    std::string out = dir.file("printer.txt");
    ASSERT_EQ(test_machine_start_with_roms(roms), 0);
    ASSERT_EQ(resource_set("PrinterTextDevice1", out.c_str()), 0);
    ASSERT_EQ(resource_set("Printer4Driver", "ascii"), 0);
    ASSERT_EQ(resource_set("Printer4Output", "text"), 0);
    ASSERT_EQ(resource_set("Printer4", 1), 0);
    ASSERT_TRUE(test_machine_run_until_screen("READY.", 5)) << screen_text_all();
    ASSERT_EQ(keybuf_queue_text("OPEN4,4:PRINT#4,\"HELLO\":CLOSE4\r"), 0);
    ASSERT_TRUE(test_machine_run_until_line("READY.", 5));
    test_machine_run_cycles(200000);
    EXPECT_EQ(dir.read("printer.txt"), "HELLO\r\n") << screen_text_all();
    EXPECT_EQ(screen_text_all().find("ERROR"), std::string::npos) << screen_text_all();
    ASSERT_EQ(resource_set("Printer4", 0), 0);
}

} // namespace
