// vdrive_bam.h - the block availability map of the virtual drive.
//
// The BAM blocks of the attached image are held in the unit's 1280-byte
// bam buffer: 18/0 (1541, 2040); 18/0 and 53/0 (1571); 40/0-40/2 (1581);
// 39/0 with 38/0 and 38/3 (8050) and 38/6, 38/9 (8250). Each track has a
// free-block count and a bitmap, bit set = free. Allocation follows the
// DOS: a file's first block as close to the directory track as possible,
// each further block onward from the current track, sectors from 0 up and
// no interleave (the DOS's interleave only speeds up a real disk).
// Blocks the DOS cannot address are refused by every operation, so values
// a program passes through B-A and B-F never reach outside the buffer.
// Not here yet: the per-unit-number entries (re-reading a unit's BAM, the
// disk ID by unit number); they need the attach layer's unit table.
// References: the 1541, 1571, 1581 and 8050 user's guides (BAM layouts).
#pragma once

#include <cstdint>

struct vdrive_unit;

int vdrive_bam_read(vdrive_unit *vdrive);
int vdrive_bam_write(vdrive_unit *vdrive);

// 1 when the block changed state, 0 when it already was as asked or the
// block is not on a disk of the format.
int vdrive_bam_allocate_sector(int format, uint8_t *bam, int track, int sector);
int vdrive_bam_free_sector(int format, uint8_t *bam, int track, int sector);
// 1 when the block is marked free, 0 when used or not on the disk.
int vdrive_bam_is_sector_free(int format, const uint8_t *bam, int track, int sector);

int vdrive_bam_alloc_first_free_sector(vdrive_unit *vdrive, uint8_t *bam, int *track,
                                       int *sector);
int vdrive_bam_alloc_next_free_sector(vdrive_unit *vdrive, uint8_t *bam, int *track,
                                      int *sector);
// 0 or a drive DOS error code; on 65 and 66 the unit's error_track and
// error_sector name the block.
int vdrive_bam_allocate_chain(vdrive_unit *vdrive, int track, int sector);
int vdrive_bam_free_block_count(vdrive_unit *vdrive);
void vdrive_bam_clear_all(int format, uint8_t *bam);
// The disk name and ID are raw disk bytes (PETSCII); either may be none.
void vdrive_bam_create_empty(vdrive_unit *vdrive, const char *name, const char *id);
