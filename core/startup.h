// startup.h - the program's main routine, its start-up options and the
// requests that the rest of the system makes of it (reset, jam question).
#pragma once

#include "core/heap_string.h"

int emulator_main(int argc, char **argv);
void emulator_shutdown(void);

// 0 soft reset at the next instruction boundary; 1 power-up RAM pattern and
// hard reset first; any other value does nothing.
void machine_request_reset(int mode);
// Asks the user what to do after a processor jam: 0 go on, 1 reset,
// 2 RAM pattern and reset, 3 enter the monitor.
int machine_ask_jam_action(const char *format, ...) QARN_PRINTF(1, 2);

extern int startup_console_mode;
extern int startup_tunebox_mode;
