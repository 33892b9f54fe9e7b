// The "dump" sound driver on the running machine: every SID store the
// processor makes appears with the exact cycles since the previous one, and
// a read-modify-write instruction stores twice (the value it read, one
// cycle before the modified value).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/resources.h"
#include "machine/c64.h"
#include "sound/sound.h"
#include "support/beam_program.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/testdata.h"

namespace {

struct store_line {
    int cycles, reg, value;
};

std::vector<store_line> read_stores(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<store_line> stores;
    for (const std::string &line : split_lines(text)) {
        store_line s{};
        // The per-frame engine state lines start with '#'.
        if (line.empty() || line[0] == '#')
            continue;
        if (sscanf(line.c_str(), "%d %d %d", &s.cycles, &s.reg, &s.value) == 3)
            stores.push_back(s);
    }
    return stores;
}

TEST(sound_dump, the_register_trace_has_exact_cycle_deltas_and_double_rmw_stores)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    ASSERT_TRUE(beam_machine_ready());
    temp_dir dir;
    std::string path = dir.file("trace.sid");
    ASSERT_EQ(resource_set("SoundDeviceArg", path.c_str()), 0);
    ASSERT_EQ(resource_set("SoundDeviceName", "dump"), 0);
    ASSERT_EQ(resource_set("Sound", 1), 0);
    // The next frame reopens the device on the dump file.
    beam_run(2 * machine_timing.cycles_per_frame);
    ASSERT_NE(sound_selected_driver(), nullptr);
    ASSERT_STREQ(sound_selected_driver()->name, "dump");

    // In the upper border: no bad lines steal cycles from the routine.
    asm6502 a = beam_routine();
    a.lda_imm(0x0f);
    a.sta_abs(0xd418); // writes at its 4th cycle
    a.lda_imm(0x22);   // 2
    a.sta_abs(0xd401); // 4: 6 after the previous store
    a.nop();           // 2
    a.inc_abs(0xd405); // writes at 5 and 6: 7, then 1
    a.sta_abs(0xd41f); // 4: an unused register is stored like any other
    beam_routine_end(a);
    ASSERT_TRUE(beam_routine_install(a));
    beam_start_at(beam_clock_of(10, 2));
    beam_run(2 * machine_timing.cycles_per_frame);

    // Back to the default device: the dump file is closed.
    resource_set("SoundDeviceName", "");
    resource_set("SoundDeviceArg", "");
    beam_run(machine_timing.cycles_per_frame);

    std::vector<store_line> stores = read_stores(path);
    ASSERT_EQ(stores.size(), 5u);
    EXPECT_EQ(stores[0].reg, 0x18);
    EXPECT_EQ(stores[0].value, 0x0f);
    EXPECT_GT(stores[0].cycles, 0);
    EXPECT_EQ(stores[1].cycles, 6);
    EXPECT_EQ(stores[1].reg, 0x01);
    EXPECT_EQ(stores[1].value, 0x22);
    // INC: first the value it read, then that value plus one, a cycle later.
    EXPECT_EQ(stores[2].cycles, 7);
    EXPECT_EQ(stores[2].reg, 0x05);
    EXPECT_EQ(stores[3].cycles, 1);
    EXPECT_EQ(stores[3].reg, 0x05);
    EXPECT_EQ(stores[3].value, (stores[2].value + 1) & 0xff);
    EXPECT_EQ(stores[4].cycles, 4);
    EXPECT_EQ(stores[4].reg, 0x1f);
    EXPECT_EQ(stores[4].value, 0x22);
}

} // namespace
