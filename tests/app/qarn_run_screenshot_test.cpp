// Screenshots of the whole machine from outside: qarn-run's --screenshot
// writes the power-on screen through the program's own picture writers, as
// a PNG any reader opens and as a Windows bitmap of the expected layout,
// and a picture that cannot be written fails the run.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/power_on_screen.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/testdata.h"
#include "video/palette.h"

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
