// The virtual drive's directory: name options, wildcard patterns, the
// chain of directory blocks (growing it, and a chain that loops), scratch,
// and the "$" listing. The chain and BAM the drive wrote are read back
// from the image file's bytes here, not through the drive's code.
#include "media/vdrive_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/heap_string.h"
#include "disk_fixture.h"
#include "media/vdrive.h"
#include "media/vdrive_bam.h"
#include "support/temp_dir.h"

namespace {

size_t d64_offset(int track, int sector)
{
    static const int zones[] = {21, 19, 18, 17};
    size_t blocks = 0;
    for (int t = 1; t < track; t++)
        blocks += static_cast<size_t>(zones[t <= 17 ? 0 : t <= 24 ? 1 : t <= 30 ? 2 : 3]);
    return (blocks + static_cast<size_t>(sector)) * 256;
}

std::vector<uint8_t> entry_named(const char *name, uint8_t type, int blocks = 0)
{
    std::vector<uint8_t> e(32, 0);
    memset(e.data() + 5, 0xA0, 16);
    memcpy(e.data() + 5, name, strnlen(name, 16));
    e[2] = type;
    e[30] = static_cast<uint8_t>(blocks & 0xff);
    e[31] = static_cast<uint8_t>(blocks >> 8);
    return e;
}

struct directory_on_d64 : ::testing::Test {
    temp_dir dir;
    std::unique_ptr<open_image> image;
    std::unique_ptr<vdrive_unit> unit{new vdrive_unit{}};
    std::string path;

    void SetUp() override
    {
        disk_image_open_logs();
        vdrive_open_logs();
        path = dir.file("d.d64");
        ASSERT_EQ(disk_image_create(path.c_str(), DISK_IMAGE_TYPE_D64), 0);
        image = std::make_unique<open_image>(path);
        ASSERT_EQ(image->open(), 0);
        vdrive_unit *u = unit.get();
        vdrive_device_setup(u, 8);
        logged([&] { ASSERT_EQ(vdrive_attach_image(&image->handle, 8, u), 0); });
        // What the N command leaves on the disk.
        vdrive_bam_create_empty(u, "TEST", "AB");
        for (int t = 1; t <= 35; t++)
            for (int s = 0; s < vdrive_max_sectors(u->format, t); s++)
                vdrive_bam_free_sector(u->format, u->bam, t, s);
        vdrive_bam_allocate_sector(u->format, u->bam, 18, 0);
        vdrive_bam_allocate_sector(u->format, u->bam, 18, 1);
        uint8_t first[256] = {0, 0xFF};
        ASSERT_EQ(disk_image_put_sector(u->image, first, 18, 1), 0);
        ASSERT_EQ(vdrive_bam_write(u), 0);
    }
    void TearDown() override { vdrive_release(unit.get()); }

    // Stores an entry in the first empty slot, as closing a written file does.
    void add_file(const std::vector<uint8_t> &entry)
    {
        vdrive_unit *u = unit.get();
        vdrive_dir_find_first_slot(u, nullptr, -1, 0);
        ASSERT_NE(vdrive_dir_find_next_slot(u), nullptr);
        memcpy(u->dir_buffer + 32 * u->dir_index + 2, entry.data() + 2, 30);
        ASSERT_EQ(disk_image_put_sector(u->image, u->dir_buffer, u->dir_cur_track,
                                        u->dir_cur_sector), 0);
    }

    // Writes a chain of blocks from the given list and returns nothing.
    void write_chain(std::initializer_list<std::pair<int, int>> blocks)
    {
        std::vector<std::pair<int, int>> list(blocks);
        for (size_t i = 0; i < list.size(); i++) {
            uint8_t block[256] = {};
            if (i + 1 < list.size()) {
                block[0] = static_cast<uint8_t>(list[i + 1].first);
                block[1] = static_cast<uint8_t>(list[i + 1].second);
            } else {
                block[1] = 100;
            }
            disk_image_put_sector(unit->image, block, list[i].first, list[i].second);
            vdrive_bam_allocate_sector(unit->format, unit->bam, list[i].first, list[i].second);
        }
    }

    std::string file_bytes() const { return dir.read("d.d64"); }
    std::string listing(const char *pattern, int type = 0)
    {
        std::vector<uint8_t> buffer(VDRIVE_DIR_LISTING_SIZE);
        int length = vdrive_dir_create_directory(unit.get(), pattern,
                                                 static_cast<int>(strlen(pattern)), type,
                                                 buffer.data());
        return length < 0 ? std::string() : std::string(buffer.begin(), buffer.begin() + length);
    }
};

TEST(vdrive_name_pattern, WildcardsMatchAsTheDosDoes)
{
    struct match_case { const char *pattern, *name; int type_wanted; uint8_t type; int matches; };
    static const match_case cases[] = {
        {"A*", "ABC", 0, 0x82, 1},
        {"A*", "A", 0, 0x82, 1},
        {"A?C", "ABC", 0, 0x82, 1},
        {"A?C", "ABCD", 0, 0x82, 0},
        {"ABC", "ABCD", 0, 0x82, 0},
        {"ABC", "AB", 0, 0x82, 0},
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP", 0, 0x82, 1},
        {"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOP", 0, 0x82, 1},
        {"*", "X", 2, 0x82, 1},
        {"*", "X", 1, 0x82, 0},
        {"*", "X", 0, 0x00, 0},
    };
    for (const match_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pattern << " / " << c.name);
        auto e = entry_named(c.name, c.type);
        EXPECT_EQ(vdrive_dir_name_match(e.data(), reinterpret_cast<const uint8_t *>(c.pattern),
                                        static_cast<int>(strlen(c.pattern)), c.type_wanted),
                  c.matches);
    }
    auto empty = entry_named("", 0);
    auto used = entry_named("X", 0x81);
    EXPECT_EQ(vdrive_dir_name_match(empty.data(), nullptr, -1, 0), 1);
    EXPECT_EQ(vdrive_dir_name_match(used.data(), nullptr, -1, 0), 0);
}

TEST(vdrive_name_options, NamesAndTheirOptionsAreParsed)
{
    struct parse_case { std::string text; int rc; const char *name; int type, mode, rl; };
    static const parse_case cases[] = {
        {"0:GAME,P,W", 0, "GAME", 2, 1, 0},
        {"DATA,S,R", 0, "DATA", 1, 0, 0},
        {"USER,U", 0, "USER", 3, -1, 0},
        {std::string("REC,L,") + '\x40', 0, "REC", 4, -1, 64},
        {std::string("REC,L,") + ',', 0, "REC", 4, -1, 44},
        {std::string("REC,L,") + '\x80', 2, "", 0, -1, 0},
        {"REC,L,", 2, "", 0, -1, 0},
        {"NAME,", 2, "", 0, -1, 0},
        {"$", 0, "", 0, -1, 0},
        {"$:*,P", 0, "*", 2, -1, 0},
        {"X,Q", 0, "X", 0, -1, 0},
        {"", 2, "", 0, -1, 0},
    };
    for (const parse_case &c : cases) {
        SCOPED_TRACE(c.text);
        char *name = nullptr;
        int length = -1, type = 0, mode = -1, rl = 0;
        EXPECT_EQ(vdrive_parse_name(c.text.data(), static_cast<int>(c.text.size()), &mode, &name,
                                    &length, &type, &rl),
                  c.rc);
        if (c.rc != 0) {
            EXPECT_EQ(name, nullptr);
            continue;
        }
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(length, static_cast<int>(strlen(c.name)));
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(rl, c.rl);
        heap_free(name);
    }
    char *name = nullptr;
    int length, type = 0, mode = 0, rl = 0;
    EXPECT_EQ(vdrive_parse_name(nullptr, 3, &mode, &name, &length, &type, &rl), 2);
}

TEST_F(directory_on_d64, ANinthFileAddsTheNextBlockOfTheDirectoryTrack)
{
    for (int i = 0; i < 9; i++) {
        std::string name = "FILE" + std::to_string(i);
        add_file(entry_named(name.c_str(), 0x82, 1));
    }
    EXPECT_EQ(unit->dir_cur_track, 18);
    EXPECT_EQ(unit->dir_cur_sector, 2);
    ASSERT_EQ(vdrive_bam_write(unit.get()), 0);

    std::string bytes = file_bytes();
    const auto *first = reinterpret_cast<const uint8_t *>(bytes.data() + d64_offset(18, 1));
    const auto *second = reinterpret_cast<const uint8_t *>(bytes.data() + d64_offset(18, 2));
    const auto *bam = reinterpret_cast<const uint8_t *>(bytes.data() + d64_offset(18, 0));
    EXPECT_EQ(first[0], 18);
    EXPECT_EQ(first[1], 2);
    EXPECT_EQ(second[0], 0);
    EXPECT_EQ(second[1], 0xFF);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(second + 5), 5), "FILE8");
    // 18/0, 18/1 and 18/2 in use on the disk.
    EXPECT_EQ(bam[72], 16);
    EXPECT_EQ(bam[73], 0xF8);

    vdrive_dir_find_first_slot(unit.get(), reinterpret_cast<const uint8_t *>("FILE8"), 5, 0);
    ASSERT_NE(vdrive_dir_find_next_slot(unit.get()), nullptr);
    EXPECT_EQ(unit->dir_cur_sector, 2);
    EXPECT_EQ(unit->dir_index, 0);
}

TEST_F(directory_on_d64, SearchFindsEveryMatchOfPatternAndType)
{
    add_file(entry_named("ALPHA", 0x82));
    add_file(entry_named("BETA", 0x81));
    add_file(entry_named("ALPINE", 0x81));
    vdrive_dir_find_first_slot(unit.get(), reinterpret_cast<const uint8_t *>("AL*"), 3, 0);
    int found = 0;
    while (vdrive_dir_find_next_slot(unit.get()) != nullptr)
        found++;
    EXPECT_EQ(found, 2);
    vdrive_dir_find_first_slot(unit.get(), reinterpret_cast<const uint8_t *>("*"), 1, 1);
    const uint8_t *e = vdrive_dir_find_next_slot(unit.get());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(e + 5), 4), "BETA");
}

TEST_F(directory_on_d64, ADirectoryChainThatLoopsEndsTheSearch)
{
    // 18/1 full and linked to 18/2, which links back to 18/1.
    uint8_t block[256] = {};
    for (int i = 0; i < 8; i++)
        memcpy(block + 32 * i + 2, entry_named("X", 0x82).data() + 2, 30);
    block[0] = 18;
    block[1] = 2;
    disk_image_put_sector(unit->image, block, 18, 1);
    block[1] = 1;
    disk_image_put_sector(unit->image, block, 18, 2);
    vdrive_bam_allocate_sector(unit->format, unit->bam, 18, 2);
    uint8_t bam_before[VDRIVE_BAM_SIZE];
    memcpy(bam_before, unit->bam, sizeof bam_before);
    std::string disk_before = file_bytes();

    logged([&] {
        vdrive_dir_find_first_slot(unit.get(), reinterpret_cast<const uint8_t *>("MISSING"), 7, 0);
        EXPECT_EQ(vdrive_dir_find_next_slot(unit.get()), nullptr);
        vdrive_dir_find_first_slot(unit.get(), nullptr, -1, 0);
        EXPECT_EQ(vdrive_dir_find_next_slot(unit.get()), nullptr);
        EXPECT_EQ(listing("$").size(), 2u + 30 + 16 * 32 + 32);
    });
    // Nothing was linked onto the damaged chain.
    EXPECT_EQ(memcmp(bam_before, unit->bam, sizeof bam_before), 0);
    EXPECT_EQ(file_bytes(), disk_before);
}

TEST_F(directory_on_d64, ScratchFreesTheFilesBlocksAndItsEntry)
{
    write_chain({{17, 0}, {17, 1}, {16, 0}});
    auto e = entry_named("GONE", 0x82, 3);
    e[3] = 17;
    e[4] = 0;
    add_file(e);
    add_file(entry_named("KEPT", 0x82));
    ASSERT_EQ(vdrive_bam_write(unit.get()), 0);
    EXPECT_EQ(vdrive_bam_free_block_count(unit.get()), 661);

    vdrive_dir_remove_slot(unit.get(), e.data());

    std::string bytes = file_bytes();
    const auto *bam = reinterpret_cast<const uint8_t *>(bytes.data() + d64_offset(18, 0));
    const auto *dir1 = reinterpret_cast<const uint8_t *>(bytes.data() + d64_offset(18, 1));
    EXPECT_EQ(bam[4 * 17], 21);
    EXPECT_EQ(bam[4 * 16], 21);
    EXPECT_EQ(dir1[2], 0);
    EXPECT_EQ(dir1[32 + 2], 0x82);
}

TEST_F(directory_on_d64, ScratchOfAChainThatLoopsFreesEachBlockOnce)
{
    write_chain({{17, 0}, {17, 1}});
    uint8_t block[256] = {17, 0}; // 17/1 links back to 17/0
    disk_image_put_sector(unit->image, block, 17, 1);
    auto e = entry_named("LOOP", 0x82, 2);
    e[3] = 17;
    add_file(e);
    vdrive_dir_remove_slot(unit.get(), e.data());
    EXPECT_EQ(vdrive_bam_free_block_count(unit.get()), 664);
}

TEST_F(directory_on_d64, ListingOfAnEmptyDiskIsItsHeaderAndFreeBlocks)
{
    std::string l = listing("$");
    ASSERT_EQ(l.size(), 2u + 30 + 32);
    EXPECT_EQ(l.substr(0, 2), std::string("\x01\x04", 2));
    std::string header = std::string("\x01\x01\x00\x00\x12\"TEST", 10) + std::string(12, ' ')
                         + "\" AB 2A" + std::string(1, '\0');
    EXPECT_EQ(l.substr(2, 30), header);
    std::string last = std::string("\x01\x01", 2) + static_cast<char>(664 & 0xff)
                       + static_cast<char>(664 >> 8) + "BLOCKS FREE." + std::string(13, ' ')
                       + std::string(3, '\0');
    EXPECT_EQ(l.substr(32), last);
}

TEST_F(directory_on_d64, ListingLinesShowSizeNameAndFlags)
{
    add_file(entry_named("GAME", 0x82, 123));
    add_file(entry_named("NOTES", 0x01 | 0x40, 5));
    add_file(entry_named("SIXTEENCHARSLONG", 0x83, 42));
    std::string l = listing("$");
    ASSERT_EQ(l.size(), 2u + 30 + 3 * 32 + 32);
    auto line = [&](int i) { return l.substr(32 + 32 * static_cast<size_t>(i), 32); };
    const std::string end(1, '\0');
    EXPECT_EQ(line(0).substr(4), " \"GAME\"" + std::string(13, ' ') + "PRG    " + end);
    EXPECT_EQ(line(0)[2], 123);
    EXPECT_EQ(line(1).substr(4), "   \"NOTES\"" + std::string(11, ' ') + "*SEQ< " + end);
    EXPECT_EQ(line(2).substr(4), "  \"SIXTEENCHARSLONG\" USR   " + end);
    // A listing asked for with ",P" lists only the PRG files.
    std::string filtered = listing("$:*", CBMDOS_FT_PRG);
    EXPECT_EQ(filtered.size(), 2u + 30 + 32 + 32);
}

} // namespace
