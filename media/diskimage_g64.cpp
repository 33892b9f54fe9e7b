// diskimage_g64.cpp - track and sector access to G64 (raw GCR) images.
//
// A G64 holds every track as the drive head would see it, behind a table of
// track offsets and a table of speed zones (one per half track). Sectors
// are found by decoding the track's headers. Every offset and length read
// from the file is checked before it is used, so a damaged image can fail
// but never make the reader write outside its buffers. The header's
// largest track size (7928 in most files, 7692 in some) is the size of every
// track record's data: no track is longer, and a track written back fills
// exactly that much, so the next record stays where it was.
#include <cstring>

#include "core/heap_string.h"
#include "media/diskimage.h"
#include "media/gcr.h"

namespace {

constexpr long G64_TABLES = 12; // offset table after signature, version, count, size
constexpr int G64_MAX_HALF_TRACKS = 84;

bool read_at(FILE *fd, long offset, void *buffer, size_t count)
{
    return fseek(fd, offset, SEEK_SET) == 0 && fread(buffer, 1, count, fd) == count;
}

bool write_at(FILE *fd, long offset, const void *buffer, size_t count)
{
    return fseek(fd, offset, SEEK_SET) == 0 && fwrite(buffer, 1, count, fd) == count;
}

uint32_t le32(const uint8_t *p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The header's limit and the two tables of the file. The tables' place
// follows from the header's half-track count itself: an odd count still has
// an entry for every half track, so the speed table starts 4 x count bytes
// after the offsets.
struct g64_tables {
    int half_tracks;
    int track_size; // of every record's data
    uint32_t offset[G64_MAX_HALF_TRACKS];
    uint32_t speed[G64_MAX_HALF_TRACKS];
};

// The probe refused a limit the track buffers cannot hold; a file changed
// since is refused here.
bool g64_read_track_size(FILE *fd, int *size)
{
    uint8_t field[2];
    if (!read_at(fd, 10, field, 2))
        return false;
    *size = field[0] | field[1] << 8;
    return *size >= G64_MIN_TRACK_LENGTH && *size <= GCR_MAX_TRACK_SIZE;
}

bool g64_read_tables(FILE *fd, g64_tables *tables)
{
    uint8_t count;
    if (!read_at(fd, 9, &count, 1) || count < 1 || count > G64_MAX_HALF_TRACKS
        || !g64_read_track_size(fd, &tables->track_size))
        return false;
    uint8_t raw[4 * G64_MAX_HALF_TRACKS];
    tables->half_tracks = count;
    if (!read_at(fd, G64_TABLES, raw, 4u * count))
        return false;
    for (int h = 0; h < count; h++)
        tables->offset[h] = le32(raw + 4 * h);
    if (!read_at(fd, G64_TABLES + 4L * count, raw, 4u * count))
        return false;
    for (int h = 0; h < count; h++)
        tables->speed[h] = le32(raw + 4 * h);
    return true;
}

bool track_in_image(const disk_image_handle *image, int track)
{
    return track >= 1 && track <= image->tracks && track <= GCR_NUM_TRACKS;
}

bool length_supported(int length, int limit)
{
    if (length >= G64_MIN_TRACK_LENGTH && length <= limit)
        return true;
    log_write_error(disk_image_log.gcr, "Track field length %i is not supported.", length);
    return false;
}

// Reads the track record at offset: its length (at most limit) and that
// many GCR bytes. -1 for a failed read, -2 for a length out of range.
int read_track_record(FILE *fd, uint32_t offset, int limit, uint8_t *data, int *length)
{
    uint8_t field[2];
    if (!read_at(fd, static_cast<long>(offset), field, 2))
        return -1;
    int size = field[0] | field[1] << 8;
    if (!length_supported(size, limit))
        return -2;
    if (fread(data, 1, static_cast<size_t>(size), fd) != static_cast<size_t>(size))
        return -1;
    *length = size;
    return 0;
}

FILE *image_stream(const disk_image_handle *image)
{
    return image->media != nullptr ? image->media->fd : nullptr;
}

} // namespace

int disk_image_load_gcr(disk_image_handle *image)
{
    gcr_track_store *store = image->gcr;
    FILE *fd = image_stream(image);
    if (store == nullptr || fd == nullptr)
        return -1;
    g64_tables tables;
    if (!g64_read_tables(fd, &tables)) {
        log_write_error(disk_image_log.gcr, "Could not read GCR disk image.");
        return -1;
    }
    // Every track of the store, not only those a G64 can hold: the drive
    // may step the head past the image's last track. A track without a
    // record is unformatted, no flux at all: all ones would be one endless
    // sync, which holds the drive's DOS in its wait for the header.
    for (int t = 0; t < GCR_NUM_TRACKS; t++) {
        memset(store->data + t * GCR_MAX_TRACK_SIZE, 0, GCR_MAX_TRACK_SIZE);
        memset(store->speed_zone + t * GCR_MAX_TRACK_SIZE, 0, GCR_MAX_TRACK_SIZE);
        store->track_size[t] = GCR_DEFAULT_TRACK_SIZE;
    }
    int tracks = image->tracks < tables.half_tracks / 2 ? image->tracks : tables.half_tracks / 2;
    for (int t = 0; t < tracks && t < GCR_NUM_TRACKS; t++) {
        uint32_t offset = tables.offset[2 * t];
        if (offset == 0)
            continue;
        uint8_t *data = store->data + t * GCR_MAX_TRACK_SIZE;
        uint8_t *zones = store->speed_zone + t * GCR_MAX_TRACK_SIZE;
        int length;
        int result = read_track_record(fd, offset, tables.track_size, data, &length);
        if (result == -2)
            return -1;
        if (result < 0) {
            log_write_error(disk_image_log.gcr, "Could not read GCR disk image.");
            return -1;
        }
        store->track_size[t] = length;
        uint32_t speed = tables.speed[2 * t];
        if (speed < 4) {
            memset(zones, static_cast<int>(speed), GCR_MAX_TRACK_SIZE);
            continue;
        }
        // A block of 2-bit zones, four GCR bytes to a byte, first in bits 7-6.
        uint8_t packed[(GCR_MAX_TRACK_SIZE + 3) / 4];
        size_t count = static_cast<size_t>((length + 3) / 4);
        if (!read_at(fd, static_cast<long>(speed), packed, count)) {
            log_write_error(disk_image_log.gcr, "Could not read GCR disk image.");
            return -1;
        }
        for (int i = 0; i < length; i++)
            zones[i] = (packed[i / 4] >> (6 - 2 * (i % 4))) & 3;
    }
    return 0;
}

int disk_image_read_gcr_track(disk_image_handle *image, int track, uint8_t *buffer, int *length)
{
    FILE *fd = image_stream(image);
    if (fd == nullptr) {
        log_write_error(disk_image_log.gcr, "Attempt to read without disk image.");
        return -1;
    }
    if (!track_in_image(image, track)) {
        log_write_error(disk_image_log.gcr, "Track %i out of bounds.  Cannot read GCR track.",
                        track);
        return -1;
    }
    uint8_t field[4];
    int limit;
    if (!g64_read_track_size(fd, &limit) || !read_at(fd, G64_TABLES + 8L * (track - 1), field, 4)) {
        log_write_error(disk_image_log.gcr, "Could not read GCR disk image.");
        return -1;
    }
    memset(buffer, 0xff, GCR_MAX_TRACK_SIZE);
    *length = GCR_DEFAULT_TRACK_SIZE;
    uint32_t offset = le32(field);
    if (offset == 0)
        return 0;
    int result = read_track_record(fd, offset, limit, buffer, length);
    if (result == -1)
        log_write_error(disk_image_log.gcr, "Could not read GCR disk image.");
    return result < 0 ? -1 : 0;
}

int disk_image_put_gcr_track(disk_image_handle *image, int track, int length,
                             const uint8_t *zone_maps, uint8_t *data)
{
    FILE *fd = image_stream(image);
    if (fd == nullptr) {
        log_write_error(disk_image_log.gcr, "Attempt to write without disk image.");
        return -1;
    }
    if (image->read_only) {
        log_write_error(disk_image_log.gcr, "Attempt to write to read-only disk image.");
        return -1;
    }
    if (!track_in_image(image, track)) {
        log_write_error(disk_image_log.gcr, "Track %i out of bounds.  Cannot write GCR sector",
                        track);
        return -1;
    }
    g64_tables tables;
    if (!g64_read_tables(fd, &tables) || 2 * (track - 1) >= tables.half_tracks) {
        log_write_error(disk_image_log.gcr, "Could not read GCR disk image header.");
        return -1;
    }
    if (!length_supported(length, tables.track_size))
        return -1;
    int entry = 2 * (track - 1);
    // The zone checks come before anything is written, so that a refused
    // track leaves the file as it was.
    if (zone_maps != nullptr) {
        const uint8_t *map = zone_maps + (track - 1) * GCR_MAX_TRACK_SIZE;
        for (int i = 1; i < length; i++)
            if (map[i] != map[0]) {
                log_write_error(disk_image_log.gcr,
                                "Saving different speed zones is not supported yet.");
                return -1;
            }
        if (tables.speed[entry] >= 4) {
            log_write_error(disk_image_log.gcr, "Adding new speed zones is not supported yet.");
            return -1;
        }
    }
    long offset = tables.offset[entry];
    if (offset == 0) {
        // A new record at the end; its offset goes into the table, or the
        // track would be written where the next load never looks.
        uint8_t field[4];
        if (fseek(fd, 0, SEEK_END) != 0 || (offset = ftell(fd)) <= 0) {
            log_write_error(disk_image_log.gcr, "Could not extend GCR disk image.");
            return -1;
        }
        store_le32(field, static_cast<uint32_t>(offset));
        if (!write_at(fd, G64_TABLES + 4L * entry, field, 4)) {
            log_write_error(disk_image_log.gcr, "Could not write GCR disk image.");
            return -1;
        }
    }
    uint8_t field[2] = {static_cast<uint8_t>(length & 0xff), static_cast<uint8_t>(length >> 8)};
    memset(data + length, 0, static_cast<size_t>(GCR_MAX_TRACK_SIZE - length));
    if (!write_at(fd, offset, field, 2)
        || !write_at(fd, offset + 2, data, static_cast<size_t>(tables.track_size))
        || fflush(fd) != 0) {
        log_write_error(disk_image_log.gcr, "Could not write GCR disk image.");
        return -1;
    }
    return 0;
}

int disk_image_gcr_read_sector(disk_image_handle *image, uint8_t *buffer, int track, int sector)
{
    if (!track_in_image(image, track)) {
        log_write_error(disk_image_log.gcr, "Track %i out of bounds.  Cannot read GCR track.",
                        track);
        return -1;
    }
    uint8_t local[GCR_MAX_TRACK_SIZE];
    const uint8_t *ring = local;
    int length;
    if (image->gcr != nullptr) {
        ring = image->gcr->data + (track - 1) * GCR_MAX_TRACK_SIZE;
        length = image->gcr->track_size[track - 1];
    } else if (disk_image_read_gcr_track(image, track, local, &length) < 0) {
        log_write_error(disk_image_log.gcr, "Cannot read track %i from GCR image.", track);
        return -1;
    }
    if (gcr_read_sector(ring, length, buffer, track, sector) < 0) {
        log_write_error(disk_image_log.gcr, "Cannot find track: %i sector: %i within GCR image.",
                        track, sector);
        return -1;
    }
    return 0;
}

int disk_image_gcr_write_sector(disk_image_handle *image, const uint8_t *buffer, int track,
                                int sector)
{
    if (!track_in_image(image, track)) {
        log_write_error(disk_image_log.gcr, "Track %i out of bounds.  Cannot write GCR sector",
                        track);
        return -1;
    }
    // The sector goes into a copy of the track; the store takes the copy
    // only once the file has it, so a refused write changes neither.
    uint8_t local[GCR_MAX_TRACK_SIZE];
    const uint8_t *zone_maps = nullptr;
    int length;
    if (image->gcr != nullptr) {
        length = image->gcr->track_size[track - 1];
        if (length <= 0 || length > GCR_MAX_TRACK_SIZE)
            length = GCR_DEFAULT_TRACK_SIZE;
        memcpy(local, image->gcr->data + (track - 1) * GCR_MAX_TRACK_SIZE, GCR_MAX_TRACK_SIZE);
        zone_maps = image->gcr->speed_zone;
    } else if (disk_image_read_gcr_track(image, track, local, &length) < 0) {
        log_write_error(disk_image_log.gcr, "Cannot read track %i from GCR image.", track);
        return -1;
    }
    if (gcr_write_sector(local, length, buffer, track, sector) < 0) {
        log_write_error(disk_image_log.gcr, "Could not find track %i sector %i in disk image",
                        track, sector);
        return -1;
    }
    if (disk_image_put_gcr_track(image, track, length, zone_maps, local) < 0) {
        log_write_error(disk_image_log.gcr, "Failed writing track %i to disk image.", track);
        return -1;
    }
    if (image->gcr != nullptr)
        memcpy(image->gcr->data + (track - 1) * GCR_MAX_TRACK_SIZE, local,
               static_cast<size_t>(length));
    return 0;
}
