// drive_head.cpp - the head over the half-tracks, the 1571's side and the
// write-protect light barrier with its disk-change windows.
#include "drive/drive.h"

#include "drive/driveimage.h"
#include "drive/rotation.h"
#include "media/gcr.h"

namespace {

// The stepper's end stops: 35 tracks and a few beyond for the single-sided
// drives, two sides of 35 for the 1571. Every type stays inside the 70
// tracks of the GCR store, whatever a drive's DOS asks for.
constexpr int DRIVE_HALF_TRACK_MIN = 2, DRIVE_HALF_TRACK_MAX = 2 * GCR_NUM_TRACKS,
              DRIVE_HALF_TRACK_MAX_1541 = 84;
constexpr int DRIVE_1571_SIDE_TRACKS = 70;  // half-tracks of one side
constexpr int DRIVE_1571_GAP_HALF_TRACK = 71; // between the two sides

// The write-protect windows of a disk change, in drive cycles: light while
// the old disk slides out, dark while the new one slides in, light again
// until it has settled.
constexpr uint32_t DRIVE_DETACH_LIGHT = 600000, DRIVE_ATTACH_DETACH_DARK = 1200000,
                   DRIVE_ATTACH_LIGHT = 1800000;
constexpr uint8_t DRIVE_WP_LIGHT = 0x10, DRIVE_WP_DARK = 0x00;

int drive_half_track_limit(int type)
{
    switch (type) {
    case DRIVE_TYPE_1541: case DRIVE_TYPE_1541II: case DRIVE_TYPE_1551: case DRIVE_TYPE_2031:
        return DRIVE_HALF_TRACK_MAX_1541;
    default:
        return DRIVE_HALF_TRACK_MAX;
    }
}

unsigned drive_store_track_size(const drive_unit *drive, int track)
{
    if (drive->gcr == nullptr)
        return 0;
    int32_t size = drive->gcr->track_size[track - 1];
    return size > 0 && size <= GCR_MAX_TRACK_SIZE ? static_cast<unsigned>(size) : 0;
}

uint32_t drive_clock_of(const drive_unit *drive)
{
    return drive->clock_ptr != nullptr ? *drive->clock_ptr : drive_clocks[drive->unit_index];
}

} // namespace

void drive_set_half_track(int half_track, drive_unit *drive)
{
    int limit = drive_half_track_limit(drive->type);
    if (half_track > limit)
        half_track = limit;
    if (half_track < DRIVE_HALF_TRACK_MIN)
        half_track = DRIVE_HALF_TRACK_MIN;
    drive->half_track = half_track;
    const int track = half_track / 2;
    drive->gcr_track_data =
        drive->gcr != nullptr ? drive->gcr->data + (track - 1) * GCR_MAX_TRACK_SIZE : nullptr;

    // The head keeps its angle on the disk: the offset scales with the
    // length of the new track.
    const unsigned size = drive_store_track_size(drive, track);
    unsigned offset = 0;
    if (drive->gcr_track_size != 0 && size != 0) {
        offset = static_cast<unsigned>(static_cast<uint32_t>(size * drive->gcr_head_offset) /
                                       drive->gcr_track_size);
        if (offset >= size)
            offset %= size;
    }
    drive->gcr_head_offset = offset;
    drive->gcr_track_size = size;
}

void drive_move_head(int step, int unit)
{
    drive_unit *drive = &drive_units[unit];
    drive_gcr_write_back(unit);
    // Between the 1571's two sides there is no track.
    if (drive->type == DRIVE_TYPE_1571 && drive->half_track + step == DRIVE_1571_GAP_HALF_TRACK)
        return;
    drive_set_half_track(drive->half_track + step, drive);
}

void drive_set_side(int side, int unit)
{
    drive_unit *drive = &drive_units[unit];
    if (drive->mechanism_bits == DRIVE_MECH_TURNING)
        rotation_rotate_disk(drive);
    drive_gcr_write_back(unit);
    drive->side = side ? 1 : 0;
    int half_track = drive->half_track;
    if (half_track > DRIVE_1571_SIDE_TRACKS)
        half_track -= DRIVE_1571_SIDE_TRACKS;
    drive_set_half_track(half_track + DRIVE_1571_SIDE_TRACKS * drive->side, drive);
}

uint8_t drive_write_protect_sense(drive_unit *drive)
{
    const uint32_t now = drive_clock_of(drive);
    if (drive->detach_clk != 0) {
        if (now - drive->detach_clk < DRIVE_DETACH_LIGHT)
            return DRIVE_WP_LIGHT;
        drive->detach_clk = 0;
    }
    if (drive->attach_detach_clk != 0) {
        if (now - drive->attach_detach_clk < DRIVE_ATTACH_DETACH_DARK)
            return DRIVE_WP_DARK;
        drive->attach_detach_clk = 0;
    }
    if (drive->attach_clk != 0) {
        if (now - drive->attach_clk < DRIVE_ATTACH_LIGHT)
            return DRIVE_WP_LIGHT;
        drive->attach_clk = 0;
    }
    if (!drive->gcr_image_loaded)
        return DRIVE_WP_DARK;
    // The drive DOS notices a new disk by a change of the light: the first
    // sense after the windows reads the opposite of the disk's own state.
    if (drive->attach_sense_pending) {
        drive->attach_sense_pending = 0;
        return drive->read_only ? DRIVE_WP_LIGHT : DRIVE_WP_DARK;
    }
    return drive->read_only ? DRIVE_WP_DARK : DRIVE_WP_LIGHT;
}
