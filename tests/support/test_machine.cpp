#include "support/test_machine.h"

#include <cstdlib>

#include "core/alarm.h"
#include "core/cmdline.h"
#include "core/interrupt.h"
#include "core/speed.h"
#include "app/startup.h"
#include "machine/c64.h"
#include "machine/c64mem.h"
#include "machine/maincpu.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"

namespace {

struct alarm *test_machine_stop_alarm = nullptr;
bool test_machine_windowed = false;

void test_machine_stop(int32_t lateness)
{
    alarm_unset(test_machine_stop_alarm);
    maincpu_request_stop();
}

// A reset or a trap requested since the last slice (a power cycle, event
// playback restoring its start snapshot) is taken before the next slice is
// placed: both set the clock somewhere else. A slice end placed before a
// reset would lie as far ahead as the clock stood, hours of emulated time
// once earlier tests in the process ran long. The stop request lets the
// loop serve what is pending, then return; a reset may ask for a trap.
void test_machine_take_pending_requests(void)
{
    for (int i = 0; i < 4 && maincpu_interrupts != nullptr
                    && (maincpu_interrupts->pending & (IK_RESET | IK_TRAP)) != 0;
         i++) {
        maincpu_request_stop();
        maincpu_resume();
    }
}

} // namespace

std::string test_machine_home_file(const std::string &name)
{
    static temp_dir *home = nullptr;
    if (home == nullptr) {
        home = new temp_dir;
        setenv("XDG_CONFIG_HOME", home->file("config").c_str(), 1);
        setenv("XDG_STATE_HOME", home->file("state").c_str(), 1);
        setenv("XDG_DATA_HOME", home->file("data").c_str(), 1);
    }
    return home->file(name);
}

int test_machine_start_with_roms(const std::string &roms, const std::vector<std::string> &extra)
{
    std::vector<std::string> args = {"-directory", roms, "-logfile", test_machine_home_file("qarn.log")};
    args.insert(args.end(), extra.begin(), extra.end());
    return test_machine_start(args);
}

bool test_machine_run_until_line(const std::string &line, double seconds)
{
    uint32_t frame = machine_timing.cycles_per_frame;
    for (double f = 0; f < seconds * machine_timing.refresh_rate; f += 1) {
        if (screen_text_has_line(line))
            return true;
        test_machine_run_cycles(frame);
    }
    return screen_text_has_line(line);
}

bool test_machine_run_until_lines(const std::vector<std::string> &lines, double seconds)
{
    uint32_t frame = machine_timing.cycles_per_frame;
    for (double f = 0; f < seconds * machine_timing.refresh_rate; f += 1) {
        if (screen_text_shows_lines(lines))
            return true;
        test_machine_run_cycles(frame);
    }
    return screen_text_shows_lines(lines);
}

int test_machine_start(const std::vector<std::string> &args)
{
    // The program starts once per process; a later test gets the same
    // machine after a power cycle.
    static bool started = false;
    static std::vector<std::string> words;
    static std::vector<char *> argv;
    words = {"qarn-test"};
    if (!test_machine_windowed && !started)
        words.push_back("-console");
    words.insert(words.end(), args.begin(), args.end());
    argv.clear();
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    if (started) {
        // The options set their settings on the running machine, as they
        // would have at its start.
        int argc = static_cast<int>(words.size());
        if (cmdline_apply(&argc, argv.data()) < 0)
            return -1;
        test_machine_hard_reset();
        return 0;
    }
    if (startup_prepare(static_cast<int>(words.size()), argv.data()) < 0)
        return -1;
    speed_set_warp(1);
    test_machine_stop_alarm = alarm_create(maincpu_alarms, "TestStop", test_machine_stop);
    // As the main loop begins: registers cleared, a reset to take first.
    maincpu_registers = cpu6510_registers{};
    machine_request_reset(0);
    started = true;
    return 0;
}

void test_machine_use_window(void)
{
    test_machine_windowed = true;
}

void test_machine_run_cycles(uint32_t cycles)
{
    // In slices: the clock guard moves the clock back only near the end of
    // its 32 bits, so an alarm may not lie further ahead than its margin.
    constexpr uint32_t slice = 0x80000;
    while (cycles > 0) {
        uint32_t now = cycles > slice ? slice : cycles;
        test_machine_take_pending_requests();
        alarm_set(test_machine_stop_alarm, maincpu_clock + now);
        maincpu_resume();
        cycles -= now;
    }
}

bool test_machine_run_until_screen(const std::string &text, double seconds)
{
    uint32_t frame = machine_timing.cycles_per_frame;
    double frames = seconds * machine_timing.refresh_rate;
    for (double f = 0; f < frames; f += 1) {
        if (screen_text_contains(text))
            return true;
        test_machine_run_cycles(frame);
    }
    return screen_text_contains(text);
}

void test_machine_load_prg(const std::vector<uint8_t> &file)
{
    if (file.size() < 2)
        return;
    uint16_t start = static_cast<uint16_t>(file[0] | file[1] << 8);
    uint32_t end = start;
    for (size_t i = 2; i < file.size() && end < 0x10000; i++)
        mem_main_ram[end++] = file[i];
    mem_basic_pointers_set(start, static_cast<uint16_t>(end));
}

void test_machine_hard_reset(void)
{
    machine_request_reset(1);
}
