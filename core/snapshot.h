// snapshot.h - snapshot files: a header, then named and versioned modules.
//
// A snapshot holds the state of the emulated machine as a sequence of
// modules, each written and read by the component that owns the state. The
// file starts with a 37-byte header (the magic "QARN Snapshot File" and
// 0x1A, the snapshot's major and minor version, the machine name in 16
// zero-padded bytes); every module has a 22-byte header (name in 16 bytes,
// major, minor, a little-endian 32-bit size that counts the header and the
// data). Inside a module all values are little endian.
// Reads never pass the end of their module: a reader that asks for more
// than its module holds gets -1 instead of the next module's bytes.
// Files are read through the compressed-file layer, so a gzipped snapshot
// loads like a plain one.
// A new snapshot is written to a temporary file beside the target and
// takes the target's name only when it is closed complete: a save that
// fails part-way (a full disk, a module that cannot be written) leaves the
// snapshot that was there before untouched.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int SNAPSHOT_MAGIC_LENGTH = 19;
constexpr int SNAPSHOT_MACHINE_NAME_LENGTH = 16;
constexpr int SNAPSHOT_FILE_HEADER_SIZE = SNAPSHOT_MAGIC_LENGTH + 2 + SNAPSHOT_MACHINE_NAME_LENGTH;
constexpr int SNAPSHOT_MODULE_NAME_LENGTH = 16;
constexpr int SNAPSHOT_MODULE_HEADER_SIZE = SNAPSHOT_MODULE_NAME_LENGTH + 2 + 4;

extern const char snapshot_magic[SNAPSHOT_MAGIC_LENGTH];

struct snapshot_file {
    FILE *stream;
    long first_module_offset;
    int write_mode;
    int failed;       // writing: a write went wrong, the file must not replace the target
    char *file_name;  // writing: the target
    char *temp_name;  // writing: where the data goes until the file is complete
};

struct snapshot_module {
    snapshot_file *file;
    FILE *stream;
    int write_mode;
    long start;      // offset of the module header
    uint32_t size;   // writing: header and data so far; reading: the stored size
    long size_offset;
};

// Creates a new snapshot (replacing any file of that name once closed) and
// writes the header; null when the file cannot be made or the header not
// written (nothing is left behind then).
snapshot_file *snapshot_file_create(const char *name, uint8_t major, uint8_t minor,
                                    const char *machine_name);
// Opens for reading and checks the magic and the machine name ("SNAPSHOT:
// Wrong machine type." on the default log); the versions go to the outputs
// and are for the caller to judge.
snapshot_file *snapshot_file_open(const char *name, uint8_t *major, uint8_t *minor,
                                  const char *machine_name);
// Reading: closes the stream. Writing: completes the file and gives it the
// target name; -1 (and the target as it was) when any write of the file
// failed or the data cannot be stored.
int snapshot_file_close(snapshot_file *file);
// Writing only: abandons the new file; an older file by the target's name
// stays as it was. Reading: the same as snapshot_file_close.
int snapshot_file_discard(snapshot_file *file);

snapshot_module *snapshot_module_start(snapshot_file *file, const char *name, uint8_t major,
                                       uint8_t minor);
// Every search starts at the first module, so owners may look up their
// modules in any order; the versions of the last header read go to the
// outputs (either may be null).
snapshot_module *snapshot_module_find(snapshot_file *file, const char *name, uint8_t *major,
                                      uint8_t *minor);
// The same for the module of that name that follows skip others of it,
// for files that gave two chips one name.
snapshot_module *snapshot_module_find_nth(snapshot_file *file, const char *name, int skip,
                                          uint8_t *major, uint8_t *minor);
// Writing: stores the size and moves to the module's end. Reading: skips
// what was not read. Frees the record in both cases.
int snapshot_module_finish(snapshot_module *module);

// What snapshot_check_modules tells about each module: its name (cut at the
// field's first zero byte), versions and stored size.
struct snapshot_module_info {
    char name[SNAPSHOT_MODULE_NAME_LENGTH + 1];
    uint8_t major;
    uint8_t minor;
    uint32_t size;
};

// Reading only: walks every module header from the first module to the end
// of the file and hands each to check (which gives 0 or -1), so a caller can
// refuse a file before any module is applied. -1 when a header is cut
// short, a size cannot hold its own header or runs past the end of the
// file, or check refuses a module. Leaves the position at the first module.
int snapshot_check_modules(snapshot_file *file,
                           int (*check)(const snapshot_module_info *module, void *context),
                           void *context);

int snapshot_put_byte(snapshot_module *module, uint8_t value);
int snapshot_put_word(snapshot_module *module, uint16_t value);
int snapshot_put_dword(snapshot_module *module, uint32_t value);
int snapshot_put_bytes(snapshot_module *module, const uint8_t *values, unsigned count);
int snapshot_put_words(snapshot_module *module, const uint16_t *values, unsigned count);
int snapshot_put_dwords(snapshot_module *module, const uint32_t *values, unsigned count);

// A single value is stored only when it could be read whole; an array read
// that fails part-way leaves what it read so far.
int snapshot_get_byte(snapshot_module *module, uint8_t *value);
int snapshot_get_word(snapshot_module *module, uint16_t *value);
int snapshot_get_dword(snapshot_module *module, uint32_t *value);
int snapshot_get_bytes(snapshot_module *module, uint8_t *values, unsigned count);
int snapshot_get_words(snapshot_module *module, uint16_t *values, unsigned count);
int snapshot_get_dwords(snapshot_module *module, uint32_t *values, unsigned count);
int snapshot_get_byte_int(snapshot_module *module, int32_t *value);
int snapshot_get_word_int(snapshot_module *module, int32_t *value);
int snapshot_get_dword_int(snapshot_module *module, int32_t *value);
int snapshot_get_dword_uint(snapshot_module *module, uint32_t *value);
