// fuzz_support.h - what every reader's fuzz target shares: a quiet log, a
// private working directory, no external programs, and the input as a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Once per process, before any log name is registered: the log goes to
// /dev/null (unless QARN_FUZZ_LOG is set, to watch one input), the inputs
// go to a private folder, and PATH names an empty folder, so that the
// compressed-file layer recognises its forms but never starts a program.
// An input is then run the same way every time.
void fuzz_setup(void);

// Writes the input to name inside the private folder, replacing the
// previous one; the file's absolute name.
std::string fuzz_write_input(const char *name, const uint8_t *data, size_t size);
