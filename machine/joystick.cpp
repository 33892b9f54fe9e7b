// joystick.cpp - the two C64 control ports (see joystick.h).

#include "machine/joystick.h"

#include <cstring>

#include "core/alarm.h"
#include "core/event.h"
#include "core/random.h"
#include "machine/maincpu.h"

int joystick_port_keyset[3] = {0, 0, 0};
uint8_t joystick_value_pending[JOYSTICK_PORTS];
uint8_t joystick_value[JOYSTICK_PORTS];

// Bits of each keypad direction: 0 fire, 1-9 as on a numeric keypad.
static constexpr uint8_t joystick_direction_bits[JOYSTICK_KEYSET_DIRECTIONS] = {
    JOYSTICK_FIRE,
    JOYSTICK_DOWN | JOYSTICK_LEFT,  JOYSTICK_DOWN, JOYSTICK_DOWN | JOYSTICK_RIGHT,
    JOYSTICK_LEFT,                  0,             JOYSTICK_RIGHT,
    JOYSTICK_UP | JOYSTICK_LEFT,    JOYSTICK_UP,   JOYSTICK_UP | JOYSTICK_RIGHT,
};
constexpr int JOYSTICK_DIR_DOWN = 2, JOYSTICK_DIR_LEFT = 4, JOYSTICK_DIR_RIGHT = 6,
              JOYSTICK_DIR_UP = 8;

// Every key unassigned from the start, so that no host key number (0
// included) drives a port before a keymap says so.
static int32_t joystick_keyset_keys[JOYSTICK_KEYSETS][JOYSTICK_KEYSET_DIRECTIONS] = {
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
};
static bool joystick_keyset_held[JOYSTICK_KEYSETS][JOYSTICK_KEYSET_DIRECTIONS];
static struct alarm *joystick_alarm = nullptr;

// The directions opposite to v: up and down swap, left and right swap.
static uint8_t joystick_opposites(uint8_t v)
{
    return static_cast<uint8_t>(((v & JOYSTICK_UP) << 1) | ((v & JOYSTICK_DOWN) >> 1)
                                | ((v & JOYSTICK_LEFT) << 1) | ((v & JOYSTICK_RIGHT) >> 1));
}

static void joystick_publish(int32_t lateness)
{
    alarm_unset(joystick_alarm);
    alarm_scheduler_rescan(maincpu_alarms);
    memcpy(joystick_value, joystick_value_pending, sizeof joystick_value);
    if (event_record_active())
        event_append(EVENT_JOYSTICK_VALUE, joystick_value, sizeof joystick_value);
}

// A change reaches CIA1 after 0-16383 cycles; a newer change moves the
// alarm, so both show together.
static void joystick_schedule(void)
{
    if (joystick_alarm == nullptr)
        return;
    alarm_set(joystick_alarm, maincpu_clock + (random_next() & 0x3fff));
}

static bool joystick_port_valid(unsigned port)
{
    return port >= 1 && port < JOYSTICK_PORTS;
}

void joystick_set_port_value(unsigned port, uint8_t value)
{
    if (!joystick_port_valid(port))
        return;
    joystick_value_pending[port] = value;
    joystick_schedule();
}

void joystick_press_bits(unsigned port, uint8_t bits)
{
    if (!joystick_port_valid(port))
        return;
    uint8_t v = joystick_value_pending[port] | bits;
    joystick_value_pending[port] = v & static_cast<uint8_t>(~joystick_opposites(bits & 0x0f));
    joystick_schedule();
}

void joystick_mask_bits(unsigned port, uint8_t mask)
{
    if (!joystick_port_valid(port))
        return;
    joystick_value_pending[port] &= mask;
    joystick_schedule();
}

static bool joystick_keyset_valid(int keyset, int direction)
{
    return keyset >= 1 && keyset <= JOYSTICK_KEYSETS && direction >= 0
           && direction < JOYSTICK_KEYSET_DIRECTIONS;
}

int32_t joystick_keyset_key(int keyset, int direction)
{
    if (!joystick_keyset_valid(keyset, direction))
        return -1;
    return joystick_keyset_keys[keyset - 1][direction];
}

void joystick_keyset_assign(int keyset, int direction, int32_t key)
{
    if (joystick_keyset_valid(keyset, direction))
        joystick_keyset_keys[keyset - 1][direction] = key;
}

void joystick_keyset_forget_keys(void)
{
    for (auto &keys : joystick_keyset_keys)
        for (int32_t &key : keys)
            key = -1;
}

void joystick_keyset_clear_state(void)
{
    memset(joystick_keyset_held, 0, sizeof joystick_keyset_held);
}

// The port the keyset drives (0 none) and the direction of the key (-1 none).
static unsigned joystick_keyset_port(int keyset)
{
    if (joystick_port_keyset[1] == keyset)
        return 1;
    if (joystick_port_keyset[2] == keyset)
        return 2;
    return 0;
}

static int joystick_keyset_direction(int32_t key, int keyset)
{
    if (keyset < 1 || keyset > JOYSTICK_KEYSETS)
        return -1;
    for (int d = 0; d < JOYSTICK_KEYSET_DIRECTIONS; d++)
        if (joystick_keyset_keys[keyset - 1][d] == key)
            return d;
    return -1;
}

int joystick_keyset_down(int32_t key, int keyset)
{
    unsigned port = joystick_keyset_port(keyset);
    if (port == 0)
        return 0;
    int direction = joystick_keyset_direction(key, keyset);
    if (direction < 0)
        return 0;
    bool *held = joystick_keyset_held[keyset - 1];
    uint8_t bits = joystick_direction_bits[direction];
    if (bits != 0) {
        joystick_press_bits(port, bits);
        held[direction] = true;
    } else {
        // The centre key lets go of the whole stick.
        joystick_set_port_value(port, 0);
        for (int d = 0; d < JOYSTICK_KEYSET_DIRECTIONS; d++)
            held[d] = false;
    }
    return 1;
}

// A diagonal released keeps each component whose own key is still down.
static uint8_t joystick_release_bits(int direction, const bool *held)
{
    auto component = [held](int straight) -> uint8_t {
        return held[straight] ? 0 : joystick_direction_bits[straight];
    };
    switch (direction) {
    case 1:
        return component(JOYSTICK_DIR_DOWN) | component(JOYSTICK_DIR_LEFT);
    case 3:
        return component(JOYSTICK_DIR_DOWN) | component(JOYSTICK_DIR_RIGHT);
    case 7:
        return component(JOYSTICK_DIR_LEFT) | component(JOYSTICK_DIR_UP);
    case 9:
        return component(JOYSTICK_DIR_UP) | component(JOYSTICK_DIR_RIGHT);
    default:
        return joystick_direction_bits[direction];
    }
}

int joystick_keyset_up(int32_t key, int keyset)
{
    unsigned port = joystick_keyset_port(keyset);
    if (port == 0)
        return 0;
    int direction = joystick_keyset_direction(key, keyset);
    if (direction < 0)
        return 0;
    bool *held = joystick_keyset_held[keyset - 1];
    joystick_mask_bits(port, static_cast<uint8_t>(~joystick_release_bits(direction, held)));
    held[direction] = false;
    return 1;
}

void joystick_replay_event(int32_t lateness, const void *data)
{
    memcpy(joystick_value_pending, data, sizeof joystick_value_pending);
    memcpy(joystick_value, data, sizeof joystick_value);
}

int joystick_setup(void)
{
    // The alarm lives and dies with the scheduler it is created on.
    joystick_alarm = alarm_create(maincpu_alarms, "Joystick", joystick_publish);
    // The keymap's keysets drive the ports: set 1 port 1, set 2 port 2.
    joystick_port_keyset[1] = 1;
    joystick_port_keyset[2] = 2;
    return 0;
}
