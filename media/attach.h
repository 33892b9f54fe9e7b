// attach.h - disk and tape images attached to the units.
//
// Image attachment is not built yet: until it is, every attach fails.
#pragma once

// A disk image on unit 8-11; negative on failure.
int attach_image_to_unit(int unit, const char *name);
// A T64 or TAP file as the tape (unit 1); negative on failure.
int tape_attach_file(int unit, const char *name);
