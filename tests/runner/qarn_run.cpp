// qarn-run - the emulator without a window, for tests and for checking it
// from outside.
//
// Starts the emulator exactly as `qarn -console` does and takes every qarn
// option; its own options end the run and report:
//   --run-cycles N      stop after N emulated cycles
//   --run-frames N      stop after N emulated frames
//   --run-seconds S     stop after S emulated seconds (decimals allowed)
//   --until-screen TEXT stop early once the text screen shows TEXT
//   --screen-text FILE  the 40x25 text screen as ASCII lines ('-': stdout)
//   --dump-memory FILE  the 64 KB as the processor sees them
//   --screenshot FILE   the screen through the program's own picture writer,
//                       PNG or BMP by the name's extension (.png, .bmp)
//   --snapshot FILE     the machine snapshot (with the ROM images), taken at
//                       the first instruction boundary after the run's end
//   --save-settings FILE the settings as "Save settings" writes them
//                       ('default': the per-user file the program reads)
//   --monitor-at-cycle N enter the machine-language monitor at the first
//                       instruction boundary after N emulated cycles (0: after
//                       the first instruction); it reads its commands from
//                       standard input, so a test can feed it a command
//                       file through the monitor's playback
//   --monitor-playback FILE the monitor's first command plays FILE back
//                       (enters the monitor at the first instruction unless
//                       --monitor-at-cycle says when)
// Reports are written when the run ends; exit status 0 when the run ended
// as asked, 2 when --until-screen timed out, 1 on a start-up failure, bad
// runner options or a report that could not be written. Without a limit the
// run stops after 60 emulated seconds.
// The run is in warp mode (no waiting for real time): the pacer then skips
// handing frames to a canvas, but the VIC-II still draws every line into its
// draw buffer, which is what the screenshot reads. --run-frames and
// --until-screen end at a frame boundary, so their picture is the frame just
// drawn; the cycle and time limits end inside a frame, so their picture is
// the last frame drawn whole (kept at each frame's end) rather than a mix of
// two frames split at the beam. The other reports are taken where the run
// ended.

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/alarm.h"
#include "core/resources.h"
#include "core/speed.h"
#include "frontend/host_frame.h"
#include "host/host.h"
#include "machine/c64.h"
#include "machine/c64io.h"
#include "machine/c64mem.h"
#include "machine/c64snapshot.h"
#include "machine/maincpu.h"
#include "monitor/mon.h"
#include "monitor/mon_console.h"
#include "support/screen_text.h"
#include "video/screenshot.h"
#include "video/vicii.h"

namespace {

constexpr double RUNNER_DEFAULT_SECONDS = 60.0;

struct runner_options {
    double run_cycles = -1; // as a double: seconds of a fast clock exceed 32 bits
    long run_frames = -1;
    double run_seconds = -1;
    std::string until_screen;
    std::string screen_text_file;
    std::string dump_memory_file;
    std::string screenshot_file;
    std::string snapshot_file;
    std::string settings_file;
    const char *screenshot_driver = nullptr; // "PNG" or "BMP"
    double monitor_at_cycle = -1;
    std::string monitor_playback;
};

runner_options runner;
long runner_frames = 0;
double runner_cycles_left = 0;
struct alarm *runner_alarm = nullptr;

// The draw buffer as the last frame's end left it, up to the last displayed
// line; kept only when a screenshot is asked for.
std::vector<uint8_t> runner_last_frame;
bool runner_ended_mid_frame = false;

size_t runner_frame_bytes(const screenshot_record *record)
{
    return static_cast<size_t>(record->line_size) * (record->last_displayed_line + 1);
}

void runner_keep_frame(void)
{
    screenshot_record record{};
    if (machine_capture_screen(&record, vicii_get_output()) < 0)
        return;
    // Same size every frame: the vector keeps its storage.
    runner_last_frame.assign(record.draw_buffer, record.draw_buffer + runner_frame_bytes(&record));
}

// The machine's capture, pointed at the kept frame when the run ended
// inside one. A run that ends before its first frame is whole shows the
// draw buffer as it is.
int runner_capture_screen(screenshot_record *record, video_output *canvas)
{
    if (machine_capture_screen(record, canvas) < 0)
        return -1;
    if (runner_ended_mid_frame && runner_last_frame.size() == runner_frame_bytes(record))
        record->draw_buffer = runner_last_frame.data();
    return 0;
}

FILE *runner_open(const std::string &name)
{
    if (name == "-")
        return stdout;
    FILE *f = fopen(name.c_str(), "wb");
    if (f == nullptr)
        fprintf(stderr, "qarn-run: cannot write `%s'\n", name.c_str());
    return f;
}

void runner_close(FILE *f)
{
    if (f != stdout)
        fclose(f);
    else
        fflush(stdout);
}

// The processor's view without side effects: the I/O area through the
// chips' peeks, everything else as the current configuration reads it.
uint8_t runner_peek(uint16_t address)
{
    bool io_page = address >= 0xd000 && address < 0xe000;
    bool io_visible = (mem_config & 3) != 0 && (mem_config & 4) != 0;
    if (io_page && (io_visible || (mem_config >= 16 && mem_config < 24)))
        return mem_io_peek(address);
    return mem_cpu_read(address);
}

int runner_write_reports(void)
{
    int result = 0;
    if (!runner.screen_text_file.empty()) {
        FILE *f = runner_open(runner.screen_text_file);
        if (f == nullptr) {
            result = -1;
        } else {
            for (const std::string &line : screen_text_lines())
                fprintf(f, "%s\n", line.c_str());
            runner_close(f);
        }
    }
    if (!runner.dump_memory_file.empty()) {
        FILE *f = runner_open(runner.dump_memory_file);
        if (f == nullptr) {
            result = -1;
        } else {
            for (uint32_t address = 0; address < 0x10000; address++)
                fputc(runner_peek(static_cast<uint16_t>(address)), f);
            runner_close(f);
        }
    }
    if (!runner.settings_file.empty()) {
        const char *path = runner.settings_file == "default" ? nullptr : runner.settings_file.c_str();
        if (resource_write_file(path) < 0) {
            fprintf(stderr, "qarn-run: cannot save the settings to `%s'\n", runner.settings_file.c_str());
            result = -1;
        }
    }
    if (!runner.screenshot_file.empty()
        && screenshot_take(runner.screenshot_driver, runner.screenshot_file.c_str(),
                           vicii_get_output())
               < 0) {
        fprintf(stderr, "qarn-run: cannot write the screenshot `%s'\n",
                runner.screenshot_file.c_str());
        result = -1;
    }
    return result;
}

// The run ends as the program does: through its shut-down, which detaches
// the images (packing a compressed one back) before the exit handlers
// remove the unpacked copies.
[[noreturn]] void runner_exit(int status)
{
    if (runner_write_reports() < 0 && status == 0)
        status = 1;
    host_exit(status);
}

int runner_end_status = 0;
bool runner_ending = false;

void runner_snapshot_trap(uint16_t pc, void *data)
{
    int status = runner_end_status;
    if (machine_save_snapshot(runner.snapshot_file.c_str(), 1, 1, 0) < 0) {
        fprintf(stderr, "qarn-run: cannot write the snapshot `%s'\n",
                runner.snapshot_file.c_str());
        if (status == 0)
            status = 1;
    }
    runner_exit(status);
}

// The frame observer and the alarm may end the run inside an instruction;
// a snapshot is only whole between two, so the reports then wait for the
// next instruction boundary.
void runner_finish(int status)
{
    if (runner.snapshot_file.empty())
        runner_exit(status);
    if (runner_ending)
        return;
    runner_ending = true;
    runner_end_status = status;
    interrupt_request_maincpu_trap(runner_snapshot_trap, nullptr);
}

void runner_frame(void)
{
    if (runner_ending)
        return;
    runner_frames++;
    if (!runner.screenshot_file.empty())
        runner_keep_frame();
    if (!runner.until_screen.empty() && screen_text_contains(runner.until_screen))
        runner_finish(0);
    if (runner.run_frames >= 0 && runner_frames >= runner.run_frames)
        runner_finish(runner.until_screen.empty() ? 0 : 2);
}

// The cycle limit in steps: the clock guard moves the 32-bit clock back
// only when it nears its end, so an alarm may lie no further ahead than the
// guard's margin (a larger step would wrap and fire at once).
constexpr double RUNNER_ALARM_STEP = 0x80000;

uint32_t runner_alarm_clock = 0;

void runner_arm_alarm_from(uint32_t clock)
{
    double step = runner_cycles_left > RUNNER_ALARM_STEP ? RUNNER_ALARM_STEP : runner_cycles_left;
    runner_cycles_left -= step;
    runner_alarm_clock = clock + static_cast<uint32_t>(step);
    alarm_set(runner_alarm, runner_alarm_clock);
}

void runner_arm_alarm(void)
{
    runner_arm_alarm_from(maincpu_clock);
}

void runner_alarm_fired(int32_t lateness)
{
    alarm_unset(runner_alarm);
    if (runner_ending)
        return;
    if (runner_cycles_left > 0) {
        runner_arm_alarm();
        return;
    }
    runner_ended_mid_frame = true;
    runner_finish(runner.until_screen.empty() ? 0 : 2);
}

// At each reset, which sets the clock back: what was left of the step at
// the clock before goes back to the count, and the next step starts at
// clock 0, where the reset's own cycles begin (the clock it sets counts
// them). A Kernal that jams at its reset entry resets again and again with
// no instruction run between, and would otherwise never reach the alarm.
void runner_reset_taken(uint32_t clock_before)
{
    if (runner_ending || runner_alarm->pending_index < 0)
        return;
    if (runner_alarm_clock > clock_before)
        runner_cycles_left += runner_alarm_clock - clock_before;
    runner_arm_alarm_from(0);
}

// The monitor's entry, in steps as the run's end (the clock guard's margin).
double runner_monitor_cycles_left = 0;
struct alarm *runner_monitor_alarm = nullptr;

void runner_arm_monitor_alarm(void)
{
    double step = runner_monitor_cycles_left > RUNNER_ALARM_STEP ? RUNNER_ALARM_STEP
                                                                 : runner_monitor_cycles_left;
    runner_monitor_cycles_left -= step;
    alarm_set(runner_monitor_alarm, maincpu_clock + static_cast<uint32_t>(step));
}

void runner_monitor_alarm_fired(int32_t lateness)
{
    alarm_unset(runner_monitor_alarm);
    if (runner_monitor_cycles_left > 0) {
        runner_arm_monitor_alarm();
        return;
    }
    mon_request_entry();
}

void runner_arm_monitor(void)
{
    if (!runner.monitor_playback.empty()) {
        std::string line = "playback \"" + runner.monitor_playback + "\"";
        mon_console_queue_line(line.c_str());
        if (runner.monitor_at_cycle < 0)
            runner.monitor_at_cycle = 0;
    }
    if (runner.monitor_at_cycle < 0)
        return;
    // The machine's memory map is whole once the reset has run: the
    // earliest stay is after the first instruction.
    runner_monitor_cycles_left = runner.monitor_at_cycle > 0 ? runner.monitor_at_cycle : 1;
    runner_monitor_alarm = alarm_create(maincpu_alarms, "RunnerMonitor", runner_monitor_alarm_fired);
    runner_arm_monitor_alarm();
}

void runner_arm(void)
{
    runner_arm_monitor();
    speed_set_warp(1);
    host_set_frame_observer(runner_frame);
    screenshot_set_capture(runner_capture_screen);
    double cycles = runner.run_cycles;
    if (runner.run_seconds >= 0)
        cycles = runner.run_seconds * machine_cycles_per_second();
    if (cycles < 0 && runner.run_frames < 0)
        cycles = RUNNER_DEFAULT_SECONDS * machine_cycles_per_second();
    if (cycles >= 0) {
        runner_alarm = alarm_create(maincpu_alarms, "RunnerEnd", runner_alarm_fired);
        // The processor's reset sets the clock to 6 before the first
        // instruction: count from there.
        runner_cycles_left = std::floor(cycles) + 6;
        runner_arm_alarm();
        maincpu_set_reset_observer(runner_reset_taken);
    }
}

int runner_number(const char *option, const char *text, double *out)
{
    char *end = nullptr;
    double value = strtod(text, &end);
    if (end == text || *end != '\0' || !(value >= 0)) {
        fprintf(stderr, "qarn-run: %s needs a number, not `%s'\n", option, text);
        return -1;
    }
    *out = value;
    return 0;
}

// The picture writer for a file name's extension (in any case), or null.
const char *runner_picture_driver(const std::string &name)
{
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos)
        return nullptr;
    std::string extension = name.substr(dot + 1);
    for (char &c : extension)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (extension == "png")
        return "PNG";
    if (extension == "bmp")
        return "BMP";
    return nullptr;
}

// Takes the runner's own options out of the argument list; -1 on a bad one.
int runner_parse(std::vector<char *> &args)
{
    std::vector<char *> rest{args[0]};
    for (size_t i = 1; i < args.size(); i++) {
        std::string word = args[i];
        if (word.rfind("--", 0) != 0 || word == "--") {
            rest.push_back(args[i]);
            continue;
        }
        if (i + 1 >= args.size()) {
            fprintf(stderr, "qarn-run: %s needs a value\n", word.c_str());
            return -1;
        }
        const char *value = args[++i];
        double number = 0;
        if (word == "--run-cycles" || word == "--run-frames" || word == "--run-seconds") {
            if (runner_number(word.c_str(), value, &number) < 0)
                return -1;
            if (word == "--run-cycles")
                runner.run_cycles = number;
            else if (word == "--run-frames")
                runner.run_frames = static_cast<long>(number);
            else
                runner.run_seconds = number;
        } else if (word == "--monitor-at-cycle") {
            if (runner_number(word.c_str(), value, &runner.monitor_at_cycle) < 0)
                return -1;
        } else if (word == "--monitor-playback") {
            runner.monitor_playback = value;
        } else if (word == "--until-screen") {
            runner.until_screen = value;
        } else if (word == "--screen-text") {
            runner.screen_text_file = value;
        } else if (word == "--dump-memory") {
            runner.dump_memory_file = value;
        } else if (word == "--screenshot") {
            runner.screenshot_driver = runner_picture_driver(value);
            if (runner.screenshot_driver == nullptr) {
                fprintf(stderr, "qarn-run: --screenshot needs a .png or .bmp file, not `%s'\n",
                        value);
                return -1;
            }
            runner.screenshot_file = value;
        } else if (word == "--snapshot") {
            runner.snapshot_file = value;
        } else if (word == "--save-settings") {
            runner.settings_file = value;
        } else {
            fprintf(stderr, "qarn-run: unknown option %s\n", word.c_str());
            return -1;
        }
    }
    // Console mode, as `qarn -console`, placed first so that the start-up's
    // pre-scan sees it like any other argument.
    static char console[] = "-console";
    rest.insert(rest.begin() + 1, console);
    rest.push_back(nullptr);
    args = rest;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<char *> args(argv, argv + argc);
    if (runner_parse(args) < 0)
        return 1;
    startup_set_run_hook(runner_arm);
    int count = static_cast<int>(args.size()) - 1;
    emulator_main(count, args.data());
    return 1; // only a failed start-up comes back
}
