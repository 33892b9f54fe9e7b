// Screenshots and picture files: the driver list, the screenshot's picture
// geometry and colour map, the converter's line and mode checks, the BMP
// file layout byte for byte, PNG files read back by libpng's own reader, and
// every failed write reported with no file left behind.

#include "video/screenshot.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "video/color.h"
#include "video/palette.h"
#include "video/video_output.h"
#include "video/video_settings.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

// Runs the call with stderr redirected and returns what it logged, as lines filtered by
// log_lines_as_shown. GoogleTest allows one stderr capture at a time, so a call passed in here
// must not use logged() itself.
template <typename F> std::vector<std::string> logged(F call)
{
    testing::internal::CaptureStderr();
    call();
    return log_lines_as_shown(testing::internal::GetCapturedStderr());
}

// A file that cannot be opened gives an empty vector, because the two stream iterators then
// compare equal at once. Callers therefore check the size, or compare the whole vector, before
// indexing.
std::vector<uint8_t> file_bytes(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Distinct colours for every entry, so a wrong index shows as a wrong colour.
palette *test_palette(uint32_t count)
{
    palette *p = palette_new(count, nullptr);
    // The casts wrap each channel modulo 256: entry 16 gets 16 * 37 + 1 = 593, stored as 81, then
    // 181 and 239. Within 256 entries no colour repeats, since 255 - i differs for each one; from
    // entry 256 on the sequence starts again.
    for (uint32_t i = 0; i < count; i++)
        p->entries[i] = {nullptr, static_cast<uint8_t>(i * 37 + 1), static_cast<uint8_t>(i * 11 + 5),
                         static_cast<uint8_t>(255 - i), 0};
    return p;
}

// A draw buffer with a border around the picture (x_offset columns left,
// y_offset lines above, spare columns right), pixel (x, y) of the picture
// holding value(x, y); the border holds 0xEE.
struct synthetic_screen {
    palette *colors;
    // A buffer line is the picture width plus 7: the 3 columns of x_offset on the left and 4 spare
    // ones on the right.
    unsigned int width, height, x_offset = 3, y_offset = 2, line_size;
    // Has to stay declared after line_size, because members are initialised in declaration order
    // and the buffer's size is computed from it.
    std::vector<uint8_t> buffer;
    // Starts all zero, so a pixel value at or past the palette's size maps to colour 0.
    uint8_t identity[256] = {};
    // Holds raw pointers to the palette, the identity table and the buffer of this same object.
    // Use the screen in place: a copy's record would still point into the first object, and both
    // destructors would delete the one palette. Resizing the buffer would also leave draw_buffer
    // stale.
    screenshot_record record = {};

    // The modulus sets the range of pixel values separately from the palette size. With 16 colours
    // and modulus 32 the picture holds values past the palette, which exercises the mapping to
    // colour 0.
    synthetic_screen(uint32_t color_count, unsigned int w, unsigned int h, unsigned int modulus)
        : colors(test_palette(color_count)), width(w), height(h), line_size(w + 7),
          buffer(static_cast<size_t>(line_size) * (h + 4), 0xee)
    {
        // For a picture 6 wide, line_size is 13, so pixel (1, 2) lies at (2 + 2) * 13 + 3 + 1 = 56
        // and holds 1 + 3 * 2 = 7. The factor 3 makes neighbouring lines differ, so a picture
        // shifted by a line does not match.
        for (unsigned int y = 0; y < h; y++)
            for (unsigned int x = 0; x < w; x++)
                buffer[(y + y_offset) * line_size + x_offset + x] = static_cast<uint8_t>((x + 3 * y) % modulus);
        for (uint32_t i = 0; i < color_count && i < 256; i++)
            identity[i] = static_cast<uint8_t>(i);
        record.palette = colors;
        record.color_map = identity;
        record.draw_buffer = buffer.data();
        record.line_size = line_size;
        record.width = w;
        record.height = h;
        record.max_width = w;
        // Counts every line of the buffer: 2 above the picture, h of picture and 2 below.
        record.max_height = h + 4;
        // Displayed lines are counted from the top of the draw buffer, not of the picture, hence
        // the added y_offset. The last line is inclusive, so last - first + 1 gives the height.
        record.first_displayed_line = y_offset;
        record.last_displayed_line = y_offset + h - 1;
        record.x_offset = x_offset;
        record.y_offset = y_offset;
        record.x_size_factor = record.y_size_factor = 1;
        record.convert_line = screenshot_convert_line;
    }
    // Frees whichever palette the pointer holds at the end. A test that swaps the palette must
    // delete the old one itself and hand over ownership of the new one.
    ~synthetic_screen() { palette_delete(colors); }
    // Reads the buffer instead of recomputing the formula, so it stays right after a test has
    // overwritten pixels. Coordinates are relative to the picture, without the border.
    uint8_t value(unsigned int x, unsigned int y) const
    {
        return buffer[(y + y_offset) * line_size + x_offset + x];
    }
};

// The machine's side of a screenshot for the tests: any canvas but none is
// "the VIC-II's", and its screen is the current synthetic one.
synthetic_screen *captured_screen = nullptr;
// Hands over only the palette, the buffer and its geometry. The record's width, height, colour map
// and line converter are not filled in here, so tests going through screenshot_take also check how
// those are set up.
int capture_synthetic_screen(screenshot_record *record, video_output *canvas)
{
    if (canvas == nullptr || captured_screen == nullptr)
        return -1;
    const screenshot_record &source = captured_screen->record;
    record->palette = source.palette;
    record->draw_buffer = source.draw_buffer;
    record->line_size = source.line_size;
    record->max_width = source.max_width;
    record->max_height = source.max_height;
    record->first_displayed_line = source.first_displayed_line;
    record->last_displayed_line = source.last_displayed_line;
    record->x_offset = source.x_offset;
    record->x_size_factor = record->y_size_factor = 1;
    return 0;
}

int some_canvas_storage;
// A non-null address with no video_output behind it. The capture hook only compares it with null;
// nothing may read through it.
video_output *const vicii_canvas = reinterpret_cast<video_output *>(&some_canvas_storage);

uint32_t le32_at(const std::vector<uint8_t> &bytes, size_t offset)
{
    // Bytes are promoted to int before shifting, so the top one is cast to uint32_t first: a value
    // of 128 or more shifted by 24 would not fit a signed int. The caller must make sure that
    // offset + 3 lies inside the vector.
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16
           | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

struct picture_files : ::testing::Test {
    temp_dir dir;
    void SetUp() override
    {
        screenshot_open_log();
        graphics_output_init();
        screenshot_set_capture(capture_synthetic_screen);
    }
    void TearDown() override
    {
        // The test body has returned by now and its synthetic screen is gone, so the hook and the
        // pointer are both cleared before another test can use them.
        screenshot_set_capture(nullptr);
        captured_screen = nullptr;
        graphics_output_shutdown();
    }
};

TEST_F(picture_files, drivers_are_listed_bmp_first_and_found_by_exact_name)
{
    EXPECT_EQ(graphics_output_driver_count(), 2);
    const graphics_output_driver *first = graphics_output_first_driver();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, "BMP");
    EXPECT_STREQ(first->default_extension, "bmp");
    // The call takes no argument, so the position in the list is kept between calls:
    // graphics_output_first_driver has to come first, and one more call after the last driver
    // gives null.
    const graphics_output_driver *second = graphics_output_next_driver();
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->name, "PNG");
    EXPECT_STREQ(second->default_extension, "png");
    EXPECT_EQ(graphics_output_next_driver(), nullptr);

    EXPECT_EQ(graphics_output_find_driver("PNG"), second);
    // Starts out non-null so that the null checked below can only have come from the failed
    // lookup.
    const graphics_output_driver *found = first;
    std::vector<std::string> lines = logged([&] { found = graphics_output_find_driver("bmp"); });
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(lines, std::vector<std::string>{
                         "Graphics Output: Error - Requested graphics output driver bmp not found."});
}

TEST_F(picture_files, a_4_bit_bmp_has_the_windows_layout_with_rows_bottom_up_left_pixel_high)
{
    // Six pixels at 4 bits take 3 bytes, padded to 4, so three rows add 12 bytes to the 54 of
    // headers and the 64 of colour table: 130 in all. The last line holds 6 to 11 and comes first
    // as 67 89 ab.
    synthetic_screen screen(16, 6, 3, 16);
    std::string name = dir.file("small");
    ASSERT_EQ(bmp_output_write_all(&screen.record, name.c_str()), 0);

    std::vector<uint8_t> expected = {
        'B', 'M', 130, 0, 0, 0, 0, 0, 0, 0, 118, 0, 0, 0, // 54 + 64 + 4 x 3 bytes, data at 118
        40, 0, 0, 0, 6, 0, 0, 0, 3, 0, 0, 0,            // header size, width, height (bottom-up)
        1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0,             // planes, bits, no compression, size 0
        0xa0, 0x0f, 0, 0, 0xa0, 0x0f, 0, 0,             // 4000 pixels per metre both ways
        16, 0, 0, 0, 16, 0, 0, 0,                       // colours used, important
    };
    // Each colour table entry is stored as blue, green, red and a zero byte, the reverse of the
    // usual RGB order.
    for (uint32_t i = 0; i < 16; i++) {
        const palette_color &c = screen.colors->entries[i];
        expected.insert(expected.end(), {c.blue, c.green, c.red, 0});
    }
    // Pixel values x + 3y, two to a byte, rows padded to 4 bytes, last line first.
    expected.insert(expected.end(), {0x67, 0x89, 0xab, 0, 0x34, 0x56, 0x78, 0, 0x01, 0x23, 0x45, 0});
    EXPECT_EQ(file_bytes(name + ".bmp"), expected);
}

TEST_F(picture_files, more_than_16_colours_give_an_8_bit_bmp_with_the_whole_colour_table)
{
    // 17 is the smallest count that no longer fits 4-bit pixels. The width of 5 makes the row
    // padding visible, as each row grows to 8 bytes.
    synthetic_screen screen(17, 5, 2, 17);
    std::string name = dir.file("wide.bmp");
    ASSERT_EQ(bmp_output_write_all(&screen.record, name.c_str()), 0);
    std::vector<uint8_t> bytes = file_bytes(name);
    ASSERT_EQ(bytes.size(), 54u + 4 * 17 + 8 * 2);
    EXPECT_EQ(le32_at(bytes, 2), bytes.size());
    EXPECT_EQ(le32_at(bytes, 10), 54u + 4 * 17);
    EXPECT_EQ(bytes[28], 8);
    EXPECT_EQ(le32_at(bytes, 46), 17u);
    EXPECT_EQ(le32_at(bytes, 50), 17u);
    const palette_color &last = screen.colors->entries[16];
    // Entry 16 starts 16 * 4 = 64 bytes into the table. Checking the last one shows that the table
    // is not cut off at 16 colours.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 54 + 64, bytes.begin() + 54 + 68),
              (std::vector<uint8_t>{last.blue, last.green, last.red, 0}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 122, bytes.end()),
              (std::vector<uint8_t>{3, 4, 5, 6, 7, 0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0}));
}

TEST_F(picture_files, a_2_colour_page_gives_a_4_bit_bmp_with_a_2_entry_table)
{
    synthetic_screen screen(2, 8, 1, 2);
    std::string name = dir.file("page");
    ASSERT_EQ(bmp_output_write_all(&screen.record, name.c_str()), 0);
    std::vector<uint8_t> bytes = file_bytes(name + ".bmp");
    EXPECT_EQ(bytes[28], 4);
    // 54 bytes of headers plus 2 entries of 4 bytes: the table follows the palette's size, not the
    // 16 colours that 4 bits could address.
    EXPECT_EQ(le32_at(bytes, 10), 62u);
    EXPECT_EQ(le32_at(bytes, 46), 2u);
    // The values alternate 0, 1 across the 8 pixels, so each byte is 0x01, and 4 bytes need no
    // padding.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 62, bytes.end()),
              (std::vector<uint8_t>{0x01, 0x01, 0x01, 0x01}));
}

TEST_F(picture_files, bmp_names_get_the_extension_unless_they_end_with_it_in_any_case)
{
    synthetic_screen screen(16, 4, 1, 16);
    ASSERT_EQ(bmp_output_write_all(&screen.record, dir.file("shot").c_str()), 0);
    ASSERT_EQ(bmp_output_write_all(&screen.record, dir.file("SHOT.BMP").c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(dir.file("shot.bmp")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("SHOT.BMP")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("SHOT.BMP.bmp")));
}

TEST_F(picture_files, a_palette_of_more_than_256_colours_is_refused_for_bmp)
{
    // The modulus of 256 keeps every pixel value within a byte, so the palette's size alone is the
    // reason for the refusal.
    synthetic_screen screen(300, 4, 1, 256);
    int result = 0;
    std::vector<std::string> lines = logged(
        [&] { result = bmp_output_write_all(&screen.record, dir.file("many").c_str()); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(lines, std::vector<std::string>{"Max 256 colors supported."});
    EXPECT_FALSE(std::filesystem::exists(dir.file("many.bmp")));
}

TEST_F(picture_files, a_pal_screenshot_is_384_by_272_from_the_first_displayed_line)
{
    // 386 columns wide, displayed lines 16 to 287 of 312.
    synthetic_screen screen(16, 386, 312, 32);
    screen.record.first_displayed_line = 16 + screen.y_offset;
    screen.record.last_displayed_line = 287 + screen.y_offset;
    captured_screen = &screen;
    std::string name = dir.file("frame.bmp");
    ASSERT_EQ(screenshot_take("BMP", name.c_str(), vicii_canvas), 0);

    std::vector<uint8_t> bytes = file_bytes(name);
    ASSERT_EQ(bytes.size(), 54u + 64 + 192 * 272);
    EXPECT_EQ(le32_at(bytes, 10), 118u);
    EXPECT_EQ(le32_at(bytes, 18), 384u);
    EXPECT_EQ(le32_at(bytes, 22), 272u);
    // Picture line 0 is draw-buffer line 16, stored last; colours 16-31 are
    // past the palette and map to colour 0.
    for (unsigned int line : {0u, 271u}) {
        const uint8_t *row = bytes.data() + 118 + 192 * (271 - line);
        for (unsigned int x = 0; x < 384; x++) {
            uint8_t v = screen.value(x, line + 16);
            uint8_t expected = v < 16 ? v : 0;
            // The left pixel of each pair sits in the high half of the byte.
            uint8_t got = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0f;
            ASSERT_EQ(got, expected) << "line " << line << " x " << x;
        }
    }
}

TEST_F(picture_files, a_png_screenshot_reads_back_opaque_with_the_palette_colours)
{
    synthetic_screen screen(16, 10, 5, 32);
    captured_screen = &screen;
    std::string name = dir.file("frame");
    ASSERT_EQ(screenshot_take("PNG", name.c_str(), vicii_canvas), 0);

    std::vector<uint8_t> bytes = file_bytes(name + ".png");
    // The 8-byte signature and the whole IHDR chunk (length 4, type 4, data 13, checksum 4) take
    // 33 bytes, so the slices below stay inside the vector.
    ASSERT_GT(bytes.size(), 33u);
    // IHDR: 8 x 5 (10 rounded down to 4s), depth 8, RGBA, not interlaced.
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "IHDR");
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 16, bytes.begin() + 29),
              (std::vector<uint8_t>{0, 0, 0, 8, 0, 0, 0, 5, 8, 6, 0, 0, 0}));

    // libpng's simplified reader needs a zeroed struct with the version set. Beginning the read
    // fills in the size; the format chosen after that decides what finishing the read delivers,
    // and PNG_IMAGE_SIZE depends on it, so the buffer is sized only then.
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, (name + ".png").c_str()), 0) << image.message;
    ASSERT_EQ(image.width, 8u);
    ASSERT_EQ(image.height, 5u);
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0) << image.message;
    for (unsigned int y = 0; y < 5; y++) {
        for (unsigned int x = 0; x < 8; x++) {
            uint8_t v = screen.value(x, y);
            // Pixel (7, 3) holds 7 + 9 = 16, just past the palette, and is expected in the colour
            // of entry 0; pixel (7, 2) holds 13 and keeps its own.
            const palette_color &c = screen.colors->entries[v < 16 ? v : 0];
            const uint8_t *px = pixels.data() + 4 * (y * 8 + x);
            EXPECT_EQ(std::vector<uint8_t>(px, px + 4), (std::vector<uint8_t>{c.red, c.green, c.blue, 255}))
                << "x " << x << " y " << y;
        }
    }
}

// The RGB of every pixel of a written picture, read back: a PNG through
// libpng, an 8-bit BMP through its colour table (rows bottom-up).
std::vector<uint8_t> picture_rgb(const std::string &driver, const std::string &file,
                                 unsigned int width, unsigned int height)
{
    // Stays empty and is returned as such whenever the file is unreadable or has another size or
    // depth than asked for, so callers compare sizes before looking at pixels.
    std::vector<uint8_t> rgb;
    if (driver == "PNG") {
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        if (png_image_begin_read_from_file(&image, file.c_str()) == 0)
            return rgb;
        image.format = PNG_FORMAT_RGB;
        std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
        if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0
            || image.width != width || image.height != height)
            return rgb;
        return pixels;
    }
    std::vector<uint8_t> bytes = file_bytes(file);
    // Assumes a full table of 256 entries, which puts the pixels at 54 + 1024 = 1078. A BMP
    // written with a smaller palette fails the size check below.
    const size_t data = 54 + 4 * 256, row_bytes = (width + 3) / 4 * 4;
    if (bytes.size() != data + row_bytes * height || bytes[28] != 8)
        return rgb;
    for (unsigned int y = 0; y < height; y++)
        for (unsigned int x = 0; x < width; x++) {
            uint8_t index = bytes[data + (height - 1 - y) * row_bytes + x];
            const uint8_t *entry = &bytes[54 + 4 * index]; // blue, green, red, 0
            rgb.insert(rgb.end(), {entry[2], entry[1], entry[0]});
        }
    return rgb;
}

// With PAL emulation the raster's palette is the mixed one (colour above x
// 16 + colour here). A screenshot must show what the window's PAL renderer
// draws from the same draw buffer, not every pixel paired with black: a
// blue area with a red and a white block in it and the light blue border
// around gives uniform areas, edges on every side and the border's pairs,
// compared pixel by pixel with the renderer's own output.
TEST_F(picture_files, a_pal_emulation_screenshot_shows_the_colours_the_pal_renderer_draws)
{
    // video_colors is global, and a failing ASSERT returns early from the test. The destructor
    // puts the saved settings back on every way out; it must be declared before the settings are
    // changed.
    struct settings_restore {
        video_color_settings saved = video_colors;
        ~settings_restore() { video_colors = saved; }
    } restore;
    video_colors.pal_emulation = 1;
    video_colors.pal_mode = 0; // the mixed-palette variant at every depth

    // The width of 24 is a multiple of 4, so the screenshot keeps all the columns and can be
    // compared with the renderer's output pixel for pixel.
    synthetic_screen screen(16, 24, 12, 16);
    // The 16-colour palette only served the constructor. It is deleted here and its successor left
    // to the destructor; the record holds its own copy of the pointer and has to be updated too.
    palette_delete(screen.colors);
    screen.colors = video_color_make_palette(&vicii_color_model_new);
    ASSERT_EQ(screen.colors->num_entries, 256u);
    screen.record.palette = screen.colors;
    // Fills the border as well, replacing its 0xEE, because mixing looks at the colour above and
    // the picture's first line has the border over it. The buffer keeps its size, so
    // record.draw_buffer stays valid.
    std::fill(screen.buffer.begin(), screen.buffer.end(), 14);
    for (unsigned int y = 1; y < 11; y++)
        for (unsigned int x = 2; x < 22; x++) {
            uint8_t colour = x >= 5 && x < 9 && y >= 3 && y < 7 ? 2
                             : x >= 14 && x < 19 && y >= 5 && y < 9 ? 1
                                                                   : 6;
            screen.buffer[(y + screen.y_offset) * screen.line_size + screen.x_offset + x] = colour;
        }

    // The window's canvas: host colour per mixed-palette entry, then the
    // picture's rectangle through the PAL renderer.
    video_render_settings render = {};
    render.rendermode = VIDEO_RENDER_PAL_1X1;
    for (unsigned int i = 0; i < 256; i++) {
        const palette_color &c = screen.colors->entries[i];
        // Packs red, green and blue into bits 16 to 23, 8 to 15 and 0 to 7; the loop over the
        // drawn pixels below unpacks them with the same shifts, so the two have to change
        // together.
        video_render_set_host_color(&render, i, c.red << 16 | c.green << 8 | c.blue, 32);
    }
    const unsigned int w = screen.width, h = screen.height;
    std::vector<uint32_t> drawn(w * h);
    // Starts at the picture's corner inside the border and writes to the corner of drawn. The
    // source pitch is line_size bytes, the target pitch w * 4 for 32-bit pixels.
    video_render_dispatch(&render, screen.buffer.data(), reinterpret_cast<uint8_t *>(drawn.data()),
                          w, h, screen.x_offset, screen.y_offset, 0, 0, screen.line_size, w * 4,
                          32);
    std::vector<uint8_t> expected;
    for (uint32_t pixel : drawn)
        expected.insert(expected.end(), {static_cast<uint8_t>(pixel >> 16),
                                         static_cast<uint8_t>(pixel >> 8),
                                         static_cast<uint8_t>(pixel)});
    // The blue area's inside is blue paired with itself at full strength.
    const palette_color &blue = screen.colors->entries[6 * 16 + 6];
    // Pixel (11, 10) is on the last blue line, with blue above it and clear of both blocks, so its
    // index is 6 * 16 + 6 = 102. This checks the reference picture itself before the screenshots
    // are measured against it.
    const size_t inside = 3 * (10 * w + 11);
    EXPECT_EQ(std::vector<uint8_t>(expected.begin() + inside, expected.begin() + inside + 3),
              (std::vector<uint8_t>{blue.red, blue.green, blue.blue}));

    captured_screen = &screen;
    for (const char *driver : {"BMP", "PNG"}) {
        SCOPED_TRACE(driver);
        std::string name = dir.file(std::string("pal.") + (driver[0] == 'B' ? "bmp" : "png"));
        ASSERT_EQ(screenshot_take(driver, name.c_str(), vicii_canvas), 0);
        std::vector<uint8_t> seen = picture_rgb(driver, name, w, h);
        // Must come before the loop: a picture that could not be read back is empty, and the loop
        // would then compare nothing and pass.
        ASSERT_EQ(seen.size(), expected.size());
        for (size_t i = 0; i < seen.size(); i += 3)
            ASSERT_EQ(std::vector<uint8_t>(seen.begin() + i, seen.begin() + i + 3),
                      std::vector<uint8_t>(expected.begin() + i, expected.begin() + i + 3))
                << "pixel " << i / 3 % w << "," << i / 3 / w;
    }
}

TEST_F(picture_files, the_converter_refuses_lines_past_the_picture_and_unknown_modes)
{
    synthetic_screen screen(16, 4, 3, 16);
    // Four pixels of 4 bytes each. The 0xaa filling shows that mode 1 really writes the fourth
    // byte as 0 and does not just leave it alone.
    std::vector<uint8_t> dest(16, 0xaa);
    std::vector<std::string> lines = logged([&] {
        screenshot_convert_line(&screen.record, dest.data(), 2, 1);
    });
    EXPECT_TRUE(lines.empty());
    const palette_color &c = screen.colors->entries[screen.value(3, 2)];
    EXPECT_EQ(std::vector<uint8_t>(dest.begin() + 12, dest.end()),
              (std::vector<uint8_t>{c.red, c.green, c.blue, 0}));

    std::vector<uint8_t> untouched(16, 0x55);
    dest = untouched;
    // One line past the end, a negative line, and a valid line with an unknown mode. Each is
    // logged once, and the buffer must keep its 0x55 throughout, so the checks have to come before
    // any write.
    lines = logged([&] {
        screenshot_convert_line(&screen.record, dest.data(), 3, 0);
        screenshot_convert_line(&screen.record, dest.data(), -1, 0);
        screenshot_convert_line(&screen.record, dest.data(), 0, 2);
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"Screenshot: Error - Invalild line `3' request.",
                                               "Screenshot: Error - Invalild line `-1' request.",
                                               "Screenshot: Error - Invalid mode 2."}));
    EXPECT_EQ(dest, untouched);
}

TEST_F(picture_files, a_screenshot_fails_for_an_unknown_driver_a_foreign_canvas_or_a_failed_save)
{
    synthetic_screen screen(16, 8, 2, 16);
    captured_screen = &screen;
    int result = 0;
    // The three cases stop at different stages: the driver lookup, the capture hook and the
    // driver's save. Each one logs a single line, and the earlier stages are given valid input so
    // that only the intended one fails.
    std::vector<std::string> lines =
        logged([&] { result = screenshot_take("JPG", dir.file("a").c_str(), vicii_canvas); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(lines, std::vector<std::string>{
                         "Graphics Output: Error - Requested graphics output driver JPG not found."});

    lines = logged([&] { result = screenshot_take("BMP", dir.file("b").c_str(), nullptr); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(lines, std::vector<std::string>{"Screenshot: Error - Retrieving screen geometry failed."});

    lines = logged([&] { result = screenshot_take("PNG", dir.file("no/dir/c").c_str(), vicii_canvas); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(lines, std::vector<std::string>{"Screenshot: Error - Saving failed..."});
}

// A picture that could not be written completely is reported as a failure
// and removed, by either driver.
TEST_F(picture_files, a_failed_picture_write_fails_and_leaves_no_file)
{
    synthetic_screen screen(16, 64, 64, 16);
    for (const char *driver_name : {"BMP", "PNG"}) {
        SCOPED_TRACE(driver_name);
        const graphics_output_driver *driver = graphics_output_find_driver(driver_name);
        ASSERT_NE(driver, nullptr);
        // The directory does not exist, so the file cannot even be created; the write errors below
        // take a different path, after a successful open.
        EXPECT_EQ(driver->save(&screen.record, dir.file("missing/dir/shot").c_str()), -1);

        // Every write goes to a full disk.
        std::string full = dir.file(std::string("full.") + driver->default_extension);
        // The link has the name the driver will build from "full" and its extension, so opening it
        // reaches /dev/full, a Linux device on which writes fail with no space left.
        std::filesystem::create_symlink("/dev/full", full);
        int result = 0;
        logged([&] { result = driver->save(&screen.record, dir.file("full").c_str()); });
        EXPECT_EQ(result, -1);
        // Looks at the link itself, where exists() would follow it to the device. Removing the
        // failed picture deletes the link, never /dev/full.
        EXPECT_FALSE(std::filesystem::is_symlink(full));
        // A failed save must also leave no driver state in the record, since the next driver in
        // the loop is given the same one.
        EXPECT_EQ(screen.record.driver_data, nullptr);
    }

    // libpng refuses a picture without columns (its error returns through the
    // jump buffer).
    screen.record.width = 0;
    int result = 0;
    logged([&] { result = png_output_write_all(&screen.record, dir.file("empty").c_str()); });
    EXPECT_EQ(result, -1);
    // The error jump skips the rest of the normal writing path, so removing the file has to happen
    // on the error path as well.
    EXPECT_FALSE(std::filesystem::exists(dir.file("empty.png")));
}

} // namespace
