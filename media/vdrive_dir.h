// vdrive_dir.h - the directory of the virtual drive.
//
// A Commodore directory is a chain of blocks of eight 32-byte entries on
// the header track. This module parses file names with their ",P,W"
// style options, matches names against patterns with "*" and "?", walks
// the chain, finds an empty entry (adding a directory block when the chain
// is full), scratches files, and renders the directory as the BASIC
// program that loading "$" gives.
// A chain that points back into itself (a damaged or crafted disk) ends
// the walk at the first block met twice, as if the chain ended there.
// References: the 1541 user's guide (directory format, pattern matching).
#pragma once

#include <cstdint>

struct vdrive_unit;
struct vdrive_channel;

enum vdrive_file_type : int {
    CBMDOS_FT_DEL = 0, CBMDOS_FT_SEQ = 1, CBMDOS_FT_PRG = 2, CBMDOS_FT_USR = 3,
    CBMDOS_FT_REL = 4, CBMDOS_FT_CBM = 5, CBMDOS_FT_DJJ = 6, CBMDOS_FT_FAB = 7,
};
constexpr uint8_t CBMDOS_FT_LOCKED = 0x40, CBMDOS_FT_CLOSED = 0x80;

// Entry offsets within a 32-byte directory entry.
enum vdrive_dir_entry_field : int {
    SLOT_TYPE_OFFSET = 2, SLOT_FIRST_TRACK = 3, SLOT_FIRST_SECTOR = 4, SLOT_NAME_OFFSET = 5,
    SLOT_SIDE_TRACK = 21, SLOT_SIDE_SECTOR = 22, SLOT_RECORD_LENGTH = 23,
    SLOT_NR_BLOCKS = 30,
};
constexpr int SLOT_NAME_LENGTH = 16;
constexpr int VDRIVE_DIR_ENTRY_SIZE = 32;

// 0, or 2 for a name the drive refuses. *name is a new string.
int vdrive_parse_name(const char *name, int length, int *readmode, char **parsed_name,
                      int *parsed_length, int *type, int *record_length);
int vdrive_dir_name_match(const uint8_t *entry, const uint8_t *pattern, int length, int type);

void vdrive_dir_find_first_slot(vdrive_unit *vdrive, const uint8_t *pattern, int length,
                                int type);
// A copy of the next matching entry, or none; dir_index tells where it lies.
const uint8_t *vdrive_dir_find_next_slot(vdrive_unit *vdrive);
void vdrive_dir_remove_slot(vdrive_unit *vdrive, const uint8_t *entry);
void vdrive_dir_create_slot(vdrive_channel *channel, const char *name, int length, int type);
// The listing into a VDRIVE_DIR_LISTING_SIZE buffer; its length or -1.
int vdrive_dir_create_directory(vdrive_unit *vdrive, const char *pattern, int length,
                                int type, uint8_t *buffer);
