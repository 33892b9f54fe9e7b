// crt_fuzz.cpp - cartridge images through the expansion port: the input
// attached as a CRT file (header, CHIP packets, the kind's set-up), then
// as one raw image whose kind the last byte picks, each detached again.
// The raw attach must take exactly the sizes its loader accepts.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "machine/c64mem.h"
#include "machine/cart/cartridge.h"

namespace {

struct fuzz_raw_kind {
    int kind;
    size_t size;
    bool short_repeats;
};
// The port's raw images; each loader drops a start address when the
// file's size is 2 or 3 more than a multiple of 4.
const fuzz_raw_kind fuzz_raw_kinds[] = {
    {CARTRIDGE_GENERIC_8KB, 0x2000, false},  {CARTRIDGE_EPYX_FASTLOAD, 0x2000, false},
    {CARTRIDGE_GENERIC_16KB, 0x4000, false}, {CARTRIDGE_WESTERMANN, 0x4000, false},
    {CARTRIDGE_WARPSPEED, 0x4000, false},    {CARTRIDGE_ACTION_REPLAY, 0x8000, false},
    {CARTRIDGE_ATOMIC_POWER, 0x8000, false}, {CARTRIDGE_SUPER_SNAPSHOT_4, 0x8000, false},
    {CARTRIDGE_SUPER_SNAPSHOT_5, 0x10000, false}, {CARTRIDGE_RETRO_REPLAY, 0x10000, true},
};

// Every attach starts from an empty port, and leaves one.
void fuzz_detach(void)
{
    cartridge_detach_current();
    if (cartridge_attached_kind != CARTRIDGE_NONE || cartridge_active_kind != CARTRIDGE_NONE)
        abort();
}

void fuzz_attach_crt(const std::string &path)
{
    if (cartridge_attach_file(CARTRIDGE_CRT, path.c_str()) == 0 && cartridge_attached_kind != CARTRIDGE_CRT)
        abort();
    fuzz_detach();
}

void fuzz_attach_raw(const std::string &path, size_t size, uint8_t pick)
{
    const fuzz_raw_kind &raw = fuzz_raw_kinds[pick % (sizeof fuzz_raw_kinds / sizeof fuzz_raw_kinds[0])];
    size_t data = (size & 2) != 0 ? size - 2 : size;
    bool fits = data > 0 && (data == raw.size || (raw.short_repeats && data < raw.size));
    int result = cartridge_attach_file(raw.kind, path.c_str());
    if ((result == 0) != fits || (result == 0 && cartridge_attached_kind != raw.kind))
        abort();
    fuzz_detach();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_setup();
    // The map the port's lines switch, without a machine around it.
    mem_set_vbank(0);
    mem_build_tables();
    cartridge_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string path = fuzz_write_input("image.crt", data, size);
    fuzz_attach_crt(path);
    fuzz_attach_raw(path, size, size > 0 ? data[size - 1] : 0);
    return 0;
}
