// t64.h - T64 tape archives: a directory of program files with their data.
//
// A T64 file holds the programs of a tape at file level, not as pulses: a
// 64-byte header (magic, version, directory size, entries in use, tape
// name), then 32-byte directory entries (entry type, CBM file type, start
// and exclusive end address, file offset of the data, 16-byte name), then
// the data. The tape layer (tape.h) serves the Kernal's tape routines from
// it and the image listing lists it. T64 files are only ever read.
// Archives in the wild carry well-known quirks that the reader tolerates:
// a directory size of 0 (read as 1), free entries (type 0) between used
// ones, end addresses that do not fit the data (the file is read only as
// far as the archive reaches, and an end below the start gives the 16-bit
// length), and magics followed by arbitrary padding (only the magic's own
// characters are compared). An in-use count above the directory size is
// rejected: the directory itself is then not trustworthy.
// Not modelled: writing T64 files.
// Reference: the T64 format description published with the C64S emulator
// and its later public write-ups.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

constexpr int T64_HEADER_SIZE = 64, T64_ENTRY_SIZE = 32, T64_NAME_LENGTH = 16,
              T64_MAGIC_SIZE = 32, T64_TAPE_NAME_SIZE = 24;
constexpr int T64_ENTRY_NORMAL = 1; // every other entry type is skipped

// One directory entry as read.
struct t64_file_record {
    int entry_type;
    uint8_t name[T64_NAME_LENGTH];
    uint8_t cbm_type; // kept, not used
    uint16_t start_address;
    uint16_t end_address; // exclusive
    uint32_t data_offset;
};

struct t64_handle {
    char *name;
    FILE *file;
    uint8_t magic[T64_MAGIC_SIZE];
    uint16_t version;
    uint16_t num_entries; // 0 in the file is read as 1
    uint16_t used_entries;
    uint8_t tape_name[T64_TAPE_NAME_SIZE];
    std::vector<t64_file_record> directory;
    int current;       // index of the current entry, -1 before the first
    uint32_t read_pos; // bytes already read of the current file
};

// Opens name for reading (read_only becomes 1); none when the file cannot
// be opened, is short, or its header or directory is not a T64's.
t64_handle *t64_open(const char *name, int *read_only);
int t64_close(t64_handle *handle);
// The first entry, its data from the start; -1 without entries.
int t64_seek_start(t64_handle *handle);
// Entry n (0 the first) as the current one; -1 outside the directory.
int t64_seek_to_file(t64_handle *handle, int n);
// The next entry of type 1 after the current one; past the last one -1,
// unless wrapping is allowed: then once more from entry 0. Returns the new
// current index.
int t64_seek_to_next_file(t64_handle *handle, int allow_wrap);
// The current entry, or none before the first or past the directory.
const t64_file_record *t64_current_entry(const t64_handle *handle);
// Up to length bytes of the current file, never past its length; the count,
// 0 for length 0, -1 without a current file, for a negative length, once
// the file is read to its end, or when the archive cannot be read there.
int t64_read(t64_handle *handle, uint8_t *buffer, int length);
// The first 16 bytes of the tape name (the name a listing shows).
void t64_get_header(const t64_handle *handle, uint8_t *out);
// A file's length: end minus start as a 16-bit value.
uint16_t t64_file_length(const t64_file_record *record);
