// event_fuzz.cpp - the event list of a recording: the "EVENT" module of an
// end snapshot, read into the list that a playback would run.
#include <cstdint>
#include <string>

#include "core/event.h"
#include "core/snapshot.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string path = fuzz_write_input("events", data, size);
    uint8_t major = 0, minor = 0;
    snapshot_file *file = snapshot_file_open(path.c_str(), &major, &minor, "C64");
    if (file == nullptr)
        return 0;
    if (event_snapshot_read(file, 1) == 0) {
        // A playback hands each entry's payload to its component by type.
        for (const event_entry *e = event_list_first(); e != nullptr; e = e->next) {
            volatile uint8_t sum = 0;
            for (uint32_t i = 0; i < e->size; i++)
                sum = static_cast<uint8_t>(sum + e->data[i]);
        }
    }
    snapshot_file_close(file);
    // The list is the process's: the next input starts without one.
    event_release();
    return 0;
}
