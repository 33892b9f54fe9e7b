// The RAM expansion unit on the whole machine with the original ROMs, at
// every size it comes in: the 1764 RAM test utility (and its faster
// variant) tests each bank with stash, fetch and verify and shows PASS or
// FAIL per bank; the 256 KB pattern test fills eight banks with $55/$AA and
// compares them in a loop, counting its passes and showing the unit
// address of the first byte that differed after "FAIL ADDR :".

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/resources.h"
#include "machine/kbdbuf.h"
#include "machine/reu.h"
#include "support/screen_text.h"
#include "support/test_machine.h"
#include "support/testdata.h"

namespace {

std::vector<uint8_t> read_program(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The machine (one per process, power-cycled by later starts) with a unit
// of this size, at the BASIC prompt.
void start_with_unit(const std::string &roms, int kb)
{
    ASSERT_EQ(test_machine_start_with_roms(roms), 0);
    ASSERT_EQ(resource_set("REUsize", kb), 0);
    ASSERT_EQ(resource_set("REU", 1), 0);
    ASSERT_EQ(reu_size_kb, kb);
    test_machine_hard_reset();
    ASSERT_TRUE(test_machine_run_until_screen("READY.", 5)) << screen_text_all();
}

void stop_unit(void)
{
    resource_set("REU", 0);
    resource_set("REUsize", 512);
}

class reu_at_size : public ::testing::TestWithParam<int> {
protected:
    void TearDown() override { stop_unit(); }
};

// The test utility's rows under its heading: test number, PASS or FAIL,
// the data written, the data read back when it differed, the bank. It
// tests the four banks of a 256 KB unit (and, on a unit that reports less,
// goes on through its aliases).
TEST_P(reu_at_size, the_1764_ram_test_passes_every_bank)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    for (const char *name : {"reu/1764ramtest.bin.prg", "reu/1764patched.prg"}) {
        SCOPED_TRACE(name);
        QARN_REQUIRE_TESTDATA(file, name);
        start_with_unit(roms, GetParam());
        test_machine_load_prg(read_program(file));
        ASSERT_EQ(keybuf_queue_text("SYS32768\r"), 0);
        ASSERT_TRUE(test_machine_run_until_screen("EXPANSION RAM TEST", 5)) << screen_text_all();
        test_machine_run_until_screen("no such text", 30);
        int passed = 0;
        for (const std::string &line : screen_text_lines()) {
            if (line.find("PASS/FAIL") != std::string::npos)
                continue;
            EXPECT_EQ(line.find("FAIL"), std::string::npos) << screen_text_all();
            if (line.find("PASS") != std::string::npos)
                passed++;
        }
        EXPECT_GE(passed, 4) << screen_text_all();
    }
}

INSTANTIATE_TEST_SUITE_P(reu, reu_at_size,
                         ::testing::Values(128, 256, 512, 1024, 2048, 4096, 8192, 16384),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::to_string(info.param) + "KB";
                         });

class reu_pattern_at_size : public reu_at_size {};

TEST_P(reu_pattern_at_size, the_pattern_test_counts_passes_without_a_failing_address)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    QARN_REQUIRE_TESTDATA(file, "reu/test3.prg");
    start_with_unit(roms, GetParam());
    test_machine_load_prg(read_program(file));
    ASSERT_EQ(keybuf_queue_text("RUN\r"), 0);
    ASSERT_TRUE(test_machine_run_until_screen("CBM EXPANSION RAM TEST", 5)) << screen_text_all();
    // A pass takes about seven seconds.
    ASSERT_TRUE(test_machine_run_until_line("PASS      : 0003", 40)) << screen_text_all();
    EXPECT_TRUE(screen_text_has_line("FAIL ADDR :")) << screen_text_all();
}

INSTANTIATE_TEST_SUITE_P(reu, reu_pattern_at_size,
                         ::testing::Values(256, 512, 1024, 2048, 4096, 8192, 16384),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::to_string(info.param) + "KB";
                         });

} // namespace
