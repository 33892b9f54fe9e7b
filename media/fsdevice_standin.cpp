// fsdevice_standin.cpp - the host-directory drive's place on the bus, until
// the drive exists (see fsdevice.h).
#include "media/fsdevice.h"

#include "media/serial.h"

int fsdevice_attach(unsigned int unit, const char *name)
{
    // Every operation answers "device not present", and the record is left
    // unused: the Kernal checks ST after the LISTEN, so only an absent
    // device gives "?DEVICE NOT PRESENT ERROR" there. A device in use whose
    // reads fail would let LOAD wait for an end of data that never comes.
    if (serial_attach_device(unit, name, serial_device_absent_op, serial_device_absent_op,
                             serial_device_absent_op, serial_device_absent_op, nullptr)
        != 0)
        return -1;
    serial_detach_device(unit);
    return 0;
}
