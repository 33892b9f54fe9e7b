// disk_image_fuzz.cpp - disk image files (D64 with and without error bytes,
// D71, D81, D80, D82, D67, ZDI, G64) as the emulator meets them: the probe
// and sector reads of the image layer, the image listing, and the virtual
// drive's directory and file reads.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/heap_string.h"
#include "fuzz_support.h"
#include "media/diskimage.h"
#include "media/imagelist.h"
#include "media/vdrive.h"
#include "media/vdrive_iec.h"

namespace {

// More than any disk holds: a file chain that runs in a circle ends here
// (a real drive would load it for ever).
constexpr int FUZZ_MAX_FILE_BYTES = 1 << 20;

// The first and last sector of every track, and the whole of the tracks
// that hold the header, BAM and directory of the formats.
void fuzz_read_sectors(disk_image_handle *image)
{
    uint8_t buffer[256];
    for (int track = 1; track <= image->tracks; track++) {
        int last = -1;
        while (last < 255 && disk_image_check_sector(image, track, last + 1) >= 0)
            last++;
        bool directory_track = track == 18 || track == 39 || track == 40 || track == 53;
        for (int sector = 0; sector <= last; sector++) {
            if (directory_track || sector == 0 || sector == last)
                disk_image_get_sector(image, buffer, track, sector);
        }
    }
}

void fuzz_image_layer(const std::string &path)
{
    disk_image_handle image{};
    image.read_only = 1;
    disk_image_media_create(&image);
    disk_image_set_name(&image, string_dup(path.c_str()));
    if (disk_image_open(&image) == 0) {
        fuzz_read_sectors(&image);
        disk_image_close(&image);
    }
    disk_image_media_destroy(&image);
    heap_free(image.error_info);
}

void fuzz_listing(const std::string &path)
{
    image_listing *listing = image_listing_from_disk(path.c_str(), 0);
    if (listing == nullptr)
        return;
    heap_free(image_listing_render(listing, IMAGE_LISTING_MACHINE_TEXT));
    heap_free(image_listing_render(listing, IMAGE_LISTING_HOST_TEXT));
    image_listing_free(listing);
}

// Reads the channel until the drive answers anything but "OK".
void fuzz_read_channel(vdrive_unit *vdrive, const char *name, unsigned secondary)
{
    if (vdrive_channel_open(vdrive, name, static_cast<int>(strlen(name)), secondary) != 0)
        return;
    uint8_t byte;
    for (int n = 0; n < FUZZ_MAX_FILE_BYTES; n++) {
        if (vdrive_channel_read(vdrive, &byte, secondary) != VDRIVE_STATUS_OK)
            break;
    }
    vdrive_channel_close(vdrive, secondary);
}

void fuzz_vdrive(const std::string &path)
{
    vdrive_unit *vdrive = vdrive_internal_open_image(path.c_str(), VDRIVE_INTERNAL_UNIT, 1);
    if (vdrive == nullptr)
        return;
    fuzz_read_channel(vdrive, "$", 0);
    fuzz_read_channel(vdrive, "$", 2);
    fuzz_read_channel(vdrive, "*", 0);
    vdrive_internal_close_image(vdrive);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_setup();
    disk_image_open_logs();
    vdrive_open_logs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string path = fuzz_write_input("disk", data, size);
    fuzz_image_layer(path);
    fuzz_listing(path);
    fuzz_vdrive(path);
    return 0;
}
