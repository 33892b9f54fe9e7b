// cpu_bench - speed of the 6510 interpreter alone, on the flat 64 KB bus.
//
// Runs a mixed loop of loads, stores, arithmetic, read-modify-write,
// indexed and indirect modes, branches and subroutine calls, then (when the
// test data is there) Klaus Dormann's functional test, and prints million
// emulated cycles per host second and the multiple of a PAL C64's speed.
// Usage: cpu_bench [seconds per workload]

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/cpu6510_flat.h"

namespace {

constexpr double PAL_CYCLES_PER_SECOND = 985248.0;
constexpr uint32_t SLICE_CYCLES = 1000000;

double bench_now(void)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

cpu6510_flat *bench_flat;
struct alarm *bench_slice_alarm;

// Ends each slice so that the host clock is read between slices only.
void bench_slice_end(int32_t lateness)
{
    alarm_unset(bench_slice_alarm);
    cpu6510_flat_request_stop(bench_flat);
}

// Runs from the given registers for about seconds of host time; returns
// the emulated cycles per host second.
double bench_run(cpu6510_flat *flat, double seconds, void (*restart)(cpu6510_flat *))
{
    uint64_t cycles = 0;
    double start = bench_now(), elapsed = 0;
    while (elapsed < seconds) {
        restart(flat);
        uint32_t from = flat->clock;
        alarm_set(bench_slice_alarm, from + SLICE_CYCLES);
        cpu6510_flat_run(flat);
        cycles += flat->clock - from;
        elapsed = bench_now() - start;
    }
    return static_cast<double>(cycles) / elapsed;
}

const uint8_t bench_mixed_program[] = {
    0xa2, 0x00,             // $0200 LDX #$00
    0xa0, 0x00,             // $0202 LDY #$00
    0xbd, 0x00, 0x10,       // $0204 loop: LDA $1000,X
    0x69, 0x01,             //       ADC #$01
    0x9d, 0x00, 0x11,       //       STA $1100,X
    0xb1, 0x10,             //       LDA ($10),Y
    0x45, 0x20,             //       EOR $20
    0x85, 0x21,             //       STA $21
    0xe6, 0x22,             //       INC $22
    0xb5, 0x30,             //       LDA $30,X
    0xfe, 0x00, 0x12,       //       INC $1200,X
    0x20, 0x30, 0x02,       //       JSR $0230
    0xc8,                   //       INY
    0xe8,                   //       INX
    0xd0, 0xe4,             //       BNE loop
    0x4c, 0x00, 0x02,       //       JMP $0200
};
const uint8_t bench_mixed_subroutine[] = {
    0x0a,                   // $0230 ASL A
    0x26, 0x23,             //       ROL $23
    0xc9, 0x80,             //       CMP #$80
    0x90, 0x01,             //       BCC +1
    0xea,                   //       NOP
    0x60,                   //       RTS
};

void bench_mixed_restart(cpu6510_flat *flat)
{
    // Running on from where the last slice stopped keeps the loop going.
}

void bench_mixed_load(cpu6510_flat *flat)
{
    memset(flat->ram, 0, sizeof flat->ram);
    memcpy(flat->ram + 0x200, bench_mixed_program, sizeof bench_mixed_program);
    memcpy(flat->ram + 0x230, bench_mixed_subroutine, sizeof bench_mixed_subroutine);
    flat->ram[0x10] = 0x80;
    flat->ram[0x11] = 0x13;
    flat->registers = cpu6510_registers{};
    flat->registers.sp = 0xff;
    flat->registers.pc = 0x200;
}

std::vector<uint8_t> bench_dormann_image;

void bench_dormann_load(cpu6510_flat *flat)
{
    memcpy(flat->ram, bench_dormann_image.data(), sizeof flat->ram);
    flat->registers = cpu6510_registers{};
    flat->registers.pc = 0x400;
}

void bench_dormann_restart(cpu6510_flat *flat)
{
    // The test loops on itself at $3469 when done: start it again.
    if (flat->registers.pc == 0x3469)
        bench_dormann_load(flat);
}

std::string bench_testdata_dir(void)
{
    const char *dir = getenv("QARN_TESTDATA");
    if (dir != nullptr && *dir != '\0')
        return dir;
#ifdef QARN_TESTDATA_DEFAULT
    return QARN_TESTDATA_DEFAULT;
#else
    return "../shared/testdata";
#endif
}

void bench_report(const char *name, double cycles_per_second)
{
    printf("%-26s %8.1f million cycles/s  (%6.1f x PAL real time)\n", name, cycles_per_second / 1e6,
           cycles_per_second / PAL_CYCLES_PER_SECOND);
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = argc > 1 ? atof(argv[1]) : 2.5;
    if (seconds <= 0)
        seconds = 2.5;
    bench_flat = cpu6510_flat_create();
    bench_slice_alarm = alarm_create(bench_flat->alarms, "BenchSlice", bench_slice_end);

    bench_mixed_load(bench_flat);
    bench_report("mixed loop", bench_run(bench_flat, seconds, bench_mixed_restart));

    std::string image_path = bench_testdata_dir();
    image_path += "/dormann-6502/6502_functional_test.bin";
    std::ifstream in(image_path, std::ios::binary);
    bench_dormann_image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (bench_dormann_image.size() == 0x10000) {
        bench_dormann_load(bench_flat);
        bench_report("Dormann functional test", bench_run(bench_flat, seconds, bench_dormann_restart));
    } else {
        printf("Dormann functional test: image not found, skipped\n");
    }
    cpu6510_flat_delete(bench_flat);
    return 0;
}
