// t64_fuzz.cpp - T64 archives: the header and directory checks, every
// entry's data read in pieces, the search for the next program, and the
// tape listing of the archive.
#include <cstdint>
#include <string>

#include "core/heap_string.h"
#include "fuzz_support.h"
#include "media/imagelist.h"
#include "media/t64.h"

namespace {

void fuzz_read_current(t64_handle *t64)
{
    uint8_t buffer[300];
    // 64 KB at most per file, in pieces of an odd size to meet the ends.
    for (int n = 0; n < 256 && t64_read(t64, buffer, sizeof buffer) > 0; n++) {
    }
}

void fuzz_archive(const std::string &path)
{
    int read_only = 0;
    t64_handle *t64 = t64_open(path.c_str(), &read_only);
    if (t64 == nullptr)
        return;
    uint8_t header[T64_TAPE_NAME_SIZE];
    t64_get_header(t64, header);
    if (t64_seek_start(t64) == 0) {
        for (int n = 0; n < 64 && t64_seek_to_file(t64, n) == 0; n++) {
            t64_current_entry(t64);
            fuzz_read_current(t64);
        }
        t64_seek_start(t64);
        for (int n = 0; n < 64 && t64_seek_to_next_file(t64, n == 63) >= 0; n++)
            fuzz_read_current(t64);
    }
    t64_close(t64);
}

void fuzz_listing(const std::string &path)
{
    image_listing *listing = image_listing_from_tape(path.c_str());
    if (listing == nullptr)
        return;
    heap_free(image_listing_render(listing, IMAGE_LISTING_HOST_TEXT));
    image_listing_free(listing);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string path = fuzz_write_input("tape.t64", data, size);
    fuzz_archive(path);
    fuzz_listing(path);
    return 0;
}
