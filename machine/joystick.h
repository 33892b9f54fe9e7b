// joystick.h - the two C64 control ports with a digital joystick each.
//
// Four direction switches and a fire button per port, read by CIA1 (port 1
// on port B, port 2 on port A). The host joystick layer sets the values from
// real joysticks; the keyboard hands over host keys that the keymap assigns
// to one of two keysets laid out like a numeric keypad. Like a key, a change
// becomes visible to the machine only after a pseudo-random delay of 0 to
// 16383 cycles (the "Joystick" alarm). A direction pressed clears its
// opposite: a real stick cannot close both switches at once, and programs
// read up+down as nonsense.
//
// Not modelled: paddles, mice and light guns on the control ports.
#pragma once

#include <cstdint>

// Switch bits; a set bit is a closed switch (CIA1 sees it low).
constexpr uint8_t JOYSTICK_UP = 0x01, JOYSTICK_DOWN = 0x02, JOYSTICK_LEFT = 0x04,
                  JOYSTICK_RIGHT = 0x08, JOYSTICK_FIRE = 0x10;
constexpr int JOYSTICK_PORTS = 3; // index 1 and 2; index 0 stays 0
constexpr int JOYSTICK_KEYSETS = 2, JOYSTICK_KEYSET_DIRECTIONS = 10;
constexpr int JOYSTICK_CENTRE = 5;

// What the host side asked for, and what CIA1 reads.
// Index 1 and 2: the keymap keyset (1 or 2) that drives the port, 0 none.
extern int joystick_port_keyset[3];
extern uint8_t joystick_value_pending[JOYSTICK_PORTS];
extern uint8_t joystick_value[JOYSTICK_PORTS];

void joystick_set_port_value(unsigned port, uint8_t value);
void joystick_press_bits(unsigned port, uint8_t bits);
void joystick_mask_bits(unsigned port, uint8_t mask);

// Keysets 1 and 2: the host key of each keypad direction (-1 unassigned).
int32_t joystick_keyset_key(int keyset, int direction);
void joystick_keyset_assign(int keyset, int direction, int32_t key);
void joystick_keyset_forget_keys(void);
// 1 when the key belongs to the keyset and was handled, else 0.
int joystick_keyset_down(int32_t key, int keyset);
int joystick_keyset_up(int32_t key, int keyset);
void joystick_keyset_clear_state(void);

// Playback of a recorded type 3 event: the three bytes at once.
void joystick_replay_event(int32_t lateness, const void *data);
int joystick_setup(void);
