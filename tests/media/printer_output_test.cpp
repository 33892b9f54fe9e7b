// The printer outputs and the ascii driver: what a print job leaves in the
// text device's file (and how printers share a device), and how the
// graphics output cuts rows into pages of the page parameters' size.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "media/printer.h"
#include "printer_fixture.h"
#include "video/palette.h"

namespace {

using printer_outputs = printer_subsystem;

uint32_t le32(const std::string &bytes, size_t offset)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--)
        v = v << 8 | static_cast<uint8_t>(bytes[offset + static_cast<size_t>(i)]);
    return v;
}

// The page file names count on for as long as the program runs: the pages
// of a test are named from the number the shared name has now.
unsigned page_number_now(void)
{
    return static_cast<unsigned>(std::stoul(graphics_output_page_file_name() + 6));
}

std::string page_file(unsigned number)
{
    char name[32];
    snprintf(name, sizeof name, "prngfx%02u.bmp", number);
    return name;
}

void send(serial_device *device, const std::string &text)
{
    for (char c : text)
        ASSERT_EQ(device->write(nullptr, static_cast<uint8_t>(c), 0), 0);
}

TEST_F(printer_outputs, the_ascii_driver_follows_each_carriage_return_with_a_line_feed)
{
    ASSERT_EQ(resource_set("Printer4", 1), 0);
    serial_device *device = serial_device_of_unit(4);
    ASSERT_EQ(device->open(nullptr, nullptr, 0, 0), 0);
    send(device, "HELLO\r\x93\x0a");
    device->close(nullptr, 0);
    EXPECT_EQ(printed(), "HELLO\r\n\x93\n") << "nothing else is translated";
}

TEST_F(printer_outputs, printers_on_one_text_device_share_its_file_and_later_jobs_append)
{
    ASSERT_EQ(resource_set("Printer4", 1), 0);
    ASSERT_EQ(resource_set("Printer5", 1), 0);
    serial_device *p4 = serial_device_of_unit(4), *p5 = serial_device_of_unit(5);
    ASSERT_EQ(p4->open(nullptr, nullptr, 0, 0), 0);
    ASSERT_EQ(p5->open(nullptr, nullptr, 0, 0), 0);
    send(p4, "four ");
    send(p5, "five ");
    p4->close(nullptr, 0);
    EXPECT_EQ(printed(), "four five ") << "closing one printer closes the shared file";
    EXPECT_LT(printer_output_putc(PRINTER_5, 'x'), 0) << "the other printer has no file now";

    // A new print job in the same run keeps the first one's paper.
    p5->close(nullptr, 0);
    ASSERT_EQ(p4->open(nullptr, nullptr, 0, 0), 0);
    send(p4, "again");
    p4->close(nullptr, 0);
    EXPECT_EQ(printed(), "four five again");
}

TEST_F(printer_outputs, a_text_device_is_a_file_chosen_per_printer)
{
    ASSERT_EQ(resource_set("PrinterTextDevice3", dir.file("third.txt").c_str()), 0);
    ASSERT_EQ(resource_set("PrinterUserportTextDevice", 2), 0);
    ASSERT_EQ(printer_driver_open(PRINTER_USERPORT, 4), 0);
    ASSERT_EQ(printer_driver_putc(PRINTER_USERPORT, 4, 'u'), 0);
    ASSERT_EQ(printer_output_flush(PRINTER_USERPORT), 0);
    EXPECT_EQ(dir.read("third.txt"), "u") << "flush writes the buffered bytes out";
    printer_driver_close(PRINTER_USERPORT, 4);
    EXPECT_EQ(printed(), "");
}

// One page image of the picture's rows: each row of the BMP (4 bits a pixel,
// bottom-up) as '*' for ink and '.' for paper.
std::vector<std::string> bmp_rows(const std::string &bmp)
{
    uint32_t offset = le32(bmp, 10), width = le32(bmp, 18), height = le32(bmp, 22);
    size_t row_size = ((width + 1) / 2 + 3) & ~size_t{3};
    std::vector<std::string> rows(height);
    for (uint32_t y = 0; y < height; y++) {
        const char *row = bmp.data() + offset + row_size * (height - 1 - y);
        for (uint32_t x = 0; x < width; x++) {
            uint8_t pair = static_cast<uint8_t>(row[x / 2]);
            int index = x % 2 ? pair & 0x0f : pair >> 4;
            rows[y] += index == 0 ? '*' : '.';
        }
    }
    return rows;
}

TEST_F(printer_outputs, graphics_pages_fill_to_their_height_and_the_file_number_counts_on)
{
    ASSERT_EQ(resource_set("PrinterUserportOutput", "graphics"), 0);
    const printer_page_params params = {8, 3, nullptr};
    unsigned first = page_number_now();
    ASSERT_EQ(printer_output_open(PRINTER_USERPORT, &params), 0);
    // A row longer than the page keeps its first width - 1 characters and
    // the last one sent.
    for (char c : std::string("*.*.*.*...*\n* \n"))
        ASSERT_EQ(printer_output_putc(PRINTER_USERPORT, static_cast<uint8_t>(c)), 0);
    EXPECT_TRUE(dir.read(page_file(first)).empty()) << "the page is not full yet";
    ASSERT_EQ(printer_output_putc(PRINTER_USERPORT, '\n'), 0);
    std::string page = dir.read(page_file(first));
    ASSERT_GT(page.size(), 62u);
    EXPECT_EQ(le32(page, 18), 8u);
    EXPECT_EQ(le32(page, 22), 3u);
    EXPECT_EQ(bmp_rows(page), (std::vector<std::string>{"*.*.*.**", "*.......", "........"}));
    EXPECT_EQ(page_number_now(), first + 1);

    // Close writes the row in progress and pads the page with paper.
    ASSERT_EQ(printer_output_putc(PRINTER_USERPORT, '*'), 0);
    printer_output_close(PRINTER_USERPORT);
    EXPECT_EQ(bmp_rows(dir.read(page_file(first + 1))),
              (std::vector<std::string>{"*.......", "........", "........"}));
}

TEST_F(printer_outputs, page_file_names_carry_their_number_past_nine_and_ninety_nine)
{
    ASSERT_EQ(resource_set("PrinterUserportOutput", "graphics"), 0);
    if (page_number_now() > 9)
        GTEST_SKIP() << "earlier tests of this process have used the page numbers";
    const printer_page_params params = {2, 1, nullptr};
    ASSERT_EQ(printer_output_open(PRINTER_USERPORT, &params), 0);
    while (page_number_now() < 100)
        ASSERT_EQ(printer_output_putc(PRINTER_USERPORT, '\n'), 0);
    printer_output_close(PRINTER_USERPORT);
    for (const char *name : {"prngfx09.bmp", "prngfx10.bmp", "prngfx99.bmp", "prngfx100.bmp"})
        EXPECT_FALSE(dir.read(name).empty()) << name;
}

TEST_F(printer_outputs, a_page_converts_its_rows_to_palette_indices_or_colours)
{
    palette *colors = palette_new(2, nullptr);
    colors->entries[0] = {nullptr, 0x10, 0x20, 0x30, 0};
    colors->entries[1] = {nullptr, 0xa0, 0xb0, 0xc0, 0};
    // A writer that records what the page hands it.
    static std::string converted;
    static const graphics_output_driver recorder = {
        "BMP", "bmp",
        [](screenshot_record *r, const char *) {
            r->driver_data = &converted;
            return 0;
        },
        [](screenshot_record *) { return 0; },
        [](screenshot_record *r) {
            uint8_t indices[2], rgb0[8];
            r->convert_line(r, indices, 0, 0);
            r->convert_line(r, rgb0, 0, 1);
            converted.assign(reinterpret_cast<char *>(indices), 2);
            converted.append(reinterpret_cast<char *>(rgb0), 8);
            return 0;
        },
        nullptr};
    graphics_output_shutdown();
    ASSERT_EQ(graphics_output_register(&recorder), 0);
    ASSERT_EQ(resource_set("Printer4Output", "graphics"), 0);
    const printer_page_params params = {2, 5, colors};
    ASSERT_EQ(printer_output_open(PRINTER_4, &params), 0);
    for (char c : std::string("*x\n"))
        ASSERT_EQ(printer_output_putc(PRINTER_4, static_cast<uint8_t>(c)), 0);
    EXPECT_EQ(converted, std::string("\x00\x01\x10\x20\x30\x00\xa0\xb0\xc0\x00", 10));
    printer_output_close(PRINTER_4);
    palette_delete(colors);
}

} // namespace
