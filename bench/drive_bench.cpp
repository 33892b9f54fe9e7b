// drive_bench - the whole machine with a 1541 emulated at hardware level on
// unit 8: idling at the BASIC prompt (the drive idles by its idle method),
// then while the drive's own DOS loads a 100-block file over the serial
// bus with the Kernal's routines. Then the same idle time without a drive,
// for comparison.
//
// Prints the emulated speed as a multiple of a real PAL C64's. Needs the
// original C64 ROMs and the 1541 DOS ROM: the test data's sets, or a
// folder given as argument that holds the C64 ROMs with a DRIVES folder
// beside it.
// Usage: drive_bench [emulated seconds] [C64 ROM folder]

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_machine.h"
#include "core/resources.h"
#include "core/speed.h"
#include "drive/drive.h"
#include "machine/kbdbuf.h"
#include "tests/support/d64_image.h"

namespace {

// A disk with one program of 100 blocks (254 bytes of data each).
std::string drive_bench_make_disk(void)
{
    d64_image disk = d64_formatted("BENCH", "QB");
    std::vector<uint8_t> program = {0x01, 0x08};
    program.resize(100 * 254, 0xea);
    d64_add_file(disk, "BIG", 0x82, program);
    char name[] = "/tmp/qarn-drive-bench-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0)
        return "";
    bool written = write(fd, disk.bytes.data(), disk.bytes.size()) ==
                   static_cast<ssize_t>(disk.bytes.size());
    close(fd);
    return written ? std::string(name) : std::string();
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = argc > 1 ? atof(argv[1]) : 30;
    if (seconds <= 0)
        seconds = 30;
    int whole = static_cast<int>(seconds);
    std::string c64 = bench_rom_folder(argc, argv);
    std::string drives = c64 + "/../DRIVES";
    std::string disk = drive_bench_make_disk();
    if (disk.empty()) {
        fprintf(stderr, "drive_bench: cannot write the disk image\n");
        return 1;
    }
    bool started = bench_machine_start("drive_bench", c64 + ":" + drives,
                                       {"-truedrive", "-drive8type", "1541", "-8", disk});
    if (!started || !drive_units[0].enable) {
        fprintf(stderr, "drive_bench: no 1541 at hardware level (DOS ROM in %s?)\n", drives.c_str());
        unlink(disk.c_str());
        return 1;
    }
    speed_set_warp(1);
    // Power-on to the prompt first, with the drive's own reset and its
    // idle loop from then on.
    bench_run_seconds(4);
    bench_print_speed("1541 on unit 8 idling, machine at the BASIC prompt", whole, bench_run_seconds(whole));

    // A 100-block load at the Kernal's speed takes longer than a minute of
    // emulated time: the whole measurement runs inside it.
    keybuf_queue_text("LOAD\"BIG\",8,1\r");
    bench_run_seconds(2);
    bench_print_speed("1541 on unit 8 loading a 100-block file", whole, bench_run_seconds(whole));

    resource_set("DriveTrueEmulation", 0);
    bench_run_seconds(2);
    bench_print_speed("no drive at hardware level, machine at the prompt", whole, bench_run_seconds(whole));
    unlink(disk.c_str());
    return 0;
}
