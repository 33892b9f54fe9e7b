// The control ports: opposite directions, the latch that shows a change to
// CIA1 only after its random delay, the keypad keysets with their diagonals
// and centre key, and playback.

#include "machine/joystick.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/alarm.h"
#include "core/random.h"
#include "machine/maincpu.h"

namespace {

// Keypad layout of keyset 1 in these tests: host keys 100 + direction.
constexpr int32_t KEY = 100;

struct joystick_ports : ::testing::Test {
    void SetUp() override
    {
        maincpu_create_scheduler();
        maincpu_clock = 1000;
        ASSERT_EQ(joystick_setup(), 0);
        memset(joystick_value_pending, 0, sizeof joystick_value_pending);
        memset(joystick_value, 0, sizeof joystick_value);
        joystick_keyset_forget_keys();
        joystick_keyset_clear_state();
        for (int d = 0; d < JOYSTICK_KEYSET_DIRECTIONS; d++)
            joystick_keyset_assign(1, d, KEY + d);
    }
    void TearDown() override { maincpu_delete_scheduler(); }

    // Runs the emulated clock up to the pending latch and lets it fire.
    static void run_latch()
    {
        if (maincpu_alarms->next_clock == ALARM_NONE_PENDING)
            return;
        maincpu_clock = maincpu_alarms->next_clock;
        alarm_dispatch(maincpu_alarms, &maincpu_clock);
    }
};

TEST_F(joystick_ports, pressing_a_direction_releases_its_opposite)
{
    // From every switch closed, pressing v keeps v and drops what is
    // opposite to it.
    static const uint8_t opposites[16] = {0, 2, 1, 3, 8, 10, 9, 11, 4, 6, 5, 7, 12, 14, 13, 15};
    for (uint8_t v = 0; v < 16; v++) {
        joystick_set_port_value(2, 0x1f);
        joystick_press_bits(2, v);
        EXPECT_EQ(joystick_value_pending[2], (0x1f | v) & ~opposites[v]) << "bits " << int(v);
    }
    joystick_set_port_value(1, JOYSTICK_RIGHT | JOYSTICK_FIRE);
    joystick_press_bits(1, JOYSTICK_LEFT);
    EXPECT_EQ(joystick_value_pending[1], JOYSTICK_LEFT | JOYSTICK_FIRE);
    joystick_mask_bits(1, static_cast<uint8_t>(~JOYSTICK_FIRE));
    EXPECT_EQ(joystick_value_pending[1], JOYSTICK_LEFT);
}

TEST_F(joystick_ports, a_change_shows_only_when_its_random_delay_has_passed)
{
    random_set_seed(7);
    uint32_t delay = random_next() & 0x3fff;
    random_set_seed(7);
    joystick_set_port_value(2, JOYSTICK_FIRE);
    EXPECT_EQ(joystick_value[2], 0);
    EXPECT_EQ(maincpu_alarms->next_clock, 1000 + delay);

    maincpu_clock = 1000 + delay - 1;
    alarm_dispatch(maincpu_alarms, &maincpu_clock);
    EXPECT_EQ(joystick_value[2], 0);
    run_latch();
    EXPECT_EQ(maincpu_clock, 1000 + delay);
    EXPECT_EQ(joystick_value[2], JOYSTICK_FIRE);
    EXPECT_EQ(maincpu_alarms->next_clock, ALARM_NONE_PENDING);

    // The delays stay below 16384 cycles and are not all the same.
    uint32_t lowest = 0xffffffff, highest = 0;
    for (int i = 0; i < 200; i++) {
        joystick_set_port_value(1, static_cast<uint8_t>(i & 1));
        uint32_t d = maincpu_alarms->next_clock - maincpu_clock;
        lowest = std::min(lowest, d);
        highest = std::max(highest, d);
        run_latch();
    }
    EXPECT_LT(highest, 16384u);
    EXPECT_LT(lowest, highest);
}

TEST_F(joystick_ports, keypad_keys_drive_the_port_their_keyset_is_given_to)
{
    joystick_port_keyset[1] = 0;
    joystick_port_keyset[2] = 1;
    EXPECT_EQ(joystick_keyset_down(KEY + 8, 1), 1);
    EXPECT_EQ(joystick_keyset_down(KEY + 0, 1), 1);
    EXPECT_EQ(joystick_value_pending[2], JOYSTICK_UP | JOYSTICK_FIRE);
    EXPECT_EQ(joystick_value_pending[1], 0);
    EXPECT_EQ(joystick_keyset_up(KEY + 0, 1), 1);
    EXPECT_EQ(joystick_value_pending[2], JOYSTICK_UP);
    // Not a key of the keyset, and a keyset that drives no port.
    EXPECT_EQ(joystick_keyset_down(KEY + 10, 1), 0);
    EXPECT_EQ(joystick_keyset_down(KEY + 8, 2), 0);
    joystick_port_keyset[2] = 0;
    EXPECT_EQ(joystick_keyset_down(KEY + 8, 1), 0);
    EXPECT_EQ(joystick_keyset_up(KEY + 8, 1), 0);
}

// Releasing a diagonal keeps each half whose own key is still held.
TEST_F(joystick_ports, releasing_a_diagonal_keeps_a_straight_direction_still_held)
{
    struct diagonal_case {
        const char *name;
        int held;     // straight direction held through the diagonal
        int diagonal; // pressed and released
        uint8_t after;
    };
    static const diagonal_case cases[] = {
        {"up held, up-right released", 8, 9, JOYSTICK_UP},
        {"right held, up-right released", 6, 9, JOYSTICK_RIGHT},
        {"down held, down-left released", 2, 1, JOYSTICK_DOWN},
        {"left held, down-left released", 4, 1, JOYSTICK_LEFT},
        {"down held, down-right released", 2, 3, JOYSTICK_DOWN},
        {"right held, down-right released", 6, 3, JOYSTICK_RIGHT},
        {"left held, up-left released", 4, 7, JOYSTICK_LEFT},
        {"up held, up-left released", 8, 7, JOYSTICK_UP},
        {"nothing held, up-right released", -1, 9, 0},
    };
    joystick_port_keyset[1] = 1;
    for (const diagonal_case &k : cases) {
        joystick_set_port_value(1, 0);
        joystick_keyset_clear_state();
        if (k.held >= 0)
            joystick_keyset_down(KEY + k.held, 1);
        joystick_keyset_down(KEY + k.diagonal, 1);
        joystick_keyset_up(KEY + k.diagonal, 1);
        EXPECT_EQ(joystick_value_pending[1], k.after) << k.name;
    }
}

TEST_F(joystick_ports, centre_key_lets_go_of_the_whole_stick)
{
    joystick_port_keyset[1] = 1;
    joystick_keyset_down(KEY + 7, 1);
    joystick_keyset_down(KEY + 0, 1);
    ASSERT_EQ(joystick_value_pending[1], JOYSTICK_UP | JOYSTICK_LEFT | JOYSTICK_FIRE);
    EXPECT_EQ(joystick_keyset_down(KEY + JOYSTICK_CENTRE, 1), 1);
    EXPECT_EQ(joystick_value_pending[1], 0);
    // Nothing is held any more: a later release of up-left releases both.
    joystick_keyset_down(KEY + 8, 1);
    joystick_keyset_down(KEY + 9, 1);
    joystick_keyset_up(KEY + 9, 1);
    EXPECT_EQ(joystick_value_pending[1], JOYSTICK_UP);
    EXPECT_EQ(joystick_keyset_up(KEY + JOYSTICK_CENTRE, 1), 1);
    EXPECT_EQ(joystick_value_pending[1], JOYSTICK_UP);
}

TEST_F(joystick_ports, playback_shows_the_recorded_values_at_once)
{
    const uint8_t recorded[3] = {0, JOYSTICK_DOWN, JOYSTICK_FIRE | JOYSTICK_LEFT};
    joystick_replay_event(0, recorded);
    EXPECT_EQ(memcmp(joystick_value, recorded, 3), 0);
    EXPECT_EQ(memcmp(joystick_value_pending, recorded, 3), 0);
    EXPECT_EQ(maincpu_alarms->next_clock, ALARM_NONE_PENDING);
}

TEST_F(joystick_ports, ports_other_than_1_and_2_are_ignored)
{
    joystick_set_port_value(0, 0x1f);
    joystick_press_bits(3, 0x1f);
    joystick_mask_bits(200, 0);
    EXPECT_EQ(joystick_value_pending[0], 0);
    EXPECT_EQ(maincpu_alarms->next_clock, ALARM_NONE_PENDING);
    EXPECT_EQ(joystick_keyset_key(3, 0), -1);
    EXPECT_EQ(joystick_keyset_key(1, 10), -1);
}

} // namespace
