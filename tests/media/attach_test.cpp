// Disk units 8-11: which device answers on the bus with and without an
// image (FileSystemDevice8), attaching each disk format, the read-only
// setting re-opening the image, a failing open keeping the old disk, and a
// file still being written when its disk is replaced. Files are written
// through the serial command layer as the Kernal's SAVE sends them, and the
// disks are read back by the test's own D64 reader.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/heap_string.h"
#include "core/resources.h"
#include "disk_fixture.h"
#include "media/attach.h"
#include "media/diskimage.h"
#include "media/imagelist.h"
#include "media/serial.h"
#include "media/serial_command.h"
#include "media/vdrive.h"
#include "support/d64_image.h"
#include "support/temp_dir.h"

namespace {

// The status callback gets only the bits, with no context pointer, so the result has to live at
// file scope. SetUp clears it for each test, and drive_status clears it again before each byte it
// reads.
uint8_t bus_status = 0;
void collect_status(uint8_t bits)
{
    // Bits are accumulated rather than overwritten, so an error raised early in a sequence still
    // shows when a test checks the status after the last call.
    bus_status |= bits;
}

// Reads the image back from the host file, not from the attached drive, so a test sees only what
// has really been written out. A file that cannot be opened gives an image with no bytes.
d64_image read_d64(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    d64_image d;
    d.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return d;
}

struct disk_units : ::testing::Test {
    temp_dir dir;

    void SetUp() override
    {
        disk_image_open_logs();
        vdrive_open_logs();
        ASSERT_EQ(resource_store_create("C64"), 0);
        ASSERT_EQ(attach_register_resources(), 0);
        ASSERT_EQ(serial_setup(nullptr), 0);
        serial_set_receive_address(0xa4);
        // Both settings are given explicitly for all four units, so each test starts with writable
        // images and with the host-directory drive answering where no image is attached.
        for (int unit = 8; unit <= 11; unit++) {
            resource_set_fmt("AttachDevice%dReadonly", 0, unit);
            resource_set_fmt("FileSystemDevice%d", 1, unit);
        }
        attach_setup();
        bus_status = 0;
    }
    void TearDown() override
    {
        // Images are detached first, while the serial devices and the settings still exist; the
        // releases then run in the reverse order of SetUp.
        logged([] { attach_detach_all_at_exit(); });
        attach_release();
        serial_release();
        resource_store_free();
    }

    // Writes a blank formatted disk into the temporary directory and returns its path. The fixed
    // ID "ID" is what the disk ID test expects to get back.
    std::string disk(const std::string &file, const std::string &name = "DISK")
    {
        d64_image d = d64_formatted(name, "ID");
        return dir.write(file, std::string(d.bytes.begin(), d.bytes.end()));
    }
    static int attach(int unit, const std::string &path)
    {
        int result = 0;
        // logged hands back the captured log lines, so the attach result has to leave the lambda
        // through a captured variable.
        logged([&] { result = attach_image_to_unit(unit, path.c_str()); });
        return result;
    }

    // The Kernal's SAVE without its final CLOSE: OPEN 1,8,1,"name", then
    // LISTEN with the data channel and the bytes.
    static void start_writing(const std::string &name, const std::string &data)
    {
        // On the serial bus $28 is LISTEN for device 8 and $F1 is OPEN on channel 1. The name
        // follows as data bytes, and UNLISTEN marks its end.
        fsdrive_open(0x28, 0xf1);
        for (char c : name)
            fsdrive_write(0x28, 0xf1, static_cast<uint8_t>(c), collect_status);
        fsdrive_unlisten(0x28, 0xf1, collect_status);
        write_more(data);
    }
    // Sends one more LISTEN, data, UNLISTEN round on channel 1. The file stays open between
    // rounds, so this may be called repeatedly after start_writing until close_file ends the file.
    static void write_more(const std::string &data)
    {
        fsdrive_secondary(0x28, 0x61, collect_status);
        for (char c : data)
            fsdrive_write(0x28, 0x61, static_cast<uint8_t>(c), collect_status);
        fsdrive_unlisten(0x28, 0x61, collect_status);
    }
    static void close_file() { fsdrive_close(0x28, 0xe1, collect_status); }
    // The command channel's status line.
    static std::string drive_status()
    {
        // Opens channel 15 without a name, then addresses the drive with $48, TALK for device 8,
        // to read the message.
        fsdrive_open(0x28, 0xff);
        fsdrive_unlisten(0x28, 0xff, collect_status);
        fsdrive_secondary(0x48, 0x6f, collect_status);
        std::string line;
        uint8_t st = 0;
        // The status is cleared before each byte so that the end mark seen belongs to that byte.
        // The limit of 64 characters ends the loop if no end mark comes. Earlier error bits are
        // lost here, so a test must check bus_status before it calls drive_status.
        while (!(st & SERIAL_ST_EOI) && line.size() < 64) {
            bus_status = 0;
            line += static_cast<char>(fsdrive_read(0x48, 0x6f, collect_status));
            st = bus_status;
        }
        fsdrive_close(0x28, 0xef, collect_status);
        return line;
    }
};

TEST_F(disk_units, without_an_image_the_device_type_setting_chooses_the_bus_device)
{
    // The pointer is fetched once and kept through all the switches below, so the checks also need
    // the unit's entry to be updated in place.
    serial_device *device = serial_device_of_unit(8);
    // Without an image the host-directory drive answers by default.
    EXPECT_EQ(device->in_use, 1);
    EXPECT_STREQ(device->name, "FS Drive");
    EXPECT_EQ(device->kind, SERIAL_KIND_FSDEVICE);

    ASSERT_EQ(resource_set("FileSystemDevice8", 0), 0);
    EXPECT_EQ(device->in_use, 1);
    EXPECT_STREQ(device->name, "CBM Disk Drive");
    EXPECT_EQ(device->kind, SERIAL_KIND_VDRIVE);
    ASSERT_EQ(resource_set("FileSystemDevice8", 1), 0);
    EXPECT_STREQ(device->name, "FS Drive");
    EXPECT_EQ(device->kind, SERIAL_KIND_FSDEVICE);

    // An image puts the virtual drive on the bus whatever the setting says,
    // and a change of the setting waits until the image is gone.
    ASSERT_EQ(attach(8, disk("a.d64")), 0);
    EXPECT_EQ(device->in_use, 1);
    EXPECT_STREQ(device->name, "CBM Disk Drive");
    // The setting is already 1, so it goes to 0 and back to make a real change to 1 while the
    // image is attached. The host-directory drive may appear only after the detach.
    ASSERT_EQ(resource_set("FileSystemDevice8", 0), 0);
    ASSERT_EQ(resource_set("FileSystemDevice8", 1), 0);
    EXPECT_STREQ(device->name, "CBM Disk Drive");
    logged([] { attach_detach_unit_image(8); });
    EXPECT_STREQ(device->name, "FS Drive");
    EXPECT_EQ(attach_unit_image_name(8), nullptr);

    EXPECT_EQ(resource_set("FileSystemDevice8", 2), -1);
    // Starting from -1 makes the check fail if resource_get stores nothing; the refused 2 must
    // leave the earlier 1 in place.
    int value = -1;
    resource_get("FileSystemDevice8", &value);
    EXPECT_EQ(value, 1);
}

TEST_F(disk_units, every_disk_format_attaches_through_the_virtual_drive)
{
    struct format_case {
        const char *file;
        int type;
        int format;
    };
    const format_case cases[] = {
        {"a.d64", DISK_IMAGE_TYPE_D64, VDRIVE_FORMAT_1541},
        {"a.d71", DISK_IMAGE_TYPE_D71, VDRIVE_FORMAT_1571},
        {"a.d81", DISK_IMAGE_TYPE_D81, VDRIVE_FORMAT_1581},
        {"a.d80", DISK_IMAGE_TYPE_D80, VDRIVE_FORMAT_8050},
    };
    // Each format gets its own unit and the earlier images stay attached. Four cases fill units 8
    // to 11, so a fifth would run into unit 12, which is refused.
    int unit = 8;
    for (const format_case &c : cases) {
        std::string path = dir.file(c.file);
        // An ASSERT inside the lambda leaves only the lambda, not the test.
        logged([&] { ASSERT_EQ(disk_image_create(path.c_str(), c.type), 0); });
        ASSERT_EQ(attach(unit, path), 0) << c.file;
        ASSERT_NE(attach_unit_image_name(unit), nullptr);
        EXPECT_EQ(attach_unit_image_name(unit), path);
        EXPECT_EQ(attach_unit_vdrive(unit)->format, c.format) << c.file;
        EXPECT_STREQ(serial_device_of_unit(unit)->name, "CBM Disk Drive");
        unit++;
    }
}

TEST_F(disk_units, a_file_that_does_not_open_keeps_the_old_disk_and_its_open_file)
{
    std::string path = disk("a.d64");
    ASSERT_EQ(attach(8, path), 0);
    start_writing("KEPT", "FIRST ");
    // Two different failures are tried: a file that does not exist, and one that exists but is no
    // disk image.
    std::string bogus = dir.write("bogus.bin", "not a disk");
    EXPECT_EQ(attach(8, dir.file("missing.d64")), -1);
    EXPECT_EQ(attach(8, bogus), -1);
    ASSERT_NE(attach_unit_image_name(8), nullptr);
    EXPECT_EQ(attach_unit_image_name(8), path);
    // Continues on the same channel without a new OPEN, which works only if neither failed attach
    // closed the file.
    write_more("SECOND");
    close_file();
    EXPECT_EQ(bus_status, 0);

    d64_image d = read_d64(path);
    disk_entry e = d64_find(d, "KEPT");
    // $82 is type 2, PRG, with bit 7 set for a properly closed file.
    ASSERT_EQ(e.type, 0x82);
    disk_chain c = d64_read_chain(d, e.track, e.sector);
    EXPECT_TRUE(c.valid);
    EXPECT_EQ(std::string(c.data.begin(), c.data.end()), "FIRST SECOND");
}

TEST_F(disk_units, a_file_being_written_is_finished_before_its_disk_is_replaced)
{
    std::string first = disk("first.d64"), second = disk("second.d64");
    ASSERT_EQ(attach(8, first), 0);
    // A block holds 254 data bytes after its two link bytes, so 300 bytes take 254 + 46.
    std::string data(300, 'x'); // two blocks
    start_writing("HALF", data);
    // There is no close_file before this: the attach itself has to write the last block and close
    // the directory entry on the first disk.
    ASSERT_EQ(attach(8, second), 0);

    d64_image d = read_d64(first);
    disk_entry e = d64_find(d, "HALF");
    ASSERT_EQ(e.type, 0x82) << "a closed PRG";
    EXPECT_EQ(e.blocks, 2);
    disk_chain c = d64_read_chain(d, e.track, e.sector);
    ASSERT_TRUE(c.valid);
    EXPECT_EQ(std::string(c.data.begin(), c.data.end()), data);
    // Every block of the chain must also be marked as used in the disk's allocation map, or a
    // later save could overwrite the file.
    for (const auto &block : c.blocks)
        EXPECT_FALSE(d.is_free(block.first, block.second)) << block.first << "/" << block.second;
    // A blank 35-track disk has 664 free blocks, the 683 sectors less the 19 of directory track
    // 18. The file leaves 662.
    EXPECT_EQ(d.free_blocks(), 664 - 2);
    EXPECT_EQ(d64_find(read_d64(second), "HALF").type, -1);
}

TEST_F(disk_units, the_read_only_setting_reopens_the_attached_image)
{
    std::string path = disk("a.d64");
    ASSERT_EQ(attach(8, path), 0);
    int result = 0;
    logged([&] { result = resource_set("AttachDevice8Readonly", 1); });
    ASSERT_EQ(result, 0);
    // The setting is changed after the attach, so a read-only image here shows that the open one
    // was replaced under the same name.
    vdrive_unit *vdrive = attach_unit_vdrive(8);
    ASSERT_NE(vdrive->image, nullptr);
    EXPECT_EQ(vdrive->image->read_only, 1);
    ASSERT_NE(attach_unit_image_name(8), nullptr);
    EXPECT_EQ(attach_unit_image_name(8), path);

    logged([] { start_writing("NEW", "data"); });
    // fsdrive_open takes no status callback, so the refusal can reach bus_status only through the
    // calls that follow it.
    EXPECT_EQ(bus_status & SERIAL_ST_READ_TIMEOUT, SERIAL_ST_READ_TIMEOUT);
    std::string status;
    logged([&] { status = drive_status(); });
    EXPECT_EQ(status, "26,WRITE PROTECT ON,00,00\r");
    EXPECT_EQ(d64_find(read_d64(path), "NEW").type, -1);
}

TEST_F(disk_units, requests_for_units_outside_8_to_11_are_refused)
{
    // A non-null start value, never dereferenced, so that the null check proves the call's own
    // result.
    vdrive_unit *vdrive = reinterpret_cast<vdrive_unit *>(1);
    std::vector<std::string> lines = logged([&] { vdrive = attach_unit_vdrive(12); });
    EXPECT_EQ(vdrive, nullptr);
    EXPECT_TRUE(contains(lines, "Attach: Error - Wrong unit for vdrive"));

    lines = logged([] { attach_detach_unit_image(7); });
    EXPECT_TRUE(contains(lines, "Attach: Error - Cannot detach unit 7."));
    lines = logged([] { EXPECT_EQ(attach_image_to_unit(8, nullptr), -1); });
    EXPECT_TRUE(contains(lines, "Attach: Error - No name, cannot attach floppy image."));
    // The disk is a valid one, so only the unit number can be the reason for the refusal.
    EXPECT_EQ(attach_image_to_unit(12, disk("a.d64").c_str()), -1);
}

TEST_F(disk_units, the_disk_id_comes_from_the_attached_disk)
{
    ASSERT_EQ(attach(9, disk("a.d64")), 0);
    uint8_t id[2] = {};
    ASSERT_EQ(attach_unit_get_disk_id(9, id), 0);
    EXPECT_EQ(id[0], 'I');
    EXPECT_EQ(id[1], 'D');
    // Each failing call has one wrong argument: first the unit with a good buffer, then a null
    // buffer for the unit that has a disk.
    EXPECT_EQ(attach_unit_get_disk_id(12, id), -1);
    EXPECT_EQ(attach_unit_get_disk_id(9, nullptr), -1);
}

} // namespace

namespace {

// A unit's directory as its device sends it over the bus lists what the
// image's own listing shows; a unit no device answers on has none.
TEST_F(disk_units, the_directory_read_over_the_bus_is_the_images_listing)
{
    d64_image d = d64_formatted("BUS DISK", "B1");
    // The types cover the directory's marks: $82 is a closed PRG, $41 a locked SEQ that was never
    // closed, and $C2 a closed and locked PRG. At 254 bytes a block the files take 2, 1 and 3
    // blocks.
    d64_add_file(d, "FIRST", 0x82, std::vector<uint8_t>(300, 1));
    d64_add_file(d, "LOG", 0x41, std::vector<uint8_t>(10, 2));
    d64_add_file(d, "LOCKED", 0xc2, std::vector<uint8_t>(600, 3));
    std::string path = dir.write("bus.d64", std::string(d.bytes.begin(), d.bytes.end()));
    ASSERT_EQ(attach(8, path), 0);
    image_listing *listing = nullptr;
    logged([&] { listing = image_listing_from_bus(8); });
    ASSERT_NE(listing, nullptr);
    char *from_bus = image_listing_render(listing, IMAGE_LISTING_MACHINE_TEXT);
    char *from_image = nullptr;
    logged([&] { from_image = image_listing_text(IMAGE_LISTING_DISK, path.c_str(), 0, IMAGE_LISTING_MACHINE_TEXT); });
    ASSERT_NE(from_image, nullptr);
    // The header as sent pads the name with blanks; the file lines and the
    // free blocks are the same.
    std::string bus_text = from_bus, image_text = from_image;
    EXPECT_EQ(bus_text.substr(0, bus_text.find('\n')), "0 \"BUS DISK        \" B1 2A");
    // Compares from the first line break on, which leaves out the header, where the two texts
    // differ in padding.
    EXPECT_EQ(bus_text.substr(bus_text.find('\n')), image_text.substr(image_text.find('\n')));
    EXPECT_EQ(listing->blocks_free, 664 - 2 - 1 - 3);
    // The caller owns the rendered texts and the listing, and the listing has its own release
    // function.
    heap_free(from_bus);
    heap_free(from_image);
    image_listing_free(listing);

    // The variable still holds the freed listing's address, so the null check shows that the call
    // gave null for unit 12.
    logged([&] { listing = image_listing_from_bus(12); });
    EXPECT_EQ(listing, nullptr);
}

} // namespace
