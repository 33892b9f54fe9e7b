// The Epyx Fastload cartridge with drive 8 at hardware level: the
// cartridge's own LOAD vector sends its drive code to the 1541's processor
// and takes the program over its own transfer, not the Kernal's serial
// routines. A program of many blocks, laid out with the DOS's own sector
// interleave, arrives byte for byte, and faster than through the Kernal's
// loader on the same disk. Both the CRT and the raw image.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "core/resources.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "machine/c64.h"
#include "machine/c64mem.h"
#include "machine/cart/cartridge.h"
#include "machine/kbdbuf.h"
#include "media/attach.h"
#include "support/d64_image.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"
#include "support/testdata.h"

namespace {

constexpr uint16_t LOAD_ADDRESS = 0x2000;
constexpr size_t PROGRAM_BYTES = 40 * 254 - 2; // 40 blocks

std::vector<uint8_t> program_file(void)
{
    std::vector<uint8_t> file = {LOAD_ADDRESS & 0xff, LOAD_ADDRESS >> 8};
    uint32_t seed = 12345;
    for (size_t i = 0; i < PROGRAM_BYTES; i++) {
        seed = seed * 1103515245u + 12345u;
        file.push_back(static_cast<uint8_t>(seed >> 16));
    }
    return file;
}

// Adds a PRG whose blocks follow each other ten sectors apart, as the DOS
// writes them, so that a loader that keeps up reads one block per pass of
// ten sectors and not one per revolution.
void add_interleaved_file(d64_image &d, const std::string &name, const std::vector<uint8_t> &data)
{
    std::vector<std::pair<int, int>> blocks;
    size_t needed = (data.size() + 253) / 254;
    for (int t : {17, 16, 15, 14, 13}) {
        int n = d64_sectors(t), s = 0;
        for (int i = 0; i < n && blocks.size() < needed; i++) {
            while (!d.is_free(t, s))
                s = (s + 1) % n;
            d.set_used(t, s);
            blocks.emplace_back(t, s);
            s = (s + 10) % n;
        }
    }
    disk_write_chain(d, blocks, data);
    disk_add_entry(d.block(18, 1), 0x82, blocks[0], name, blocks.size());
}

struct epyx_image {
    const char *name;
    int kind;
    const char *file; // below carts/
};

void PrintTo(const epyx_image &c, std::ostream *os)
{
    *os << c.name;
}

struct epyx_fastload : ::testing::TestWithParam<epyx_image> {
    temp_dir disks;
    std::string epyx;

    static std::string screen()
    {
        std::string text(1, '\n');
        return text + screen_text_all();
    }

    void TearDown() override
    {
        cartridge_detach_current();
        attach_detach_unit_image(8);
        resource_set("DriveTrueEmulation", 0);
        resource_set("VirtualDevices", 1);
    }

    void start(void)
    {
        QARN_REQUIRE_TESTDATA(c64, "roms/C64");
        QARN_REQUIRE_TESTDATA(dos, "roms/DRIVES/dos1541");
        QARN_REQUIRE_TESTDATA(cart, std::string("carts/") + GetParam().file);
        epyx = cart;
        std::string drive_roms = dos.substr(0, dos.rfind('/'));
        d64_image d = d64_formatted("EPYX TEST", "E1");
        add_interleaved_file(d, "BIG", program_file());
        std::string disk = disks.write("disk.d64", std::string(d.bytes.begin(), d.bytes.end()));
        ASSERT_EQ(test_machine_start({"-directory", c64 + ":" + drive_roms, "-logfile",
                                      test_machine_home_file("epyx.log"), "-truedrive", "+virtualdev",
                                      "-drive8type", std::to_string(DRIVE_TYPE_1541)}),
                  0);
        ASSERT_EQ(resource_set("DosName1541", dos.c_str()), 0);
        ASSERT_EQ(resource_set("CartridgeReset", 1), 0);
        ASSERT_EQ(attach_image_to_unit(8, disk.c_str()), 0);
        ASSERT_TRUE(drive_started && drive_units[0].enable) << "drive 8 at hardware level";
        ASSERT_TRUE(test_machine_run_until_line("READY.", 10)) << screen();
    }

    int frames_in_drive_ram = 0;

    // LOAD"BIG",8,1 into cleared memory; the frames it took, or -1 when
    // READY did not come back. Counts the frames that end with the drive's
    // processor in its RAM rather than in the DOS ROM.
    int load_frames(void)
    {
        frames_in_drive_ram = 0;
        std::fill(mem_main_ram + LOAD_ADDRESS, mem_main_ram + LOAD_ADDRESS + PROGRAM_BYTES, 0);
        keybuf_queue_text("LOAD\"BIG\",8,1\r");
        for (int frame = 0; frame < 60 * 50; frame++) {
            test_machine_run_cycles(machine_timing.cycles_per_frame);
            if (drivecpu_units[0].regs.pc < DRIVE_RAM_SIZE)
                frames_in_drive_ram++;
            if (screen_text_shows_lines({"LOAD\"BIG\",8,1", "READY."}))
                return frame;
        }
        return -1;
    }
};

TEST_P(epyx_fastload, loads_a_long_program_through_its_own_loader_faster_than_the_kernal)
{
    start();
    if (HasFatalFailure())
        return;
    std::vector<uint8_t> file = program_file();

    int kernal = load_frames();
    ASSERT_GE(kernal, 0) << screen();
    ASSERT_TRUE(std::equal(file.begin() + 2, file.end(), mem_main_ram + LOAD_ADDRESS)) << "the Kernal's loader";
    int kernal_in_ram = frames_in_drive_ram;

    ASSERT_EQ(cartridge_attach_file(GetParam().kind, epyx.c_str()), 0);
    ASSERT_TRUE(test_machine_run_until_line("READY.", 10)) << screen();
    uint16_t vector = static_cast<uint16_t>(mem_main_ram[0x330] | mem_main_ram[0x331] << 8);
    EXPECT_NE(vector, 0xf4a5) << "the cartridge's LOAD vector is in place";

    int fast = load_frames();
    ASSERT_GE(fast, 0) << screen();
    EXPECT_TRUE(std::equal(file.begin() + 2, file.end(), mem_main_ram + LOAD_ADDRESS)) << "the cartridge's loader";
    EXPECT_GT(frames_in_drive_ram, fast / 8) << "the drive ran the cartridge's code, not its DOS";
    EXPECT_LT(kernal_in_ram, kernal / 10) << "the Kernal's load ran in the DOS ROM";
    EXPECT_LT(fast * 3, kernal) << "Kernal " << kernal << " frames, Epyx " << fast << " frames";
    RecordProperty("kernal_frames", kernal);
    RecordProperty("epyx_frames", fast);
    RecordProperty("kernal_frames_in_drive_ram", kernal_in_ram);
    RecordProperty("epyx_frames_in_drive_ram", frames_in_drive_ram);
}

INSTANTIATE_TEST_SUITE_P(images, epyx_fastload,
                         ::testing::Values(epyx_image{"crt", CARTRIDGE_CRT, "crt/epyx.crt"},
                                           epyx_image{"raw", CARTRIDGE_EPYX_FASTLOAD, "raw/epyx.bin"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
