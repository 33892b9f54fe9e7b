// serial_command.cpp - OPEN, CLOSE, secondary addresses and data bytes
// turned into device operations.
#include "media/serial_command.h"

#include "core/log.h"
#include "media/serial.h"

fsdrive_name_collector fsdrive_name_buffer = {};

namespace {

log_id fsdrive_log = LOG_SILENT;

constexpr uint8_t FSDRIVE_DATA = 0x60, FSDRIVE_CLOSE = 0xe0, FSDRIVE_OPEN = 0xf0;
constexpr unsigned int FSDRIVE_COMMAND_CHANNEL = 15;

// Not present, and both time-outs: what the Kernal sees for a byte nobody
// took.
constexpr uint8_t FSDRIVE_NOBODY_LISTENS = SERIAL_ST_DEVICE_NOT_PRESENT | SERIAL_ST_READ_TIMEOUT
                                           | SERIAL_ST_WRITE_TIMEOUT;

struct fsdrive_target {
    serial_device *device;
    vdrive_unit *context;
    unsigned int channel;
};

fsdrive_target fsdrive_target_of(uint8_t address, uint8_t secondary)
{
    unsigned int unit = address & 0x0f;
    return {serial_device_of_unit(unit), serial_device_context(unit),
            static_cast<unsigned int>(secondary & 0x0f)};
}

void fsdrive_flush(const fsdrive_target &t)
{
    if (t.device->flush != nullptr)
        t.device->flush(t.context, t.channel);
}

// A data channel addressed while its OPEN still collects a name: the name
// never ended with an UNLISTEN, so the channel opens without a name and the
// collected bytes were data.
int fsdrive_open_nameless(const fsdrive_target &t)
{
    t.device->open_state[t.channel] = SERIAL_CHANNEL_OPEN;
    int status = t.device->open(t.context, nullptr, 0, t.channel);
    for (int i = 0; i < fsdrive_name_buffer.length; i++)
        t.device->write(t.context, fsdrive_name_buffer.bytes[i], t.channel);
    fsdrive_name_buffer.length = 0;
    return status;
}

int fsdrive_open_named(const fsdrive_target &t)
{
    if (t.device->open_state[t.channel] == SERIAL_CHANNEL_OPEN) {
        log_write_warning(fsdrive_log, "Bogus close?");
        t.device->close(t.context, t.channel);
    }
    t.device->open_state[t.channel] = SERIAL_CHANNEL_OPEN;
    fsdrive_name_buffer.bytes[fsdrive_name_buffer.length] = 0;
    int status = t.device->open(t.context, reinterpret_cast<const char *>(fsdrive_name_buffer.bytes),
                                fsdrive_name_buffer.length, t.channel);
    fsdrive_name_buffer.length = 0;
    if (status != 0) {
        t.device->open_state[t.channel] = SERIAL_CHANNEL_CLOSED;
        t.device->close(t.context, t.channel);
        log_write_error(fsdrive_log, "Cannot open file. Status $%02x.", status);
    }
    return status;
}

} // namespace

void fsdrive_setup(void)
{
    fsdrive_log = log_register_name("FSDrive");
}

int fsdrive_dispatch(uint8_t address, uint8_t command)
{
    fsdrive_target t = fsdrive_target_of(address, command);
    int status = 0;
    if ((command & 0xf0) != FSDRIVE_DATA)
        t.device->readahead_valid[t.channel] = 0;
    switch (command & 0xf0) {
    case FSDRIVE_CLOSE:
        t.device->open_state[t.channel] = SERIAL_CHANNEL_CLOSED;
        return t.device->close(t.context, t.channel);
    case FSDRIVE_DATA:
        if (t.device->open_state[t.channel] == SERIAL_CHANNEL_NAMING)
            status = fsdrive_open_nameless(t);
        fsdrive_flush(t);
        return status;
    case FSDRIVE_OPEN:
        if (t.device->open_state[t.channel] != SERIAL_CHANNEL_CLOSED)
            status = fsdrive_open_named(t);
        fsdrive_flush(t);
        return status;
    default:
        log_write_error(fsdrive_log, "Unknown command %02X.", command);
        return 0;
    }
}

void fsdrive_open(uint8_t address, uint8_t secondary)
{
    fsdrive_target t = fsdrive_target_of(address, secondary);
    if (t.device->open_state[t.channel] == SERIAL_CHANNEL_OPEN)
        t.device->close(t.context, t.channel);
    t.device->open_state[t.channel] = SERIAL_CHANNEL_NAMING;
}

void fsdrive_close(uint8_t address, uint8_t secondary, fsdrive_status_fn status)
{
    status(static_cast<uint8_t>(fsdrive_dispatch(address, secondary)));
}

void fsdrive_secondary(uint8_t address, uint8_t secondary, fsdrive_status_fn status)
{
    status(static_cast<uint8_t>(fsdrive_dispatch(address, secondary)));
}

void fsdrive_unlisten(uint8_t address, uint8_t secondary, fsdrive_status_fn status)
{
    // An OPEN ends its name here, and a command on channel 15 is complete.
    bool open = (secondary & 0xf0) == FSDRIVE_OPEN;
    bool command_channel = (secondary & 0x0f) == FSDRIVE_COMMAND_CHANNEL
                           && ((secondary & 0xf0) == FSDRIVE_DATA
                               || (secondary & 0xf0) == FSDRIVE_CLOSE);
    if (!open && !command_channel)
        return;
    status(static_cast<uint8_t>(fsdrive_dispatch(address, secondary)));
    // A command may move another channel's data (P, B-P, U1): a byte read
    // ahead there is stale.
    serial_device *device = serial_device_of_unit(address & 0x0f);
    if ((secondary & 0x0f) == FSDRIVE_COMMAND_CHANNEL) {
        for (unsigned int channel = 0; channel < SERIAL_CHANNELS; channel++)
            device->readahead_valid[channel] = 0;
    } else {
        device->readahead_valid[secondary & 0x0f] = 0;
    }
}

void fsdrive_untalk(uint8_t address, uint8_t secondary, fsdrive_status_fn status)
{
}

void fsdrive_write(uint8_t address, uint8_t secondary, uint8_t byte, fsdrive_status_fn status)
{
    fsdrive_target t = fsdrive_target_of(address, secondary);
    if (!t.device->in_use) {
        status(FSDRIVE_NOBODY_LISTENS);
        return;
    }
    if (t.device->open_state[t.channel] == SERIAL_CHANNEL_NAMING) {
        // A longer name is cut: no DOS takes more than a line of it.
        if (fsdrive_name_buffer.length < FSDRIVE_NAME_MAX)
            fsdrive_name_buffer.bytes[fsdrive_name_buffer.length++] = byte;
        return;
    }
    status(static_cast<uint8_t>(t.device->write(t.context, byte, t.channel)));
}

uint8_t fsdrive_read(uint8_t address, uint8_t secondary, fsdrive_status_fn status)
{
    fsdrive_target t = fsdrive_target_of(address, secondary);
    serial_device *d = t.device;
    int result = 0;
    if (!d->readahead_valid[t.channel])
        result = d->read(t.context, &d->readahead_byte[t.channel], t.channel);
    uint8_t byte = d->readahead_byte[t.channel];
    d->readahead_valid[t.channel] = 0;
    // The byte after this one is fetched now: when there is none, the end
    // status goes out with this byte, as the drive signals EOI before the
    // last byte on the real bus.
    if (result == 0) {
        result = d->read(t.context, &d->readahead_byte[t.channel], t.channel);
        if (result == 0)
            d->readahead_valid[t.channel] = 1;
    }
    status(static_cast<uint8_t>(result));
    return byte;
}

void fsdrive_on_reset(void)
{
    for (unsigned int unit = 0; unit < SERIAL_UNITS; unit++) {
        serial_device *device = serial_device_of_unit(unit);
        if (!device->in_use)
            continue;
        for (unsigned int channel = 0; channel < SERIAL_CHANNELS; channel++) {
            if (device->open_state[channel] == SERIAL_CHANNEL_CLOSED)
                continue;
            device->open_state[channel] = SERIAL_CHANNEL_CLOSED;
            device->close(serial_device_context(unit), channel);
        }
    }
}
