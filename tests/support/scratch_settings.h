// scratch_settings.h - a settings store of a test's own. The store current
// before it (in a process that started the emulator, the running machine's:
// its settings, their owners and its observers) is parked meanwhile and
// given back whole afterwards, so that the next test finds the machine as
// it was.
#pragma once

#include <string>

#include "core/resources.h"
#include "support/test_machine.h"

inline resource_store *scratch_settings_parked = nullptr;
inline bool scratch_settings_active = false;
// The parked store's values, written to a file of the scratch home: the
// owners' variables are shared by both stores.
inline bool scratch_settings_kept = false;

// Parks the current store (once, until the end) and makes an empty one for
// this machine; 0 or -1 as resource_store_create.
inline int scratch_settings_begin(const char *machine_name)
{
    if (!scratch_settings_active) {
        scratch_settings_parked = resource_store_detach();
        resource_store_attach(scratch_settings_parked);
        scratch_settings_kept = scratch_settings_parked != nullptr
            && resource_write_file(test_machine_home_file("parked-settings.ini").c_str()) == 0;
        scratch_settings_parked = resource_store_detach();
        scratch_settings_active = true;
    }
    return resource_store_create(machine_name);
}

// Frees the test's store and makes the parked one current again.
inline void scratch_settings_end(void)
{
    if (!scratch_settings_active)
        return;
    resource_store_attach(scratch_settings_parked);
    if (scratch_settings_kept)
        resource_read_file(test_machine_home_file("parked-settings.ini").c_str());
    scratch_settings_parked = nullptr;
    scratch_settings_active = false;
}
