// fsdevice.h - the host-directory drive on units 8-11.
//
// A drive that serves a directory of the host file system in place of a
// disk image. Not built yet: until it is, a unit set to the host-directory
// drive has no device on the bus, so the Kernal reports it as not present.
#pragma once

// Puts the host-directory drive on the unit's bus address; 0, or -1.
int fsdevice_attach(unsigned int unit, const char *name);
