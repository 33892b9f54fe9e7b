// startup_mode.cpp - how the program was started (see startup_mode.h).
#include "core/startup_mode.h"

int startup_console_mode = 0;
int startup_tunebox_mode = 0;
