// autostart.h - running a disk image, tape image, snapshot or program file
// with one action.
//
// Autostart attaches the file, resets the machine and then types for the
// user: once BASIC shows its prompt (found by reading the screen and the
// Kernal's cursor variables, as a person would look at the screen) it puts
// LOAD into the Kernal's key buffer, and RUN once the load is under way
// (the key buffer holds it until BASIC reads keys again). It is driven once
// per frame by the machine's frame hook, by the serial bus's attention and
// load-end hooks while a disk program loads, and by every reset of the main
// processor: a reset it did not ask for turns it off.
// A name that holds a quote, a carriage return or another control code (or
// is too long for the line) is never typed as it stands: BASIC would run
// what follows the quote or the line end. It is typed as a pattern ('?' for
// each such byte, a tape name cut before it) once the drive or the tape's
// listing shows that the pattern finds the same file first, else as "*"
// when that file is the first; otherwise autostart refuses ("Cannot type a
// name that loads '%s'.").
// A program file (PRG, or P00 with its CBM name in the header) is loaded
// from its own directory through the host-directory drive on unit 8.
// A snapshot is restored once the reset machine shows its prompt.
// A T64 tape loads through the tape traps; for a TAP tape autostart presses
// the datasette's play key when the Kernal asks for it.
// A disk program loads through the virtual drive: true drive emulation is
// switched off for the load (while the serial traps serve it) and back on
// after it, with the disk's ID and the last block read put into drive 8's
// memory as if the drive had loaded the program itself.
// References: the C64 Kernal ROM listing (key buffer at $0277 with its
// count at $C6, cursor blink flag $CC, screen line pointer $D1/$D2, cursor
// column $D3, line length $D5).
#pragma once

#include <cstdint>

// The states of autostart_state.
enum autostart_state_value : int {
    AUTOSTART_IDLE = 0,              // never started, or stopped by a foreign reset
    AUTOSTART_OFF = 1,               // turned off
    AUTOSTART_TAPE_WAIT_READY = 2,   // tape: waiting for READY. to type LOAD
    AUTOSTART_TAPE_WAIT_PLAY = 3,    // tape: waiting for PRESS PLAY ON TAPE
    AUTOSTART_WAIT_READY_TO_RUN = 4, // waiting for READY. to type RUN
    AUTOSTART_DISK_WAIT_READY = 5,   // disk: waiting for READY. to type LOAD
    AUTOSTART_DISK_LOADING = 6,      // disk: the load runs through the serial traps
    AUTOSTART_SNAPSHOT_WAIT_READY = 7,
    AUTOSTART_DONE = 8,
};

// Results of autostart_compare_screen.
enum autostart_screen_result : int {
    AUTOSTART_SCREEN_FOUND = 0,
    AUTOSTART_SCREEN_OTHER_TEXT = 1,
    AUTOSTART_SCREEN_NOT_YET = 2,
};

// The current state (autostart_state_value); only autostart changes it.
extern int autostart_state;

// The machine's configuration: main processor cycles after a reset before
// the screen is looked at (0: autostart not available), whether true drive
// emulation is switched around a disk load, and the zero-page addresses of
// the cursor blink flag, the cursor line pointer (two bytes, low first),
// the cursor column and the line length minus one (negative: a fixed line
// length of its magnitude). 0, or -1 when the log cannot be opened.
int autostart_setup(uint32_t minimum_cycles, int handle_true_drive, int blink_address,
                    int line_pointer_address, int column_address, int line_length_address);
// What follows the name in the LOAD typed for a tape: nothing for a BASIC
// that loads from the tape by default ("LOAD", "LOAD\"NAME\""), else the
// device, such as ",1" ("LOAD\"\",1"). Nothing until set; the text is
// kept by the caller.
void autostart_set_tape_device_text(const char *text);
// Frees what autostart holds (at exit).
void autostart_release(void);

// Autostarts file as a disk image, tape image, snapshot or program file,
// in that order. program_name (PETSCII, or none) picks the file to load;
// without it an index above 0 picks that entry of a disk's directory (1 the
// first). load_only 1 loads without typing RUN. 0, or -1.
int autostart_detect_and_start(const char *file, const char *program_name, int program_index,
                               int load_only);
// The per-frame step.
void autostart_poll(void);
// Every reset the main processor takes.
void autostart_on_reset(void);
// Looks for text (ASCII capitals and punctuation) on the line above the
// cursor, or with cursor_line set on the cursor's line: an
// autostart_screen_result. The prompt counts only with the key buffer
// empty, the cursor in column 0 and blinking.
int autostart_compare_screen(const char *text, int cursor_line);
// The serial bus's hooks while a disk program loads.
void autostart_after_attention(void);
void autostart_finish(void);
