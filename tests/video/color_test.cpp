// Colour generation: the VIC-II's palettes from its colour model under the
// colour settings, the PAL mixed palette, the gamma and scan-line tables and
// the PAL Y/U/V tables; the colour settings' factory values and clamps.
//
// The expected colours were computed apart from this code, from the model's
// formula in double precision (a short script), and are kept here as data.
#include "video/color.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/resources.h"
#include "core/startup_mode.h"
#include "support/temp_dir.h"
#include "video/palette.h"
#include "video/video_settings.h"

namespace {

struct rgb {
    int r, g, b;
};

// Compares with EXPECT, so one wrong channel does not hide the others. The index serves the
// message alone; the caller picks the entry. Dither has to be 0 for every colour checked here.
void expect_rgb(const palette_color &got, rgb want, const char *what, int index)
{
    EXPECT_EQ(got.red, want.r) << what << " colour " << index;
    EXPECT_EQ(got.green, want.g) << what << " colour " << index;
    EXPECT_EQ(got.blue, want.b) << what << " colour " << index;
    EXPECT_EQ(got.dither, 0) << what << " colour " << index;
}

// Frees a palette through palette_delete, also when a failed ASSERT leaves the test early.
struct palette_free {
    void operator()(palette *p) const { palette_delete(p); }
};
using palette_ptr = std::unique_ptr<palette, palette_free>;

// video_colors is global to the process, so it goes back to its defaults on both sides of each
// test. video_tables is not reset: a test that reads it has to rebuild it first.
class ColorTest : public ::testing::Test {
protected:
    void SetUp() override { video_colors = video_color_settings{}; }
    void TearDown() override { video_colors = video_color_settings{}; }
};

const rgb factory_old[16] = {
    {0, 0, 0},       {255, 255, 255}, {119, 44, 34},  {149, 216, 224},
    {172, 107, 207}, {104, 169, 65},  {62, 49, 162},  {201, 212, 105},
    {178, 130, 76},  {92, 71, 0},     {187, 119, 109}, {67, 67, 67},
    {139, 139, 139}, {164, 227, 128}, {134, 122, 228}, {197, 197, 197}};
// Colours 0, 1, 5, 6, 9 and 10 equal those of factory_old; the other ten tell the two models
// apart.
const rgb factory_new[16] = {
    {0, 0, 0},       {255, 255, 255}, {137, 64, 54},  {122, 191, 199},
    {138, 70, 174},  {104, 169, 65},  {62, 49, 162},  {208, 220, 113},
    {144, 95, 37},   {92, 71, 0},     {187, 119, 109}, {85, 85, 85},
    {128, 128, 128}, {172, 234, 136}, {124, 112, 218}, {171, 171, 171}};

TEST_F(ColorTest, BothChipRevisionsGiveTheirPalettesAtFactorySettings)
{
    palette_ptr p(video_color_make_palette(&vicii_color_model_old));
    ASSERT_EQ(p->num_entries, 16u);
    for (int i = 0; i < 16; i++)
        expect_rgb(p->entries[i], factory_old[i], "old luminances", i);
    // reset frees the first palette before the second one is checked.
    p.reset(video_color_make_palette(&vicii_color_model_new));
    ASSERT_EQ(p->num_entries, 16u);
    for (int i = 0; i < 16; i++)
        expect_rgb(p->entries[i], factory_new[i], "new luminances", i);
    EXPECT_STREQ(vicii_color_model_new.entries[12].name, "Medium Grey");
}

// Red, Blue, Brown and Light Grey of the first chips' model at each limit.
struct limit_case {
    // Settings are in thousandths, 1000 being a factor of 1. Each case moves one setting away from
    // the factory values 1000, 1000, 1000 and 880.
    const char *name;
    int saturation, contrast, brightness, gamma;
    rgb red, blue, brown, light_grey;
};
// The cases can be checked against each other through the curve 255^(1-g) * level^g, cut to a
// whole number. Without saturation, red, blue and brown are left with luminance 56, and 255^0.12 *
// 56^0.88 = 67. At gamma 2000, red's linear 108 becomes 108 * 108 / 255 = 45. At gamma 0 any level
// above 0 becomes 255, while brown's blue, which is not above 0, stays 0.
const limit_case limit_cases[] = {
    {"no saturation leaves the greys of the luminances", 0, 1000, 1000, 880,
     {67, 67, 67}, {67, 67, 67}, {67, 67, 67}, {197, 197, 197}},
    {"double saturation", 2000, 1000, 1000, 880,
     {169, 20, 0}, {58, 30, 250}, {117, 76, 0}, {197, 197, 197}},
    {"double contrast", 1000, 2000, 1000, 880,
     {220, 82, 62}, {115, 90, 255}, {170, 131, 0}, {255, 255, 255}},
    {"lowest brightness", 1000, 1000, 0, 880,
     {0, 0, 0}, {0, 0, 33}, {0, 0, 0}, {74, 74, 74}},
    {"highest brightness", 1000, 1000, 2000, 880,
     {238, 172, 163}, {187, 175, 255}, {213, 195, 109}, {255, 255, 255}},
    {"gamma 0 turns every lit level full", 1000, 1000, 1000, 0,
     {255, 255, 255}, {255, 255, 255}, {255, 255, 0}, {255, 255, 255}},
    {"gamma 2000", 1000, 1000, 1000, 2000,
     {45, 4, 2}, {10, 6, 91}, {25, 14, 0}, {143, 143, 143}},
    {"gamma 1000 is linear", 1000, 1000, 1000, 1000,
     {108, 35, 25}, {51, 39, 153}, {80, 60, 0}, {191, 191, 191}},
    {"no contrast is all black", 1000, 0, 1000, 880,
     {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
};

TEST_F(ColorTest, ColourSettingsAtTheirLimitsShapeThePalette)
{
    for (const limit_case &c : limit_cases) {
        SCOPED_TRACE(c.name);
        // All four settings are written for every case, so nothing carries over from the case
        // before.
        video_colors.saturation = c.saturation;
        video_colors.contrast = c.contrast;
        video_colors.brightness = c.brightness;
        video_colors.gamma = c.gamma;
        palette_ptr p(video_color_make_palette(&vicii_color_model_old));
        expect_rgb(p->entries[2], c.red, c.name, 2);
        expect_rgb(p->entries[6], c.blue, c.name, 6);
        expect_rgb(p->entries[9], c.brown, c.name, 9);
        expect_rgb(p->entries[15], c.light_grey, c.name, 15);
    }
}

TEST_F(ColorTest, PalPaletteAveragesTheChromaOfTheLineAboveWithThisLine)
{
    video_colors.pal_emulation = 1;
    palette_ptr p(video_color_make_palette(&vicii_color_model_old));
    // One entry for each pair of colours, at index above * 16 + this line. For black above red,
    // linear red 108 lies 52 over its luminance 56; half of that gives 82, which the factory gamma
    // turns into 93.
    ASSERT_EQ(p->num_entries, 256u);
    // Black above red: black has no chroma, so half of red's.
    expect_rgb(p->entries[0 * 16 + 2], {93, 56, 51}, "black above red", 2);
    // Red above blue (and blue above red: both luminance 56).
    expect_rgb(p->entries[2 * 16 + 6], {91, 46, 101}, "red above blue", 6);
    expect_rgb(p->entries[6 * 16 + 2], {91, 46, 101}, "blue above red", 2);
    // A colour above itself is the plain colour.
    for (int j = 0; j < 16; j++)
        expect_rgb(p->entries[j * 16 + j], factory_old[j], "same colour above", j);
}

TEST_F(ColorTest, PalPaletteNeedsAModelOfAtMostSixteenColours)
{
    // Seventeen is the first count over the limit. PAL emulation is on, yet the palette has one
    // entry per colour, not 17 * 17 = 289.
    static video_color_model_entry many[17];
    for (auto &e : many)
        e = {128.0f, 0.0f, 1, "Grey"};
    const video_color_model big = {17, many, 48.0f, -4.5f};
    video_colors.pal_emulation = 1;
    palette_ptr p(video_color_make_palette(&big));
    EXPECT_EQ(p->num_entries, 17u);
}

// ARGB32 level bits, as the Qt canvas will fill them.
void fill_argb_levels(void)
{
    // Each channel gets its own bit position, so a table filled from the wrong channel shows up.
    // The tests call this before they build the gamma tables, whose entries are these bits and not
    // bare levels.
    for (unsigned l = 0; l < 256; l++)
        video_render_set_rgb_levels(l, l << 16, l << 8, l);
}

TEST_F(ColorTest, GammaTablesMapSignedLevelsThroughTheCurve)
{
    fill_argb_levels();
    // Gamma 1000 leaves levels as they are and shade 500 halves them, so the expected values can
    // be worked out by hand.
    video_colors.gamma = 1000;
    video_colors.pal_scanline_shade = 500;
    video_render_update_gamma_tables();
    const video_render_tables &t = video_tables;
    const int z = VIDEO_GAMMA_TABLE_ZERO;
    // Levels below 0 give 0 and levels above 255 give 255. The shade is applied before the upper
    // limit: 256 gives 128 and 511 gives 255, where limiting first would give 127 for both. Halves
    // are cut off, so 201 gives 100 and 1 gives 0.
    struct { int level; uint32_t full, shaded; } cases[] = {
        {-256, 0, 0}, {-1, 0, 0}, {0, 0, 0}, {1, 1, 0}, {100, 100, 50},
        {201, 201, 100}, {255, 255, 127}, {256, 255, 128}, {511, 255, 255},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(t.gamma_red[z + c.level], c.full << 16);
        EXPECT_EQ(t.gamma_green[z + c.level], c.full << 8);
        EXPECT_EQ(t.gamma_blue[z + c.level], c.full);
        EXPECT_EQ(t.scan_red[z + c.level], c.shaded << 16);
        EXPECT_EQ(t.scan_green[z + c.level], c.shaded << 8);
        EXPECT_EQ(t.scan_blue[z + c.level], c.shaded);
    }
}

TEST_F(ColorTest, FactoryGammaBendsMidLevelsAndTruncates)
{
    fill_argb_levels();
    video_render_update_gamma_tables();
    const int z = VIDEO_GAMMA_TABLE_ZERO;
    EXPECT_EQ(video_tables.gamma_blue[z + 0], 0u);
    // 255^0.12 * 128^0.88 = 139.04; shaded by 0.667: 92.74
    EXPECT_EQ(video_tables.gamma_blue[z + 128], 139u);
    EXPECT_EQ(video_tables.scan_blue[z + 128], 92u);
    // The curve meets 255 at 255 only in exact arithmetic (254.99999...):
    // truncation gives 254 there, and 255 from level 256 on.
    EXPECT_EQ(video_tables.gamma_blue[z + 255], 254u);
    // Level 256 comes to 255.88 before it is cut.
    EXPECT_EQ(video_tables.gamma_blue[z + 256], 255u);
}

TEST_F(ColorTest, NoContrastClearsEveryGammaTable)
{
    fill_argb_levels();
    video_colors.contrast = 0;
    video_render_update_gamma_tables();
    for (int i = 0; i < VIDEO_GAMMA_TABLE_SIZE; i++) {
        // The six tables are ORed so that one check covers them, and ASSERT stops at the first bad
        // index instead of reporting each one.
        ASSERT_EQ(video_tables.gamma_red[i] | video_tables.gamma_green[i] |
                      video_tables.gamma_blue[i] | video_tables.scan_red[i] |
                      video_tables.scan_green[i] | video_tables.scan_blue[i],
                  0u)
            << "index " << i;
    }
}

TEST_F(ColorTest, PalTablesHoldLuminanceAndChromaScaledBySaturation)
{
    video_color_update_pal_tables(&vicii_color_model_old);
    // The tables hold values times 256. Red's y is 14336 / 256 = 56 and its v is 13321 / 256 = 52,
    // together the linear red 108 of the gamma 1000 case; its u, about -30, leaves 25 for blue.
    // Colours 2 and 3 have opposite chroma.
    struct { int colour; int32_t y, u, v; } cases[] = {
        {0, 0, 0, 0}, {2, 14336, -7700, 13321}, {3, 48896, 7700, -13321}, {6, 14336, 24842, -1098},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.colour);
        EXPECT_EQ(video_tables.pal_y[c.colour], c.y);
        EXPECT_EQ(video_tables.pal_u[c.colour], c.u);
        EXPECT_EQ(video_tables.pal_v[c.colour], c.v);
    }
    // Writing the struct directly does not touch the tables, so they are rebuilt by hand. Chroma
    // drops to 0 and luminance stays.
    video_colors.saturation = 0;
    video_color_update_pal_tables(&vicii_color_model_old);
    EXPECT_EQ(video_tables.pal_u[6], 0);
    EXPECT_EQ(video_tables.pal_y[6], 14336);
}

// The settings through the store, with a palette receiver standing in for
// the raster.
int palettes_received;
std::vector<palette_color> last_palette;
// The receiver owns the palette it is handed: it copies the entries first and then frees it. The
// raster pointer is ignored, so a dummy address will do.
int receive_palette(raster_state *, palette *p)
{
    palettes_received++;
    last_palette.assign(p->entries, p->entries + p->num_entries);
    palette_delete(p);
    return 0;
}

class ColorSettingsTest : public ColorTest {
protected:
    void SetUp() override
    {
        ColorTest::SetUp();
        // The order matters: a store has to exist before settings are registered in it, and
        // factory values reach the registered settings. If one of these ASSERTs fails, the test
        // body is skipped but TearDown still runs.
        ASSERT_EQ(resource_store_create("C64"), 0);
        ASSERT_EQ(video_register_color_settings(), 0);
        ASSERT_EQ(video_register_palette_settings(), 0);
        ASSERT_EQ(resource_apply_factory_values(), 0);
        palettes_received = 0;
    }
    void TearDown() override
    {
        // Model, raster, sink and console mode outlive the test, so they are cleared here;
        // otherwise a later test's setting change could still reach receive_palette.
        video_color_set_model(nullptr);
        video_color_set_raster(nullptr);
        video_color_set_palette_sink(nullptr);
        startup_console_mode = 0;
        resource_store_free();
        ColorTest::TearDown();
    }
    static int get(const char *name)
    {
        // No test here expects this value, so a failed read cannot pass for a stored one.
        int v = -12345;
        EXPECT_EQ(resource_get(name, &v), 0) << name;
        return v;
    }
    void know_chip_and_raster()
    {
        static int fake_raster;
        video_color_set_model(&vicii_color_model_old);
        video_color_set_raster(reinterpret_cast<raster_state *>(&fake_raster));
        video_color_set_palette_sink(receive_palette);
    }
};


TEST_F(ColorSettingsTest, FactoryValues)
{
    // The table test above relies on the same 880 and 667 from a default-made
    // video_color_settings, so those defaults and the store's factory values have to agree.
    EXPECT_EQ(get("ColorSaturation"), 1000);
    EXPECT_EQ(get("ColorContrast"), 1000);
    EXPECT_EQ(get("ColorBrightness"), 1000);
    EXPECT_EQ(get("ColorGamma"), 880);
    EXPECT_EQ(get("PALEmulation"), 0);
    EXPECT_EQ(get("PALScanLineShade"), 667);
    EXPECT_EQ(get("PALMode"), 2);
}

TEST_F(ColorSettingsTest, OutOfRangeValuesAreClampedToTheLimits)
{
    // An out-of-range value is no error: the set returns 0 and the nearest limit is stored, 1000
    // for the scan-line shade and 2000 for the colour settings. PALMode is not limited, so 7 stays
    // 7.
    struct { const char *name; int set, stored; } cases[] = {
        {"ColorGamma", -5, 0},          {"ColorGamma", 5000, 2000},
        {"ColorSaturation", -1, 0},     {"ColorSaturation", 2001, 2000},
        {"ColorContrast", 3000, 2000},  {"ColorBrightness", -100, 0},
        {"ColorBrightness", 1500, 1500}, {"PALScanLineShade", 1500, 1000},
        {"PALScanLineShade", -3, 0},    {"PALMode", 7, 7},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resource_set(c.name, c.set), 0);
        EXPECT_EQ(get(c.name), c.stored);
    }
}

TEST_F(ColorSettingsTest, ColourChangesRebuildThePaletteOnceChipAndRasterAreKnown)
{
    video_color_set_palette_sink(receive_palette);
    EXPECT_EQ(resource_set("ColorContrast", 0), 0);
    EXPECT_EQ(palettes_received, 0) << "no model and raster yet";

    static int fake_raster;
    video_color_set_model(&vicii_color_model_old);
    video_color_set_raster(reinterpret_cast<raster_state *>(&fake_raster));
    // Going back to 1000 makes the rebuilt palette comparable with factory_old. The count of 1
    // also shows that setting the model and the raster sent no palette by themselves.
    EXPECT_EQ(resource_set("ColorContrast", 1000), 0);
    EXPECT_EQ(palettes_received, 1);
    expect_rgb(last_palette[2], factory_old[2], "rebuilt", 2);

    EXPECT_EQ(resource_set("PALEmulation", 1), 0);
    EXPECT_EQ(palettes_received, 2);
    EXPECT_EQ(last_palette.size(), 256u);

    // PALMode is read by the renderer at each rectangle: no rebuild.
    EXPECT_EQ(resource_set("PALMode", 1), 0);
    EXPECT_EQ(palettes_received, 2);
}

TEST_F(ColorSettingsTest, PalEmulationKeepsItsOldValueWhenNoPaletteCanBeMade)
{
    know_chip_and_raster();
    ASSERT_EQ(resource_set("PaletteFile", "/nonexistent/qarn/none"), 0)
        << "no file is read while the external palette is off";
    // Set in the struct and not through the store, so that the load is first tried, and fails,
    // inside the PALEmulation change. That change then returns -1 and the old value 0 is put back.
    video_colors.external_palette = 1; // a file that cannot be loaded
    EXPECT_EQ(resource_set("PALEmulation", 1), -1);
    EXPECT_EQ(get("PALEmulation"), 0);
}

TEST_F(ColorSettingsTest, AnExternalPaletteTakesItsColoursFromThePaletteFile)
{
    temp_dir dir;
    palette_ptr colours(palette_new(16, nullptr));
    // The three channels follow different rules so that swapped ones are noticed: colour 5 is 5 *
    // 16 = 80, 255 - 5 = 250 and 5. The largest red, 15 * 16 = 240, still fits a byte.
    for (uint32_t i = 0; i < 16; i++)
        colours->entries[i] = {nullptr, uint8_t(i * 16), uint8_t(255 - i), uint8_t(i), 0};
    std::string file = dir.file("mine.qpl");
    ASSERT_EQ(palette_write_file(file.c_str(), colours.get()), 0);

    know_chip_and_raster();
    // The name is set while the external palette is off; switching it on then loads the file.
    ASSERT_EQ(resource_set("PaletteFile", file.c_str()), 0);
    ASSERT_EQ(resource_set("ExternalPalette", 1), 0);
    ASSERT_EQ(last_palette.size(), 16u);
    expect_rgb(last_palette[5], {80, 250, 5}, "from the file", 5);

    // A file that is not there is refused; back to the computed colours.
    EXPECT_EQ(resource_set("PaletteFile", dir.file("missing").c_str()), -1);
    ASSERT_EQ(resource_set("ExternalPalette", 0), 0);
    expect_rgb(last_palette[5], factory_old[5], "computed", 5);
}

TEST_F(ColorSettingsTest, WithoutAScreenAnExternalPaletteIsNotRead)
{
    // Set before any setting changes, since the palette is built during those calls. The missing
    // file then causes no error, and a palette of 16 entries still arrives, with its colours all
    // zero.
    startup_console_mode = 1;
    know_chip_and_raster();
    ASSERT_EQ(resource_set("PaletteFile", "/nonexistent/qarn/none"), 0);
    ASSERT_EQ(resource_set("ExternalPalette", 1), 0);
    ASSERT_EQ(last_palette.size(), 16u);
    for (int i = 0; i < 16; i++)
        expect_rgb(last_palette[i], {0, 0, 0}, "as created", i);
}

} // namespace
