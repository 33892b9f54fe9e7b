// pacing_bench - the whole machine at 100 % for a few seconds of host time:
// does the frame pacing hold the video standard's frame rate?
//
// Prints the frames paced per host second against the standard's rate, the
// widest gap between two frames, and the pacer's own last speed display.
// Needs the ROMs: the test data's original set, or a folder given as
// argument. Usage: pacing_bench [host seconds] [ROM folder]

#include "bench/bench_machine.h"
#include "core/speed.h"
#include "frontend/host_frame.h"
#include "host/host.h"

namespace {

double bench_start, bench_last_frame, bench_widest_gap;
long bench_frames;

// Called from the pacer's event pass, once a frame.
void bench_frame(void)
{
    double now = bench_now();
    if (bench_frames > 0 && now - bench_last_frame > bench_widest_gap)
        bench_widest_gap = now - bench_last_frame;
    bench_last_frame = now;
    bench_frames++;
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = argc > 1 ? atof(argv[1]) : 10;
    if (seconds <= 0)
        seconds = 10;
    if (!bench_machine_start("pacing_bench", bench_rom_folder(argc, argv), {"-speed", "100", "+warp"}))
        return 1;
    host_set_frame_observer(bench_frame);

    // Run in slices of one emulated second until the host time is up.
    bench_start = bench_now();
    while (bench_now() - bench_start < seconds)
        bench_run_one_second();
    double elapsed = bench_now() - bench_start;
    printf("pacing at 100 %%: %ld frames in %.2f s of host time, %.3f frames/s "
           "(the standard: %.3f), widest gap %.1f ms\n",
           bench_frames, elapsed, bench_frames / elapsed, machine_timing.refresh_rate,
           bench_widest_gap * 1000);
    printf("last speed display: %s\n", host_frame_speed_text());
    return 0;
}
