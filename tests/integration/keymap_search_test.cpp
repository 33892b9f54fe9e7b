// The keymaps the program brings are found even when -directory names only
// the user's ROM folder: host keys type on the machine with no keymap loaded
// by hand.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/resources.h"
#include "machine/keyboard.h"
#include "support/screen_text.h"
#include "support/test_machine.h"
#include "support/testdata.h"

namespace {

// PC set-1 scan codes, as the positional keymap numbers host keys.
constexpr int32_t KEY_Q = 16, KEY_W = 17;
// Long enough for the keyboard's latch and the Kernal's next scan.
constexpr uint32_t KEY_HOLD_CYCLES = 40000;

void type_key(int32_t key)
{
    keyboard_host_key_down(key);
    test_machine_run_cycles(KEY_HOLD_CYCLES);
    keyboard_host_key_up(key);
    test_machine_run_cycles(KEY_HOLD_CYCLES);
}

TEST(keymap_search, directory_of_only_the_roms_still_types_through_the_default_keymap)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    ASSERT_EQ(test_machine_start_with_roms(roms), 0);
    ASSERT_TRUE(test_machine_run_until_screen("READY.", 5));
    // Another test of this process may have loaded a keymap of its own:
    // choosing each default keymap looks it up along the same path again.
    ASSERT_EQ(resource_set("KeymapIndex", 0), 0);
    ASSERT_EQ(resource_set("KeymapIndex", 1), 0);
    type_key(KEY_Q);
    type_key(KEY_W);
    EXPECT_TRUE(screen_text_contains("QW")) << screen_text_all();
}

} // namespace
