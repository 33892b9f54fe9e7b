// palette_fuzz.cpp - palette files, loaded into a palette of the VIC-II's
// 16 colours and into the printer's palette of two.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "video/palette.h"

namespace {
palette *fuzz_palettes[2];
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_setup();
    palette_open_log();
    fuzz_palettes[0] = palette_new(16, nullptr);
    fuzz_palettes[1] = palette_new(2, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string path = fuzz_write_input("colours.qpl", data, size);
    for (palette *p : fuzz_palettes)
        palette_load_file(path.c_str(), p);
    return 0;
}
