// tape.h - the tape of device 1 and the Kernal's trapped tape routines.
//
// The machine has one tape: a T64 archive (t64.h) or a TAP pulse file
// (tap.h). While no tape or a T64 tape is attached, two Kernal tape
// routines are trapped: "TapeFindHeader" fills the tape buffer with the
// next program's header, "TapeReceive" copies the program's bytes straight
// into RAM. A TAP tape takes the traps out, so that the Kernal's own code
// reads the pulses the datasette plays. The layer also offers tape images
// independent of their kind (open, close, seek, read, current file) for
// autostart and the image listing, and the tape's snapshot modules
// "TAPIMAGE" (the TAP file itself) and "TAPE".
// Addresses the traps take from a program or an archive are wrapped at
// $FFFF as the Kernal's own 16-bit pointers wrap, so that every write stays
// inside the 64 KB RAM.
// A TAP tape's pulses are played by the datasette (media/datasette.h),
// whose snapshot module follows the tape's.
// References: the C64 Kernal ROM listing (tape buffer pointer $B2, ST $90,
// verify flag $93, saved IRQ vector $029F, start $C1, end $AE, key buffer
// $0277 with its count $C6; FAH at $F72C, RDBLK ending at $FC93).
#pragma once

#include <cstdint>

#include "core/log.h"

struct rom_trap;
struct snapshot_file;

enum tape_kind : int { TAPE_KIND_T64 = 0, TAPE_KIND_TAP = 1 };

struct tape_handle {
    char *name; // none while no tape is attached
    int read_only; // in: asked for; out: opened read-only (a T64 always is)
    int kind;
    void *object; // t64_handle or tap_handle
};

// One file of a tape as tape_current_file describes it.
struct tape_file_entry {
    uint8_t name[17]; // 16 bytes and a zero byte
    uint8_t type;     // 1 for a file
    uint16_t start_address;
    uint16_t end_address;
};

struct tape_machine_params {
    uint16_t buffer_pointer_address;
    uint16_t status_address;
    uint16_t verify_flag_address;
    uint16_t irq_save_address; // 0: none
    uint32_t irq_value;        // its two bytes are written there after a trap
    uint16_t start_pointer_address;
    uint16_t end_pointer_address;
    uint16_t key_buffer_address;
    uint16_t key_count_address;
    const rom_trap *traps; // ended by a record without a name
    uint32_t pulse_limits[6]; // cycles: short min/max, medium min/max, long min/max
};

extern log_id tape_log;

int tape_setup(const tape_machine_params *params);
void tape_release(void);
// Replaces the trap rows of tape_setup's parameters (for another Kernal);
// they are listed again if the old ones were.
void tape_set_traps(const rom_trap *traps);
// The machine's tape (unit 1), or none before tape_setup.
tape_handle *tape_current_tape(void);

// Unit 1 only, a non-empty name; 0 or -1. An unreadable file keeps the
// previous tape.
int tape_attach_file(int unit, const char *name);
// The result of closing the image; 0 without a tape, -1 for another unit.
int tape_detach_file(int unit);
int tape_is_tap_attached(void);

// Tape images of either kind.
int tape_image_open(tape_handle *handle);
int tape_image_close(tape_handle *handle);
int tape_get_header(tape_handle *handle, uint8_t *out);
int tape_seek_start(tape_handle *handle);
// File n: 0 the first of a T64's directory entries, 1 the first file on a
// TAP tape, as each format numbers them.
int tape_seek_to_file(tape_handle *handle, int n);
int tape_seek_to_next_file(tape_handle *handle, int allow_wrap);
int tape_read(tape_handle *handle, uint8_t *buffer, int length);
// The current file, overwritten by each call; none without one.
const tape_file_entry *tape_current_file(tape_handle *handle);

// A tape for a listing, apart from the attached one; none after the error
// "Cannot open file `%s'".
tape_handle *tape_open_standalone(const char *name, int read_only);
// -1 when closing fails (the handle then stays).
int tape_close_standalone(tape_handle *handle);

// The traps: 1, the call was served (resume at the trap's resume address).
int tape_trap_find_header(void);
int tape_trap_receive(void);

int tape_snapshot_store(snapshot_file *snapshot, int save_image);
int tape_snapshot_restore(snapshot_file *snapshot);
// 0 when a "TAPE" module of this version can be read, else -1 with the
// version message.
int tape_snapshot_check_version(uint8_t major, uint8_t minor);
