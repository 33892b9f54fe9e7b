// vdrive_command.cpp - DOS commands of channel 15 and the status line.
#include "media/vdrive_command.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/charset.h"
#include "core/heap_string.h"
#include "machine/c64drives.h"
#include "media/vdrive.h"
#include "media/vdrive_bam.h"
#include "media/vdrive_dir.h"
#include "media/vdrive_iec.h"
#include "media/vdrive_rel.h"

namespace {

// Carries out the text commands a program sends to channel 15 and prepares the answer it reads
// back. vdrive_run_command copies and splits the command, dispatch picks a handler by its first
// letter, and the handler returns a DOS code that becomes the unit's status and is written into
// the channel 15 buffer. A handler that knows a track and sector sets the error itself before
// returning, because a pending error is not replaced by the later one with 0,0. Handlers work on
// the state in the vdrive_unit: its BAM, its channels and the position of the last directory
// search.
struct dos_message {
    int code;
    const char *text;
};

// Ends dos_messages; the lookup stops here, so this value cannot serve as a code with a text.
constexpr int TABLE_END = 255;

// Codes that share a text stay separate rows, as the number is shown too. The space in " OK" is
// part of the answer, which reads "00, OK,00,00".
const dos_message dos_messages[] = {
    {0, " OK"},
    {1, "FILES SCRATCHED"},
    {2, "SELECTED PARTITION"},
    {3, "UNIMPLEMENTED"},
    {20, "READ ERROR"}, {21, "READ ERROR"}, {22, "READ ERROR"}, {23, "READ ERROR"},
    {24, "READ ERROR"}, {27, "READ ERROR"},
    {25, "WRITE ERROR"}, {28, "WRITE ERROR"},
    {26, "WRITE PROTECT ON"},
    {29, "DISK ID MISMATCH"},
    {30, "SYNTAX ERROR"}, {31, "SYNTAX ERROR"}, {32, "SYNTAX ERROR"}, {33, "SYNTAX ERROR"},
    {34, "SYNTAX ERROR"}, {39, "SYNTAX ERROR"},
    {50, "RECORD NOT PRESENT"},
    {60, "WRITE FILE OPEN"},
    {61, "FILE NOT OPEN"},
    {62, "FILE NOT FOUND"},
    {63, "FILE EXISTS"},
    {64, "FILE TYPE MISMATCH"},
    {65, "NO BLOCK"},
    {66, "ILLEGAL TRACK OR SECTOR"},
    {67, "ILLEGAL SYSTEM T OR S"},
    {70, "NO CHANNEL"},
    {72, "DISK FULL"},
    {73, "VIRTUAL DRIVE EMULATION V2.2"},
    {74, "DRIVE NOT READY"},
    {77, "SELECTED PARTITION ILLEGAL"},
    {80, "DIRECTORY NOT EMPTY"},
    {81, "PERMISSION DENIED"},
    {TABLE_END, nullptr},
};

// The channels the C command copies through, as a program would.
constexpr unsigned COPY_WRITE_CHANNEL = 1, COPY_READ_CHANNEL = 0;

// The drive type whose DOS ROM answers M-R at $8000 and up.
int drive_type_of_format(int format)
{
    switch (format) {
    case VDRIVE_FORMAT_1541: return 1541;
    case VDRIVE_FORMAT_1571: return 1571;
    case VDRIVE_FORMAT_1581: return 1581;
    case VDRIVE_FORMAT_2040: return 2040;
    // The 8050 and 8250 both come here and read the 1001's ROM.
    default: return 1001;
    }
}

// One command as received: the text (NUL-ended, may hold NUL bytes of
// its own, so lengths are kept), its ":" and the argument that follows.
struct command_text {
    // Longer than the longest accepted command, so a zero always follows the text even when no
    // carriage return was cut off.
    char bytes[VDRIVE_COMMAND_MAX_LENGTH + 2];
    int length;            // without a trailing carriage return
    int received;          // as it came from the bus
    const char *colon;     // the first ":", or none
    const char *argument;  // from the ":" on (":" included), else the whole text
    int argument_length;
};

// The first c in [from, end), or none.
const char *find_char(const char *from, const char *end, char c)
{
    // Works on a length rather than a NUL, since a command may hold zero bytes. An empty or
    // reversed range finds nothing, which lets callers search behind a ":" or "=" that ends the
    // command.
    if (from >= end)
        return nullptr;
    return static_cast<const char *>(memchr(from, c, static_cast<size_t>(end - from)));
}

bool separator(char c)
{
    return c == ' ' || c == ',' || c == ')' || c == '#';
}

// Up to four signed decimal numbers of a block command.
struct block_arguments {
    // Numbers that were not given stay 0, so handlers may read all four without looking at count.
    int values[4];
    int count;
    bool trailing; // four numbers and then a letter or digit
};

// "2 0 18 1" and "2,0,18,1" both give 2, 0, 18, 1 with a count of 4. Reading stops at the first
// thing that is neither a separator nor a number, and what was found up to there stands.
block_arguments parse_block_arguments(const char *p, const char *end)
{
    block_arguments a{};
    while (a.count < 4) {
        while (p < end && separator(*p))
            p++;
        // The sign is tried on a second pointer, so a lone "-" is not consumed and simply ends the
        // numbers.
        const char *q = p;
        bool negative = false;
        if (q < end && (*q == '-' || *q == '+')) {
            negative = *q == '-';
            q++;
        }
        if (q >= end || !isdigit(static_cast<unsigned char>(*q)))
            break;
        long value = 0;
        // Bounded so a long run of digits cannot overflow; every such
        // number is off any disk anyway.
        while (q < end && isdigit(static_cast<unsigned char>(*q))) {
            value = std::min(value * 10 + (*q - '0'), 100000L);
            q++;
        }
        a.values[a.count++] = static_cast<int>(negative ? -value : value);
        p = q;
    }
    if (a.count == 4) {
        while (p < end && separator(*p))
            p++;
        a.trailing = p < end && isalnum(static_cast<unsigned char>(*p));
    }
    return a;
}

// Where the numbers of a block command start: after the ":", or after the
// command letters (three for B-x, two for Ux).
block_arguments block_arguments_of(const command_text &cmd, int letters)
{
    // "U1:2 0 18 0" starts behind the colon, "U1 2 0 18 0" behind its two letters; both give the
    // same numbers.
    const char *start = cmd.colon != nullptr ? cmd.colon + 1 : cmd.bytes + letters;
    const char *end = cmd.bytes + cmd.length;
    if (start > end)
        start = end;
    return parse_block_arguments(start, end);
}

// The family's DOS may know more tracks than the attached image has, so the unit's own track count
// is tested as well.
bool block_on_disk(const vdrive_unit *vdrive, int track, int sector)
{
    return track <= vdrive->tracks && vdrive_block_on_disk(vdrive->format, track, sector);
}

// Gives the channel only if it was opened as a direct-access buffer; for a number out of range or
// a channel in another mode the callers answer with the no channel error. The number comes
// straight from the command text and may be negative.
vdrive_channel *direct_channel(vdrive_unit *vdrive, int number)
{
    if (number < 0 || number >= VDRIVE_CHANNELS)
        return nullptr;
    vdrive_channel *channel = &vdrive->channels[number];
    return channel->mode == BUFFER_MEMORY_BUFFER ? channel : nullptr;
}

// The status has to be set here, while track and sector are known. vdrive_run_command reports the
// returned code again with 0,0, but by then this error is pending and keeps its position.
int illegal_block(vdrive_unit *vdrive, int track, int sector)
{
    vdrive_command_set_error(vdrive, DOS_ILLEGAL_TRACK_OR_SECTOR, track, sector);
    return DOS_ILLEGAL_TRACK_OR_SECTOR;
}

// B-A and B-F: drive, track and sector; a block off the disk answers 66
// before the BAM is touched.
int block_target(vdrive_unit *vdrive, const command_text &cmd, int *track, int *sector)
{
    // The first number is the drive and is not used; "B-A:0,17,3" means track 17, sector 3.
    block_arguments a = block_arguments_of(cmd, 3);
    if (a.trailing)
        return DOS_SYNTAX_ERROR;
    if (vdrive->image == nullptr)
        return DOS_DRIVE_NOT_READY;
    *track = a.values[1];
    *sector = a.values[2];
    if (!block_on_disk(vdrive, *track, *sector))
        return illegal_block(vdrive, *track, *sector);
    return DOS_OK;
}

int block_allocate(vdrive_unit *vdrive, const command_text &cmd)
{
    int track, sector;
    int status = block_target(vdrive, cmd, &track, &sector);
    if (status != DOS_OK)
        return status;
    if (vdrive_bam_allocate_sector(vdrive->format, vdrive->bam, track, sector))
        return DOS_OK;
    // In use: name the next free block, as the DOS does, but leave it free.
    int next_track = track, next_sector = sector;
    // The search allocates what it finds, so the block is freed again at once; only its position
    // is wanted. If nothing is free, or the block asked for is on the directory track, the answer
    // carries 0,0.
    if (vdrive_bam_alloc_next_free_sector(vdrive, vdrive->bam, &next_track, &next_sector) == 0)
        vdrive_bam_free_sector(vdrive->format, vdrive->bam, next_track, next_sector);
    else
        next_track = next_sector = 0;
    vdrive_command_set_error(vdrive, DOS_NO_BLOCK, next_track, next_sector);
    return DOS_NO_BLOCK;
}

int block_free(vdrive_unit *vdrive, const command_text &cmd)
{
    int track, sector;
    int status = block_target(vdrive, cmd, &track, &sector);
    if (status != DOS_OK)
        return status;
    // The result is ignored on purpose: freeing a block that is already free is no error.
    vdrive_bam_free_sector(vdrive->format, vdrive->bam, track, sector);
    return DOS_OK;
}

int block_pointer(vdrive_unit *vdrive, const command_text &cmd)
{
    block_arguments a = block_arguments_of(cmd, 3);
    if (a.trailing)
        return DOS_SYNTAX_ERROR;
    // The numbers are the channel and the position: "B-P:2,300" sets channel 2 to 300 - 256 = 44.
    // A missing position is 0.
    vdrive_channel *channel = direct_channel(vdrive, a.values[0]);
    if (channel == nullptr)
        return DOS_NO_CHANNEL;
    // The DOS keeps the pointer in one byte.
    channel->bufptr = a.values[1] & 0xff;
    return DOS_OK;
}

// B-R, B-W, U1 and U2: the block into or out of a direct-access buffer.
int block_transfer(vdrive_unit *vdrive, const command_text &cmd, int letters, bool write)
{
    block_arguments a = block_arguments_of(cmd, letters);
    if (a.trailing || a.count == 0) {
        log_write_error(vdrive_log.command, "B-R/W invalid parameter C:%i D:%i T:%i S:%i.",
                        a.values[0], a.values[1], a.values[2], a.values[3]);
        return DOS_OK;
    }
    vdrive_channel *channel = direct_channel(vdrive, a.values[0]);
    if (channel == nullptr)
        return DOS_NO_CHANNEL;
    if (vdrive->image == nullptr)
        return DOS_DRIVE_NOT_READY;
    int track = a.values[2], sector = a.values[3];
    if (!block_on_disk(vdrive, track, sector))
        return illegal_block(vdrive, track, sector);
    int result = DOS_OK;
    if (write) {
        // Tested only for writing, and before the image is touched; a read works on a
        // write-protected disk.
        if (vdrive->image->read_only)
            return DOS_WRITE_PROTECT_ON;
        if (disk_image_put_sector(vdrive->image, channel->buffer, track, sector) != 0)
            result = DOS_DRIVE_NOT_READY;
    } else {
        int rc = disk_image_get_sector(vdrive->image, channel->buffer, track, sector);
        // A positive result is the DOS error code of the block and is passed on; a negative one
        // means the image could not answer.
        if (rc != 0)
            result = rc > 0 ? rc : DOS_DRIVE_NOT_READY;
    }
    // The program starts at byte 0 of the buffer after a transfer, whether it succeeded or not.
    channel->bufptr = 0;
    return result;
}

int command_block(vdrive_unit *vdrive, const command_text &cmd)
{
    // The letter behind the "-" must be there before the switch looks at it.
    if (cmd.length < 3 || cmd.bytes[1] != '-')
        return DOS_SYNTAX_UNKNOWN_COMMAND;
    switch (cmd.bytes[2]) {
    case 'A': return block_allocate(vdrive, cmd);
    case 'F': return block_free(vdrive, cmd);
    case 'P': return block_pointer(vdrive, cmd);
    case 'R': return block_transfer(vdrive, cmd, 3, false);
    case 'W': return block_transfer(vdrive, cmd, 3, true);
    default: return DOS_SYNTAX_UNKNOWN_COMMAND;
    }
}

int command_initialize(vdrive_unit *vdrive)
{
    // Closing comes before reading: files still open for writing are finished on the image first,
    // and the BAM is then loaded as they left it.
    vdrive_close_all_channels(vdrive);
    if (vdrive->image == nullptr)
        return DOS_OK;
    return vdrive_bam_read(vdrive);
}

// Restores the BAM kept at the start of a validate and passes the error on.
int validate_failed(vdrive_unit *vdrive, const uint8_t *kept, int code)
{
    memcpy(vdrive->bam, kept, VDRIVE_BAM_SIZE);
    if (code == DOS_NO_BLOCK || code == DOS_ILLEGAL_TRACK_OR_SECTOR)
        vdrive_command_set_error(vdrive, code, vdrive->error_track, vdrive->error_sector);
    return code;
}

// Rebuilds the BAM from the disk's contents: every block is made free, then the header chain and
// the chains of all closed files are marked used. The result is written only when each chain could
// be followed; until then the copy in kept can bring the old BAM back.
int command_validate(vdrive_unit *vdrive)
{
    int result = command_initialize(vdrive);
    if (result != DOS_OK)
        return result;
    // Initialize succeeds without an image, so the drive has to be tested again here.
    if (vdrive->image == nullptr)
        return DOS_DRIVE_NOT_READY;
    if (vdrive->image->read_only)
        return DOS_WRITE_PROTECT_ON;
    uint8_t kept[VDRIVE_BAM_SIZE];
    memcpy(kept, vdrive->bam, VDRIVE_BAM_SIZE);
    // Freeing raises a count only when the bit was clear, so the bits and counts must all be 0
    // first. Track 1 of a 1541 then goes from 0 to 21 as its 21 sectors are freed.
    vdrive_bam_clear_all(vdrive->format, vdrive->bam);
    for (int t = 1; t <= vdrive->tracks; t++)
        for (int s = 0; s < vdrive_max_sectors(vdrive->format, t); s++)
            vdrive_bam_free_sector(vdrive->format, vdrive->bam, t, s);

    // Following the links from the header block marks the directory too: on a 1541 18/0 leads to
    // 18/1. On an 8050 or 8250 the BAM blocks lie in the same chain.
    int rc = vdrive_bam_allocate_chain(vdrive, vdrive->bam_track, vdrive->bam_sector);
    if (rc != 0)
        return validate_failed(vdrive, kept, rc);
    // No link leads to 53/0, so the chain walk above cannot mark it.
    if (vdrive->format == VDRIVE_FORMAT_1571 && vdrive->tracks >= 53) {
        // The second side's BAM track holds no files.
        for (int s = 0; s < vdrive_max_sectors(vdrive->format, 53); s++)
            vdrive_bam_allocate_sector(vdrive->format, vdrive->bam, 53, s);
    }
    // The header 40/0 links straight to the directory at 40/3 and passes by the two BAM blocks,
    // which are marked here so that no file is given them.
    if (vdrive->format == VDRIVE_FORMAT_1581) {
        vdrive_bam_allocate_sector(vdrive->format, vdrive->bam, 40, 1);
        vdrive_bam_allocate_sector(vdrive->format, vdrive->bam, 40, 2);
    }

    // The pattern "*" with type 0 matches any entry. The search position lives in the unit, so
    // nothing in the loop may start another search.
    vdrive_dir_find_first_slot(vdrive, reinterpret_cast<const uint8_t *>("*"), 1, 0);
    while (const uint8_t *entry = vdrive_dir_find_next_slot(vdrive)) {
        if (!(entry[SLOT_TYPE_OFFSET] & CBMDOS_FT_CLOSED)) {
            // A file never closed holds no data the DOS vouches for.
            vdrive->dir_buffer[VDRIVE_DIR_ENTRY_SIZE * vdrive->dir_index + SLOT_TYPE_OFFSET] = 0;
            // The changed entry lies in dir_buffer, so the whole directory block goes back to
            // where the search read it. The chain is not walked, which leaves the file's blocks
            // free.
            if (disk_image_put_sector(vdrive->image, vdrive->dir_buffer, vdrive->dir_cur_track,
                                      vdrive->dir_cur_sector) != 0)
                return validate_failed(vdrive, kept, DOS_WRITE_ERROR);
            continue;
        }
        rc = vdrive_bam_allocate_chain(vdrive, entry[SLOT_FIRST_TRACK], entry[SLOT_FIRST_SECTOR]);
        // The side sectors are a chain of their own. A file without them has track 0 here, and the
        // walk returns 0 at once.
        if (rc == 0)
            rc = vdrive_bam_allocate_chain(vdrive, entry[SLOT_SIDE_TRACK], entry[SLOT_SIDE_SECTOR]);
        if (rc != 0)
            return validate_failed(vdrive, kept, rc);
    }
    // Reached only when no chain failed, so an error on the disk leaves its old BAM blocks in
    // place.
    if (vdrive_bam_write(vdrive) != 0)
        return DOS_WRITE_ERROR;
    return DOS_OK;
}

// Takes "N:name,id" and writes an empty directory block, then the header and BAM, and ends with a
// validate. The order matters, because the validate reads the BAM back from the image and follows
// the header's link into the directory.
int command_format(vdrive_unit *vdrive, const command_text &cmd)
{
    // The argument includes its ":", so a length of 1 means that nothing follows it.
    if (cmd.colon == nullptr || cmd.colon == cmd.bytes || cmd.argument_length <= 1)
        return DOS_SYNTAX_ERROR;
    if (vdrive->image == nullptr || disk_image_file_stream(vdrive->image) == nullptr)
        return DOS_DRIVE_NOT_READY;
    if (vdrive->image->read_only)
        return DOS_WRITE_PROTECT_ON;
    const char *text = cmd.colon + 1;
    const char *end = cmd.bytes + cmd.length;
    const char *comma = find_char(text, end, ',');
    char name[17] = {};
    char id[3] = {' ', ' ', 0};
    // An empty name, as in "N:,AB", becomes a single space.
    if (comma == text) {
        name[0] = ' ';
    } else {
        const char *name_end = comma != nullptr ? comma : end;
        size_t n = static_cast<size_t>(name_end - text);
        // A longer name is cut to 16 bytes; the array has 17 and is zeroed, so an ending NUL
        // remains.
        memcpy(name, text, n < 16 ? n : 16);
    }
    if (comma != nullptr) {
        // Takes one or two characters, whatever is there: "N:GAMES,A" gives "A" and a space.
        // Without a comma the ID is two spaces.
        for (int i = 0; i < 2 && comma + 1 + i < end; i++)
            id[i] = comma[1 + i];
    }
    // The link 0 and 0xFF ends the directory at its first block, and the zeroed rest holds eight
    // empty entries.
    uint8_t first_directory_block[256] = {0, 0xFF};
    if (disk_image_put_sector(vdrive->image, first_directory_block, vdrive->dir_track,
                              vdrive->dir_sector) != 0)
        return DOS_WRITE_ERROR;
    vdrive_bam_create_empty(vdrive, name, id);
    if (vdrive_bam_write(vdrive) != 0)
        return DOS_WRITE_ERROR;
    // The BAM just written marks every block used; the validate turns it into that of an empty
    // disk by freeing all but the system blocks.
    return command_validate(vdrive);
}

// Parses a file name of a command (its own "0:" prefix allowed); 0 or -1.
int parse_command_name(const char *text, int length, char **name, int *name_length, int *type)
{
    int readmode = 0, record_length = 0;
    *type = 0;
    return vdrive_parse_name(text, length, &readmode, name, name_length, type, &record_length) == 0
               ? 0
               : -1;
}

// Handles "R:new=old". All outcomes after the parsing run to the common end, where both names are
// released.
int command_rename(vdrive_unit *vdrive, const command_text &cmd)
{
    if (cmd.colon == nullptr)
        return DOS_SYNTAX_ERROR;
    const char *text = cmd.colon + 1;
    const char *end = cmd.bytes + cmd.length;
    const char *equals = find_char(text, end, '=');
    if (equals == nullptr)
        return DOS_SYNTAX_ERROR;
    char *new_name = nullptr, *old_name = nullptr;
    int new_length = 0, old_length = 0, new_type = 0, old_type = 0;
    int result = DOS_OK;
    // When the new name fails to parse the old one is not tried and its pointer stays empty.
    if (parse_command_name(text, static_cast<int>(equals - text), &new_name, &new_length,
                           &new_type) < 0
        || parse_command_name(equals + 1, static_cast<int>(end - equals - 1), &old_name,
                              &old_length, &old_type) < 0) {
        result = DOS_SYNTAX_ERROR;
    } else if (vdrive->image == nullptr) {
        result = DOS_DRIVE_NOT_READY;
    } else if (vdrive->image->read_only) {
        result = DOS_WRITE_PROTECT_ON;
    } else {
        // Names are cut to the size of the entry's name field, which bounds the memcpy below.
        new_length = new_length < SLOT_NAME_LENGTH ? new_length : SLOT_NAME_LENGTH;
        old_length = old_length < SLOT_NAME_LENGTH ? old_length : SLOT_NAME_LENGTH;
        // The new name is looked up first, and the old one second, because the second search
        // leaves dir_buffer and dir_index on the entry that is to be changed. Turned round, the
        // wrong entry would be renamed.
        vdrive_dir_find_first_slot(vdrive, reinterpret_cast<const uint8_t *>(new_name),
                                   new_length, 0);
        if (vdrive_dir_find_next_slot(vdrive) != nullptr) {
            result = DOS_FILE_EXISTS;
        } else {
            vdrive_dir_find_first_slot(vdrive, reinterpret_cast<const uint8_t *>(old_name),
                                       old_length, 0);
            if (vdrive_dir_find_next_slot(vdrive) == nullptr) {
                result = DOS_FILE_NOT_FOUND;
            } else {
                uint8_t *entry = vdrive->dir_buffer + VDRIVE_DIR_ENTRY_SIZE * vdrive->dir_index;
                // The field is padded first, so nothing of a longer old name remains behind a
                // shorter new one.
                memset(entry + SLOT_NAME_OFFSET, 0xA0, SLOT_NAME_LENGTH);
                memcpy(entry + SLOT_NAME_OFFSET, new_name, static_cast<size_t>(new_length));
                // A new type keeps the closed flag: without it the file
                // would list as unclosed and the next V would drop it.
                if (new_type != 0)
                    entry[SLOT_TYPE_OFFSET] = static_cast<uint8_t>(
                        new_type | (entry[SLOT_TYPE_OFFSET] & CBMDOS_FT_CLOSED));
                if (disk_image_put_sector(vdrive->image, vdrive->dir_buffer,
                                          vdrive->dir_cur_track, vdrive->dir_cur_sector) != 0)
                    result = DOS_WRITE_ERROR;
            }
        }
    }
    heap_free(new_name);
    heap_free(old_name);
    return result;
}

// Removes entries matching the pattern one at a time until none is left.
int command_scratch(vdrive_unit *vdrive, const command_text &cmd)
{
    char *pattern = nullptr;
    int length = 0, type = 0;
    if (parse_command_name(cmd.argument, cmd.argument_length, &pattern, &length, &type) < 0)
        return DOS_SYNTAX_NO_NAME;
    if (vdrive->image == nullptr) {
        heap_free(pattern);
        return DOS_DRIVE_NOT_READY;
    }
    if (vdrive->image->read_only) {
        heap_free(pattern);
        return DOS_WRITE_PROTECT_ON;
    }
    char *shown = petscii_copy_for_log(pattern);
    log_write_plain("remove name= '%s' len=%d (%d) type= %d.", shown, length,
                    cmd.argument_length, type);
    heap_free(shown);
    int count = 0;
    // No directory position is negative, so the first entry found cannot be taken for a repeated
    // one.
    int last_track = -1, last_sector = -1, last_index = -1;
    for (;;) {
        // Each round searches again from the start of the directory; a removed entry no longer
        // matches, so the next one is found.
        vdrive_dir_find_first_slot(vdrive, reinterpret_cast<const uint8_t *>(pattern), length, 0);
        const uint8_t *entry = vdrive_dir_find_next_slot(vdrive);
        if (entry == nullptr)
            break;
        // The same entry found again: removing it did not reach the disk.
        if (vdrive->dir_cur_track == last_track && vdrive->dir_cur_sector == last_sector
            && vdrive->dir_index == last_index)
            break;
        last_track = vdrive->dir_cur_track;
        last_sector = vdrive->dir_cur_sector;
        last_index = vdrive->dir_index;
        vdrive_dir_remove_slot(vdrive, entry);
        count++;
    }
    heap_free(pattern);
    if (count == 0) {
        vdrive_command_set_error(vdrive, DOS_FILE_NOT_FOUND, 0, 0);
        return DOS_FILE_NOT_FOUND;
    }
    // The count has to be stored before the status is set, because vdrive_command_set_error copies
    // it as the first number. Three files give "03,FILES SCRATCHED,01,00".
    vdrive->deleted_files = count;
    vdrive_command_set_error(vdrive, DOS_FILES_SCRATCHED, 1, 0);
    return DOS_FILES_SCRATCHED;
}

// A name of the copy command without its drive prefix.
void strip_drive_prefix(const char **name, int *length)
{
    // "0:GAME" with length 6 becomes "GAME" with length 4. The length is reduced before the
    // pointer moves, since the difference is measured from the old start. A name without a colon
    // is left as it is.
    const char *colon = find_char(*name, *name + *length, ':');
    if (colon == nullptr)
        return;
    *length -= static_cast<int>(colon + 1 - *name);
    *name = colon + 1;
}

// Handles "C:new=old" and "C:new=old1,old2", where the sources are joined in the order given. The
// target stays open on its channel while each source is opened, read and closed in turn on the
// other.
int command_copy(vdrive_unit *vdrive, const command_text &cmd)
{
    if (cmd.colon == nullptr)
        return DOS_SYNTAX_ERROR;
    const char *text = cmd.colon + 1;
    const char *end = cmd.bytes + cmd.length;
    const char *equals = find_char(text, end, '=');
    if (equals == nullptr)
        return DOS_SYNTAX_ERROR;
    // Any failure to open the target, whatever its cause, is answered as an existing file.
    if (vdrive_channel_open(vdrive, text, static_cast<int>(equals - text), COPY_WRITE_CHANNEL)
        != VDRIVE_STATUS_OK)
        return DOS_FILE_EXISTS;
    const char *source = equals + 1;
    while (source < end) {
        const char *comma = find_char(source, end, ',');
        const char *source_end = comma != nullptr ? comma : end;
        const char *name = source;
        int length = static_cast<int>(source_end - source);
        strip_drive_prefix(&name, &length);
        if (vdrive_channel_open(vdrive, name, length, COPY_READ_CHANNEL) != VDRIVE_STATUS_OK) {
            // Both ways out of the loop close the target first, so its channel does not stay open
            // after a failed copy.
            vdrive_channel_close(vdrive, COPY_WRITE_CHANNEL);
            return DOS_FILE_NOT_FOUND;
        }
        uint8_t byte;
        while (vdrive_channel_read(vdrive, &byte, COPY_READ_CHANNEL) == VDRIVE_STATUS_OK) {
            if (vdrive_channel_write(vdrive, byte, COPY_WRITE_CHANNEL) != VDRIVE_STATUS_OK) {
                vdrive_channel_close(vdrive, COPY_READ_CHANNEL);
                vdrive_channel_close(vdrive, COPY_WRITE_CHANNEL);
                return DOS_DISK_FULL;
            }
        }
        vdrive_channel_close(vdrive, COPY_READ_CHANNEL);
        // Steps over the comma. After the last source this lies one past end, which ends the loop.
        source = source_end + 1;
    }
    // The copy may still fail as it is closed (no directory entry left).
    if (vdrive_channel_close(vdrive, COPY_WRITE_CHANNEL) != VDRIVE_STATUS_OK)
        return vdrive->last_error;
    return DOS_OK;
}

int command_memory(vdrive_unit *vdrive, const command_text &cmd)
{
    if (cmd.length < 2 || cmd.bytes[1] != '-')
        return DOS_SYNTAX_UNKNOWN_COMMAND;
    // Of the memory commands only M-R is carried out; other letters get a syntax error, while text
    // without the "-" counts as an unknown command.
    if (cmd.length < 3 || cmd.bytes[2] != 'R')
        return DOS_SYNTAX_ERROR;
    // Address bytes the command does not carry are 0 (the text is zeroed
    // past its end).
    unsigned address = static_cast<uint8_t>(cmd.bytes[3]) | static_cast<uint8_t>(cmd.bytes[4]) << 8;
    return vdrive_command_memory_read(vdrive, address, cmd.received);
}

int command_position(vdrive_unit *vdrive, const command_text &cmd)
{
    // Needs five bytes: the letter, the channel and the three values handed to
    // vdrive_rel_position. Shorter commands are refused before those bytes are read.
    if (cmd.length <= 4)
        return DOS_RECORD_NOT_PRESENT;
    // Programs add 96 to the channel (the secondary address byte the
    // Kernal sends); the DOS takes its low four bits.
    int number = static_cast<uint8_t>(cmd.bytes[1]) & 0x0f;
    vdrive_channel &channel = vdrive->channels[number];
    if (channel.mode != BUFFER_RELATIVE)
        return DOS_NO_CHANNEL;
    int result = vdrive_rel_position(vdrive, static_cast<unsigned>(number),
                                     static_cast<uint8_t>(cmd.bytes[2]),
                                     static_cast<uint8_t>(cmd.bytes[3]),
                                     static_cast<uint8_t>(cmd.bytes[4]));
    // A refused position leaves no old record to be read as this one.
    channel.bufptr = 0;
    if (result != DOS_OK)
        channel.length = -1;
    return result;
}

int command_user(vdrive_unit *vdrive, const command_text &cmd)
{
    if (cmd.length < 2)
        return DOS_SYNTAX_UNKNOWN_COMMAND;
    // Taken out before the switch, where "0" would come out as 15 and be answered as drive not
    // ready.
    if (cmd.bytes[1] == '0')
        return DOS_OK;
    // Digits and letters meet on the same low bits: "1" and "A" give 0, "2" and "B" give 1, "9"
    // and "I" give 8, ":" and "J" give 9.
    switch ((static_cast<uint8_t>(cmd.bytes[1]) - 1) & 0x0f) {
    case 0: return block_transfer(vdrive, cmd, 2, false);
    case 1: return block_transfer(vdrive, cmd, 2, true);
    case 8:
        // "UI+" and "UI-" leave the drive as it is; a plain "UI" goes on to the reset below.
        if (cmd.length >= 3 && (cmd.bytes[2] == '+' || cmd.bytes[2] == '-'))
            return DOS_OK;
        [[fallthrough]];
    case 9:
        // The reset finishes and closes the open files; the returned code then puts the power-up
        // message on channel 15.
        vdrive_close_all_channels(vdrive);
        return DOS_POWER_UP;
    default: return DOS_DRIVE_NOT_READY;
    }
}

// Looks at the first byte only, so the text must not be empty; each handler checks the rest of its
// command itself.
int dispatch(vdrive_unit *vdrive, const command_text &cmd)
{
    switch (cmd.bytes[0]) {
    case 'B': return command_block(vdrive, cmd);
    case 'C': return command_copy(vdrive, cmd);
    case 'I': return command_initialize(vdrive);
    case 'M': return command_memory(vdrive, cmd);
    case 'N': return command_format(vdrive, cmd);
    case 'P': return command_position(vdrive, cmd);
    case 'R': return command_rename(vdrive, cmd);
    case 'S': return command_scratch(vdrive, cmd);
    case 'U': return command_user(vdrive, cmd);
    case 'V': return command_validate(vdrive);
    default: return DOS_SYNTAX_UNKNOWN_COMMAND;
    }
}

} // namespace

// Returns a text for any code, so the status line can print the result without a test.
const char *vdrive_command_error_text(int code)
{
    for (const dos_message *m = dos_messages; m->code != TABLE_END; m++)
        if (m->code == code)
            return m->text;
    return "UNKNOWN ERROR NUMBER";
}

namespace {

// Puts a status on channel 15, ready to be read from its start.
void render_status(vdrive_unit *vdrive)
{
    vdrive_channel &channel = vdrive->channels[VDRIVE_COMMAND_CHANNEL];
    // The buffer is created when the first status is set and used again after that.
    if (channel.buffer == nullptr)
        channel.buffer = static_cast<uint8_t *>(heap_alloc_zeroed(1, 256));
    if (vdrive->last_error == DOS_MEMORY_READ) {
        // At least one byte is sent, even when no memory has been read yet.
        int length = vdrive->mem_length > 0 ? vdrive->mem_length : 1;
        memcpy(channel.buffer, vdrive->mem_buffer, static_cast<size_t>(length));
        // length is the index of the last byte, not a count: four bytes give 3. The status line
        // below follows the same rule.
        channel.length = length - 1;
    } else {
        int n = snprintf(reinterpret_cast<char *>(channel.buffer), 256, "%02d,%s,%02d,%02d\r",
                         vdrive->last_error_number, vdrive_command_error_text(vdrive->last_error),
                         vdrive->last_error_track, vdrive->last_error_sector);
        // "00, OK,00,00" with its carriage return has 13 characters, so length becomes 12. A line
        // cut off at the buffer's end has 255 characters, and its last index is 254.
        channel.length = (n < 256 ? n : 255) - 1;
    }
    channel.bufptr = 0;
    channel.readmode = 0;
}

} // namespace

// A new error is taken only when none is pending, while status 0 always replaces the old one. The
// handlers depend on this to keep a track and sector they have set.
void vdrive_command_set_error(vdrive_unit *vdrive, int code, int track, int sector)
{
    // A pending error wins; it is put back on the channel because
    // collecting the command that failed now has written over it.
    if (code == DOS_OK || vdrive->last_error == DOS_OK) {
        vdrive->last_error = code;
        vdrive->last_error_track = track;
        vdrive->last_error_sector = sector;
        vdrive->last_error_number = code == DOS_FILES_SCRATCHED ? vdrive->deleted_files : code;
        // A memory read and the power-up message use the status channel but are not errors, so
        // they are not logged.
        if (code != DOS_OK && code != DOS_MEMORY_READ && code != DOS_POWER_UP)
            log_write_info(vdrive_log.command, "ERR = %02d, %s, %02d, %02d",
                           vdrive->last_error_number, vdrive_command_error_text(code), track,
                           sector);
    }
    render_status(vdrive);
}

// Runs one complete command and leaves its status on channel 15. For "S:GAME" with a carriage
// return, received is 7, length 6, and the argument is ":GAME" with a length of 5.
int vdrive_run_command(vdrive_unit *vdrive, const uint8_t *bytes, int length)
{
    // An empty command returns before the status is set, so a pending error stays readable.
    if (length <= 0)
        return DOS_OK;
    // Must come before the memcpy, whose target is sized for this limit.
    if (length > VDRIVE_COMMAND_MAX_LENGTH) {
        vdrive_command_set_error(vdrive, DOS_SYNTAX_LONG_LINE, 0, 0);
        return DOS_SYNTAX_LONG_LINE;
    }
    // Zeroing the whole record lets handlers read bytes the command did not carry as 0.
    command_text cmd{};
    memcpy(cmd.bytes, bytes, static_cast<size_t>(length));
    cmd.received = length;
    cmd.length = length;
    // One trailing carriage return is dropped, as BASIC's PRINT# adds it; received still counts
    // it.
    if (cmd.bytes[cmd.length - 1] == '\r')
        cmd.bytes[--cmd.length] = '\0';
    cmd.colon = find_char(cmd.bytes, cmd.bytes + cmd.length, ':');
    // A colon in the very first place does not mark an argument; the whole text is then the
    // argument.
    if (cmd.colon != nullptr && cmd.colon != cmd.bytes) {
        cmd.argument = cmd.colon;
        cmd.argument_length = static_cast<int>(cmd.bytes + cmd.length - cmd.colon);
    } else {
        cmd.argument = cmd.bytes;
        cmd.argument_length = cmd.length;
    }
    // A lone carriage return leaves a length of 0, which must not reach dispatch and counts as an
    // unknown command.
    int result = cmd.length > 0 ? dispatch(vdrive, cmd) : DOS_SYNTAX_UNKNOWN_COMMAND;
    if (result == DOS_SYNTAX_UNKNOWN_COMMAND) {
        char *shown = petscii_copy_for_log(cmd.bytes);
        log_write_error(vdrive_log.command, "Wrong command `%s'.", shown);
        heap_free(shown);
    }
    // A success clears any earlier error. A failure that a handler has already reported keeps the
    // track and sector given there.
    vdrive_command_set_error(vdrive, result, 0, 0);
    return result;
}

// Fills mem_buffer and returns the code that makes render_status send those bytes in place of a
// status line; they reach the channel once the caller sets that code as the status.
int vdrive_command_memory_read(vdrive_unit *vdrive, unsigned address, int count)
{
    if (count < 1)
        count = 1;
    // mem_buffer and the channel's buffer hold 256 bytes each, so the limit used here must not be
    // raised above that.
    if (count > VDRIVE_COMMAND_MAX_LENGTH)
        count = VDRIVE_COMMAND_MAX_LENGTH;
    int type = drive_type_of_format(vdrive->format);
    for (int i = 0; i < count; i++) {
        // The address wraps after $FFFF: two bytes from $FFFF are those at $FFFF and $0000.
        unsigned at = (address + static_cast<unsigned>(i)) & 0xffff;
        uint8_t byte = 0;
        // Only the DOS ROM is there to read; no drive RAM is emulated.
        if (at >= 0x8000 && machine_drives_rom_byte(type, at, &byte) != 0)
            byte = 0x55;
        vdrive->mem_buffer[i] = byte;
    }
    vdrive->mem_length = count;
    return DOS_MEMORY_READ;
}
