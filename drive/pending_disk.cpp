// pending_disk.cpp - placeholders for the disk rotation, the image
// attachment and the head while they are being built; each goes when its
// module has it.
#include "drive/drive.h"
#include "drive/drive_snapshot.h"
#include "drive/driveimage.h"
#include "drive/rotation.h"

log_id driveimage_log = LOG_DEFAULT;

int drive_image_insert(disk_image_handle *, unsigned) { return -1; }
int drive_image_remove(disk_image_handle *, unsigned) { return 0; }
int drive_image_type_fits(int, int) { return -1; }
void drive_init_track_sizes(int) {}
void drive_image_to_gcr(int) {}
void drive_gcr_write_back(int) {}
void drive_extend_image(int) {}
void drive_poke_disk_id(int, const uint8_t[2], int, int) {}
void drive_poke_last_sector(int, int, const uint8_t *) {}

int drive_write_snapshot(snapshot_file *, int, int) { return 0; }
int drive_read_snapshot(snapshot_file *) { return 0; }
int drive_snapshot_write_image(snapshot_file *, int) { return 0; }
int drive_snapshot_read_image(snapshot_file *, int) { return 0; }
int drive_snapshot_write_gcr_image(snapshot_file *, int) { return 0; }
int drive_snapshot_read_gcr_image(snapshot_file *, int) { return 0; }
int drive_snapshot_write_rom(snapshot_file *, int) { return 0; }
int drive_snapshot_read_rom(snapshot_file *, int) { return 0; }
