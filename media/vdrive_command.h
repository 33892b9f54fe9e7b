// vdrive_command.h - channel 15 of the virtual drive: DOS commands and status.
//
// Bytes written to channel 15 (or the name it is opened with) are collected
// by the bus interface; when the bus ends the command phase the command runs
// here and its result becomes the status line "code,TEXT,track,sector\r"
// that reading channel 15 returns. Commands: B-A, B-F, B-P, B-R, B-W (and
// U1/UA, U2/UB), C, I, M-R, N, P, R, S, U0, UI+/UI-, UJ/U:, V.
// A status stays on the channel until status 0 replaces it (the channel
// was read to its end, another channel was opened, channel 15 was closed):
// the first error of a sequence is the one a program reads. Each unit keeps
// its own.
// Numbers from the program are checked where they enter: a track or sector
// that the disk does not have answers 66 before the BAM or the image is
// touched, a channel number outside 0-15 answers 70, a buffer position is
// taken as the byte the DOS stores.
// P positions a relative file (vdrive_rel.h); on any other channel it
// answers 70.
// Not modelled: M-W and M-E (no drive memory or processor; they answer 30).
// References: the 1541 and 1581 user's guides (DOS commands, error messages).
#pragma once

#include <cstdint>

struct vdrive_unit;

enum vdrive_dos_error : int {
    DOS_OK = 0,
    DOS_FILES_SCRATCHED = 1,
    DOS_MEMORY_READ = 4,        // not a message: channel 15 carries M-R data
    DOS_WRITE_ERROR = 25,
    DOS_WRITE_PROTECT_ON = 26,
    DOS_SYNTAX_ERROR = 30,
    DOS_SYNTAX_UNKNOWN_COMMAND = 31,
    DOS_SYNTAX_LONG_LINE = 32,
    DOS_SYNTAX_INVALID_NAME = 33,
    DOS_SYNTAX_NO_NAME = 34,
    DOS_RECORD_NOT_PRESENT = 50,
    DOS_WRITE_FILE_OPEN = 60,
    DOS_FILE_NOT_OPEN = 61,
    DOS_FILE_NOT_FOUND = 62,
    DOS_FILE_EXISTS = 63,
    DOS_FILE_TYPE_MISMATCH = 64,
    DOS_NO_BLOCK = 65,
    DOS_ILLEGAL_TRACK_OR_SECTOR = 66,
    DOS_NO_CHANNEL = 70,
    DOS_DISK_FULL = 72,
    DOS_POWER_UP = 73,
    DOS_DRIVE_NOT_READY = 74,
};

// Longest command the DOS accepts (its command buffer).
constexpr int VDRIVE_COMMAND_MAX_LENGTH = 128;

// Sets the unit's status (see above); DOS_MEMORY_READ puts the memory-read
// buffer on the channel instead of a text.
void vdrive_command_set_error(vdrive_unit *vdrive, int code, int track, int sector);
const char *vdrive_command_error_text(int code);
// Runs one command; the result code, also set as the status.
int vdrive_run_command(vdrive_unit *vdrive, const uint8_t *bytes, int length);
// Fills the memory-read buffer with count bytes from the drive's address
// space (ROM from $8000, 0 below); DOS_MEMORY_READ.
int vdrive_command_memory_read(vdrive_unit *vdrive, unsigned address, int count);
