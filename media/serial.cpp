// serial.cpp - the serial-bus traps, the device records and ST.
#include "media/serial.h"

#include "core/heap_string.h"
#include "core/romtrap.h"
#include "machine/c64mem.h"
#include "machine/maincpu.h"
#include "media/attach.h"
#include "media/printer.h"
#include "media/serial_command.h"

// Serves trapped Kernal serial calls by passing each byte to the fsdrive command layer together
// with the current address and secondary byte. serial_trap_attention records who is addressed, and
// the send, receive and ready traps rely on that state, so an attention byte must come before
// them. The command layer reports back through serial_st_or, which gathers status bits in the
// emulated ST. Device records are filled by serial_attach_device and looked up by the low four
// bits of the address. A restricted unit makes a trap return 0, which leaves the call to the
// Kernal.
log_id serial_log = LOG_SILENT;

namespace {

serial_device serial_devices[SERIAL_UNITS];

// Lives across traps: one bus transaction is spread over several Kernal calls, and each trap sees
// only a single byte.
struct serial_bus_state {
    uint8_t address;   // the last LISTEN ($2x) or TALK ($4x) byte under ATN
    uint8_t secondary; // the last $6x, $Ex or $Fx byte under ATN
    uint16_t restricted; // units left to the Kernal (they run at hardware level)
    const rom_trap *traps;
    int traps_installed;
    uint16_t receive_address;
    void (*load_end_hook)(void);
    void (*attention_hook)(void);
};
serial_bus_state serial_bus = {};

// Matched as whole bytes. Their high nibbles, $3x and $5x, differ from the LISTEN and TALK groups,
// so neither replaces the stored address and the command layer still learns which unit is
// finishing.
constexpr uint8_t SERIAL_UNLISTEN = 0x3f, SERIAL_UNTALK = 0x5f;
constexpr uint8_t SERIAL_LISTEN_GROUP = 0x20, SERIAL_TALK_GROUP = 0x40,
                  SERIAL_SECONDARY_GROUP = 0x60, SERIAL_CLOSE_GROUP = 0xe0,
                  SERIAL_OPEN_GROUP = 0xf0;

// Leaves the name alone, so a record has to go through serial_release_record first or its string
// would be lost.
void serial_reset_record(serial_device *device)
{
    device->in_use = 0;
    device->read = serial_device_absent_op;
    device->write = serial_device_absent_op;
    device->open = serial_device_absent_op;
    device->close = serial_device_absent_op;
    device->flush = nullptr;
}

// Clears the name pointer after freeing it, so a later release cannot free the same string twice.
// The operation pointers stay.
void serial_release_record(serial_device *device)
{
    device->in_use = 0;
    heap_free(device->name);
    device->name = nullptr;
}

// Walks the stored list, so it must run before serial_traps_add overwrites that pointer; otherwise
// the old rows could no longer be found. The installed flag makes a repeated call harmless.
void serial_traps_remove(void)
{
    if (serial_bus.traps == nullptr || !serial_bus.traps_installed)
        return;
    for (const rom_trap *trap = serial_bus.traps; trap->name != nullptr; trap++)
        rom_trap_remove(trap);
    serial_bus.traps_installed = 0;
}

void serial_traps_add(const rom_trap *traps)
{
    serial_bus.traps = traps;
    if (traps == nullptr || traps->name == nullptr)
        return;
    for (const rom_trap *trap = traps; trap->name != nullptr; trap++)
        rom_trap_add(trap);
    serial_bus.traps_installed = 1;
}

// While true drive emulation runs, the emulated drives answer on the real
// bus lines; only the printers, which have no emulated hardware, stay with
// the traps.
bool serial_served(uint8_t address)
{
    return ((serial_bus.restricted >> (address & 0x0f)) & 1) == 0;
}

// Every trap returns with carry clear (no time-out) and interrupts enabled,
// as the Kernal's own routines leave the processor.
void serial_trap_leave(void)
{
    maincpu_registers.p &= static_cast<uint8_t>(~(P_CARRY | P_INTERRUPT));
}

// Expects serial_bus.address to be current already. For a file opened on unit 8, channel 2, the
// bytes $28, $F2 store $F2 as secondary and call fsdrive_open; the name then comes through
// serial_trap_send, and $3F ends it with the same address and secondary.
void serial_handle_attention_byte(uint8_t b)
{
    if (b == SERIAL_UNLISTEN) {
        fsdrive_unlisten(serial_bus.address, serial_bus.secondary, serial_st_or);
        return;
    }
    if (b == SERIAL_UNTALK) {
        fsdrive_untalk(serial_bus.address, serial_bus.secondary, serial_st_or);
        return;
    }
    switch (b & 0xf0) {
    case SERIAL_SECONDARY_GROUP:
        serial_bus.secondary = b;
        fsdrive_secondary(serial_bus.address, b, serial_st_or);
        break;
    case SERIAL_CLOSE_GROUP:
        serial_bus.secondary = b;
        fsdrive_close(serial_bus.address, b, serial_st_or);
        break;
    case SERIAL_OPEN_GROUP:
        serial_bus.secondary = b;
        fsdrive_open(serial_bus.address, b);
        break;
    default:
        // LISTEN and TALK were taken already; $30-$3E and $50-$5E address
        // device numbers 16-30, which no device here has.
        break;
    }
}

} // namespace

// The four overloads differ only in parameters, so assigning this one name to each pointer in
// serial_reset_record selects the matching signature.
int serial_device_absent_op(vdrive_unit *context, uint8_t *byte, unsigned int channel)
{
    return SERIAL_ST_DEVICE_NOT_PRESENT;
}

int serial_device_absent_op(vdrive_unit *context, uint8_t byte, unsigned int channel)
{
    return SERIAL_ST_DEVICE_NOT_PRESENT;
}

int serial_device_absent_op(vdrive_unit *context, const char *name, int length,
                            unsigned int channel)
{
    return SERIAL_ST_DEVICE_NOT_PRESENT;
}

int serial_device_absent_op(vdrive_unit *context, unsigned int channel)
{
    return SERIAL_ST_DEVICE_NOT_PRESENT;
}

// The order matters: names are freed before the records are reset, and printers attach last
// because the reset would wipe their operations. Hooks and the receive address are kept.
int serial_setup(const rom_trap *trap_list)
{
    serial_log = log_register_name("Serial");
    serial_traps_remove();
    serial_traps_add(trap_list);
    serial_bus.restricted = 0;
    for (serial_device &device : serial_devices) {
        serial_release_record(&device);
        serial_reset_record(&device);
    }
    return printer_serial_attach_all();
}

void serial_set_traps(const rom_trap *trap_list)
{
    serial_traps_remove();
    serial_traps_add(trap_list);
}

void serial_release(void)
{
    for (serial_device &device : serial_devices) {
        if (device.in_use)
            serial_release_record(&device);
    }
}

// The mask accepts a raw bus byte as well as a unit number: $28 gives unit 8. It also means 16
// wraps to unit 0.
serial_device *serial_device_of_unit(unsigned int unit)
{
    return &serial_devices[unit & 0x0f];
}

vdrive_unit *serial_device_context(unsigned int unit)
{
    if (unit < 8 || unit > 11)
        return nullptr;
    return attach_unit_vdrive(static_cast<int>(unit));
}

// Closing the channels and dropping the look-ahead keeps a new device from delivering a byte
// buffered for its predecessor. The kind is not touched; serial_device_set_kind sets it.
int serial_attach_device(unsigned int unit, const char *name, serial_read_fn read,
                         serial_write_fn write, serial_open_fn open, serial_close_fn close,
                         serial_flush_fn flush)
{
    if (unit >= SERIAL_UNITS)
        return 1;
    serial_device *device = &serial_devices[unit];
    if (device->in_use)
        serial_release_record(device);
    device->in_use = 1;
    device->read = read;
    device->write = write;
    device->open = open;
    device->close = close;
    device->flush = flush;
    string_assign(&device->name, name);
    for (int channel = 0; channel < SERIAL_CHANNELS; channel++) {
        device->open_state[channel] = SERIAL_CHANNEL_CLOSED;
        device->readahead_valid[channel] = 0;
    }
    return 0;
}

// Clearing in_use is what makes serial_trap_attention report device not present for this unit.
int serial_detach_device(unsigned int unit)
{
    if (unit >= SERIAL_UNITS) {
        log_write_error(serial_log, "Illegal device number %d.", static_cast<int>(unit));
        return -1;
    }
    serial_device *device = &serial_devices[unit];
    if (device->in_use)
        serial_release_record(device);
    return 0;
}

void serial_device_set_kind(int kind, unsigned int unit)
{
    if (unit < SERIAL_UNITS)
        serial_devices[unit].kind = kind;
}

void serial_restrict_to_printers(int flag)
{
    // Bits 4 and 5 give $0030, so the stored mask is $FFCF: unit 8 has its bit set and is left to
    // the Kernal, unit 4 does not. This replaces any mask from serial_restrict_units, as both
    // write the same field.
    constexpr uint16_t printers = (1u << 4) | (1u << 5);
    serial_bus.restricted = flag ? static_cast<uint16_t>(~printers) : 0;
}

void serial_restrict_units(uint16_t units)
{
    serial_bus.restricted = units;
}

uint16_t serial_restricted_units(void)
{
    return serial_bus.restricted;
}

void serial_set_receive_address(uint16_t address)
{
    serial_bus.receive_address = address;
    fsdrive_setup();
}

void serial_set_load_end_hook(void (*hook)(void))
{
    serial_bus.load_end_hook = hook;
}

void serial_set_attention_hook(void (*hook)(void))
{
    serial_bus.attention_hook = hook;
}

void serial_run_load_end_hook(void)
{
    if (serial_bus.load_end_hook != nullptr)
        serial_bus.load_end_hook();
}

void serial_run_attention_hook(void)
{
    if (serial_bus.attention_hook != nullptr)
        serial_bus.attention_hook();
}

// Only adds bits, so earlier status survives until something else clears ST.
void serial_st_or(uint8_t bits)
{
    mem_cpu_write(SERIAL_ST_ADDRESS, mem_cpu_read(SERIAL_ST_ADDRESS) | bits);
}

uint8_t serial_st_get(void)
{
    return mem_cpu_read(SERIAL_ST_ADDRESS);
}

int serial_trap_attention(void)
{
    uint8_t b = mem_cpu_read(SERIAL_ATN_BYTE_ADDRESS);
    uint8_t group = b & 0xf0;
    // Every LISTEN and TALK becomes the current address, served or not, so
    // that the bytes after it are judged by the unit they belong to.
    if (group == SERIAL_LISTEN_GROUP || group == SERIAL_TALK_GROUP)
        serial_bus.address = b;
    if (!serial_served(serial_bus.address))
        return 0;
    serial_handle_attention_byte(b);
    // Checked after the command layer has run, for every served attention byte, so an empty unit
    // sets $80 whatever that layer reported.
    if (!serial_devices[serial_bus.address & 0x0f].in_use)
        serial_st_or(SERIAL_ST_DEVICE_NOT_PRESENT);
    serial_trap_leave();
    if (serial_bus.attention_hook != nullptr)
        serial_bus.attention_hook();
    return 1;
}

int serial_trap_send(void)
{
    if (!serial_served(serial_bus.address))
        return 0;
    // Data bytes wait in the same Kernal location as attention bytes; only the trap that was
    // reached tells them apart.
    fsdrive_write(serial_bus.address, serial_bus.secondary,
                  mem_cpu_read(SERIAL_ATN_BYTE_ADDRESS), serial_st_or);
    serial_trap_leave();
    return 1;
}

int serial_trap_receive(void)
{
    if (!serial_served(serial_bus.address))
        return 0;
    uint8_t byte = fsdrive_read(serial_bus.address, serial_bus.secondary, serial_st_or);
    mem_cpu_write(serial_bus.receive_address, byte);
    // ST is read after fsdrive_read because that call reports the end of data through
    // serial_st_or.
    if ((serial_st_get() & SERIAL_ST_EOI) && serial_bus.load_end_hook != nullptr)
        serial_bus.load_end_hook();
    maincpu_registers.a = byte;
    // The n and z fields take the byte itself, not a flag bit, so they must follow the
    // accumulator.
    maincpu_registers.n = byte;
    maincpu_registers.z = byte;
    serial_trap_leave();
    return 1;
}

int serial_trap_ready(void)
{
    if (!serial_served(serial_bus.address))
        return 0;
    // Carry is left as it was here, unlike in the traps that end with serial_trap_leave. The
    // nonzero result 1 goes to the accumulator, n and z alike.
    maincpu_registers.p &= static_cast<uint8_t>(~P_INTERRUPT);
    maincpu_registers.a = 1;
    maincpu_registers.n = 1;
    maincpu_registers.z = 1;
    return 1;
}
