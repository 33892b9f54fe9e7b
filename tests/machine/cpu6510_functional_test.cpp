// Klaus Dormann's 6502 functional test on the flat bus: every documented
// opcode, addressing mode and flag, decimal mode included. The program ends
// in a jump to itself: at $3469 when every test passed, elsewhere at the trap
// of the test that failed (the listing beside the image names it).

#include "machine/cpu6510_flat.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/testdata.h"

namespace {

constexpr uint16_t DORMANN_START = 0x0400, DORMANN_SUCCESS = 0x3469;
constexpr uint32_t DORMANN_CHECK_PERIOD = 10000;
constexpr uint32_t DORMANN_CYCLE_LIMIT = 200000000; // the full run takes about 96 million

struct loop_watch {
    cpu6510_flat *flat = nullptr;
    struct alarm *check = nullptr;
    uint16_t last_pc = 0;
    int same_pc_checks = 0;
    bool stopped_in_loop = false;
};
loop_watch watch;

// A JMP or a taken branch to its own address.
bool jumps_to_itself(const uint8_t *ram, uint16_t pc)
{
    uint8_t op = ram[pc];
    if (op == 0x4c)
        return (ram[(pc + 1) & 0xffff] | ram[(pc + 2) & 0xffff] << 8) == pc;
    return (op & 0x1f) == 0x10 && ram[(pc + 1) & 0xffff] == 0xfe;
}

void loop_watch_trap(uint16_t pc, void *data)
{
    if (pc == watch.last_pc && jumps_to_itself(watch.flat->ram, pc)) {
        watch.stopped_in_loop = true;
        cpu6510_flat_request_stop(watch.flat);
    }
    watch.last_pc = pc;
}

// Alarms know no PC: the check asks for a trap, which gets it.
void loop_watch_alarm(int32_t lateness)
{
    cpu6510_flat *flat = watch.flat;
    if (flat->clock >= DORMANN_CYCLE_LIMIT) {
        cpu6510_flat_request_stop(flat);
        alarm_unset(watch.check);
        return;
    }
    interrupt_request_trap(flat->interrupts, loop_watch_trap, nullptr);
    alarm_set(watch.check, flat->clock + DORMANN_CHECK_PERIOD);
}

TEST(Cpu6510Functional, DormannFunctionalTestReachesItsSuccessLoop)
{
    QARN_REQUIRE_TESTDATA(image_path, "dormann-6502/6502_functional_test.bin");
    std::ifstream in(image_path, std::ios::binary);
    std::vector<char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(image.size(), 0x10000u);

    cpu6510_flat *flat = cpu6510_flat_create();
    std::copy(image.begin(), image.end(), reinterpret_cast<char *>(flat->ram));
    flat->registers = cpu6510_registers{};
    flat->registers.pc = DORMANN_START;
    flat->clock = 0;
    watch = loop_watch{};
    watch.flat = flat;
    watch.check = alarm_create(flat->alarms, "LoopWatch", loop_watch_alarm);
    alarm_set(watch.check, DORMANN_CHECK_PERIOD);

    cpu6510_flat_run(flat);

    ASSERT_TRUE(watch.stopped_in_loop) << "no jump to itself within " << flat->clock << " cycles";
    char where[8];
    snprintf(where, sizeof where, "$%04X", flat->registers.pc);
    EXPECT_EQ(flat->registers.pc, DORMANN_SUCCESS)
        << "stopped in the trap at " << where << " (see 6502_functional_test.lst)";
    cpu6510_flat_delete(flat);
}

} // namespace
