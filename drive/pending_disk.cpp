// pending_disk.cpp - placeholders for the disk rotation, the image
// attachment and the head while they are being built; each goes when its
// module has it.
#include "drive/drive.h"
#include "drive/drive_snapshot.h"
#include "drive/driveimage.h"
#include "drive/rotation.h"

int drive_write_snapshot(snapshot_file *, int, int) { return 0; }
int drive_read_snapshot(snapshot_file *) { return 0; }
int drive_snapshot_write_image(snapshot_file *, int) { return 0; }
int drive_snapshot_read_image(snapshot_file *, int) { return 0; }
int drive_snapshot_write_gcr_image(snapshot_file *, int) { return 0; }
int drive_snapshot_read_gcr_image(snapshot_file *, int) { return 0; }
int drive_snapshot_write_rom(snapshot_file *, int) { return 0; }
int drive_snapshot_read_rom(snapshot_file *, int) { return 0; }
