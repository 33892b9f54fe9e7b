// T64 archives: which headers are taken (the magics with their padding, a
// directory size of 0, an in-use count past the directory, short files),
// how the search steps over free entries and wraps once, and how reading
// stops at a file's end, at the archive's end and at the 16-bit length of
// an entry whose end lies below its start.
#include "media/t64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tape_image.h"
#include "support/temp_dir.h"

namespace {

struct t64_fixture : ::testing::Test {
    temp_dir dir;

    std::string write(const std::vector<uint8_t> &bytes, const char *name = "t.t64")
    {
        return dir.write(name, tape_bytes_as_string(bytes));
    }

    // Writes the bytes to a file and opens it. Null means that the archive was refused; otherwise
    // the caller has to close the handle. The flag starts at 0, so the 1 must come from t64_open.
    t64_handle *open(const std::vector<uint8_t> &bytes)
    {
        std::string path = write(bytes);
        int read_only = 0;
        t64_handle *h = t64_open(path.c_str(), &read_only);
        if (h != nullptr) {
            EXPECT_EQ(read_only, 1) << "a T64 is always read-only";
        }
        return h;
    }
};

// A sound archive with files of four and three bytes, which the header cases then spoil one field
// at a time.
t64_test_image two_programs(void)
{
    t64_test_image image;
    image.files = {{"ALPHA", 0x0801, {1, 2, 3, 4}}, {"BETA", 0xc000, {9, 8, 7}}};
    return image;
}

TEST_F(t64_fixture, headers_are_taken_or_refused)
{
    struct header_case {
        const char *name;
        void (*change)(t64_test_image &);
        // As 0 means "not cut", an empty file is written as 1.
        size_t cut; // the file's length when not 0
        bool opens;
        int entries;
    };
    // The magic with zero bytes inside needs its length of 20 given, as std::string would
    // otherwise stop at the first of them. With 30 entries the directory would need 64 + 32 * 30 =
    // 1024 bytes, but the file is cut to 128.
    const header_case cases[] = {
        {"C64S tape image file", [](t64_test_image &) {}, 0, true, 2},
        {"C64S tape file with padding after it",
         [](t64_test_image &i) { i.magic = std::string("C64S tape file\0\0 v2", 20); }, 0, true, 2},
        {"C64 tape image file", [](t64_test_image &i) { i.magic = "C64 tape image file"; }, 0, true, 2},
        {"foreign magic", [](t64_test_image &i) { i.magic = "C64 TAPE IMAGE FILE"; }, 0, false, 0},
        {"directory size 0 is one entry",
         [](t64_test_image &i) {
             i.files.resize(1);
             i.num_entries = 0;
             i.used_entries = 0;
         },
         0, true, 1},
        {"more entries in use than the directory holds", [](t64_test_image &i) { i.used_entries = 3; },
         0, false, 0},
        {"header cut short", [](t64_test_image &) {}, 40, false, 0},
        {"directory cut short", [](t64_test_image &i) { i.num_entries = 30; }, 64 + 32 * 2, false, 0},
        {"empty file", [](t64_test_image &) {}, 1, false, 0},
    };
    for (const header_case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so no change carries over to the next.
        t64_test_image image = two_programs();
        c.change(image);
        std::vector<uint8_t> bytes = image.bytes();
        // A cut of 1 leaves 1 - 1 = 0 bytes; other values are used as they stand, so 40 leaves 40.
        if (c.cut != 0)
            bytes.resize(c.cut - (c.cut == 1 ? 1 : 0));
        t64_handle *h = open(bytes);
        ASSERT_EQ(h != nullptr, c.opens);
        if (h == nullptr)
            continue;
        EXPECT_EQ(static_cast<int>(h->directory.size()), c.entries);
        // The name fills all 16 bytes, padded with spaces and without a closing zero, so its
        // length is given when the string is made.
        uint8_t name[16];
        t64_get_header(h, name);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(name), 16), "TEST TAPE       ");
        EXPECT_EQ(t64_close(h), 0);
    }
    int read_only = 0;
    EXPECT_EQ(t64_open(dir.file("missing.t64").c_str(), &read_only), nullptr);
    EXPECT_EQ(read_only, 0) << "a failed open leaves the request alone";
}

TEST_F(t64_fixture, the_search_skips_free_entries_and_wraps_once)
{
    t64_test_image image;
    // The fourth value is the entry type, 1 when left out. "FREE" has type 0 and "ODD" type 3,
    // which leaves entries 1 and 3 for the search.
    image.files = {{"FREE", 0x1000, {0}, 0}, {"ONE", 0x0801, {1}}, {"ODD", 0x0801, {2}, 3},
                   {"TWO", 0x0801, {3}}};
    t64_handle *h = open(image.bytes());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(t64_current_entry(h), nullptr) << "no current entry before the first search";
    EXPECT_EQ(t64_seek_to_next_file(h, 0), 1);
    EXPECT_EQ(t64_seek_to_next_file(h, 0), 3) << "entry types other than 1 are skipped";
    // With 0 as its second argument the search does not wrap, so it fails behind entry 3; with 1
    // it goes on from the front.
    EXPECT_EQ(t64_seek_to_next_file(h, 0), -1);
    EXPECT_EQ(t64_seek_to_next_file(h, 1), 1) << "wraps to the first normal entry";
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(t64_current_entry(h)->name), 3), "ONE");

    EXPECT_EQ(t64_seek_to_file(h, 0), 0) << "direct seeks reach any entry, numbered from 0";
    EXPECT_EQ(t64_current_entry(h)->entry_type, 0);
    EXPECT_EQ(t64_seek_to_file(h, 4), -1);
    EXPECT_EQ(t64_seek_to_file(h, -1), -1);
    EXPECT_EQ(t64_seek_start(h), 0);
    // Entry 0 is current now although it is free, unlike right after opening, when there was no
    // current entry.
    EXPECT_EQ(h->current, 0);
    t64_close(h);

    t64_test_image empty;
    empty.files = {{"A", 0x0801, {1}, 0}, {"B", 0x0801, {1}, 0}};
    h = open(empty.bytes());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(t64_seek_to_next_file(h, 0), -1);
    // The search has to give up after one wrap, since with no normal entry it would otherwise go
    // round forever.
    EXPECT_EQ(t64_seek_to_next_file(h, 1), -1) << "all free: fails after the one wrap";
    t64_close(h);
}

TEST_F(t64_fixture, reading_stops_at_the_end_of_the_file_and_of_the_archive)
{
    std::vector<uint8_t> data(100);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<uint8_t>(i);
    t64_test_image image;
    // The fifth value sets the end address. "WRAPPED" ends at $0010, below its start at $FF00.
    // "LONG" claims 500 bytes but brings 100, and it stands last so that the archive ends behind
    // them.
    image.files = {{"A", 0x2000, data}, {"WRAPPED", 0xff00, {5, 6}, 1, 0x0010}, {"LONG", 0x3000, data, 1, 0x3000 + 500}};
    t64_handle *h = open(image.bytes());
    ASSERT_NE(h, nullptr);
    uint8_t buffer[600] = {};
    EXPECT_EQ(t64_read(h, buffer, 10), -1) << "no current file";

    ASSERT_EQ(t64_seek_to_next_file(h, 0), 0);
    // A length of 0 is fine and a negative one is refused. Neither moves the position, as the next
    // read still starts at the first byte.
    EXPECT_EQ(t64_read(h, buffer, 0), 0);
    EXPECT_EQ(t64_read(h, buffer, -1), -1);
    EXPECT_EQ(t64_read(h, buffer, 30), 30);
    // Stored behind the first 30 bytes, so that the buffer then holds the whole file for the
    // comparison.
    EXPECT_EQ(t64_read(h, buffer + 30, 500), 70) << "the rest of the file, no more";
    EXPECT_TRUE(std::equal(data.begin(), data.end(), buffer));
    // A read at the end of the file gives -1, not 0; 0 is the answer to a request for nothing.
    EXPECT_EQ(t64_read(h, buffer, 1), -1) << "read to its end";

    ASSERT_EQ(t64_seek_to_next_file(h, 0), 1);
    // $0010 - $FF00 in 16 bits is $0110, that is 272 bytes.
    EXPECT_EQ(t64_file_length(t64_current_entry(h)), 0x0110) << "(end - start) mod 65536";

    ASSERT_EQ(t64_seek_to_next_file(h, 0), 2);
    EXPECT_EQ(t64_read(h, buffer, 500), 100) << "an archive shorter than its directory promises";
    t64_close(h);
}

} // namespace
