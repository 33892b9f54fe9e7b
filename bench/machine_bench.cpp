// machine_bench - the whole machine from power-on to the BASIC prompt and
// idling there, as fast as it runs, through the program's own start-up.
//
// Prints the emulated speed as a multiple of a real PAL C64's. Needs the
// ROMs: the test data's original set, or a folder given as argument. Then
// the same time again idling at the prompt, without and with a RAM
// expansion unit of 512 KB attached: the unit must cost the idle machine
// (nearly) nothing.
// Usage: machine_bench [emulated seconds] [ROM folder]

#include "bench/bench_machine.h"
#include "core/resources.h"
#include "core/speed.h"

int main(int argc, char **argv)
{
    double seconds = argc > 1 ? atof(argv[1]) : 60;
    if (seconds <= 0)
        seconds = 60;
    if (!bench_machine_start("machine_bench", bench_rom_folder(argc, argv), {}))
        return 1;
    speed_set_warp(1);

    int whole = static_cast<int>(seconds);
    bench_print_speed("whole machine, power-on to the BASIC prompt and idle", whole, bench_run_seconds(whole));
    printf("(every line drawn by the VIC-II; no sound yet)\n");

    double without = bench_run_seconds(whole);
    bench_print_speed("idle at the prompt, no RAM expansion unit", whole, without);
    if (resource_set("REUsize", 512) < 0 || resource_set("REU", 1) < 0) {
        fprintf(stderr, "machine_bench: the RAM expansion unit did not start\n");
        return 1;
    }
    double with_reu = bench_run_seconds(whole);
    bench_print_speed("idle at the prompt, RAM expansion unit of 512 KB", whole, with_reu);
    printf("speed with the unit: %.1f %% of the speed without it\n", 100.0 * without / with_reu);
    resource_set("REU", 0);
    return 0;
}
