// vdrive_rel.h - relative files of the virtual drive, read only.
//
// Opening a relative file loads its side sectors (up to six blocks, each
// listing 120 data blocks) into the unit, one relative file per unit at a
// time; the P command then copies one record, from a position within it,
// into the channel, which delivers exactly the rest of that record.
// On a 1581 disk the file's super side sector leads to its first group of
// six side sectors, and the records those list are read.
// The record length is the one in side sector 0: the one an OPEN names is
// only logged. A side-sector chain that loops or leaves the disk ends where
// it does; a record length of 0 or above 254 never positions.
// Not modelled: creating relative files, adding records and writing them
// (a P past the listed blocks answers 70, a write to the channel 64); the
// groups after the first of a 1581 file (its records past 720 blocks
// answer 70 as well).
// References: the 1541 and 1581 user's guides (relative files); the D64
// and D81 format notes.
#pragma once

#include <cstdint>

struct vdrive_unit;

constexpr int VDRIVE_SIDE_SECTORS = 6;

// Opens the channel on the file of the directory entry (none: a new file,
// of which nothing is written); 0. Side sectors that do not read are logged.
int vdrive_rel_open(vdrive_unit *vdrive, unsigned int secondary, int record_length,
                    const uint8_t *entry);
// The P command's result: 0, 66 (no such position, a block that does not
// read, no valid record length) or 70 (a record past the file's blocks).
int vdrive_rel_position(vdrive_unit *vdrive, unsigned int secondary, int record_low,
                        int record_high, int position);
