// imagelist.cpp - reading and rendering image listings (see imagelist.h).
#include "media/imagelist.h"

#include <cstdio>
#include <cstring>

#include "core/charset.h"
#include "core/heap_string.h"
#include "media/diskimage.h"
#include "media/tape.h"
#include "media/vdrive.h"
#include "media/vdrive_bam.h"
#include "media/vdrive_dir.h"

namespace {

// Reads the directory of a disk or tape image into a linked list of entries and turns that list
// into text, a single name or a position. The disk and tape readers each open the image, fill a
// new listing through one shared append helper, and close the image before they return, so a
// listing holds copies only and the caller frees it. The text and file-name calls build a listing,
// use it and free it again. The search for a disk file builds no listing: it walks the drive's own
// slots and counts them, so that its number can serve as an index into the listing.
constexpr int DIR_ENTRIES_PER_BLOCK = 8;
// Eight slots of 32 bytes fill the 256-byte block exactly. The offsets below count from the start
// of a slot; in slot 0 the first two bytes are also the block's link to the next track and sector.
constexpr int DIR_ENTRY_SIZE = 32;
constexpr int DIR_ENTRY_TYPE = 2;
constexpr int DIR_ENTRY_NAME = 5;
constexpr int DIR_ENTRY_BLOCKS = 30;
constexpr uint8_t FILE_TYPE_CLOSED = 0x80;
constexpr uint8_t FILE_TYPE_LOCKED = 0x40;
constexpr uint8_t FILE_TYPE_MASK = 0x07;
constexpr uint8_t CBM_NAME_PADDING = 0xa0;
// A tape file's length in blocks as a 1541 would count them: 254 data
// bytes to a block.
constexpr int BLOCK_DATA_BYTES = 254;
// A starting size only: each append passes the capacity by pointer and takes back the buffer's
// address, which may have changed.
constexpr size_t RENDER_START_SIZE = 4096;

// The DOS's own type names, by the low three bits of the type byte.
constexpr const char *file_type_names[8] = {"DEL", "SEQ", "PRG", "USR",
                                            "REL", "CBM", "DJJ", "FAB"};

// The caller keeps the tail in last, null before the first entry, so appending needs no walk.
// Zeroed memory leaves next null and the name and type ended by a zero byte.
image_listing_entry *listing_append_entry(image_listing *listing, image_listing_entry **last)
{
    auto *entry = static_cast<image_listing_entry *>(
        heap_alloc_zeroed(1, sizeof(image_listing_entry)));
    entry->prev = *last;
    if (*last != nullptr)
        (*last)->next = entry;
    else
        listing->file_list = entry;
    *last = entry;
    return entry;
}

// The blocks of one directory walk, a bit per track and sector: a chain
// that points back ends the walk instead of circling for ever.
struct visited_blocks {
    // 65536 bits, one for each pair of 8-bit track and sector. The memory must start zeroed, or
    // blocks would count as seen before they are read.
    uint8_t bits[256 * 256 / 8];

    // False when the block was marked before, true when this call marks it.
    bool mark(int track, int sector)
    {
        // Track 18, sector 1 gives key 18 * 256 + 1 = 4609, which is bit 1 of byte 576.
        int key = (track & 0xff) << 8 | (sector & 0xff);
        uint8_t bit = static_cast<uint8_t>(1 << (key & 7));
        if (bits[key >> 3] & bit)
            return false;
        bits[key >> 3] |= bit;
        return true;
    }
};

void listing_add_disk_entry(image_listing *listing, image_listing_entry **last,
                            const uint8_t *slot)
{
    uint8_t type = slot[DIR_ENTRY_TYPE];
    image_listing_entry *entry = listing_append_entry(listing, last);
    // The block count is stored low byte first: 0x2c, 0x01 gives 44 + 256 = 300.
    entry->size = slot[DIR_ENTRY_BLOCKS] | slot[DIR_ENTRY_BLOCKS + 1] << 8;
    // Copies 16 of the field's 17 bytes; the last stays zero from the allocation.
    memcpy(entry->name, slot + DIR_ENTRY_NAME, IMAGE_LISTING_NAME_LENGTH);
    // A type byte of 0x82 gives " PRG ", 0x02 gives "*PRG " and 0xc2 gives " PRG<". The mask keeps
    // the index within the eight names.
    snprintf(entry->type, sizeof entry->type, "%c%s%c", (type & FILE_TYPE_CLOSED) ? ' ' : '*',
             file_type_names[type & FILE_TYPE_MASK], (type & FILE_TYPE_LOCKED) ? '<' : ' ');
}

// 0 when the chain ended at a block whose link track is 0, -1 when it
// looped or a block could not be read.
int listing_read_directory(image_listing *listing, vdrive_unit *vdrive)
{
    auto *visited = static_cast<visited_blocks *>(heap_alloc_zeroed(1, sizeof(visited_blocks)));
    image_listing_entry *last = nullptr;
    // The result starts as a failure, and only a block with link track 0 turns it into success.
    int track = vdrive->dir_track, sector = vdrive->dir_sector, result = -1;
    uint8_t block[256];
    // A block is marked before it is read, so no block is read twice and the walk ends after at
    // most 65536 blocks.
    while (visited->mark(track, sector)
           && disk_image_get_sector(vdrive->image, block, track, sector) == 0) {
        for (int i = 0; i < DIR_ENTRIES_PER_BLOCK; i++) {
            const uint8_t *slot = block + DIR_ENTRY_SIZE * i;
            // A slot with type byte 0 is passed over. One with 0x80 is not zero and is listed as
            // DEL.
            if (slot[DIR_ENTRY_TYPE] != 0)
                listing_add_disk_entry(listing, &last, slot);
        }
        // Tested after the slots are added, as the last block of a chain holds entries too.
        if (block[0] == 0) {
            result = 0;
            break;
        }
        track = block[0];
        sector = block[1];
    }
    heap_free(visited);
    return result;
}

void text_append(uint8_t **text, size_t *used, size_t *capacity, const char *bytes, size_t count)
{
    *text = heap_buffer_append(*text, used, capacity, reinterpret_cast<const uint8_t *>(bytes),
                               count);
}

void text_append(uint8_t **text, size_t *used, size_t *capacity, const char *bytes)
{
    text_append(text, used, capacity, bytes, strlen(bytes));
}

// The bytes of a name field up to its zero byte, or up to its first
// padding byte as well when stop_at_padding is set.
size_t name_length(const uint8_t *name, bool stop_at_padding)
{
    size_t n = 0;
    // The length test comes first because a full field of 16 characters need not contain an end
    // mark.
    while (n < IMAGE_LISTING_NAME_LENGTH && name[n] != 0
           && !(stop_at_padding && name[n] == CBM_NAME_PADDING))
        n++;
    return n;
}

// IMAGE_LISTING_ANY is not handled here and gives none; image_listing_text tries the two readers
// itself.
image_listing *listing_read(int kind, const char *path, int unit)
{
    if (kind == IMAGE_LISTING_DISK)
        return image_listing_from_disk(path, unit);
    if (kind == IMAGE_LISTING_TAPE)
        return image_listing_from_tape(path);
    return nullptr;
}

} // namespace

image_listing *image_listing_new(void)
{
    auto *listing = static_cast<image_listing *>(heap_alloc_zeroed(1, sizeof(image_listing)));
    // Zero would be a real count and would print as "0 BLOCKS FREE."; -1 makes the renderer leave
    // the line out.
    listing->blocks_free = -1;
    return listing;
}

void image_listing_free(image_listing *listing)
{
    if (listing == nullptr)
        return;
    image_listing_entry *entry = listing->file_list;
    while (entry != nullptr) {
        // The link is fetched before the entry that holds it is freed.
        image_listing_entry *next = entry->next;
        heap_free(entry);
        entry = next;
    }
    heap_free(listing);
}

image_listing *image_listing_from_disk(const char *path, int unit)
{
    if (path == nullptr || (unit != 0 && (unit < 8 || unit > 11)))
        return nullptr;
    // Always a unit of its own: the attach layer's record of unit 8-11
    // would hold the attached disk, not the file asked for, and re-reading
    // its BAM here would disturb the drive the machine is using.
    vdrive_unit *vdrive = vdrive_internal_open_image(path, VDRIVE_INTERNAL_UNIT, 1);
    if (vdrive == nullptr)
        return nullptr;
    image_listing *listing = nullptr;
    // The name, the ID and the free count come from the BAM, so it has to be read before the
    // listing is filled.
    if (vdrive->image != nullptr && vdrive_bam_read(vdrive) == 0) {
        listing = image_listing_new();
        memcpy(listing->name, vdrive->bam + vdrive->bam_name, IMAGE_LISTING_NAME_LENGTH);
        memcpy(listing->id, vdrive->bam + vdrive->bam_id, IMAGE_LISTING_ID_LENGTH);
        listing->blocks_free = vdrive_bam_free_block_count(vdrive);
        // Entries gathered before the chain broke are freed with the listing.
        if (listing_read_directory(listing, vdrive) < 0) {
            image_listing_free(listing);
            listing = nullptr;
        }
    }
    // Reached on success and failure alike, once the unit is open.
    vdrive_internal_close_image(vdrive);
    return listing;
}

image_listing *image_listing_from_tape(const char *path)
{
    tape_handle *tape = tape_open_standalone(path, 1);
    if (tape == nullptr)
        return nullptr;
    image_listing *listing = image_listing_new();
    tape_get_header(tape, listing->name);
    listing->name[IMAGE_LISTING_NAME_LENGTH] = 0;
    image_listing_entry *last = nullptr;
    // Each pass moves to the next file, so skipping a record with continue still makes progress.
    while (tape_seek_to_next_file(tape, 0) == 0) {
        const tape_file_entry *file = tape_current_file(tape);
        if (file == nullptr || file->type == 0)
            continue;
        image_listing_entry *entry = listing_append_entry(listing, &last);
        memcpy(entry->name, file->name, IMAGE_LISTING_NAME_LENGTH);
        strcpy(entry->type, " PRG ");
        // The length wraps at 64 KB as the tape layer measures it, so a
        // broken end address never gives a negative size.
        auto length = static_cast<uint16_t>(file->end_address - file->start_address);
        // The added block covers the partly filled last one: 0x0801 to 0x1000 is 2047 bytes, 2047
        // / 254 = 8, so 9 blocks. An empty file counts as 1.
        entry->size = length / BLOCK_DATA_BYTES + 1;
    }
    tape_close_standalone(tape);
    return listing;
}

char *image_listing_render(const image_listing *listing, int mode)
{
    if (listing == nullptr)
        return nullptr;
    size_t used = 0, capacity = RENDER_START_SIZE;
    auto *text = static_cast<uint8_t *>(heap_alloc(capacity));
    text_append(&text, &used, &capacity, "0 \"");
    // The disk name keeps its padding, so the closing quote stands after the full field; file
    // names below are cut at the padding.
    text_append(&text, &used, &capacity, reinterpret_cast<const char *>(listing->name),
                name_length(listing->name, false));
    text_append(&text, &used, &capacity, "\" ");
    text_append(&text, &used, &capacity, reinterpret_cast<const char *>(listing->id),
                strnlen(reinterpret_cast<const char *>(listing->id), IMAGE_LISTING_ID_LENGTH));
    // Mode 1 is converted from PETSCII below, which swaps the case.
    if (listing->file_list == nullptr)
        text_append(&text, &used, &capacity, mode == 0 ? "\n(EMPTY IMAGE.)" : "\n(eMPTY IMAGE.)");
    for (const image_listing_entry *e = listing->file_list; e != nullptr; e = e->next) {
        size_t length = name_length(e->name, true);
        char line[32];
        // The count is left-aligned in five columns, so the opening quotes line up for counts up
        // to 99999.
        snprintf(line, sizeof line, "\n%-5d \"", e->size);
        text_append(&text, &used, &capacity, line);
        text_append(&text, &used, &capacity, reinterpret_cast<const char *>(e->name), length);
        text_append(&text, &used, &capacity, "\" ");
        // Fills up behind the closing quote so that the types line up: a name of 5 characters gets
        // 11 spaces. The length is at most 16, so the count cannot go below zero.
        text_append(&text, &used, &capacity, "                ",
                    IMAGE_LISTING_NAME_LENGTH - length);
        text_append(&text, &used, &capacity, e->type);
    }
    if (listing->blocks_free >= 0) {
        char line[40];
        snprintf(line, sizeof line, mode == 0 ? "\n%d BLOCKS FREE." : "\n%d blocks free.",
                 listing->blocks_free);
        text_append(&text, &used, &capacity, line);
    }
    text_append(&text, &used, &capacity, "\n", 2); // with the zero byte
    char *result = reinterpret_cast<char *>(text);
    // Converts the whole text in place, and needs the zero byte appended just above to find its
    // end.
    if (mode == IMAGE_LISTING_HOST_TEXT)
        petscii_convert_string(result, PETSCII_TO_ASCII);
    return result;
}

char *image_listing_text(int kind, const char *path, int unit, int mode)
{
    image_listing *listing = nullptr;
    if (kind == IMAGE_LISTING_ANY) {
        listing = image_listing_from_disk(path, unit);
        if (listing == nullptr)
            listing = image_listing_from_tape(path);
    } else {
        listing = listing_read(kind, path, unit);
    }
    // A failed read needs no branch: rendering no listing gives no text, and freeing none does
    // nothing.
    char *text = image_listing_render(listing, mode);
    image_listing_free(listing);
    return text;
}

char *image_listing_file_name(int kind, const char *path, int unit, int n)
{
    if (n < 1)
        return nullptr;
    image_listing *listing = listing_read(kind, path, unit);
    if (listing == nullptr)
        return nullptr;
    const image_listing_entry *entry = listing->file_list;
    // Stops at the n-th entry or at the list's end; n = 1 leaves the first entry in place.
    for (int i = 1; entry != nullptr && i < n; i++)
        entry = entry->next;
    char *name = nullptr;
    if (entry != nullptr) {
        // One byte more than the field and zero-filled, so a full 16-byte name still ends as a
        // string. The copy outlives the listing freed below.
        name = static_cast<char *>(heap_alloc_zeroed(1, IMAGE_LISTING_NAME_LENGTH + 1));
        memcpy(name, entry->name, IMAGE_LISTING_NAME_LENGTH);
    }
    image_listing_free(listing);
    return name;
}

int image_listing_find_disk_file(const char *path, const char *name, int length)
{
    // "$" asks for the directory and "#" for a buffer, so neither names a file.
    if (path == nullptr || name == nullptr || length <= 0 || name[0] == '$' || name[0] == '#')
        return 0;
    int readmode = 0, parsed_length = 0, type = 0, record_length = 0;
    char *parsed = nullptr;
    if (vdrive_parse_name(name, length, &readmode, &parsed, &parsed_length, &type,
                          &record_length)
        != 0)
        return 0;
    // A longer name is cut to what a slot can hold before it is compared.
    parsed_length = parsed_length < SLOT_NAME_LENGTH ? parsed_length : SLOT_NAME_LENGTH;
    int found = 0;
    vdrive_unit *vdrive = vdrive_internal_open_image(path, VDRIVE_INTERNAL_UNIT, 1);
    if (vdrive != nullptr && vdrive->image != nullptr && vdrive_bam_read(vdrive) == 0) {
        // Every entry the listing shows counts for the position; the drive
        // opens the first one that matches and is no deleted file.
        const uint8_t every[] = {'*'};
        // The pattern "*" of length 1 matches any name, so the walk yields the slots in directory
        // order and the real comparison is made below.
        vdrive_dir_find_first_slot(vdrive, every, 1, 0);
        int position = 0;
        while (const uint8_t *entry = vdrive_dir_find_next_slot(vdrive)) {
            // Counted before the tests, so entries that do not match still take up a place: a DEL
            // entry followed by the wanted program gives 2.
            position++;
            if ((entry[SLOT_TYPE_OFFSET] & 7) != CBMDOS_FT_DEL
                && vdrive_dir_name_match(entry, reinterpret_cast<const uint8_t *>(parsed),
                                         parsed_length, 0)) {
                found = position;
                break;
            }
        }
    }
    // A unit that opened but has no image or no readable BAM is closed here as well.
    if (vdrive != nullptr)
        vdrive_internal_close_image(vdrive);
    heap_free(parsed);
    return found;
}
