// The host mouse as a 1351: when it holds the pointer (Mouse on and the
// window active), how movements become the paddle values the SID reads,
// the buttons on control port 1, a window that refuses the pointer, and
// the -mouse/+mouse options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/heap_string.h"
#include "core/resources.h"
#include "machine/mouse_host.h"
#include "machine/joystick.h"
#include "sound/sid.h"
#include "support/log_capture.h"

namespace {

// The front end's side, as the test sets it.
struct fake_window {
    // Changing this flag does nothing by itself: the mouse code notices it when the Mouse setting
    // is set or mouse_host_update_acquire() runs.
    int active = 0;
    int grab_result = 0;
    // Running totals. A refused grab counts too, because the callback increments before it returns
    // grab_result.
    int grabs = 0, releases = 0;
};
// Global because the device table below is built from lambdas without captures, which can reach
// only static state.
fake_window fake;

const mouse_host_device fake_device = {
    [] { return fake.active; },
    [] {
        fake.grabs++;
        return fake.grab_result;
    },
    [] { fake.releases++; },
    [] { return 4711L; },
};

struct mouse_fixture : ::testing::Test {
    void SetUp() override
    {
        // The fake, the counters and the port outlive a test, so each is put back here; the tests
        // compare absolute values.
        fake = fake_window{};
        ASSERT_EQ(resource_store_create("C64"), 0);
        ASSERT_EQ(mouse_register_settings(), 0);
        ASSERT_EQ(resource_apply_factory_values(), 0);
        ASSERT_EQ(cmdline_table_create(), 0);
        ASSERT_EQ(mouse_register_options(), 0);
        ASSERT_EQ(mouse_host_init(), 0);
        // Installed with the window still inactive, so set-up itself makes no grab and the totals
        // start at 0.
        mouse_host_set_device(&fake_device);
        mouse_x = mouse_y = 0;
        joystick_set_port_value(1, 0);
    }
    void TearDown() override
    {
        mouse_host_set_device(nullptr);
        sid_set_mouse_hooks(nullptr);
        cmdline_table_free();
        resource_store_free();
    }
    // ASSERT_EQ needs a void function, and its failure leaves only this helper, not the test that
    // called it.
    static void set_mouse(int value) { ASSERT_EQ(resource_set("Mouse", value), 0); }
    // The window has to be active before Mouse goes on: setting Mouse is what takes the pointer
    // here, with no separate update call.
    static void hold_pointer()
    {
        fake.active = 1;
        set_mouse(1);
        ASSERT_TRUE(mouse_host_acquired());
    }
};

TEST_F(mouse_fixture, pointer_is_held_only_while_the_emulation_is_on_and_the_window_active)
{
    // One run through the window's life: each step changes the setting or
    // the window-active flag (activation, a menu opening and closing).
    struct step { const char *what; int mouse, active, held, grabs, releases; };
    // The last two columns are totals since the start, so the rows depend on their order.
    // Activating twice leaves grabs at 1, and the reopened window after the menu brings it to 2.
    const step steps[] = {
        {"Mouse on, no window active", 1, 0, 0, 0, 0},
        {"the window is activated", 1, 1, 1, 1, 0},
        {"activated again", 1, 1, 1, 1, 0},
        {"a menu opens", 1, 0, 0, 1, 1},
        {"the menu closes", 1, 1, 1, 2, 1},
        {"Mouse off", 0, 1, 0, 2, 2},
        {"deactivated while off", 0, 0, 0, 2, 2},
        {"Mouse on while inactive", 1, 0, 0, 2, 2},
    };
    for (const step &s : steps) {
        fake.active = s.active;
        // A changed setting must take or release the pointer by itself, so the update call is made
        // only for steps where just the window flag may differ.
        if (mouse_enabled != s.mouse)
            set_mouse(s.mouse);
        else
            mouse_host_update_acquire();
        EXPECT_EQ(mouse_host_acquired(), s.held) << s.what;
        EXPECT_EQ(fake.grabs, s.grabs) << s.what;
        EXPECT_EQ(fake.releases, s.releases) << s.what;
    }
}

TEST_F(mouse_fixture, movements_reach_the_counters_at_the_frame_and_the_pots_show_bits_1_to_6)
{
    hold_pointer();
    // Two moves before one poll add up: 3 + 2 in x and 1 + 4 in y both give 5.
    mouse_host_move(3, 1);
    mouse_host_move(2, 4);
    EXPECT_EQ(mouse_x, 0u) << "nothing before the frame's poll";
    mouse_host_poll();
    EXPECT_EQ(mouse_x, 5u);
    EXPECT_EQ(mouse_y, 5u);
    mouse_host_poll();
    EXPECT_EQ(mouse_x, 5u) << "a movement counts once";

    // The counters as the SID reads them: x as it is, y complemented (the
    // 1351 counts up towards the top, the host pointer down).
    struct pot_case { int dx, dy; uint32_t x, y; uint8_t potx, poty; };
    // Each row moves on from the counters the row before left, starting at 5. The expected pots
    // fit the counter halved and masked with 0x7e, with y inverted before the mask: x = 3 gives 1,
    // masked to 0x00, while x = 4 gives 0x02, and y = 4 gives 0x7c.
    const pot_case cases[] = {
        {-5, -5, 0, 0, 0x00, 0x7e},
        {3, 3, 3, 3, 0x00, 0x7e},
        {1, 1, 4, 4, 0x02, 0x7c},
        {0x7c, 0x7c, 0x80, 0x80, 0x40, 0x3e},
        {-0x84, -0x84, 0xfffffffc, 0xfffffffc, 0x7e, 0x00}, // below 0 wraps
        {0x7fffffff, 0, 0x7ffffffb, 0xfffffffc, 0x7c, 0x00},
        {0x10, 0, 0x8000000b, 0xfffffffc, 0x04, 0x00},      // and at 2^31
    };
    for (const pot_case &c : cases) {
        mouse_host_move(c.dx, c.dy);
        mouse_host_poll();
        EXPECT_EQ(mouse_x, c.x) << c.dx;
        EXPECT_EQ(mouse_y, c.y) << c.dy;
        EXPECT_EQ(sid_bus_read(0xd419), c.potx) << std::hex << c.x;
        EXPECT_EQ(sid_bus_read(0xd41a), c.poty) << std::hex << c.y;
        // The direct call must agree with the register read: axis 0 is 0xd419 and axis 1 is
        // 0xd41a.
        EXPECT_EQ(mouse_pot_value(0), c.potx);
        EXPECT_EQ(mouse_pot_value(1), c.poty);
    }
}

TEST_F(mouse_fixture, buttons_are_fire_and_up_on_port_1_and_leave_the_other_lines_alone)
{
    hold_pointer();
    // Held throughout, so a poll that overwrote the port instead of merging its own two lines
    // would lose JOYSTICK_RIGHT.
    joystick_press_bits(1, JOYSTICK_RIGHT); // a joystick on the same port
    struct button_case { int left, right; uint8_t port; };
    const button_case cases[] = {
        {1, 0, JOYSTICK_RIGHT | JOYSTICK_FIRE},
        {1, 1, JOYSTICK_RIGHT | JOYSTICK_FIRE | JOYSTICK_UP},
        {0, 1, JOYSTICK_RIGHT | JOYSTICK_UP},
        {0, 0, JOYSTICK_RIGHT},
    };
    for (const button_case &c : cases) {
        mouse_host_set_buttons(c.left, c.right);
        EXPECT_EQ(joystick_value_pending[1], JOYSTICK_RIGHT) << "buttons count at the poll";
        mouse_host_poll();
        EXPECT_EQ(joystick_value_pending[1], c.port) << c.left << c.right;
        EXPECT_EQ(joystick_value_pending[2], 0);
        // Puts the port and the buttons back so that the next row starts from JOYSTICK_RIGHT
        // alone, as its check before the poll expects.
        joystick_set_port_value(1, JOYSTICK_RIGHT);
        mouse_host_set_buttons(0, 0);
        mouse_host_poll();
    }
}

TEST_F(mouse_fixture, letting_go_of_the_pointer_releases_its_buttons_and_drops_unread_movement)
{
    hold_pointer();
    mouse_host_set_buttons(1, 1);
    mouse_host_poll();
    ASSERT_EQ(joystick_value_pending[1], JOYSTICK_FIRE | JOYSTICK_UP);
    // Left unpolled on purpose: these 40 steps are still waiting when the pointer goes.
    mouse_host_move(40, 40);
    fake.active = 0;
    mouse_host_update_acquire();
    // Checked before any further poll, so the release has to happen inside the update call.
    EXPECT_EQ(joystick_value_pending[1], 0) << "no release will ever be reported";
    fake.active = 1;
    mouse_host_update_acquire();
    mouse_host_poll();
    EXPECT_EQ(mouse_x, 0u);
    EXPECT_EQ(joystick_value_pending[1], 0);
}

TEST_F(mouse_fixture, with_mouse_off_nothing_moves_and_the_pots_float_high)
{
    // With the window active, only the Mouse setting is left to prevent a grab.
    fake.active = 1;
    mouse_host_update_acquire();
    mouse_host_move(100, 100);
    mouse_host_set_buttons(1, 1);
    mouse_host_poll();
    EXPECT_EQ(fake.grabs, 0);
    EXPECT_EQ(mouse_x, 0u);
    EXPECT_EQ(joystick_value_pending[1], 0);
    // 0xff cannot be mistaken for a position, since the held-pointer readings above stay within
    // 0x7e.
    EXPECT_EQ(sid_bus_read(0xd419), 0xff);
    EXPECT_EQ(sid_bus_read(0xd41a), 0xff);
}

TEST_F(mouse_fixture, a_window_that_refuses_the_pointer_ends_the_mouse_for_the_run)
{
    fake.active = 1;
    fake.grab_result = -1;
    // Capture starts before the setting changes because the failed grab logs its warning from
    // inside that call. set_mouse() also asserts that the setting is accepted despite the refusal.
    testing::internal::CaptureStderr();
    set_mouse(1);
    std::vector<std::string> lines = default_log_lines(testing::internal::GetCapturedStderr());
    // 4711 is what the fake device's last callback returns.
    EXPECT_EQ(lines, std::vector<std::string>{
                         "Warning: couldn't set cooperation level of mice to exclusive! 4711"});
    EXPECT_FALSE(mouse_host_acquired());
    // A grab would succeed from here on, so a total still at 1 shows that the callback was not
    // tried again.
    fake.grab_result = 0;
    set_mouse(0);
    set_mouse(1);
    EXPECT_EQ(fake.grabs, 1) << "the device is gone";
    // Mouse is on and x is still 0, which reads 0x00; with Mouse off the register would read 0xff.
    EXPECT_EQ(sid_bus_read(0xd419), 0x00) << "the pots still follow the setting";
}

TEST_F(mouse_fixture, mouse_options_take_a_value_and_plus_turns_it_off)
{
    // Writable arrays, since argv holds plain char pointers. cmdline_apply() gets argc by address,
    // so argc is set again before each call.
    char program[] = "qarn", minus[] = "-mouse", one[] = "1", plus[] = "+mouse";
    char *argv[] = {program, minus, one, nullptr};
    int argc = 3;
    ASSERT_EQ(cmdline_apply(&argc, argv), 0);
    EXPECT_EQ(mouse_enabled, 1);
    char *argv_off[] = {program, plus, nullptr};
    argc = 2;
    ASSERT_EQ(cmdline_apply(&argc, argv_off), 0);
    EXPECT_EQ(mouse_enabled, 0);

    char *argv_missing[] = {program, minus, nullptr};
    argc = 2;
    testing::internal::CaptureStderr();
    // The refused option must also leave the setting as +mouse left it, at 0.
    EXPECT_LT(cmdline_apply(&argc, argv_missing), 0);
    std::string refused = testing::internal::GetCapturedStderr();
    EXPECT_NE(refused.find("Option '-mouse' requires a parameter."), std::string::npos) << refused;
    EXPECT_EQ(mouse_enabled, 0);

    char *help = cmdline_help_text();
    // Copied first, so the heap text can be freed before the searches.
    std::string text = help;
    heap_free(help);
    EXPECT_NE(text.find("-mouse\n\tEnable emulation of the 1351 proportional mouse\n"),
              std::string::npos);
    EXPECT_NE(text.find("+mouse\n\tDisable emulation of the 1351 proportional mouse\n"),
              std::string::npos);
}

} // namespace
