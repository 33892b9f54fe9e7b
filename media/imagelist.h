// imagelist.h - image listings: the directory of a disk or tape image file.
//
// A listing is read from the file alone, without attaching it: a disk image
// through a short-lived internal virtual-drive unit (its header block, BAM
// free count and directory chain), a tape image through a stand-alone tape
// handle (its name and every file a search finds without wrapping). It is
// rendered as the BASIC directory listing would show it (mode 0, PETSCII)
// or as host text (mode 1), for the file dialog's preview, and autostart
// takes the name of the n-th program from it.
// A directory chain that runs into a block it has already visited, or a
// block that cannot be read, gives no listing: a crafted image can neither
// hang the host nor pass off half a directory as the whole one.
// A unit's listing can also be read over the serial bus, from what its
// device sends for "$" (imagelist_bus.cpp).
// References: the 1541 user's guide (directory entries, file types); the
// T64 and TAP format notes.
#pragma once

#include <cstdint>

enum image_listing_kind : int {
    IMAGE_LISTING_ANY = 0, // a disk listing, else a tape listing
    IMAGE_LISTING_DISK = 1,
    IMAGE_LISTING_TAPE = 2,
};

enum image_listing_mode : int {
    IMAGE_LISTING_MACHINE_TEXT = 0, // PETSCII, as the machine shows it
    IMAGE_LISTING_HOST_TEXT = 1,    // converted to host characters
};

constexpr int IMAGE_LISTING_NAME_LENGTH = 16;
constexpr int IMAGE_LISTING_ID_LENGTH = 5;

struct image_listing_entry {
    uint8_t name[IMAGE_LISTING_NAME_LENGTH + 1]; // as stored, $A0 padding kept
    char type[7];                                // splat mark, type name, lock mark
    int size;                                    // blocks
    image_listing_entry *prev, *next;
};

struct image_listing {
    uint8_t name[IMAGE_LISTING_NAME_LENGTH + 1];
    uint8_t id[IMAGE_LISTING_ID_LENGTH + 2]; // disk id and DOS type; empty for tapes
    int blocks_free;                         // -1: no such count (tapes)
    image_listing_entry *file_list;          // the first entry, or none
};

image_listing *image_listing_new(void);
void image_listing_free(image_listing *listing);

// Unit 0 (none) or 8-11; any other unit, an unreadable image or a broken
// directory chain gives none.
image_listing *image_listing_from_disk(const char *path, int unit);
image_listing *image_listing_from_tape(const char *path);
// The directory the serial device of the unit sends for "$"; none when
// no device answers on the unit.
image_listing *image_listing_from_bus(unsigned int unit);

// A new text (heap_free) ending in "\n"; mode as image_listing_mode.
char *image_listing_render(const image_listing *listing, int mode);

// The rendered listing of the kind (image_listing_kind), or none.
char *image_listing_text(int kind, const char *path, int unit, int mode);
// A new copy of the name field of the n-th entry (1 the first): 16 bytes as
// stored; none for n below 1, a shorter list, no listing, or a kind other
// than disk or tape.
char *image_listing_file_name(int kind, const char *path, int unit, int n);
// The position (1 the first, as in the listing) of the file that the drive
// opens for a LOAD of name (PETSCII, length bytes, as the Kernal sends it)
// from the disk image; 0 when it opens none.
int image_listing_find_disk_file(const char *path, const char *name, int length);
