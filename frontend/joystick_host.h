// joystick_host.h - the host side of the joystick ports.
//
// Real joysticks and game controllers are the desktop front end's work; in
// headless runs there are none. What the machine reads of this layer is
// which keyboard keyset drives each control port.
#pragma once

// Index 1 and 2: the keyset (1 or 2) that drives the port, 0 none.
extern int joystick_port_keyset[3];

// Starts the host joysticks; 0 or -1.
int joystick_host_init(void);
int joystick_host_register_settings(void);
int joystick_host_register_options(void);
void joystick_host_shutdown(void);
