// event_standin.cpp - no recording ever runs yet (see event.h).

#include "core/event.h"

int event_record_active(void)
{
    return 0;
}

int event_playback_active(void)
{
    return 0;
}

void event_append(unsigned type, const void *data, size_t size)
{
}
