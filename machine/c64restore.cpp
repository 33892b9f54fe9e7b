// c64restore.cpp - RESTORE, the keyboard's light-pen line and the datasette
// lines (see c64restore.h).

#include "machine/c64restore.h"

#include "core/interrupt.h"
#include "machine/c64cia.h"
#include "machine/c64mem.h"
#include "machine/cia.h"
#include "machine/keyboard.h"
#include "machine/maincpu.h"
#include "video/vicii.h"

namespace {

// Matrix column 4 is the bit CIA1's port B shares with the light pen.
constexpr uint32_t RESTORE_LIGHT_PEN_COLUMN = 0x10;

int restore_source = -1;
int restore_light_pen_line = 1; // high: no key in column 4

} // namespace

void machine_restore_key_setup(void)
{
    restore_source = interrupt_add_source(maincpu_interrupts, "RestoreKEY");
    restore_light_pen_line = 1;
    keyboard_set_machine_callback(machine_keyboard_matrix_hook);
}

int machine_set_restore_key(int pressed)
{
    // The interrupt state keeps the source's line: a press while it is down
    // (or a release while up) is no new edge.
    if (restore_source >= 0)
        interrupt_set_nmi(maincpu_interrupts, restore_source, pressed != 0, maincpu_clock);
    return 1;
}

void machine_keyboard_matrix_hook(const uint32_t *matrix)
{
    int line = 1;
    for (int row = 0; row < KEYBOARD_C64_ROWS; row++) {
        if (matrix[row] & RESTORE_LIGHT_PEN_COLUMN)
            line = 0;
    }
    if (restore_light_pen_line && !line)
        vicii_latch_light_pen(maincpu_clock);
    restore_light_pen_line = line;
}

void machine_tape_read_pulse(void)
{
    cia_set_flag(&machine_cia1);
}

void machine_set_tape_play_sense(int sense)
{
    mem_set_tape_sense(sense);
}
