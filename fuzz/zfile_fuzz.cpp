// zfile_fuzz.cpp - compressed-file detection: gzip unpacked in the program,
// and the zipcode and lynx forms recognised by their content (the programs
// that would unpack those never start: PATH is empty). Each form's stream
// is read to its end and closed, which removes its temporary file.
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/zfile.h"
#include "fuzz_support.h"

namespace {

// More than any image the emulator opens; a stream that unpacks further is
// not read to its end.
constexpr size_t FUZZ_MAX_UNPACKED = 4u << 20;

void fuzz_open_and_read(const std::string &path)
{
    FILE *stream = zfile_open_stream(path.c_str(), "rb");
    if (stream == nullptr)
        return;
    char block[4096];
    size_t total = 0, count;
    while (total < FUZZ_MAX_UNPACKED && (count = fread(block, 1, sizeof block, stream)) > 0)
        total += count;
    zfile_close_stream(stream);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The names choose the forms tried: gzip by suffix, zipcode by the
    // "1!" prefix, lynx by content under any name.
    static const char *const names[] = {"image.d64.gz", "1!image", "image.prg"};
    for (const char *name : names)
        fuzz_open_and_read(fuzz_write_input(name, data, size));
    return 0;
}
