// driveimage.h - a unit's GCR disk filled from an attached image, and the
// changed tracks written back into it.
//
// A G64 is moved whole; a sector image (D64, ZDI, D67, D71) is encoded
// sector by sector, with the image's error bytes turned into damaged GCR,
// and decoded sector by sector on write-back. Writing beyond a 35-track D64
// or ZDI can grow it to 40 tracks by the unit's extension policy. Images
// of the other kinds (D80, D81, D82) are the drive families' to attach.
#pragma once

#include <cstdint>

#include "core/log.h"

struct disk_image_handle;
struct gcr_track_store;

extern log_id driveimage_log; // "DriveImage"

// Opens "DriveImage"; the drives' start-up calls it first.
void drive_image_open_log(void);

int drive_image_insert(disk_image_handle *image, unsigned unit_number); // 8 or 9
int drive_image_remove(disk_image_handle *image, unsigned unit_number);
int drive_image_type_fits(int image_type, int unit); // 0 fits, else -1
// Start-up, once the unit's store is allocated: every track blank (zero
// bytes, zone 0, 6250 bytes long), then tracks 1-42 sized by their 1541 zones.
void drive_init_track_sizes(int unit);
// The same on a store known to be blank (freshly allocated, all zero):
// only the track lengths and speed zones are written.
void drive_set_default_track_sizes(gcr_track_store *gcr);
void drive_image_to_gcr(int unit);
void drive_gcr_write_back(int unit);
void drive_extend_image(int unit);
void drive_poke_disk_id(int unit, const uint8_t id[2], int track, int sector);
void drive_poke_last_sector(int unit, int track, const uint8_t *data);
