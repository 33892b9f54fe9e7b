// machine_bench - the whole machine from power-on to the BASIC prompt and
// idling there, as fast as it runs, through the program's own start-up.
//
// Prints the emulated speed as a multiple of a real PAL C64's. Needs the
// ROMs: the test data's original set, or a folder given as argument.
// Usage: machine_bench [emulated seconds] [ROM folder]

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/alarm.h"
#include "core/speed.h"
#include "core/startup.h"
#include "machine/c64.h"
#include "machine/maincpu.h"

namespace {

struct alarm *bench_stop_alarm;

void bench_stop(int32_t lateness)
{
    alarm_unset(bench_stop_alarm);
    maincpu_request_stop();
}

double bench_now(void)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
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
    double seconds = argc > 1 ? atof(argv[1]) : 60;
    if (seconds <= 0)
        seconds = 60;
    std::string roms = bench_rom_folder(argc, argv);
    std::vector<std::string> words = {"machine_bench", "-console", "-directory", "$$:" + roms,
                                      "-logfile", "/dev/null"};
    std::vector<char *> args;
    for (std::string &w : words)
        args.push_back(w.data());
    args.push_back(nullptr);
    if (startup_prepare(static_cast<int>(words.size()), args.data()) < 0) {
        fprintf(stderr, "machine_bench: the machine did not start (ROMs in %s?)\n", roms.c_str());
        return 1;
    }
    speed_set_warp(1);
    bench_stop_alarm = alarm_create(maincpu_alarms, "BenchStop", bench_stop);
    maincpu_registers = cpu6510_registers{};
    machine_request_reset(0);

    // Slices of one emulated second keep the 32-bit clock far from its end.
    uint32_t second = machine_cycles_per_second();
    double start = bench_now();
    for (int s = 0; s < static_cast<int>(seconds); s++) {
        alarm_set(bench_stop_alarm, maincpu_clock + second);
        maincpu_resume();
    }
    double elapsed = bench_now() - start;
    printf("whole machine, power-on to the BASIC prompt and idle: %.0f emulated seconds in %.2f s, "
           "%.1f x PAL real time\n",
           static_cast<double>(static_cast<int>(seconds)), elapsed,
           static_cast<int>(seconds) / elapsed);
    printf("(every line drawn by the VIC-II; no sound yet)\n");
    return 0;
}
