// A video chip's display settings: double scan and Scale2x reach the render
// settings and redraw the canvas, double size picks the render mode within
// the chip's limits and moves the viewport, and the options set them; all
// registered with the chip's video cache.
#include <gtest/gtest.h>

#include <string>

#include "core/cmdline.h"
#include "core/resources.h"
#include "core/startup_mode.h"
#include "video/raster.h"
#include "video/video_output.h"
#include "video/video_settings.h"

namespace {

// The canvas callbacks are plain functions, so their tallies live at namespace scope. A test
// clears them right before the step it measures, and SetUp clears them between tests.
struct canvas_counts {
    int resizes = 0, refreshes = 0;
} counts;

void count_resize(video_output *, unsigned, unsigned)
{
    counts.resizes++;
}

void count_refresh(video_output *, unsigned, unsigned, unsigned, unsigned, unsigned, unsigned)
{
    counts.refreshes++;
}

// A chip in the VIC-II's manner: its sizes go through the PAL renderer.
video_chip_features pal_chip(void)
{
    video_chip_features f{};
    // Double size, double scan and Scale2x are each offered only if their flag is set at
    // registration. The size limits stay 0 from the value initialisation, which means no limit.
    f.double_size_allowed = f.double_scan_allowed = f.scale2x_allowed = 1;
    f.single_mode = {1, 1, VIDEO_RENDER_PAL_1X1};
    f.double_mode = {2, 2, VIDEO_RENDER_PAL_2X2};
    return f;
}

// A chip drawn by the plain routines, doubled as 2x2.
video_chip_features rgb_chip(int width_limit, int height_limit)
{
    // A limit of 0 leaves that direction unlimited: with (320, 0) a picture 384 wide loses its
    // horizontal doubling but keeps the vertical one.
    video_chip_features f{};
    f.double_size_allowed = f.double_scan_allowed = f.scale2x_allowed = 1;
    f.double_size_width_limit = width_limit;
    f.double_size_height_limit = height_limit;
    f.single_mode = {1, 1, VIDEO_RENDER_RGB_1X1};
    f.double_mode = {2, 2, VIDEO_RENDER_RGB_2X2};
    return f;
}

class ChipSettingsTest : public ::testing::Test {
protected:
    raster_state raster{};
    // Registration keeps the address of this record and may write to it, so it has to be a member
    // that outlives the settings, not a local of the test.
    video_chip_features features{};
    int saved_console = 0;

    void SetUp() override
    {
        counts = canvas_counts{};
        // The console mode is a global of the whole process, so its value is kept here and put
        // back in TearDown.
        saved_console = startup_console_mode;
        startup_console_mode = 0;
        ASSERT_EQ(resource_store_create("C64"), 0);
        ASSERT_EQ(cmdline_table_create(), 0);
    }
    void TearDown() override
    {
        video_output_free(raster.output);
        // Clearing the raster drops the pointer to the freed output. Registration keeps an output
        // it finds, so a stale pointer would be reused by the next register_chip().
        raster = raster_state{};
        cmdline_table_free();
        resource_store_free();
        startup_console_mode = saved_console;
    }
    // A new store and a new chip, for the next case of a table.
    void start_again()
    {
        // TearDown restores the console mode before SetUp saves it again, so the original value
        // survives repeated restarts. The fixture's own TearDown then releases the last set made
        // here.
        TearDown();
        SetUp();
    }
    // Registers chip "VT" as a chip does, with a PAL screen of 384 x 272
    // visible pixels on a canvas; the output is set up when opened is true.
    void register_chip(const video_chip_features &f, bool opened)
    {
        // Copied first, because the address of the member and not that of the argument is handed
        // to the registration.
        features = f;
        // With no output in the raster yet, this call also creates one, so the output can be
        // fetched only afterwards.
        ASSERT_EQ(video_register_cache_settings("VT", &raster, &features), 0);
        ASSERT_EQ(video_register_cache_options("VT", &features), 0);
        video_output *out = raster.output;
        ASSERT_NE(out, nullptr);
        out->canvas = {count_resize, count_refresh, nullptr, nullptr, nullptr};
        *out->geometry = {384, 312, 320, 200, 40, 25, 32, 51, 0, 16, 287, 104, 16};
        // This visible size of 384 x 272 is what the double size limits are compared with.
        out->draw_buffer->visible_width = 384;
        out->draw_buffer->visible_height = 272;
        ASSERT_EQ(resource_apply_factory_values(), 0);
        out->initialised = opened ? 1 : 0;
        out->viewport->update = 1;
        // Cleared last, so that calls caused by the registration or the factory values do not
        // count in the test.
        counts = canvas_counts{};
    }
    // The reference belongs to the current output. Fetch it again after start_again(), which frees
    // that output.
    video_render_settings &render() { return *raster.output->render; }
    int apply_option(const char *option)
    {
        char program[] = "qarn";
        std::string word = option;
        // The parser takes writable strings in the form main() gets them: program name, option,
        // closing null. That is why the option is copied into a string first.
        char *argv[] = {program, word.data(), nullptr};
        int argc = 2;
        return cmdline_apply(&argc, argv);
    }
};

TEST_F(ChipSettingsTest, RegistrationStartsFromTheSingleSizeModeWithFactoryValues)
{
    features = pal_chip();
    video_output *out = video_output_new();
    raster.output = out;
    // Nonzero values are planted in the existing output, so the zeros expected below prove that
    // registration resets them.
    out->render->doublescan = 1;
    out->render->colortab[7] = 0x123456;
    ASSERT_EQ(video_register_cache_settings("VT", &raster, &features), 0);
    EXPECT_EQ(raster.output, out) << "an existing output is kept";
    EXPECT_EQ(render().features, &features);
    EXPECT_EQ(render().rendermode, VIDEO_RENDER_PAL_1X1);
    EXPECT_EQ(render().doublesizex, 0);
    EXPECT_EQ(render().doublesizey, 0);
    EXPECT_EQ(render().doublescan, 0);
    EXPECT_EQ(render().colortab[7], 0u) << "the host colours are built again for the canvas";

    // Double scan was 0 after registration and is 1 after this call, so the factory value does
    // pass through to the renderer.
    ASSERT_EQ(resource_apply_factory_values(), 0);
    struct factory { const char *name; int value; };
    for (const factory &f : {factory{"VTDoubleScan", 1}, factory{"VTScale2x", 0},
                             factory{"VTDoubleSize", 0}, factory{"VTVideoCache", 1}}) {
        int value = -1;
        ASSERT_EQ(resource_get(f.name, &value), 0) << f.name;
        EXPECT_EQ(value, f.value) << f.name;
    }
    EXPECT_EQ(render().doublescan, 1);
    EXPECT_EQ(render().scale2x, 0);
}

TEST_F(ChipSettingsTest, DoubleScanAndScale2xReachTheRendererAndRedrawTheWholeCanvas)
{
    struct toggle { const char *setting; int video_render_settings::*field; };
    for (const toggle &t : {toggle{"VTDoubleScan", &video_render_settings::doublescan},
                            toggle{"VTScale2x", &video_render_settings::scale2x}}) {
        SCOPED_TRACE(t.setting);
        register_chip(pal_chip(), true);
        // Double scan already has the factory value 1 when 1 is stored first, yet one refresh is
        // expected: these two settings redraw even when the value stays the same.
        for (int value : {1, 0}) {
            counts = canvas_counts{};
            ASSERT_EQ(resource_set(t.setting, value), 0);
            EXPECT_EQ(render().*t.field, value);
            EXPECT_EQ(counts.refreshes, 1);
            EXPECT_EQ(counts.resizes, 0);
        }
        start_again();
    }
}

TEST_F(ChipSettingsTest, BeforeTheOutputIsSetUpNoSettingTouchesTheCanvas)
{
    // With the output not set up, the settings must still be stored and the render mode picked,
    // but neither canvas callback may run.
    register_chip(pal_chip(), false);
    ASSERT_EQ(resource_set("VTDoubleScan", 0), 0);
    ASSERT_EQ(resource_set("VTScale2x", 1), 0);
    ASSERT_EQ(resource_set("VTDoubleSize", 1), 0);
    EXPECT_EQ(render().doublescan, 0);
    EXPECT_EQ(render().scale2x, 1);
    EXPECT_EQ(render().rendermode, VIDEO_RENDER_PAL_2X2);
    EXPECT_EQ(counts.refreshes, 0);
    EXPECT_EQ(counts.resizes, 0);
    int value = -1;
    ASSERT_EQ(resource_get("VTDoubleSize", &value), 0);
    EXPECT_EQ(value, 1);
}

TEST_F(ChipSettingsTest, DoubleSizePicksTheRenderModeTheChipsLimitsAllow)
{
    struct size_case {
        const char *name;
        video_chip_features features;
        int value;
        int mode, double_x, double_y;
    };
    // Traced for 384 x 272: limits equal to the picture still allow doubling; a width limit of 320
    // blocks x only, giving 1X2; limits of 320 and 200 block both, giving 1X1.
    const size_case cases[] = {
        {"PAL chip doubled", pal_chip(), 1, VIDEO_RENDER_PAL_2X2, 1, 1},
        {"PAL chip single", pal_chip(), 0, VIDEO_RENDER_PAL_1X1, 0, 0},
        {"plain chip doubled", rgb_chip(0, 0), 1, VIDEO_RENDER_RGB_2X2, 1, 1},
        {"picture within both limits", rgb_chip(384, 272), 1, VIDEO_RENDER_RGB_2X2, 1, 1},
        // Too wide to double: only the lines are doubled.
        {"wider than the width limit", rgb_chip(320, 0), 1, VIDEO_RENDER_RGB_1X2, 0, 1},
        {"beyond both limits", rgb_chip(320, 200), 1, VIDEO_RENDER_RGB_1X1, 0, 0},
    };
    for (const size_case &c : cases) {
        SCOPED_TRACE(c.name);
        register_chip(c.features, true);
        ASSERT_EQ(resource_set("VTDoubleSize", c.value), 0);
        EXPECT_EQ(render().rendermode, c.mode);
        EXPECT_EQ(render().doublesizex, c.double_x);
        EXPECT_EQ(render().doublesizey, c.double_y);
        start_again();
    }
}

TEST_F(ChipSettingsTest, ChangingDoubleSizeRecomputesTheViewportOnlyWhenShowing)
{
    register_chip(pal_chip(), true);
    // Set to a wrong value on purpose, so the 16 expected below can only come from a recomputed
    // viewport.
    raster.output->viewport->first_line = 0;
    ASSERT_EQ(resource_set("VTDoubleSize", 1), 0);
    EXPECT_EQ(counts.resizes, 1);
    EXPECT_EQ(counts.refreshes, 1);
    EXPECT_EQ(raster.output->viewport->first_line, 16u);

    counts = canvas_counts{};
    // Unlike double scan and Scale2x, storing an unchanged double size must not resize the canvas.
    ASSERT_EQ(resource_set("VTDoubleSize", 1), 0);
    EXPECT_EQ(counts.resizes, 0) << "the same value again";

    // Suspended updates hold back the resize only; the render mode still follows the setting.
    raster.output->viewport->update = 0;
    ASSERT_EQ(resource_set("VTDoubleSize", 0), 0);
    EXPECT_EQ(counts.resizes, 0) << "updates suspended";
    EXPECT_EQ(render().rendermode, VIDEO_RENDER_PAL_1X1);
}

TEST_F(ChipSettingsTest, TheOptionsSetTheSettingsWithTheirHelpTexts)
{
    register_chip(pal_chip(), true);
    struct option_case { const char *option, *help, *setting; int value; };
    // The cases share one registration and their order matters: each option flips the value left
    // by the factory or by the case before, so an option without effect would fail.
    const option_case cases[] = {
        {"-VTdsize", "Enable double size", "VTDoubleSize", 1},
        {"+VTdsize", "Disable double size", "VTDoubleSize", 0},
        {"+VTdscan", "Disable double scan", "VTDoubleScan", 0},
        {"-VTdscan", "Enable double scan", "VTDoubleScan", 1},
        {"-VTscale2x", "Enable Scale2x", "VTScale2x", 1},
        {"+VTscale2x", "Disable Scale2x", "VTScale2x", 0},
    };
    for (const option_case &c : cases) {
        SCOPED_TRACE(c.option);
        int ambiguous = 0;
        const option_declaration *o = cmdline_find_option(c.option, &ambiguous);
        ASSERT_NE(o, nullptr);
        EXPECT_STREQ(o->description, c.help);
        ASSERT_EQ(apply_option(c.option), 0);
        int value = -1;
        ASSERT_EQ(resource_get(c.setting, &value), 0);
        EXPECT_EQ(value, c.value);
    }
}

TEST_F(ChipSettingsTest, AChipOffersOnlyTheSettingsItsFeaturesAllow)
{
    video_chip_features f = pal_chip();
    // The flags must be cleared before registration, which decides from them what to register.
    f.double_scan_allowed = 0;
    f.scale2x_allowed = 0;
    f.fullscreen_device_count = 2;
    register_chip(f, true);
    int value = -1;
    EXPECT_EQ(resource_get("VTDoubleSize", &value), 0);
    EXPECT_LT(resource_get("VTDoubleScan", &value), 0);
    EXPECT_LT(resource_get("VTScale2x", &value), 0);
    // A negative result means the setting does not exist. The device count is zeroed in the
    // fixture's copy, while the local f keeps its 2.
    EXPECT_LT(resource_get("VTFullscreen", &value), 0) << "this host lists no devices";
    EXPECT_EQ(features.fullscreen_device_count, 0);
    // Options follow the same flags as the settings, so a forbidden setting has no option either.
    int ambiguous = 0;
    EXPECT_NE(cmdline_find_option("-VTdsize", &ambiguous), nullptr);
    EXPECT_EQ(cmdline_find_option("-VTdscan", &ambiguous), nullptr);
    EXPECT_EQ(cmdline_find_option("+VTscale2x", &ambiguous), nullptr);
}

} // namespace
