// vdrive.cpp - virtual drive units: formats, geometry, attach and detach.
#include "media/vdrive.h"

#include <cstring>

#include "core/heap_string.h"
#include "media/attach.h"
#include "media/vdrive_bam.h"
#include "media/vdrive_command.h"
#include "media/vdrive_iec.h"

// Ties a disk image to a drive unit: the image type selects a DOS family, whose tables give the
// header, directory and track limits, and then the BAM is read. vdrive_device_setup prepares a
// unit before an image is attached; detaching closes the channels while the image is still there,
// and vdrive_release frees the buffers. The internal open and close functions build on these steps
// to give a file a private unit, and vdrive_format_image_file uses them to run a DOS command on a
// new image. The logs and the last read block are shared by all units.
vdrive_log_set vdrive_log = {LOG_SILENT, LOG_SILENT, LOG_SILENT, LOG_SILENT,
                             LOG_SILENT, LOG_SILENT, LOG_SILENT};

namespace {

struct format_geometry {
    int bam_track, bam_sector, name, id, dir_track, dir_sector;
};

// Header block, disk name and ID offsets and the first directory block of
// each DOS family, indexed by vdrive_format. The directory always lies on
// the header track.
constexpr format_geometry geometry_table[] = {
    {18, 0, 144, 162, 18, 1}, // 1541
    {18, 0, 144, 162, 18, 1}, // 1571
    {40, 0, 4, 22, 40, 3},    // 1581
    {39, 0, 6, 24, 39, 1},    // 8050
    {39, 0, 6, 24, 39, 1},    // 8250
    {18, 0, 144, 162, 18, 1}, // 2040
};

// The last track each family's DOS can address.
constexpr int format_last_track[] = {42, 70, 80, 77, 154, 35};

struct last_read_block {
    int track = 0, sector = 0;
    uint8_t buffer[256] = {};
};
last_read_block last_read;

// The result indexes geometry_table and format_last_track, so -1 must be caught before any lookup;
// vdrive_attach_image does this before it changes the unit.
int format_of_image(const disk_image_handle *image)
{
    switch (image->type) {
    case DISK_IMAGE_TYPE_D64: case DISK_IMAGE_TYPE_ZDI: case DISK_IMAGE_TYPE_G64:
        return VDRIVE_FORMAT_1541;
    case DISK_IMAGE_TYPE_D71: return VDRIVE_FORMAT_1571;
    case DISK_IMAGE_TYPE_D81: return VDRIVE_FORMAT_1581;
    case DISK_IMAGE_TYPE_D80: return VDRIVE_FORMAT_8050;
    case DISK_IMAGE_TYPE_D82: return VDRIVE_FORMAT_8250;
    case DISK_IMAGE_TYPE_D67: return VDRIVE_FORMAT_2040;
    default: return -1;
    }
}

// Knows the same types as format_of_image, so an image that passed that check has a name. A new
// type must be added to both, or vdrive_detach_image would return without detaching it.
const char *type_name_of_image(const disk_image_handle *image)
{
    switch (image->type) {
    case DISK_IMAGE_TYPE_ZDI: return "ZDI";
    case DISK_IMAGE_TYPE_G64: return "G64";
    case DISK_IMAGE_TYPE_D64: return "D64";
    case DISK_IMAGE_TYPE_D71: return "D71";
    case DISK_IMAGE_TYPE_D81: return "D81";
    case DISK_IMAGE_TYPE_D67: return "D67";
    case DISK_IMAGE_TYPE_D80: return "D80";
    case DISK_IMAGE_TYPE_D82: return "D82";
    default: return nullptr;
    }
}

} // namespace

void vdrive_open_logs(void)
{
    vdrive_log.vdrive = log_register_name("VDrive");
    vdrive_log.iec = log_register_name("VDriveIEC");
    vdrive_log.command = log_register_name("VDriveCommand");
    vdrive_log.rel = log_register_name("VDriveREL");
    vdrive_log.internal = log_register_name("VDrive Internal");
    vdrive_log.dir = log_register_name("VDriveDIR");
    vdrive_log.snapshot = log_register_name("VDriveSnapshot");
}

// Brings a unit to its power-up state. On first use the structure must be zeroed, because the
// image and buffer pointers are examined before they are set.
int vdrive_device_setup(vdrive_unit *vdrive, int unit)
{
    // A file still open for writing is finished on the image it was
    // written to; other open channels only give their buffers back.
    if (vdrive->image != nullptr)
        vdrive_close_all_channels(vdrive);
    vdrive->unit = unit;
    for (int i = 0; i < VDRIVE_COMMAND_CHANNEL; i++) {
        vdrive_channel &channel = vdrive->channels[i];
        heap_free(channel.buffer);
        heap_free(channel.slot);
        // Resets the whole channel, so the pointers just freed cannot be used or freed again.
        channel = vdrive_channel{};
    }
    vdrive_channel &command = vdrive->channels[VDRIVE_COMMAND_CHANNEL];
    command.mode = BUFFER_COMMAND_CHANNEL;
    // The command channel's buffer is kept across resets and only cleared; it is allocated the
    // first time.
    if (command.buffer == nullptr)
        command.buffer = static_cast<uint8_t *>(heap_alloc(256));
    memset(command.buffer, 0, 256);
    // Power-up: the DOS's own message, whatever was pending before.
    vdrive->last_error = DOS_OK;
    vdrive_command_set_error(vdrive, DOS_POWER_UP, 0, 0);
    return 0;
}

int vdrive_max_sectors(int format, int track)
{
    switch (format) {
    case VDRIVE_FORMAT_1541: return disk_image_sectors_on_track(DISK_IMAGE_TYPE_D64, track);
    case VDRIVE_FORMAT_1571: return disk_image_sectors_on_track(DISK_IMAGE_TYPE_D71, track);
    case VDRIVE_FORMAT_1581: return 40;
    case VDRIVE_FORMAT_8050: return disk_image_sectors_on_track(DISK_IMAGE_TYPE_D80, track);
    // Track 78 is looked up as track 1 and track 154 as track 77.
    case VDRIVE_FORMAT_8250:
        // The second side repeats the zones of the first.
        return disk_image_sectors_on_track(DISK_IMAGE_TYPE_D80, track > 77 ? track - 77 : track);
    case VDRIVE_FORMAT_2040: return disk_image_sectors_on_track(DISK_IMAGE_TYPE_D67, track);
    default:
        log_write_error(vdrive_log.vdrive, "Unknown disk type %i.  Cannot calculate max sectors",
                        format);
        return -1;
    }
}

// Tests against what the DOS family can address, not the size of the attached image: track 42 of a
// 1541 passes, 43 does not. Sectors count from 0, so a 1581 track has 0 to 39.
int vdrive_block_on_disk(int format, int track, int sector)
{
    // The format is checked first because it is used as an index just below.
    if (format < VDRIVE_FORMAT_1541 || format > VDRIVE_FORMAT_2040)
        return 0;
    if (track < 1 || track > format_last_track[format] || sector < 0)
        return 0;
    return sector < vdrive_max_sectors(format, track);
}

void vdrive_set_disk_geometry(vdrive_unit *vdrive)
{
    if (vdrive->format < VDRIVE_FORMAT_1541 || vdrive->format > VDRIVE_FORMAT_2040) {
        log_write_error(vdrive_log.vdrive, "Unknown disk type %i.  Cannot set disk geometry.",
                        vdrive->format);
        return;
    }
    const format_geometry &g = geometry_table[vdrive->format];
    vdrive->bam_track = g.bam_track;
    vdrive->bam_sector = g.bam_sector;
    vdrive->bam_name = g.name;
    vdrive->bam_id = g.id;
    vdrive->dir_track = g.dir_track;
    vdrive->dir_sector = g.dir_sector;
}

// The caller keeps ownership of the image and must keep it alive until it is detached. An unknown
// type returns -1 with the unit unchanged.
int vdrive_attach_image(disk_image_handle *image, int unit, vdrive_unit *vdrive)
{
    int format = format_of_image(image);
    if (format < 0)
        return -1;
    disk_image_log_attached(image, vdrive_log.vdrive, unit, type_name_of_image(image));
    vdrive->format = format;
    // A G64 is served as the 35 tracks a 1541 DOS formats, whatever its
    // half-track count.
    vdrive->tracks = image->type == DISK_IMAGE_TYPE_G64 ? 35 : image->tracks;
    // Extra tracks in the image are left out: a D67 with more than 35 tracks is served as 35.
    if (vdrive->tracks > format_last_track[format])
        vdrive->tracks = format_last_track[format];
    vdrive_set_disk_geometry(vdrive);
    vdrive->image = image;
    // Comes last because it gets only the unit, which by now must hold the format, geometry and
    // image. After a failure vdrive->image is still set, and the caller has to clear it.
    if (vdrive_bam_read(vdrive) != 0) {
        log_write_error(vdrive_log.vdrive, "Cannot access BAM.");
        return -1;
    }
    return 0;
}

void vdrive_detach_image(disk_image_handle *image, int unit, vdrive_unit *vdrive)
{
    const char *name = type_name_of_image(image);
    if (name == nullptr)
        return;
    disk_image_log_detached(image, vdrive_log.vdrive, unit, name);
    // Must happen while vdrive->image is still set, so that a file open for writing can be
    // finished on it. Closing the image itself is left to the caller.
    vdrive_close_all_channels(vdrive);
    vdrive->image = nullptr;
}

void vdrive_close_all_channels(vdrive_unit *vdrive)
{
    for (unsigned i = 0; i < VDRIVE_CHANNELS; i++) {
        int mode = vdrive->channels[i].mode;
        // The command channel is passed over, as it stays open for the life of the unit.
        if (mode != BUFFER_NOT_IN_USE && mode != BUFFER_COMMAND_CHANNEL)
            vdrive_channel_close(vdrive, i);
    }
}

// Frees what the unit points to, but neither the unit nor its image. The pointers are set to null
// so that a later setup or release finds nothing stale.
void vdrive_release(vdrive_unit *vdrive)
{
    for (vdrive_channel &channel : vdrive->channels) {
        heap_free(channel.buffer);
        channel.buffer = nullptr;
        heap_free(channel.slot);
        channel.slot = nullptr;
    }
    heap_free(vdrive->side_sector);
    vdrive->side_sector = nullptr;
}

// Copies 256 bytes, so the caller may reuse its buffer at once; a shorter buffer would be read
// past its end.
void vdrive_set_last_read(int track, int sector, const uint8_t *buffer)
{
    last_read.track = track;
    last_read.sector = sector;
    memcpy(last_read.buffer, buffer, 256);
}

// Hands out a pointer to the shared buffer, whose contents change with the next
// vdrive_set_last_read.
void vdrive_get_last_read(int *track, int *sector, const uint8_t **buffer)
{
    *track = last_read.track;
    *sector = last_read.sector;
    *buffer = last_read.buffer;
}

vdrive_unit *vdrive_internal_open_image(const char *name, int unit, int read_only)
{
    // Units 8 to 11 give the drive that is already attached; name and read_only are ignored, and
    // the caller does not own the result.
    if (unit >= 8 && unit <= 11)
        return attach_unit_vdrive(unit);
    auto *image = static_cast<disk_image_handle *>(heap_alloc_zeroed(1, sizeof(disk_image_handle)));
    image->read_only = read_only;
    image->device = DISK_IMAGE_DEVICE_FILE;
    disk_image_media_create(image);
    disk_image_set_name(image, string_dup(name != nullptr ? name : ""));
    if (disk_image_open(image) < 0) {
        log_write_error(vdrive_log.internal, "Cannot open file `%s'", name != nullptr ? name : "");
        disk_image_media_destroy(image);
        heap_free(image);
        return nullptr;
    }
    // Zeroed because vdrive_device_setup inspects the image and channel pointers.
    auto *vdrive = static_cast<vdrive_unit *>(heap_alloc_zeroed(1, sizeof(vdrive_unit)));
    vdrive_device_setup(vdrive, VDRIVE_INTERNAL_UNIT);
    if (vdrive_attach_image(image, VDRIVE_INTERNAL_UNIT, vdrive) < 0) {
        // The failed attach left the pointer set. It is cleared here, and the image is closed and
        // freed separately below.
        vdrive->image = nullptr;
        vdrive_release(vdrive);
        heap_free(vdrive);
        disk_image_close(image);
        disk_image_media_destroy(image);
        heap_free(image);
        return nullptr;
    }
    return vdrive;
}

int vdrive_internal_close_image(vdrive_unit *vdrive)
{
    // A drive of units 8 to 11 is left alone, so the result of vdrive_internal_open_image can be
    // passed back whatever unit was asked for.
    if (vdrive == nullptr || vdrive->unit != VDRIVE_INTERNAL_UNIT)
        return 0;
    // Saved because detaching sets vdrive->image to null, while the image must still be closed and
    // freed.
    disk_image_handle *image = vdrive->image;
    int result = 0;
    if (image != nullptr) {
        vdrive_detach_image(image, VDRIVE_INTERNAL_UNIT, vdrive);
        // A failed close only changes the result; everything is freed regardless, so the unit must
        // not be used after -1 either.
        if (disk_image_close(image) < 0)
            result = -1;
        disk_image_media_destroy(image);
        heap_free(image->error_info);
        heap_free(image);
    }
    vdrive_release(vdrive);
    heap_free(vdrive);
    return result;
}

int vdrive_format_image_file(const char *name, const char *format_text, int type)
{
    if (name == nullptr || image_create_empty(name, type) < 0)
        return -1;
    vdrive_unit *vdrive = vdrive_internal_open_image(name, VDRIVE_INTERNAL_UNIT, 0);
    if (vdrive == nullptr)
        return -1;
    // The text "TEST,01" becomes "N:TEST,01", the DOS command that formats a disk; without a text
    // the name is a single blank.
    char *command = string_concat("N:", format_text != nullptr ? format_text : " ", nullptr);
    size_t length = strlen(command);
    // A command that is too long is not run and counts as a failure, though the empty image file
    // has been created by then.
    int rc = length <= VDRIVE_COMMAND_MAX_LENGTH
                 ? vdrive_run_command(vdrive, reinterpret_cast<const uint8_t *>(command),
                                      static_cast<int>(length))
                 : -1;
    heap_free(command);
    // The close stands first in the condition so that it runs even when the command failed.
    if (vdrive_internal_close_image(vdrive) < 0 || rc != DOS_OK)
        return -1;
    return 0;
}
