// cpu_bench - the 6510 interpreter on the flat 64 KB bus and on the machine's
// memory map, side by side.
//
// Runs two workloads (a mixed loop of loads, stores,
// arithmetic, read-modify-write, indexed and indirect modes, branches and
// subroutine calls; then, when the test data is there, Klaus Dormann's
// functional test) twice: on the flat bus, and as the C64's main processor
// through the page tables with the port's bank lines low (all RAM; only
// the port at $00/$01 and the I/O-free map remain). Prints million emulated
// cycles per host second for both, side by side, and their ratio; the two
// alternate in short rounds and each keeps its best, so that a busy host
// slows both alike. The memory-map run pays for the handler call per
// access that is not an opcode fetch, a zero-page or a stack access; it
// should keep at least two thirds of the flat speed.
// Usage: cpu_bench [seconds per workload and bus] [VIC-II bank 0-3]

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/alarm.h"
#include "core/interrupt.h"
#include "machine/c64mem.h"
#include "machine/cpu6510_flat.h"
#include "machine/maincpu.h"

namespace {

constexpr double PAL_CYCLES_PER_SECOND = 985248.0;
constexpr uint32_t SLICE_CYCLES = 1000000;

double bench_now(void)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// One of the two processors: its memory, registers, clock and how to run a
// slice on it.
struct bench_cpu {
    uint8_t *ram;
    cpu6510_registers *registers;
    uint32_t *clock;
    void (*run_slice)(uint32_t until);
};

// The flat bus.
cpu6510_flat *bench_flat;
struct alarm *bench_flat_slice;

void bench_flat_slice_end(int32_t lateness)
{
    alarm_unset(bench_flat_slice);
    cpu6510_flat_request_stop(bench_flat);
}

void bench_flat_run_slice(uint32_t until)
{
    alarm_set(bench_flat_slice, until);
    cpu6510_flat_run(bench_flat);
}

// The main processor on the memory map.
struct alarm *bench_main_slice;

void bench_main_slice_end(int32_t lateness)
{
    alarm_unset(bench_main_slice);
    maincpu_request_stop();
}

void bench_main_run_slice(uint32_t until)
{
    alarm_set(bench_main_slice, until);
    maincpu_resume();
}

void bench_main_setup(int vbank)
{
    maincpu_interrupts_create();
    maincpu_interrupts_init();
    maincpu_create_scheduler();
    mem_build_tables();
    // All RAM: LORAM, HIRAM and CHAREN driven low.
    mem_cpu_write(0x00, 0x2f);
    mem_cpu_write(0x01, 0x30);
    mem_set_vbank(vbank);
    bench_main_slice = alarm_create(maincpu_alarms, "BenchSlice", bench_main_slice_end);
}

// Runs for about seconds of host time; returns emulated cycles per host second.
double bench_run(const bench_cpu &cpu, double seconds, void (*restart)(const bench_cpu &))
{
    uint64_t cycles = 0;
    double start = bench_now(), elapsed = 0;
    while (elapsed < seconds) {
        restart(cpu);
        // Each slice starts the clock again: a 32-bit clock at this speed
        // would wrap within seconds, and nothing here is timed by it
        // beyond the slice.
        *cpu.clock = 0;
        cpu.run_slice(SLICE_CYCLES);
        cycles += *cpu.clock;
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

void bench_mixed_restart(const bench_cpu &cpu)
{
    // Running on from where the last slice stopped keeps the loop going.
}

// The whole 64 KB is written, $00/$01 too: on the memory map those two
// cells lie beneath the port and the port keeps its all-RAM setting.
void bench_mixed_load(const bench_cpu &cpu)
{
    memset(cpu.ram, 0, 0x10000);
    memcpy(cpu.ram + 0x200, bench_mixed_program, sizeof bench_mixed_program);
    memcpy(cpu.ram + 0x230, bench_mixed_subroutine, sizeof bench_mixed_subroutine);
    cpu.ram[0x10] = 0x80;
    cpu.ram[0x11] = 0x13;
    *cpu.registers = cpu6510_registers{};
    cpu.registers->sp = 0xff;
    cpu.registers->pc = 0x200;
}

std::vector<uint8_t> bench_dormann_image;

void bench_dormann_load(const bench_cpu &cpu)
{
    memcpy(cpu.ram, bench_dormann_image.data(), 0x10000);
    *cpu.registers = cpu6510_registers{};
    cpu.registers->pc = 0x400;
}

// The test loops on itself at $3469 when done: start it again. (Whether it
// passes on the memory map is checked once before the timed runs.)
void bench_dormann_restart(const bench_cpu &cpu)
{
    if (cpu.registers->pc == 0x3469)
        bench_dormann_load(cpu);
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

void bench_report(const char *name, double flat, double mapped)
{
    printf("%-24s %8.1f %8.1f   %5.2f   (%5.1f x PAL real time on the map)\n", name, flat / 1e6,
           mapped / 1e6, mapped / flat, mapped / PAL_CYCLES_PER_SECOND);
}

// The two runs alternate in short rounds and each keeps its best round, so
// that a busy host slows both alike.
void bench_compare(const char *name, const bench_cpu &flat, const bench_cpu &mapped, double seconds,
                   void (*load)(const bench_cpu &), void (*restart)(const bench_cpu &))
{
    constexpr int ROUNDS = 40;
    double best_flat = 0, best_mapped = 0;
    for (int round = 0; round < ROUNDS; round++) {
        load(flat);
        best_flat = std::max(best_flat, bench_run(flat, seconds / ROUNDS, restart));
        load(mapped);
        best_mapped = std::max(best_mapped, bench_run(mapped, seconds / ROUNDS, restart));
    }
    bench_report(name, best_flat, best_mapped);
}

// Whether the functional test passes on the memory map: it must reach the
// jump-to-self at $3469 within its 100 million cycles or so.
bool bench_dormann_passes(const bench_cpu &cpu)
{
    bench_dormann_load(cpu);
    for (int slice = 0; slice < 200; slice++) {
        *cpu.clock = 0;
        cpu.run_slice(SLICE_CYCLES);
        uint16_t pc = cpu.registers->pc;
        // A jump-to-self: JMP to its own address.
        if (cpu.ram[pc] == 0x4c && (cpu.ram[(pc + 1) & 0xffff] | cpu.ram[(pc + 2) & 0xffff] << 8) == pc)
            return pc == 0x3469;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = argc > 1 ? atof(argv[1]) : 2.5;
    if (seconds <= 0)
        seconds = 2.5;

    bench_flat = cpu6510_flat_create();
    bench_flat_slice = alarm_create(bench_flat->alarms, "BenchSlice", bench_flat_slice_end);
    // The VIC-II's bank decides which stores go through the chip: in bank 0
    // (the machine's own after reset) the zero page and the loop's data.
    int vbank = argc > 2 ? atoi(argv[2]) & 3 : 0;
    bench_main_setup(vbank);
    const bench_cpu flat{bench_flat->ram, &bench_flat->registers, &bench_flat->clock, bench_flat_run_slice};
    const bench_cpu mapped{mem_main_ram, &maincpu_registers, &maincpu_clock, bench_main_run_slice};

    printf("memory map: configuration 0 (all RAM), VIC-II bank %d\n", vbank);
    printf("%-24s %8s %8s   %5s\n", "million cycles/s", "flat", "map", "ratio");
    bench_compare("mixed loop", flat, mapped, seconds, bench_mixed_load, bench_mixed_restart);

    std::string image_path = bench_testdata_dir();
    image_path += "/dormann-6502/6502_functional_test.bin";
    std::ifstream in(image_path, std::ios::binary);
    bench_dormann_image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (bench_dormann_image.size() == 0x10000) {
        if (!bench_dormann_passes(mapped))
            printf("Dormann functional test: did not pass on the memory map (ended at $%04X)\n",
                   static_cast<unsigned>(maincpu_registers.pc));
        bench_compare("Dormann functional test", flat, mapped, seconds, bench_dormann_load,
                      bench_dormann_restart);
    } else {
        printf("Dormann functional test: image not found, skipped\n");
    }
    cpu6510_flat_delete(bench_flat);
    return 0;
}
