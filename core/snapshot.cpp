// snapshot.cpp - the snapshot container: file and module headers, bounded
// little-endian reads and writes, the write-to-temporary-then-rename save.

#include "core/snapshot.h"

#include <cstdlib>
#include <cstring>

#include "core/file_util.h"
#include "core/heap_string.h"
#include "core/log.h"
#include "core/speed.h"
#include "core/zfile.h"

// Carries a component's values to and from a snapshot stream. Writing runs create, start, puts,
// finish, close; reading runs open, find, gets, finish, close. A module record borrows the file's
// stream and its single position, so modules are handled one after another, and each is finished
// before the next starts and before the file is closed. While writing, the module's size grows
// with each put and finish stores it. A failed write also marks the file, and close acts on that
// mark.
const char snapshot_magic[SNAPSHOT_MAGIC_LENGTH] = {'Q', 'A', 'R', 'N', ' ', 'S', 'n', 'a', 'p', 's',
                                                    'h', 'o', 't', ' ', 'F', 'i', 'l', 'e', 0x1a};

namespace {

// Both a machine name and a module name match when the expected name
// covers the start of the field and the field ends right after it (or is
// full). A name longer than the field is compared in its first 16 bytes.
bool snapshot_name_matches(const uint8_t *field, const char *expected)
{
    size_t n = strnlen(expected, SNAPSHOT_MODULE_NAME_LENGTH);
    if (memcmp(field, expected, n) != 0)
        return false;
    // With "CPU" n is 3, so field[3] must be zero and a stored "CPU1" does not match. The length
    // test comes first because field[16] would lie outside the name.
    return n == SNAPSHOT_MODULE_NAME_LENGTH || field[n] == 0;
}

void snapshot_name_field(uint8_t *field, const char *name)
{
    // The zero fill supplies the end mark that snapshot_name_matches looks for. A name of 16 or
    // more bytes fills the field and leaves no zero.
    memset(field, 0, SNAPSHOT_MODULE_NAME_LENGTH);
    memcpy(field, name, strnlen(name, SNAPSHOT_MODULE_NAME_LENGTH));
}

int snapshot_write_raw(snapshot_file *file, const void *data, size_t length)
{
    // An empty write succeeds without touching data, so the pointer is not used when a caller
    // passes a count of zero.
    if (length == 0)
        return 0;
    if (fwrite(data, 1, length, file->stream) != length) {
        // The mark stays set for the life of the record: even if a caller ignores the -1 and later
        // writes succeed, snapshot_file_close will not rename the file.
        file->failed = 1;
        return -1;
    }
    return 0;
}

int snapshot_put_raw(snapshot_module *module, const void *data, size_t length)
{
    if (snapshot_write_raw(module->file, data, length) < 0)
        return -1;
    // Counted only after the whole block was accepted. The header and the size field patched in by
    // snapshot_module_finish go through snapshot_write_raw instead, so they are not counted here.
    module->size += static_cast<uint32_t>(length);
    return 0;
}

// The bound of every read: the bytes asked for must lie inside the module.
bool snapshot_fits(snapshot_module *module, uint64_t length)
{
    // The position is taken from the stream itself, so there is no separate read counter to keep
    // in step. A module at 37 with size 26 ends at 63; after its header the position is 59, so 4
    // bytes fit and 5 do not.
    long position = ftell(module->stream);
    if (position < 0 || position < module->start)
        return false;
    // The sum is formed in 64 bits, so a large stored size or a large request cannot wrap round
    // and appear to fit.
    uint64_t end = static_cast<uint64_t>(module->start) + module->size;
    return static_cast<uint64_t>(position) + length <= end;
}

int snapshot_get_raw(snapshot_module *module, void *data, uint64_t length)
{
    // The bound is tested before fread, so a refused request leaves both the stream position and
    // the caller's buffer as they were.
    if (!snapshot_fits(module, length))
        return -1;
    if (length == 0)
        return 0;
    return fread(data, 1, length, module->stream) == length ? 0 : -1;
}

uint16_t snapshot_le16(const uint8_t *b)
{
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t snapshot_le32(const uint8_t *b)
{
    // The top byte is widened to unsigned before the shift, because as a promoted int a value of
    // 0x80 or more would be shifted into the sign bit.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

void snapshot_store_le16(uint8_t *b, uint16_t v)
{
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
}

// Frees the record and its names only. The stream must already be closed, and by the function that
// fits its mode: fclose for writing, zfile_close_stream for reading.
void snapshot_file_free(snapshot_file *file)
{
    heap_free(file->file_name);
    heap_free(file->temp_name);
    heap_free(file);
}

int snapshot_write_header(snapshot_file *file, uint8_t major, uint8_t minor,
                          const char *machine_name)
{
    uint8_t header[SNAPSHOT_FILE_HEADER_SIZE];
    memcpy(header, snapshot_magic, SNAPSHOT_MAGIC_LENGTH);
    header[SNAPSHOT_MAGIC_LENGTH] = major;
    header[SNAPSHOT_MAGIC_LENGTH + 1] = minor;
    snapshot_name_field(header + SNAPSHOT_MAGIC_LENGTH + 2, machine_name);
    return snapshot_write_raw(file, header, sizeof header);
}

// Reads from the current position and leaves the stream at the module's first data byte. The
// outputs are set only when all 22 bytes arrived; the size is passed on unchecked, so callers must
// judge it before using it to move on.
int snapshot_read_module_header(FILE *stream, uint8_t *name, uint8_t *major, uint8_t *minor,
                                uint32_t *size)
{
    uint8_t header[SNAPSHOT_MODULE_HEADER_SIZE];
    if (fread(header, 1, sizeof header, stream) != sizeof header)
        return -1;
    memcpy(name, header, SNAPSHOT_MODULE_NAME_LENGTH);
    *major = header[SNAPSHOT_MODULE_NAME_LENGTH];
    *minor = header[SNAPSHOT_MODULE_NAME_LENGTH + 1];
    *size = snapshot_le32(header + SNAPSHOT_MODULE_NAME_LENGTH + 2);
    return 0;
}

} // namespace

snapshot_file *snapshot_file_create(const char *name, uint8_t major, uint8_t minor,
                                    const char *machine_name)
{
    if (name == nullptr || *name == 0 || machine_name == nullptr)
        return nullptr;
    char *temp_name = nullptr;
    FILE *stream = file_create_temporary_beside(name, &temp_name);
    if (stream == nullptr)
        return nullptr;
    auto *file = static_cast<snapshot_file *>(heap_alloc_zeroed(1, sizeof(snapshot_file)));
    file->stream = stream;
    file->write_mode = 1;
    file->file_name = string_dup(name);
    // The record takes over the temporary name here; from now on snapshot_file_discard can clean
    // up stream, file and names together.
    file->temp_name = temp_name;
    if (snapshot_write_header(file, major, minor, machine_name) < 0) {
        snapshot_file_discard(file);
        return nullptr;
    }
    file->first_module_offset = SNAPSHOT_FILE_HEADER_SIZE;
    return file;
}

snapshot_file *snapshot_file_open(const char *name, uint8_t *major, uint8_t *minor,
                                  const char *machine_name)
{
    if (name == nullptr || machine_name == nullptr)
        return nullptr;
    FILE *stream = zfile_open_stream(name, "rb");
    if (stream == nullptr)
        return nullptr;
    uint8_t header[SNAPSHOT_FILE_HEADER_SIZE];
    // The magic is read and compared by itself before the rest of the header, so a short or
    // foreign file is turned away before the version outputs are touched.
    if (fread(header, 1, SNAPSHOT_MAGIC_LENGTH, stream) != SNAPSHOT_MAGIC_LENGTH ||
        memcmp(header, snapshot_magic, SNAPSHOT_MAGIC_LENGTH) != 0) {
        zfile_close_stream(stream);
        return nullptr;
    }
    if (fread(header + SNAPSHOT_MAGIC_LENGTH, 1, 2, stream) != 2) {
        zfile_close_stream(stream);
        return nullptr;
    }
    *major = header[SNAPSHOT_MAGIC_LENGTH];
    *minor = header[SNAPSHOT_MAGIC_LENGTH + 1];
    uint8_t *machine = header + SNAPSHOT_MAGIC_LENGTH + 2;
    if (fread(machine, 1, SNAPSHOT_MACHINE_NAME_LENGTH, stream) != SNAPSHOT_MACHINE_NAME_LENGTH) {
        zfile_close_stream(stream);
        return nullptr;
    }
    // The versions have already been handed out at this point, so a caller may find them set even
    // though the result is null.
    if (!snapshot_name_matches(machine, machine_name)) {
        log_write_error(LOG_DEFAULT, "SNAPSHOT: Wrong machine type.");
        zfile_close_stream(stream);
        return nullptr;
    }
    auto *file = static_cast<snapshot_file *>(heap_alloc_zeroed(1, sizeof(snapshot_file)));
    file->stream = stream;
    // All 37 header bytes have been consumed, so the stream now stands at the first module.
    // Searches and the module check return to this offset.
    file->first_module_offset = ftell(stream);
    file->write_mode = 0;
    // The time spent loading must not count as lag of the next frame.
    speed_restart_measurement();
    return file;
}

int snapshot_file_close(snapshot_file *file)
{
    if (file == nullptr)
        return -1;
    if (!file->write_mode) {
        int result = zfile_close_stream(file->stream);
        snapshot_file_free(file);
        return result < 0 ? -1 : 0;
    }
    // Buffered data meets the disk only here: a full disk shows up in the
    // flush or the close, and must keep the old snapshot.
    bool good = !file->failed && fflush(file->stream) == 0 && !ferror(file->stream);
    // fclose stands on the left of the && so that the stream is closed even when an earlier step
    // failed. The close also has to precede the rename, since it may still write data.
    good = fclose(file->stream) == 0 && good;
    file->stream = nullptr;
    if (good && host_rename(file->temp_name, file->file_name) == 0) {
        snapshot_file_free(file);
        return 0;
    }
    // Reached when a write, the flush, the close or the rename failed. Only the temporary file is
    // removed; the target has not been touched.
    host_remove(file->temp_name);
    snapshot_file_free(file);
    return -1;
}

int snapshot_file_discard(snapshot_file *file)
{
    if (file == nullptr)
        return -1;
    if (!file->write_mode)
        return snapshot_file_close(file);
    // The results of the close and the removal are ignored, as the data is being thrown away, so
    // discarding a file being written gives 0.
    fclose(file->stream);
    host_remove(file->temp_name);
    snapshot_file_free(file);
    return 0;
}

snapshot_module *snapshot_module_start(snapshot_file *file, const char *name, uint8_t major,
                                       uint8_t minor)
{
    if (file == nullptr || !file->write_mode || name == nullptr)
        return nullptr;
    // The module begins wherever the stream stands, which is the end of the previous module only
    // once snapshot_module_finish has moved back there.
    long start = ftell(file->stream);
    if (start < 0)
        return nullptr;
    // The size field goes out as zero and holds its place until finish. A module left unfinished
    // therefore keeps a size below 22, which the search cannot step over and
    // snapshot_check_modules refuses.
    uint8_t header[SNAPSHOT_MODULE_HEADER_SIZE] = {};
    snapshot_name_field(header, name);
    header[SNAPSHOT_MODULE_NAME_LENGTH] = major;
    header[SNAPSHOT_MODULE_NAME_LENGTH + 1] = minor;
    if (snapshot_write_raw(file, header, sizeof header) < 0)
        return nullptr;
    auto *module = static_cast<snapshot_module *>(heap_alloc_zeroed(1, sizeof(snapshot_module)));
    module->file = file;
    module->stream = file->stream;
    module->write_mode = 1;
    module->start = start;
    module->size = SNAPSHOT_MODULE_HEADER_SIZE;
    // The size follows the 16 name bytes and two version bytes: for a module starting at 37 it
    // lies at 55.
    module->size_offset = start + SNAPSHOT_MODULE_NAME_LENGTH + 2;
    return module;
}

snapshot_module *snapshot_module_find(snapshot_file *file, const char *name, uint8_t *major,
                                      uint8_t *minor)
{
    return snapshot_module_find_nth(file, name, 0, major, minor);
}

snapshot_module *snapshot_module_find_nth(snapshot_file *file, const char *name, int skip,
                                          uint8_t *major, uint8_t *minor)
{
    if (file == nullptr || file->write_mode || name == nullptr)
        return nullptr;
    uint8_t found_major = 0, found_minor = 0;
    snapshot_module *module = nullptr;
    long position = file->first_module_offset;
    if (fseek(file->stream, position, SEEK_SET) == 0) {
        for (;;) {
            uint8_t field[SNAPSHOT_MODULE_NAME_LENGTH];
            uint32_t size = 0;
            if (snapshot_read_module_header(file->stream, field, &found_major, &found_minor, &size) < 0)
                break;
            // skip is lowered only when the name matches, as && stops at a mismatch. With skip 1
            // the first match sees 1 and is passed over, the second sees 0 and is taken. A
            // negative skip finds nothing.
            if (snapshot_name_matches(field, name) && skip-- == 0) {
                // The stream already stands just behind the header, so the first get reads the
                // module's first data byte. write_mode stays 0 from the zeroed allocation.
                module = static_cast<snapshot_module *>(heap_alloc_zeroed(1, sizeof(snapshot_module)));
                module->file = file;
                module->stream = file->stream;
                module->start = position;
                module->size = size;
                module->size_offset = position + SNAPSHOT_MODULE_NAME_LENGTH + 2;
                break;
            }
            // A size that cannot hold its own header would loop or walk
            // backwards: the file is broken from here on.
            if (size < SNAPSHOT_MODULE_HEADER_SIZE)
                break;
            // The stored size includes the header, so adding it to the header's offset gives the
            // next header: 37 plus 26 leads to 63. At the end of the file the next header read
            // fails and ends the search.
            position += static_cast<long>(size);
            if (fseek(file->stream, position, SEEK_SET) != 0)
                break;
        }
    }
    // Set on failure too. If no header could be read both versions are 0; otherwise they may
    // belong to a module with another name.
    if (major != nullptr)
        *major = found_major;
    if (minor != nullptr)
        *minor = found_minor;
    if (module == nullptr)
        fseek(file->stream, file->first_module_offset, SEEK_SET);
    return module;
}

int snapshot_module_finish(snapshot_module *module)
{
    if (module == nullptr)
        return -1;
    int result = 0;
    // Worked out from the record rather than the stream position, so it holds however much of the
    // module was read. A module at 37 with one dword has size 26 and ends at 63.
    long end = module->start + static_cast<long>(module->size);
    if (module->write_mode) {
        uint8_t size[4];
        store_le32(size, module->size);
        if (fseek(module->stream, module->size_offset, SEEK_SET) != 0 ||
            snapshot_write_raw(module->file, size, sizeof size) < 0)
            result = -1;
        // Tried even when storing the size failed. Without this move the next module would start
        // right after the size field and overwrite this one's data.
        if (fseek(module->stream, end, SEEK_SET) != 0)
            result = -1;
        // A failed fseek does not pass through snapshot_write_raw, so the file is marked here as
        // well and close keeps the old target.
        if (result < 0)
            module->file->failed = 1;
    } else if (fseek(module->stream, end, SEEK_SET) != 0) {
        result = -1;
    }
    heap_free(module);
    return result;
}

int snapshot_check_modules(snapshot_file *file,
                           int (*check)(const snapshot_module_info *module, void *context),
                           void *context)
{
    if (file == nullptr || file->write_mode || check == nullptr)
        return -1;
    if (fseek(file->stream, 0, SEEK_END) != 0)
        return -1;
    long end = ftell(file->stream);
    // A file that ends exactly after its header has no modules and passes with 0; the callback is
    // then not called.
    int result = end < file->first_module_offset ? -1 : 0;
    long position = file->first_module_offset;
    while (result == 0 && position < end) {
        snapshot_module_info info = {};
        uint8_t field[SNAPSHOT_MODULE_NAME_LENGTH];
        // The position is set afresh for each header, so the walk does not depend on where the
        // callback leaves the stream. The size is compared with the bytes left, which also keeps
        // the later addition to position within the file.
        if (fseek(file->stream, position, SEEK_SET) != 0
            || snapshot_read_module_header(file->stream, field, &info.major, &info.minor,
                                           &info.size) < 0
            || info.size < SNAPSHOT_MODULE_HEADER_SIZE
            || info.size > static_cast<uint64_t>(end - position)) {
            result = -1;
            break;
        }
        // info was zeroed and its name has one byte more than the field, so a name filling all 16
        // bytes is still terminated.
        memcpy(info.name, field, SNAPSHOT_MODULE_NAME_LENGTH);
        // Any value other than 0 stops the walk and becomes the result, unless the final return to
        // the first module fails and replaces it with -1.
        result = check(&info, context);
        position += static_cast<long>(info.size);
    }
    if (fseek(file->stream, file->first_module_offset, SEEK_SET) != 0)
        result = -1;
    return result;
}

// ---- writes ----

int snapshot_put_byte(snapshot_module *module, uint8_t value)
{
    return snapshot_put_raw(module, &value, 1);
}

int snapshot_put_word(snapshot_module *module, uint16_t value)
{
    uint8_t b[2];
    snapshot_store_le16(b, value);
    return snapshot_put_raw(module, b, sizeof b);
}

int snapshot_put_dword(snapshot_module *module, uint32_t value)
{
    uint8_t b[4];
    store_le32(b, value);
    return snapshot_put_raw(module, b, sizeof b);
}

int snapshot_put_bytes(snapshot_module *module, const uint8_t *values, unsigned count)
{
    return snapshot_put_raw(module, values, count);
}

int snapshot_put_words(snapshot_module *module, const uint16_t *values, unsigned count)
{
    // Values go out one at a time so that the byte order is the same on any host. Those written
    // before a failure stay counted in the module's size.
    for (unsigned i = 0; i < count; i++)
        if (snapshot_put_word(module, values[i]) < 0)
            return -1;
    return 0;
}

int snapshot_put_dwords(snapshot_module *module, const uint32_t *values, unsigned count)
{
    for (unsigned i = 0; i < count; i++)
        if (snapshot_put_dword(module, values[i]) < 0)
            return -1;
    return 0;
}

// ---- reads ----

int snapshot_get_byte(snapshot_module *module, uint8_t *value)
{
    // The byte goes through a local so that the caller's value keeps its old content when the read
    // fails.
    uint8_t b;
    if (snapshot_get_raw(module, &b, 1) < 0)
        return -1;
    *value = b;
    return 0;
}

int snapshot_get_word(snapshot_module *module, uint16_t *value)
{
    uint8_t b[2];
    if (snapshot_get_raw(module, b, sizeof b) < 0)
        return -1;
    *value = snapshot_le16(b);
    return 0;
}

int snapshot_get_dword(snapshot_module *module, uint32_t *value)
{
    uint8_t b[4];
    if (snapshot_get_raw(module, b, sizeof b) < 0)
        return -1;
    *value = snapshot_le32(b);
    return 0;
}

int snapshot_get_bytes(snapshot_module *module, uint8_t *values, unsigned count)
{
    return snapshot_get_raw(module, values, count);
}

int snapshot_get_words(snapshot_module *module, uint16_t *values, unsigned count)
{
    // The whole array is checked first: three words with only 4 bytes left fail before anything is
    // stored. The 64-bit factor matters for large counts, as 0x80000000 times 2 would wrap to 0 in
    // 32 bits.
    if (!snapshot_fits(module, 2ull * count))
        return -1;
    for (unsigned i = 0; i < count; i++)
        if (snapshot_get_word(module, &values[i]) < 0)
            return -1;
    return 0;
}

int snapshot_get_dwords(snapshot_module *module, uint32_t *values, unsigned count)
{
    // As for words, with 4 bytes each; a count of 0x40000000 would otherwise wrap to 0 and pass
    // the check.
    if (!snapshot_fits(module, 4ull * count))
        return -1;
    for (unsigned i = 0; i < count; i++)
        if (snapshot_get_dword(module, &values[i]) < 0)
            return -1;
    return 0;
}

// Widens without a sign: a stored 0xff gives 255, not -1.
int snapshot_get_byte_int(snapshot_module *module, int32_t *value)
{
    uint8_t b;
    if (snapshot_get_byte(module, &b) < 0)
        return -1;
    *value = b;
    return 0;
}

int snapshot_get_word_int(snapshot_module *module, int32_t *value)
{
    uint16_t w;
    if (snapshot_get_word(module, &w) < 0)
        return -1;
    *value = w;
    return 0;
}

// Keeps all 32 bits and reads them as signed, so a stored 0xffffffff gives -1, unlike the byte and
// word forms, whose results are not negative.
int snapshot_get_dword_int(snapshot_module *module, int32_t *value)
{
    uint32_t d;
    if (snapshot_get_dword(module, &d) < 0)
        return -1;
    *value = static_cast<int32_t>(d);
    return 0;
}

int snapshot_get_dword_uint(snapshot_module *module, uint32_t *value)
{
    return snapshot_get_dword(module, value);
}
