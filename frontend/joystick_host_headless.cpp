// joystick_host_headless.cpp - no host joysticks: only the keyboard keysets
// drive the control ports, keyset 1 port 1 and keyset 2 port 2.

#include "frontend/joystick_host.h"

int joystick_port_keyset[3] = {0, 0, 0};

int joystick_host_init(void)
{
    joystick_port_keyset[1] = 1;
    joystick_port_keyset[2] = 2;
    return 0;
}

int joystick_host_register_settings(void)
{
    return 0;
}

int joystick_host_register_options(void)
{
    return 0;
}

void joystick_host_shutdown(void)
{
}
