// Screenshots of the whole machine from outside: qarn-run's --screenshot
// writes the power-on screen through the program's own picture writers, as
// a PNG any reader opens and as a Windows bitmap of the expected layout,
// with PAL emulation in the colours the PAL renderer draws; a run ended
// inside a frame pictures the last whole frame; and a picture that cannot
// be written fails the run.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/asm6502.h"
#include "support/power_on_screen.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/testdata.h"
#include "video/color.h"
#include "video/palette.h"
#include "video/video_output.h"
#include "video/video_settings.h"

namespace {

constexpr int PICTURE_WIDTH = POWER_ON_WIDTH, PICTURE_HEIGHT = POWER_ON_HEIGHT;

std::string read_file(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t byte_at(const std::string &b, size_t at)
{
    return static_cast<uint8_t>(b[at]);
}

uint32_t le32(const std::string &b, size_t at)
{
    return byte_at(b, at) | byte_at(b, at + 1) << 8 | byte_at(b, at + 2) << 16
           | byte_at(b, at + 3) << 24;
}

uint32_t le16(const std::string &b, size_t at)
{
    return byte_at(b, at) | byte_at(b, at + 1) << 8;
}

uint32_t be32(const std::string &b, size_t at)
{
    return byte_at(b, at) << 24 | byte_at(b, at + 1) << 16 | byte_at(b, at + 2) << 8
           | byte_at(b, at + 3);
}

program_result run_with_screenshot(const temp_dir &home, const std::string &roms,
                                   const std::string &picture)
{
    return program_run(QARN_RUN_BINARY, home,
                       {"-directory", roms, "--run-seconds", "3", "--screenshot", picture});
}

// The pixels of an 8-bit BMP (the mixed palette's 256 colours) as RGB
// through its colour table, top line first; empty for any other layout.
std::vector<uint8_t> bmp_256_rgb(const std::string &b, int width, int height)
{
    const size_t data = 54 + 4 * 256, row_bytes = static_cast<size_t>(width + 3) / 4 * 4;
    std::vector<uint8_t> rgb;
    if (b.size() != data + row_bytes * height || byte_at(b, 28) != 8 || le32(b, 46) != 256)
        return rgb;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            size_t entry = 54 + 4 * byte_at(b, data + (height - 1 - y) * row_bytes + x);
            rgb.insert(rgb.end(), {static_cast<uint8_t>(b[entry + 2]),
                                   static_cast<uint8_t>(b[entry + 1]),
                                   static_cast<uint8_t>(b[entry])});
        }
    return rgb;
}

// The palette index of the left column of every line of a 4-bit BMP, top
// line first.
std::vector<int> bmp_left_column(const std::string &b, int width, int height)
{
    const size_t row_bytes = static_cast<size_t>(width) / 2, data = 54 + 4 * 16;
    std::vector<int> column;
    if (b.size() != data + row_bytes * height)
        return column;
    for (int y = 0; y < height; y++)
        column.push_back(byte_at(b, data + static_cast<size_t>(height - 1 - y) * row_bytes) >> 4);
    return column;
}

TEST(qarn_run_screenshot, png_of_the_power_on_screen_is_opaque_in_the_palette_colours)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    std::string chargen = read_file(roms + "/chargen");
    ASSERT_EQ(chargen.size(), 4096u);
    temp_dir home;
    std::string name = home.file("boot.png");
    program_result r = run_with_screenshot(home, roms, name);
    ASSERT_EQ(r.status, 0) << r.err;

    // The header as written: 8-bit RGBA, not interlaced.
    std::string bytes = read_file(name);
    ASSERT_GE(bytes.size(), 33u);
    ASSERT_EQ(bytes.substr(12, 4), "IHDR");
    EXPECT_EQ(be32(bytes, 16), static_cast<uint32_t>(PICTURE_WIDTH));
    EXPECT_EQ(be32(bytes, 20), static_cast<uint32_t>(PICTURE_HEIGHT));
    EXPECT_EQ(bytes[24], 8) << "bit depth";
    EXPECT_EQ(bytes[25], 6) << "colour type RGBA";
    EXPECT_EQ(bytes[28], 0) << "interlace";

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, name.c_str())) << image.message;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
    ASSERT_EQ(image.width, static_cast<png_uint_32>(PICTURE_WIDTH));
    ASSERT_EQ(image.height, static_cast<png_uint_32>(PICTURE_HEIGHT));

    factory_palette colors;
    std::vector<int> seen(PICTURE_WIDTH * PICTURE_HEIGHT);
    int translucent = 0;
    for (size_t i = 0; i < seen.size(); i++) {
        seen[i] = colors.index_of(&pixels[4 * i]);
        translucent += pixels[4 * i + 3] != 255;
    }
    EXPECT_EQ(translucent, 0);
    std::string first;
    EXPECT_EQ(power_on_mismatches(chargen, seen, &first), 0) << first;
}

TEST(qarn_run_screenshot, bmp_of_the_power_on_screen_has_the_4_bit_windows_layout)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    std::string chargen = read_file(roms + "/chargen");
    ASSERT_EQ(chargen.size(), 4096u);
    temp_dir home;
    std::string name = home.file("boot.bmp");
    program_result r = run_with_screenshot(home, roms, name);
    ASSERT_EQ(r.status, 0) << r.err;

    // 16 colours: 4 bits per pixel, 192 bytes a row, the colour table after
    // the two headers.
    const uint32_t colours = 16, row_bytes = PICTURE_WIDTH / 2, data = 54 + 4 * colours;
    std::string b = read_file(name);
    ASSERT_EQ(b.size(), data + row_bytes * PICTURE_HEIGHT);
    EXPECT_EQ(b.substr(0, 2), "BM");
    struct field { const char *name; size_t offset; int size; uint32_t value; };
    const field fields[] = {
        {"file size", 2, 4, static_cast<uint32_t>(b.size())}, {"reserved", 6, 4, 0},
        {"data offset", 10, 4, data}, {"header size", 14, 4, 40},
        {"width", 18, 4, PICTURE_WIDTH}, {"height (bottom-up)", 22, 4, PICTURE_HEIGHT},
        {"planes", 26, 2, 1}, {"bits per pixel", 28, 2, 4}, {"compression", 30, 4, 0},
        {"image size", 34, 4, 0}, {"x pixels per metre", 38, 4, 4000},
        {"y pixels per metre", 42, 4, 4000}, {"colours used", 46, 4, colours},
        {"important colours", 50, 4, colours},
    };
    for (const field &f : fields)
        EXPECT_EQ(f.size == 4 ? le32(b, f.offset) : le16(b, f.offset), f.value) << f.name;

    factory_palette colors;
    ASSERT_EQ(colors.colors->num_entries, colours);
    for (uint32_t i = 0; i < colours; i++) {
        const palette_color &c = colors.colors->entries[i];
        const size_t at = 54 + 4 * i;
        EXPECT_EQ(static_cast<uint8_t>(b[at]), c.blue) << "colour " << i;
        EXPECT_EQ(static_cast<uint8_t>(b[at + 1]), c.green) << "colour " << i;
        EXPECT_EQ(static_cast<uint8_t>(b[at + 2]), c.red) << "colour " << i;
        EXPECT_EQ(b[at + 3], 0) << "colour " << i;
    }

    // The last stored row is the picture's first line; the left pixel of a
    // pair is in the high four bits.
    std::vector<int> seen(PICTURE_WIDTH * PICTURE_HEIGHT);
    for (int y = 0; y < PICTURE_HEIGHT; y++) {
        size_t row = data + static_cast<size_t>(PICTURE_HEIGHT - 1 - y) * row_bytes;
        for (int x = 0; x < PICTURE_WIDTH; x++) {
            uint8_t pair = static_cast<uint8_t>(b[row + x / 2]);
            seen[y * PICTURE_WIDTH + x] = x % 2 ? pair & 0x0f : pair >> 4;
        }
    }
    std::string first;
    EXPECT_EQ(power_on_mismatches(chargen, seen, &first), 0) << first;
}

// With PAL emulation the window's renderer pairs each pixel with the one a
// line up and a column left in the mixed palette; the screenshot shows the
// same (the power-on blue stays blue rather than blended with black). The
// expected picture is the renderer's own output for the power-on screen;
// the first line and column pair with pixels the picture does not hold, so
// they are left out.
TEST(qarn_run_screenshot, with_pal_emulation_the_picture_shows_what_the_pal_renderer_draws)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    std::string chargen = read_file(roms + "/chargen");
    ASSERT_EQ(chargen.size(), 4096u);
    temp_dir home;
    std::filesystem::create_directories(home.file("config/qarn"));
    home.write("config/qarn/qarn.ini", "[C64]\nPALEmulation=1\nPALMode=0\n");
    std::string name = home.file("pal.bmp");
    program_result r = run_with_screenshot(home, roms, name);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<uint8_t> seen = bmp_256_rgb(read_file(name), PICTURE_WIDTH, PICTURE_HEIGHT);
    ASSERT_FALSE(seen.empty()) << "an 8-bit picture in the mixed palette";

    // The renderer reads the settings as the run had them.
    struct settings_restore {
        video_color_settings saved = video_colors;
        ~settings_restore() { video_colors = saved; }
    } restore;
    video_colors.pal_emulation = 1;
    video_colors.pal_mode = 0;
    palette *mixed = video_color_make_palette(&vicii_color_model_new);
    ASSERT_EQ(mixed->num_entries, 256u);
    video_render_settings render{};
    render.rendermode = VIDEO_RENDER_PAL_1X1;
    for (unsigned int i = 0; i < 256; i++) {
        const palette_color &c = mixed->entries[i];
        video_render_set_host_color(&render, i, c.red << 16 | c.green << 8 | c.blue, 32);
    }
    palette_delete(mixed);

    int best = -1;
    std::string first;
    for (bool cursor : {false, true}) {
        std::vector<uint8_t> picture = power_on_picture(chargen, cursor);
        const int pitch = PICTURE_WIDTH + 1;
        std::vector<uint8_t> source(static_cast<size_t>(pitch) * (PICTURE_HEIGHT + 1), 14);
        for (int y = 0; y < PICTURE_HEIGHT; y++)
            for (int x = 0; x < PICTURE_WIDTH; x++)
                source[(y + 1) * pitch + x + 1] = picture[y * PICTURE_WIDTH + x];
        std::vector<uint32_t> drawn(PICTURE_WIDTH * PICTURE_HEIGHT);
        video_render_dispatch(&render, source.data(), reinterpret_cast<uint8_t *>(drawn.data()),
                              PICTURE_WIDTH, PICTURE_HEIGHT, 1, 1, 0, 0, pitch,
                              PICTURE_WIDTH * 4, 32);
        int mismatches = 0;
        std::string where;
        for (size_t i = 0; i < drawn.size(); i++) {
            if (i < PICTURE_WIDTH || i % PICTURE_WIDTH == 0)
                continue;
            const uint8_t *got = &seen[3 * i];
            uint32_t rgb = static_cast<uint32_t>(got[0]) << 16 | got[1] << 8 | got[2];
            if (rgb != drawn[i] && mismatches++ == 0)
                where = "pixel " + std::to_string(i % PICTURE_WIDTH) + ","
                        + std::to_string(i / PICTURE_WIDTH);
        }
        if (best < 0 || mismatches < best) {
            best = mismatches;
            first = where;
        }
    }
    EXPECT_EQ(best, 0) << first;
}

// A program that steps the border colour once a frame, in the lower border
// (line 304), with interrupts off: every whole frame's picture has one border
// colour. Cycle limits a third of a frame apart end with the beam at
// different heights; each picture must still be one frame, and a limit one
// frame later must show the next colour.
TEST(qarn_run_screenshot, a_run_ended_inside_a_frame_pictures_the_last_whole_frame)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    // 10 SYS2061, the code right after the BASIC line.
    std::string program("\x01\x08\x0b\x08\x0a\x00\x9e"
                        "2061\0\0\0",
                        14);
    asm6502 a(0x080d);
    a.sei();
    a.label("frame");
    a.label("lower_half");
    a.lda_abs(0xd011);
    a.bpl("lower_half");
    a.label("line_304");
    a.lda_abs(0xd012);
    a.cmp_imm(0x30);
    a.bne("line_304");
    a.inc_abs(0xd020);
    a.label("upper_half");
    a.lda_abs(0xd011);
    a.bmi("upper_half");
    a.jmp("frame");
    ASSERT_TRUE(a.finish());
    program.append(a.code.begin(), a.code.end());
    temp_dir home;
    std::string file = home.write("border.prg", program);

    // Well after the autostart's RUN; PAL frames are 19656 cycles.
    constexpr long START = 6000000, FRAME = 19656;
    struct run_end { long cycles; int border; };
    run_end ends[] = {{START, -1}, {START + FRAME / 3, -1}, {START + 2 * FRAME / 3, -1},
                      {START + FRAME, -1}};
    for (run_end &e : ends) {
        SCOPED_TRACE(e.cycles);
        std::string name = home.file("border.bmp");
        program_result r = program_run(QARN_RUN_BINARY, home,
                                       {"-directory", roms, file, "--run-cycles",
                                        std::to_string(e.cycles), "--screenshot", name});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<int> column = bmp_left_column(read_file(name), PICTURE_WIDTH, PICTURE_HEIGHT);
        ASSERT_EQ(column.size(), static_cast<size_t>(PICTURE_HEIGHT));
        for (int y = 0; y < PICTURE_HEIGHT; y++)
            ASSERT_EQ(column[y], column[0]) << "line " << y;
        e.border = column[0];
    }
    EXPECT_EQ(ends[3].border, (ends[0].border + 1) % 16) << "the border steps once a frame";
}

TEST(qarn_run_screenshot, a_picture_that_cannot_be_written_fails_the_run)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    temp_dir home;
    struct failure { const char *name, *file, *message; };
    const failure cases[] = {
        {"PNG into a missing folder", "missing/boot.png", "cannot write the screenshot"},
        {"BMP into a missing folder", "missing/boot.bmp", "cannot write the screenshot"},
        {"no picture format for the name", "boot.gif", "--screenshot needs a .png or .bmp file"},
    };
    for (const failure &c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = home.file(c.file);
        program_result r = run_with_screenshot(home, roms, name);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        struct stat st;
        EXPECT_NE(stat(name.c_str(), &st), 0) << "no file is left";
    }
}

} // namespace
