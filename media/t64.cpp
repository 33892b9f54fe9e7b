// t64.cpp - reading T64 archives (see t64.h).
#include "media/t64.h"

#include <cstring>

#include "core/heap_string.h"
#include "core/log.h"
#include "core/zfile.h"

namespace {

// Loads the header and the whole directory at open, then fetches file data from the stream on
// demand. The handle carries the shared state: the seek functions choose a directory index and
// zero the read position, and reading combines both with the entry's data offset. A seek must
// therefore succeed before the first read. Failures come back as -1 or a null pointer.
const char *const t64_magics[] = {"C64 tape image file", "C64S tape file", "C64S tape image file"};

// Low byte first: the bytes 01 08 give 0x0801.
uint16_t t64_le16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would shift
// into the sign bit.
uint32_t t64_le32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8
           | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Archivers padded the magic with spaces, zeros or a version text: only
// the magic's own characters decide.
bool t64_magic_valid(const uint8_t *magic)
{
    for (const char *m : t64_magics)
        if (memcmp(magic, m, strlen(m)) == 0)
            return true;
    return false;
}

int t64_read_header(t64_handle *handle)
{
    uint8_t header[T64_HEADER_SIZE];
    if (fread(header, 1, sizeof header, handle->file) != sizeof header)
        return -1;
    if (!t64_magic_valid(header))
        return -1;
    memcpy(handle->magic, header, T64_MAGIC_SIZE);
    handle->version = t64_le16(header + 32);
    handle->num_entries = t64_le16(header + 34);
    // Some archivers wrote 0 here for a tape of one program.
    if (handle->num_entries == 0)
        handle->num_entries = 1;
    handle->used_entries = t64_le16(header + 36);
    // Tested after the 0 has become 1, so a directory size of 0 with one entry in use passes and
    // with two fails.
    if (handle->used_entries > handle->num_entries)
        return -1;
    memcpy(handle->tape_name, header + 40, T64_TAPE_NAME_SIZE);
    return 0;
}

// Reads at the stream's present position, so the calls must directly follow the header and run in
// directory order.
int t64_read_entry(t64_handle *handle, t64_file_record *record)
{
    uint8_t entry[T64_ENTRY_SIZE];
    if (fread(entry, 1, sizeof entry, handle->file) != sizeof entry)
        return -1;
    record->entry_type = entry[0];
    record->cbm_type = entry[1];
    record->start_address = t64_le16(entry + 2);
    record->end_address = t64_le16(entry + 4);
    record->data_offset = t64_le32(entry + 8);
    memcpy(record->name, entry + 16, T64_NAME_LENGTH);
    return 0;
}

// Leaves the stream open: callers close it first, as the pointer to it goes with the handle.
void t64_free(t64_handle *handle)
{
    heap_free(handle->name);
    delete handle;
}

} // namespace

uint16_t t64_file_length(const t64_file_record *record)
{
    // The subtraction is done in int and then cut to 16 bits: start 0x0801 with end 0x0800 gives
    // -1, hence 65535.
    return static_cast<uint16_t>(record->end_address - record->start_address);
}

t64_handle *t64_open(const char *name, int *read_only)
{
    if (name == nullptr)
        return nullptr;
    FILE *file = zfile_open_stream(name, "rb");
    if (file == nullptr)
        return nullptr;
    t64_handle *handle = new t64_handle{};
    handle->name = string_dup(name);
    handle->file = file;
    // With -1, the first step to the next file starts its search at entry 0, and reads fail until
    // a seek succeeds.
    handle->current = -1;
    if (t64_read_header(handle) < 0) {
        zfile_close_stream(file);
        t64_free(handle);
        return nullptr;
    }
    // Sized by the directory size, not the in-use count, because free entries can lie between used
    // ones.
    handle->directory.resize(handle->num_entries);
    for (t64_file_record &record : handle->directory) {
        if (t64_read_entry(handle, &record) < 0) {
            zfile_close_stream(file);
            t64_free(handle);
            return nullptr;
        }
    }
    if (read_only != nullptr)
        *read_only = 1;
    return handle;
}

int t64_close(t64_handle *handle)
{
    if (handle == nullptr)
        return -1;
    int result = zfile_close_stream(handle->file);
    t64_free(handle);
    return result;
}

int t64_seek_start(t64_handle *handle)
{
    if (handle == nullptr || handle->directory.empty())
        return -1;
    // Entry 0 is selected whatever its type; only t64_seek_to_next_file skips by type.
    handle->current = 0;
    handle->read_pos = 0;
    return 0;
}

int t64_seek_to_file(t64_handle *handle, int n)
{
    if (handle == nullptr || n < 0 || n >= static_cast<int>(handle->directory.size()))
        return -1;
    handle->current = n;
    handle->read_pos = 0;
    return 0;
}

int t64_seek_to_next_file(t64_handle *handle, int allow_wrap)
{
    if (handle == nullptr)
        return -1;
    int count = static_cast<int>(handle->directory.size());
    int n = handle->current;
    // The second pass covers the whole directory, including the current entry. With three entries,
    // only entry 1 normal and current, it tests 2, then 0, then 1, and returns 1. When nothing
    // matches, the current entry and read position stay as they were.
    for (int pass = 0; pass < (allow_wrap ? 2 : 1); pass++) {
        for (n = n + 1; n < count; n++) {
            if (handle->directory[static_cast<size_t>(n)].entry_type == T64_ENTRY_NORMAL) {
                handle->current = n;
                handle->read_pos = 0;
                return n;
            }
        }
        n = -1;
    }
    return -1;
}

const t64_file_record *t64_current_entry(const t64_handle *handle)
{
    if (handle == nullptr)
        return nullptr;
    if (handle->current < 0) {
        log_write_error(LOG_SILENT, "T64: Negative file number.");
        return nullptr;
    }
    if (handle->current >= static_cast<int>(handle->directory.size()))
        return nullptr;
    return &handle->directory[static_cast<size_t>(handle->current)];
}

int t64_read(t64_handle *handle, uint8_t *buffer, int length)
{
    // The index is tested here first, so a read before any seek fails without the log message of
    // t64_current_entry.
    const t64_file_record *record = handle != nullptr && handle->current >= 0
                                        ? t64_current_entry(handle)
                                        : nullptr;
    if (record == nullptr || length < 0)
        return -1;
    if (length == 0)
        return 0;
    uint32_t file_length = t64_file_length(record);
    if (handle->read_pos >= file_length)
        return -1;
    // Cannot wrap, as the position is below the length here. At 90 of 100 bytes, a request for 20
    // is cut to 10.
    uint32_t wanted = file_length - handle->read_pos;
    if (static_cast<uint32_t>(length) < wanted)
        wanted = static_cast<uint32_t>(length);
    // The offset comes from the archive: any 32-bit value fits a long on
    // this host, and a position past the end simply reads nothing.
    long offset = static_cast<long>(record->data_offset) + static_cast<long>(handle->read_pos);
    if (fseek(handle->file, offset, SEEK_SET) != 0)
        return -1;
    size_t got = fread(buffer, 1, wanted, handle->file);
    // Advances by what was really read. If the archive ends early, the position stays below the
    // file's length and later calls return 0, not -1.
    handle->read_pos += static_cast<uint32_t>(got);
    return static_cast<int>(got);
}

void t64_get_header(const t64_handle *handle, uint8_t *out)
{
    // Copies 16 of the 24 stored bytes and adds no terminator; out must have room for 16.
    memcpy(out, handle->tape_name, T64_NAME_LENGTH);
}
