// machine_bench - the whole machine from power-on to the BASIC prompt and
// idling there, as fast as it runs, through the program's own start-up.
//
// Prints the emulated speed as a multiple of a real PAL C64's. Needs the
// ROMs: the test data's original set, or a folder given as argument.
// Usage: machine_bench [emulated seconds] [ROM folder]

#include "bench/bench_machine.h"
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
    return 0;
}
