// Tests of the path and file utilities: search along directory lists, name
// clean-up, splitting and extensions, whole-file loads with start addresses
// and repetition, and trimmed line reading.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/file_util.h"
#include "core/heap_string.h"
#include "support/temp_dir.h"

namespace {

std::string take(char *text)
{
    std::string copy = text != nullptr ? text : "<none>";
    heap_free(text);
    return copy;
}

// Within each full run of 256 bytes every byte value occurs once, because 7 is odd, and i / 256
// shifts the next run by one. With seed 1, byte 0 is 1, byte 1 is 8 and byte 256 is 2, so a copy
// that is 256 bytes off is noticed.
std::string bytes_of(size_t count, int seed)
{
    std::string data(count, '\0');
    for (size_t i = 0; i < count; i++)
        data[i] = static_cast<char>((i * 7 + i / 256 + static_cast<size_t>(seed)) & 0xff);
    return data;
}

// Runs a test in a scratch directory and returns to the old one afterwards.
struct in_temp_dir : ::testing::Test {
    temp_dir dir;
    std::string old_cwd;
    std::string cwd; // as the host reports it (symbolic links resolved)

    // The old directory must be read before chdir, because TearDown needs it to get back. The new
    // one is asked for again instead of using dir.path, since expected absolute names have to
    // match what the host reports.
    void SetUp() override
    {
        old_cwd = take(host_current_dir());
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        cwd = take(host_current_dir());
    }
    // Runs before the members are destroyed, so the process has left the scratch directory by the
    // time dir goes away.
    void TearDown() override { ASSERT_EQ(chdir(old_cwd.c_str()), 0); }
};

using directory_search = in_temp_dir;

TEST_F(directory_search, plain_name_is_found_in_the_first_directory_that_holds_it)
{
    mkdir(dir.file("one").c_str(), 0755);
    mkdir(dir.file("two").c_str(), 0755);
    // Only "two" holds the file, so the search has to pass over "one" without a match first.
    dir.write("two/kernal", "k");
    std::string list = dir.file("one") + ":" + dir.file("two");
    EXPECT_EQ(take(path_search("kernal", list.c_str(), HOST_ACCESS_READ)), dir.file("two/kernal"));

    // An entry that ends in '/' gets no second separator.
    std::string slashed = dir.file("one") + ":" + dir.file("two") + "/";
    EXPECT_EQ(take(path_search("kernal", slashed.c_str(), HOST_ACCESS_READ)),
              dir.file("two/kernal"));

    EXPECT_EQ(take(path_search("basic", list.c_str(), HOST_ACCESS_READ)), "<none>");
    // A null list gives the same null result as a name that no listed directory holds.
    EXPECT_EQ(take(path_search("kernal", nullptr, HOST_ACCESS_READ)), "<none>");
}

TEST_F(directory_search, name_with_a_directory_is_not_searched_but_made_absolute_and_cleaned)
{
    dir.write("exists", "x");
    struct clean_case { const char *name; std::string expected; };
    // In "/a/b/../../c" the first "/../" removes b and leaves "/a/../c", the second removes a and
    // leaves "/c". At the root there is nothing to remove, so "/../c" loses just the step. A
    // backslash is an ordinary character here, unlike in path_split.
    const clean_case cases[] = {
        {"./exists", cwd + "/exists"},
        {"sub/missing", cwd + "/sub/missing"}, // need not exist
        {"/abs/file", "/abs/file"},
        {"/a//b", "/a/b"},
        {"/a/./b", "/a/b"},
        {"/a/b/../c", "/a/c"},
        {"/a/b/../../c", "/c"},
        {"/../c", "/c"},
        {"/a\\b/c", "/a\\b/c"},
        {"/a/b/..", "/a/b/.."}, // only "/../" with its closing '/' is a step up
    };
    // A search of "/nowhere" would find nothing, so a non-null result shows that the list was not
    // consulted.
    for (const clean_case &c : cases)
        EXPECT_EQ(take(path_search(c.name, "/nowhere", HOST_ACCESS_READ)), c.expected) << c.name;
}

// Both '/' and '\' separate, and the last of either kind decides. "/kernal" has an empty directory
// part and so gives null, which makes it look the same as the bare name "kernal".
TEST(path_names, splits_at_the_last_separator_and_gives_none_for_empty_parts)
{
    struct split_case { const char *path; const char *directory; const char *file; };
    const split_case cases[] = {
        {"roms/C64/kernal", "roms/C64", "kernal"},
        {"C:\\games\\x.d64", "C:\\games", "x.d64"},
        {"mixed\\dir/file", "mixed\\dir", "file"},
        {"kernal", "<none>", "kernal"},
        {"/kernal", "<none>", "kernal"},
        {"dir/", "dir", "<none>"},
        {"", "<none>", "<none>"},
        {nullptr, "<none>", "<none>"},
    };
    for (const split_case &c : cases) {
        // Both start as null because take reads and frees them even if path_split stores nothing.
        char *directory = nullptr;
        char *file = nullptr;
        path_split(c.path, &directory, &file);
        EXPECT_EQ(take(directory), c.directory) << (c.path ? c.path : "none");
        EXPECT_EQ(take(file), c.file) << (c.path ? c.path : "none");
    }
    char *only_file = nullptr;
    // A caller that wants one part only may pass null for the other.
    path_split("a/b", nullptr, &only_file);
    EXPECT_EQ(take(only_file), "b");
}

// The tail is compared only when the name has at least two characters more than the extension.
// "aprg" has 4, below 3 + 2, and gets ".prg"; "abPRG" has 5, its tail matches without regard to
// case, and it stays as it is.
TEST(path_names, extension_is_added_unless_the_name_already_ends_in_it)
{
    struct extension_case { const char *name; const char *extension; const char *expected; };
    const extension_case cases[] = {
        {"game", "d64", "game.d64"},
        {"prg", "prg", "prg.prg"},     // the name must be longer than the extension
        {"aprg", "prg", "aprg.prg"},   // ... by at least two characters
        {"abPRG", "prg", "abPRG"},     // case is ignored and the dot is not checked
        {"disk.D64", "d64", "disk.D64"},
        {"palette", "", "palette"},
    };
    for (const extension_case &c : cases) {
        // path_add_extension may replace the string behind the pointer, so it needs an owned heap
        // copy. path_with_extension leaves its argument alone and returns a new string; both must
        // agree on the text.
        char *name = string_dup(c.name);
        path_add_extension(&name, c.extension);
        EXPECT_EQ(take(name), c.expected) << c.name << " + " << c.extension;
        EXPECT_EQ(take(path_with_extension(c.name, c.extension)), c.expected);
    }
}

struct load_case {
    const char *what;
    size_t file_size; // SIZE_MAX: no file
    size_t buffer_size;
    int flags;
    int result;
    // Only used for cases that succeed.
    size_t skipped; // bytes dropped from the front of the file
};

// The start-address flag alone does not drop two bytes: at 8194 they go and the image fits, at
// 8196 they stay and the file is too long. LOAD_FILE_ALLOW_SHORT admits files shorter than the
// buffer, but neither longer nor empty ones.
const load_case load_cases[] = {
    {"exact size", 8192, 8192, 0, 0, 0},
    {"start address in front of an 8 KB image", 8194, 8192, LOAD_FILE_SKIP_START_ADDRESS, 0, 2},
    {"8196 bytes keep their first two and are too long", 8196, 8192, LOAD_FILE_SKIP_START_ADDRESS, -1, 0},
    {"shorter file without repetition", 4096, 8192, 0, -1, 0},
    {"longer file", 8193, 8192, LOAD_FILE_ALLOW_SHORT, -1, 0},
    {"short file repeated", 4096, 16384, LOAD_FILE_ALLOW_SHORT, 0, 0},
    {"empty file", 0, 16384, LOAD_FILE_ALLOW_SHORT, -1, 0},
    {"only a start address", 2, 8192, LOAD_FILE_SKIP_START_ADDRESS | LOAD_FILE_ALLOW_SHORT, -1, 0},
    {"missing file", SIZE_MAX, 8192, LOAD_FILE_ALLOW_SHORT, -1, 0},
};

TEST(whole_file_load, sizes_start_addresses_and_repetition)
{
    temp_dir dir;
    for (const load_case &c : load_cases) {
        // SIZE_MAX has to be tested before bytes_of, which would otherwise try to build a string
        // of that size.
        std::string data = c.file_size == SIZE_MAX ? "" : bytes_of(c.file_size, 1);
        std::string name = c.file_size == SIZE_MAX ? dir.file("absent") : dir.write("image", data);
        std::string buffer(c.buffer_size, '\xee');
        ASSERT_EQ(load_file(name.c_str(), buffer.data(), buffer.size(), c.flags), c.result) << c.what;
        if (c.result != 0)
            continue;
        std::string image = data.substr(c.skipped);
        // Checks every repeated copy: 4096 bytes in a buffer of 16384 are compared at 0, 4096,
        // 8192 and 12288. A successful case needs a non-empty image, or offset would not advance.
        for (size_t offset = 0; offset < buffer.size(); offset += image.size())
            EXPECT_EQ(buffer.substr(offset, image.size()), image) << c.what << " at " << offset;
    }
}

TEST(whole_file_load, repetition_leaves_a_partial_remainder_untouched)
{
    temp_dir dir;
    std::string data = bytes_of(3000, 5);
    std::string name = dir.write("cart", data);
    // Two copies of 3000 bytes fill 6000. A third would end at 9000, past 8192, so the last 2192
    // bytes must still hold the 0xee fill.
    std::string buffer(8192, '\xee');
    ASSERT_EQ(load_file(name.c_str(), buffer.data(), buffer.size(), LOAD_FILE_ALLOW_SHORT), 0);
    EXPECT_EQ(buffer.substr(0, 3000), data);
    EXPECT_EQ(buffer.substr(3000, 3000), data);
    EXPECT_EQ(buffer.substr(6000), std::string(2192, '\xee'));

    EXPECT_EQ(load_file("", buffer.data(), buffer.size(), 0), -1);
    EXPECT_EQ(load_file(nullptr, buffer.data(), buffer.size(), 0), -1);
}

TEST(whole_file_save, writes_the_bytes_and_refuses_nothing_to_write)
{
    temp_dir dir;
    std::string data = bytes_of(300, 9);
    EXPECT_EQ(save_file(dir.file("out").c_str(), data.data(), data.size()), 0);
    EXPECT_EQ(dir.read("out"), data);
    // Zero bytes to write count as a failure even though the path is usable.
    EXPECT_EQ(save_file(dir.file("empty").c_str(), data.data(), 0), -1);
    EXPECT_EQ(save_file("", data.data(), data.size()), -1);
    EXPECT_EQ(save_file(dir.file("no/such/dir").c_str(), data.data(), data.size()), -1);
}

// Presents a string as a FILE. The stream reads the string's own storage, so the text must outlive
// the reader; mode "r" keeps the const_cast from leading to a write.
struct line_reader {
    FILE *file;
    explicit line_reader(const std::string &text)
        : file(fmemopen(const_cast<char *>(text.data()), text.size(), "r"))
    {
    }
    ~line_reader() { fclose(file); }
};

TEST(text_line_reading, trims_line_ends_and_blanks)
{
    std::string text = "   \n\r\r\n  key = value \t\r\nlast";
    line_reader in(text);
    char buffer[64];
    // A blank line returns 0 and only the end returns -1, so a reading loop must test for a
    // negative result, not for zero.
    EXPECT_EQ(file_read_line(buffer, sizeof buffer, in.file), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(file_read_line(buffer, sizeof buffer, in.file), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(file_read_line(buffer, sizeof buffer, in.file), 11);
    EXPECT_STREQ(buffer, "key = value");
    EXPECT_EQ(file_read_line(buffer, sizeof buffer, in.file), 4);
    EXPECT_STREQ(buffer, "last");
    // At the end the buffer keeps what it had.
    EXPECT_EQ(file_read_line(buffer, sizeof buffer, in.file), -1);
    EXPECT_STREQ(buffer, "last");
}

TEST(text_line_reading, long_line_comes_back_in_pieces)
{
    std::string text = "abcdefghij klmnop\nnext\n";
    line_reader in(text);
    // Eight bytes leave room for seven characters and the terminator, so the first line of 17
    // comes back as 7, 7 and 3. The blank inside "hij klm" is kept, since only the ends are
    // trimmed.
    char buffer[8];
    const char *pieces[] = {"abcdefg", "hij klm", "nop", "next"};
    for (const char *piece : pieces) {
        EXPECT_EQ(file_read_line(buffer, sizeof buffer, in.file), static_cast<int>(strlen(piece)));
        EXPECT_STREQ(buffer, piece);
    }
    EXPECT_EQ(file_read_line(buffer, sizeof buffer, in.file), -1);
}

TEST(word_arrays, little_endian_arrays_round_trip_and_length_keeps_the_position)
{
    temp_dir dir;
    const uint32_t words[] = {0x12345678u, 0xdeadbeefu, 1u};
    FILE *out = fopen(dir.file("words").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    // The size is given in bytes, not in words: 12 for three values.
    EXPECT_EQ(file_write_le32_array(out, words, sizeof words), 0);
    fclose(out);
    EXPECT_EQ(dir.read("words").substr(0, 4), std::string("\x78\x56\x34\x12", 4));

    FILE *in = fopen(dir.file("words").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    // Starts away from the beginning so that a length query that fails to restore the position
    // shows up, both in ftell and in the words read next.
    fseek(in, 4, SEEK_SET);
    EXPECT_EQ(file_get_length(in), 12);
    EXPECT_EQ(ftell(in), 4);
    uint32_t back[2] = {};
    EXPECT_EQ(file_read_le32_array(in, back, 8), 0);
    EXPECT_EQ(back[0], 0xdeadbeefu);
    EXPECT_EQ(back[1], 1u);
    // The 8 bytes after position 4 are used up, so even one more word fails.
    EXPECT_EQ(file_read_le32_array(in, back, 4), -1);
    fclose(in);

    EXPECT_EQ(file_exists(dir.file("words").c_str()), 1);
    EXPECT_EQ(file_exists(dir.file("none").c_str()), 0);
}

using current_directory = in_temp_dir;

TEST_F(current_directory, deep_directory_is_reported_whole)
{
    // Longer than the first buffer several times over.
    std::string deep = cwd;
    for (int i = 0; i < 12; i++) {
        deep += "/directory-name-of-forty-characters-long";
        // One call makes one level, so each parent must exist before the next name is added. Every
        // level adds 40 characters with its slash, 480 in total.
        ASSERT_EQ(host_mkdir(deep.c_str(), 0755), 0);
    }
    ASSERT_EQ(host_chdir(deep.c_str()), 0);
    EXPECT_EQ(take(host_current_dir()), deep);
    char small[16];
    // A path that does not fit gives null and not a shortened name.
    EXPECT_EQ(host_getcwd(small, sizeof small), nullptr);
}

} // namespace
