// tap.h - TAP files: the pulses a datasette reads from a real tape.
//
// A TAP file is a 20-byte header ("C64-TAPE-RAW" or "C16-TAPE-RAW",
// version, system, the size of the pulse data) and then one byte per pulse:
// a non-zero byte n is a pulse of n * 8 processor cycles. A zero byte is an
// overflow pulse in version 0; in version 1 the next three bytes hold the
// pulse's length in cycles (low byte first).
// This module owns the handle and the file (open, create, close), and a
// pulse-level decoder that finds the files stored with the Kernal's tape
// encoding: a pilot of short pulses, the sync countdown $89..$81 and the
// 192-byte header block with its XOR check byte. The datasette plays and
// records the pulses; the tape layer and the image listing step from file
// to file with the decoder.
// Not modelled: decoding of turbo loaders' encodings (only the Kernal's
// headers are recognised) and of the data blocks (the datasette feeds them
// to the Kernal as pulses).
// Reference: the TAP format description published with the CCS64 tape
// tools; the C64 Kernal ROM listing (tape block format, $F72C onwards).
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int TAP_HEADER_SIZE = 20, TAP_MAGIC_SIZE = 12, TAP_NAME_LENGTH = 16;
constexpr int TAP_DATA_START = TAP_HEADER_SIZE;

// The header of the file the decoder found last.
struct tap_file_record {
    uint8_t name[TAP_NAME_LENGTH + 1];
    uint8_t type; // the header block's type byte
    uint16_t start_address;
    uint16_t end_address;
};

struct tap_handle {
    char *name;
    FILE *file;
    uint32_t size; // pulse data bytes: the file length minus the header, raised by recording
    uint8_t version;
    uint8_t system;
    uint8_t magic[TAP_MAGIC_SIZE];
    int current_file; // number of the file last found, -1 before the first
    int position;     // byte position in the pulse data (the current file's pilot after a search)
    int data_start;   // TAP_DATA_START
    tap_file_record *current_entry;
    int counter_position; // tape position in units of 8 cycles (the datasette's)
    int length;           // the tape's length in the same units (the datasette's)
    int counter;          // the counter shown, 0-999
    int mode;             // the datasette's control state
    int read_only;
    int changed; // pulses were recorded: the header's size is written on close
};

// The decoder's pulse classes in cycles (short min/max, medium min/max,
// long min/max); kept as pulse bytes (cycles / 8).
void tap_set_pulse_limits(const uint32_t limits[6]);

// Opens name for reading and writing, or only for reading (read_only then
// 1) when that fails or read_only was asked for; none for a file that does
// not open, is not a TAP file, or holds 2 bytes of pulse data or less.
tap_handle *tap_open(const char *name, int *read_only);
// Writes the data size into the header when pulses were recorded, closes
// the stream, frees the handle; the result of closing.
int tap_close(tap_handle *handle);
// A new empty tape: the header and four zero pulse bytes; 0 or -1.
int tap_create(const char *name);
int tap_seek_start(tap_handle *handle);
// The next Kernal file header on the tape; on failure, when wrapping is
// allowed, once more from the start of the tape. 0 or -1.
int tap_seek_to_next_file(tap_handle *handle, int allow_wrap);
// File n from the start of the tape (1 the first); 0 or -1.
int tap_seek_to_file(tap_handle *handle, int n);
// The 12 magic bytes (the name a listing shows).
void tap_get_header(const tap_handle *handle, uint8_t *out);
const tap_file_record *tap_current_entry(const tap_handle *handle);

// Decoder steps, for tests and the listing. tap_read_byte: one decoded byte
// 0-255, -2 where no valid byte is, -1 at the end of the data.
int tap_read_byte(tap_handle *handle);
// Four consecutive 256-byte blocks of short pulses; position is where the
// first began. 0, or -1 at the end of the data.
int tap_find_pilot(tap_handle *handle);
int tap_find_next_header(tap_handle *handle);
