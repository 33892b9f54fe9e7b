// test_machine.h - the whole emulator inside a test process: started once
// per process through the program's own start-up (as `qarn -console`), then
// run in slices of emulated time from the test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The per-user directories of this process (settings, log, data) in a
// scratch home that lasts until the process ends, so that no test touches
// the user's own files. The first call sets them up.
std::string test_machine_home_file(const std::string &name);
// test_machine_start with this ROM folder, the log in the scratch home and
// the extra arguments after them.
int test_machine_start_with_roms(const std::string &roms,
                                 const std::vector<std::string> &extra = {});
// Runs frame by frame until a line of the text screen is exactly this
// text, at most the given emulated seconds; true when it appeared.
bool test_machine_run_until_line(const std::string &line, double seconds);
// The same for several lines in this order (screen_text_shows_lines).
bool test_machine_run_until_lines(const std::vector<std::string> &lines, double seconds);

// Starts the emulator with these qarn arguments (after the program name;
// "-console" is added); -1 when start-up failed. The machine then stands at
// its first reset, not yet run. Later calls in the same process apply the
// arguments' options to the running machine (start-up alone reads some,
// such as -console or -logfile's sink) and power-cycle it.
int test_machine_start(const std::vector<std::string> &args);
// The next start runs with the desktop front end (no "-console"): its
// emulation window opens as the machine is set up. The front end must be
// installed (ui_qt_install) and the test run on Qt's offscreen platform.
void test_machine_use_window(void);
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
