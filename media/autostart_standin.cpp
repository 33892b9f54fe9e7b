// autostart_standin.cpp - nothing is ever autostarted yet (see autostart.h).

#include "media/autostart.h"

#include "core/log.h"

// Refuses each autostart request with a logged error and -1, whatever the mode or program, and
// does nothing on a reset.
int autostart_detect_and_start(const char *file, const char *program_name, int program_number,
                               int mode)
{
    log_write_error(LOG_DEFAULT, "Cannot autostart `%s': autostart is not part of this build yet.",
                    file != nullptr ? file : "");
    return -1;
}

void autostart_on_reset(void)
{
}
