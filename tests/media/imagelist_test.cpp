// Image listings: the directory of a disk or tape image file as the BASIC
// directory shows it, read without attaching the file.
#include "media/imagelist.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/heap_string.h"
#include "media/disk_fixture.h"
#include "support/d64_image.h"
#include "support/tape_image.h"
#include "support/temp_dir.h"

namespace {

struct heap_text_free {
    void operator()(char *text) const { heap_free(text); }
};
using heap_text = std::unique_ptr<char, heap_text_free>;

const std::string PAD(7, '\xa0'); // "TEST DISK" padded to 16 bytes

std::string text_or_none(char *text)
{
    heap_text owned(text);
    return owned ? std::string(owned.get()) : std::string("<none>");
}

struct imagelist_fixture : ::testing::Test {
    temp_dir dir;

    std::string write_d64(const d64_image &d, const std::string &name = "disk.d64")
    {
        return dir.write(name, std::string(d.bytes.begin(), d.bytes.end()));
    }

    // Both kinds of listing are taken quietly: the open attempts log their
    // failures, which these tests do not look at.
    std::string listing(int kind, const std::string &path, int mode, int unit = 0)
    {
        std::string text;
        logged([&] { text = text_or_none(image_listing_text(kind, path.c_str(), unit, mode)); });
        return text;
    }
    std::string file_name(int kind, const std::string &path, int n, int unit = 0)
    {
        std::string name;
        logged([&] { name = text_or_none(image_listing_file_name(kind, path.c_str(), unit, n)); });
        return name;
    }

    // Files of every kind of directory entry: closed and unclosed, locked,
    // a name using all 16 bytes, an odd type byte.
    std::string mixed_disk()
    {
        d64_image d = d64_formatted("TEST DISK", "AB");
        d64_add_file(d, "HELLO", 0x82, std::vector<uint8_t>(300, 1));
        d64_add_file(d, "LOG", 0x41, std::vector<uint8_t>(10, 2));
        d64_add_file(d, "ABCDEFGHIJKLMNOP", 0xc3, std::vector<uint8_t>(600, 3));
        d64_add_file(d, "ODD", 0x87, {});
        return write_d64(d);
    }
};

TEST_F(imagelist_fixture, a_disk_lists_its_entries_as_the_basic_directory_shows_them)
{
    std::string disk = mixed_disk();
    EXPECT_EQ(listing(IMAGE_LISTING_DISK, disk, IMAGE_LISTING_MACHINE_TEXT),
              "0 \"TEST DISK" + PAD + "\" AB\xa0" "2A"
              "\n2     \"HELLO\"             PRG "
              "\n1     \"LOG\"              *SEQ<"
              "\n3     \"ABCDEFGHIJKLMNOP\"  USR<"
              "\n1     \"ODD\"               FAB "
              "\n657 BLOCKS FREE.\n");
    // Host text swaps the case of PETSCII letters: names come out in lower
    // case, the padding as blanks, and the free-block line reads as typed.
    EXPECT_EQ(listing(IMAGE_LISTING_DISK, disk, IMAGE_LISTING_HOST_TEXT),
              "0 \"test disk       \" ab 2a"
              "\n2     \"hello\"             prg "
              "\n1     \"log\"              *seq<"
              "\n3     \"abcdefghijklmnop\"  usr<"
              "\n1     \"odd\"               fab "
              "\n657 BLOCKS FREE.\n");
    EXPECT_EQ(listing(IMAGE_LISTING_ANY, disk, IMAGE_LISTING_MACHINE_TEXT),
              listing(IMAGE_LISTING_DISK, disk, IMAGE_LISTING_MACHINE_TEXT));
}

TEST_F(imagelist_fixture, an_empty_directory_shows_the_empty_image_line_and_the_free_blocks)
{
    std::string disk = write_d64(d64_formatted("BLANK", "ZZ"));
    const std::string header = "0 \"BLANK" + std::string(11, '\xa0') + "\" ZZ\xa0" "2A";
    EXPECT_EQ(listing(IMAGE_LISTING_DISK, disk, IMAGE_LISTING_MACHINE_TEXT),
              header + "\n(EMPTY IMAGE.)\n664 BLOCKS FREE.\n");
    EXPECT_EQ(listing(IMAGE_LISTING_DISK, disk, IMAGE_LISTING_HOST_TEXT),
              "0 \"blank           \" zz 2a\n(Empty image.)\n664 BLOCKS FREE.\n");
}

// The directory chain goes on past its first block; a chain that comes back
// to a block it has visited, or leaves the disk, is refused whole instead
// of being walked for ever or listed in part.
TEST_F(imagelist_fixture, a_broken_directory_chain_gives_no_listing)
{
    struct chain_case {
        const char *name;
        uint8_t link_track, link_sector; // of 18/1
        uint8_t next_track, next_sector; // of 18/4, where 18/1 may lead
        int files;                       // -1: no listing
    };
    const chain_case cases[] = {
        {"chain over two blocks", 18, 4, 0, 0xff, 9},
        {"block linked to itself", 18, 1, 0, 0, -1},
        {"second block back to the first", 18, 4, 18, 1, -1},
        {"link to a track off the disk", 40, 0, 0, 0, -1},
        {"link to a sector off the track", 18, 19, 0, 0, -1},
    };
    for (const chain_case &c : cases) {
        SCOPED_TRACE(c.name);
        d64_image d = d64_formatted("CHAIN", "CH");
        for (int i = 0; i < 8; i++)
            d64_add_file(d, std::string("F").append(std::to_string(i + 1)), 0x82, {1});
        uint8_t *next = d.block(18, 4);
        next[0] = c.next_track;
        next[1] = c.next_sector;
        next[2] = 0x82;
        next[3] = 17;
        memset(next + 5, 0xa0, 16);
        next[5] = 'F';
        next[6] = '9';
        d.block(18, 1)[0] = c.link_track;
        d.block(18, 1)[1] = c.link_sector;
        std::string disk = write_d64(d);
        if (c.files < 0) {
            EXPECT_EQ(listing(IMAGE_LISTING_DISK, disk, IMAGE_LISTING_MACHINE_TEXT), "<none>");
            EXPECT_EQ(file_name(IMAGE_LISTING_DISK, disk, 1), "<none>");
        } else {
            EXPECT_EQ(file_name(IMAGE_LISTING_DISK, disk, c.files), "F9" + std::string(14, '\xa0'));
            EXPECT_EQ(file_name(IMAGE_LISTING_DISK, disk, c.files + 1), "<none>");
        }
    }
}

// A listing of a file never looks at what a unit has attached: every unit
// a drive may have lists the file itself, any other unit nothing.
TEST_F(imagelist_fixture, disk_listings_take_no_unit_or_a_drive_unit)
{
    std::string disk = mixed_disk();
    std::string expected = listing(IMAGE_LISTING_DISK, disk, IMAGE_LISTING_MACHINE_TEXT, 0);
    ASSERT_NE(expected, "<none>");
    for (int unit : {8, 9, 10, 11})
        EXPECT_EQ(listing(IMAGE_LISTING_DISK, disk, IMAGE_LISTING_MACHINE_TEXT, unit), expected)
            << "unit " << unit;
    for (int unit : {-1, 1, 4, 7, 12, 100})
        EXPECT_EQ(listing(IMAGE_LISTING_DISK, disk, IMAGE_LISTING_MACHINE_TEXT, unit), "<none>")
            << "unit " << unit;
}

// A T64 lists its used entries only, with sizes counted in 254-byte blocks
// and the first 16 bytes of the tape name; a tape has no free blocks.
TEST_F(imagelist_fixture, a_t64_lists_every_file_entry_without_a_free_block_line)
{
    t64_test_image archive;
    archive.tape_name = "MY ARCHIVE OF GAMES";
    archive.files = {
        {"EMPTY", 0x0801, {}},
        {"FULL BLOCK", 0x0801, std::vector<uint8_t>(254, 0)},
        {"FREE SLOT", 0x0801, {1}, 0},
        {"TWO BLOCKS", 0x1000, std::vector<uint8_t>(255, 0)},
        {"WRAPPED", 0xc000, {}, 1, 0x0000}, // end below start: 16-bit length
    };
    std::string t64 = dir.write("games.t64", tape_bytes_as_string(archive.bytes()));
    EXPECT_EQ(listing(IMAGE_LISTING_TAPE, t64, IMAGE_LISTING_MACHINE_TEXT),
              "0 \"MY ARCHIVE OF GA\" "
              "\n1     \"EMPTY           \"  PRG "
              "\n2     \"FULL BLOCK      \"  PRG "
              "\n2     \"TWO BLOCKS      \"  PRG "
              "\n65    \"WRAPPED         \"  PRG \n");
    EXPECT_EQ(listing(IMAGE_LISTING_ANY, t64, IMAGE_LISTING_MACHINE_TEXT),
              listing(IMAGE_LISTING_TAPE, t64, IMAGE_LISTING_MACHINE_TEXT))
        << "not a disk: the tape reader answers";
    EXPECT_EQ(listing(IMAGE_LISTING_DISK, t64, IMAGE_LISTING_MACHINE_TEXT), "<none>");
}

TEST_F(imagelist_fixture, a_tap_lists_the_files_its_headers_announce_under_the_tape_name)
{
    tap_test_image pulses;
    pulses.file("FIRST", 0x0801, 0x0900);
    pulses.file("SECOND", 0x1000, 0x1001);
    std::string tap = dir.write("game.tap", tape_bytes_as_string(pulses.bytes()));
    EXPECT_EQ(listing(IMAGE_LISTING_TAPE, tap, IMAGE_LISTING_HOST_TEXT),
              "0 \"c64-tape-raw\" "
              "\n2     \"first           \"  prg "
              "\n1     \"second          \"  prg \n");

    tap_test_image silent;
    silent.pilot(100);
    std::string blank = dir.write("blank.tap", tape_bytes_as_string(silent.bytes()));
    EXPECT_EQ(listing(IMAGE_LISTING_TAPE, blank, IMAGE_LISTING_MACHINE_TEXT),
              "0 \"C64-TAPE-RAW\" \n(EMPTY IMAGE.)\n");
}

TEST_F(imagelist_fixture, the_nth_file_name_is_the_stored_name_field)
{
    std::string disk = mixed_disk();
    t64_test_image archive;
    archive.files = {{"ONLY", 0x0801, {0}}};
    std::string t64 = dir.write("one.t64", tape_bytes_as_string(archive.bytes()));
    struct name_case {
        int kind;
        const std::string *path;
        int n;
        std::string name;
    };
    const name_case cases[] = {
        {IMAGE_LISTING_DISK, &disk, 1, "HELLO" + std::string(11, '\xa0')},
        {IMAGE_LISTING_DISK, &disk, 3, "ABCDEFGHIJKLMNOP"},
        {IMAGE_LISTING_DISK, &disk, 4, "ODD" + std::string(13, '\xa0')},
        {IMAGE_LISTING_DISK, &disk, 5, "<none>"},
        {IMAGE_LISTING_DISK, &disk, 0, "<none>"},
        {IMAGE_LISTING_DISK, &disk, -1, "<none>"},
        {IMAGE_LISTING_TAPE, &t64, 1, "ONLY            "},
        {IMAGE_LISTING_TAPE, &t64, 2, "<none>"},
        {IMAGE_LISTING_ANY, &disk, 1, "<none>"}, // only disk or tape ask for a name
        {IMAGE_LISTING_TAPE, &disk, 1, "<none>"},
        {IMAGE_LISTING_DISK, &t64, 1, "<none>"},
    };
    for (const name_case &c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " n " + std::to_string(c.n));
        EXPECT_EQ(file_name(c.kind, *c.path, c.n), c.name);
    }
}

TEST_F(imagelist_fixture, files_that_are_no_image_give_no_listing)
{
    const std::string files[] = {
        dir.file("missing.d64"),
        dir.write("text.d64", "not a disk image at all"),
        dir.write("empty.t64", ""),
        dir.write("short.tap", "C64-TAPE-RA"),
    };
    for (const std::string &f : files)
        for (int kind : {0, 1, 2, 3}) // any, disk, tape, no such kind
            EXPECT_EQ(listing(kind, f, IMAGE_LISTING_MACHINE_TEXT), "<none>")
                << f << " kind " << kind;
    EXPECT_EQ(text_or_none(image_listing_text(IMAGE_LISTING_ANY, nullptr, 0, 0)), "<none>");
}

} // namespace
