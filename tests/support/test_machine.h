// test_machine.h - the whole emulator inside a test process: started once
// per process through the program's own start-up (as `qarn -console`), then
// run in slices of emulated time from the test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Starts the emulator with these qarn arguments (after the program name;
// "-console" is added); -1 when start-up failed. The machine then stands at
// its first reset, not yet run. Later calls in the same process (with any
// arguments) only power-cycle the machine.
int test_machine_start(const std::vector<std::string> &args);
// Runs the main processor for the given number of cycles.
void test_machine_run_cycles(uint32_t cycles);
// Runs until the text screen shows text, at most the given emulated
// seconds; true when it appeared.
bool test_machine_run_until_screen(const std::string &text, double seconds);
// Puts a program file (two-byte load address first) into memory as the
// Kernal's LOAD does, with BASIC's pointers set to it.
void test_machine_load_prg(const std::vector<uint8_t> &file);
// A hard reset (power cycle) at the next instruction.
void test_machine_hard_reset(void);
