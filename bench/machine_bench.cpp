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

    double start = bench_now();
    for (int s = 0; s < static_cast<int>(seconds); s++)
        bench_run_one_second();
    double elapsed = bench_now() - start;
    printf("whole machine, power-on to the BASIC prompt and idle: %.0f emulated seconds in %.2f s, "
           "%.1f x PAL real time\n",
           static_cast<double>(static_cast<int>(seconds)), elapsed,
           static_cast<int>(seconds) / elapsed);
    printf("(every line drawn by the VIC-II; no sound yet)\n");
    return 0;
}
