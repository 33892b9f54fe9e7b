// Wolfgang Lorenz's C64 emulator test suite on the whole machine: each
// program that needs neither the VIC-II's picture nor a disk, loaded into
// memory as the Kernal would and started with RUN. A program prints its
// name, then " - OK" when the machine behaved like the author's C64, or the
// values it found ("BEFORE", "AFTER", "RIGHT") and waits for a key.
// (Each passing program then tries to LOAD the next one from a disk drive,
// which is not attached here.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/kbdbuf.h"
#include "support/screen_text.h"
#include "support/test_machine.h"
#include "support/testdata.h"

namespace {

// Programs that need neither the picture nor a disk.
const char *const lorenz_programs[] = {
    // 6510 instructions, every opcode and addressing mode.
    "_start", "adca", "adcax", "adcay", "adcb", "adcix", "adciy", "adcz", "adczx", "alrb", "ancb", "anda",
    "andax", "anday", "andb", "andix", "andiy", "andz", "andzx", "aneb", "arrb", "asla", "aslax", "asln",
    "aslz", "aslzx", "asoa", "asoax", "asoay", "asoix", "asoiy", "asoz", "asozx", "axsa", "axsix", "axsz",
    "axszy", "bccr", "bcsr", "beqr", "bita", "bitz", "bmir", "bner", "bplr", "brkn", "bvcr", "bvsr",
    "clcn", "cldn", "clin", "clvn", "cmpa", "cmpax", "cmpay", "cmpb", "cmpix", "cmpiy", "cmpz", "cmpzx",
    "cpxa", "cpxb", "cpxz", "cpya", "cpyb", "cpyz", "dcma", "dcmax", "dcmay", "dcmix", "dcmiy", "dcmz",
    "dcmzx", "deca", "decax", "decz", "deczx", "dexn", "deyn", "eora", "eorax", "eoray", "eorb", "eorix",
    "eoriy", "eorz", "eorzx", "inca", "incax", "incz", "inczx", "insa", "insax", "insay", "insix", "insiy",
    "insz", "inszx", "inxn", "inyn", "jmpi", "jmpw", "jsrw", "lasay", "laxa", "laxay", "laxix", "laxiy",
    "laxz", "laxzy", "ldaa", "ldaax", "ldaay", "ldab", "ldaix", "ldaiy", "ldaz", "ldazx", "ldxa", "ldxay",
    "ldxb", "ldxz", "ldxzy", "ldya", "ldyax", "ldyb", "ldyz", "ldyzx", "lsea", "lseax", "lseay", "lseix",
    "lseiy", "lsez", "lsezx", "lsra", "lsrax", "lsrn", "lsrz", "lsrzx", "lxab", "nopa", "nopax", "nopb",
    "nopn", "nopz", "nopzx", "oraa", "oraax", "oraay", "orab", "oraix", "oraiy", "oraz", "orazx", "phan",
    "phpn", "plan", "plpn", "rlaa", "rlaax", "rlaay", "rlaix", "rlaiy", "rlaz", "rlazx", "rola", "rolax",
    "roln", "rolz", "rolzx", "rora", "rorax", "rorn", "rorz", "rorzx", "rraa", "rraax", "rraay", "rraix",
    "rraiy", "rraz", "rrazx", "rtin", "rtsn", "sbca", "sbcax", "sbcay", "sbcb", "sbcb_eb", "sbcix",
    "sbciy", "sbcz", "sbczx", "sbxb", "secn", "sedn", "sein", "shaay", "shaiy", "shsay", "shxay", "shyax",
    "staa", "staax", "staay", "staix", "staiy", "staz", "stazx", "stxa", "stxz", "stxzy", "stya", "styz",
    "styzx", "taxn", "tayn", "tsxn", "txan", "txsn", "tyan",
    // The processor port, timing, interrupts, page wrap and the memory map.
    "cpuport", "cputiming", "irq", "nmi", "branchwrap", "mmu", "mmufetch",
    // The CIAs.
    "cia1pb6", "cia1pb7", "cia1ta", "cia1tab", "cia1tb", "cia1tb123", "cia2pb6", "cia2pb7", "cia2ta",
    "cia2tb", "cia2tb123", "loadth", "cnto2", "cntdef", "icr01", "imr", "flipos", "oneshot",
    // I/O traps, page boundaries and wrap-arounds.
    "trap1", "trap2", "trap3", "trap4", "trap5", "trap6", "trap7", "trap8", "trap9", "trap10", "trap11",
    "trap12", "trap13", "trap14", "trap15", "trap16", "trap17",
};

// Programs that fail here because this machine is modelled differently from
// the author's C64, with the reason.
struct lorenz_expected_failure {
    const char *program;
    const char *reason;
};
const lorenz_expected_failure lorenz_expected_failures[] = {
    {nullptr, nullptr}, // none at present
};

const char *lorenz_expected_failure_reason(const std::string &program)
{
    for (const lorenz_expected_failure &f : lorenz_expected_failures) {
        if (f.program != nullptr && program == f.program)
            return f.reason;
    }
    return nullptr;
}

class lorenz_suite : public ::testing::TestWithParam<const char *> {};

TEST_P(lorenz_suite, program_reports_ok)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    QARN_REQUIRE_TESTDATA(program_file, std::string("lorenz-2.15/") + GetParam());
    std::ifstream in(program_file, std::ios::binary);
    std::vector<uint8_t> program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // One machine per process: ctest runs every program in its own.
    // The virtual drive serves unit 8: no DOS of a drive at hardware level.
    ASSERT_EQ(test_machine_start_with_roms(roms, {"+truedrive"}), 0);
    ASSERT_TRUE(test_machine_run_until_screen("READY.", 5)) << screen_text_all();
    test_machine_load_prg(program);
    ASSERT_EQ(keybuf_queue_text("RUN\r"), 0);

    // The longest programs need a few minutes of the real machine's time.
    bool ok = false, failed = false;
    for (int second = 0; second < 600 && !ok && !failed; second++) {
        // "_start" prints in the character set with small letters.
        ok = test_machine_run_until_screen("- OK", 1) || screen_text_contains("- ok");
        failed = screen_text_contains("RIGHT") || screen_text_contains("right");
    }
    const char *reason = lorenz_expected_failure_reason(GetParam());
    if (reason != nullptr) {
        EXPECT_FALSE(ok) << GetParam() << " now passes; drop it from the expected failures";
        GTEST_SKIP() << "modelled differently from the author's C64: " << reason;
    }
    EXPECT_TRUE(ok) << screen_text_all();
}

INSTANTIATE_TEST_SUITE_P(lorenz, lorenz_suite, ::testing::ValuesIn(lorenz_programs),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             std::string name = info.param;
                             return name[0] == '_' ? "start" : name;
                         });

} // namespace
