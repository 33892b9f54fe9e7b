// c64restore.h - the C64's RESTORE key, the light-pen line of the keyboard
// and the datasette's lines into the machine.
//
// RESTORE is not part of the key matrix: on the real board it drives the
// processor's NMI line directly (through a 556 timer that debounces it, not
// modelled: a press is one clean edge). The light-pen input of the VIC-II
// shares CIA1's port B bit 4 with the keyboard, so a key in matrix column
// 4 pulls it low and latches the beam position as the pen would. The
// datasette's read line is CIA1's FLAG input; its play key is sensed on
// the processor port's bit 4.
// Reference: Commodore 64 schematic (RESTORE, CIA1 FLAG, cassette port).
#pragma once

#include <cstdint>

// Adds the "RestoreKEY" interrupt source and hands the keyboard the light-
// pen watch for every newly visible key matrix. Machine set-up, not in the
// tune player.
void machine_restore_key_setup(void);
// RESTORE down (pressed != 0) or up, at the current clock: the NMI line of
// the source follows the key, so holding it gives one NMI. Returns 1
// (handled).
int machine_set_restore_key(int pressed);
// The eight row values of a newly visible key matrix.
void machine_keyboard_matrix_hook(const uint32_t *matrix);

// A read pulse from the datasette: an edge on CIA1's FLAG input.
void machine_tape_read_pulse(void);
// The datasette's play key: while sense is set (pressed), the processor
// port's bit 4 reads 0 when it is an input.
void machine_set_tape_play_sense(int sense);
