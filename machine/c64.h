// c64.h - the C64 as a whole: its settings and options, set-up, and the
// services other components ask of the machine.
//
// Built so far: the machine's ROM, identification and revision settings
// with their options, the registration chains as far as their components
// exist, and the set-up steps that load the ROMs and start the traps.
#pragma once

#include <cstdint>

extern int machine_emu_id; // the setting EmuID
extern char *machine_kernal_rev; // the setting KernalRev

int machine_register_resources(void);
int machine_register_options(void);
void machine_free_resources(void);
// Loads the ROMs and sets up the components that exist; 0 or -1.
int machine_setup(void);
// Runs the VIC-II's due events before an access it could see;
// pending_write_cycles is how many cycles the access lies before the clock.
void machine_catch_up_video(int32_t pending_write_cycles);
