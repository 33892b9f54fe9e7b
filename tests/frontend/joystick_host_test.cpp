// The host devices behind the control ports: the numeric keypad and the two
// key sets, the settings with their clamps and options, the direction
// thresholds and autofire rules, and a host joystick read through SDL's
// virtual joystick (no device or display needed).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/heap_string.h"
#include "core/resources.h"
#include "frontend/joystick_host.h"
#include "machine/joystick.h"
#include "machine/maincpu.h"

namespace {

constexpr uint8_t UP = JOYSTICK_UP, DOWN = JOYSTICK_DOWN, LEFT = JOYSTICK_LEFT,
                  RIGHT = JOYSTICK_RIGHT, FIRE = JOYSTICK_FIRE;

struct joystick_host_fixture : ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(resource_store_create("C64"), 0);
        ASSERT_EQ(joystick_host_register_settings(), 0);
        ASSERT_EQ(resource_apply_factory_values(), 0);
        ASSERT_EQ(cmdline_table_create(), 0);
        ASSERT_EQ(joystick_host_register_options(), 0);
        clear_ports();
    }
    void TearDown() override
    {
        joystick_host_shutdown();
        cmdline_table_free();
        resource_store_free();
    }
    static void clear_ports()
    {
        for (int port = 0; port < JOYSTICK_PORTS; port++)
            joystick_value_pending[port] = joystick_value[port] = 0;
    }
    static int setting(const char *name)
    {
        int value = -1;
        EXPECT_EQ(resource_get(name, &value), 0) << name;
        return value;
    }
};

TEST_F(joystick_host_fixture, the_keypad_moves_every_port_on_it)
{
    struct keypad_case { int32_t key; uint8_t bits; };
    const keypad_case cases[] = {
        {71, UP | LEFT}, {72, UP}, {73, UP | RIGHT}, {75, LEFT}, {77, RIGHT},
        // Keypad 5 is down like keypad 2, not a centre.
        {76, DOWN}, {80, DOWN}, {79, DOWN | LEFT}, {81, DOWN | RIGHT},
        // Keypad 0 and the right Ctrl fire.
        {82, FIRE}, {100, FIRE},
        // Keypad keys without a direction, and the cursor keys, type.
        {74, 0}, {78, 0}, {83, 0}, {90, 0}, {99, 0},
    };
    ASSERT_EQ(resource_set("JoyDevice1", JOYSTICK_HOST_KEYPAD), 0);
    ASSERT_EQ(resource_set("JoyDevice2", JOYSTICK_HOST_KEYPAD), 0);
    for (const keypad_case &c : cases) {
        clear_ports();
        EXPECT_EQ(joystick_host_key(c.key, 1), c.bits) << c.key;
        EXPECT_EQ(joystick_value_pending[1], c.bits) << c.key;
        EXPECT_EQ(joystick_value_pending[2], c.bits) << c.key;
        EXPECT_EQ(joystick_host_key(c.key, 0), c.bits) << c.key;
        EXPECT_EQ(joystick_value_pending[1] | joystick_value_pending[2], 0) << c.key;
    }
    // Without a keypad port the keypad is the keyboard's.
    ASSERT_EQ(resource_set("JoyDevice1", JOYSTICK_HOST_NONE), 0);
    ASSERT_EQ(resource_set("JoyDevice2", JOYSTICK_HOST_KEYSET_A), 0);
    EXPECT_EQ(joystick_host_key(72, 1), 0);
    EXPECT_EQ(joystick_value_pending[1] | joystick_value_pending[2], 0);
}

TEST_F(joystick_host_fixture, key_sets_drive_their_ports_and_release_only_their_own_bits)
{
    // Key set A: W A S D on the straight directions, Q the north-west,
    // Space fire; key set B has W as its fire button too.
    const struct { const char *name; int key; } keys[] = {
        {"KeySet1North", 17}, {"KeySet1West", 30}, {"KeySet1South", 31},
        {"KeySet1East", 32}, {"KeySet1NorthWest", 16}, {"KeySet1Fire", 57},
        {"KeySet2Fire", 17}, {"KeySet2SouthEast", 45},
    };
    for (const auto &k : keys)
        ASSERT_EQ(resource_set(k.name, k.key), 0) << k.name;
    ASSERT_EQ(resource_set("JoyDevice2", JOYSTICK_HOST_KEYSET_A), 0);

    EXPECT_NE(joystick_host_key(16, 1), 0);
    EXPECT_EQ(joystick_value_pending[2], UP | LEFT);
    EXPECT_NE(joystick_host_key(57, 1), 0);
    EXPECT_EQ(joystick_value_pending[2], UP | LEFT | FIRE);
    EXPECT_NE(joystick_host_key(16, 0), 0);
    EXPECT_EQ(joystick_value_pending[2], FIRE);
    joystick_host_key(57, 0);
    // Key set B has no port: its keys type, and so do keys of no set.
    EXPECT_EQ(joystick_host_key(45, 1), 0);
    EXPECT_EQ(joystick_host_key(18, 1), 0);
    // Unset slots are 0, which no key matches.
    EXPECT_EQ(joystick_host_key(0, 1), 0);
    EXPECT_EQ(joystick_value_pending[1] | joystick_value_pending[2], 0);

    // Both sets used: a key in both moves each set's port.
    ASSERT_EQ(resource_set("JoyDevice1", JOYSTICK_HOST_KEYSET_B), 0);
    EXPECT_NE(joystick_host_key(17, 1), 0);
    EXPECT_EQ(joystick_value_pending[2], UP);
    EXPECT_EQ(joystick_value_pending[1], FIRE);
    joystick_host_key(17, 0);
    EXPECT_EQ(joystick_value_pending[1] | joystick_value_pending[2], 0);
}

TEST_F(joystick_host_fixture, settings_take_their_factory_values_and_clamps)
{
    EXPECT_EQ(setting("JoyDevice1"), 0);
    EXPECT_EQ(setting("JoyAutofire2Speed"), 16);
    EXPECT_EQ(setting("KeySet2Fire"), 0);
    struct clamp_case { const char *name; int value; int stored; };
    const clamp_case cases[] = {
        {"JoyAutofire1Speed", 0, 1},   {"JoyAutofire1Speed", 40, 32},
        {"JoyAutofire2Speed", 32, 32}, {"JoyAutofire2Speed", -5, 1},
        {"JoyAutofire1Axis", -1, 0},   {"JoyAutofire2Axis", 3, 3},
        {"JoyAutofire1Button", -7, 0}, {"JoyAutofire2Button", 32, 32},
        {"KeySet1SouthWest", 300, 300},
    };
    for (const clamp_case &c : cases) {
        ASSERT_EQ(resource_set(c.name, c.value), 0) << c.name;
        EXPECT_EQ(setting(c.name), c.stored) << c.name << " = " << c.value;
    }
}

TEST_F(joystick_host_fixture, joydev_options_choose_the_devices)
{
    char program[] = "qarn", joy1[] = "-joydev1", one[] = "1", joy2[] = "-joydev2",
         three[] = "3";
    char *argv[] = {program, joy1, one, joy2, three, nullptr};
    int argc = 5;
    ASSERT_EQ(cmdline_apply(&argc, argv), 0);
    EXPECT_EQ(setting("JoyDevice1"), JOYSTICK_HOST_KEYPAD);
    EXPECT_EQ(setting("JoyDevice2"), JOYSTICK_HOST_KEYSET_B);
    char *help = cmdline_help_text();
    std::string text = help;
    heap_free(help);
    EXPECT_NE(text.find("-joydev1 <number>\n\tSet input device for joystick #1\n"), std::string::npos);
    EXPECT_NE(text.find("-joydev2 <number>\n\tSet input device for joystick #2\n"), std::string::npos);
}

// Command 40184: each port's device and autofire settings change places,
// and so do the keys of sets A and B; twice is no change at all.
TEST_F(joystick_host_fixture, swapping_the_ports_exchanges_every_pair_and_twice_restores_them)
{
    const char *const keys[] = {"NorthWest", "North", "NorthEast", "East", "SouthEast",
                                "South",     "SouthWest", "West", "Fire"};
    struct pair { std::string first, second; int a, b; };
    std::vector<pair> pairs = {
        {"JoyDevice1", "JoyDevice2", JOYSTICK_HOST_KEYSET_B, JOYSTICK_HOST_KEYPAD},
        {"JoyAutofire1Speed", "JoyAutofire2Speed", 3, 29},
        {"JoyAutofire1Axis", "JoyAutofire2Axis", 2, 0},
        {"JoyAutofire1Button", "JoyAutofire2Button", 0, 4},
    };
    for (int i = 0; i < 9; i++)
        pairs.push_back({std::string("KeySet1") + keys[i], std::string("KeySet2") + keys[i],
                         10 + i, 50 + i});
    for (const pair &p : pairs) {
        ASSERT_EQ(resource_set(p.first.c_str(), p.a), 0) << p.first;
        ASSERT_EQ(resource_set(p.second.c_str(), p.b), 0) << p.second;
    }
    ASSERT_EQ(joystick_host_swap_ports(), 0);
    for (const pair &p : pairs) {
        EXPECT_EQ(setting(p.first.c_str()), p.b) << p.first;
        EXPECT_EQ(setting(p.second.c_str()), p.a) << p.second;
    }
    // The swapped settings act: port 2 is on key set B, which now holds
    // key set A's old keys.
    clear_ports();
    EXPECT_NE(joystick_host_key(10 + JOYSTICK_HOST_NORTH, 1), 0);
    EXPECT_EQ(joystick_value_pending[2], UP);

    ASSERT_EQ(joystick_host_swap_ports(), 0);
    for (const pair &p : pairs) {
        EXPECT_EQ(setting(p.first.c_str()), p.a) << p.first;
        EXPECT_EQ(setting(p.second.c_str()), p.b) << p.second;
    }
}

TEST(joystick_host_rules, directions_need_the_outer_quarter_of_an_axis)
{
    struct axis_case { int x, y; int min, max; uint8_t bits; };
    const axis_case cases[] = {
        // SDL's range: the quarter is 16383.
        {0, 0, -32768, 32767, 0},
        {-32768, 0, -32768, 32767, LEFT}, {-16385, 0, -32768, 32767, LEFT},
        {-16384, 0, -32768, 32767, 0},    {16380, 0, -32768, 32767, 0},
        {16381, 0, -32768, 32767, RIGHT}, {32767, 32767, -32768, 32767, RIGHT | DOWN},
        {0, -16385, -32768, 32767, UP},   {-32768, -32768, -32768, 32767, LEFT | UP},
        // A 0-65535 range: left up to 16383, right from 49149.
        {16383, 49149, 0, 65535, LEFT | DOWN}, {16384, 49148, 0, 65535, 0},
    };
    for (const axis_case &c : cases)
        EXPECT_EQ(joystick_host_axis_bits(c.x, c.min, c.max, c.y, c.min, c.max), c.bits)
            << c.x << "," << c.y << " in " << c.min << ".." << c.max;
}

TEST(joystick_host_rules, autofire_periods_come_from_the_speed_or_the_axis)
{
    struct period_case { const char *name; int speed; bool axis; int value, min, max; int32_t period; };
    const period_case cases[] = {
        {"speed 16", 16, false, 0, 0, 0, 4096},
        {"speed 1", 1, false, 0, 0, 0, 256},
        {"an axis of 0..1000 at 500", 16, true, 500, 0, 1000, 4097},
        {"an axis the device lacks: 16 of 0..32", 16, true, 16, 0, 32, 4097},
        // The formula adds the minimum: SDL's signed range gives periods of
        // 0 and below, which must not divide the clock.
        {"SDL axis at its minimum", 16, true, -32768, -32768, 32767, 1},
        {"SDL axis at its maximum", 16, true, 32767, -32768, 32767, 1},
        {"an empty range", 8, true, 5, 5, 5, 2048},
    };
    for (const period_case &c : cases)
        EXPECT_EQ(joystick_host_autofire_period(c.speed, c.axis, c.value, c.min, c.max), c.period)
            << c.name;
}

TEST(joystick_host_rules, autofire_at_speed_16_alternates_every_65536_cycles)
{
    int32_t period = joystick_host_autofire_period(16, false, 0, 0, 0);
    int changes = 0;
    bool last = joystick_host_autofire_fires(0, period);
    EXPECT_FALSE(last);
    for (uint32_t clock = 1; clock < 4 * 65536; clock++) {
        bool fires = joystick_host_autofire_fires(clock, period);
        if (fires != last) {
            EXPECT_EQ(clock % 65536, 0u) << clock;
            changes++;
        }
        last = fires;
    }
    EXPECT_EQ(changes, 3);
    EXPECT_FALSE(joystick_host_autofire_fires(100, 0)); // never a division by zero
}

// SDL's virtual joystick stands in for a game pad: 2 axes, 4 buttons.
struct sdl_joystick_fixture : joystick_host_fixture {
    int index = -1;
    SDL_Joystick *pad = nullptr;

    void SetUp() override
    {
        joystick_host_fixture::SetUp();
        // Only the virtual device: no HID access, no hot-plug monitor.
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        setenv("SDL_JOYSTICK_DISABLE_UDEV", "1", 1);
        ASSERT_EQ(SDL_WasInit(SDL_INIT_JOYSTICK), 0u) << "a keyboard port must not start SDL";
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 0);
        ASSERT_GE(index, 0) << SDL_GetError();
        pad = SDL_JoystickOpen(index);
        ASSERT_NE(pad, nullptr) << SDL_GetError();
        maincpu_clock = 0;
    }
    void TearDown() override
    {
        joystick_host_fixture::TearDown();
        if (pad != nullptr)
            SDL_JoystickClose(pad);
        if (index >= 0)
            SDL_JoystickDetachVirtual(index);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    void stick(int16_t x, int16_t y, std::initializer_list<int> buttons_down = {})
    {
        SDL_JoystickSetVirtualAxis(pad, 0, x);
        SDL_JoystickSetVirtualAxis(pad, 1, y);
        for (int b = 0; b < 4; b++)
            SDL_JoystickSetVirtualButton(pad, b, 0);
        for (int b : buttons_down)
            SDL_JoystickSetVirtualButton(pad, b, 1);
    }
    uint8_t port_after_poll(unsigned port)
    {
        joystick_host_poll();
        return joystick_value_pending[port];
    }
};

TEST_F(sdl_joystick_fixture, a_host_joystick_sets_its_port_once_per_poll)
{
    ASSERT_EQ(resource_set("JoyDevice2", JOYSTICK_HOST_FIRST_JOYSTICK + index), 0);
    EXPECT_EQ(setting("JoyDevice2"), JOYSTICK_HOST_FIRST_JOYSTICK + index);
    EXPECT_EQ(joystick_host_count_devices(), SDL_NumJoysticks());
    EXPECT_EQ(joystick_host_count_axes(JOYSTICK_HOST_FIRST_JOYSTICK + index), 2);
    EXPECT_EQ(joystick_host_count_buttons(JOYSTICK_HOST_FIRST_JOYSTICK + index), 4);

    stick(-32768, 32767);
    EXPECT_EQ(port_after_poll(2), LEFT | DOWN);
    stick(0, -32768, {3});
    EXPECT_EQ(port_after_poll(2), UP | FIRE);
    stick(0, 0);
    EXPECT_EQ(port_after_poll(2), 0);
    EXPECT_EQ(joystick_value_pending[1], 0);
}

TEST_F(sdl_joystick_fixture, the_autofire_button_fires_in_bursts_and_the_others_steadily)
{
    ASSERT_EQ(resource_set("JoyDevice1", JOYSTICK_HOST_FIRST_JOYSTICK + index), 0);
    ASSERT_EQ(resource_set("JoyAutofire1Button", 2), 0); // SDL's button 1
    stick(0, 0, {1});
    maincpu_clock = 1000;
    EXPECT_EQ(port_after_poll(1), 0);
    maincpu_clock = 65536 + 1000;
    EXPECT_EQ(port_after_poll(1), FIRE);
    maincpu_clock = 2 * 65536 + 1000;
    EXPECT_EQ(port_after_poll(1), 0);
    stick(0, 0, {0});
    EXPECT_EQ(port_after_poll(1), FIRE);
    // An autofire axis the pad lacks reads as 16 of 0..32: a period of 4097.
    ASSERT_EQ(resource_set("JoyAutofire1Axis", 5), 0);
    stick(0, 0, {1});
    maincpu_clock = 16 * 4097;
    EXPECT_EQ(port_after_poll(1), FIRE);
    maincpu_clock = 16 * 4097 - 1;
    EXPECT_EQ(port_after_poll(1), 0);
}

TEST_F(sdl_joystick_fixture, a_missing_joystick_keeps_the_setting_and_leaves_the_port_neutral)
{
    const int missing = JOYSTICK_HOST_FIRST_JOYSTICK + SDL_NumJoysticks() + 5;
    ASSERT_EQ(resource_set("JoyDevice1", JOYSTICK_HOST_KEYPAD), 0);
    EXPECT_EQ(resource_set("JoyDevice1", missing), 0);
    EXPECT_EQ(setting("JoyDevice1"), JOYSTICK_HOST_KEYPAD);

    ASSERT_EQ(resource_set("JoyDevice2", JOYSTICK_HOST_FIRST_JOYSTICK + index), 0);
    stick(32767, 0);
    EXPECT_EQ(port_after_poll(2), RIGHT);
    // The old device is let go before the new one is looked for.
    EXPECT_EQ(resource_set("JoyDevice2", missing), 0);
    EXPECT_EQ(setting("JoyDevice2"), JOYSTICK_HOST_FIRST_JOYSTICK + index);
    EXPECT_EQ(port_after_poll(2), 0);
    // Choosing it again opens it again.
    ASSERT_EQ(resource_set("JoyDevice2", JOYSTICK_HOST_FIRST_JOYSTICK + index), 0);
    EXPECT_EQ(port_after_poll(2), RIGHT);
}

TEST_F(sdl_joystick_fixture, swapping_the_ports_moves_an_open_joystick_to_the_other_port)
{
    ASSERT_EQ(resource_set("JoyDevice1", JOYSTICK_HOST_FIRST_JOYSTICK + index), 0);
    ASSERT_EQ(resource_set("JoyDevice2", JOYSTICK_HOST_KEYSET_A), 0);
    stick(-32768, 0);
    EXPECT_EQ(port_after_poll(1), LEFT);
    ASSERT_EQ(joystick_host_swap_ports(), 0);
    EXPECT_EQ(setting("JoyDevice1"), JOYSTICK_HOST_KEYSET_A);
    EXPECT_EQ(setting("JoyDevice2"), JOYSTICK_HOST_FIRST_JOYSTICK + index);
    EXPECT_EQ(port_after_poll(2), LEFT);
    EXPECT_EQ(joystick_value_pending[1], 0); // let go: neutral
}

} // namespace
