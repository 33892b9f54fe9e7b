// driveimage.cpp - a unit's GCR disk filled from its image and the track
// under the head written back into it.
#include "drive/driveimage.h"

#include <cstring>

#include "core/ui_services.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "media/diskimage.h"
#include "media/gcr.h"

log_id driveimage_log = LOG_DEFAULT;

namespace {

constexpr unsigned DRIVE_FIRST_UNIT_NUMBER = 8;

// Bytes per track at 300 rpm by speed zone.
constexpr int32_t drive_zone_track_sizes[4] = {6250, 6666, 7142, 7692};

constexpr int DRIVE_1541_ZONED_TRACKS = 42;
constexpr int DRIVE_D64_STANDARD_TRACKS = 35, DRIVE_D64_EXTENDED_TRACKS = 40;
constexpr int DRIVE_D71_TRACKS = 70;

// Where the DOS keeps the disk ID (BAM sector bytes $A2/$A3).
constexpr int DRIVE_BAM_TRACK = 18, DRIVE_BAM_ID_OFFSET = 0xa2;

// DOS error codes that an image's error bytes turn into damaged GCR here;
// the header-level ones are the encoder's.
constexpr int DRIVE_ERROR_NO_SYNC = 21, DRIVE_ERROR_NO_DATA_BLOCK = 22,
              DRIVE_ERROR_DATA_CHECKSUM = 23;
constexpr uint8_t DRIVE_BAD_BLOCK_ID = 0xff;

// Drive RAM the autostart fills (the DOS's own variables).
constexpr uint16_t DRIVE_RAM_DISK_ID = 0x12, DRIVE_RAM_HEADER_ID = 0x16,
                   DRIVE_RAM_TRACK = 0x18, DRIVE_RAM_SECTOR = 0x19, DRIVE_RAM_JOB_TRACK = 0x22,
                   DRIVE_RAM_BUFFER = 0x0400;

const char *drive_image_label(int image_type)
{
    switch (image_type) {
    case DISK_IMAGE_TYPE_ZDI: return "ZDI";
    case DISK_IMAGE_TYPE_G64: return "G64";
    case DISK_IMAGE_TYPE_D64: return "D64";
    case DISK_IMAGE_TYPE_D71: return "D71";
    case DISK_IMAGE_TYPE_D67: return "D67";
    default: return nullptr;
    }
}

bool drive_unit_number_valid(unsigned unit_number)
{
    return unit_number >= DRIVE_FIRST_UNIT_NUMBER && unit_number < DRIVE_FIRST_UNIT_NUMBER + DRIVE_UNITS;
}

uint32_t drive_clock_of(const drive_unit *drive)
{
    return drive->clock_ptr != nullptr ? *drive->clock_ptr : drive_clocks[drive->unit_index];
}

bool drive_type_is_1541_like(int type)
{
    return type == DRIVE_TYPE_1541 || type == DRIVE_TYPE_1541II || type == DRIVE_TYPE_1551 ||
           type == DRIVE_TYPE_2031;
}

bool drive_type_takes_pokes(int type)
{
    return type == DRIVE_TYPE_1541 || type == DRIVE_TYPE_1541II || type == DRIVE_TYPE_1571;
}

void drive_set_zones(gcr_track_store *gcr, int tracks, int (*zone_of)(int index))
{
    for (int t = 0; t < tracks; t++) {
        int zone = zone_of(t);
        gcr->track_size[t] = drive_zone_track_sizes[zone];
        memset(gcr->speed_zone + t * GCR_MAX_TRACK_SIZE, zone, GCR_MAX_TRACK_SIZE);
    }
}

void drive_clear_store(gcr_track_store *gcr)
{
    memset(gcr->data, 0, sizeof gcr->data);
}

// One track of a sector image in GCR: the sectors spread evenly around the
// ring with 0xFF between them, each damaged as its error byte says.
void drive_encode_track(drive_unit *drive, int track)
{
    disk_image_handle *image = drive->image;
    uint8_t *ring = drive->gcr->data + (track - 1) * GCR_MAX_TRACK_SIZE;
    memset(ring, 0xff, GCR_MAX_TRACK_SIZE);
    const int sectors = disk_image_sectors_on_track(image->type, track);
    const uint32_t size = static_cast<uint32_t>(drive->gcr->track_size[track - 1]);
    for (int s = 0; s < sectors; s++) {
        uint32_t place = size * static_cast<uint32_t>(s) / static_cast<uint32_t>(sectors);
        // Past the end of its slot a sector would spill into the next track.
        if (place > GCR_MAX_TRACK_SIZE - GCR_SECTOR_SIZE)
            place = GCR_MAX_TRACK_SIZE - GCR_SECTOR_SIZE;
        uint8_t block[GCR_DATA_BLOCK_SIZE] = {};
        int error = disk_image_get_sector(image, block + 1, track, s);
        if (error < 0) {
            log_write_error(driveimage_log, "Cannot read T:%d S:%d from disk image.", track, s);
            continue;
        }
        if (error == DRIVE_ERROR_NO_SYNC) {
            memset(ring, 0, GCR_MAX_TRACK_SIZE);
            return;
        }
        block[0] = error == DRIVE_ERROR_NO_DATA_BLOCK ? DRIVE_BAD_BLOCK_ID : GCR_DATA_MARKER;
        uint8_t checksum = 0;
        for (int i = 1; i <= 256; i++)
            checksum ^= block[i];
        if (error == DRIVE_ERROR_DATA_CHECKSUM)
            checksum = static_cast<uint8_t>(~checksum);
        block[257] = checksum;
        gcr_encode_sector(block, ring + place, track, s, drive->disk_id[0], drive->disk_id[1], error);
    }
}

// Whether the track may be written to a D64 or ZDI: beyond its tracks only
// after it has grown to 40 by the unit's policy.
bool drive_may_write_d64_track(drive_unit *drive, int unit, int track)
{
    if (track > DRIVE_D64_EXTENDED_TRACKS)
        return false;
    if (track <= drive->image->tracks)
        return true;
    // The error bytes follow the last track of the file: growing it would
    // write sectors over them. Said once per attachment, like a "no".
    if (drive->image->error_info != nullptr) {
        if (drive->extend_image_allowed == 1)
            log_write_error(drive->log, "Cannot extend an image with error bytes to 40 tracks.");
        drive->extend_image_allowed = 0;
        return false;
    }
    switch (drive->extend_image_policy) {
    case 1:
        if (drive->extend_image_allowed != 1)
            return false;
        if (!ui_ask_extend_image()) {
            drive->extend_image_allowed = 0;
            return false;
        }
        drive_extend_image(unit);
        return true;
    case 2:
        drive->extend_image_allowed = 1;
        drive_extend_image(unit);
        return true;
    default:
        drive->extend_image_allowed = 1;
        return false;
    }
}

void drive_write_back_sector(drive_unit *drive, const uint8_t *ring, int size, int track, int sector)
{
    int position = gcr_locate_header(track, sector, ring, size);
    if (position < 0) {
        log_write_error(drive->log, "Could not find header of T:%d S:%d.", track, sector);
        return;
    }
    position = gcr_skip_sync(position, ring, size);
    if (position < 0) {
        log_write_error(drive->log, "Could not find data sync of T:%d S:%d.", track, sector);
        return;
    }
    uint8_t block[GCR_DATA_BLOCK_SIZE];
    gcr_decode_data_block(block, position, ring, size);
    if (block[0] != GCR_DATA_MARKER) {
        log_write_error(drive->log, "Could not find data block id of T:%d S:%d.", track, sector);
        return;
    }
    if (disk_image_put_sector(drive->image, block + 1, track, sector) != 0) {
        log_write_error(drive->log, "Could not update T:%d S:%d.", track, sector);
        return;
    }
    // A data block with its checksum right was written again: the error
    // byte that made it bad no longer holds. One still encoded as bad keeps it.
    uint8_t checksum = 0;
    for (int i = 1; i <= 256; i++)
        checksum ^= block[i];
    if (checksum == block[257] && disk_image_clear_error(drive->image, track, sector) != 0)
        log_write_error(drive->log, "Could not update T:%d S:%d.", track, sector);
}

} // namespace

void drive_image_open_log(void)
{
    driveimage_log = log_keep_name(driveimage_log, "DriveImage");
}

int drive_image_type_fits(int image_type, int unit)
{
    if (unit < 0 || unit >= DRIVE_UNITS)
        return -1;
    const int type = drive_units[unit].type;
    switch (image_type) {
    case DISK_IMAGE_TYPE_D71:
        return type == DRIVE_TYPE_1571 ? 0 : -1;
    case DISK_IMAGE_TYPE_D81:
        return type == DRIVE_TYPE_1581 ? 0 : -1;
    case DISK_IMAGE_TYPE_D80:
    case DISK_IMAGE_TYPE_D82:
        return type == DRIVE_TYPE_1001 || type == DRIVE_TYPE_8050 || type == DRIVE_TYPE_8250 ? 0 : -1;
    case DISK_IMAGE_TYPE_ZDI:
    case DISK_IMAGE_TYPE_G64:
    case DISK_IMAGE_TYPE_D64:
    case DISK_IMAGE_TYPE_D67:
        switch (type) {
        case DRIVE_TYPE_1541: case DRIVE_TYPE_1541II: case DRIVE_TYPE_1551: case DRIVE_TYPE_1571:
        case DRIVE_TYPE_2031: case DRIVE_TYPE_2040: case DRIVE_TYPE_3040: case DRIVE_TYPE_4040:
            return 0;
        default:
            return -1;
        }
    default:
        return -1;
    }
}

int drive_image_insert(disk_image_handle *image, unsigned unit_number)
{
    if (image == nullptr || !drive_unit_number_valid(unit_number))
        return -1;
    const int unit = static_cast<int>(unit_number - DRIVE_FIRST_UNIT_NUMBER);
    drive_unit *drive = &drive_units[unit];
    // Only images this layer can hold (the drive families take the others),
    // checked before anything of the unit changes.
    const char *label = drive_image_label(image->type);
    if (drive_image_type_fits(image->type, unit) < 0 || label == nullptr || drive->gcr == nullptr)
        return -1;
    disk_image_log_attached(image, driveimage_log, static_cast<int>(unit_number), label);

    uint8_t bam[256];
    if (image->type != DISK_IMAGE_TYPE_G64 &&
        disk_image_get_sector(image, bam, DRIVE_BAM_TRACK, 0) < 0)
        return -1;

    // The unit holds the image only once its disk is in the store: a failed
    // attach must not leave a pointer to a handle that its owner frees.
    drive->image = image;
    image->gcr = drive->gcr;
    if (image->type == DISK_IMAGE_TYPE_G64) {
        if (disk_image_load_gcr(image) < 0) {
            drive->image = nullptr;
            image->gcr = nullptr;
            drive_clear_store(drive->gcr);
            drive->gcr_image_loaded = 0;
            return -1;
        }
        drive_set_half_track(drive->half_track, drive);
    } else {
        drive->disk_id[0] = bam[DRIVE_BAM_ID_OFFSET];
        drive->disk_id[1] = bam[DRIVE_BAM_ID_OFFSET + 1];
        drive_image_to_gcr(unit);
    }
    drive->gcr_image_loaded = 1;
    drive->read_only = image->read_only;
    drive->attach_sense_pending = 1;
    drive->attach_clk = drive_clock_of(drive);
    if (drive->detach_clk != 0)
        drive->attach_detach_clk = drive->attach_clk;
    drive->extend_image_allowed = 1;
    return 0;
}

int drive_image_remove(disk_image_handle *image, unsigned unit_number)
{
    if (!drive_unit_number_valid(unit_number))
        return -1;
    const int unit = static_cast<int>(unit_number - DRIVE_FIRST_UNIT_NUMBER);
    drive_unit *drive = &drive_units[unit];
    // Another handle than the one the unit holds is not this unit's to let go.
    if (drive->image == nullptr || (image != nullptr && image != drive->image))
        return 0;
    const char *label = drive_image_label(drive->image->type);
    if (label == nullptr)
        return -1;
    disk_image_log_detached(drive->image, driveimage_log, static_cast<int>(unit_number), label);
    drive_gcr_write_back(unit);
    if (drive->gcr != nullptr)
        drive_clear_store(drive->gcr);
    drive->image->gcr = nullptr;
    drive->gcr_image_loaded = 0;
    drive->detach_clk = drive_clock_of(drive);
    drive->read_only = 0;
    drive->image = nullptr;
    return 0;
}

void drive_init_track_sizes(int unit)
{
    gcr_track_store *gcr = drive_units[unit].gcr;
    if (gcr == nullptr)
        return;
    // The whole store starts blank with a length for every track, so that a
    // head on any track (a 1571's side 1 with no disk) turns a valid ring.
    drive_clear_store(gcr);
    memset(gcr->speed_zone, 0, sizeof gcr->speed_zone);
    drive_set_default_track_sizes(gcr);
}

void drive_set_default_track_sizes(gcr_track_store *gcr)
{
    for (int t = 0; t < GCR_NUM_TRACKS; t++)
        gcr->track_size[t] = GCR_DEFAULT_TRACK_SIZE;
    drive_set_zones(gcr, DRIVE_1541_ZONED_TRACKS, disk_image_zone_1541);
}

void drive_image_to_gcr(int unit)
{
    drive_unit *drive = &drive_units[unit];
    disk_image_handle *image = drive->image;
    if (image == nullptr || drive->gcr == nullptr)
        return;
    const int type = image->type;
    if ((type == DISK_IMAGE_TYPE_ZDI || type == DISK_IMAGE_TYPE_D64 || type == DISK_IMAGE_TYPE_D67) &&
        drive_type_is_1541_like(drive->type))
        drive_set_zones(drive->gcr, DRIVE_1541_ZONED_TRACKS, disk_image_zone_1541);
    if (type == DISK_IMAGE_TYPE_D71 || drive->type == DRIVE_TYPE_1571 || drive->type == DRIVE_TYPE_2031)
        drive_set_zones(drive->gcr, GCR_NUM_TRACKS, disk_image_zone_1571);
    drive_set_half_track(drive->half_track, drive);

    const int tracks = image->tracks < GCR_NUM_TRACKS ? image->tracks : GCR_NUM_TRACKS;
    for (int t = 1; t <= tracks; t++)
        drive_encode_track(drive, t);
}

void drive_gcr_write_back(int unit)
{
    drive_unit *drive = &drive_units[unit];
    disk_image_handle *image = drive->image;
    if (image == nullptr || !drive->gcr_dirty || drive->gcr_track_data == nullptr)
        return;
    const int track = drive->half_track / 2;
    const int size = static_cast<int>(drive->gcr_track_size);

    int sectors = 0;
    switch (image->type) {
    case DISK_IMAGE_TYPE_G64:
        disk_image_put_gcr_track(image, track, size, drive->gcr->speed_zone, drive->gcr_track_data);
        drive->gcr_dirty = 0;
        return;
    case DISK_IMAGE_TYPE_D64:
    case DISK_IMAGE_TYPE_ZDI:
        if (!drive_may_write_d64_track(drive, unit, track))
            return;
        sectors = disk_image_sectors_on_track(DISK_IMAGE_TYPE_D64, track);
        break;
    case DISK_IMAGE_TYPE_D71:
        if (track > DRIVE_D71_TRACKS)
            return;
        sectors = disk_image_sectors_on_track(DISK_IMAGE_TYPE_D71, track);
        break;
    default:
        break;
    }
    drive->gcr_dirty = 0;
    for (int s = 0; s < sectors; s++)
        drive_write_back_sector(drive, drive->gcr_track_data, size, track, s);
}

void drive_extend_image(int unit)
{
    drive_unit *drive = &drive_units[unit];
    if (drive->image == nullptr)
        return;
    drive->image->tracks = DRIVE_D64_EXTENDED_TRACKS;
    const uint8_t zeros[256] = {};
    for (int t = DRIVE_D64_STANDARD_TRACKS + 1; t <= DRIVE_D64_EXTENDED_TRACKS; t++)
        for (int s = 0; s < disk_image_sectors_on_track(DISK_IMAGE_TYPE_D64, t); s++)
            if (disk_image_put_sector(drive->image, zeros, t, s) != 0)
                log_write_error(drive->log, "Could not update T:%d S:%d.", t, s);
}

void drive_poke_disk_id(int unit, const uint8_t id[2], int track, int sector)
{
    if (!drive_type_takes_pokes(drive_units[unit].type))
        return;
    uint8_t *ram = drivecpu_units[unit].ram;
    ram[DRIVE_RAM_DISK_ID] = id[0];
    ram[DRIVE_RAM_DISK_ID + 1] = id[1];
    ram[DRIVE_RAM_HEADER_ID] = id[0];
    ram[DRIVE_RAM_HEADER_ID + 1] = id[1];
    ram[DRIVE_RAM_TRACK] = static_cast<uint8_t>(track);
    ram[DRIVE_RAM_JOB_TRACK] = static_cast<uint8_t>(track);
    ram[DRIVE_RAM_SECTOR] = static_cast<uint8_t>(sector);
}

void drive_poke_last_sector(int unit, int track, const uint8_t *data)
{
    drive_unit *drive = &drive_units[unit];
    drive_gcr_write_back(unit);
    drive_set_half_track(track * 2, drive);
    if (drive_type_takes_pokes(drive->type))
        memcpy(drivecpu_units[unit].ram + DRIVE_RAM_BUFFER, data, 256);
}
