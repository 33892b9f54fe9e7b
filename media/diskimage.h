// diskimage.h - disk image files: formats, geometry and sector access.
//
// The one place that knows how a disk image file is laid out. The virtual
// drive, the true drive units, the monitor and the image listing read and
// write 256-byte sectors through a disk_image_handle; this layer knows the
// sector count of every track of every Commodore format, turns a track and
// sector into a file offset, translates the error bytes that follow a D64's
// blocks into drive DOS error codes, recognises the format of a file when
// it is opened (diskimage_probe.cpp), creates blank images, and gives
// sector and track access to G64 images, which hold the disk as raw GCR
// tracks (diskimage_g64.cpp, through the codec in gcr.h).
// Formats: D64 (35-42 tracks, with or without error bytes), ZDI (a D64
// behind a 64-byte header), D67 (2040), D71, D81, D80, D82 and G64.
// Not modelled: media other than host files (real drives on a host port);
// a D64's error bytes are never changed by writes.
// References: the D64, D71, D81, D80/D82 and G64 format notes published with
// the Commodore file-format collections; 1541/1571/1581/8050 user's guides.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/log.h"

struct gcr_track_store;

enum disk_image_type : int {
    DISK_IMAGE_TYPE_ZDI = 0,
    DISK_IMAGE_TYPE_G64 = 100,
    DISK_IMAGE_TYPE_D64 = 1541,
    DISK_IMAGE_TYPE_D71 = 1571,
    DISK_IMAGE_TYPE_D81 = 1581,
    DISK_IMAGE_TYPE_D67 = 2040,
    DISK_IMAGE_TYPE_D80 = 8050,
    DISK_IMAGE_TYPE_D82 = 8250,
};
// Not a disk format: image_create_empty's code for a new tape image.
constexpr int IMAGE_TYPE_TAP = 1531;

constexpr int DISK_IMAGE_DEVICE_FILE = 0;
// One error byte for each block of the largest (42-track) D64.
constexpr int DISK_IMAGE_MAX_ERROR_INFO = 802;
constexpr int DISK_IMAGE_ZDI_HEADER_SIZE = 64;

struct disk_image_file {
    FILE *fd;   // through the compressed-file layer
    char *name; // owned
};

struct disk_image_handle {
    disk_image_file *media;
    int read_only;         // set by the caller; opening sets it when "r+" is refused
    int device;            // DISK_IMAGE_DEVICE_FILE, the only kind there is
    int type;              // disk_image_type, set by the probe
    int tracks;            // set by the probe
    gcr_track_store *gcr;  // the true drive's store a G64 is loaded into, or none
    uint8_t *error_info;   // DISK_IMAGE_MAX_ERROR_INFO bytes, or none
};

// The module's logs, opened by disk_image_open_logs.
struct disk_image_log_set {
    log_id access, create, image, gcr, probe;
};
extern disk_image_log_set disk_image_log;

void disk_image_media_create(disk_image_handle *image);
void disk_image_media_destroy(disk_image_handle *image);
// The handle takes the (heap) name over.
void disk_image_set_name(disk_image_handle *image, char *name);
const char *disk_image_name(const disk_image_handle *image);
FILE *disk_image_file_stream(const disk_image_handle *image);

int disk_image_open(disk_image_handle *image);
int disk_image_close(disk_image_handle *image);

// 0, a drive DOS error code (from the error bytes; 66 out of range, 74 no
// image), or -1 on a host failure. The buffer is filled also when an
// error-byte code is returned.
int disk_image_get_sector(disk_image_handle *image, uint8_t *buffer, int track, int sector);
int disk_image_put_sector(disk_image_handle *image, const uint8_t *buffer, int track, int sector);
// A D64 sector written whole again is good: its error byte (in the file as
// well) says so from then on. 0 also where the image has no error bytes.
int disk_image_clear_error(disk_image_handle *image, int track, int sector);
int disk_image_check_sector(const disk_image_handle *image, int track, int sector);
int disk_image_sectors_on_track(int type, int track);
int disk_image_zone_1541(int index);
int disk_image_zone_1571(int index);
// The DOS error code a D64 error byte stands for (0 for "no error").
int disk_image_error_code(uint8_t error_byte);

void disk_image_log_attached(const disk_image_handle *image, log_id log, int unit,
                             const char *type_name);
void disk_image_log_detached(const disk_image_handle *image, log_id log, int unit,
                             const char *type_name);

void disk_image_open_logs(void);
int disk_image_register_resources(void);
int disk_image_register_options(void);

// Probe (diskimage_probe.cpp): 0 and type, tracks (and error bytes) set
// when a format was recognised, else -1. The single probes give 1 or 0.
int disk_image_probe(disk_image_handle *image);
// 1 when the named file opens as a disk image, else 0; nothing is logged,
// for callers that try a file as one kind after another.
int disk_image_probe_file(const char *name);
int disk_image_probe_d64(disk_image_handle *image);
int disk_image_probe_d67(disk_image_handle *image);
int disk_image_probe_d71(disk_image_handle *image);
int disk_image_probe_d81(disk_image_handle *image);
int disk_image_probe_d80(disk_image_handle *image);
int disk_image_probe_d82(disk_image_handle *image);
int disk_image_probe_g64(disk_image_handle *image);
int disk_image_probe_zdi(disk_image_handle *image);

// Blank images; 0 or -1.
int image_create_empty(const char *name, int type);
int disk_image_create(const char *name, int type);
int disk_image_create_g64(FILE *fd);

// G64 access (diskimage_g64.cpp); 0 or -1.
constexpr int G64_MIN_TRACK_LENGTH = 5000;
int disk_image_load_gcr(disk_image_handle *image);
// One track record into a GCR_MAX_TRACK_SIZE buffer.
int disk_image_read_gcr_track(disk_image_handle *image, int track, uint8_t *buffer, int *length);
// zone_maps is the zone-map area of a gcr_track_store (or none); data is a
// GCR_MAX_TRACK_SIZE buffer whose bytes past length are zeroed.
int disk_image_put_gcr_track(disk_image_handle *image, int track, int length,
                             const uint8_t *zone_maps, uint8_t *data);
int disk_image_gcr_read_sector(disk_image_handle *image, uint8_t *buffer, int track, int sector);
int disk_image_gcr_write_sector(disk_image_handle *image, const uint8_t *buffer, int track,
                                int sector);
