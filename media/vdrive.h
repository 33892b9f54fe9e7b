// vdrive.h - the virtual drive: a drive DOS answered from a disk image.
//
// The Kernal's serial-bus routines are trapped and their OPEN, CLOSE and
// byte transfers reach a vdrive_unit, which reads and writes the image's
// blocks through the disk image layer; no drive hardware runs. This module
// holds the unit and channel records, the DOS families (1541, 1571, 1581,
// 8050, 8250, 2040) with their header, directory and BAM positions, the
// attaching and detaching of images, the last block a channel read, and
// the short-lived internal units that list and format image files.
// The BAM lives in vdrive_bam.h, the directory in vdrive_dir.h, the five
// bus operations in vdrive_iec.h and channel 15 in vdrive_command.h.
// A file still open for writing is finished on the image (its last block,
// directory entry and BAM written) before a reset, an attach or a detach
// takes the image away, so a program's SAVE is never dropped half-done.
// A file that cannot be written whole (72 DISK FULL, or the image file
// refusing a block) is taken out again with its blocks, and a file written
// with "@" takes the old one's place only once it is complete.
// Each unit keeps its own pending DOS error: an unread error on one unit
// never hides the status of another.
// Relative files are read only (vdrive_rel.h).
// References: the 1541, 1571, 1581 and 8050/8250 user's guides; the D64,
// D71, D81 and D80/D82 format notes.
#pragma once

#include <cstdint>

#include "core/log.h"
#include "media/diskimage.h"

enum vdrive_format : int {
    VDRIVE_FORMAT_1541 = 0,
    VDRIVE_FORMAT_1571 = 1,
    VDRIVE_FORMAT_1581 = 2,
    VDRIVE_FORMAT_8050 = 3,
    VDRIVE_FORMAT_8250 = 4,
    VDRIVE_FORMAT_2040 = 5,
};

enum vdrive_buffer_mode : int {
    BUFFER_NOT_IN_USE = 0,
    BUFFER_DIRECTORY_READ = 1,
    BUFFER_SEQUENTIAL = 2,
    BUFFER_MEMORY_BUFFER = 3,
    BUFFER_RELATIVE = 4,
    BUFFER_COMMAND_CHANNEL = 5,
};

constexpr int VDRIVE_BAM_SIZE = 1280;       // up to five BAM blocks (8250)
constexpr int VDRIVE_CHANNELS = 16;         // one per secondary address
constexpr int VDRIVE_COMMAND_CHANNEL = 15;
constexpr int VDRIVE_DIR_LISTING_SIZE = 10240;
constexpr int VDRIVE_INTERNAL_UNIT = 100;

struct vdrive_channel {
    int mode;         // vdrive_buffer_mode
    int readmode;     // 0 reading, 1 writing (command channel: collecting)
    uint8_t *buffer;  // heap block: 256 bytes, 10240 for a listing
    uint8_t *slot;    // heap copy of the open file's directory entry, or none
    int bufptr;
    int track, sector;
    int length;
    unsigned int record;
    int replace;      // writing with "@": the old file goes when this one is closed
    int failed;       // writing: a block could not be written, the file is given up
};

struct vdrive_unit {
    disk_image_handle *image;
    int format;  // vdrive_format
    int unit;
    int bam_track, bam_sector;
    int bam_name;  // disk name offset in the header block
    int bam_id;    // disk ID offset in the header block
    int dir_track, dir_sector;
    int tracks;
    uint8_t bam[VDRIVE_BAM_SIZE];
    vdrive_channel channels[VDRIVE_CHANNELS];

    // Directory search state (vdrive_dir.h).
    uint8_t dir_buffer[256];
    int dir_index;              // entry 0-7 of dir_buffer, -1 before the first
    uint8_t find_pattern[256];
    int find_length;            // -1: looking for an empty entry
    int find_type;              // 0: any
    int dir_cur_track, dir_cur_sector;
    // Blocks of the directory chain met in the current search, bit per
    // track/sector: a chain that points back into itself ends the search
    // instead of walking for ever.
    uint8_t dir_visited[256 * 256 / 8];

    // The status on channel 15 until status 0 is set: code, track, sector
    // and the first number shown (the code, or the count of scratched
    // files).
    int last_error, last_error_track, last_error_sector, last_error_number;
    int deleted_files;          // by the last scratch command
    uint8_t mem_buffer[256];    // memory-read answer
    int mem_length;
    uint8_t *side_sector;       // 6 x 256 bytes while a relative file is open

    // The block where the last chain walk of vdrive_bam_allocate_chain
    // stopped with an error, for the command channel's status line.
    int error_track, error_sector;
};

// The module's logs, opened by vdrive_open_logs.
struct vdrive_log_set {
    log_id vdrive, iec, command, rel, internal, dir, snapshot;
};
extern vdrive_log_set vdrive_log;

void vdrive_open_logs(void);

int vdrive_device_setup(vdrive_unit *vdrive, int unit);
int vdrive_attach_image(disk_image_handle *image, int unit, vdrive_unit *vdrive);
void vdrive_detach_image(disk_image_handle *image, int unit, vdrive_unit *vdrive);
void vdrive_set_disk_geometry(vdrive_unit *vdrive);
int vdrive_max_sectors(int format, int track);
// 1 when the family's DOS can address the block, else 0 (never logs).
int vdrive_block_on_disk(int format, int track, int sector);
// Closes every channel but the free ones and the command channel; files
// open for writing are finished on the image.
void vdrive_close_all_channels(vdrive_unit *vdrive);
void vdrive_release(vdrive_unit *vdrive);

// Units 8-11 give the attach layer's own record (the file name is not
// used); any other number opens the file into a new unit 100. None when the
// file does not open as a disk image.
vdrive_unit *vdrive_internal_open_image(const char *name, int unit, int read_only);
// Takes an internal unit down with its image; 0, or -1 when closing the
// image fails. Records of units 8-11 are left alone.
int vdrive_internal_close_image(vdrive_unit *vdrive);
// Creates a blank image file of the type and formats it with the N
// command; format_text is "name,id" (none: a blank name). 0 or -1.
int vdrive_format_image_file(const char *name, const char *format_text, int type);

// One record for the whole program: the last block a channel read.
void vdrive_set_last_read(int track, int sector, const uint8_t *buffer);
void vdrive_get_last_read(int *track, int *sector, const uint8_t **buffer);
