// o65_fuzz.cpp - o65 object files through the relocator that moves the
// tune player's driver: the input's text segment moved to a fixed page.
// A relocated image never grows.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "machine/o65.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A copy of the input's exact size, so that a read past it is caught.
    std::vector<uint8_t> image(data, data + size);
    size_t length = size;
    int result = o65_relocate(image.data(), &length, 0xc300);
    if (result != 0 && (result != 1 || length > size))
        abort();
    return 0;
}
