// mouse_host.h - the host mouse as a Commodore 1351 proportional mouse.
//
// While the setting Mouse is on, relative movements of the host mouse are
// summed into two 32-bit position counters, which the first SID's paddle
// registers read: POTX gives bits 1-6 of the x counter, POTY bits 1-6 of
// the complemented y counter (the 1351 counts up as it moves up, the host
// as it moves down). The left button is fire on control port 1, the right
// button "up" (the 1351 wires its buttons to those joystick lines).
//
// The pointer is held only while Mouse is on and an emulation window is
// active (no menu open): the desktop front end supplies the device that
// holds it and reports its movements and buttons; the headless front end
// supplies none, and the mouse then does nothing. Movements reported
// between two frames reach the counters at the next frame's poll.
// Not modelled: the 1351's joystick mode, and the noise of the real pot
// measurement (bits 0 and 7 read as 0).
// Reference: Commodore 1351 mouse user's manual.
#pragma once

#include <cstdint>

// What the front end offers to hold the host pointer. Every slot is
// required.
struct mouse_host_device {
    // The window-active flag: an emulation window is active and no menu
    // of it is open.
    int (*window_active)(void);
    // Hold the pointer on the active emulation window: 0, or -1 when the
    // window refuses it.
    int (*grab)(void);
    void (*release)(void);
    // The active window's number, for the log.
    long (*window_number)(void);
};

// The setting Mouse, and the two counters (never reset).
extern int mouse_enabled;
extern uint32_t mouse_x, mouse_y;

int mouse_register_settings(void);
int mouse_register_options(void);
// Machine initialisation: hands the counters to the SID's paddle reads; 0.
int mouse_host_init(void);

// The front end's device; nullptr: none (the state of a headless run). A
// device that refused the pointer is dropped for the rest of the run.
void mouse_host_set_device(const mouse_host_device *device);
// The window-active flag or Mouse changed: take or release the pointer.
void mouse_host_update_acquire(void);
// 1 while the pointer is held.
int mouse_host_acquired(void);

// From the device while the pointer is held: a relative movement in host
// pixels (y grows downwards), and the buttons now down.
void mouse_host_move(int dx, int dy);
void mouse_host_set_buttons(int left, int right);

// Once per frame: the movements since the last poll go to the counters,
// the buttons to port 1.
void mouse_host_poll(void);

// The paddle values the 1351 presents (bits 1-6; POTX axis 0, POTY axis 1).
uint8_t mouse_pot_value(int axis);
