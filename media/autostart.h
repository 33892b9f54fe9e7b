// autostart.h - starting a disk, tape, snapshot or program by itself.
//
// Only the reset hook exists yet; autostart comes with the media.
#pragma once

// Every reset the main processor takes; a reset that autostart did not ask
// for ends a running autostart.
void autostart_on_reset(void);
