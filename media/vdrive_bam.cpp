// vdrive_bam.cpp - BAM layouts, allocation order and the free-block count.
#include "media/vdrive_bam.h"

#include <cstring>

#include "media/vdrive.h"

namespace {

// Finds and changes the free-block count and bitmap of each track in the unit's BAM buffer, and
// chooses the blocks for new data. A change goes through entry_of_block, which turns a track and
// sector into pointers into the buffer or into none, so callers test that result instead of
// checking ranges themselves. The searches are built on vdrive_bam_allocate_sector, so a block
// they report is already taken. Only vdrive_bam_read and vdrive_bam_write touch the BAM blocks on
// the image; the rest changes memory, and a caller that wants the change kept must write it back.
struct bam_block {
    int track, sector, offset;
};

// The BAM blocks of each family in buffer order, indexed by vdrive_format.
constexpr bam_block blocks_1541[] = {{18, 0, 0}};
constexpr bam_block blocks_1571[] = {{18, 0, 0}, {53, 0, 256}};
// The offsets rise in steps of 256, so the blocks lie back to back. entry_of has the same
// positions built into its numbers (272 is byte 16 of the second block here), so the two must
// change together.
constexpr bam_block blocks_1581[] = {{40, 0, 0}, {40, 1, 256}, {40, 2, 512}};
constexpr bam_block blocks_8050[] = {{39, 0, 0}, {38, 0, 256}, {38, 3, 512}};
// The longest layout: its last block ends at 1024 + 256 = 1280, exactly VDRIVE_BAM_SIZE.
constexpr bam_block blocks_8250[] = {{39, 0, 0}, {38, 0, 256}, {38, 3, 512}, {38, 6, 768},
                                     {38, 9, 1024}};

struct bam_layout {
    const bam_block *blocks;
    int count;
};

// An unknown format gives no blocks and a count of 0, which vdrive_bam_read and vdrive_bam_write
// answer with 74.
bam_layout layout_of(int format)
{
    switch (format) {
    case VDRIVE_FORMAT_1541: case VDRIVE_FORMAT_2040: return {blocks_1541, 1};
    case VDRIVE_FORMAT_1571: return {blocks_1571, 2};
    case VDRIVE_FORMAT_1581: return {blocks_1581, 3};
    case VDRIVE_FORMAT_8050: return {blocks_8050, 3};
    case VDRIVE_FORMAT_8250: return {blocks_8250, 5};
    default: return {nullptr, 0};
    }
}

struct track_entry {
    uint8_t *count;   // none: no BAM entry covers the track
    uint8_t *bitmap;
    // Three bytes cover sectors 0-23, four cover 0-31 and five cover 0-39; entry_of_block refuses
    // a sector beyond that.
    int bitmap_bytes;
};

// Where the count and bitmap of a track lie in the buffer.
track_entry entry_of(int format, uint8_t *bam, int track)
{
    switch (format) {
    case VDRIVE_FORMAT_1541: case VDRIVE_FORMAT_2040:
        // Four bytes per track, the count and then three bitmap bytes: track 18 has its count at
        // 72 and its bitmap at 73-75.
        if (track >= 1 && track <= 35)
            return {bam + 4 * track, bam + 4 * track + 1, 3};
        // Tracks 36-42 in the extended layout after the header fields.
        if (track >= 36 && track <= 42)
            return {bam + 192 + 4 * (track - 36), bam + 193 + 4 * (track - 36), 3};
        break;
    case VDRIVE_FORMAT_1571:
        // Side one is laid out as on the 1541. On side two count and bitmap are apart: track 36
        // uses byte 221 and bytes 256-258, track 70 uses byte 255 and bytes 358-360.
        if (track >= 1 && track <= 35)
            return {bam + 4 * track, bam + 4 * track + 1, 3};
        // Side two: counts at the end of 18/0, bitmaps in 53/0.
        if (track >= 36 && track <= 70)
            return {bam + 221 + (track - 36), bam + 256 + 3 * (track - 36), 3};
        break;
    case VDRIVE_FORMAT_1581:
        // Six bytes per track, starting 16 bytes into the block: track 40 begins at 272 + 6 * 39 =
        // 506 and ends at 511, the last byte of the second block. Track 41 starts afresh in the
        // third.
        if (track >= 1 && track <= 40)
            return {bam + 272 + 6 * (track - 1), bam + 273 + 6 * (track - 1), 5};
        if (track >= 41 && track <= 80)
            return {bam + 528 + 6 * (track - 41), bam + 529 + 6 * (track - 41), 5};
        break;
    case VDRIVE_FORMAT_8050: case VDRIVE_FORMAT_8250: {
        int blocks = format == VDRIVE_FORMAT_8050 ? 2 : 4;
        // Bytes 4 and 5 of each BAM block hold its first track and the track after its last. With
        // a block for 51 up to 101, track 60 lies at 6 + 5 * 9 = 51 in that block.
        for (int k = 1; k <= blocks; k++) {
            uint8_t *block = bam + 256 * k;
            if (track < block[4] || track >= block[5])
                continue;
            // The ranges come from the disk: an entry past its block is none.
            int at = 6 + 5 * (track - block[4]);
            // A full block of 50 tracks just fits, as its last entry starts at 6 + 5 * 49 = 251
            // and ends with the block.
            if (at + 5 > 256)
                break;
            return {block + at, block + at + 1, 4};
        }
        break;
    }
    default: break;
    }
    return {nullptr, nullptr, 0};
}

// The entry of a block the DOS can address, with its bit inside the
// bitmap; none otherwise.
track_entry entry_of_block(int format, uint8_t *bam, int track, int sector)
{
    // This test comes first because entry_of looks only at the track; the sector would otherwise
    // index the bitmap unchecked.
    if (!vdrive_block_on_disk(format, track, sector))
        return {nullptr, nullptr, 0};
    track_entry e = entry_of(format, bam, track);
    if (e.count == nullptr || sector / 8 >= e.bitmap_bytes)
        return {nullptr, nullptr, 0};
    return e;
}

// Sector 10 is bit 2 of bitmap byte 1. The caller must hold an entry from entry_of_block, since
// neither the pointer nor the sector is checked here.
bool bit_free(const track_entry &e, int sector)
{
    return (e.bitmap[sector / 8] & (1 << (sector & 7))) != 0;
}

// Tries the sectors of a track from 0 up; true with the allocated block.
bool allocate_on_track(vdrive_unit *vdrive, uint8_t *bam, int track, int *sector)
{
    // A track that is not on the disk counts as having no sectors, so vdrive_max_sectors is asked
    // only about tracks the family has.
    int sectors = vdrive_block_on_disk(vdrive->format, track, 0)
                      ? vdrive_max_sectors(vdrive->format, track)
                      : 0;
    for (int s = 0; s < sectors; s++) {
        if (vdrive_bam_allocate_sector(vdrive->format, bam, track, s)) {
            *sector = s;
            return true;
        }
    }
    return false;
}

// Allocation never steps onto the directory track.
bool allocate_in_range(vdrive_unit *vdrive, uint8_t *bam, int from, int to, int *track,
                       int *sector)
{
    // The range may run either way and includes both ends; equal ends try a single track. track
    // and sector are written only on success, so a caller can try several ranges in turn with the
    // same variables.
    int step = from <= to ? 1 : -1;
    for (int t = from; t != to + step; t += step) {
        if (t < 1 || t > vdrive->tracks || t == vdrive->dir_track)
            continue;
        if (allocate_on_track(vdrive, bam, t, sector)) {
            *track = t;
            return true;
        }
    }
    return false;
}

// How many tracks away from the header the search for a first block may go. From track 18 a limit
// of 22 reaches track 40, and 52 reaches track 70; the caller still drops tracks the image does
// not have.
int distance_limit(int format)
{
    switch (format) {
    case VDRIVE_FORMAT_1541: case VDRIVE_FORMAT_2040: return 22;
    case VDRIVE_FORMAT_1571: return 52;
    case VDRIVE_FORMAT_1581: return 40;
    case VDRIVE_FORMAT_8050: case VDRIVE_FORMAT_8250: return 39;
    default: return 0;
    }
}

void fill(uint8_t *at, uint8_t value, int count)
{
    memset(at, value, static_cast<size_t>(count));
}

// Copies at most limit bytes and no ending NUL, so the 0xA0 padding laid down beforehand stays
// behind a short text, and fills the whole field when there is no text.
void copy_text(uint8_t *at, const char *text, size_t limit)
{
    if (text == nullptr)
        return;
    size_t n = strnlen(text, limit);
    memcpy(at, text, n);
}

} // namespace

// Returns 0, or a DOS error code. A failure part way leaves the blocks read so far in the buffer,
// so a result other than 0 means the BAM must not be relied on.
int vdrive_bam_read(vdrive_unit *vdrive)
{
    bam_layout layout = layout_of(vdrive->format);
    if (layout.blocks == nullptr || vdrive->image == nullptr)
        return 74;
    for (int i = 0; i < layout.count; i++) {
        const bam_block &b = layout.blocks[i];
        int rc = disk_image_get_sector(vdrive->image, vdrive->bam + b.offset, b.track, b.sector);
        if (rc < 0)
            return 74;
        // A positive result is already a DOS error code and goes to the caller as it is; a
        // negative one has become 74 above.
        if (rc > 0)
            return rc;
    }
    return 0;
}

int vdrive_bam_write(vdrive_unit *vdrive)
{
    bam_layout layout = layout_of(vdrive->format);
    if (layout.blocks == nullptr || vdrive->image == nullptr)
        return 74;
    int result = 0;
    for (int i = 0; i < layout.count; i++) {
        const bam_block &b = layout.blocks[i];
        // A refused block does not end the loop, so the remaining blocks still reach the image and
        // the failure is reported at the end.
        if (disk_image_put_sector(vdrive->image, vdrive->bam + b.offset, b.track, b.sector) != 0)
            result = -1;
    }
    return result;
}

int vdrive_bam_allocate_sector(int format, uint8_t *bam, int track, int sector)
{
    track_entry e = entry_of_block(format, bam, track, sector);
    // A block already in use is left alone, so the count drops only when a bit really changes and
    // the two stay in step.
    if (e.count == nullptr || !bit_free(e, sector))
        return 0;
    e.bitmap[sector / 8] &= static_cast<uint8_t>(~(1 << (sector & 7)));
    (*e.count)--;
    return 1;
}

int vdrive_bam_free_sector(int format, uint8_t *bam, int track, int sector)
{
    track_entry e = entry_of_block(format, bam, track, sector);
    // Freeing a free block changes nothing; otherwise the count would rise above the number of set
    // bits.
    if (e.count == nullptr || bit_free(e, sector))
        return 0;
    e.bitmap[sector / 8] |= static_cast<uint8_t>(1 << (sector & 7));
    (*e.count)++;
    return 1;
}

int vdrive_bam_is_sector_free(int format, const uint8_t *bam, int track, int sector)
{
    // The cast only lets the lookup be shared with the changing functions; nothing is written
    // through the entry here.
    track_entry e = entry_of_block(format, const_cast<uint8_t *>(bam), track, sector);
    return e.count != nullptr && bit_free(e, sector) ? 1 : 0;
}

int vdrive_bam_alloc_first_free_sector(vdrive_unit *vdrive, uint8_t *bam, int *track,
                                       int *sector)
{
    int limit = distance_limit(vdrive->format);
    int header = vdrive->bam_track;
    // Works outward from the header track, the lower side first: with the header on 18 the order
    // is 17, 19, 16, 20 and so on. allocate_in_range passes over the directory track if it is met
    // on the way.
    for (int d = 1; d <= limit; d++) {
        if (header - d > 0 && allocate_in_range(vdrive, bam, header - d, header - d, track, sector))
            return 0;
        if (header + d <= vdrive->tracks
            && allocate_in_range(vdrive, bam, header + d, header + d, track, sector))
            return 0;
    }
    return -1;
}

int vdrive_bam_alloc_next_free_sector(vdrive_unit *vdrive, uint8_t *bam, int *track,
                                      int *sector)
{
    int dir = vdrive->dir_track;
    int current = *track;
    // The directory track is on neither side of itself, so there is no direction to continue in
    // and the caller gets -1.
    if (current == dir)
        return -1;
    bool found;
    // Moves away from the directory, then tries the same side again from next to the directory,
    // then the other side. With the directory on 18, 35 tracks and a file on 20, that is 20-35,
    // 19-35 and 17-1; the second pass picks up track 19. The sector passed in is not used as a
    // starting point.
    if (current < dir)
        found = allocate_in_range(vdrive, bam, current, 1, track, sector)
                || allocate_in_range(vdrive, bam, dir - 1, 1, track, sector)
                || allocate_in_range(vdrive, bam, dir + 1, vdrive->tracks, track, sector);
    else
        found = allocate_in_range(vdrive, bam, current, vdrive->tracks, track, sector)
                || allocate_in_range(vdrive, bam, dir + 1, vdrive->tracks, track, sector)
                || allocate_in_range(vdrive, bam, dir - 1, 1, track, sector);
    return found ? 0 : -1;
}

// Marks each block of a linked chain as used. Blocks marked before an error stay marked, so a
// caller that must undo them needs its own copy of the BAM.
int vdrive_bam_allocate_chain(vdrive_unit *vdrive, int track, int sector)
{
    uint8_t block[256];
    // Track 0 in a link ends the chain; its sector byte is then no block number. A chain that
    // starts at track 0 is empty and succeeds at once.
    while (track != 0) {
        if (track > vdrive->tracks || !vdrive_block_on_disk(vdrive->format, track, sector)) {
            vdrive->error_track = track;
            vdrive->error_sector = sector;
            return 66;
        }
        // A block met twice is a cross-link (or a chain that loops).
        if (!vdrive_bam_allocate_sector(vdrive->format, vdrive->bam, track, sector)) {
            vdrive->error_track = track;
            vdrive->error_sector = sector;
            return 65;
        }
        // The block is marked before it is read, which is what ends a looping chain: coming back
        // to a marked block gives 65. Read errors leave error_track and error_sector as they were.
        int rc = disk_image_get_sector(vdrive->image, block, track, sector);
        if (rc < 0)
            return 74;
        if (rc > 0)
            return rc;
        track = block[0];
        sector = block[1];
    }
    return 0;
}

int vdrive_bam_free_block_count(vdrive_unit *vdrive)
{
    int blocks = 0;
    for (int t = 1; t <= vdrive->tracks; t++) {
        // Blocks on the directory track, and on track 53 of a 1571, are not offered to files. An
        // empty 35-track 1541 disk thus shows 683 - 19 = 664.
        if (t == vdrive->dir_track || (vdrive->format == VDRIVE_FORMAT_1571 && t == 53))
            continue;
        track_entry e = entry_of(vdrive->format, vdrive->bam, t);
        if (e.count != nullptr)
            blocks += *e.count;
    }
    return blocks;
}

// Sets counts and bitmaps to 0, which marks every block used, and leaves links, name, ID and the
// 8050 and 8250 track ranges alone. Freeing blocks one by one from here builds matching counts.
void vdrive_bam_clear_all(int format, uint8_t *bam)
{
    switch (format) {
    case VDRIVE_FORMAT_1541:
        // 35 tracks of 4 bytes make 140; the name starts at 144, right behind them.
        fill(bam + 4, 0, 140);
        // Tracks 36-42 of the extended layout, so that a validate of a
        // 41- or 42-track disk does not count stale blocks as free.
        fill(bam + 192, 0, 28);
        break;
    case VDRIVE_FORMAT_2040: fill(bam + 4, 0, 140); break;
    case VDRIVE_FORMAT_1571:
        fill(bam + 4, 0, 140);
        fill(bam + 221, 0, 35);
        fill(bam + 256, 0, 105);
        break;
    case VDRIVE_FORMAT_1581:
        fill(bam + 272, 0, 240);
        fill(bam + 528, 0, 240);
        break;
    case VDRIVE_FORMAT_8050:
    case VDRIVE_FORMAT_8250: {
        int blocks = format == VDRIVE_FORMAT_8050 ? 2 : 4;
        // Starts at byte 6 to keep the track range in bytes 4 and 5, without which entry_of would
        // find no track. The 250 bytes are 50 entries of 5.
        for (int k = 1; k <= blocks; k++)
            fill(bam + 256 * k + 6, 0, 250);
        break;
    }
    default: break;
    }
}

// Builds header and BAM in memory with no block free. The caller writes them and then frees the
// usable blocks, as command_format does through a validate.
void vdrive_bam_create_empty(vdrive_unit *vdrive, const char *name, const char *id)
{
    uint8_t *bam = vdrive->bam;
    memset(bam, 0, VDRIVE_BAM_SIZE);
    switch (vdrive->format) {
    case VDRIVE_FORMAT_1541: case VDRIVE_FORMAT_1571: case VDRIVE_FORMAT_2040:
        bam[0] = 18;
        bam[1] = 1;
        bam[2] = vdrive->format == VDRIVE_FORMAT_2040 ? 1 : 'A';
        if (vdrive->format == VDRIVE_FORMAT_1571)
            bam[3] = 0x80; // double-sided
        // The padding goes in before the texts, so the bytes between name, ID and DOS version stay
        // 0xA0.
        fill(bam + 144, 0xA0, 27);
        copy_text(bam + 144, name, 16);
        copy_text(bam + 162, id, 2);
        if (vdrive->format == VDRIVE_FORMAT_2040) {
            bam[164] = ' ';
            bam[165] = ' ';
        } else {
            bam[165] = '2';
            bam[166] = 'A';
        }
        break;
    case VDRIVE_FORMAT_1581:
        bam[0] = 40;
        bam[1] = 3;
        bam[2] = 'D';
        fill(bam + 4, 0xA0, 25);
        copy_text(bam + 4, name, 16);
        copy_text(bam + 22, id, 2);
        bam[25] = '3';
        bam[26] = 'D';
        // The ID is copied from the header, so this has to follow the copy_text calls above. The
        // first of the two blocks links to 40/2, the second ends the chain with 0 and 0xFF.
        for (int k = 1; k <= 2; k++) {
            uint8_t *block = bam + 256 * k;
            block[0] = k == 1 ? 40 : 0;
            block[1] = k == 1 ? 2 : 0xFF;
            block[2] = 'D';
            block[3] = 0xBB;
            block[4] = bam[22];
            block[5] = bam[23];
            block[6] = 0xC0;
        }
        break;
    case VDRIVE_FORMAT_8050: case VDRIVE_FORMAT_8250: {
        // The header links to the first BAM block and the last of those to 39/1, so one walk from
        // the header meets the BAM and the directory.
        bam[0] = 38;
        bam[1] = 0;
        bam[2] = 'C';
        fill(bam + 6, 0xA0, 27);
        copy_text(bam + 6, name, 16);
        copy_text(bam + 24, id, 2);
        bam[27] = '2';
        bam[28] = 'C';
        // Link and track range of each BAM block; the last links to the
        // directory.
        struct range { int link_track, link_sector, first, end; };
        // end is the track after the last one: 1 and 51 cover tracks 1-50, and the last 8050 block
        // covers 51-77. entry_of depends on these values to find a track.
        static const range ranges_8050[] = {{38, 3, 1, 51}, {39, 1, 51, 78}};
        static const range ranges_8250[] = {{38, 3, 1, 51}, {38, 6, 51, 101},
                                            {38, 9, 101, 151}, {39, 1, 151, 155}};
        const range *ranges = vdrive->format == VDRIVE_FORMAT_8050 ? ranges_8050 : ranges_8250;
        int blocks = vdrive->format == VDRIVE_FORMAT_8050 ? 2 : 4;
        for (int k = 1; k <= blocks; k++) {
            uint8_t *block = bam + 256 * k;
            block[0] = static_cast<uint8_t>(ranges[k - 1].link_track);
            block[1] = static_cast<uint8_t>(ranges[k - 1].link_sector);
            block[2] = 'C';
            block[4] = static_cast<uint8_t>(ranges[k - 1].first);
            block[5] = static_cast<uint8_t>(ranges[k - 1].end);
        }
        break;
    }
    default: break;
    }
}
