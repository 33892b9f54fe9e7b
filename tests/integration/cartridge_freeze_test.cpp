// The freezer cartridges of the shared test data freeze a running program
// on the freeze button, show their freezer menu, and go back to the
// program they stopped.
#include <gtest/gtest.h>

#include <string>

#include "core/resources.h"
#include "frontend/ui_machine_menu.h"
#include "machine/c64.h"
#include "machine/c64mem.h"
#include "machine/cart/cartridge.h"
#include "machine/kbdbuf.h"
#include "machine/keyboard.h"
#include "support/screen_text.h"
#include "support/test_machine.h"
#include "support/testdata.h"

namespace {

// F3 and F7 in the keyboard matrix (row 0), and the key 7.
constexpr int KEY_ROW = 0, F3_COLUMN = 5, F7_COLUMN = 3, DIGIT_ROW = 3, SEVEN_COLUMN = 0;

struct cartridge_freeze : ::testing::Test {
    std::string carts;
    void SetUp() override
    {
        QARN_REQUIRE_TESTDATA(roms, "roms/C64");
        QARN_REQUIRE_TESTDATA(found, "carts");
        carts = found;
        ASSERT_EQ(test_machine_start_with_roms(roms), 0);
        ASSERT_EQ(resource_set("CartridgeReset", 1), 0);
    }
    void TearDown() override
    {
        cartridge_detach_current();
        keyboard_matrix_clear();
    }
    void tap_key(int row, int column)
    {
        keyboard_set_matrix_key_now(row, column, 1);
        test_machine_run_cycles(machine_timing.cycles_per_frame * 5);
        keyboard_set_matrix_key_now(row, column, 0);
        test_machine_run_cycles(machine_timing.cycles_per_frame * 5);
    }
    void tap(int column) { tap_key(KEY_ROW, column); }
};

// The program the freezer stops: it counts $C100 up and shows the count in
// the screen's top left corner, forever.
void start_counting_program(void)
{
    const uint8_t code[] = {0xee, 0x00, 0xc1, 0xad, 0x00, 0xc1, 0x8d, 0x00, 0x04, 0x4c, 0x00, 0xc0};
    for (size_t i = 0; i < sizeof code; i++)
        mem_main_ram[0xc000 + i] = code[i];
    keybuf_queue_text("SYS49152\r");
}

struct freeze_case {
    const char *name;
    const char *file;
    int kind;
    const char *start_line;  // the cartridge's start screen
    int leave_start_column;  // the key that leaves it for BASIC
    const char *freeze_line; // the freezer menu
    int restart_row, restart_column; // the key that goes back to the program
};

void PrintTo(const freeze_case &c, std::ostream *os)
{
    *os << c.name;
}

struct cartridge_freeze_kinds : cartridge_freeze, ::testing::WithParamInterface<freeze_case> {};

TEST_P(cartridge_freeze_kinds, freezes_shows_its_menu_and_returns_to_the_program)
{
    const freeze_case &c = GetParam();
    ASSERT_EQ(cartridge_attach_file(c.kind, (carts + "/" + c.file).c_str()), 0);
    ASSERT_TRUE(test_machine_run_until_screen(c.start_line, 5)) << screen_text_all();
    // The menu reads the keys once it has drawn itself.
    test_machine_run_cycles(machine_timing.cycles_per_second);
    tap(c.leave_start_column);
    ASSERT_TRUE(test_machine_run_until_line("READY.", 5)) << screen_text_all();
    start_counting_program();
    test_machine_run_cycles(machine_timing.cycles_per_second);
    uint8_t before = mem_main_ram[0xc100];
    test_machine_run_cycles(machine_timing.cycles_per_frame);
    ASSERT_NE(mem_main_ram[0xc100], before) << "the program runs";

    // "Cartridge free&ze" (Alt+Z) through the machine's menu handler.
    machine_menu_command(MACHINE_MENU_CART_FREEZE, nullptr);
    ASSERT_TRUE(test_machine_run_until_screen(c.freeze_line, 3)) << screen_text_all();
    uint8_t frozen = mem_main_ram[0xc100];
    test_machine_run_cycles(machine_timing.cycles_per_frame * 10);
    EXPECT_EQ(mem_main_ram[0xc100], frozen) << "the program stands still in the freezer";

    test_machine_run_cycles(machine_timing.cycles_per_second);
    tap_key(c.restart_row, c.restart_column);
    test_machine_run_cycles(machine_timing.cycles_per_second);
    EXPECT_TRUE(screen_text_contains("READY.")) << "the program's screen is back\n" << screen_text_all();
    uint8_t resumed = mem_main_ram[0xc100];
    test_machine_run_cycles(machine_timing.cycles_per_frame);
    EXPECT_NE(mem_main_ram[0xc100], resumed) << "the program counts again";
    // The run may stop between the count and its store to the screen.
    uint8_t behind = static_cast<uint8_t>(mem_main_ram[0xc100] - mem_main_ram[0x400]);
    EXPECT_LE(behind, 1) << "from where it stopped, on its own screen";
}

const freeze_case freeze_cases[] = {
    {"action_replay_5", "crt/ar5pal.crt", CARTRIDGE_CRT, "ACTION REPLAY V4.2", F3_COLUMN, "F3 - RESTART",
     KEY_ROW, F3_COLUMN},
    {"action_replay_6", "crt/ar6pal.crt", CARTRIDGE_CRT, "ACTION REPLAY PROFESSIONAL", F3_COLUMN, "F3 - RESTART",
     KEY_ROW, F3_COLUMN},
    {"retro_replay", "raw/rr38pal.bin", CARTRIDGE_RETRO_REPLAY, "CYBERPUNX RETRO REPLAY", F3_COLUMN,
     "F3 - RESTART", KEY_ROW, F3_COLUMN},
    {"super_snapshot_5", "crt/ss5pal.crt", CARTRIDGE_CRT, "F7. EXIT/ F8. DISABLE", F7_COLUMN, "7. RESUME",
     DIGIT_ROW, SEVEN_COLUMN},
};

INSTANTIATE_TEST_SUITE_P(images, cartridge_freeze_kinds, ::testing::ValuesIn(freeze_cases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
