// Drive 8 at hardware level under the emulation window: while the Kernal
// loads the directory through the drive's own DOS the status bar shows its
// LED lit in the 1541's red and its head on the directory track; the
// menu's drive reset puts the drive's processor through its reset vector
// while the machine runs.
#include "emulation_window_fixture.h"

#include <QImage>
#include <QPixmap>

#include <fstream>
#include <iterator>

#include "core/ui_status.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "frontend/qt/status_bar_qt.h"
#include "machine/kbdbuf.h"
#include "machine/maincpu.h"
#include "media/attach.h"
#include "support/d64_image.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"

namespace {

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int count_lines_with(const std::string &text, const std::string &part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

struct true_drive_window : emulation_window_test {
    temp_dir disks;
    std::string disk;

    void SetUp() override
    {
        std::string c64 = qarn_testdata_dir() + "/roms/C64";
        std::string dos = qarn_testdata_dir() + "/roms/DRIVES/dos1541";
        if (!qarn_testdata_present(dos)) {
            if (qarn_testdata_required())
                FAIL() << "test data missing: " << dos;
            GTEST_SKIP() << "test data missing: " << dos;
        }
        start_options = {"-directory", c64 + ":" + qarn_testdata_dir() + "/roms/DRIVES",
                         "-truedrive", "+virtualdev", "-drive8type", "1541"};
        emulation_window_test::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // A later machine of the process loads the ROM named in full at once.
        ASSERT_EQ(resource_set("DosName1541", dos.c_str()), 0);
        d64_image d = d64_formatted("WINDOW DISK", "W1");
        disk = disks.write("window.d64", std::string(d.bytes.begin(), d.bytes.end()));
        ASSERT_EQ(attach_image_to_unit(8, disk.c_str()), 0);
        ASSERT_TRUE(drive_started && drive_units[0].enable) << "drive 8 at hardware level";
        ASSERT_TRUE(test_machine_run_until_screen("READY.", 10)) << screen_text_all();
    }

    void TearDown() override
    {
        attach_detach_unit_image(8);
        resource_set("DriveTrueEmulation", 0);
        resource_set("VirtualDevices", 1);
        emulation_window_test::TearDown();
    }
};

TEST_F(true_drive_window, the_status_bar_shows_the_drives_led_and_track_while_it_loads)
{
    status_bar_qt *bar = status_bar_of(window);
    ASSERT_NE(bar, nullptr);
    const ui_status_state *status = ui_status_get();
    ASSERT_NE(status->drive_mask & UI_STATUS_DRIVE8, 0) << "a part for drive 8";
    const int part = status->drive_part[0];
    ASSERT_GE(part, 0);

    ASSERT_EQ(keybuf_queue_text("LOAD\"$\",8\r"), 0);
    bool lit = false, lit_red = false, dark_after = false;
    double highest_track = 0;
    for (int frame = 0; frame < 50 * 30 && !screen_text_shows_lines({"LOADING", "READY."}); frame++) {
        run_frames(1);
        ui_drain_messages();
        highest_track = std::max(highest_track, status->drive_track[0]);
        if (status->drive_led[0] != 0 && !lit_red) {
            lit = true;
            QRect r = bar->part_rect(part);
            QImage image = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
            lit_red = (image.pixel(r.left() + 94, r.top() + 8) & 0xffffff) == 0xff0000;
        }
    }
    EXPECT_TRUE(lit) << "the LED lit while the drive read";
    EXPECT_TRUE(lit_red) << "in the 1541's red";
    EXPECT_EQ(highest_track, 18.0) << "the head on the directory track";
    EXPECT_TRUE(screen_text_shows_lines({"SEARCHING FOR $", "LOADING", "READY."})) << screen_text_all();
    char text[64];
    ui_status_format_drive(0, text, sizeof text);
    EXPECT_STREQ(text, "8: Track: 18.0");
    // The DOS puts the LED out once the file is closed.
    run_frames(50);
    ui_drain_messages();
    dark_after = status->drive_led[0] == 0;
    EXPECT_TRUE(dark_after);
}

TEST_F(true_drive_window, drive_reset_from_the_menu_resets_the_drives_processor)
{
    const std::string log_file = test_machine_home_file("qarn.log");
    run_frames(100); // the drive's own start-up is over
    const int resets_before = count_lines_with(read_file(log_file), "RESET.");
    uint8_t *ram = drivecpu_units[0].ram;
    ram[0x0700] = 0x5a; // the DOS's RAM test at reset clears its buffers
    const uint8_t *rom = drive_units[0].rom_image; // $8000-$FFFF
    const uint16_t reset_vector = static_cast<uint16_t>(rom[0x7ffc] | rom[0x7ffd] << 8);
    const uint32_t pc_before = drivecpu_units[0].regs.pc;
    // The log goes to the file or, where an earlier machine of the process
    // opened none, to the standard error.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(pc_before >= reset_vector && pc_before < reset_vector + 0x20u) << "idling elsewhere";
    ui_dispatch_command(40007, window);
    // The first instructions of the reset routine, before its RAM test.
    bool at_vector = false;
    for (int step = 0; step < 50 && !at_vector; step++) {
        test_machine_run_cycles(4);
        // As a look at the bus would: the drive catches up with the machine.
        drivecpu_run_until(&drivecpu_units[0], maincpu_clock);
        uint32_t pc = drivecpu_units[0].regs.pc;
        at_vector = pc >= reset_vector && pc < reset_vector + 0x20u;
    }
    EXPECT_TRUE(at_vector) << "the drive started again at " << std::hex << reset_vector;
    run_frames(100);
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ram[0x0700], 0) << "the DOS ran its reset";
    EXPECT_EQ(count_lines_with(read_file(log_file), "RESET.") - resets_before
                  + count_lines_with(shown, "RESET."),
              1);
    // The drive still works: the directory loads through it.
    ASSERT_EQ(keybuf_queue_text("LOAD\"$\",8\r"), 0);
    EXPECT_TRUE(test_machine_run_until_lines({"SEARCHING FOR $", "LOADING", "READY."}, 30))
        << screen_text_all();
}

} // namespace
