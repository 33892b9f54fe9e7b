// startup.h - the program's main routine, its start-up and shut-down: the
// place where every layer is wired to the others.
#pragma once

#include "core/heap_string.h"
#include "core/startup_mode.h"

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
