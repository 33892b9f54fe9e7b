// window_bench - the whole machine with its window: as machine_bench, but
// started as `qarn` (the desktop front end, the canvas drawing every frame
// it is given and the event queue drained once a frame).
//
// Prints the emulated speed as a multiple of a real PAL C64's. Without a
// display Qt's offscreen platform stands in (QT_QPA_PLATFORM=offscreen);
// with DISPLAY set the window appears on it.
// Usage: window_bench [emulated seconds] [ROM folder]

#include "bench/bench_machine.h"
#include "core/speed.h"
#include "host/host.h"
#include "frontend/qt/ui_qt.h"

int main(int argc, char **argv)
{
    double seconds = argc > 1 ? atof(argv[1]) : 60;
    if (seconds <= 0)
        seconds = 60;
    if (getenv("DISPLAY") == nullptr && getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ui_qt_install();
    if (!bench_machine_start("window_bench", bench_rom_folder(argc, argv), {"+sound"}, false))
        return 1;
    speed_set_warp(1);

    int whole = static_cast<int>(seconds);
    bench_print_speed("whole machine in its window, at the BASIC prompt", whole,
                      bench_run_seconds(whole));
    printf("(warp: the refresh setting decides how many frames reach the window)\n");
    host_exit(0);
}
