// TAP files: which files open (magic, the minimum data size, read-only
// when asked or when the file cannot be written), what a new blank tape
// holds, the size written back after recording, and the decoder that finds
// the files a Kernal wrote: the pilot, the countdown of a first copy only
// (never the repeat, never a countdown starting late), the header block's
// check byte and parity, stepping from file to file with one wrap.
#include "media/tap.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/tape_image.h"
#include "support/temp_dir.h"

namespace {

const uint32_t machine_limits[6] = {288, 432, 440, 584, 592, 800};

struct tap_fixture : ::testing::Test {
    temp_dir dir;

    void SetUp() override { tap_set_pulse_limits(machine_limits); }

    tap_handle *open(const std::vector<uint8_t> &bytes, int read_only = 0)
    {
        std::string path = dir.write("t.tap", tape_bytes_as_string(bytes));
        return tap_open(path.c_str(), &read_only);
    }

    static std::string entry_name(const tap_handle *h)
    {
        std::string name(reinterpret_cast<const char *>(tap_current_entry(h)->name), 16);
        return name.substr(0, name.find_last_not_of(' ') + 1);
    }
};

TEST_F(tap_fixture, files_open_by_magic_and_data_size)
{
    struct open_case {
        const char *name;
        const char *magic;
        size_t data_bytes;
        bool opens;
    };
    const open_case cases[] = {
        {"C64 tape", "C64-TAPE-RAW", 100, true},
        {"C16 tape", "C16-TAPE-RAW", 100, true},
        {"wrong magic", "C64-TAPE-RAX", 100, false},
        {"two bytes of data are too few", "C64-TAPE-RAW", 2, false},
        {"three bytes are enough", "C64-TAPE-RAW", 3, true},
    };
    for (const open_case &c : cases) {
        SCOPED_TRACE(c.name);
        tap_test_image image;
        image.version = 0;
        image.pilot(c.data_bytes);
        tap_handle *h = open(image.bytes(c.magic));
        ASSERT_EQ(h != nullptr, c.opens);
        if (h == nullptr)
            continue;
        EXPECT_EQ(h->size, c.data_bytes);
        EXPECT_EQ(h->version, 0);
        EXPECT_EQ(h->current_file, -1);
        EXPECT_EQ(h->read_only, 0);
        uint8_t magic[12];
        tap_get_header(h, magic);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(magic), 12), c.magic);
        EXPECT_EQ(tap_close(h), 0);
    }
    std::string header_only = dir.write("short.tap", "C64-TAPE-RAW");
    int read_only = 0;
    EXPECT_EQ(tap_open(header_only.c_str(), &read_only), nullptr) << "header cut short";
    EXPECT_EQ(tap_open(dir.file("none.tap").c_str(), &read_only), nullptr);
}

TEST_F(tap_fixture, a_tape_opens_read_only_when_asked_or_write_protected)
{
    tap_test_image image;
    image.pilot(10);
    tap_handle *h = open(image.bytes(), 1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->read_only, 1);
    tap_close(h);

    // Root writes through any mode bits: there the protection cannot show.
    if (geteuid() == 0)
        return;
    std::string path = dir.write("protected.tap", tape_bytes_as_string(image.bytes()));
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    int read_only = 0;
    h = tap_open(path.c_str(), &read_only);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(read_only, 1);
    EXPECT_EQ(h->read_only, 1);
    tap_close(h);
}

TEST_F(tap_fixture, a_new_tape_is_blank_and_holds_no_file)
{
    std::string path = dir.file("new.tap");
    ASSERT_EQ(tap_create(path.c_str()), 0);
    const std::string expected("C64-TAPE-RAW\x01\x00\x00\x00\x04\x00\x00\x00\x00\x00\x00\x00", 24);
    EXPECT_EQ(dir.read("new.tap"), expected);
    int read_only = 0;
    tap_handle *h = tap_open(path.c_str(), &read_only);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->size, 4u);
    EXPECT_EQ(tap_seek_to_next_file(h, 0), -1);
    EXPECT_EQ(tap_seek_to_next_file(h, 1), -1) << "also after the wrap";
    tap_close(h);
    EXPECT_EQ(tap_create(dir.file("no/such/dir.tap").c_str()), -1);
}

TEST_F(tap_fixture, closing_after_recording_writes_the_data_size)
{
    tap_test_image image;
    image.pilot(10);
    std::vector<uint8_t> bytes = image.bytes();
    bytes[16] = 0x77; // a stale size field: only recording brings it up to date
    std::string path = dir.write("rec.tap", tape_bytes_as_string(bytes));
    int read_only = 0;
    tap_handle *h = tap_open(path.c_str(), &read_only);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->size, 10u) << "the size comes from the file's length";
    tap_close(h);
    EXPECT_EQ(static_cast<uint8_t>(dir.read("rec.tap")[16]), 0x77);

    h = tap_open(path.c_str(), &read_only);
    h->size = 0x01020304;
    h->changed = 1;
    tap_close(h);
    EXPECT_EQ(dir.read("rec.tap").substr(16, 4), std::string("\x04\x03\x02\x01", 4));
}

TEST_F(tap_fixture, the_decoder_finds_only_the_first_copies_of_valid_headers)
{
    tap_test_image image;
    image.pilot(300); // a leader too short to be a pilot
    image.pulses.push_back(0x80);
    image.file("FIRST", 0x0801, 0x0a00);
    // The repeated copy (behind a pilot long enough that only its countdown
    // tells it apart), then a data block's pilot and countdown with no
    // header block behind it.
    image.pilot(0x500);
    image.sync(0x09);
    image.header("FIRST", 0x0801, 0x0a00);
    image.pilot(0x1500);
    image.sync();
    for (int i = 0; i < 50; i++)
        image.byte(static_cast<uint8_t>(i));
    // A header whose check byte is wrong, one whose countdown starts late,
    // one with a parity error: none is a file.
    image.pilot(0x1500);
    image.sync();
    image.header("BADCHECK", 0x1000, 0x2000, true);
    image.pilot(0x1500);
    for (int i = 1; i < 9; i++)
        image.byte(static_cast<uint8_t>(0x89 - i));
    image.header("LATESYNC", 0x1000, 0x2000);
    image.pilot(0x1500);
    image.sync();
    image.byte(1, true);
    image.header("PARITY", 0x1000, 0x2000);
    size_t second_pilot = image.pulses.size();
    image.file("SECOND", 0xc000, 0xc100);
    image.pilot(0x200);

    tap_handle *h = open(image.bytes());
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(tap_seek_to_next_file(h, 0), 0);
    EXPECT_EQ(entry_name(h), "FIRST");
    EXPECT_EQ(tap_current_entry(h)->type, 1);
    EXPECT_EQ(tap_current_entry(h)->start_address, 0x0801);
    EXPECT_EQ(tap_current_entry(h)->end_address, 0x0a00);
    EXPECT_EQ(h->current_file, 0);
    EXPECT_EQ(h->position, 512) << "the pilot's first whole 256-byte block";

    ASSERT_EQ(tap_seek_to_next_file(h, 0), 0);
    EXPECT_EQ(entry_name(h), "SECOND");
    EXPECT_EQ(h->current_file, 1);
    EXPECT_LE(static_cast<size_t>(h->position), second_pilot + 256);
    EXPECT_GE(static_cast<size_t>(h->position), second_pilot);
    EXPECT_EQ(tap_seek_to_next_file(h, 0), -1);
    ASSERT_EQ(tap_seek_to_next_file(h, 1), 0) << "one wrap to the start";
    EXPECT_EQ(entry_name(h), "FIRST");
    EXPECT_EQ(h->current_file, 0);

    ASSERT_EQ(tap_seek_to_file(h, 2), 0) << "files numbered from 1";
    EXPECT_EQ(entry_name(h), "SECOND");
    EXPECT_EQ(tap_seek_to_file(h, 3), 0) << "each step may wrap once";
    EXPECT_EQ(entry_name(h), "FIRST");
    tap_close(h);
}

TEST_F(tap_fixture, bytes_decode_from_pulse_pairs_with_odd_parity)
{
    struct byte_case {
        const char *name;
        void (*write)(tap_test_image &);
        int result;
    };
    const byte_case cases[] = {
        {"a byte", [](tap_test_image &i) { i.byte(0xa5); }, 0xa5},
        {"a parity error", [](tap_test_image &i) { i.byte(0xa5, true); }, -2},
        {"no byte marker", [](tap_test_image &i) { i.pilot(20); }, -2},
        {"cut inside the byte", [](tap_test_image &i) { i.pulses = {TAP_TEST_LONG, TAP_TEST_MEDIUM, 0x42}; }, -1},
        {"a long marker pulse as a version-1 zero with its length",
         [](tap_test_image &i) {
             i.byte(0x3c);
             i.pulses[0] = 0;
             i.pulses.insert(i.pulses.begin() + 1, {0xb0, 0x02, 0x00}); // 688 cycles
         },
         0x3c},
    };
    for (const byte_case &c : cases) {
        SCOPED_TRACE(c.name);
        tap_test_image image;
        c.write(image);
        image.pilot(3);
        tap_handle *h = open(image.bytes());
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(tap_read_byte(h), c.result);
        tap_close(h);
    }
}

} // namespace
