// The job-level floppy controller of the dual drives and the 1001 on real
// D64, D80 and D82 files: the start-up handshakes in the shared RAM, the
// read, write, verify, seek and format jobs with their results, drive 1
// of a dual drive being unit 9's image, the image kinds each model takes,
// write protection, and jobs that name places the disk does not have.
// The saved sectors are checked in the files by the test's own reader.

#include "drive/fdc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/resources.h"
#include "drive/drivecpu.h"
#include "drive_chip_fixture.h"
#include "media/attach.h"
#include "media/diskimage.h"
#include "media/serial.h"
#include "media/vdrive.h"

namespace {

using drive_chip_test::logged;
using drive_chip_test::prepare_unit;
using drive_chip_test::release_unit;

constexpr uint32_t T0 = 5000;

// Byte offset of a block in a D64, D80 or D82 file.
size_t block_offset(int type, int track, int sector)
{
    // Adds up the sectors of the tracks before the wanted one, then the sector itself, at 256
    // bytes each. Track 18, sector 0 of a D64 lies behind 17 tracks of 21 sectors: 357 blocks,
    // byte 91392. Track and sector are not range-checked here, so a caller must pass a place that
    // the image has.
    size_t blocks = 0;
    if (type == DISK_IMAGE_TYPE_D64) {
        for (int t = 1; t < track; t++)
            blocks += t <= 17 ? 21 : t <= 24 ? 19 : t <= 30 ? 18 : 17;
    } else {
        for (int t = 1; t < track; t++) {
            // Folds the second side of a D82 onto the first, because tracks 78 to 154 repeat the
            // zones of tracks 1 to 77. One side holds 2083 blocks. Track 120 folds to 43, so track
            // 120, sector 5 is block 2083 + 39 * 29 + 3 * 27 + 5 = 3300, byte 844800. On a D80 the
            // folding changes nothing.
            int z = (t - 1) % 77 + 1;
            blocks += z <= 39 ? 29 : z <= 53 ? 27 : z <= 64 ? 25 : 23;
        }
    }
    return (blocks + sector) * 256;
}

struct drive_fdc_jobs : ::testing::Test {
    temp_dir dir;
    // Both stay null until start() runs, and TearDown relies on that to skip units that were not
    // prepared.
    drivecpu_state *cpu8 = nullptr, *cpu9 = nullptr;
    std::string paths[2];
    // Set by attach() along with the path; block() needs the type to pick the right track layout.
    int image_types[2] = {0, 0};

    void SetUp() override
    {
        disk_image_open_logs();
        vdrive_open_logs();
        ASSERT_EQ(resource_store_create("C64"), 0);
        ASSERT_EQ(attach_register_resources(), 0);
        ASSERT_EQ(serial_setup(nullptr), 0);
        // Units 8 to 11 begin writable and with the file system device off. The settings exist
        // only after the registrations above, so this loop cannot move ahead of them.
        for (int unit = 8; unit <= 11; unit++) {
            resource_set_fmt("AttachDevice%dReadonly", 0, unit);
            resource_set_fmt("FileSystemDevice%d", 0, unit);
        }
        attach_setup();
    }
    void TearDown() override
    {
        // The controller lets go of its images first, while the attach layer still holds them. The
        // detach further down would otherwise leave the controller with pointers to images that
        // are gone.
        for (int unit = 8; unit <= 9; unit++)
            if (fdc_units[unit - 8].image != nullptr)
                logged([&] { fdc_detach_image(fdc_units[unit - 8].image, unit); });
        fdc_units[0].wanted_image = fdc_units[1].wanted_image = nullptr;
        logged([] { attach_detach_all_at_exit(); });
        attach_release();
        serial_release();
        resource_store_free();
        for (drivecpu_state *c : {cpu8, cpu9})
            if (c != nullptr) {
                // The alarm goes before its unit is released, and the pointer is cleared so that
                // nothing can use it afterwards.
                alarm_delete(fdc_units[c->unit_index].alarm);
                fdc_units[c->unit_index].alarm = nullptr;
                release_unit(c);
            }
        // The controller records are globals shared by the tests, so an image, a state or a change
        // count left here would reach the next one.
        fdc_units[0] = fdc_units[1] = fdc_state{};
    }

    // Unit 8 (and unit 9) of the type, reset at T0.
    void start(int type8, int type9 = 0)
    {
        cpu8 = prepare_unit(0, type8, T0);
        cpu9 = prepare_unit(1, type9, T0);
        // Unit 9 is initialised even with type 0, because a dual drive on unit 8 keeps the image
        // and head position of its drive 1 in unit 9's records.
        for (drivecpu_state *c : {cpu8, cpu9}) {
            logged([&] { fdc_init_unit(c); });
            fdc_reset_unit(c->unit_index, c->drive->type);
        }
    }
    std::string create(const std::string &name, int type)
    {
        std::string path = dir.file(name);
        logged([&] { EXPECT_EQ(disk_image_create(path.c_str(), type), 0); });
        return path;
    }
    // Attaches through the attach layer (which keeps the disk ID) and hands
    // the image to the controller; the controller's answer.
    int attach(int unit, const std::string &name, int type, bool read_only = false)
    {
        paths[unit - 8] = create(name, type);
        image_types[unit - 8] = type;
        // The setting has to be in place before the attach, which is when it takes effect for the
        // image.
        resource_set_fmt("AttachDevice%dReadonly", read_only ? 1 : 0, unit);
        int rc = 0;
        logged([&] { rc = attach_image_to_unit(unit, paths[unit - 8].c_str()); });
        EXPECT_EQ(rc, 0) << name;
        int result = 0;
        // The two answers are kept apart: a failure in the attach layer is a test failure at once,
        // while the controller's refusal is returned for the caller to judge.
        logged([&] { result = fdc_attach_image(attach_unit_vdrive(unit)->image, unit); });
        return result;
    }
    std::string block(int unit, int track, int sector)
    {
        // Reads the file from disk again for each call, so a comparison sees what was really saved
        // and not a copy in memory. The temporary directory wants a bare name, hence the cut after
        // the last slash.
        std::string bytes = dir.read(paths[unit - 8].substr(paths[unit - 8].rfind('/') + 1));
        return bytes.substr(block_offset(image_types[unit - 8], track, sector), 256);
    }

    uint8_t *shared(int unit = 0) { return fdc_units[unit].shared_ram; }
    // Posts job i on unit 8's queue for its drive's disk ID.
    void post(int index, uint8_t code, int track, int sector, int id_unit = 8)
    {
        // A job for drive 1 must carry the ID of unit 9's disk, so such callers pass id_unit 9.
        // Otherwise the job would be posted with drive 0's ID.
        uint8_t id[2] = {0, 0};
        attach_unit_get_disk_id(id_unit, id);
        // Headers are 8 bytes apart, of which four are filled in: two ID bytes, track and sector.
        // Job 1's header therefore starts at FDC_JOB_HEADERS + 8.
        uint8_t *h = shared() + FDC_JOB_HEADERS + 8 * index;
        h[0] = id[0];
        h[1] = id[1];
        h[2] = static_cast<uint8_t>(track);
        h[3] = static_cast<uint8_t>(sector);
        // The low bit of the code picks the drive: 0x90 writes on drive 0 and 0x91 on drive 1. The
        // tests use 0x80 to read, 0xa0 to verify, 0xd0 to execute and 0xe0 to format.
        shared()[FDC_JOB_CODES + index] = code;
    }
    // Job i works on page i + 1 of the shared RAM, so buffer(0) starts at byte 256. Buffers follow
    // each other without a gap, which lets the format tests fill 512 bytes from buffer(0).
    uint8_t *buffer(int index) { return shared() + 256 * (index + 1); }
    // One pass of the running controller over the queue.
    std::vector<std::string> pass(int unit = 0)
    {
        // Forces the running state, so a job test need not go through the start-up handshake
        // first. It also undoes a restart that an earlier job caused.
        fdc_units[unit].state = FDC_RUNNING;
        return logged([&] { fdc_alarm_run(unit, 0); });
    }
    // The controller puts its result over the job code, so this is meaningful only after a pass.
    uint8_t result(int index) { return shared()[FDC_JOB_CODES + index]; }
    void run_to(drivecpu_state *c, uint32_t clock)
    {
        // Moves the clock by hand and lets the due alarm run; no drive instructions are executed,
        // so the tests play the DOS's part in the shared RAM themselves.
        drive_clocks[c->unit_index] = clock;
        alarm_dispatch(c->alarms, c->clock_ptr);
    }
};

TEST_F(drive_fdc_jobs, a_4040_answers_the_dos_start_up_handshake)
{
    start(DRIVE_TYPE_4040);
    // One cycle short of the first alarm: nothing may have been answered yet.
    run_to(cpu8, T0 + 19);
    EXPECT_EQ(shared()[FDC_HANDSHAKE], 0);
    run_to(cpu8, T0 + 20);
    EXPECT_EQ(shared()[FDC_HANDSHAKE], 0x3f);
    // Half tracks count two to a track, so 36 is track 18.
    EXPECT_EQ(drive_units[0].half_track, 36);
    shared()[FDC_JOB_CODES] = 0xd0;
    run_to(cpu8, T0 + 2020);
    EXPECT_EQ(shared()[FDC_JOB_CODES], 0) << "the execute job of the start-up is taken";
    run_to(cpu8, T0 + 4020);
    EXPECT_EQ(shared()[FDC_HANDSHAKE], 0x3f) << "waits for the DOS to clear it";
    shared()[FDC_HANDSHAKE] = 0;
    run_to(cpu8, T0 + 6020);
    EXPECT_EQ(shared()[FDC_HANDSHAKE], 15);
    EXPECT_EQ(fdc_units[0].state, FDC_RUNNING);
}

TEST_F(drive_fdc_jobs, an_8050_answers_its_two_step_handshake)
{
    start(DRIVE_TYPE_8050);
    run_to(cpu8, T0 + 20);
    EXPECT_EQ(shared()[FDC_HANDSHAKE], 2);
    EXPECT_EQ(drive_units[0].half_track, 76);
    // Clearing the byte is the DOS's acknowledgement. The controller looks again 2000 cycles later
    // and then gives its next answer.
    shared()[FDC_HANDSHAKE] = 0;
    run_to(cpu8, T0 + 2020);
    EXPECT_EQ(shared()[FDC_HANDSHAKE], 1);
    shared()[FDC_HANDSHAKE] = 0;
    run_to(cpu8, T0 + 4020);
    EXPECT_EQ(shared()[FDC_HANDSHAKE], 3);
    EXPECT_EQ(shared()[1], 14);
    EXPECT_EQ(shared()[2], 45);
    EXPECT_EQ(shared()[172], 1);
    EXPECT_EQ(shared()[234], 1);
    EXPECT_EQ(shared()[238], 5);
}

TEST_F(drive_fdc_jobs, a_4040_writes_reads_and_verifies_on_both_of_its_drives)
{
    start(DRIVE_TYPE_4040);
    ASSERT_EQ(attach(8, "zero.d64", DISK_IMAGE_TYPE_D64), 0);
    ASSERT_EQ(attach(9, "one.d64", DISK_IMAGE_TYPE_D64), 0) << "unit 9's image is drive 1";
    // No job is posted yet; this pass only lets the controller report the two new disks in the
    // change flags.
    pass();
    EXPECT_EQ(shared()[FDC_DISK_CHANGE_0], 1);
    EXPECT_EQ(shared()[FDC_DISK_CHANGE_1], 1);
    // Gives each of the 256 bytes a different value, so a shifted or partly written block cannot
    // compare equal.
    for (int i = 0; i < 256; i++)
        buffer(0)[i] = static_cast<uint8_t>(i ^ 0x5a);
    post(0, 0x90, 1, 3);
    memcpy(buffer(1), buffer(0), 256);
    // One differing byte tells the two blocks apart: buffer 0 starts with 0x5a, buffer 1 with
    // 0x77. A write that went to the wrong drive or from the wrong buffer would show.
    buffer(1)[0] = 0x77;
    post(1, 0x91, 35, 16, 9); // write on drive 1
    pass();
    EXPECT_EQ(result(0), FDC_OK);
    EXPECT_EQ(result(1), FDC_OK);
    std::string expected(reinterpret_cast<const char *>(buffer(0)), 256);
    EXPECT_EQ(block(8, 1, 3), expected);
    expected[0] = 0x77;
    EXPECT_EQ(block(9, 35, 16), expected);
    EXPECT_EQ(drive_units[1].half_track, 70) << "drive 1's head moved";

    // Cleared first, so that the bytes compared below can only have come from the read job.
    memset(buffer(2), 0, 256);
    post(2, 0x81, 35, 16, 9);
    post(3, 0xa0, 1, 3);
    memcpy(buffer(3), buffer(0), 256);
    // A single flipped bit in the middle of the block must be enough for the verify to fail.
    buffer(3)[100] ^= 1;
    pass();
    EXPECT_EQ(result(2), FDC_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(buffer(2)), 256), expected);
    EXPECT_EQ(result(3), FDC_VERIFY_ERROR);
}

TEST_F(drive_fdc_jobs, wrong_ids_missing_disks_and_protected_disks_give_their_results)
{
    start(DRIVE_TYPE_4040);
    ASSERT_EQ(attach(8, "ro.d64", DISK_IMAGE_TYPE_D64, true), 0);
    std::string before = block(8, 2, 0);
    buffer(0)[0] = 0xee;
    post(0, 0x90, 2, 0);
    post(1, 0x80, 2, 0);
    // Inverting the first ID byte makes it differ whatever ID the disk has.
    shared()[FDC_JOB_HEADERS + 8] ^= 0xff; // job 1's ID
    post(2, 0x81, 1, 0); // drive 1: no image on unit 9
    pass();
    EXPECT_EQ(result(0), FDC_WRITE_PROTECTED);
    EXPECT_EQ(result(1), FDC_ID_MISMATCH);
    EXPECT_EQ(result(2), FDC_NO_DISK);
    EXPECT_EQ(block(8, 2, 0), before) << "nothing written";
}

TEST_F(drive_fdc_jobs, a_read_outside_the_disk_fails_and_leaves_the_head)
{
    start(DRIVE_TYPE_4040);
    ASSERT_EQ(attach(8, "a.d64", DISK_IMAGE_TYPE_D64), 0);
    // Starts the head on track 18, away from the tracks asked for, so that a move would be seen.
    drive_units[0].half_track = 36;
    // A D64 ends long before track 200, and its track 18 has sectors 0 to 18, so the two jobs fail
    // for different reasons: no such track, no such sector.
    post(0, 0x80, 200, 0);
    post(1, 0x80, 18, 40);
    std::vector<std::string> log = pass();
    EXPECT_EQ(result(0), FDC_FAILURE);
    EXPECT_EQ(result(1), FDC_FAILURE);
    EXPECT_EQ(drive_units[0].half_track, 36);
}

TEST_F(drive_fdc_jobs, a_1001_has_no_drive_1_and_takes_only_d80_and_d82)
{
    start(DRIVE_TYPE_1001);
    std::string d64 = create("x.d64", DISK_IMAGE_TYPE_D64);
    paths[0] = d64;
    // The attach layer accepts the D64; the refusal expected below comes from the controller
    // alone, which then holds no image.
    logged([&] { ASSERT_EQ(attach_image_to_unit(8, d64.c_str()), 0); });
    int rc = 0;
    logged([&] { rc = fdc_attach_image(attach_unit_vdrive(8)->image, 8); });
    EXPECT_EQ(rc, -1) << "a D64 on an 8050-family drive";
    EXPECT_EQ(fdc_units[0].image, nullptr);
    ASSERT_EQ(attach(8, "x.d80", DISK_IMAGE_TYPE_D80), 0);
    post(0, 0x81, 1, 0);
    for (int i = 0; i < 256; i++)
        buffer(1)[i] = static_cast<uint8_t>(i);
    // Track 77, sector 22 is the last block of a D80, block 2082 of 0 to 2082, so this also checks
    // the upper end of the range.
    post(1, 0x90, 77, 22);
    pass();
    EXPECT_EQ(result(0), FDC_NO_DISK);
    EXPECT_EQ(result(1), FDC_OK);
    EXPECT_EQ(block(8, 77, 22), std::string(reinterpret_cast<const char *>(buffer(1)), 256));
}

TEST_F(drive_fdc_jobs, an_8250_writes_the_second_side_of_a_d82)
{
    start(DRIVE_TYPE_8250);
    ASSERT_EQ(attach(8, "x.d82", DISK_IMAGE_TYPE_D82), 0);
    memset(buffer(4), 0xab, 256);
    // Track 120 is beyond the 77 tracks of the first side and lies in the second side's 27-sector
    // zone.
    post(4, 0x90, 120, 5);
    pass();
    EXPECT_EQ(result(4), FDC_OK);
    EXPECT_EQ(block(8, 120, 5), std::string(256, '\xab'));
}

TEST_F(drive_fdc_jobs, a_format_without_the_roms_own_code_changes_nothing)
{
    start(DRIVE_TYPE_4040);
    ASSERT_EQ(attach(8, "f.d64", DISK_IMAGE_TYPE_D64), 0);
    std::string before = block(8, 18, 0);
    // 512 bytes of 0x11 stand where the DOS would have put its format code. The job still answers
    // FDC_OK, so only the unchanged block shows that nothing was formatted.
    memset(buffer(0), 0x11, 512);
    post(0, 0xe0, 1, 0);
    pass();
    EXPECT_EQ(result(0), FDC_OK);
    EXPECT_EQ(block(8, 18, 0), before);
}

TEST_F(drive_fdc_jobs, a_format_with_the_roms_code_clears_every_sector_of_the_zones)
{
    start(DRIVE_TYPE_4040);
    ASSERT_EQ(attach(8, "f.d64", DISK_IMAGE_TYPE_D64), 0);
    // The ROM image array begins at $8000, so $D000 is at index 0x5000.
    uint8_t *rom = drive_units[0].rom_image + (0xd000 - 0x8000);
    for (int i = 0; i < 512; i++)
        rom[i] = static_cast<uint8_t>(i * 7);
    // The controller recognises the format by finding the ROM's own 512 bytes in buffers 0 and 1,
    // so the copy has to match exactly.
    memcpy(buffer(0), rom, 512);
    const uint8_t zones[4] = {17, 18, 19, 21}; // $99-$9C: tracks 31-35 ... 1-17
    memcpy(shared() + 0x99, zones, 4);
    post(0, 0xe0, 1, 0);
    pass();
    EXPECT_EQ(result(0), FDC_OK);
    EXPECT_EQ(block(8, 18, 0), std::string(256, '\0')) << "the BAM block too";
    // Sector 16 is the last one of track 35, the end of the disk.
    EXPECT_EQ(block(8, 35, 16), std::string(256, '\0'));
}

TEST_F(drive_fdc_jobs, an_execute_job_restarts_the_controller_only_with_the_roms_code)
{
    start(DRIVE_TYPE_8050);
    const uint8_t restart[4] = {0x78, 0x6c, 0xfc, 0xff};
    memcpy(buffer(0), restart, 4);
    post(0, 0xd0, 0, 0);
    pass();
    EXPECT_EQ(result(0), 0);
    EXPECT_EQ(fdc_units[0].state, FDC_START);
    // Changes one byte of the four. The next pass() puts the controller back to running, so the
    // failure comes from the changed code and not from the restart before.
    buffer(0)[0] = 0;
    post(0, 0xd0, 0, 0);
    pass();
    EXPECT_EQ(result(0), FDC_FAILURE);
}

TEST_F(drive_fdc_jobs, a_reset_gives_the_images_back_as_changed_disks)
{
    start(DRIVE_TYPE_4040);
    ASSERT_EQ(attach(8, "a.d64", DISK_IMAGE_TYPE_D64), 0);
    ASSERT_EQ(attach(9, "b.d64", DISK_IMAGE_TYPE_D64), 0);
    fdc_reset_unit(0, DRIVE_TYPE_4040);
    EXPECT_NE(fdc_units[0].image, nullptr);
    EXPECT_NE(fdc_units[1].image, nullptr) << "drive 1 comes back with the dual unit";
    EXPECT_EQ(fdc_units[0].disk_changes, 2);
    // The record's type is changed along with the argument, so that both name the same model when
    // the controller decides whether it can take the image back.
    drive_units[0].type = DRIVE_TYPE_8050;
    fdc_reset_unit(0, DRIVE_TYPE_8050);
    EXPECT_EQ(fdc_units[0].image, nullptr) << "an 8050 cannot read the D64 it had as a 4040";
    // A 2031 has no job-level controller, so the reset turns the record off and clears its type.
    fdc_reset_unit(0, DRIVE_TYPE_2031);
    EXPECT_EQ(fdc_units[0].state, FDC_OFF);
    EXPECT_EQ(fdc_units[0].drive_type, 0);
}

} // namespace
