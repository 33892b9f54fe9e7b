// vdrive_iec.cpp - channel operations of the virtual drive and its snapshot.
#include "media/vdrive_iec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/heap_string.h"
#include "core/snapshot.h"
#include "media/serial.h"
#include "media/vdrive.h"
#include "media/vdrive_bam.h"
#include "media/vdrive_command.h"
#include "media/vdrive_dir.h"
#include "media/vdrive_rel.h"

namespace {

constexpr int BLOCK_SIZE = 256;
// Count given to write_file_block for a full block that more data follows.
constexpr int FULL_BLOCK = 512;
constexpr uint8_t SNAPSHOT_MAJOR = 1, SNAPSHOT_MINOR = 0;

void set_error(vdrive_unit *vdrive, int code, int track = 0, int sector = 0)
{
    vdrive_command_set_error(vdrive, code, track, sector);
}

// A drive DOS code from a block read stays what it is; a host failure is
// "drive not ready".
int read_error_code(int rc)
{
    return rc > 0 ? rc : DOS_DRIVE_NOT_READY;
}

void free_channel(vdrive_channel &channel)
{
    heap_free(channel.buffer);
    channel.buffer = nullptr;
    heap_free(channel.slot);
    channel.slot = nullptr;
    channel.mode = BUFFER_NOT_IN_USE;
    channel.readmode = 0;
    channel.bufptr = 0;
    channel.length = 0;
    channel.replace = 0;
    channel.failed = 0;
}

uint8_t *new_buffer(int size)
{
    return static_cast<uint8_t *>(heap_alloc_zeroed(1, static_cast<size_t>(size)));
}

bool image_read_only(const vdrive_unit *vdrive)
{
    return vdrive->image != nullptr && vdrive->image->read_only;
}

// Writes the channel's buffer as a block of the file being written: a full
// block (count FULL_BLOCK) links to the next free block, the last block
// holds the index of its last byte. 0, or -1 with the DOS error set.
int write_file_block(vdrive_unit *vdrive, vdrive_channel &channel, int count)
{
    uint8_t *slot = channel.slot;
    if (slot[SLOT_FIRST_TRACK] == 0) {
        int track = 0, sector = 0;
        if (vdrive_bam_alloc_first_free_sector(vdrive, vdrive->bam, &track, &sector) < 0) {
            set_error(vdrive, DOS_DISK_FULL);
            return -1;
        }
        channel.track = track;
        channel.sector = sector;
        slot[SLOT_FIRST_TRACK] = static_cast<uint8_t>(track);
        slot[SLOT_FIRST_SECTOR] = static_cast<uint8_t>(sector);
    }
    if (count == FULL_BLOCK) {
        int track = channel.track, sector = channel.sector;
        if (vdrive_bam_alloc_next_free_sector(vdrive, vdrive->bam, &track, &sector) < 0) {
            set_error(vdrive, DOS_DISK_FULL);
            return -1;
        }
        channel.buffer[0] = static_cast<uint8_t>(track);
        channel.buffer[1] = static_cast<uint8_t>(sector);
        if (disk_image_put_sector(vdrive->image, channel.buffer, channel.track, channel.sector)
            != 0) {
            vdrive_bam_free_sector(vdrive->format, vdrive->bam, track, sector);
            set_error(vdrive, DOS_WRITE_ERROR, channel.track, channel.sector);
            return -1;
        }
        channel.track = track;
        channel.sector = sector;
    } else {
        channel.buffer[0] = 0;
        channel.buffer[1] = static_cast<uint8_t>(count - 1);
        if (disk_image_put_sector(vdrive->image, channel.buffer, channel.track, channel.sector)
            != 0) {
            set_error(vdrive, DOS_WRITE_ERROR, channel.track, channel.sector);
            return -1;
        }
    }
    int blocks = slot[SLOT_NR_BLOCKS] | slot[SLOT_NR_BLOCKS + 1] << 8;
    blocks++;
    slot[SLOT_NR_BLOCKS] = static_cast<uint8_t>(blocks & 0xff);
    slot[SLOT_NR_BLOCKS + 1] = static_cast<uint8_t>(blocks >> 8);
    return 0;
}

// The directory entry of the first file (not deleted) whose name matches.
const uint8_t *find_file(vdrive_unit *vdrive, const char *name, int length)
{
    vdrive_dir_find_first_slot(vdrive, reinterpret_cast<const uint8_t *>(name), length, 0);
    while (const uint8_t *entry = vdrive_dir_find_next_slot(vdrive)) {
        if ((entry[SLOT_TYPE_OFFSET] & 7) != CBMDOS_FT_DEL)
            return entry;
    }
    return nullptr;
}

// Gives a chain's blocks back to the BAM. The walk ends at a block already
// free, which also ends a chain that loops.
void release_blocks(vdrive_unit *vdrive, int track, int sector)
{
    uint8_t block[BLOCK_SIZE];
    while (track != 0 && vdrive_bam_free_sector(vdrive->format, vdrive->bam, track, sector)) {
        if (disk_image_get_sector(vdrive->image, block, track, sector) != 0)
            return;
        track = block[0];
        sector = block[1];
    }
}

// Gives back every block the file being written holds: the blocks written,
// followed by their links, and the block its buffer was bound for. That one
// may never have been written, so whatever its bytes hold is not followed.
void release_written_blocks(vdrive_unit *vdrive, const vdrive_channel &channel)
{
    const uint8_t *slot = channel.slot;
    if (slot[SLOT_FIRST_TRACK] == 0)
        return;
    int written = slot[SLOT_NR_BLOCKS] | slot[SLOT_NR_BLOCKS + 1] << 8;
    int track = slot[SLOT_FIRST_TRACK], sector = slot[SLOT_FIRST_SECTOR];
    uint8_t block[BLOCK_SIZE];
    for (int i = 0; i < written; i++) {
        if (!vdrive_bam_free_sector(vdrive->format, vdrive->bam, track, sector)
            || disk_image_get_sector(vdrive->image, block, track, sector) != 0)
            return;
        track = block[0];
        sector = block[1];
        if (track == 0)
            return;
    }
    vdrive_bam_free_sector(vdrive->format, vdrive->bam, channel.track, channel.sector);
}

// A file that could not be written whole is taken out with its blocks,
// rather than left as an unclosed ("*PRG") entry as the drive's DOS leaves
// it: this drive writes a file's entry only at close, so the disk simply
// stays as it was before the SAVE; the chain may end in a block that was
// never written; an unclosed entry would hold its blocks until a validate;
// and with "@" the old file stays the only one of its name, whole. The DOS
// error stays on the command channel, and the channel takes no more bytes
// (nor blocks) until it is closed.
void give_up_written_file(vdrive_unit *vdrive, vdrive_channel &channel)
{
    release_written_blocks(vdrive, channel);
    vdrive_bam_write(vdrive);
    channel.failed = 1;
}

int name_length_of(const uint8_t *slot)
{
    int n = 0;
    while (n < SLOT_NAME_LENGTH && slot[SLOT_NAME_OFFSET + n] != 0xA0)
        n++;
    return n;
}

// The entry a closed file goes into, found in the directory search state:
// with "@" the old file's own entry, so that a single block write puts the
// new file in its place; else an empty entry (the search may add a
// directory block). A copy of the old entry goes to *replaced (type 0 when
// none). 0, or -1 with the DOS error set.
int find_entry_for(vdrive_unit *vdrive, const vdrive_channel &channel, uint8_t *replaced)
{
    replaced[SLOT_TYPE_OFFSET] = 0;
    if (channel.replace) {
        const uint8_t *old = find_file(vdrive, reinterpret_cast<const char *>(channel.slot)
                                                   + SLOT_NAME_OFFSET,
                                       name_length_of(channel.slot));
        if (old != nullptr) {
            memcpy(replaced, old, VDRIVE_DIR_ENTRY_SIZE);
            return 0;
        }
    }
    vdrive_dir_find_first_slot(vdrive, nullptr, -1, 0);
    if (vdrive_dir_find_next_slot(vdrive) == nullptr) {
        set_error(vdrive, DOS_DISK_FULL);
        return -1;
    }
    return 0;
}

// Closing a file opened for writing: its last block, then its directory
// entry with the closed flag, then the old file's blocks when it replaces
// one, then the BAM. 0, or 2 with the DOS error set.
int finish_written_file(vdrive_unit *vdrive, vdrive_channel &channel)
{
    if (vdrive->image == nullptr) {
        free_channel(channel);
        set_error(vdrive, DOS_DRIVE_NOT_READY, 18, 0);
        return VDRIVE_STATUS_ERROR;
    }
    if (channel.failed) {
        free_channel(channel);
        return VDRIVE_STATUS_ERROR;
    }
    uint8_t replaced[VDRIVE_DIR_ENTRY_SIZE];
    if (write_file_block(vdrive, channel, channel.bufptr) < 0
        || find_entry_for(vdrive, channel, replaced) < 0) {
        give_up_written_file(vdrive, channel);
        free_channel(channel);
        return VDRIVE_STATUS_ERROR;
    }
    channel.slot[SLOT_TYPE_OFFSET] |= CBMDOS_FT_CLOSED;
    uint8_t *entry = vdrive->dir_buffer + VDRIVE_DIR_ENTRY_SIZE * vdrive->dir_index;
    memcpy(entry + SLOT_TYPE_OFFSET, channel.slot + SLOT_TYPE_OFFSET,
           VDRIVE_DIR_ENTRY_SIZE - SLOT_TYPE_OFFSET);
    if (disk_image_put_sector(vdrive->image, vdrive->dir_buffer, vdrive->dir_cur_track,
                              vdrive->dir_cur_sector) != 0) {
        set_error(vdrive, DOS_WRITE_ERROR, vdrive->dir_cur_track, vdrive->dir_cur_sector);
        give_up_written_file(vdrive, channel);
        free_channel(channel);
        return VDRIVE_STATUS_ERROR;
    }
    if (replaced[SLOT_TYPE_OFFSET] != 0) {
        release_blocks(vdrive, replaced[SLOT_FIRST_TRACK], replaced[SLOT_FIRST_SECTOR]);
        release_blocks(vdrive, replaced[SLOT_SIDE_TRACK], replaced[SLOT_SIDE_SECTOR]);
    }
    int result = VDRIVE_STATUS_OK;
    if (vdrive_bam_write(vdrive) != 0) {
        set_error(vdrive, DOS_WRITE_ERROR, vdrive->bam_track, vdrive->bam_sector);
        result = VDRIVE_STATUS_ERROR;
    }
    free_channel(channel);
    return result;
}

// Fills a sequential channel's buffer with the block a read starts at.
int load_first_block(vdrive_unit *vdrive, vdrive_channel &channel, int track, int sector)
{
    channel.buffer = new_buffer(BLOCK_SIZE);
    int rc = disk_image_get_sector(vdrive->image, channel.buffer, track, sector);
    if (rc != 0) {
        free_channel(channel);
        set_error(vdrive, read_error_code(rc), track, sector);
        return VDRIVE_STATUS_ERROR;
    }
    vdrive_set_last_read(track, sector, channel.buffer);
    channel.mode = BUFFER_SEQUENTIAL;
    channel.readmode = 0;
    channel.bufptr = 2;
    return VDRIVE_STATUS_OK;
}

int open_directory_listing(vdrive_unit *vdrive, vdrive_channel &channel, const char *pattern,
                           int length, int type)
{
    channel.buffer = new_buffer(VDRIVE_DIR_LISTING_SIZE);
    int listing = vdrive_dir_create_directory(vdrive, pattern, length, type, channel.buffer);
    if (listing < 0) {
        free_channel(channel);
        set_error(vdrive, DOS_FILE_NOT_FOUND);
        return VDRIVE_STATUS_ERROR;
    }
    channel.mode = BUFFER_DIRECTORY_READ;
    channel.length = listing;
    channel.bufptr = 0;
    return VDRIVE_STATUS_OK;
}

bool has_wildcard(const char *name, int length)
{
    return memchr(name, '*', static_cast<size_t>(length)) != nullptr
           || memchr(name, '?', static_cast<size_t>(length)) != nullptr;
}

int open_for_writing(vdrive_unit *vdrive, vdrive_channel &channel, const char *raw_name,
                     const char *name, int length, int type)
{
    if (image_read_only(vdrive)) {
        set_error(vdrive, DOS_WRITE_PROTECT_ON);
        return VDRIVE_STATUS_ERROR;
    }
    // A pattern is no name for a new file; with "@" it would also scratch
    // whichever file it happened to match.
    if (length == 0 || has_wildcard(name, length)) {
        set_error(vdrive, DOS_SYNTAX_INVALID_NAME);
        return VDRIVE_STATUS_ERROR;
    }
    const uint8_t *existing = find_file(vdrive, name, length);
    if (existing != nullptr && raw_name[0] != '@') {
        set_error(vdrive, DOS_FILE_EXISTS);
        return VDRIVE_STATUS_ERROR;
    }
    // The old file stays until the new one is closed whole.
    vdrive_dir_create_slot(&channel, name, length, type);
    channel.replace = raw_name[0] == '@';
    channel.buffer = new_buffer(BLOCK_SIZE);
    channel.mode = BUFFER_SEQUENTIAL;
    channel.readmode = 1;
    channel.bufptr = 2;
    channel.track = 0;
    channel.sector = 0;
    return VDRIVE_STATUS_OK;
}

int open_for_reading(vdrive_unit *vdrive, vdrive_channel &channel, const char *name, int length)
{
    const uint8_t *entry = find_file(vdrive, name, length);
    if (entry == nullptr) {
        set_error(vdrive, DOS_FILE_NOT_FOUND);
        return VDRIVE_STATUS_ERROR;
    }
    if ((entry[SLOT_TYPE_OFFSET] & 7) == CBMDOS_FT_REL) {
        set_error(vdrive, DOS_FILE_TYPE_MISMATCH);
        return VDRIVE_STATUS_ERROR;
    }
    channel.slot = static_cast<uint8_t *>(heap_alloc(VDRIVE_DIR_ENTRY_SIZE));
    memcpy(channel.slot, entry, VDRIVE_DIR_ENTRY_SIZE);
    return load_first_block(vdrive, channel, entry[SLOT_FIRST_TRACK], entry[SLOT_FIRST_SECTOR]);
}

// A name found as another type is not the relative file asked for.
int open_relative(vdrive_unit *vdrive, unsigned int secondary, const char *name, int length,
                  int record_length)
{
    const uint8_t *entry = find_file(vdrive, name, length);
    if (entry != nullptr && (entry[SLOT_TYPE_OFFSET] & 7) != CBMDOS_FT_REL) {
        set_error(vdrive, DOS_FILE_TYPE_MISMATCH);
        return VDRIVE_STATUS_ERROR;
    }
    return vdrive_rel_open(vdrive, secondary, record_length, entry) == 0 ? VDRIVE_STATUS_OK
                                                                        : VDRIVE_STATUS_ERROR;
}

// Channel 15 takes the name as the bytes of a command.
int open_command_channel(vdrive_unit *vdrive, const char *name, int length,
                         unsigned int secondary)
{
    int result = VDRIVE_STATUS_OK;
    for (int i = 0; i < length; i++)
        result = vdrive_channel_write(vdrive, static_cast<uint8_t>(name[i]), secondary);
    if (length > 0)
        vdrive->channels[secondary].readmode = 1;
    return result;
}

int open_parsed(vdrive_unit *vdrive, vdrive_channel &channel, const char *raw_name,
                unsigned int secondary, const char *name, int length, int type, int readmode,
                int record_length)
{
    if (raw_name[0] == '#') {
        channel.buffer = new_buffer(BLOCK_SIZE);
        channel.mode = BUFFER_MEMORY_BUFFER;
        channel.bufptr = 0;
        return VDRIVE_STATUS_OK;
    }
    if (raw_name[0] == '$') {
        if (secondary == 0)
            return open_directory_listing(vdrive, channel, name, length, type);
        return load_first_block(vdrive, channel, vdrive->dir_track, 0);
    }
    if (type == CBMDOS_FT_REL)
        return open_relative(vdrive, secondary, name, length, record_length);
    if (type == 0)
        type = secondary <= 1 ? CBMDOS_FT_PRG : CBMDOS_FT_SEQ;
    if (readmode)
        return open_for_writing(vdrive, channel, raw_name, name, length, type);
    return open_for_reading(vdrive, channel, name, length);
}

int read_sequential(vdrive_unit *vdrive, vdrive_channel &channel, uint8_t *byte)
{
    if (channel.readmode != 0)
        return VDRIVE_STATUS_ERROR;
    uint8_t *buffer = channel.buffer;
    if (buffer[0] != 0 && channel.bufptr > 255) {
        uint8_t next[BLOCK_SIZE];
        int track = buffer[0], sector = buffer[1];
        if (vdrive->image == nullptr
            || disk_image_get_sector(vdrive->image, next, track, sector) != 0) {
            *byte = VDRIVE_END_OF_DATA_BYTE;
            return VDRIVE_STATUS_EOF;
        }
        memcpy(buffer, next, BLOCK_SIZE);
        vdrive_set_last_read(track, sector, buffer);
        channel.bufptr = 2;
    }
    if (buffer[0] == 0 && channel.bufptr > buffer[1]) {
        *byte = VDRIVE_END_OF_DATA_BYTE;
        return VDRIVE_STATUS_EOF;
    }
    *byte = buffer[channel.bufptr++];
    return VDRIVE_STATUS_OK;
}

int write_sequential(vdrive_unit *vdrive, vdrive_channel &channel, uint8_t byte)
{
    if (channel.readmode == 0 || channel.failed)
        return VDRIVE_STATUS_ERROR;
    if (channel.bufptr > 255) {
        if (write_file_block(vdrive, channel, FULL_BLOCK) < 0) {
            give_up_written_file(vdrive, channel);
            return VDRIVE_STATUS_ERROR;
        }
        channel.bufptr = 2;
    }
    channel.buffer[channel.bufptr++] = byte;
    return VDRIVE_STATUS_OK;
}

int write_buffer(vdrive_channel &channel, uint8_t byte)
{
    if (channel.bufptr > 255)
        return VDRIVE_STATUS_ERROR;
    channel.buffer[channel.bufptr++] = byte;
    return VDRIVE_STATUS_OK;
}

} // namespace

int vdrive_iec_attach(unsigned int unit, const char *name)
{
    return serial_attach_device(unit, name, vdrive_channel_read, vdrive_channel_write,
                                vdrive_channel_open, vdrive_channel_close, vdrive_channel_flush);
}

int vdrive_channel_open(vdrive_unit *vdrive, const char *name, int length,
                        unsigned int secondary)
{
    if (secondary >= VDRIVE_CHANNELS) {
        set_error(vdrive, DOS_NO_CHANNEL);
        return VDRIVE_STATUS_ERROR;
    }
    vdrive_channel &channel = vdrive->channels[secondary];
    if (name == nullptr || length < 0)
        length = 0;
    bool command = channel.mode == BUFFER_COMMAND_CHANNEL;
    if (length == 0 && !command)
        return VDRIVE_STATUS_NO_NAME;
    if (vdrive->image == nullptr && !command && name[0] != '#') {
        set_error(vdrive, DOS_DRIVE_NOT_READY, 18, 0);
        log_write_error(vdrive_log.iec, "Drive not ready.");
        return VDRIVE_STATUS_ERROR;
    }
    if (command)
        return open_command_channel(vdrive, name, length, secondary);

    set_error(vdrive, DOS_OK);
    if (channel.mode != BUFFER_NOT_IN_USE) {
        set_error(vdrive, DOS_NO_CHANNEL);
        return VDRIVE_STATUS_ERROR;
    }
    int readmode = secondary == 1 ? 1 : 0;
    char *parsed = nullptr;
    int parsed_length = 0, type = 0, record_length = 0;
    if (vdrive_parse_name(name, length, &readmode, &parsed, &parsed_length, &type,
                          &record_length) != 0) {
        set_error(vdrive, DOS_SYNTAX_INVALID_NAME);
        return VDRIVE_STATUS_ERROR;
    }
    if (secondary == 0)
        readmode = 0;
    else if (secondary == 1)
        readmode = 1;
    parsed_length = std::min(parsed_length, SLOT_NAME_LENGTH);
    int result = open_parsed(vdrive, channel, name, secondary, parsed, parsed_length, type,
                             readmode, record_length);
    if (result != VDRIVE_STATUS_OK)
        free_channel(channel);
    heap_free(parsed);
    return result;
}

int vdrive_channel_close(vdrive_unit *vdrive, unsigned int secondary)
{
    if (secondary >= VDRIVE_CHANNELS)
        return VDRIVE_STATUS_OK;
    vdrive_channel &channel = vdrive->channels[secondary];
    switch (channel.mode) {
    case BUFFER_NOT_IN_USE:
        return VDRIVE_STATUS_OK;
    case BUFFER_DIRECTORY_READ:
    case BUFFER_MEMORY_BUFFER:
    case BUFFER_RELATIVE:
        free_channel(channel);
        return VDRIVE_STATUS_OK;
    case BUFFER_COMMAND_CHANNEL:
        set_error(vdrive, DOS_OK);
        vdrive_close_all_channels(vdrive);
        return VDRIVE_STATUS_OK;
    case BUFFER_SEQUENTIAL:
        if (channel.readmode != 0) {
            if (image_read_only(vdrive)) {
                set_error(vdrive, DOS_WRITE_PROTECT_ON);
                return VDRIVE_STATUS_ERROR;
            }
            return finish_written_file(vdrive, channel);
        }
        free_channel(channel);
        return VDRIVE_STATUS_OK;
    default:
        log_write_error(vdrive_log.iec, "Fatal: unknown floppy-close-mode: %i.", channel.mode);
        return VDRIVE_STATUS_OK;
    }
}

int vdrive_channel_read(vdrive_unit *vdrive, uint8_t *byte, unsigned int secondary)
{
    if (secondary >= VDRIVE_CHANNELS) {
        set_error(vdrive, DOS_NO_CHANNEL);
        return VDRIVE_STATUS_ERROR;
    }
    vdrive_channel &channel = vdrive->channels[secondary];
    switch (channel.mode) {
    case BUFFER_NOT_IN_USE:
        set_error(vdrive, DOS_FILE_NOT_OPEN);
        return VDRIVE_STATUS_ERROR;
    case BUFFER_DIRECTORY_READ:
        if (channel.bufptr < channel.length) {
            *byte = channel.buffer[channel.bufptr++];
            return VDRIVE_STATUS_OK;
        }
        *byte = VDRIVE_END_OF_DATA_BYTE;
        return VDRIVE_STATUS_EOF;
    case BUFFER_SEQUENTIAL:
        return read_sequential(vdrive, channel, byte);
    case BUFFER_MEMORY_BUFFER:
        if (channel.bufptr <= 255) {
            *byte = channel.buffer[channel.bufptr++];
            return VDRIVE_STATUS_OK;
        }
        *byte = VDRIVE_END_OF_DATA_BYTE;
        return VDRIVE_STATUS_EOF;
    case BUFFER_RELATIVE:
    case BUFFER_COMMAND_CHANNEL:
        if (channel.bufptr <= channel.length) {
            *byte = channel.buffer[channel.bufptr++];
            return VDRIVE_STATUS_OK;
        }
        set_error(vdrive, DOS_OK);
        *byte = VDRIVE_END_OF_DATA_BYTE;
        return VDRIVE_STATUS_EOF;
    default:
        log_write_error(vdrive_log.iec, "Fatal: unknown buffermode on floppy-read.");
        return VDRIVE_STATUS_OK;
    }
}

int vdrive_channel_write(vdrive_unit *vdrive, uint8_t byte, unsigned int secondary)
{
    if (secondary >= VDRIVE_CHANNELS) {
        set_error(vdrive, DOS_NO_CHANNEL);
        return VDRIVE_STATUS_ERROR;
    }
    vdrive_channel &channel = vdrive->channels[secondary];
    if (channel.mode != BUFFER_COMMAND_CHANNEL && image_read_only(vdrive)) {
        set_error(vdrive, DOS_WRITE_PROTECT_ON);
        return VDRIVE_STATUS_ERROR;
    }
    switch (channel.mode) {
    case BUFFER_NOT_IN_USE:
        set_error(vdrive, DOS_FILE_NOT_OPEN);
        return VDRIVE_STATUS_ERROR;
    case BUFFER_DIRECTORY_READ:
        set_error(vdrive, DOS_WRITE_FILE_OPEN);
        return VDRIVE_STATUS_ERROR;
    case BUFFER_SEQUENTIAL:
        return write_sequential(vdrive, channel, byte);
    case BUFFER_COMMAND_CHANNEL:
        if (channel.readmode == 0) {
            channel.bufptr = 0;
            channel.readmode = 1;
        }
        return write_buffer(channel, byte);
    case BUFFER_MEMORY_BUFFER:
        return write_buffer(channel, byte);
    case BUFFER_RELATIVE:
        // Relative files are only read.
        set_error(vdrive, DOS_FILE_TYPE_MISMATCH);
        return VDRIVE_STATUS_ERROR;
    default:
        return VDRIVE_STATUS_ERROR;
    }
}

void vdrive_channel_flush(vdrive_unit *vdrive, unsigned int secondary)
{
    if (secondary >= VDRIVE_CHANNELS)
        return;
    vdrive_channel &channel = vdrive->channels[secondary];
    if (channel.mode != BUFFER_COMMAND_CHANNEL || channel.readmode != 1 || channel.length == 0)
        return;
    vdrive_run_command(vdrive, channel.buffer, channel.bufptr);
    channel.bufptr = 0;
}

int vdrive_snapshot_write_images(vdrive_unit *const *units, snapshot_file *snapshot,
                                 int first_unit)
{
    for (int i = 0; i < VDRIVE_SNAPSHOT_UNITS; i++) {
        if (units[i] == nullptr || units[i]->image == nullptr)
            continue;
        char name[SNAPSHOT_MODULE_NAME_LENGTH + 1];
        snprintf(name, sizeof name, "VDRIVEIMAGE%i", first_unit + i);
        snapshot_module *module = snapshot_module_start(snapshot, name, SNAPSHOT_MAJOR,
                                                        SNAPSHOT_MINOR);
        if (module == nullptr)
            return -1;
        if (snapshot_module_finish(module) < 0)
            return -1;
    }
    return 0;
}

int vdrive_snapshot_read_images(vdrive_unit *const *units, snapshot_file *snapshot,
                                int first_unit)
{
    for (int i = 0; i < VDRIVE_SNAPSHOT_UNITS; i++) {
        char name[SNAPSHOT_MODULE_NAME_LENGTH + 1];
        snprintf(name, sizeof name, "VDRIVEIMAGE%i", first_unit + i);
        uint8_t major = 0, minor = 0;
        snapshot_module *module = snapshot_module_find(snapshot, name, &major, &minor);
        if (module == nullptr)
            break;
        if (major > SNAPSHOT_MAJOR || (major == SNAPSHOT_MAJOR && minor > SNAPSHOT_MINOR))
            log_write_error(vdrive_log.snapshot,
                            "Snapshot module version (%d.%d) newer than %d.%d.", major, minor,
                            SNAPSHOT_MAJOR, SNAPSHOT_MINOR);
        snapshot_module_finish(module);
    }
    return 0;
}
