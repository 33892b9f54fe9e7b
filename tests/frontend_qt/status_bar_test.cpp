// The status bar under the emulation window: its place in the window's
// height, the drive LEDs and the tape lamp in their colours, the counter
// and the message drawn where they belong, the notices of the disk attach
// layer and the event recorder, and the bar gone and back again with the
// values kept meanwhile.
#include "emulation_window_fixture.h"

#include <QImage>
#include <QPixmap>

#include "core/event.h"
#include "frontend/qt/status_bar_qt.h"
#include "core/ui_status.h"
#include "media/attach.h"
#include "support/d64_image.h"
#include "support/temp_dir.h"

namespace {

// Helpers that read the painted bar back as pixels. Each test sets status values through the ui_
// calls, takes a shot and samples it in part coordinates, so a change of layout shows up as a
// wrong colour.
struct status_bar_window : emulation_window_test {
    // Looked up afresh on each call, since a test may destroy the bar and open another; null while
    // the window has none. The helpers below need a bar.
    status_bar_qt *bar() const { return status_bar_of(window); }

    QImage shot() const
    {
        // One fixed pixel format, so that two shots can be compared as images.
        return bar()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // A pixel of a part, in the part's own coordinates.
    QRgb part_pixel(const QImage &image, int part, int x, int y) const
    {
        QRect r = bar()->part_rect(part);
        // The mask drops the alpha byte, which reads as 0xff in this format; the colour constants
        // below have none.
        return image.pixel(r.left() + x, r.top() + y) & 0xffffff;
    }
    // Pixels clearly darker than the bar's face inside a part's rectangle.
    int ink(const QImage &image, int part, int left, int top, int right, int bottom) const
    {
        QRect r = bar()->part_rect(part);
        int face = qGray(bar()->palette().button().color().rgb());
        int dark = 0;
        // Right and bottom are exclusive. QRect's right() is the last column inside, so the test
        // against it also leaves that column out. With a face of grey 200, only pixels under 120
        // count.
        for (int y = top; y < bottom; y++)
            for (int x = left; x < right && r.left() + x < r.right(); x++)
                if (qGray(image.pixel(r.left() + x, r.top() + y)) < face - 80)
                    dark++;
        return dark;
    }
    QImage region(const QImage &image, int part, int left, int top, int right, int bottom) const
    {
        QRect r = bar()->part_rect(part);
        return image.copy(r.left() + left, r.top() + top, right - left, bottom - top);
    }

    // The status values outlive a bar, so drives and tape are switched off here, before the window
    // goes, and the next test starts without their parts.
    void TearDown() override
    {
        ui_set_drive_status_enabled(0, nullptr);
        ui_show_tape_present(0);
        emulation_window_test::TearDown();
    }
};

constexpr QRgb green = 0x00ff00, red = 0xff0000, black = 0x000000, yellow = 0xffff00,
               grey = 0x808080;
// Indexed by drive, 0 being unit 8: 1 gives a green LED, 0 a red one.
const int led_colors[UI_STATUS_DRIVES] = {1, 0}; // a 1541-II and a 1541

TEST_F(status_bar_window, sits_under_the_canvas_and_adds_its_height_to_the_window)
{
    ASSERT_NE(bar(), nullptr);
    EXPECT_EQ(status_bar_count(), 1);
    EXPECT_GT(status_bar_height(), 0);
    EXPECT_EQ(bar()->height(), status_bar_height());
    EXPECT_EQ(bar()->width(), canvas_widget()->width());
    // QRect's bottom() is the last row inside, hence the + 1; right() below likewise.
    EXPECT_EQ(bar()->geometry().top(), canvas_widget()->geometry().bottom() + 1);
    EXPECT_EQ(window->height(),
              window->menuBar()->height() + canvas_widget()->height() + status_bar_height());

    ui_show_tape_present(1);
    ui_set_drive_status_enabled(UI_STATUS_DRIVE8 | UI_STATUS_DRIVE9, led_colors);
    // The message is part 0, then come the tape and the two drives.
    ASSERT_EQ(bar()->part_count, 4);
    for (int part = 1; part < 4; part++)
        EXPECT_EQ(bar()->part_rect(part).width(), UI_STATUS_PART_WIDTH) << part;
    EXPECT_EQ(bar()->part_rect(3).right() + 1, bar()->width());
    // The message part takes whatever width the three fixed parts leave.
    EXPECT_EQ(bar()->part_rect(0).width(), bar()->width() - 3 * UI_STATUS_PART_WIDTH);
}

TEST_F(status_bar_window, drive_leds_show_off_black_and_on_in_the_drives_colour)
{
    ui_set_drive_status_enabled(UI_STATUS_DRIVE8 | UI_STATUS_DRIVE9, led_colors);
    ui_show_drive_led(0, 1);
    ui_show_drive_led(1, 1);
    QImage on = shot();
    // Without a tape the drives move up to parts 1 and 2. The LED starts at x 86 and ends before
    // 102, so 94 is its middle.
    EXPECT_EQ(part_pixel(on, 1, 94, 8), green) << "unit 8, a green-LED drive";
    EXPECT_EQ(part_pixel(on, 2, 94, 8), red) << "unit 9, a red-LED drive";
    EXPECT_EQ(part_pixel(on, 1, 86, 2), green) << "the LED's top-left corner";
    EXPECT_NE(part_pixel(on, 1, 102, 8), green) << "the LED ends before x 102";
    EXPECT_GT(ink(on, 1, 2, 2, 84, 18), 0) << "the unit and track text";

    ui_show_drive_led(0, 0);
    EXPECT_EQ(part_pixel(shot(), 1, 94, 8), black);
}

TEST_F(status_bar_window, the_tape_lamp_counter_and_symbol_follow_the_datasette)
{
    ui_show_tape_present(1);
    ui_show_tape_motor(0);
    ui_show_tape_control(UI_TAPE_PLAY);
    QImage stopped_motor = shot();
    // Near the lamp's corner, clear of the symbol, so this is the lamp's own colour: grey with the
    // motor off even though play is down.
    EXPECT_EQ(part_pixel(stopped_motor, 1, 37, 2), grey);
    ui_show_tape_motor(1);
    QImage running = shot();
    EXPECT_EQ(part_pixel(running, 1, 37, 2), yellow);
    EXPECT_EQ(part_pixel(running, 1, 40, 8), black) << "the play triangle inside the lamp";
    EXPECT_GT(ink(running, 1, 2, 2, 34, 18), 0) << "the label";

    ui_show_tape_control(UI_TAPE_RECORD);
    EXPECT_EQ(part_pixel(shot(), 1, 55, 8), red) << "the record dot beside the lamp";
    ui_show_tape_control(UI_TAPE_STOP);
    EXPECT_EQ(part_pixel(shot(), 1, 46, 11), black) << "the stop square fills the inner lamp";

    ui_show_tape_counter(7);
    QImage seven = region(shot(), 1, 75, 2, 110, 18);
    ui_show_tape_counter(8);
    QImage eight = region(shot(), 1, 75, 2, 110, 18);
    EXPECT_NE(seven, eight);
    ui_show_tape_counter(7);
    // Going back to 7 must give the identical picture, so the difference above came from the
    // counter alone.
    EXPECT_EQ(region(shot(), 1, 75, 2, 110, 18), seven);
    EXPECT_GT(ink(shot(), 1, 75, 2, 110, 18), 0);
}

TEST_F(status_bar_window, attach_and_recording_notices_show_in_the_message_part)
{
    ui_show_status_text("");
    // With an empty text the part holds no dark pixel, so ink found later is the message.
    EXPECT_EQ(ink(shot(), 0, 0, 0, 200, bar()->height()), 0);

    temp_dir dir;
    d64_image disk = d64_formatted("GAMES", "01");
    std::string path = dir.write("games.d64", std::string(disk.bytes.begin(), disk.bytes.end()));
    ASSERT_EQ(attach_image_to_unit(8, path.c_str()), 0);
    // The notice names the file without its directory, though the full path was given.
    EXPECT_STREQ(ui_status_get()->text, "Attached games.d64 to device 8");
    EXPECT_GT(ink(shot(), 0, 2, 2, 200, 18), 0);
    attach_detach_unit_image(8);
    EXPECT_STREQ(ui_status_get()->text, "Detached device 8");

    ASSERT_EQ(event_start_recording(), 0);
    EXPECT_STREQ(ui_status_get()->text, "Recording started...");
    run_frames(2);
    ASSERT_EQ(event_stop_recording(), 0);
    EXPECT_STREQ(ui_status_get()->text, "Recording stopped!");
    run_frames(2);
}

TEST_F(status_bar_window, full_screen_takes_the_bar_away_and_a_new_bar_shows_what_came_meanwhile)
{
    const int with_bar = window->height();
    status_bar_destroy_all();
    EXPECT_EQ(status_bar_count(), 0);
    EXPECT_EQ(status_bar_height(), 0);
    EXPECT_EQ(bar(), nullptr);
    // Set while no bar exists; the new bar must pick these values up when it opens.
    ui_set_drive_status_enabled(UI_STATUS_DRIVE9, led_colors);
    ui_show_drive_led(1, 1);
    ui_show_status_text("while away");
    // The canvas size is passed unchanged, so the lost height is the bar's.
    ui_resize_emulation_window(window, canvas_widget()->width(), canvas_widget()->height());
    EXPECT_LT(window->height(), with_bar);

    EXPECT_EQ(status_bar_open(window), 1);
    EXPECT_EQ(status_bar_open(window), 1) << "one bar per window";
    ASSERT_NE(bar(), nullptr);
    ui_resize_emulation_window(window, canvas_widget()->width(), canvas_widget()->height());
    // The second open added no further height.
    EXPECT_EQ(window->height(), with_bar);
    ASSERT_EQ(bar()->part_count, 2);
    QImage image = shot();
    // Parts follow the enabled drives, not the drive numbers: drive index 1 lands in part 1 here,
    // but was in part 2 when drive 8 was on too. Its colour still comes from index 1.
    EXPECT_EQ(part_pixel(image, 1, 94, 8), red) << "drive 9 alone, in the first drive part";
    EXPECT_GT(ink(image, 0, 2, 2, 100, 18), 0);
}

} // namespace
