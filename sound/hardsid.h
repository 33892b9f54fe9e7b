// hardsid.h - real SID chips on HardSID cards, through the vendor's
// library loaded at run time.
//
// Models: the library's device count, register read and write by device
// number; chip 0 and the stereo chip 1 each go to their own device.
// Not modelled: the library's mapper, line muting and debug entries (looked
// up, never called). The library is looked up by name on the loader's
// normal path (LD_LIBRARY_PATH, the system directories); it is loaded once
// and stays loaded. A library that lacks one of the three entries used is
// refused rather than called through a missing entry.
// Reference: the HardSID Windows/Linux library's exported interface
// (GetHardSIDCount, ReadFromHardSID, WriteToHardSID).
#pragma once

#include <cstdint>

constexpr const char *HARDSID_LIBRARY_NAME = "libhardsid.so";

// 0 once the library is loaded (now or before), -1 when it cannot be.
int hardsid_load_library(void);
int hardsid_read_register(int reg, int chip);
void hardsid_write_register(int reg, uint8_t value, int chip);
// Zero to registers 0-23 of both chips' devices; the volume stays.
void hardsid_silence(void);
// The number of devices; 0 without the library.
int hardsid_device_count(void);
void hardsid_assign_device(int chip, int number);
// The library's name or path (tests load a stand-in); takes effect at the
// next load while none is loaded.
void hardsid_set_library_name(const char *name);
