// vdrive_dir.cpp - directory chain, name patterns, scratch and "$" listing.
#include "media/vdrive_dir.h"

#include <algorithm>
#include <cstring>

#include "core/heap_string.h"
#include "media/vdrive.h"
#include "media/vdrive_bam.h"

namespace {

// The entry find_next_slot hands out: one copy for the whole program.
uint8_t found_entry[VDRIVE_DIR_ENTRY_SIZE];

constexpr int LISTING_LIMIT = 10175;
// Indexed by the low three bits of an entry's type byte, so 0x82 gives "PRG".
const char *const type_names[8] = {"DEL", "SEQ", "PRG", "USR", "REL", "CBM", "DJJ", "FAB"};

bool visited(const vdrive_unit *vdrive, int track, int sector)
{
    // One bit per block: track 18, sector 1 is bit 4609, which is bit 1 of byte 576. The index is
    // not checked here, so a link read from the disk must pass vdrive_block_on_disk first.
    int bit = track * 256 + sector;
    return (vdrive->dir_visited[bit / 8] & (1 << (bit & 7))) != 0;
}

void mark_visited(vdrive_unit *vdrive, int track, int sector)
{
    int bit = track * 256 + sector;
    vdrive->dir_visited[bit / 8] |= static_cast<uint8_t>(1 << (bit & 7));
}

bool read_block(vdrive_unit *vdrive, uint8_t *buffer, int track, int sector)
{
    return vdrive->image != nullptr && disk_image_get_sector(vdrive->image, buffer, track, sector) == 0;
}

// The result lives only until the next find on any unit. Changing it does not change the
// directory; that takes an edit of dir_buffer and a write of the block.
const uint8_t *hand_out(const uint8_t *entry)
{
    memcpy(found_entry, entry, VDRIVE_DIR_ENTRY_SIZE);
    return found_entry;
}

// The blocks a new directory block may take, tried in this order.
struct dir_candidates {
    int track, first;
};

// Returns how many candidates were filled in, 0 for an unknown format; out must have room for two.
int candidates_of(int format, dir_candidates *out)
{
    switch (format) {
    case VDRIVE_FORMAT_1541: case VDRIVE_FORMAT_2040: out[0] = {18, 1}; return 1;
    case VDRIVE_FORMAT_1571: out[0] = {18, 1}; out[1] = {53, 0}; return 2;
    case VDRIVE_FORMAT_1581: out[0] = {40, 3}; return 1;
    case VDRIVE_FORMAT_8050: case VDRIVE_FORMAT_8250: out[0] = {39, 1}; return 1;
    default: return 0;
    }
}

// The chain is full: link a new, empty directory block to the current one.
const uint8_t *add_directory_block(vdrive_unit *vdrive)
{
    dir_candidates candidates[2];
    int count = candidates_of(vdrive->format, candidates);
    if (count == 0) {
        log_write_error(vdrive_log.dir, "Unknown disk type %i.  Cannot find directory slot.",
                        vdrive->format);
        return nullptr;
    }
    for (int c = 0; c < count; c++) {
        int t = candidates[c].track;
        // Skips the 1571's track 53 when the unit has fewer tracks than that.
        if (t > vdrive->tracks)
            continue;
        int sectors = vdrive_max_sectors(vdrive->format, t);
        for (int s = candidates[c].first; s < sectors; s++) {
            if (!vdrive_bam_allocate_sector(vdrive->format, vdrive->bam, t, s))
                continue;
            // dir_buffer still holds the last block of the chain, because the search has just read
            // its end there. Its link bytes are set and written before the buffer is reused for
            // the new block.
            vdrive->dir_buffer[0] = static_cast<uint8_t>(t);
            vdrive->dir_buffer[1] = static_cast<uint8_t>(s);
            if (disk_image_put_sector(vdrive->image, vdrive->dir_buffer, vdrive->dir_cur_track,
                                      vdrive->dir_cur_sector) != 0) {
                // The old block could not be written, so the claimed sector is given back to the
                // BAM.
                vdrive_bam_free_sector(vdrive->format, vdrive->bam, t, s);
                return nullptr;
            }
            // Link track 0 ends the chain at the new block. Up to here only the old block has gone
            // to the image: the new block exists in dir_buffer alone. Slot 0 shares its first two
            // bytes with this link, so code that fills the slot must keep them.
            memset(vdrive->dir_buffer, 0, 256);
            vdrive->dir_buffer[1] = 0xFF;
            vdrive->dir_cur_track = t;
            vdrive->dir_cur_sector = s;
            mark_visited(vdrive, t, s);
            vdrive->dir_index = 0;
            return hand_out(vdrive->dir_buffer);
        }
    }
    return nullptr;
}

// Frees a block chain in the BAM; stops at its end, a block off the disk
// or one already free (which also ends a chain that loops).
void free_chain(vdrive_unit *vdrive, int track, int sector)
{
    uint8_t block[256];
    while (track != 0) {
        // The block is freed before it is read, so a chain that returns to an earlier block finds
        // it already free and stops.
        if (track > vdrive->tracks
            || !vdrive_bam_free_sector(vdrive->format, vdrive->bam, track, sector))
            return;
        if (!read_block(vdrive, block, track, sector))
            return;
        track = block[0];
        sector = block[1];
    }
}

// Counts up to the first 0xA0 padding byte; a name that fills the whole field has none and gives
// 16.
int name_length_of(const uint8_t *entry)
{
    const uint8_t *name = entry + SLOT_NAME_OFFSET;
    int n = 0;
    while (n < SLOT_NAME_LENGTH && name[n] != 0xA0)
        n++;
    return n;
}

uint8_t shown(uint8_t byte)
{
    return byte == 0xA0 ? ' ' : byte;
}

void put_line_start(uint8_t *line, int number)
{
    // The link only has to be non-zero, since BASIC rebuilds line links after a load and a zero
    // link would end the program. The line number follows low byte first: 664 is stored as 0x98,
    // 0x02.
    line[0] = 1;
    line[1] = 1;
    line[2] = static_cast<uint8_t>(number & 0xff);
    line[3] = static_cast<uint8_t>(number >> 8);
}

// One 32-byte BASIC line of a file entry.
void put_entry_line(uint8_t *line, const uint8_t *entry)
{
    int blocks = entry[SLOT_NR_BLOCKS] | entry[SLOT_NR_BLOCKS + 1] << 8;
    put_line_start(line, blocks);
    int at = 4;
    // BASIC prints the number without padding, so shorter numbers get more spaces to keep the
    // names in one column: 5 is followed by three, 120 by one. The fill loop at the end brings the
    // line back to 32 bytes either way.
    if (blocks < 100)
        line[at++] = ' ';
    if (blocks < 10)
        line[at++] = ' ';
    line[at++] = ' ';
    line[at++] = '"';
    int name_at = at;
    for (int i = 0; i < SLOT_NAME_LENGTH; i++)
        line[at++] = shown(entry[SLOT_NAME_OFFSET + i]);
    line[at++] = ' ';
    // The closing quote overwrites the first padding space, or the extra space just added when the
    // name has all 16 characters. The type column therefore stays in place.
    line[name_at + name_length_of(entry)] = '"';
    uint8_t type = entry[SLOT_TYPE_OFFSET];
    line[at++] = (type & CBMDOS_FT_CLOSED) ? ' ' : '*';
    memcpy(line + at, type_names[type & 7], 3);
    at += 3;
    line[at++] = (type & CBMDOS_FT_LOCKED) ? '<' : ' ';
    while (at <= 30)
        line[at++] = ' ';
    line[31] = 0;
}

} // namespace

// Returns 0 with a heap copy of the name that the caller owns, or 2 for a malformed string, with
// no name set. "0:DATA,S,W" gives "DATA", length 4, type SEQ and readmode 1. Options that are
// absent leave their outputs alone, so the caller sets the defaults first; a failure may come
// after some were changed.
int vdrive_parse_name(const char *name, int length, int *readmode, char **parsed_name,
                      int *parsed_length, int *type, int *record_length)
{
    if (name == nullptr || length <= 0)
        return 2;
    const char *end = name + length;
    const char *colon = static_cast<const char *>(memchr(name, ':', static_cast<size_t>(length)));
    const char *start = name;
    const char *comma = static_cast<const char *>(memchr(name, ',', static_cast<size_t>(length)));
    // The name starts after a colon if there is one. A "$" string without a colon has an empty
    // name, and only what follows its first comma is read, as options.
    if (colon != nullptr)
        start = colon + 1;
    else if (name[0] == '$')
        start = comma != nullptr ? comma : end;
    const char *p = start;
    while (p < end && *p != ',')
        p++;
    // Only the copy is cut to 255 bytes; p already stands at the end of the full name, so the
    // options are still found.
    int name_length = std::min(static_cast<int>(p - start), 255);
    const char *name_start = start;

    while (p < end) {
        p++; // the ","
        if (p >= end)
            return 2;
        // Only the first letter of an option counts and the rest is skipped up to the next comma,
        // so ",SEQ" works like ",S". Unknown letters are ignored.
        switch (*p) {
        case 'L':
            *type = CBMDOS_FT_REL;
            // The length is one raw byte, not digits: "L," followed by byte 0x40 means 64.
            if (p + 1 < end && p[1] == ',') {
                if (p + 2 >= end)
                    return 2;
                uint8_t length_byte = static_cast<uint8_t>(p[2]);
                if (length_byte >= 128)
                    return 2;
                *record_length = length_byte;
                p += 2; // the record length may itself be a ","
            }
            break;
        case 'P': *type = CBMDOS_FT_PRG; break;
        case 'S': *type = CBMDOS_FT_SEQ; break;
        case 'U': *type = CBMDOS_FT_USR; break;
        case 'R': *readmode = 0; break;
        case 'W': *readmode = 1; break;
        default: break;
        }
        p++;
        while (p < end && *p != ',')
            p++;
    }
    char *copy = static_cast<char *>(heap_alloc(static_cast<size_t>(name_length) + 1));
    memcpy(copy, name_start, static_cast<size_t>(name_length));
    copy[name_length] = '\0';
    *parsed_name = copy;
    *parsed_length = name_length;
    return 0;
}

// Length -1 looks for a free slot, one whose type byte is 0; otherwise free slots never match.
// "GA*" matches "GAME", but "GAM" does not, because the name must end where the pattern ends. "?"
// also accepts padding, so "GAME?" matches "GAME". Type 0 accepts every type.
int vdrive_dir_name_match(const uint8_t *entry, const uint8_t *pattern, int length, int type)
{
    if (length == -1)
        return entry[SLOT_TYPE_OFFSET] == 0;
    if (entry[SLOT_TYPE_OFFSET] == 0)
        return 0;
    const uint8_t *name = entry + SLOT_NAME_OFFSET;
    // Pattern characters beyond the 16 of a stored name are ignored.
    int n = std::min(length, SLOT_NAME_LENGTH);
    bool rest_matches = false;
    int i;
    for (i = 0; i < n; i++) {
        if (pattern[i] == '*') {
            rest_matches = true;
            break;
        }
        if (pattern[i] != '?' && pattern[i] != name[i])
            return 0;
    }
    if (!rest_matches && i < SLOT_NAME_LENGTH && name[i] != 0xA0)
        return 0;
    if (type != 0 && (entry[SLOT_TYPE_OFFSET] & 7) != type)
        return 0;
    return 1;
}

// Only prepares the search; vdrive_dir_find_next_slot delivers the matches. The state belongs to
// the unit, so starting a second search ends the first.
void vdrive_dir_find_first_slot(vdrive_unit *vdrive, const uint8_t *pattern, int length,
                                int type)
{
    int kept = std::clamp(length, 0, static_cast<int>(sizeof vdrive->find_pattern));
    if (pattern != nullptr && kept > 0)
        memmove(vdrive->find_pattern, pattern, static_cast<size_t>(kept));
    // Stored unclamped, because -1 must survive as the request for a free slot.
    vdrive->find_length = length;
    vdrive->find_type = type;
    // The next call increments before it looks, so this starts at entry 0.
    vdrive->dir_index = -1;
    memset(vdrive->dir_visited, 0, sizeof vdrive->dir_visited);
    vdrive->dir_cur_track = vdrive->dir_track;
    vdrive->dir_cur_sector = vdrive->dir_sector;
    mark_visited(vdrive, vdrive->dir_track, vdrive->dir_sector);
    // A directory that cannot be read holds nothing, not even room.
    if (!read_block(vdrive, vdrive->dir_buffer, vdrive->dir_track, vdrive->dir_sector))
        vdrive->dir_cur_track = 0;
}

// After a match, dir_buffer, dir_index and dir_cur_track/dir_cur_sector locate the slot on the
// disk, so a caller can change it in place and write the block back. A dir_cur_track of 0 marks a
// search that cannot go on.
const uint8_t *vdrive_dir_find_next_slot(vdrive_unit *vdrive)
{
    if (vdrive->dir_cur_track == 0)
        return nullptr;
    for (;;) {
        vdrive->dir_index++;
        // A block holds eight entries, 0 to 7; past the last one the link in its first two bytes
        // leads on.
        if (vdrive->dir_index > 7) {
            int t = vdrive->dir_buffer[0], s = vdrive->dir_buffer[1];
            if (t == 0)
                break;
            if (!vdrive_block_on_disk(vdrive->format, t, s) || visited(vdrive, t, s)) {
                log_write_warning(vdrive_log.dir, "Directory chain broken at track %d, sector %d.",
                                  t, s);
                vdrive->dir_cur_track = 0;
                return nullptr;
            }
            if (!read_block(vdrive, vdrive->dir_buffer, t, s)) {
                vdrive->dir_cur_track = 0;
                return nullptr;
            }
            vdrive->dir_cur_track = t;
            vdrive->dir_cur_sector = s;
            mark_visited(vdrive, t, s);
            vdrive->dir_index = 0;
        }
        const uint8_t *entry = vdrive->dir_buffer + VDRIVE_DIR_ENTRY_SIZE * vdrive->dir_index;
        if (vdrive_dir_name_match(entry, vdrive->find_pattern, vdrive->find_length,
                                  vdrive->find_type))
            return hand_out(entry);
    }
    // Only a search for a free slot may extend the directory.
    if (vdrive->find_length == -1)
        return add_directory_block(vdrive);
    return nullptr;
}

// Looks the entry up again to get its block into dir_buffer. This replaces the unit's current
// search, so a loop that removes several files must start its search anew after each.
void vdrive_dir_remove_slot(vdrive_unit *vdrive, const uint8_t *entry)
{
    uint8_t name[SLOT_NAME_LENGTH];
    int length = name_length_of(entry);
    // The entry may be the shared copy that the search below overwrites, so the name is saved
    // first.
    memcpy(name, entry + SLOT_NAME_OFFSET, SLOT_NAME_LENGTH);
    vdrive_dir_find_first_slot(vdrive, name, length, entry[SLOT_TYPE_OFFSET] & 7);
    const uint8_t *slot = vdrive_dir_find_next_slot(vdrive);
    if (slot == nullptr)
        return;
    // Side sectors form a chain of their own, and a first track of 0 means there is none.
    free_chain(vdrive, slot[SLOT_FIRST_TRACK], slot[SLOT_FIRST_SECTOR]);
    free_chain(vdrive, slot[SLOT_SIDE_TRACK], slot[SLOT_SIDE_SECTOR]);
    vdrive_bam_write(vdrive);
    // Type 0 alone makes the slot free; the name and the other fields stay until it is reused.
    vdrive->dir_buffer[VDRIVE_DIR_ENTRY_SIZE * vdrive->dir_index + SLOT_TYPE_OFFSET] = 0;
    disk_image_put_sector(vdrive->image, vdrive->dir_buffer, vdrive->dir_cur_track,
                          vdrive->dir_cur_sector);
}

// Builds the entry in the channel's memory only, replacing any earlier one; nothing reaches the
// directory here. Short names are padded with 0xA0, long ones cut to 16, and the type byte is
// stored as given, without adding the closed flag.
void vdrive_dir_create_slot(vdrive_channel *channel, const char *name, int length, int type)
{
    heap_free(channel->slot);
    channel->slot = static_cast<uint8_t *>(heap_alloc_zeroed(1, VDRIVE_DIR_ENTRY_SIZE));
    memset(channel->slot + SLOT_NAME_OFFSET, 0xA0, SLOT_NAME_LENGTH);
    memcpy(channel->slot + SLOT_NAME_OFFSET, name,
           static_cast<size_t>(std::clamp(length, 0, SLOT_NAME_LENGTH)));
    channel->slot[SLOT_TYPE_OFFSET] = static_cast<uint8_t>(type);
}

// Returns the number of bytes placed in buffer, or -1 if the listing is too long. The pattern may
// carry its "$" and ":", so "$:GA*" lists as "GA*" and a bare "$" lists everything.
int vdrive_dir_create_directory(vdrive_unit *vdrive, const char *pattern, int length,
                                int type, uint8_t *buffer)
{
    if (length > 0 && pattern[0] == '$') {
        pattern++;
        length--;
    }
    if (length > 0 && pattern[0] == ':') {
        pattern++;
        length--;
    }
    if (length <= 0) {
        pattern = "*";
        length = 1;
    }
    // The load address $0401, low byte first, as in a saved BASIC program.
    buffer[0] = 0x01;
    buffer[1] = 0x04;
    uint8_t *line = buffer + 2;
    put_line_start(line, 0);
    int at = 4;
    line[at++] = 0x12; // reverse on
    line[at++] = '"';
    for (int i = 0; i < 16; i++)
        line[at++] = shown(vdrive->bam[vdrive->bam_name + i]);
    line[at++] = '"';
    line[at++] = ' ';
    for (int i = 0; i < 5; i++)
        line[at++] = shown(vdrive->bam[vdrive->bam_id + i]);
    line[at++] = 0;
    int used = 2 + at;

    vdrive_dir_find_first_slot(vdrive, reinterpret_cast<const uint8_t *>(pattern), length, type);
    while (const uint8_t *entry = vdrive_dir_find_next_slot(vdrive)) {
        if (entry[SLOT_TYPE_OFFSET] == 0)
            continue;
        // Entry lines are 32 bytes, so below this bound an entry line and
        // the closing line (34 bytes) always fit the listing buffer.
        if (used > LISTING_LIMIT) {
            log_write_error(vdrive_log.dir, "Directory too long: giving up.");
            return -1;
        }
        put_entry_line(buffer + used, entry);
        used += 32;
    }
    line = buffer + used;
    // The free block count serves as the line number, so LIST shows it in front of the text.
    put_line_start(line, vdrive_bam_free_block_count(vdrive));
    memcpy(line + 4, "BLOCKS FREE.             ", 25);
    // The first zero ends the line; the other two are the null link that ends the BASIC program.
    line[29] = 0;
    line[30] = 0;
    line[31] = 0;
    return used + 32;
}
