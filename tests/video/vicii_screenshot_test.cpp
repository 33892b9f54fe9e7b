// The machine's screenshot source: the VIC-II's canvas is described by its
// draw buffer, palette and displayed lines; any other canvas is refused,
// also before the chip has an output to compare with.
#include "vicii_chip_fixture.h"

#include "video/palette.h"
#include "video/screenshot.h"
#include "video/video_output.h"

namespace {

TEST_F(vicii_chip, only_the_vicii_canvas_is_captured_for_a_screenshot)
{
    video_output *canvas = vicii_get_output();
    ASSERT_NE(canvas, nullptr);
    screenshot_record record{};
    ASSERT_EQ(machine_capture_screen(&record, canvas), 0);
    EXPECT_EQ(record.draw_buffer, canvas->draw_buffer->buffer);
    EXPECT_EQ(record.line_size, canvas->draw_buffer->width);
    ASSERT_NE(record.palette, nullptr);
    EXPECT_EQ(record.palette->num_entries, 16u);
    // PAL: 384 pixels a line, lines 16-287 shown, after 104 pixels of the
    // off-screen left border.
    EXPECT_EQ(record.max_width, 384u);
    EXPECT_EQ(record.first_displayed_line, 16u);
    EXPECT_EQ(record.last_displayed_line, 287u);
    EXPECT_EQ(record.x_offset, 104u);
    EXPECT_EQ(record.x_size_factor, 1u);
    EXPECT_EQ(record.y_size_factor, 1u);

    video_output *other = video_output_new();
    screenshot_record refused{};
    EXPECT_EQ(machine_capture_screen(&refused, other), -1);
    EXPECT_EQ(machine_capture_screen(&refused, nullptr), -1);
    EXPECT_EQ(refused.draw_buffer, nullptr);
    video_output_free(other);
}

} // namespace
