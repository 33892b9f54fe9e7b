// vdrive_iec.h - the virtual drive on the bus: its five channel operations.
//
// The serial bus (or the IEEE-488 device layer) talks to a virtual drive
// through open, close, read, write and flush of a channel (the secondary
// address 0-15). OPEN decides what a name means: "$" the directory (as the
// BASIC listing on channel 0, as the raw blocks on the others), "#" a
// direct-access buffer, any other name a sequential file to read or write
// (",P", ",S", ",U", ",R", ",W" options; "@:" replaces a file), and on
// channel 15 a DOS command (vdrive_command.h). Files are carried block by
// block through the image; a written file gets its directory entry only
// when it is closed. Results are Kernal status values: 0, 64 at the end of
// the data (the byte is then 199), 2 on a failure whose DOS error is on
// channel 15, 128 for a missing name.
// The same module writes and reads the "VDRIVEIMAGE%i" snapshot modules.
// Not modelled: relative files (OPEN with ",L" answers 64, FILE TYPE
// MISMATCH); the DOS's interleave (blocks follow each other on a track).
// References: the 1541 user's guide (file types, OPEN names, direct
// access); the D64 format notes (block links).
#pragma once

#include <cstdint>

struct vdrive_unit;
struct snapshot_file;

// Kernal status values the operations answer.
constexpr int VDRIVE_STATUS_OK = 0, VDRIVE_STATUS_ERROR = 2, VDRIVE_STATUS_EOF = 64,
              VDRIVE_STATUS_NO_NAME = 128;
// The byte delivered with VDRIVE_STATUS_EOF.
constexpr uint8_t VDRIVE_END_OF_DATA_BYTE = 199;

// Puts the unit's virtual drive on the bus under the device name; the
// serial layer's result (0, or 1 for a unit above 15).
int vdrive_iec_attach(unsigned int unit, const char *name);

int vdrive_channel_open(vdrive_unit *vdrive, const char *name, int length,
                        unsigned int secondary);
int vdrive_channel_close(vdrive_unit *vdrive, unsigned int secondary);
int vdrive_channel_read(vdrive_unit *vdrive, uint8_t *byte, unsigned int secondary);
int vdrive_channel_write(vdrive_unit *vdrive, uint8_t byte, unsigned int secondary);
// On channel 15: runs the command collected since the last one.
void vdrive_channel_flush(vdrive_unit *vdrive, unsigned int secondary);

// The units 8-11 whose modules are written and read: units[i] is the
// record of unit first_unit + i (or none).
constexpr int VDRIVE_SNAPSHOT_UNITS = 4;
// One empty module per unit with an image; 0, or -1 when a module cannot
// be created.
int vdrive_snapshot_write_images(vdrive_unit *const *units, snapshot_file *snapshot,
                                 int first_unit);
// Finds the modules in unit order up to the first missing one; 0.
int vdrive_snapshot_read_images(vdrive_unit *const *units, snapshot_file *snapshot,
                                int first_unit);
