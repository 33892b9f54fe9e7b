// tap_fuzz.cpp - TAP pulse files: the header checks, the Kernal header
// decoder stepping from file to file (with and without wrapping), and the
// tape listing of the file.
#include <cstdint>
#include <string>

#include "core/heap_string.h"
#include "fuzz_support.h"
#include "media/imagelist.h"
#include "media/tap.h"

namespace {

// The machine's pulse classes in cycles (short, medium, long: min, max).
const uint32_t fuzz_pulse_limits[6] = {288, 432, 440, 584, 592, 800};

void fuzz_tape(const std::string &path)
{
    int read_only = 1;
    tap_handle *tap = tap_open(path.c_str(), &read_only);
    if (tap == nullptr)
        return;
    uint8_t header[TAP_MAGIC_SIZE];
    tap_get_header(tap, header);
    tap_seek_start(tap);
    for (int n = 0; n < 32 && tap_seek_to_next_file(tap, 0) == 0; n++)
        tap_current_entry(tap);
    tap_seek_to_next_file(tap, 1);
    tap_seek_to_file(tap, 2);
    tap_close(tap);
}

void fuzz_listing(const std::string &path)
{
    image_listing *listing = image_listing_from_tape(path.c_str());
    if (listing == nullptr)
        return;
    heap_free(image_listing_render(listing, IMAGE_LISTING_MACHINE_TEXT));
    image_listing_free(listing);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_setup();
    tap_set_pulse_limits(fuzz_pulse_limits);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string path = fuzz_write_input("tape.tap", data, size);
    fuzz_tape(path);
    fuzz_listing(path);
    return 0;
}
