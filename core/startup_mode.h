// startup_mode.h - how the program was started, as every layer may ask:
// without a window ("-console") and as the tune player ("-tunebox").
// Start-up sets both from the command line before anything else runs.
#pragma once

extern int startup_console_mode;
extern int startup_tunebox_mode;
