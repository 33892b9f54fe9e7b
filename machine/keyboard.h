// keyboard.h - the C64 keyboard: the 8x8 key matrix and the keymap files that
// place host keys on it.
//
// The Kernal scans the keyboard through CIA1: it drives the rows on port A
// and reads the columns on port B (or the other way round). This module keeps
// the matrix both ways (per row and per column), translates host key events
// through a keymap into matrix positions, presses or lifts the C64's shift
// keys as a host key needs them (a host key may stand for a shifted or an
// unshifted C64 key), and hands keys assigned to a joystick keyset or to
// RESTORE to the joystick ports and to the machine.
//
// A change reaches the machine only after a pseudo-random delay of 0 to
// 16383 cycles (the "Keyboard" alarm): on the real machine a key press lands
// at an arbitrary point of the Kernal's scan, and some programs depend on
// not seeing it at a fixed cycle. The CIA reads the published copies, which
// change only when the alarm fires, on playback of a recorded event, or
// through keyboard_set_matrix_key_now.
//
// Keymap files (".qkm", text) are found along the system-file path. Lines:
//   # comment
//   !CLEAR | !INCLUDE file | !LSHIFT row col | !RSHIFT row col
//   !VSHIFT RSHIFT|LSHIFT | !UNDEF key
//   key row col flags      (C64 key: row and column 0-7)
//   key -1|-2 direction    (joystick keyset 1/2, keypad direction 0-9)
//   key -3 0|1             (first/second RESTORE key)
//   key -4 0|1             (40/80 column key, CAPS key: consumed)
// Flags: 0 unshifted, 1 shifted (virtual shift), 2 left shift, 4 right
// shift, 8 as the user holds the shifts, 16 like 0; 32 added to any of them
// makes a second entry of the host key, the one it has while the user holds
// a shift key (a symbolic map types the symbol printed above the digit).
// Host key numbers are PC set-1 scan codes, the extended keys (E0 prefix)
// moved to 89-107 (frontend/keyboard_host.h); the front end maps its native
// key codes to them, so the files are the same on every host.
//
// Not modelled: a C64 has no 40/80 column or CAPS key; those host keys are
// swallowed. Rows beyond 7 and columns beyond 7 do not exist on the C64 and
// are refused when a keymap is read.
// Reference: Commodore 64 Programmer's Reference Guide (keyboard matrix).
#pragma once

#include <cstdint>

// 16 row words of 32 bits (a recorded matrix event carries all 64 bytes)
// and 8 column words; the C64 uses rows 0-7 and columns 0-7 only.
constexpr int KEYBOARD_MATRIX_ROWS = 16, KEYBOARD_MATRIX_COLUMNS = 8;
constexpr int KEYBOARD_C64_ROWS = 8, KEYBOARD_C64_COLUMNS = 8;
constexpr int KEYBOARD_MATRIX_BYTES = KEYBOARD_MATRIX_ROWS * 4;

// Shift flags of a keymap entry.
constexpr uint32_t KEYMAP_UNSHIFTED = 0, KEYMAP_SHIFTED = 1, KEYMAP_LEFT_SHIFT = 2,
                   KEYMAP_RIGHT_SHIFT = 4, KEYMAP_ALLOW_SHIFT = 8, KEYMAP_DESHIFT = 16,
                   KEYMAP_WITH_HOST_SHIFT = 32;

// Virtual shift: which C64 shift key stands in for a "shifted" host key.
enum keyboard_virtual_shift : int { KEYBOARD_VSHIFT_NONE = 0, KEYBOARD_VSHIFT_RIGHT = 1,
                                    KEYBOARD_VSHIFT_LEFT = 2 };

// The matrix as the keymap sets it; bit c of row r is key (r, c), bit r of
// column c the same key.
extern uint32_t keyboard_key_matrix[KEYBOARD_MATRIX_ROWS];
extern uint32_t keyboard_column_matrix[KEYBOARD_MATRIX_COLUMNS];
// The copies CIA1 reads.
extern uint32_t keyboard_published_matrix[KEYBOARD_MATRIX_ROWS];
extern uint32_t keyboard_published_columns[KEYBOARD_MATRIX_COLUMNS];

// Settings KeymapIndex, KeymapSymFile (0) and KeymapPosFile (1): the
// variables the machine's settings table points at. The default files
// (data/C64) number host keys the same way on every host, so they keep the
// names under which keymaps of this numbering are known.
constexpr const char *KEYBOARD_DEFAULT_SYM_FILE = "win_sym.qkm";
constexpr const char *KEYBOARD_DEFAULT_POS_FILE = "win_pos.qkm";
extern int keyboard_keymap_index;
extern char *keyboard_keymap_file[2];
int keyboard_set_keymap_index(int index, int param);
int keyboard_set_keymap_file(const char *name, int which);
// Frees the two keymap file names (machine_free_resources).
void keyboard_free_keymap_names(void);

typedef void (*keyboard_machine_hook)(const uint32_t *matrix);
void keyboard_set_machine_callback(keyboard_machine_hook hook);

void keyboard_setup(void);
int keyboard_load_keymap(const char *name);
// At shut-down; the keyboard is set up no more (keyboard_setup again).
void keyboard_free_keymap(void);
// Writes the current keymap in the file format; -1 when the name is missing
// or the file cannot be created.
int keymap_write(const char *name);

// The host key number of a keymap text, read as a decimal integer (0 when
// the text holds no number, -1 when it is outside 32 bits), and the keymap
// text of a number, in a buffer that the next call reuses.
int32_t keyboard_host_key_number_from_text(const char *text);
const char *keyboard_host_key_number_to_text(int32_t number);

void keyboard_host_key_down(int32_t key);
void keyboard_host_key_up(int32_t key);
void keyboard_set_matrix_key_now(int row, int column, int pressed);
void keyboard_matrix_clear(void);

// Playback of recorded events: type 1 (64 matrix bytes) and type 2 (the
// 32-bit RESTORE state).
void keyboard_replay_matrix_event(int32_t lateness, const void *data);
void keyboard_replay_restore_event(int32_t lateness, const void *data);
