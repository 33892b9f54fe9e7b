// snapshot_fuzz.cpp - the snapshot container: the header check, the module
// search by name, and reads of every width inside a module, as the
// machine's modules read them (the processor's module with its interrupt
// clocks and lines). Loading a whole machine snapshot needs the whole
// machine with its ROMs, which this target does not build.
#include <cstdint>
#include <string>

#include "core/interrupt.h"
#include "core/interrupt_snapshot.h"
#include "core/snapshot.h"
#include "fuzz_support.h"

namespace {

// The machine's module names, and one no module has.
const char *const fuzz_module_names[] = {
    "MAINCPU", "C64MEM", "C64ROM", "CIA1", "CIA2", "VIC-II", "SID", "SIDEXTENDED",
    "DATASETTE", "TAPIMAGE", "TAPE", "EVENT", "VDRIVEIMAGE8", "NOSUCHMODULE",
};

interrupt_state *fuzz_interrupts;
uint32_t fuzz_last_opcode;

// One round of every reader; false once the module has nothing more.
bool fuzz_read_round(snapshot_module *m)
{
    uint8_t b, bytes[7];
    uint16_t w, words[3];
    uint32_t d, dwords[2];
    int32_t i;
    return snapshot_get_byte(m, &b) == 0 && snapshot_get_word(m, &w) == 0
        && snapshot_get_dword(m, &d) == 0 && snapshot_get_bytes(m, bytes, 7) == 0
        && snapshot_get_words(m, words, 3) == 0 && snapshot_get_dwords(m, dwords, 2) == 0
        && snapshot_get_byte_int(m, &i) == 0 && snapshot_get_word_int(m, &i) == 0
        && snapshot_get_dword_int(m, &i) == 0 && snapshot_get_dword_uint(m, &d) == 0;
}

// The processor module's layout: registers, then the interrupt state.
void fuzz_read_cpu(snapshot_module *m)
{
    uint32_t clock;
    uint8_t registers[5];
    uint16_t pc;
    if (snapshot_get_dword(m, &clock) < 0 || snapshot_get_bytes(m, registers, 4) < 0
        || snapshot_get_word(m, &pc) < 0 || snapshot_get_byte(m, &registers[4]) < 0
        || snapshot_get_dword(m, &fuzz_last_opcode) < 0)
        return;
    if (interrupt_snapshot_read_clocks(fuzz_interrupts, m) == 0)
        interrupt_snapshot_read_lines(fuzz_interrupts, m);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_setup();
    fuzz_interrupts = interrupt_state_create();
    interrupt_state_setup(fuzz_interrupts, &fuzz_last_opcode);
    interrupt_add_source(fuzz_interrupts, "CIA1");
    interrupt_add_source(fuzz_interrupts, "VIC-II");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string path = fuzz_write_input("snapshot", data, size);
    uint8_t major = 0, minor = 0;
    snapshot_file *file = snapshot_file_open(path.c_str(), &major, &minor, "C64");
    if (file == nullptr)
        return 0;
    for (const char *name : fuzz_module_names) {
        uint8_t module_major = 0, module_minor = 0;
        snapshot_module *m = snapshot_module_find(file, name, &module_major, &module_minor);
        if (m == nullptr)
            continue;
        if (name == fuzz_module_names[0])
            fuzz_read_cpu(m);
        while (fuzz_read_round(m)) {
        }
        snapshot_module_finish(m);
    }
    snapshot_file_close(file);
    interrupt_state_clear(fuzz_interrupts);
    return 0;
}
