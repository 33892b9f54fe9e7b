// rs232.cpp - the RS232 device layer without a host device (see rs232.h).

#include "media/rs232.h"

int rs232_port_register_resources(void)
{
    return 0;
}

int rs232_port_register_options(void)
{
    return 0;
}

void rs232_port_setup(void)
{
}

void rs232_port_on_reset(void)
{
}

void rs232_port_free_resources(void)
{
}

int rs232_port_open(int device)
{
    (void)device;
    return RS232_NO_HANDLE;
}

void rs232_port_close(int handle)
{
    (void)handle;
}

int rs232_port_send(int handle, uint8_t byte)
{
    (void)handle;
    (void)byte;
    return -1;
}

int rs232_port_receive(int handle, uint8_t *byte)
{
    // -1 is non-zero, but no caller holds a handle to ask with.
    (void)handle;
    (void)byte;
    return -1;
}
