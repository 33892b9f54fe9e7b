// diskimage.cpp - geometry, sector access, opening and closing of disk images.
#include "media/diskimage.h"

#include <cstring>

#include "core/heap_string.h"
#include "core/zfile.h"

// Turns track and sector pairs into block numbers and file offsets, and opens, probes, reads,
// writes and closes disk image files through a handle. A handle first gets a media record and a
// name, is then opened, where the probe must recognise the contents, serves sector calls, is
// closed, and last gives up its media record. Sector calls find the block with
// disk_image_check_sector and the offset with block_offset, except for G64 images, which go to the
// GCR routines. Messages go through the shared log ids here, which stay silent until
// disk_image_open_logs runs.
disk_image_log_set disk_image_log = {LOG_SILENT, LOG_SILENT, LOG_SILENT, LOG_SILENT, LOG_SILENT};

namespace {

// Sector counts by speed zone: the outer tracks are longer and hold more.
constexpr uint8_t sectors_1541[42] = {21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21,
                                      21, 21, 21, 19, 19, 19, 19, 19, 19, 19, 18, 18, 18, 18,
                                      18, 18, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17};
// The 2040 (DOS 1) wrote one more sector on tracks 18-24.
constexpr uint8_t sectors_2040[35] = {21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21,
                                      21, 21, 21, 21, 21, 20, 20, 20, 20, 20, 20, 20,
                                      18, 18, 18, 18, 18, 18, 17, 17, 17, 17, 17};
// The sum of sectors_1541 over tracks 1-35: 17*21 + 7*19 + 6*18 + 5*17 = 683. Side two of a D71
// starts at this block number.
constexpr int D64_BLOCKS_35 = 683;
// One 77-track side: 39*29 + 14*27 + 11*25 + 13*23 = 2083. Side two of a D82 starts at this block
// number.
constexpr int D80_BLOCKS = 2083;
constexpr int D81_SECTORS = 40;

// Has no range check of its own: a track above 77 still gives 23, so callers test the track first,
// and take 77 off for side two of a D82.
int sectors_8050(int track)
{
    return track <= 39 ? 29 : track <= 53 ? 27 : track <= 64 ? 25 : 23;
}

// Blocks of tracks 1 .. last (0 when last < 1) of a zone table.
int blocks_before(int type, int last)
{
    // Passing the track before the wanted one gives the number of that track's first block: for a
    // D64, last = 17 gives 17*21 = 357, the block of track 18, sector 0.
    int blocks = 0;
    for (int t = 1; t <= last; t++)
        blocks += disk_image_sectors_on_track(type, t);
    return blocks;
}

// The gate in front of nearly every use of image->media; a handle of another device is logged and
// refused before its media is touched.
bool device_is_file(const disk_image_handle *image)
{
    if (image->device == DISK_IMAGE_DEVICE_FILE)
        return true;
    log_write_error(disk_image_log.access, "Unknow image device %i.", image->device);
    return false;
}

// Lists the types stored as plain 256-byte blocks, which block_offset can address. G64 is not
// among them, so callers must branch to the GCR routines before asking.
bool is_sector_file_type(int type)
{
    switch (type) {
    case DISK_IMAGE_TYPE_ZDI: case DISK_IMAGE_TYPE_D64: case DISK_IMAGE_TYPE_D71:
    case DISK_IMAGE_TYPE_D81: case DISK_IMAGE_TYPE_D67: case DISK_IMAGE_TYPE_D80:
    case DISK_IMAGE_TYPE_D82:
        return true;
    default:
        return false;
    }
}

long block_offset(const disk_image_handle *image, int block)
{
    // Block numbers count from 0, so block 357 lies at byte 91392; a ZDI has its header in front,
    // which shifts each block by the header's size.
    long offset = static_cast<long>(block) * 256;
    return image->type == DISK_IMAGE_TYPE_ZDI ? offset + DISK_IMAGE_ZDI_HEADER_SIZE : offset;
}

// LOG_SILENT doubles as "not registered yet", so opening the logs a second time keeps the ids
// already handed out.
log_id register_once(log_id current, const char *name)
{
    return current != LOG_SILENT ? current : log_register_name(name);
}

} // namespace

void disk_image_open_logs(void)
{
    disk_image_log.access = register_once(disk_image_log.access, "Disk Access");
    disk_image_log.create = register_once(disk_image_log.create, "Disk Create");
    disk_image_log.image = register_once(disk_image_log.image, "Filesystem Image");
    disk_image_log.gcr = register_once(disk_image_log.gcr, "Filesystem Image GCR");
    disk_image_log.probe = register_once(disk_image_log.probe, "Filesystem Image Probe");
}

int disk_image_register_resources(void)
{
    return 0;
}

int disk_image_register_options(void)
{
    return 0;
}

// Counts tracks from 1 and gives 0 for a track or type it has no table for. D81 is absent because
// its tracks all hold D81_SECTORS; for a D82 it covers one side, tracks 1-77.
int disk_image_sectors_on_track(int type, int track)
{
    // The limits match the table lengths (42 and 35 entries, or twice 35 for a D71), so the
    // lookups below cannot run past an array.
    int limit;
    switch (type) {
    case DISK_IMAGE_TYPE_ZDI: case DISK_IMAGE_TYPE_D64: limit = 42; break;
    case DISK_IMAGE_TYPE_D71: limit = 70; break;
    case DISK_IMAGE_TYPE_D67: limit = 35; break;
    case DISK_IMAGE_TYPE_D80: case DISK_IMAGE_TYPE_D82: limit = 77; break;
    default:
        log_write_error(disk_image_log.access,
                        "Unknown disk type %i.  Cannot calculate sectors per track", type);
        return 0;
    }
    if (track < 1)
        return 0;
    if (track > limit) {
        log_write_error(disk_image_log.access, "Track %i exceeds sector map.", track);
        return 0;
    }
    switch (type) {
    // Both sides of a D71 share the first 35 entries: track 36 uses index 0, like track 1.
    case DISK_IMAGE_TYPE_D71: return sectors_1541[track > 35 ? track - 36 : track - 1];
    case DISK_IMAGE_TYPE_D67: return sectors_2040[track - 1];
    case DISK_IMAGE_TYPE_D80: case DISK_IMAGE_TYPE_D82: return sectors_8050(track);
    default: return sectors_1541[track - 1];
    }
}

// Gives the block number counted from 0, or -1 when the image has no such sector. The range tests
// come before each table lookup, as they keep the index inside the table.
int disk_image_check_sector(const disk_image_handle *image, int track, int sector)
{
    // For other devices there is no file to check against, so 0 here means accepted, not block 0.
    if (image->device != DISK_IMAGE_DEVICE_FILE)
        return 0;
    if (track < 1 || sector < 0)
        return -1;
    switch (image->type) {
    case DISK_IMAGE_TYPE_ZDI:
    case DISK_IMAGE_TYPE_D64: {
        // Only the tracks the file holds: past them lie the error bytes (or
        // the end of the file), and a write there would spoil the image.
        int last = image->tracks > 0 && image->tracks < 42 ? image->tracks : 42;
        // The order matters: last is at most 42, so the track test guards the index into
        // sectors_1541.
        if (track > last || sector >= sectors_1541[track - 1])
            return -1;
        return blocks_before(DISK_IMAGE_TYPE_D64, track - 1) + sector;
    }
    case DISK_IMAGE_TYPE_D71:
        if (track > 70 || sector >= disk_image_sectors_on_track(DISK_IMAGE_TYPE_D71, track))
            return -1;
        // Side two follows the whole of side one: track 40, sector 2 is 683 + 4*21 + 2 = block
        // 769.
        if (track > 35)
            return D64_BLOCKS_35 + blocks_before(DISK_IMAGE_TYPE_D64, track - 36) + sector;
        return blocks_before(DISK_IMAGE_TYPE_D64, track - 1) + sector;
    case DISK_IMAGE_TYPE_D81:
        if (track > 80 || sector >= D81_SECTORS)
            return -1;
        return (track - 1) * D81_SECTORS + sector;
    case DISK_IMAGE_TYPE_D67:
        if (track > 35 || sector >= sectors_2040[track - 1])
            return -1;
        return blocks_before(DISK_IMAGE_TYPE_D67, track - 1) + sector;
    case DISK_IMAGE_TYPE_D80:
        if (track > 77 || sector >= sectors_8050(track))
            return -1;
        return blocks_before(DISK_IMAGE_TYPE_D80, track - 1) + sector;
    case DISK_IMAGE_TYPE_D82:
        if (track > 154)
            return -1;
        if (track > 77) {
            if (sector >= sectors_8050(track - 77))
                return -1;
            // Track 78 is the first of side two, so nothing is added for it and sector 0 there is
            // block 2083.
            return D80_BLOCKS + blocks_before(DISK_IMAGE_TYPE_D80, track - 78) + sector;
        }
        if (sector >= sectors_8050(track))
            return -1;
        return blocks_before(DISK_IMAGE_TYPE_D80, track - 1) + sector;
    default:
        return -1;
    }
}

// Index is the track less one, so 17 is track 18. The steps fall where sectors_1541 changes from
// 21 to 19, 18 and 17 sectors; indexes outside the table get zone 0.
int disk_image_zone_1541(int index)
{
    if (index < 0)
        return 0;
    return index < 17 ? 3 : index < 24 ? 2 : index < 30 ? 1 : 0;
}

int disk_image_zone_1571(int index)
{
    if (index < 0 || index >= 70)
        return 0;
    // Side two repeats the zones of side one: index 52 becomes 17, which is zone 2.
    return disk_image_zone_1541(index % 35);
}

// Translates an image's stored error byte to a DOS error number. Bytes not listed, among them 0
// and the 1 that disk_image_clear_error writes, count as no error.
int disk_image_error_code(uint8_t error_byte)
{
    switch (error_byte) {
    case 2: return 20;  // header block not found
    case 3: return 21;  // no sync
    case 4: return 22;  // data block not found
    case 5: return 23;  // data checksum
    case 7: return 25;  // write verify
    case 8: return 26;  // write protect
    case 9: return 27;  // header checksum
    case 10: return 28; // long data block
    case 11: return 29; // disk ID mismatch
    case 15: return 74; // drive not ready
    case 16: return 24; // byte decoding
    default: return 0;
    }
}

// The zeroed record starts with no name and no stream. The old pointer is overwritten, so destroy
// an earlier record before calling this again.
void disk_image_media_create(disk_image_handle *image)
{
    if (!device_is_file(image))
        return;
    image->media = static_cast<disk_image_file *>(heap_alloc_zeroed(1, sizeof(disk_image_file)));
}

// Frees the name and the record but does not close the stream, so disk_image_close must come first
// on an open image.
void disk_image_media_destroy(disk_image_handle *image)
{
    if (!device_is_file(image) || image->media == nullptr)
        return;
    heap_free(image->media->name);
    heap_free(image->media);
    image->media = nullptr;
}

// Takes ownership of name, which must come from the heap: it is freed here even when the handle
// cannot hold it, so the caller must not use or free it afterwards.
void disk_image_set_name(disk_image_handle *image, char *name)
{
    if (!device_is_file(image) || image->media == nullptr) {
        heap_free(name);
        return;
    }
    heap_free(image->media->name);
    image->media->name = name;
}

// The pointer still belongs to the handle and dies with the next disk_image_set_name or
// disk_image_media_destroy.
const char *disk_image_name(const disk_image_handle *image)
{
    if (!device_is_file(image) || image->media == nullptr)
        return nullptr;
    return image->media->name;
}

FILE *disk_image_file_stream(const disk_image_handle *image)
{
    if (!device_is_file(image) || image->media == nullptr)
        return nullptr;
    return image->media->fd;
}

// On failure the handle is left with no stream and no error bytes, so it needs no close and can be
// opened again.
int disk_image_open(disk_image_handle *image)
{
    if (!device_is_file(image) || image->media == nullptr)
        return -1;
    disk_image_file *file = image->media;
    const char *name = file->name != nullptr ? file->name : "";
    if (image->read_only) {
        file->fd = zfile_open_stream(name, "rb");
    } else {
        file->fd = zfile_open_stream(name, "rb+");
        if (file->fd == nullptr) {
            // A file that cannot be opened for writing is still usable for reading; setting
            // read_only makes disk_image_put_sector refuse it later.
            file->fd = zfile_open_stream(name, "rb");
            image->read_only = 1;
        }
    }
    // Error bytes of an image opened earlier must not be applied to this one, so they go before
    // the probe runs.
    heap_free(image->error_info);
    image->error_info = nullptr;
    if (file->fd == nullptr) {
        log_write_error(disk_image_log.image, "Cannot open file `%s'.", name);
        return -1;
    }
    if (disk_image_probe(image) < 0) {
        zfile_close_stream(file->fd);
        file->fd = nullptr;
        // A probe that failed may have stored error bytes before giving up.
        heap_free(image->error_info);
        image->error_info = nullptr;
        log_write_error(disk_image_log.image, "Unknown disk image `%s'.", name);
        return -1;
    }
    return 0;
}

// Runs a full open on a temporary read-only handle and gives 1 when the probe accepts the file, 0
// otherwise.
int disk_image_probe_file(const char *name)
{
    // A file that turns out to be no image is no fault here, so every line
    // of the open and the probes goes nowhere.
    disk_image_log_set saved = disk_image_log;
    // The ids are shared by the whole program, so they must be put back before returning; no path
    // may leave between here and the restore.
    disk_image_log = {LOG_SILENT, LOG_SILENT, LOG_SILENT, LOG_SILENT, LOG_SILENT};
    disk_image_handle image{};
    image.read_only = 1;
    image.device = DISK_IMAGE_DEVICE_FILE;
    disk_image_media_create(&image);
    disk_image_set_name(&image, string_dup(name != nullptr ? name : ""));
    // A failed open has already closed its stream, so only a successful one is closed below.
    int recognised = disk_image_open(&image) == 0;
    if (recognised)
        disk_image_close(&image);
    disk_image_media_destroy(&image);
    disk_image_log = saved;
    return recognised;
}

// Keeps the media record and its name, so the handle can be opened again. The stream is forgotten
// even if closing it fails, which prevents a second close of the same stream.
int disk_image_close(disk_image_handle *image)
{
    if (!device_is_file(image))
        return -1;
    disk_image_file *file = image->media;
    if (file == nullptr || file->fd == nullptr) {
        log_write_error(disk_image_log.image, "Cannot close file `%s'.",
                        file != nullptr && file->name != nullptr ? file->name : "");
        return -1;
    }
    int result = zfile_close_stream(file->fd);
    file->fd = nullptr;
    heap_free(image->error_info);
    image->error_info = nullptr;
    return result == 0 ? 0 : -1;
}

// Fills 256 bytes of buffer. The result is 0, a positive DOS error number for the drive to report,
// or -1 when the access itself fails.
int disk_image_get_sector(disk_image_handle *image, uint8_t *buffer, int track, int sector)
{
    if (!device_is_file(image))
        return -1;
    FILE *fd = image->media != nullptr ? image->media->fd : nullptr;
    if (fd == nullptr) {
        log_write_error(disk_image_log.image, "Attempt to read without disk image.");
        return 74;
    }
    if (image->type == DISK_IMAGE_TYPE_G64)
        return disk_image_gcr_read_sector(image, buffer, track, sector);
    if (!is_sector_file_type(image->type)) {
        log_write_error(disk_image_log.image, "Unknown disk image type %i.  Cannot read sector.",
                        image->type);
        return -1;
    }
    int block = disk_image_check_sector(image, track, sector);
    if (block < 0) {
        log_write_error(disk_image_log.image, "Track %i, Sector %i out of bounds.", track, sector);
        return 66;
    }
    if (fseek(fd, block_offset(image, block), SEEK_SET) != 0 || fread(buffer, 1, 256, fd) != 256) {
        log_write_error(disk_image_log.image, "Error reading T:%i S:%i from disk image.", track,
                        sector);
        return -1;
    }
    // The data has been read by now, so the buffer is filled even when the stored byte makes the
    // result an error.
    if (image->error_info != nullptr && block < DISK_IMAGE_MAX_ERROR_INFO)
        return disk_image_error_code(image->error_info[block]);
    return 0;
}

// Unlike reading, each failure detected here gives -1, not a DOS number. The read-only test stands
// before the G64 branch so that it covers both ways of writing.
int disk_image_put_sector(disk_image_handle *image, const uint8_t *buffer, int track, int sector)
{
    if (!device_is_file(image))
        return -1;
    FILE *fd = image->media != nullptr ? image->media->fd : nullptr;
    if (fd == nullptr) {
        log_write_error(disk_image_log.image, "Attempt to write without disk image.");
        return -1;
    }
    if (image->read_only) {
        log_write_error(disk_image_log.image, "Attempt to write to read-only disk image.");
        return -1;
    }
    if (image->type == DISK_IMAGE_TYPE_G64)
        return disk_image_gcr_write_sector(image, buffer, track, sector);
    if (!is_sector_file_type(image->type)) {
        log_write_error(disk_image_log.image, "Unknown disk image.  Cannot write sector.");
        return -1;
    }
    int block = disk_image_check_sector(image, track, sector);
    if (block < 0) {
        log_write_error(disk_image_log.image, "Track: %i, Sector: %i out of bounds.", track,
                        sector);
        return -1;
    }
    // The flush pushes the block out of the stdio buffer at once, so a write error shows up in
    // this call and not at a later close.
    if (fseek(fd, block_offset(image, block), SEEK_SET) != 0 || fwrite(buffer, 1, 256, fd) != 256
        || fflush(fd) != 0) {
        log_write_error(disk_image_log.image, "Error writing T:%i S:%i to disk image.", track,
                        sector);
        return -1;
    }
    return 0;
}

// Marks one D64 sector as good, in the file and in memory. An image without error bytes, or a
// sector already good, needs no write and gives 0.
int disk_image_clear_error(disk_image_handle *image, int track, int sector)
{
    if (!device_is_file(image) || image->error_info == nullptr || image->type != DISK_IMAGE_TYPE_D64)
        return 0;
    FILE *fd = image->media != nullptr ? image->media->fd : nullptr;
    int block = disk_image_check_sector(image, track, sector);
    if (fd == nullptr || image->read_only || block < 0 || block >= DISK_IMAGE_MAX_ERROR_INFO)
        return -1;
    if (disk_image_error_code(image->error_info[block]) == 0)
        return 0;
    // The error bytes follow the image's last block.
    long blocks = 0;
    for (int t = 1; t <= image->tracks; t++)
        blocks += disk_image_sectors_on_track(image->type, t);
    const uint8_t good = 1;
    // One byte per block follows the data: with 35 tracks, block 357 has its byte at 683*256 + 357
    // = 175205.
    if (fseek(fd, blocks * 256 + block, SEEK_SET) != 0 || fwrite(&good, 1, 1, fd) != 1 || fflush(fd) != 0) {
        log_write_error(disk_image_log.image, "Error writing T:%i S:%i to disk image.", track, sector);
        return -1;
    }
    // Memory changes only after the file did, so a failed write leaves the sector's old error in
    // force.
    image->error_info[block] = good;
    return 0;
}

static void disk_image_log_unit(const disk_image_handle *image, log_id log, int unit,
                                const char *type_name, const char *what)
{
    if (!device_is_file(image))
        return;
    // An unnamed image gives a null pointer, which must not reach %s; an empty text is logged in
    // its place.
    const char *name = disk_image_name(image);
    log_write_info(log, "Unit %d: %s disk image %s: %s.", unit, type_name, what,
                   name != nullptr ? name : "");
}

void disk_image_log_attached(const disk_image_handle *image, log_id log, int unit,
                             const char *type_name)
{
    disk_image_log_unit(image, log, unit, type_name, "attached");
}

void disk_image_log_detached(const disk_image_handle *image, log_id log, int unit,
                             const char *type_name)
{
    disk_image_log_unit(image, log, unit, type_name, "detached");
}
