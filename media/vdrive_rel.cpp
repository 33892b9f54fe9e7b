// vdrive_rel.cpp - reading and positioning in relative files.
#include "media/vdrive_rel.h"

#include <algorithm>
#include <cstring>

#include "core/heap_string.h"
#include "media/vdrive.h"
#include "media/vdrive_dir.h"

namespace {

constexpr int BLOCK_SIZE = 256;
constexpr int DATA_BYTES = 254;          // after the link bytes
constexpr int POINTERS_PER_SIDE = 120;
constexpr int SIDE_NUMBER = 2, SIDE_RECORD_LENGTH = 3, SIDE_POINTERS = 16;
constexpr int MAX_RECORD_LENGTH = 254;
constexpr uint8_t SUPER_SIDE_MARK = 0xfe;
constexpr int SUPER_SIDE_GROUPS = 3;
constexpr int POSITION_REFUSED = 66, ENLARGING_REFUSED = 70;

uint8_t *side_block(vdrive_unit *vdrive, int number)
{
    return vdrive->side_sector + number * BLOCK_SIZE;
}

bool read_block(vdrive_unit *vdrive, uint8_t *buffer, int track, int sector)
{
    return vdrive->image != nullptr && vdrive_block_on_disk(vdrive->format, track, sector)
           && disk_image_get_sector(vdrive->image, buffer, track, sector) == 0;
}

// The 1581 puts a super side sector before its groups of six side
// sectors, marked by $FE where a side sector has its number; bytes 3-4
// name the first side sector of group 0. The side sectors of that group
// are read (720 data blocks, 182880 bytes of records).
void skip_super_side_sector(vdrive_unit *vdrive, int *track, int *sector)
{
    uint8_t block[BLOCK_SIZE];
    if (vdrive->format != VDRIVE_FORMAT_1581 || !read_block(vdrive, block, *track, *sector))
        return;
    if (block[SIDE_NUMBER] != SUPER_SIDE_MARK)
        return;
    *track = block[SUPER_SIDE_GROUPS];
    *sector = block[SUPER_SIDE_GROUPS + 1];
}

// Each block must carry its own number, so a chain that points back into
// itself stops at the first repeat; six blocks at the most.
void load_side_sectors(vdrive_unit *vdrive, int track, int sector)
{
    skip_super_side_sector(vdrive, &track, &sector);
    for (int number = 0; number < VDRIVE_SIDE_SECTORS && track != 0; number++) {
        uint8_t *block = side_block(vdrive, number);
        if (!read_block(vdrive, block, track, sector)) {
            memset(block, 0, BLOCK_SIZE);
            log_write_plain("Cannot read side sector.");
            return;
        }
        if (block[SIDE_NUMBER] != number) {
            memset(block, 0, BLOCK_SIZE);
            log_write_plain("Side sector number do not match.");
            return;
        }
        track = block[0];
        sector = block[1];
    }
}

// The data blocks the side sectors list: 120 in each but the last, and in
// the last the pointers before the first empty one.
int count_listed_blocks(vdrive_unit *vdrive)
{
    int blocks = 0;
    for (int number = 0; number < VDRIVE_SIDE_SECTORS; number++) {
        const uint8_t *block = side_block(vdrive, number);
        if (block[0] == 0 || number == VDRIVE_SIDE_SECTORS - 1) {
            int i = 0;
            while (i < POINTERS_PER_SIDE && block[SIDE_POINTERS + 2 * i] != 0)
                i++;
            return blocks + i;
        }
        blocks += POINTERS_PER_SIDE;
    }
    return blocks;
}

// The data bytes of a block that are the file's: all 254 when it links on,
// up to the index in byte 1 in the last block.
int used_bytes(const uint8_t *block)
{
    if (block[0] != 0)
        return DATA_BYTES;
    return std::clamp(block[1] - 1, 0, DATA_BYTES);
}

// The record's block and the one it links to, data bytes only; their
// count, or -1 when a read fails.
int gather_record_blocks(vdrive_unit *vdrive, int track, int sector, uint8_t *data,
                         bool *last)
{
    uint8_t block[BLOCK_SIZE];
    if (!read_block(vdrive, block, track, sector)) {
        log_write_plain("Cannot read track %i sector %i.", track, sector);
        return -1;
    }
    int count = used_bytes(block);
    memcpy(data, block + 2, DATA_BYTES);
    *last = block[0] == 0;
    if (*last)
        return count;
    int next_track = block[0], next_sector = block[1];
    if (!read_block(vdrive, block, next_track, next_sector)) {
        log_write_plain("Cannot read track %i sector %i.", next_track, next_sector);
        return -1;
    }
    memcpy(data + DATA_BYTES, block + 2, DATA_BYTES);
    return count + used_bytes(block);
}

int refuse_enlarging(void)
{
    log_write_error(vdrive_log.rel, "Enlarging REL files is not supported.");
    return ENLARGING_REFUSED;
}

} // namespace

int vdrive_rel_open(vdrive_unit *vdrive, unsigned int secondary, int record_length,
                    const uint8_t *entry)
{
    log_write_plain("VDrive REL open with record length %i.", record_length);
    heap_free(vdrive->side_sector);
    vdrive->side_sector = static_cast<uint8_t *>(
        heap_alloc_zeroed(VDRIVE_SIDE_SECTORS, BLOCK_SIZE));
    if (entry != nullptr) {
        log_write_plain("Open existing REL file.");
        load_side_sectors(vdrive, entry[SLOT_SIDE_TRACK], entry[SLOT_SIDE_SECTOR]);
    } else {
        log_write_plain("Open new REL file.");
    }
    vdrive_channel &channel = vdrive->channels[secondary];
    channel.buffer = static_cast<uint8_t *>(heap_alloc_zeroed(1, BLOCK_SIZE));
    channel.mode = BUFFER_RELATIVE;
    channel.readmode = 0;
    channel.bufptr = 0;
    channel.length = -1; // nothing to deliver before a P
    channel.record = 0;
    return 0;
}

int vdrive_rel_position(vdrive_unit *vdrive, unsigned int secondary, int record_low,
                        int record_high, int position)
{
    if (secondary >= VDRIVE_CHANNELS || vdrive->side_sector == nullptr)
        return ENLARGING_REFUSED;
    vdrive_channel &channel = vdrive->channels[secondary];
    int blocks = count_listed_blocks(vdrive);
    // A file without a single block (a new one) would need one added.
    if (blocks == 0)
        return refuse_enlarging();
    int length = side_block(vdrive, 0)[SIDE_RECORD_LENGTH];
    log_write_plain("rec_len %i", length);
    if (length == 0 || length > MAX_RECORD_LENGTH) {
        log_write_error(vdrive_log.rel, "Record length %i is not valid.", length);
        return POSITION_REFUSED;
    }
    int p = position > 0 ? position - 1 : 0;
    if (p >= length) {
        log_write_error(vdrive_log.rel, "Position larger than record!?");
        return POSITION_REFUSED;
    }
    unsigned record = static_cast<unsigned>(record_low | record_high << 8);
    unsigned r = record > 0 ? record - 1 : 0;
    log_write_plain("record %u", r);
    log_write_plain("record_max %i", blocks);
    long offset = static_cast<long>(r) * length;
    int start = static_cast<int>(offset % DATA_BYTES);
    long b = offset / DATA_BYTES;
    log_write_plain("rec_start %i", start);
    if (b >= blocks)
        return refuse_enlarging();
    int side = static_cast<int>(b / POINTERS_PER_SIDE);
    int pointer = SIDE_POINTERS + 2 * static_cast<int>(b % POINTERS_PER_SIDE);
    log_write_plain("side_num %i", side);
    log_write_plain("pos_num %i", pointer);
    int track = side_block(vdrive, side)[pointer];
    int sector = side_block(vdrive, side)[pointer + 1];
    log_write_plain("track %i", track);
    log_write_plain("sector %i", sector);

    uint8_t data[2 * DATA_BYTES];
    bool last = false;
    int available = gather_record_blocks(vdrive, track, sector, data, &last);
    if (available < 0)
        return POSITION_REFUSED;
    // A record that starts past the end of the last block is not there yet.
    if (last && start >= available)
        return refuse_enlarging();
    int copy_start = start + p;
    int copy_length = std::max(0, std::min(length - p, available - copy_start));
    log_write_plain("copy_start %i", copy_start);
    log_write_plain("copy_len %i", copy_length);
    if (copy_length > 0)
        memcpy(channel.buffer, data + copy_start, static_cast<size_t>(copy_length));
    channel.length = copy_length - 1;
    channel.bufptr = 0;
    channel.record = r;
    return 0;
}
