// fsdevice.h - the host-directory drive on units 8-11, and P00 files.
//
// A drive that serves a directory of the host file system in place of a
// disk image. It sits on the serial bus like the virtual drive and answers
// the same five operations: LOAD and SAVE go to host files, "$" gives a
// BASIC listing of the host directory, channel 15 takes a few DOS commands
// (cd, md, rd, scratch, rename, M-R, UI) and gives a drive-style status.
// A host file is a plain file (its host name is the CBM name) or a PC64
// P00 file: a 26-byte header with the real CBM name in front of the data,
// under a short host name with the extension P00, S00, ... (D, S, P, U, R
// for DEL, SEQ, PRG, USR, REL, then two digits).
//
// Host safety: the names come from whatever program runs in the machine,
// so every host path the drive opens, creates, renames or deletes is kept
// inside the unit's directory (FSDevice8Dir ...): absolute names and ".."
// are refused, and the path is checked again after the host resolved its
// links. "CD" moves a current directory of the unit inside that directory
// and never the process's own. Only regular files are opened as files (a
// FIFO or device under the directory would stall the machine). Each unit
// has its own channels and error channel, so a CLOSE on one unit never
// closes another unit's file.
// Linux names are case-sensitive where the drive's programs expect a
// case-blind disk: a name or pattern that finds no file as typed finds one
// whose name differs only in the case of its letters.
// Not modelled: REL files as records (a REL P00 file reads as a plain
// byte stream), a block count of free space (the listing says 0).
// References: the 1541 user's guide (channels, DOS commands, status
// messages); the PC64 emulator's description of its P00 file format.
#pragma once

#include <cstdint>
#include <cstdio>

struct vdrive_unit;

constexpr int FSDEVICE_FIRST_UNIT = 8, FSDEVICE_LAST_UNIT = 11;
constexpr int FSDEVICE_CHANNELS = 16;
constexpr int FSDEVICE_COMMAND_MAX = 1023; // bytes a command may hold
constexpr int P00_HEADER_SIZE = 26;
constexpr int P00_NAME_LENGTH = 16;

// The header of a P00 file.
struct p00_header {
    char magic[8];                      // "C64File" and a zero byte
    uint8_t name[P00_NAME_LENGTH + 1];  // the CBM name, padded with zero bytes
    uint8_t record_length;              // of a REL file, else 0
};

int fsdevice_register_resources(void);
int fsdevice_register_options(void);
// At exit: the four directory settings' strings.
void fsdevice_free_resource_strings(void);

// Puts the host-directory drive on the unit's bus address; 0, or -1.
int fsdevice_attach(unsigned int unit, const char *name);

// The five bus operations (media/serial.h): results are ST bits.
int fsdevice_open(vdrive_unit *vdrive, const char *name, int length, unsigned int channel);
int fsdevice_close(vdrive_unit *vdrive, unsigned int channel);
int fsdevice_read(vdrive_unit *vdrive, uint8_t *byte, unsigned int channel);
int fsdevice_write(vdrive_unit *vdrive, uint8_t byte, unsigned int channel);
// Runs the command collected on channel 15.
void fsdevice_flush(vdrive_unit *vdrive, unsigned int channel);

// The host file (a new string) that a LOAD of the name (PETSCII, as the
// Kernal sends it on channel 0) opens on the unit, or none.
char *fsdevice_find_load_file(int unit, const char *name, int length);

// The unit's directory (FSDevice<unit>Dir), or none for another unit.
const char *fsdevice_get_pathi(int unit);
// Sets FSDevice<unit>Dir.
void fsdevice_set_dir(const char *path, int unit);
// Sets the unit's error channel to the code's status line (a pending error
// stays until it was read or code 0 replaces it).
void fsdevice_set_error(vdrive_unit *vdrive, int code);

// The CBM file type (0 DEL ... 4 REL) of a P00-family host name, or -1.
int p00_type_from_extension(const char *name);
// Reads the header from the file's position: -1 for a short file or wrong
// magic, else the 17 name bytes go to name (when given) and the record
// length to record_length (when given); 0.
int p00_read_header(FILE *file, uint8_t *name, unsigned int *record_length);
// The host name part of a new P00 file for a CBM name (at most 16 bytes of
// it): up to 8 characters of A-Z, 0-9 and '_'. out holds 9 bytes.
void p00_reduce_name(const uint8_t *name, int length, char *out);

// Pattern test of the drive's file lookups: '*' takes the rest of the
// name, '?' any one character (also one past the end of the name); an
// empty pattern matches nothing. Letters match in either case.
int fsdevice_name_match(const char *pattern, const char *name);
// Pattern test of "$" listings: '?' takes exactly one character, '*' at the
// end the rest, '*' before a character c skips to the first c; name and
// pattern end together. Letters match in either case.
int fsdevice_listing_match(const char *pattern, const char *name);
