// psid_fuzz.cpp - PSID and RSID tune files: the loader's header and data
// checks, then what a loaded tune's header steers without a machine
// running: the driver relocated into the pages the loader chose, the tune
// copied into RAM, and the reset's installation with its tune choice.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "machine/psid.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string path = fuzz_write_input("tune.sid", data, size);
    if (psid_load(path.c_str()) == 0) {
        if (psid_current() == nullptr)
            abort();
        psid_setup_driver();
        psid_install_driver();
        psid_frame_count();
    }
    // Each input starts without a tune and from the first tune number.
    psid_release();
    psid_select_tune(0);
    return 0;
}
