// fliplist_fuzz.cpp - fliplist files, read for both units and for unit 8
// alone, and the lists they give walked in both directions.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "media/fliplist.h"

namespace {

void fuzz_walk(int unit)
{
    for (const fliplist_entry *e = fliplist_iter_start(unit); e != nullptr;
         e = fliplist_iter_next(unit)) {
    }
    fliplist_current_name(unit);
    fliplist_next_name(unit);
    fliplist_prev_name(unit);
}

// Both units' names from the current entry along next; reversed, as a
// written list reads back (each line read goes in front of the last).
std::vector<std::string> fuzz_names(bool reversed)
{
    std::vector<std::string> names;
    for (int unit = FLIPLIST_FIRST_UNIT; unit <= FLIPLIST_LAST_UNIT; unit++) {
        std::vector<std::string> list;
        for (const fliplist_entry *e = fliplist_iter_start(unit); e != nullptr;
             e = fliplist_iter_next(unit))
            list.emplace_back(e->image);
        if (reversed)
            std::reverse(list.begin(), list.end());
        names.push_back("UNIT");
        names.insert(names.end(), list.begin(), list.end());
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string path = fuzz_write_input("images.vfl", data, size);
    // Images are never attached: the names in the file are the input's.
    if (fliplist_read_file(-1, path.c_str(), 0) == 0) {
        fuzz_walk(FLIPLIST_FIRST_UNIT);
        fuzz_walk(FLIPLIST_LAST_UNIT);
        // What was read is written and reads back as the same lists.
        std::vector<std::string> read = fuzz_names(true);
        std::string copy = path + ".copy";
        remove(copy.c_str());
        if (fliplist_write_file(-1, copy.c_str()) == 0 && fliplist_read_file(-1, copy.c_str(), 0) == 0
            && fuzz_names(false) != read) {
            fprintf(stderr, "fliplist: the lists read back differ from the lists written\n");
            abort();
        }
    }
    fliplist_read_file(FLIPLIST_FIRST_UNIT, path.c_str(), 0);
    fuzz_walk(FLIPLIST_FIRST_UNIT);
    fliplist_release();
    return 0;
}
