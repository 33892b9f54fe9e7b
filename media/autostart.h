// autostart.h - starting a disk, tape, snapshot or program by itself.
//
// Autostart is not built yet: until it is, nothing is ever autostarted, and
// a request fails with a log line.
#pragma once

// Autostarts file (program_name picks a file inside an image, or null;
// program_number 0 for the first); mode 0 runs, 1 only loads. 0 or -1.
int autostart_detect_and_start(const char *file, const char *program_name, int program_number,
                               int mode);
// Every reset the main processor takes; a reset that autostart did not ask
// for ends a running autostart.
void autostart_on_reset(void);
