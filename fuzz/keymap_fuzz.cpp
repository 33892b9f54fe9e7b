// keymap_fuzz.cpp - keymap files: keywords (with !INCLUDE, which may name
// the input itself), mappings, and the special keys of negative rows.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "machine/keyboard.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An "!INCLUDE" of the input itself is refused as a loop.
    std::string path = fuzz_write_input("keymap.qkm", data, size);
    keyboard_load_keymap(path.c_str());
    keyboard_free_keymap();
    return 0;
}
