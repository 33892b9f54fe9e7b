// The true drives in snapshot files: unit 8 with a D64 held as GCR and
// unit 9 with a D81 written, the state taken down and read back (the D81
// returns as a temporary file that goes with its detach); the DOS ROM
// module; and damaged files (head off the store, a bad speed zone, track
// lengths a ring cannot have, unknown types) refused without a crash.
// The units stay off hardware level here: their processors' modules are
// the processor's to test.

#include "drive/drive_snapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/heap_string.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "drive/drive.h"
#include "drive/drive_settings.h"
#include "drive/driveimage.h"
#include "drive/rotation.h"
#include "media/attach.h"
#include "media/diskimage.h"
#include "media/gcr.h"
#include "media/serial.h"
#include "media/vdrive.h"
#include "support/d64_image.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

// Backing stores for the resources below, kept at file scope so that a test can check what a
// restore put there. The resource store holds their addresses, so they must outlive it.
int video_standard = 0, idle8 = 0, idle9 = 0;

// The setters just store the value and report success, so setting one of these resources in this
// program starts no drive and changes no timing.
const resource_declaration drive_settings_standins[] = {
    resource_int("DriveTrueEmulation", 0, &drive_true_emulation,
                 [](int v, int) { drive_true_emulation = v; return 0; }),
    resource_int("MachineVideoStandard", 0, &video_standard,
                 [](int v, int) { video_standard = v; return 0; }),
    resource_int("Drive8IdleMethod", 0, &idle8, [](int v, int) { idle8 = v; return 0; }),
    resource_int("Drive9IdleMethod", 0, &idle9, [](int v, int) { idle9 = v; return 0; }),
    resource_end(),
};

// Owns one disk image handle for the length of a test. The constructor opens nothing; the test
// calls disk_image_open itself and checks the result.
struct image_file {
    disk_image_handle handle{};
    explicit image_file(const std::string &name)
    {
        disk_image_media_create(&handle);
        disk_image_set_name(&handle, string_dup(name.c_str()));
    }
    ~image_file()
    {
        // The stream is non-null only while the image is open. Closing has to come before the
        // media part is destroyed, as the close still works on it.
        if (disk_image_file_stream(&handle) != nullptr)
            disk_image_close(&handle);
        disk_image_media_destroy(&handle);
        heap_free(handle.error_info);
    }
    // A copy would close and free the same handle a second time.
    image_file(const image_file &) = delete;
    image_file &operator=(const image_file &) = delete;
};

// Byte i is i * 3 + seed, cut to eight bits. Seeds that are 256 apart give the same sector, so
// blocks compared with one another must differ modulo 256: 1599 starts with 63 and 3199 with 127.
std::vector<uint8_t> pattern(int seed)
{
    std::vector<uint8_t> data(256);
    for (int i = 0; i < 256; i++)
        data[i] = static_cast<uint8_t>(i * 3 + seed);
    return data;
}

// Runs the call with stderr captured and returns the log lines it produced. GoogleTest allows one
// stderr capture at a time, so these calls must not be nested.
template <typename F> std::vector<std::string> logged(F call)
{
    testing::internal::CaptureStderr();
    call();
    return log_lines_as_shown(testing::internal::GetCapturedStderr());
}

bool has_line(const std::vector<std::string> &lines, const std::string &text)
{
    for (const std::string &line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// The two vectors run in parallel: names[i] and sizes[i] belong to the same module, in file order.
struct module_list {
    std::vector<std::string> names;
    std::vector<uint32_t> sizes;
};

// Callback for snapshot_check_modules, with a module_list as its context. Returning 0 lets the
// walk go on to the next module.
int note_module(const snapshot_module_info *module, void *context)
{
    auto *list = static_cast<module_list *>(context);
    list->names.push_back(module->name);
    list->sizes.push_back(module->size);
    return 0;
}

struct drive_snapshot : ::testing::Test {
    temp_dir dir;
    std::string snap_name;

    void SetUp() override
    {
        disk_image_open_logs();
        vdrive_open_logs();
        drive_image_open_log();
        // The store has to exist before tables are added to it, and the attach resources must be
        // registered before the loop below can set them by name.
        ASSERT_EQ(resource_store_create("C64"), 0);
        ASSERT_EQ(resource_add_table(drive_settings_standins), 0);
        ASSERT_EQ(attach_register_resources(), 0);
        ASSERT_EQ(serial_setup(nullptr), 0);
        for (int unit = 8; unit <= 11; unit++) {
            resource_set_fmt("AttachDevice%dReadonly", 0, unit);
            resource_set_fmt("FileSystemDevice%d", 0, unit);
        }
        attach_setup();
        drive_true_emulation = 1;
        video_standard = 1;
        for (int unit = 0; unit < DRIVE_UNITS; unit++) {
            drive_unit *drive = &drive_units[unit];
            drive->unit_index = unit;
            drive->clock_ptr = &drive_clocks[unit];
            drive->log = log_register_name(unit == 0 ? "Drive 8" : "Drive 9");
            // The track store comes before the track sizes and the head position, which both work
            // on it. A unit without a store could not be placed on a track.
            drive->gcr = gcr_track_store_alloc();
            drive->type = 0;
            drive->enable = 0;
            drive->image = nullptr;
            drive->gcr_image_loaded = 0;
            drive->clock_frequency = 1;
            drive->gcr_dirty = 0;
            drive->gcr_track_size = 0;
            drive->gcr_head_offset = 0;
            drive_init_track_sizes(unit);
            rotation_build_speed_tables(0, unit);
            rotation_init(unit);
            // Half-track 36 is track 18. Half-tracks count from 2 for track 1, so the track number
            // is half_track / 2.
            drive_set_half_track(36, drive);
        }
        snap_name = dir.file("drives.qsf");
    }
    void TearDown() override
    {
        for (int unit = 0; unit < DRIVE_UNITS; unit++) {
            // The pointer may name an image_file that was local to the test body and is gone by
            // now, so it is dropped before the detach below.
            drive_units[unit].image = nullptr;
            gcr_track_store_free(drive_units[unit].gcr);
            drive_units[unit].gcr = nullptr;
        }
        // Detaching comes while the attach, serial and resource layers still stand; they are then
        // released in the reverse of their set-up order. The capture keeps the detach messages out
        // of the test output.
        logged([] { attach_detach_all_at_exit(); });
        attach_release();
        serial_release();
        resource_store_free();
        // This global outlives the fixture, so it is put back for the tests that follow.
        drive_true_emulation = 0;
    }

    // Returns the result of the drive writer, or -1 when the file cannot be created or closed. The
    // file is closed even after a failed write.
    int write_snapshot(int save_disks, int save_roms)
    {
        snapshot_file *s = snapshot_file_create(snap_name.c_str(), 1, 0, "C64");
        if (s == nullptr)
            return -1;
        int result = drive_write_snapshot(s, save_disks, save_roms);
        return snapshot_file_close(s) < 0 ? -1 : result;
    }
    // Returns -2 when the file cannot be opened, which keeps that case apart from the -1 of a
    // refused snapshot. A module list, if given, is filled before the restore starts.
    int read_snapshot(module_list *modules = nullptr)
    {
        uint8_t major = 0, minor = 0;
        snapshot_file *s = snapshot_file_open(snap_name.c_str(), &major, &minor, "C64");
        if (s == nullptr)
            return -2;
        if (modules != nullptr)
            snapshot_check_modules(s, note_module, modules);
        int result = drive_read_snapshot(s);
        snapshot_file_close(s);
        return result;
    }
    // Where a module's data begins in the written file.
    size_t module_data(const std::string &bytes, const std::string &name)
    {
        // The added zero byte makes the match cover the end of the name, so a longer name that
        // merely begins the same is not taken. The name opens the module header, hence the header
        // size is added to reach the data.
        size_t at = bytes.find(std::string(name) + '\0');
        EXPECT_NE(at, std::string::npos) << name;
        return at + SNAPSHOT_MODULE_HEADER_SIZE;
    }
};

TEST_F(drive_snapshot, d64_as_gcr_and_d81_as_sectors_come_back)
{
    // Unit 8: a D64 attached to the true drive and held as GCR.
    d64_image d = d64_formatted("SNAP", "SN");
    std::string d64 = dir.write("disk.d64", std::string(d.bytes.begin(), d.bytes.end()));
    image_file image8(d64);
    ASSERT_EQ(disk_image_open(&image8.handle), 0);
    drive_unit *u8 = &drive_units[0];
    u8->type = DRIVE_TYPE_1541;
    ASSERT_EQ(drive_image_insert(&image8.handle, 8), 0);
    u8->type = 0; // off hardware level: no processor module in this file
    // Half-track 34 is track 17, whose data starts at slot 16 of the store.
    drive_set_half_track(34, u8);
    u8->gcr_head_offset = 1234;
    // This byte and the length below differ from what the D64 would encode to, so finding them
    // again shows that the GCR itself was stored and not rebuilt from sectors.
    u8->gcr->data[16 * GCR_MAX_TRACK_SIZE + 10] = 0x42;
    u8->gcr->track_size[19] = 7000;
    u8->detach_clk = 888;
    u8->extend_image_policy = 2;
    u8->gcr_read_byte = 0x9a;
    u8->idle_method = 2;
    u8->parallel_cable = 1;
    rotation_set_zone(3, 0);
    drive_rotations[0].bit_accum = 5;
    drive_rotations[0].frac_accum = 0x4321;
    drive_rotations[0].ref_clk = 99999;
    // Set by the insert above; kept because the field is zeroed before the restore.
    const uint32_t attach_clk = u8->attach_clk;

    // Unit 9: a D81 of numbered sectors, which goes out as sectors.
    std::string d81_bytes(819200, '\0');
    // 80 tracks of 40 sectors make 3200 blocks, and 3200 * 256 is 819200 bytes.
    for (int b = 0; b < 3200; b++)
        memcpy(&d81_bytes[b * 256], pattern(b).data(), 256);
    std::string d81 = dir.write("disk.d81", d81_bytes);
    image_file image9(d81);
    ASSERT_EQ(disk_image_open(&image9.handle), 0);
    drive_units[1].image = &image9.handle;

    ASSERT_EQ(write_snapshot(1, 0), 0);
    // The handle belongs to the test. With the pointer cleared, a D81 found on unit 9 later can
    // only come from the snapshot.
    drive_units[1].image = nullptr;

    // Everything taken down before the restore.
    drive_image_remove(&image8.handle, 8);
    u8->detach_clk = u8->attach_clk = 0;
    u8->extend_image_policy = 0;
    u8->idle_method = 0;
    rotation_init(0);
    drive_init_track_sizes(0);
    drive_true_emulation = 0;
    video_standard = 0;

    module_list modules;
    std::vector<std::string> lines;
    int result = -3;
    lines = logged([&] { result = read_snapshot(&modules); });
    ASSERT_EQ(result, 0);
    EXPECT_EQ(modules.names, (std::vector<std::string>{"DRIVE", "GCRIMAGE0", "IMAGE1"}));
    // 22 is the module header. DRIVE holds 4 bytes and 46 for each of two units, which is 96.
    // GCRIMAGE0 holds two blocks of 554960 and 70 lengths of 4 bytes, which is 1110200. IMAGE1
    // holds a two-byte type and the sectors.
    EXPECT_EQ(modules.sizes, (std::vector<uint32_t>{22 + 96, 22 + 1110200, 22 + 2 + 3200 * 256}));
    EXPECT_EQ(drive_true_emulation, 1);
    EXPECT_EQ(video_standard, 1);

    EXPECT_EQ(u8->half_track, 34);
    EXPECT_EQ(u8->gcr_track_data, u8->gcr->data + 16 * GCR_MAX_TRACK_SIZE);
    // The length of track 17, found again from the restored half-track.
    EXPECT_EQ(u8->gcr_track_size, 7692u);
    EXPECT_EQ(u8->gcr_head_offset, 1234u);
    EXPECT_EQ(u8->attach_clk, attach_clk);
    EXPECT_EQ(u8->detach_clk, 888u);
    EXPECT_EQ(u8->disk_id[0], 'S');
    EXPECT_EQ(u8->extend_image_policy, 2);
    EXPECT_EQ(u8->gcr_read_byte, 0x9a);
    EXPECT_EQ(u8->idle_method, 2);
    EXPECT_EQ(u8->parallel_cable, 1);
    // Zone 3 selects the fourth row of 4096 entries. The file carries an offset into the tables,
    // and the restore turns it back into a pointer.
    EXPECT_EQ(drive_rotations[0].zone_table, drive_rotations[0].speed_tables + 3 * 4096);
    EXPECT_EQ(drive_rotations[0].bit_accum, 5u);
    EXPECT_EQ(drive_rotations[0].frac_accum, 0x4321u);
    EXPECT_EQ(drive_rotations[0].ref_clk, 99999u);
    // The unit runs on the restored GCR disk alone.
    EXPECT_EQ(u8->gcr_image_loaded, 1);
    EXPECT_EQ(u8->image, nullptr);
    EXPECT_EQ(u8->gcr->data[16 * GCR_MAX_TRACK_SIZE + 10], 0x42);
    EXPECT_EQ(u8->gcr->track_size[19], 7000);
    uint8_t sector[256];
    EXPECT_EQ(gcr_read_sector(u8->gcr->data + 17 * GCR_MAX_TRACK_SIZE, 7142, sector, 18, 0), 0);
    EXPECT_EQ(0, memcmp(sector, d.block(18, 0), 256));

    // Unit 9's D81 is a temporary file of the full size with the sectors.
    vdrive_unit *vdrive = attach_unit_vdrive(9);
    ASSERT_NE(vdrive->image, nullptr);
    EXPECT_EQ(vdrive->image->type, DISK_IMAGE_TYPE_D81);
    // Copied because the path is still needed after the detach has done away with the image.
    std::string temp = disk_image_name(vdrive->image);
    struct stat st{};
    ASSERT_EQ(stat(temp.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 819200);
    for (int b : {0, 1, 39, 40, 1599, 3199}) {
        // Tracks count from 1 and sectors from 0: block 1599 is track 40, sector 39, and block
        // 3199 is track 80, sector 39.
        ASSERT_EQ(disk_image_get_sector(vdrive->image, sector, b / 40 + 1, b % 40), 0);
        EXPECT_EQ(std::vector<uint8_t>(sector, sector + 256), pattern(b)) << b;
    }
    logged([] { attach_detach_unit_image(9); });
    EXPECT_NE(stat(temp.c_str(), &st), 0) << "the imported image goes with its detach";
}

TEST_F(drive_snapshot, without_true_drives_only_the_virtual_drives_are_written)
{
    drive_true_emulation = 0;
    ASSERT_EQ(write_snapshot(1, 1), 0);
    // Set against the saved state, so the 0 expected below must come from the read: a file without
    // a DRIVE module switches true emulation off.
    drive_true_emulation = 1;
    module_list modules;
    EXPECT_EQ(read_snapshot(&modules), 0);
    EXPECT_TRUE(modules.names.empty());
    EXPECT_EQ(drive_true_emulation, 0);
}

TEST_F(drive_snapshot, dos_rom_of_the_type_round_trips)
{
    drive_unit *u8 = &drive_units[0];
    u8->type = DRIVE_TYPE_1541;
    // The pattern leaves 0xfe at 0x3fff, so the zero found there at the end shows that the lower
    // half was not restored.
    for (uint32_t i = 0; i < DRIVE_ROM_SIZE; i++)
        u8->rom_image[i] = static_cast<uint8_t>(i * 13 >> 3);
    std::vector<uint8_t> rom(u8->rom_image, u8->rom_image + DRIVE_ROM_SIZE);
    snapshot_file *s = snapshot_file_create(snap_name.c_str(), 1, 0, "C64");
    ASSERT_EQ(drive_snapshot_write_rom(s, 0), 0);
    u8->type = 0;
    EXPECT_EQ(drive_snapshot_write_rom(s, 0), -1) << "no drive, no ROM";
    ASSERT_EQ(snapshot_file_close(s), 0);

    u8->type = DRIVE_TYPE_1541;
    memset(u8->rom_image, 0, DRIVE_ROM_SIZE);
    uint8_t major, minor;
    s = snapshot_file_open(snap_name.c_str(), &major, &minor, "C64");
    module_list modules;
    snapshot_check_modules(s, note_module, &modules);
    // One module of 16384 bytes: the 1541 stores its ROM from 0x4000 up, and the refused second
    // write added nothing.
    EXPECT_EQ(modules.sizes, std::vector<uint32_t>{22 + 16384});
    EXPECT_EQ(drive_snapshot_read_rom(s, 0), 0);
    EXPECT_EQ(drive_snapshot_read_rom(s, 1), 0) << "a missing module is no failure";
    snapshot_file_close(s);
    EXPECT_EQ(std::vector<uint8_t>(u8->rom_image + 0x4000, u8->rom_image + DRIVE_ROM_SIZE),
              std::vector<uint8_t>(rom.begin() + 0x4000, rom.end()));
    EXPECT_EQ(u8->rom_image[0x3fff], 0);
}

// One damage: the bytes written over a module's data, the result the read must give and a part of
// the log line it must leave.
struct damage_case {
    const char *name;
    const char *module;
    size_t offset; // into the module's data
    std::vector<uint8_t> bytes;
    int result;
    const char *line;
};

TEST_F(drive_snapshot, damaged_files_are_refused_with_a_line_and_no_crash)
{
    constexpr size_t U8 = 4, U9 = 4 + 46; // the units' fields in "DRIVE"
    constexpr size_t LENGTHS = 2 * 554960;
    // Values are little-endian: {0x28, 0x23} is 0x2328, or 9000. 7792 would fit the largest slot
    // of 7928 bytes but not track 17 with its 7692, so the head is checked against its own track.
    // Offset 0x4000 is 4 * 4096, the first byte past the four zone rows.
    const damage_case cases[] = {
        {"half-track past the store", "DRIVE", U8 + 14, {200, 0}, -1, "invalid half-track (200)"},
        {"half-track below track 1", "DRIVE", U9 + 14, {1, 0}, -1, "invalid half-track (1)"},
        {"zone offset inside a row", "DRIVE", U8 + 38, {5, 0, 0, 0}, -1, "invalid speed zone offset (5)"},
        {"zone offset past the tables", "DRIVE", U8 + 38, {0, 0x40, 0, 0}, -1, "invalid speed zone offset"},
        {"unknown type", "DRIVE", U8 + 42, {0x0f, 0x06, 0, 0}, -1, "invalid drive type (1551)"},
        {"4040 as unit 9", "DRIVE", U9 + 42, {0xc8, 0x0f, 0, 0}, -1, "invalid drive type (4040)"},
        {"head past any track", "DRIVE", U8 + 24, {0x28, 0x23, 0, 0}, -1, "invalid head offset (9000)"},
        {"head past its track", "DRIVE", U8 + 24, {0x70, 0x1e, 0, 0}, -1, "invalid head offset (7792)"},
        {"clock of 0 MHz", "DRIVE", U9 + 13, {0}, -1, "invalid clock frequency (0)"},
        {"track of no length", "GCRIMAGE0", LENGTHS + 4 * 4, {0, 0, 0, 0}, -1,
         "invalid length of track 5 (0)"},
        {"track longer than its slot", "GCRIMAGE0", LENGTHS, {0x28, 0x23, 0, 0}, -1,
         "invalid length of track 1 (9000)"},
        {"image of an unknown type", "IMAGE1", 0, {0x41, 0x06}, -1,
         "Snapshot of disk image unknown (type 1601)"},
    };
    drive_unit *u8 = &drive_units[0];
    u8->gcr_image_loaded = 1; // goes out as GCRIMAGE0
    // Puts the head on track 17, whose length the head offset cases rely on.
    drive_set_half_track(34, u8);
    std::string d81 = dir.write("disk.d81", std::string(819200, '\0'));
    image_file image9(d81);
    ASSERT_EQ(disk_image_open(&image9.handle), 0);
    drive_units[1].image = &image9.handle;
    ASSERT_EQ(write_snapshot(1, 0), 0);
    drive_units[1].image = nullptr;
    const std::string good = dir.read("drives.qsf");

    for (const damage_case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from the good bytes keeps the damage of one case out of the next. The units
        // themselves are not reset between cases.
        std::string bytes = good;
        size_t at = module_data(bytes, c.module) + c.offset;
        for (size_t i = 0; i < c.bytes.size(); i++)
            bytes[at + i] = static_cast<char>(c.bytes[i]);
        dir.write("drives.qsf", bytes);
        int result = 0;
        std::vector<std::string> lines = logged([&] { result = read_snapshot(); });
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(has_line(lines, c.line)) << (lines.empty() ? "" : lines.back());
        // Whatever was refused, both units must stay usable: half-track 2 to 140, head inside a
        // slot, zone pointer at the start of one of four rows, and track lengths from 1 to 7928.
        for (int unit = 0; unit < DRIVE_UNITS; unit++) {
            const drive_unit *d = &drive_units[unit];
            EXPECT_GE(d->half_track, 2);
            EXPECT_LE(d->half_track, 140);
            EXPECT_LT(d->gcr_head_offset, GCR_MAX_TRACK_SIZE);
            ptrdiff_t row = drive_rotations[unit].zone_table - drive_rotations[unit].speed_tables;
            EXPECT_TRUE(row >= 0 && row < 4 * 4096 && row % 4096 == 0);
            for (int t = 0; t < GCR_NUM_TRACKS; t++)
                ASSERT_TRUE(d->gcr->track_size[t] >= 1 && d->gcr->track_size[t] <= 7928) << t;
        }
        // An image that a case left on unit 9 must not carry over into the next one.
        logged([] { attach_detach_unit_image(9); });
    }

    // A newer module version is said and read all the same.
    std::string bytes = good;
    // The header is 22 bytes and its minor version is byte 17, followed by the four-byte size, so
    // it sits 5 bytes before the data.
    bytes[module_data(bytes, "DRIVE") - 5] = 5; // minor version
    dir.write("drives.qsf", bytes);
    int result = -3;
    std::vector<std::string> lines = logged([&] { result = read_snapshot(); });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(has_line(lines, "Snapshot module version (1.5) newer than 1.0."))
        << (lines.empty() ? "" : lines.front());
}

} // namespace
