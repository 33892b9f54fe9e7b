// diskimage_probe.cpp - recognising an image file's format, and blank images.
//
// Sector images carry no signature, so they are told apart by their exact
// size (a D64 also by whether an error byte follows each block); G64 and
// ZDI images have a header. The probes run in a fixed order and the first
// that recognises the file wins, so a D64-sized file is a D64 even when it
// happens to start with the ZDI magic.
#include <cstring>

#include "core/file_util.h"
#include "core/heap_string.h"
#include "media/diskimage.h"
#include "media/gcr.h"
#include "media/tap.h"

namespace {

// The ZDI probe compares these bytes and disk_image_create writes them, so changing them would
// make ZDI images written earlier unrecognisable.
constexpr uint8_t zdi_magic[4] = {67, 21, 65, 100};
// Eight characters without a closing zero: compare and copy it by sizeof, not with string
// functions.
constexpr char g64_signature[8] = {'G', 'C', 'R', '-', '1', '5', '4', '1'};
// The signature's 8 bytes, the version, the half-track count and the two-byte track size: 8 + 1 +
// 1 + 2 = 12.
constexpr int G64_HEADER_SIZE = 12;
// Two half tracks per track, so a blank image has 42 tracks; this is also the highest count the
// G64 probe accepts.
constexpr int G64_BLANK_HALF_TRACKS = 84;

// Gives null for an image without media, so the probes need a single null test before they touch
// the stream.
FILE *image_stream(const disk_image_handle *image)
{
    return image->media != nullptr ? image->media->fd : nullptr;
}

// Call it after image->tracks is set, since the message prints that field. A missing name becomes
// an empty text because %s must not be given a null pointer.
void log_recognised(const disk_image_handle *image, const char *format_name)
{
    const char *name = disk_image_name(image);
    log_write_info(disk_image_log.probe, "%s disk image recognised: %s, %d tracks%s", format_name,
                   name != nullptr ? name : "", image->tracks,
                   image->read_only ? " (read only)." : ".");
}

// Reads the file in 256-byte blocks from the start: at least count full
// blocks must come, and no more than count + slack (the file is taken to be
// the image and nothing else).
bool read_blocks(FILE *fd, int count, int slack, const char *too_large)
{
    uint8_t block[256];
    int blocks = 0;
    if (fseek(fd, 0, SEEK_SET) != 0)
        return false;
    // The loop may go one block past the limit, which is enough to prove the file too large
    // without reading the rest. With count 1366 and slack 6 it stops at 1373 blocks at the latest.
    // A partial last block is not counted.
    while (blocks <= count + slack && fread(block, 1, sizeof block, fd) == sizeof block)
        blocks++;
    if (blocks < count) {
        log_write_error(disk_image_log.probe, "Cannot read block %d.", blocks);
        return false;
    }
    if (blocks > count + slack) {
        log_write_error(disk_image_log.probe, "%s", too_large);
        return false;
    }
    return true;
}

// A sector image of a fixed size and geometry.
int probe_fixed(disk_image_handle *image, long size, int type, int tracks, int blocks,
                const char *format_name)
{
    FILE *fd = image_stream(image);
    // The exact length is tested before anything is read or logged, so a file of another format is
    // passed over silently and the next probe gets its turn.
    if (fd == nullptr || file_get_length(fd) != size)
        return 0;
    image->type = type;
    image->tracks = tracks;
    // The 2040 image never had room for stray bytes; the others allowed a
    // few blocks of slack after the image.
    bool is_d67 = type == DISK_IMAGE_TYPE_D67;
    if (!read_blocks(fd, blocks, is_d67 ? 0 : 6,
                     is_d67 ? "Disk image too large" : "Disk image too large."))
        return 0;
    log_recognised(image, format_name);
    return 1;
}

bool write_zeros(FILE *fd, long count)
{
    static const uint8_t zeros[256] = {};
    // The last chunk may be shorter: a count of 300 writes 256 and then 44 bytes. A count of zero
    // writes nothing and succeeds.
    for (; count > 0; count -= 256) {
        size_t chunk = count < 256 ? static_cast<size_t>(count) : sizeof zeros;
        if (fwrite(zeros, 1, chunk, fd) != chunk)
            return false;
    }
    return true;
}

} // namespace

// Finds the block count from the file length alone, then reads the whole file once to see that it
// is readable. The image's fields are set after that, and an error table, if the length shows
// there is one, is loaded from behind the blocks.
int disk_image_probe_d64(disk_image_handle *image)
{
    FILE *fd = image_stream(image);
    if (fd == nullptr)
        return 0;
    long length = file_get_length(fd);
    int blocks = 0;
    bool with_errors = false;
    // Tries 35 to 42 tracks, where each track above 35 adds 17 blocks: k = 0 gives 683 blocks and
    // k = 7 gives 802. A length of 683 * 256 = 174848 is a plain image, 683 * 257 = 175531 one
    // with an error byte per block.
    for (int k = 0; k <= 7 && blocks == 0; k++) {
        int n = 683 + 17 * k;
        if (length == n * 256L)
            blocks = n;
        else if (length == n * 257L)
            blocks = n, with_errors = true;
    }
    if (blocks == 0)
        return 0;

    uint8_t chunk[256];
    long seen = 0;
    if (fseek(fd, 0, SEEK_SET) == 0) {
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, fd)) > 0)
            seen += static_cast<long>(n);
    }
    // A read that stops before the reported length means the file cannot be used, although its
    // size matched.
    if (seen < length) {
        log_write_error(disk_image_log.probe, "Cannot read D64 image.");
        return 0;
    }
    image->type = DISK_IMAGE_TYPE_D64;
    // Inverts the size formula: 768 blocks give 35 + 85 / 17 = 40 tracks.
    image->tracks = 35 + (blocks - 683) / 17;
    if (with_errors) {
        heap_free(image->error_info);
        // The table has a fixed size, and entries past the image's blocks stay zero.
        // DISK_IMAGE_MAX_ERROR_INFO must be at least 802, the largest block count found above,
        // because the read below takes its length from blocks.
        image->error_info = static_cast<uint8_t *>(heap_alloc_zeroed(1, DISK_IMAGE_MAX_ERROR_INFO));
        // The error bytes follow the last block, so for 683 blocks they start at offset 174848.
        if (fseek(fd, blocks * 256L, SEEK_SET) != 0
            || fread(image->error_info, 1, static_cast<size_t>(blocks), fd) != static_cast<size_t>(blocks)) {
            heap_free(image->error_info);
            // Cleared so that the image does not keep a pointer to the freed table.
            image->error_info = nullptr;
            return 0;
        }
    }
    log_recognised(image, "D64");
    return 1;
}

// 690 blocks of 256 bytes make 176640, a length that none of the D64 sizes shares.
int disk_image_probe_d67(disk_image_handle *image)
{
    return probe_fixed(image, 176640, DISK_IMAGE_TYPE_D67, 35, 690, "D67");
}

// Two sides of 683 blocks and 35 tracks each: 1366 * 256 = 349696 bytes.
int disk_image_probe_d71(disk_image_handle *image)
{
    return probe_fixed(image, 349696, DISK_IMAGE_TYPE_D71, 70, 1366, "D71");
}

int disk_image_probe_d81(disk_image_handle *image)
{
    return probe_fixed(image, 819200, DISK_IMAGE_TYPE_D81, 80, 3200, "D81");
}

int disk_image_probe_d80(disk_image_handle *image)
{
    return probe_fixed(image, 533248, DISK_IMAGE_TYPE_D80, 77, 2083, "D80");
}

// Twice the D80 geometry: 2 * 77 tracks and 2 * 2083 blocks, or 1066496 bytes.
int disk_image_probe_d82(disk_image_handle *image)
{
    return probe_fixed(image, 1066496, DISK_IMAGE_TYPE_D82, 154, 4166, "D82");
}

int disk_image_probe_g64(disk_image_handle *image)
{
    FILE *fd = image_stream(image);
    if (fd == nullptr)
        return 0;
    uint8_t header[32];
    // 32 bytes are demanded although the checks use the first 12, so a shorter file is refused
    // here.
    if (fseek(fd, 0, SEEK_SET) != 0 || fread(header, 1, sizeof header, fd) != sizeof header) {
        log_write_error(disk_image_log.probe, "Cannot read image header.");
        return 0;
    }
    // A different signature is no error and is not logged, as the ZDI probe still follows. Past
    // this point the file claims to be a G64, so each refusal by the checks below gives its
    // reason.
    if (memcmp(header, g64_signature, sizeof g64_signature) != 0)
        return 0;
    int version = header[8], half_tracks = header[9];
    // The low byte comes first, matching what disk_image_create_g64 writes.
    int track_size = header[10] | header[11] << 8;
    if (version != 0) {
        log_write_error(disk_image_log.probe, "Import GCR: Unknown GCR image version %i.", version);
        return 0;
    }
    if (half_tracks < 70 || half_tracks > 84) {
        log_write_error(disk_image_log.probe, "Import GCR: Invalid number of tracks (%i).",
                        half_tracks);
        return 0;
    }
    // Any size up to what a track buffer holds; each track's own length
    // is checked against it when the track is read.
    if (track_size < G64_MIN_TRACK_LENGTH || track_size > GCR_MAX_TRACK_SIZE) {
        log_write_error(disk_image_log.probe, "Import GCR: Invalid track field number %i.",
                        track_size);
        return 0;
    }
    image->type = DISK_IMAGE_TYPE_G64;
    // The header counts half tracks: 84 gives 42 tracks, and an odd 71 is rounded down to 35.
    image->tracks = half_tracks / 2;
    // Without a GCR buffer the probe just identifies the image. With one the tracks are loaded as
    // well, and a failed load makes the probe fail.
    if (image->gcr != nullptr && disk_image_load_gcr(image) < 0)
        return 0;
    log_recognised(image, "GCR");
    return 1;
}

int disk_image_probe_zdi(disk_image_handle *image)
{
    FILE *fd = image_stream(image);
    uint8_t header[DISK_IMAGE_ZDI_HEADER_SIZE];
    if (fd == nullptr || fseek(fd, 0, SEEK_SET) != 0
        || fread(header, 1, sizeof header, fd) != sizeof header)
        return 0;
    // Byte 7 holds the track count, so DISK_IMAGE_ZDI_HEADER_SIZE must be larger than 7. More than
    // 42 tracks is taken as not being a ZDI image.
    if (memcmp(header, zdi_magic, sizeof zdi_magic) != 0 || header[7] > 42)
        return 0;
    image->type = DISK_IMAGE_TYPE_ZDI;
    image->tracks = header[7];
    log_recognised(image, "ZDI");
    return 1;
}

// The result differs from that of the single probes: they return 1 for a match, this returns 0 for
// a match and -1 when no format fits.
int disk_image_probe(disk_image_handle *image)
{
    int (*const probes[])(disk_image_handle *) = {
        disk_image_probe_d64, disk_image_probe_d67, disk_image_probe_d71, disk_image_probe_d81,
        disk_image_probe_d80, disk_image_probe_d82, disk_image_probe_g64, disk_image_probe_zdi,
    };
    for (auto probe : probes)
        if (probe(image))
            return 0;
    return -1;
}

// Writes, in file order, the header, the offset table, the speed table and 42 track records of
// equal size. The offsets are computed from the start of the file, so the stream must stand there.
// The caller keeps the stream and closes it.
int disk_image_create_g64(FILE *fd)
{
    uint8_t header[G64_HEADER_SIZE];
    memcpy(header, g64_signature, sizeof g64_signature);
    header[8] = 0;
    header[9] = G64_BLANK_HALF_TRACKS;
    header[10] = GCR_MAX_TRACK_SIZE & 0xff;
    header[11] = GCR_MAX_TRACK_SIZE >> 8;
    if (fwrite(header, 1, sizeof header, fd) != sizeof header) {
        log_write_error(disk_image_log.create, "Cannot write GCR header.");
        return -1;
    }
    constexpr int tracks = G64_BLANK_HALF_TRACKS / 2;
    // The data starts behind the header and two tables of 84 four-byte entries: 12 + 2 * 4 * 84 =
    // 684.
    constexpr uint32_t first_track = G64_HEADER_SIZE + 2 * 4 * G64_BLANK_HALF_TRACKS;
    // Entries left at zero belong to the half tracks between the full ones. Full track i therefore
    // uses the entry at byte 8 * i, two entries further on each time.
    uint8_t offsets[4 * G64_BLANK_HALF_TRACKS] = {}, speeds[4 * G64_BLANK_HALF_TRACKS] = {};
    for (int i = 0; i < tracks; i++) {
        // Each record takes the same room, two length bytes plus the largest track, whatever its
        // real length. That makes the offset a plain multiple of i.
        store_le32(offsets + 8 * i, first_track + (2 + GCR_MAX_TRACK_SIZE) * i);
        store_le32(speeds + 8 * i, static_cast<uint32_t>(disk_image_zone_1541(i)));
    }
    if (fwrite(offsets, 1, sizeof offsets, fd) != sizeof offsets) {
        log_write_error(disk_image_log.create, "Cannot write track header.");
        return -1;
    }
    if (fwrite(speeds, 1, sizeof speeds, fd) != sizeof speeds) {
        log_write_error(disk_image_log.create, "Cannot write speed header.");
        return -1;
    }

    // Track length in bytes, indexed by speed zone; a faster zone fits more bytes into one turn.
    static constexpr int zone_length[4] = {6250, 6666, 7142, 7692};
    // The bytes after the marker are zero, so the same block serves as the empty content of each
    // sector.
    uint8_t block[GCR_DATA_BLOCK_SIZE] = {GCR_DATA_MARKER};
    uint8_t record[2 + GCR_MAX_TRACK_SIZE];
    for (int i = 0; i < tracks; i++) {
        int length = zone_length[disk_image_zone_1541(i)];
        record[0] = static_cast<uint8_t>(length & 0xff);
        record[1] = static_cast<uint8_t>(length >> 8);
        uint8_t *data = record + 2;
        // Fills the whole buffer, so the gap behind the last sector and the unused room past the
        // track's length hold 0xff and not the previous track's data.
        memset(data, 0xff, GCR_MAX_TRACK_SIZE);
        // Tracks are numbered from 1 here and in the sector headers, hence i + 1. The sectors lie
        // GCR_SECTOR_SIZE apart, so their total must fit into GCR_MAX_TRACK_SIZE.
        int sectors = disk_image_sectors_on_track(DISK_IMAGE_TYPE_D64, i + 1);
        for (int s = 0; s < sectors; s++)
            gcr_encode_sector(block, data + s * GCR_SECTOR_SIZE, i + 1, s, 0xa0, 0xa0, 0);
        if (fwrite(record, 1, sizeof record, fd) != sizeof record) {
            log_write_error(disk_image_log.create, "Cannot write track data.");
            return -1;
        }
    }
    return 0;
}

int disk_image_create(const char *name, int type)
{
    // Counts the sector data alone. A ZDI image has the 683 blocks of a 35-track D64 behind its
    // own header; a G64 writes all its contents itself and needs no size.
    long size;
    switch (type) {
    case DISK_IMAGE_TYPE_ZDI: case DISK_IMAGE_TYPE_D64: size = 174848; break;
    case DISK_IMAGE_TYPE_D71: size = 349696; break;
    case DISK_IMAGE_TYPE_D81: size = 819200; break;
    case DISK_IMAGE_TYPE_D67: size = 176640; break;
    case DISK_IMAGE_TYPE_D80: size = 533248; break;
    case DISK_IMAGE_TYPE_D82: size = 1066496; break;
    case DISK_IMAGE_TYPE_G64: size = 0; break;
    default:
        // An unknown type is refused before the file is opened, because opening with "wb" would
        // empty an existing file.
        log_write_error(disk_image_log.create, "Wrong image type.  Cannot create disk image.");
        return -1;
    }
    // A new file: nothing to unpack, and it is written plain.
    FILE *fd = name != nullptr ? fopen(name, "wb") : nullptr;
    if (fd == nullptr) {
        log_write_error(disk_image_log.create, "Cannot create disk image `%s'.",
                        name != nullptr ? name : "");
        return -1;
    }
    int result = 0;
    if (type == DISK_IMAGE_TYPE_G64) {
        result = disk_image_create_g64(fd);
    } else {
        if (type == DISK_IMAGE_TYPE_ZDI) {
            uint8_t header[DISK_IMAGE_ZDI_HEADER_SIZE] = {};
            memcpy(header, zdi_magic, sizeof zdi_magic);
            header[4] = 1;
            header[5] = 2;
            header[6] = 1;
            // The track count the ZDI probe reads back; it fits the 174848 bytes of sector data
            // that follow.
            header[7] = 35;
            header[8] = 1;
            if (fwrite(header, 1, sizeof header, fd) != sizeof header)
                log_write_error(disk_image_log.create,
                                "Cannot write ZDI header to disk image `%s'.", name);
        }
        if (!write_zeros(fd, size)) {
            log_write_error(disk_image_log.create, "Cannot seek to end of disk image `%s'.", name);
            result = -1;
        }
    }
    // Buffered data reaches the file only here; a failure now is a short image.
    if (fclose(fd) != 0 && result == 0) {
        log_write_error(disk_image_log.create, "Cannot seek to end of disk image `%s'.", name);
        result = -1;
    }
    return result;
}

// Tapes and disks share this entry. The null test is made here for tapes, while disk_image_create
// handles a null name itself.
int image_create_empty(const char *name, int type)
{
    if (type == IMAGE_TYPE_TAP)
        return name != nullptr ? tap_create(name) : -1;
    return disk_image_create(name, type);
}
