// hardsid.cpp - the HardSID back end (see hardsid.h).
#include "sound/hardsid.h"

#include <dlfcn.h>

#include "core/log.h"

namespace {

// Passes SID register reads and writes to hardware through function pointers taken from a shared
// library. A successful load fills one static table, whose handle doubles as the loaded flag:
// while it is null, reads give 0 and writes and silencing do nothing. Those calls never load the
// library themselves, so hardsid_load_library or hardsid_device_count has to succeed first. The
// chip number's lowest bit then picks which of two stored device numbers goes with each access.
typedef int (*hardsid_count_fn)(void);
typedef uint8_t (*hardsid_read_fn)(uint8_t device, uint8_t reg);
typedef void (*hardsid_write_fn)(uint8_t device, uint8_t reg, uint8_t value);
typedef void (*hardsid_unused_fn)(void);

struct hardsid_library {
    void *handle;
    hardsid_count_fn get_count;
    hardsid_unused_fn init_mapper;
    hardsid_unused_fn mute_line;
    hardsid_read_fn read;
    hardsid_unused_fn set_debug;
    hardsid_write_fn write;
};

hardsid_library hardsid = {};
int hardsid_device[2] = {0, 1};
// Only the pointer is kept, so a name set later must stay valid for as long as loads may be tried.
const char *hardsid_library_name = HARDSID_LIBRARY_NAME;
bool hardsid_missing_reported = false;

void *hardsid_find(void *handle, const char *name)
{
    return dlsym(handle, name);
}

// Absent hardware is reported once, not at every attempt.
void hardsid_report_missing(const char *why)
{
    if (hardsid_missing_reported)
        return;
    log_write_warning(log_register_name("HardSID"), "No HardSID library found (looked for %s: %s).",
                      hardsid_library_name, why);
    hardsid_missing_reported = true;
}

} // namespace

int hardsid_load_library(void)
{
    if (hardsid.handle != nullptr)
        return 0;
    // RTLD_NOW makes unresolved functions fail here instead of at a later call.
    void *handle = dlopen(hardsid_library_name, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *error = dlerror();
        hardsid_report_missing(error != nullptr ? error : "cannot be loaded");
        return -1;
    }
    // The initialisers are positional and must follow the field order of hardsid_library. The
    // local copy leaves the shared table empty until the checks pass.
    hardsid_library lib = {
        handle,
        reinterpret_cast<hardsid_count_fn>(hardsid_find(handle, "GetHardSIDCount")),
        reinterpret_cast<hardsid_unused_fn>(hardsid_find(handle, "InitHardSID_Mapper")),
        reinterpret_cast<hardsid_unused_fn>(hardsid_find(handle, "MuteHardSID_Line")),
        reinterpret_cast<hardsid_read_fn>(hardsid_find(handle, "ReadFromHardSID")),
        reinterpret_cast<hardsid_unused_fn>(hardsid_find(handle, "SetDebug")),
        reinterpret_cast<hardsid_write_fn>(hardsid_find(handle, "WriteToHardSID")),
    };
    if (lib.get_count == nullptr || lib.read == nullptr || lib.write == nullptr) {
        dlclose(handle);
        hardsid_report_missing("GetHardSIDCount, ReadFromHardSID or WriteToHardSID is missing");
        return -1;
    }
    hardsid = lib;
    return 0;
}

int hardsid_read_register(int reg, int chip)
{
    if (hardsid.handle == nullptr)
        return 0;
    // The mask wraps register numbers into 0-31, so 0x3b reads register 0x1b.
    return hardsid.read(static_cast<uint8_t>(hardsid_device[chip & 1]), static_cast<uint8_t>(reg & 31))
           & 255;
}

void hardsid_write_register(int reg, uint8_t value, int chip)
{
    if (hardsid.handle == nullptr)
        return;
    hardsid.write(static_cast<uint8_t>(hardsid_device[chip & 1]), static_cast<uint8_t>(reg & 31), value);
}

void hardsid_silence(void)
{
    if (hardsid.handle == nullptr)
        return;
    for (int chip = 0; chip < 2; chip++) {
        // The pass clears control registers 4, 11 and 18, which drops each voice's gate.
        for (int reg = 0; reg <= 23; reg++)
            hardsid_write_register(reg, 0, chip);
    }
}

int hardsid_device_count(void)
{
    if (hardsid_load_library() < 0)
        return 0;
    return hardsid.get_count();
}

void hardsid_assign_device(int chip, int number)
{
    hardsid_device[chip & 1] = number;
}

void hardsid_set_library_name(const char *name)
{
    hardsid_library_name = name;
    // A failure under the new name is logged again.
    hardsid_missing_reported = false;
}
