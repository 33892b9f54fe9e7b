// pacing_bench - the whole machine at 100 % for a few seconds of host time:
// does the frame pacing hold the video standard's frame rate?
//
// Prints the frames paced per host second against the standard's rate, the
// widest gap between two frames, and the pacer's own last speed display.
// Needs the ROMs: the test data's original set, or a folder given as
// argument. Usage: pacing_bench [host seconds] [ROM folder]

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/alarm.h"
#include "core/speed.h"
#include "core/startup.h"
#include "frontend/host.h"
#include "machine/c64.h"
#include "machine/maincpu.h"

namespace {

struct alarm *bench_stop_alarm;
double bench_start, bench_last_frame, bench_widest_gap;
long bench_frames;

double bench_now(void)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void bench_stop(int32_t lateness)
{
    alarm_unset(bench_stop_alarm);
    maincpu_request_stop();
}

// Called from the pacer's event pass, once a frame.
void bench_frame(void)
{
    double now = bench_now();
    if (bench_frames > 0 && now - bench_last_frame > bench_widest_gap)
        bench_widest_gap = now - bench_last_frame;
    bench_last_frame = now;
    bench_frames++;
}

std::string bench_rom_folder(int argc, char **argv)
{
    if (argc > 2)
        return argv[2];
    const char *dir = getenv("QARN_TESTDATA");
    std::string base = dir != nullptr && *dir != '\0' ? dir : QARN_TESTDATA_DEFAULT;
    return base + "/roms/C64";
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = argc > 1 ? atof(argv[1]) : 10;
    if (seconds <= 0)
        seconds = 10;
    std::string roms = bench_rom_folder(argc, argv);
    std::vector<std::string> words = {"pacing_bench", "-console", "-directory", "$$:" + roms,
                                      "-logfile", "/dev/null", "-speed", "100", "+warp"};
    std::vector<char *> args;
    for (std::string &w : words)
        args.push_back(w.data());
    args.push_back(nullptr);
    if (startup_prepare(static_cast<int>(words.size()), args.data()) < 0) {
        fprintf(stderr, "pacing_bench: the machine did not start (ROMs in %s?)\n", roms.c_str());
        return 1;
    }
    host_set_frame_observer(bench_frame);
    bench_stop_alarm = alarm_create(maincpu_alarms, "BenchStop", bench_stop);
    maincpu_registers = cpu6510_registers{};
    machine_request_reset(0);

    // Run in slices of one emulated second until the host time is up.
    uint32_t second = machine_cycles_per_second();
    bench_start = bench_now();
    while (bench_now() - bench_start < seconds) {
        alarm_set(bench_stop_alarm, maincpu_clock + second);
        maincpu_resume();
    }
    double elapsed = bench_now() - bench_start;
    printf("pacing at 100 %%: %ld frames in %.2f s of host time, %.3f frames/s "
           "(the standard: %.3f), widest gap %.1f ms\n",
           bench_frames, elapsed, bench_frames / elapsed, machine_timing.refresh_rate,
           bench_widest_gap * 1000);
    printf("last speed display: %s\n", host_frame_speed_text());
    return 0;
}
