// Palette files: what the writer produces byte for byte, that it reads back
// to the same colours, the syntax the reader accepts, and every bad file
// refused with its message while the palette keeps its old colours.

#include "video/palette.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/sysfile.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

// Runs the call with stderr captured and returns the log lines it wrote, in order. A failing
// ASSERT inside the passed lambda leaves just the lambda, so the test body goes on after it. Calls
// must not be nested, since gtest allows one stderr capture at a time.
template <typename F> std::vector<std::string> logged(F call)
{
    testing::internal::CaptureStderr();
    call();
    return log_lines_as_shown(testing::internal::GetCapturedStderr());
}

// 16 lines of colour n = (n, 2n, 3n) with dither n % 16, as a file holds them.
std::string entry_lines(int count)
{
    std::string text;
    for (int n = 0; n < count; n++) {
        char line[32];
        // For n = 15 this gives "0F 1E 2D F". The colours keep to two digits up to n = 85, where
        // 3n is 255; a larger count would write a third digit that is above FF.
        snprintf(line, sizeof line, "%02X %02X %02X %X\n", n, 2 * n, 3 * n, n % 16);
        text += line;
    }
    return text;
}

struct palette_files : ::testing::Test {
    temp_dir dir;
    palette *p = nullptr;

    void SetUp() override
    {
        palette_open_log();
        // The temporary directory becomes the system path, so the tests can load a file by its
        // bare name, such as "bad.qpl".
        system_file_set_directory(dir.path.c_str(), 0);
        p = palette_new(16, nullptr);
        // Every entry starts as 11 22 33 4, a colour that no line of the test files holds, so an
        // entry overwritten by a refused load shows up in expect_old_colors.
        for (uint32_t i = 0; i < 16; i++)
            p->entries[i] = {nullptr, 0x11, 0x22, 0x33, 4};
    }
    void TearDown() override
    {
        palette_delete(p);
        system_file_release();
        system_file_release_directory();
    }
    // Looks at all 16 entries, because a reader that stored colours while still parsing would
    // spoil just the first few before it met the bad line.
    void expect_old_colors() const
    {
        for (uint32_t i = 0; i < 16; i++) {
            const palette_color &c = p->entries[i];
            EXPECT_EQ(c.red, 0x11);
            EXPECT_EQ(c.green, 0x22);
            EXPECT_EQ(c.blue, 0x33);
            EXPECT_EQ(c.dither, 4);
        }
    }
};

TEST_F(palette_files, writer_produces_the_documented_text_and_reads_back_to_the_same_colours)
{
    static const char *const names[] = {"Black", "Light Blue"};
    palette *written = palette_new(2, names);
    written->entries[1].red = 0x00;
    written->entries[1].green = 0x88;
    written->entries[1].blue = 0xff;
    written->entries[1].dither = 5;
    // Red, green and blue of entry 0 are left as palette_new made them; the expected "00 00 00 F"
    // therefore also checks that new entries start black.
    written->entries[0].dither = 0x0f;
    std::string name = dir.file("two.qpl");
    ASSERT_EQ(palette_write_file(name.c_str(), written), 0);
    EXPECT_EQ(dir.read("two.qpl"), "#\n# QARN Palette file\n#\n"
                                   "# Syntax:\n# Red Green Blue Dither\n#\n\n"
                                   "# Black\n00 00 00 F\n\n"
                                   "# Light Blue\n00 88 FF 5\n\n");

    // These names differ from the ones in the file, so a reader that took names from the comment
    // lines would be noticed below.
    static const char *const other_names[] = {"first", "second"};
    palette *loaded = palette_new(2, other_names);
    logged([&] { ASSERT_EQ(palette_load_file(name.c_str(), loaded), 0); });
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(loaded->entries[i].red, written->entries[i].red);
        EXPECT_EQ(loaded->entries[i].green, written->entries[i].green);
        EXPECT_EQ(loaded->entries[i].blue, written->entries[i].blue);
        EXPECT_EQ(loaded->entries[i].dither, written->entries[i].dither);
    }
    // Loading changes colours only.
    EXPECT_STREQ(loaded->entries[0].name, "first");
    EXPECT_STREQ(loaded->entries[1].name, "second");
    palette_delete(loaded);
    palette_delete(written);
}

TEST_F(palette_files, a_computed_entry_without_name_is_written_with_the_formatters_marker)
{
    palette *nameless = palette_new(1, nullptr);
    ASSERT_EQ(palette_write_file(dir.file("one.qpl").c_str(), nameless), 0);
    // Looks for the entry's block alone, as the header is already compared in full by the test of
    // the two-entry file.
    EXPECT_NE(dir.read("one.qpl").find("# <NULL>\n00 00 00 0\n\n"), std::string::npos);
    palette_delete(nameless);
}

TEST_F(palette_files, a_name_is_found_with_the_qpl_extension_along_the_system_path)
{
    dir.write("default.qpl", entry_lines(16));
    // The name is given without its extension, while the file on disk has one; the logged path
    // shows which file was opened.
    std::vector<std::string> lines = logged([&] { ASSERT_EQ(palette_load_file("default", p), 0); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Palette: Loading palette `" + dir.file("default.qpl") + "'.");
    // The last of the 16 lines is "0F 1E 2D F", which is 15, 30, 45 and 15.
    EXPECT_EQ(p->entries[15].red, 15);
    EXPECT_EQ(p->entries[15].green, 30);
    EXPECT_EQ(p->entries[15].blue, 45);
    EXPECT_EQ(p->entries[15].dither, 15);
}

TEST_F(palette_files, blanks_comments_and_either_letter_case_are_accepted)
{
    // The first four lines hold no entry. The fifth is entry 0, with mixed case, a tab and blanks
    // at both ends, and the 15 generated lines after it make up the 16 the palette needs.
    std::string text = "# header\n"
                       "   # an indented comment\n"
                       "\n"
                       "  \t \n"
                       "  ff Fe\t0a  F   \n"
                       + entry_lines(15);
    dir.write("spaced.qpl", text);
    logged([&] { ASSERT_EQ(palette_load_file("spaced.qpl", p), 0); });
    EXPECT_EQ(p->entries[0].red, 0xff);
    EXPECT_EQ(p->entries[0].green, 0xfe);
    EXPECT_EQ(p->entries[0].blue, 0x0a);
    EXPECT_EQ(p->entries[0].dither, 0x0f);
    // The generated lines are shifted by one entry: entry 15 comes from the line for n = 14.
    EXPECT_EQ(p->entries[15].red, 14);
}

struct bad_file_case {
    const char *what;
    std::string contents;
    // The second line of the log; the first one is the notice that the file is being loaded.
    const char *message;
};

TEST_F(palette_files, a_bad_file_is_refused_with_its_message_and_the_old_colours_stay)
{
    const std::string two = "00 00 00 0\n11 11 11 1\n";
    const bad_file_case cases[] = {
        {"dither above F", two + "00 00 00 10\n", "Palette: Error - bad.qpl, 3: invalid value 10."},
        {"colour above FF", "100 00 00 0\n", "Palette: Error - bad.qpl, 1: invalid value 100."},
        {"negative colour", "00 -1 00 0\n",
         "Palette: Error - bad.qpl, 1: invalid value ffffffffffffffff."},
        {"0x prefix", "# c\n0x00 00 00 0\n", "Palette: Error - bad.qpl, 2: number expected."},
        {"three numbers", "00 00 00\n", "Palette: Error - bad.qpl, 1: number expected."},
        {"garbage after the dither", "00 00 00 0 x\n",
         "Palette: Error - bad.qpl, 1: garbage at end of line."},
        {"15 of 16 entries", entry_lines(15), "Palette: Error - bad.qpl: too few entries, 15 found, 16 expected."},
        {"only comments", "# nothing\n", "Palette: Error - bad.qpl: too few entries, 0 found, 16 expected."},
        {"17 of 16 entries", entry_lines(17), "Palette: Error - bad.qpl: too many entries, 16 expected."},
        {"empty file", "", "Palette: Error - Could not read from palette file."},
    };
    for (const bad_file_case &c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("bad.qpl", c.contents);
        int result = 0;
        std::vector<std::string> lines = logged([&] { result = palette_load_file("bad.qpl", p); });
        EXPECT_EQ(result, -1);
        // A wrong number of lines ends the whole test here, before lines[1] could be read past the
        // end; the cases after it are then not run.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], c.message);
        expect_old_colors();
    }
}

TEST_F(palette_files, a_missing_file_fails_without_touching_the_palette)
{
    EXPECT_EQ(palette_load_file("absent", p), -1);
    expect_old_colors();
}

TEST_F(palette_files, a_file_that_cannot_be_written_completely_fails_and_is_not_left_behind)
{
    // The directory "no/such" does not exist, so the file cannot even be opened.
    EXPECT_EQ(palette_write_file(dir.file("no/such/dir.qpl").c_str(), p), -1);
    // A full disk shows as a failed write or close.
    std::string full = dir.file("full.qpl");
    // On Linux, /dev/full accepts being opened but fails each write for lack of space. A text this
    // short may sit in the stdio buffer until the close, so the writer has to check that result as
    // well.
    std::filesystem::create_symlink("/dev/full", full);
    EXPECT_EQ(palette_write_file(full.c_str(), p), -1);
    // is_symlink looks at the link itself and does not follow it, so this checks that the name was
    // removed from the directory.
    EXPECT_FALSE(std::filesystem::is_symlink(full));
}

} // namespace
