// The picture the VIC-II draws of BASIC's power-on screen, per video
// standard: the light blue border all round, the blue background, and
// every character cell of the text screen drawn from the character ROM in
// its colour-RAM colour at its place (the 25 rows from line 51, the 40
// columns from pixel 32 of the 384-pixel line).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "core/resources.h"
#include "machine/c64.h"
#include "machine/c64mem.h"
#include "support/screen_text.h"
#include "support/test_machine.h"
#include "support/testdata.h"
#include "video/raster.h"
#include "video/vicii.h"

namespace {

constexpr int BORDER = 14, BACKGROUND = 6;
constexpr unsigned SCREEN_WIDTH = 384, GFX_X = 32, GFX_Y = 51;

struct standard_case {
    const char *name;
    int setting;
    unsigned first_displayed, last_displayed;
};

// Test listings name the standard, not the record's bytes.
void PrintTo(const standard_case &c, std::ostream *os)
{
    *os << c.name;
}

class vicii_screen : public ::testing::TestWithParam<standard_case> {
protected:
    void SetUp() override
    {
        QARN_REQUIRE_TESTDATA(roms, "roms/C64");
        ASSERT_EQ(test_machine_start_with_roms(roms), 0);
        ASSERT_EQ(resource_set("MachineVideoStandard", GetParam().setting), 0);
        test_machine_hard_reset();
        ASSERT_TRUE(test_machine_run_until_screen("READY.", 5));
        // One more whole frame, so that the draw buffer holds a frame drawn
        // entirely after the screen was complete.
        test_machine_run_cycles(machine_timing.cycles_per_frame);
    }

    static const uint8_t *line(unsigned y)
    {
        return raster_line_pointer(vicii_get_raster(), y);
    }
};

TEST_P(vicii_screen, power_on_screen_is_drawn_with_border_background_and_text)
{
    const standard_case &s = GetParam();
    ASSERT_EQ(machine_timing.lines_per_frame, vicii_get_raster()->geometry->screen_height);
    for (unsigned y = s.first_displayed; y <= s.last_displayed; y++)
        ASSERT_NE(line(y), nullptr) << y;

    // The border: whole lines above and below the 200 lines of text, and
    // both sides of every text line.
    auto expect_border = [](unsigned y, unsigned x0, unsigned x1) {
        for (unsigned x = x0; x < x1; x++)
            ASSERT_EQ(line(y)[x], BORDER) << "x " << x << " line " << y;
    };
    expect_border(s.first_displayed, 0, SCREEN_WIDTH);
    expect_border(GFX_Y - 1, 0, SCREEN_WIDTH);
    expect_border(GFX_Y + 200, 0, SCREEN_WIDTH);
    expect_border(s.last_displayed, 0, SCREEN_WIDTH);
    for (unsigned y = GFX_Y; y < GFX_Y + 200; y++) {
        expect_border(y, 0, GFX_X);
        expect_border(y, GFX_X + 320, SCREEN_WIDTH);
    }

    // The cursor blinks, so its cell (below "READY.") is left out.
    std::vector<std::string> text = screen_text_lines();
    unsigned ready_row = 0;
    while (ready_row < text.size() && text[ready_row] != "READY.")
        ready_row++;
    ASSERT_LT(ready_row, 24u);
    unsigned set_pixels = 0;
    for (unsigned row = 0; row < 25; row++) {
        for (unsigned column = 0; column < 40; column++) {
            if (row == ready_row + 1 && column == 0)
                continue;
            unsigned cell = row * 40 + column;
            uint8_t code = mem_main_ram[0x0400 + cell];
            uint8_t color = mem_color_ram[cell] & 0x0f;
            for (unsigned k = 0; k < 8; k++) {
                uint8_t glyph = mem_chargen_rom[code * 8 + k];
                const uint8_t *pixels = line(GFX_Y + row * 8 + k) + GFX_X + column * 8;
                for (unsigned bit = 0; bit < 8; bit++) {
                    bool set = glyph & (0x80 >> bit);
                    set_pixels += set;
                    ASSERT_EQ(pixels[bit], set ? color : BACKGROUND)
                        << "row " << row << " column " << column << " pixel " << k << "," << bit;
                }
            }
        }
    }
    EXPECT_GT(set_pixels, 500u) << "the banner and READY. have text pixels";
    EXPECT_EQ(mem_color_ram[ready_row * 40] & 0x0f, BORDER) << "text in light blue";
}

INSTANTIATE_TEST_SUITE_P(standards, vicii_screen,
                         ::testing::Values(standard_case{"PAL", MACHINE_SYNC_PAL, 16, 287},
                                           standard_case{"NTSC", MACHINE_SYNC_NTSC, 32, 258},
                                           standard_case{"NTSC_old", MACHINE_SYNC_NTSC_OLD, 32,
                                                         258}),
                         [](const ::testing::TestParamInfo<standard_case> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
