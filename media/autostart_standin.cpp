// autostart_standin.cpp - nothing is ever autostarted yet (see autostart.h).

#include "media/autostart.h"

void autostart_on_reset(void)
{
}
