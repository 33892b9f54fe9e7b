// startup.h - the program's main routine, its start-up options and the
// requests that the rest of the system makes of it (reset, jam question).
#pragma once

#include "core/heap_string.h"

// The program: returns -1 when start-up fails; otherwise it runs the machine
// and the program ends through the exit routine.
int emulator_main(int argc, char **argv);
// Every step of the program's start-up before the main processor starts;
// 0 or -1 (the in-process test machine starts this way).
int startup_prepare(int argc, char **argv);
void emulator_shutdown(void);
// Called once the machine is set up, just before the main processor starts
// (the headless test runner arms its end of run here).
void startup_set_run_hook(void (*hook)(void));
// A new text: each '$' and the hexadecimal digits after it become one byte
// (their value modulo 256); a '$' without digits gives 0, which ends it.
char *startup_decode_hex_escapes(const char *text);

// 0 soft reset at the next instruction boundary; 1 power-up RAM pattern and
// hard reset first; any other value does nothing.
void machine_request_reset(int mode);
// Asks the user what to do after a processor jam: 0 go on, 1 reset,
// 2 RAM pattern and reset, 3 enter the monitor.
int machine_ask_jam_action(const char *format, ...) QARN_PRINTF(1, 2);

extern int startup_console_mode;
extern int startup_tunebox_mode;
