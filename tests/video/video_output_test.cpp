// The video output: where the screen sits in a canvas of a given size (the
// viewport), the refresh of the whole visible area, and the canvas's paint
// entry reaching the render routines with the draw buffer's line size.
#include "video/video_output.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/startup_mode.h"

namespace {

struct canvas_calls {
    int resizes = 0, refreshes = 0;
    unsigned resize_w = 0, resize_h = 0;
    unsigned sx = 0, sy = 0, tx = 0, ty = 0, w = 0, h = 0;
} calls;

void canvas_resize(video_output *, unsigned w, unsigned h)
{
    calls.resizes++;
    calls.resize_w = w;
    calls.resize_h = h;
}

void canvas_refresh(video_output *, unsigned sx, unsigned sy, unsigned tx, unsigned ty,
                    unsigned w, unsigned h)
{
    calls.refreshes++;
    calls.sx = sx;
    calls.sy = sy;
    calls.tx = tx;
    calls.ty = ty;
    calls.w = w;
    calls.h = h;
}

class VideoOutputTest : public ::testing::Test {
protected:
    video_output *out = nullptr;
    void SetUp() override
    {
        calls = canvas_calls{};
        startup_console_mode = 0;
        out = video_output_new();
        out->canvas = {canvas_resize, canvas_refresh, nullptr, nullptr, nullptr};
        out->initialised = 1;
        // The VIC-II's PAL screen: 384 x 312 lines, graphics at (32, 51),
        // lines 16-287 displayed, 104 pixels of extra left border.
        *out->geometry = {384, 312, 320, 200, 40, 25, 32, 51, 0, 16, 287, 104, 16};
    }
    void TearDown() override
    {
        video_output_free(out);
        startup_console_mode = 0;
    }
    void show(unsigned w, unsigned h)
    {
        out->draw_buffer->visible_width = w;
        out->draw_buffer->visible_height = h;
        video_output_compute_viewport(out);
    }
};

TEST_F(VideoOutputTest, ACanvasLargerThanTheScreenCentresItAndShowsEveryLine)
{
    show(400, 320);
    const video_visible_area &vp = *out->viewport;
    EXPECT_EQ(vp.x_offset, 8u);
    EXPECT_EQ(vp.first_x, 0u);
    EXPECT_EQ(vp.y_offset, 4u);
    EXPECT_EQ(vp.first_line, 0u);
    EXPECT_EQ(vp.last_line, 311u);
    EXPECT_EQ(calls.resizes, 1);
    EXPECT_EQ(calls.resize_w, 400u);
    EXPECT_EQ(calls.resize_h, 320u);
    // The whole screen, from its extra left border on, to the offsets.
    ASSERT_EQ(calls.refreshes, 1);
    EXPECT_EQ(calls.sx, 104u);
    EXPECT_EQ(calls.sy, 0u);
    EXPECT_EQ(calls.tx, 8u);
    EXPECT_EQ(calls.ty, 4u);
    EXPECT_EQ(calls.w, 384u);
    EXPECT_EQ(calls.h, 312u);
}

TEST_F(VideoOutputTest, ACanvasSmallerThanTheScreenShowsTheGraphicsAreaWithEvenBorders)
{
    struct { const char *name; unsigned w, h, first_x, first_line, last_line; } cases[] = {
        {"exactly the graphics area", 320, 200, 32, 51, 250},
        {"two lines taller than the graphics area", 320, 202, 32, 50, 251},
        {"the usual PAL window", 384, 272, 0, 16, 287},
        {"wider by 40 pixels", 360, 200, 12, 51, 250},
        // More extra lines than lines above the graphics: from line 0, which
        // shows none of the first displayed lines, so it moves to them.
        {"taller than the lines above the graphics allow", 320, 260, 32, 16, 275},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        show(c.w, c.h);
        EXPECT_EQ(out->viewport->x_offset, 0u);
        EXPECT_EQ(out->viewport->y_offset, 0u);
        EXPECT_EQ(out->viewport->first_x, c.first_x);
        EXPECT_EQ(out->viewport->first_line, c.first_line);
        EXPECT_EQ(out->viewport->last_line, c.last_line);
    }
}

TEST_F(VideoOutputTest, AMovingGraphicsAreaIsCentredOnTheScreen)
{
    out->geometry->gfx_area_moves = 1;
    show(300, 200);
    EXPECT_EQ(out->viewport->first_x, 42u);
    EXPECT_EQ(out->viewport->first_line, 56u);
    EXPECT_EQ(out->viewport->last_line, 255u);
}

TEST_F(VideoOutputTest, WithoutACanvasTheViewportIsComputedButNothingIsShown)
{
    startup_console_mode = 1;
    show(320, 202);
    EXPECT_EQ(out->viewport->first_line, 50u);
    EXPECT_EQ(calls.resizes, 0);
    EXPECT_EQ(calls.refreshes, 0);

    startup_console_mode = 0;
    out->initialised = 0;
    show(400, 320);
    EXPECT_EQ(out->viewport->first_line, 50u) << "an output not set up keeps its viewport";
    EXPECT_EQ(calls.resizes, 0);
}

TEST_F(VideoOutputTest, PaintingRendersFromTheDrawBufferWithItsLineSize)
{
    const unsigned line = 8, lines = 4;
    std::vector<uint8_t> buffer(line * lines);
    for (unsigned i = 0; i < buffer.size(); i++)
        buffer[i] = static_cast<uint8_t>(i);
    out->draw_buffer->buffer = buffer.data();
    out->draw_buffer->width = line;
    out->render->rendermode = VIDEO_RENDER_RGB_1X1;
    for (unsigned i = 0; i < 256; i++)
        video_render_set_host_color(out->render, i, 0x100 + i, 32);
    uint32_t target[3 * 2] = {};
    video_output_render(out, reinterpret_cast<uint8_t *>(target), 3, 2, 2, 1, 0, 0, 3 * 4, 32);
    EXPECT_EQ(target[0], 0x100u + 10);
    EXPECT_EQ(target[2], 0x100u + 12);
    EXPECT_EQ(target[3], 0x100u + 18);
}

} // namespace
