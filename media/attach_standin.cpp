// attach_standin.cpp - no image can be attached yet (see attach.h).

#include "media/attach.h"

int attach_image_to_unit(int unit, const char *name)
{
    return -1;
}

int tape_attach_file(int unit, const char *name)
{
    return -1;
}
