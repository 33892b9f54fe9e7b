// sid_bench - the whole machine at the BASIC prompt with a SID engine
// rendering 44.1 kHz into the "dummy" driver, every frame drawn, in warp:
// the fast engine, or the Orbel engine with one of its sampling methods.
//
// After the boot the three voices are set playing (sawtooth, pulse and
// noise, voice 1 through the low-pass filter) so that every sample takes
// the engine's full path. Prints the emulated speed as a multiple of a real
// PAL C64's. Needs the ROMs: the test data's original set, or a folder given
// as argument.
// Usage: sid_bench [emulated seconds] [ROM folder] [engine: fast, orbel-fast,
// orbel-interpolating, orbel-resampling]

#include <cstring>

#include "bench/bench_machine.h"
#include "core/speed.h"
#include "machine/c64mem.h"
#include "sound/sound.h"

namespace {

void bench_start_voices(void)
{
    const struct { uint16_t address; uint8_t value; } writes[] = {
        {0xd418, 0x1f}, {0xd417, 0x01}, {0xd416, 0x60}, // volume, voice 1 filtered, cutoff
        {0xd400, 0x00}, {0xd401, 0x11}, {0xd405, 0x09}, {0xd406, 0xf0}, {0xd404, 0x21},
        {0xd407, 0x00}, {0xd408, 0x22}, {0xd40a, 0x08}, {0xd40c, 0x09}, {0xd40d, 0xa0},
        {0xd40b, 0x41},
        {0xd40e, 0x00}, {0xd40f, 0x40}, {0xd413, 0x09}, {0xd414, 0x80}, {0xd412, 0x81},
    };
    for (auto w : writes)
        mem_cpu_write(w.address, w.value);
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = argc > 1 ? atof(argv[1]) : 60;
    if (seconds < 4)
        seconds = 60;
    const char *engine = argc > 3 ? argv[3] : "fast";
    const struct { const char *name, *engine, *sampling; } engines[] = {
        {"fast", "0", "0"},
        {"orbel-fast", "1", "0"},
        {"orbel-interpolating", "1", "1"},
        {"orbel-resampling", "1", "2"},
    };
    const char *sid_engine = nullptr, *sampling = "0";
    for (auto e : engines)
        if (strcmp(e.name, engine) == 0)
            sid_engine = e.engine, sampling = e.sampling;
    if (sid_engine == nullptr) {
        fprintf(stderr, "sid_bench: unknown engine %s\n", engine);
        return 1;
    }
    if (!bench_machine_start("sid_bench", bench_rom_folder(argc, argv),
                             {"-sound", "-sidengine", sid_engine, "-orbelsamp", sampling,
                              "-sounddev", "dummy", "-soundrate", "44100"}))
        return 1;
    speed_set_warp(1);

    // The Kernal boots to READY. in about three seconds.
    for (int s = 0; s < 3; s++)
        bench_run_one_second();
    bench_start_voices();
    const sound_driver *driver = sound_selected_driver();
    if (driver == nullptr || sound_device_rate() != 44100) {
        fprintf(stderr, "sid_bench: the dummy sound device is not open at 44100 Hz\n");
        return 1;
    }

    int timed = static_cast<int>(seconds) - 3;
    double start = bench_now();
    for (int s = 0; s < timed; s++)
        bench_run_one_second();
    double elapsed = bench_now() - start;
    // Voice 3's oscillator must have been running in the engine all along.
    uint8_t osc3 = mem_cpu_read(0xd41b);
    bench_run_one_second();
    if (mem_cpu_read(0xd41b) == osc3 && mem_cpu_read(0xd41c) == 0) {
        fprintf(stderr, "sid_bench: voice 3 did not play\n");
        return 1;
    }
    printf("whole machine at the BASIC prompt, %s SID at %d Hz into \"%s\": %d emulated seconds "
           "in %.2f s, %.1f x PAL real time\n",
           engine, sound_device_rate(), driver->name, timed, elapsed, timed / elapsed);
    return 0;
}
