// joystick_host.h - the host devices behind the two C64 control ports.
//
// Each port is fed by the device its setting names: nothing, the numeric
// keypad, one of two key sets of nine keys (eight directions and fire), or
// a host joystick or game pad read through SDL2. Keys are offered here
// before they reach the emulated keyboard; host joysticks are read once per
// frame. Directions come from the X and Y axes (the outer quarters of their
// range), fire from any button except the one chosen for autofire, which
// fires in bursts whose rate comes from a speed setting or from an axis.
// What the machine reads of this layer besides the port values is which
// keymap keyset (the keymap file's rows -1 and -2) drives each port.
//
// SDL's joystick subsystem starts only when a port selects a host joystick
// or the joystick dialog lists the devices, so a run without either never
// touches an input device.
// Not modelled: hats and balls (the ports take what the X and Y axes say),
// and a calibration panel (SDL offers none).
// Reference: Commodore 64 Programmer's Reference Guide (control ports);
// SDL2 joystick API.
#pragma once

#include <cstdint>

#include "machine/joystick.h"


// Device numbers of JoyDevice1 and JoyDevice2; 4 and up is host joystick
// number (device - 4).
constexpr int JOYSTICK_HOST_NONE = 0, JOYSTICK_HOST_KEYPAD = 1, JOYSTICK_HOST_KEYSET_A = 2,
              JOYSTICK_HOST_KEYSET_B = 3, JOYSTICK_HOST_FIRST_JOYSTICK = 4;
// The nine keys of a key set, in the order of their settings.
enum joystick_host_keyset_key : int { JOYSTICK_HOST_NORTH_WEST, JOYSTICK_HOST_NORTH,
                                      JOYSTICK_HOST_NORTH_EAST, JOYSTICK_HOST_EAST,
                                      JOYSTICK_HOST_SOUTH_EAST, JOYSTICK_HOST_SOUTH,
                                      JOYSTICK_HOST_SOUTH_WEST, JOYSTICK_HOST_WEST,
                                      JOYSTICK_HOST_FIRE, JOYSTICK_HOST_KEYSET_KEYS };
constexpr int JOYSTICK_HOST_MAX_BUTTONS = 32;
constexpr int JOYSTICK_HOST_AUTOFIRE_MIN_SPEED = 1, JOYSTICK_HOST_AUTOFIRE_MAX_SPEED = 32;

// The settings, index 1 and 2 per port (index 0 unused); key set A is
// index 0 of the key sets.
extern int joystick_host_device[3];
extern int joystick_host_autofire_speed[3];
extern int joystick_host_autofire_axis[3];
extern int joystick_host_autofire_button[3];
extern int joystick_host_keyset[2][JOYSTICK_HOST_KEYSET_KEYS];

int joystick_host_register_settings(void);
int joystick_host_register_options(void);
// Once per frame: every port on a host joystick gets its device's state.
void joystick_host_poll(void);
// A host key pressed (1) or released (0): nonzero when a keypad or key-set
// port used it, and then the emulated keyboard must not see it.
int joystick_host_key(int32_t key, int pressed);
void joystick_host_shutdown(void);

// For the joystick dialog: the host joysticks SDL knows (0 before a port
// selects one) and, per device number, its name, axes and buttons.
int joystick_host_count_devices(void);
const char *joystick_host_device_name(int index);
int joystick_host_count_axes(int device);
int joystick_host_count_buttons(int device);
// Starts SDL's joystick subsystem (without opening a device) so that the
// dialog can offer every host joystick, not only one a port already uses;
// the number of host joysticks.
int joystick_host_list_devices(void);

// Command 40184: exchanges the two ports' device and autofire settings,
// then the keys of key sets A and B, pair by pair through the settings
// store, so each setter runs (a device is opened for its new port). 0.
int joystick_host_swap_ports(void);

// The rules of the ports, without a device (they are what the tests check).
// Port bits of a keypad key (0 for any other key).
uint8_t joystick_host_keypad_bits(int32_t key);
// Port bits of X and Y in their ranges: a direction in the outer quarter.
uint8_t joystick_host_axis_bits(int x, int x_min, int x_max, int y, int y_min, int y_max);
// The autofire period in machine cycles: speed x 256 without an axis, else
// from the axis value; at least 1.
int32_t joystick_host_autofire_period(int speed, bool has_axis, int value, int min, int max);
// Whether autofire adds fire at this machine clock.
bool joystick_host_autofire_fires(uint32_t clock, int32_t period);
