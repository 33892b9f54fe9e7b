// drive_snapshot.h - the true drives in snapshots: the "DRIVE" module with
// both units and their disks' rotation, then per enabled unit the processor
// and its chips, then the disks (as sectors or as the whole GCR disk) and
// the ROMs when asked for; the virtual drive's image modules with them.
// A restored head position, speed zone, drive type or track length out of
// range refuses the snapshot (-1) with a line on the log "DriveSnapshot".
#pragma once

struct snapshot_file;

int drive_write_snapshot(snapshot_file *snapshot, int save_disks, int save_roms);
int drive_read_snapshot(snapshot_file *snapshot);
int drive_snapshot_write_image(snapshot_file *snapshot, int unit);
int drive_snapshot_read_image(snapshot_file *snapshot, int unit);
int drive_snapshot_write_gcr_image(snapshot_file *snapshot, int unit);
int drive_snapshot_read_gcr_image(snapshot_file *snapshot, int unit);
int drive_snapshot_write_rom(snapshot_file *snapshot, int unit);
int drive_snapshot_read_rom(snapshot_file *snapshot, int unit);
