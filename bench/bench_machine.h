// bench_machine.h - what the whole-machine benchmarks share: the host clock,
// the ROM folder, starting the machine through the program's own start-up
// and running it in slices of emulated time.
#pragma once

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/alarm.h"
#include "app/startup.h"
#include "machine/c64.h"
#include "machine/maincpu.h"

inline double bench_now(void)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// argv[2] when given, else the test data's original ROM set.
inline std::string bench_rom_folder(int argc, char **argv)
{
    if (argc > 2)
        return argv[2];
    const char *dir = getenv("QARN_TESTDATA");
    std::string base = dir != nullptr && *dir != '\0' ? dir : QARN_TESTDATA_DEFAULT;
    return base + "/roms/C64";
}

inline struct alarm *bench_stop_alarm = nullptr;

inline void bench_stop(int32_t lateness)
{
    alarm_unset(bench_stop_alarm);
    maincpu_request_stop();
}

// Starts the machine as `qarn -console` would (as `qarn` with console
// false) with these options after the program name (the ROM folder is put
// on the path first); false when the start-up failed. The machine then stands at its first reset.
inline bool bench_machine_start(const char *program, const std::string &roms,
                                std::vector<std::string> options, bool console = true)
{
    std::vector<std::string> words = {program, "-directory", "$$:" + roms, "-logfile",
                                      "/dev/null"};
    if (console)
        words.insert(words.begin() + 1, "-console");
    words.insert(words.end(), options.begin(), options.end());
    static std::vector<std::string> kept;
    kept = words;
    std::vector<char *> args;
    for (std::string &w : kept)
        args.push_back(w.data());
    args.push_back(nullptr);
    if (startup_prepare(static_cast<int>(kept.size()), args.data()) < 0) {
        fprintf(stderr, "%s: the machine did not start (ROMs in %s?)\n", program, roms.c_str());
        return false;
    }
    bench_stop_alarm = alarm_create(maincpu_alarms, "BenchStop", bench_stop);
    maincpu_registers = cpu6510_registers{};
    machine_request_reset(0);
    return true;
}

// One emulated second; slices keep the 32-bit clock far from its end.
inline void bench_run_one_second(void)
{
    alarm_set(bench_stop_alarm, maincpu_clock + machine_cycles_per_second());
    maincpu_resume();
}

// Runs whole emulated seconds as fast as the machine goes; the host
// seconds it took.
inline double bench_run_seconds(int seconds)
{
    double start = bench_now();
    for (int s = 0; s < seconds; s++)
        bench_run_one_second();
    return bench_now() - start;
}

// "<what>: N emulated seconds in T s, X x PAL real time"
inline void bench_print_speed(const char *what, int seconds, double elapsed)
{
    printf("%s: %d emulated seconds in %.2f s, %.1f x PAL real time\n", what, seconds, elapsed,
           seconds / elapsed);
}
