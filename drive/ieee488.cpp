// ieee488.cpp - the IEEE-488 bus lines and the bus's virtual device (see
// ieee488.h).

#include "drive/ieee488.h"

#include <cstdarg>
#include <cstdio>

#include "core/log.h"
#include "core/maincpu_clock.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/ieeedrive.h"
#include "media/serial.h"
#include "media/serial_command.h"

// Models the bus as shared state: each control line is a set of owner bits, asserted (low) while
// any bit is set, and the data byte is the AND of what the parties drive. When a line really
// changes level, the virtual device's handler for its present state runs, and may move lines
// itself, so calls nest. Bytes taken under ATN go to ParallelAttention and others to
// SerialSendByte; when talking, bytes come from vdev_receive. All three return a status word with
// errors in the low byte and the address above it, which decides the next state.
ieee488_bus_lines ieee488_bus = {0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff};
// When this is zero the handlers are not run, but lines and data are still tracked for the real
// drive units.
int ieee488_virtual_device_enabled = 1;
int ieee488_trace_enabled = 0;
int ieee488_vdev_state = IEEE488_WAIT_ATN;
int ieee488_vdev_status = 0;

namespace {

// Handler slots of a state: the transitions of the four handshake lines.
enum ieee488_transition : int {
    // The order is that of the names below and of the handler columns in ieee488_states; all three
    // must change together.
    ATN_LOW, ATN_HIGH, DAV_LOW, DAV_HIGH, NDAC_LOW, NDAC_HIGH, NRFD_LOW, NRFD_HIGH,
    IEEE488_TRANSITIONS,
};

const char *const ieee488_transition_names[IEEE488_TRANSITIONS] = {
    "ATN low", "ATN high", "DAV low", "DAV high", "NDAC low", "NDAC high", "NRFD low", "NRFD high",
};

typedef void (*ieee488_handler)(int slot);

// One row of the state table. Rows are picked by the state number, so their order must follow the
// state constants.
struct ieee488_state {
    const char *name;
    ieee488_handler handlers[IEEE488_TRANSITIONS];
};

// The set functions take the bits to add, the clear functions the bits to keep. VDEV_KEEP
// therefore drops the virtual device's own hold and leaves those of other owners.
constexpr uint8_t VDEV = IEEE488_OWNER_VDEV, VDEV_KEEP = static_cast<uint8_t>(~IEEE488_OWNER_VDEV);

// With the low four bits masked off these give $30 and $50, which match neither GROUP_LISTEN nor
// GROUP_TALK. They therefore do not overwrite the stored address, which is still needed to finish
// the command.
constexpr uint8_t BUS_UNLISTEN = 0x3f, BUS_UNTALK = 0x5f;
constexpr uint8_t GROUP_LISTEN = 0x20, GROUP_TALK = 0x40, GROUP_SECONDARY = 0x60,
                  GROUP_CLOSE = 0xe0, GROUP_OPEN = 0xf0;
constexpr int STATUS_NOT_PRESENT = 0x80, STATUS_EOI = 0x40, STATUS_TRUE_DRIVE = 0x83;
// These are the address groups moved up eight bits: LISTEN for unit 8 is $28, its word is $2800,
// and masking with $f000 leaves $2000.
constexpr int STATUS_LISTENER = 0x2000, STATUS_TALKER = 0x4000;

// The device layer.
struct ieee488_device_layer {
    uint8_t address;   // LISTEN $2x or TALK $4x, 0 after UNLISTEN/UNTALK
    uint8_t secondary; // $6x, $Ex, $Fx
    uint8_t out_byte;  // the byte being sent
};
ieee488_device_layer vdev = {};

void ieee488_trace(const char *format, ...) QARN_PRINTF(1, 2);
void ieee488_trace(const char *format, ...)
{
    // Returns before any formatting, as this is called on each line change.
    if (!ieee488_trace_enabled)
        return;
    char line[160];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // The finished text goes through "%s" so that a percent sign in it is not read as a format.
    // Text beyond 159 characters was cut off above.
    log_write_warning(LOG_DEFAULT, "%s", line);
}

// ---- device layer ----------------------------------------------------------

unsigned vdev_unit(void)
{
    return vdev.address & 0x0f;
}

unsigned vdev_channel(void)
{
    return vdev.secondary & 0x0f;
}

// A drive unit at hardware level answers for itself.
bool vdev_true_drive_answers(void)
{
    // Just units 8 and 9 can be emulated as real drives; other numbers are left to the virtual
    // device.
    unsigned unit = vdev_unit();
    return (unit == 8 && drive_units[0].enable) || (unit == 9 && drive_units[1].enable);
}

int vdev_address_word(void)
{
    return vdev.address << 8;
}

// Device receive on the record's two look-ahead sets.
int vdev_receive(uint8_t *out, int keep)
{
    // Set 2 holds the current byte and the first set the one after it. The status returned is that
    // of the following read, so the end can be signalled together with the last byte. If the
    // device gives A with status 0 and then a read with $40, A is returned with $40. With keep set
    // the byte stays current and the next call returns it again.
    serial_device *device = serial_device_of_unit(vdev_unit());
    vdrive_unit *context = serial_device_context(vdev_unit());
    unsigned c = vdev_channel();
    if (!device->in_use || device->read == nullptr)
        return 2 + vdev_address_word(); // nothing there to read
    // The current byte was taken, so the look-ahead moves up. The device is asked when there was
    // no look-ahead, as at the start of a transfer.
    if (!device->readahead2_valid[c]) {
        device->readahead2_byte[c] = device->readahead_byte[c];
        device->readahead2_valid[c] = device->readahead_valid[c];
        device->readahead2_status[c] = device->readahead_status[c];
        device->readahead_valid[c] = 0;
        if (!device->readahead2_valid[c]) {
            device->readahead2_status[c] = device->read(context, &device->readahead2_byte[c], c);
            device->readahead2_valid[c] = 1;
        }
    }
    // Reads ahead just when the current read gave status 0, so the device is not asked again after
    // an end or an error.
    if (!device->readahead_valid[c] && device->readahead2_status[c] == 0) {
        device->readahead_status[c] = device->read(context, &device->readahead_byte[c], c);
        device->readahead_valid[c] = 1;
    }
    *out = device->readahead2_byte[c];
    if (!keep)
        device->readahead2_valid[c] = 0;
    // The 2 remains when the byte was just taken and nothing follows it. Its low byte is not zero,
    // so the talker stops.
    int status = 2;
    if (device->readahead_valid[c])
        status = device->readahead_status[c];
    else if (device->readahead2_valid[c])
        status = device->readahead2_status[c];
    ieee488_trace("receive: sa=%02x lastb = %02x (data=%02x), ok=%s, st=%04x, nextb = %02x, "
                  "ok=%s, st=%04x.",
                  vdev.secondary, device->readahead2_byte[c], *out,
                  device->readahead2_valid[c] ? "ok" : "no", device->readahead2_status[c],
                  device->readahead_byte[c], device->readahead_valid[c] ? "ok" : "no",
                  device->readahead_status[c]);
    // Comes after the status was worked out. It drops the failed or final look-ahead, which would
    // otherwise move up and be sent as a byte at the next call.
    if (!keep && device->readahead_valid[c] && device->readahead_status[c] != 0)
        device->readahead_valid[c] = 0;
    if (status & STATUS_EOI)
        serial_run_load_end_hook();
    return status + vdev_address_word();
}

// An OPEN's name, a secondary address or a CLOSE carried out.
int vdev_secondary_command(void)
{
    // Works on the stored address and secondary, so ParallelAttention must set both before calling
    // and clear them afterwards.
    serial_device *device = serial_device_of_unit(vdev_unit());
    vdrive_unit *context = serial_device_context(vdev_unit());
    unsigned c = vdev_channel();
    uint8_t command = vdev.secondary & 0xf0;
    fsdrive_name_collector &name = fsdrive_name_buffer;
    int r = 0;
    // A unit without a device has no operations to call: it is reported
    // as not present.
    if (!device->in_use)
        return r;
    // OPEN and CLOSE start afresh: bytes read ahead from the channel's previous file must not show
    // up in the next one.
    if (command != GROUP_SECONDARY) {
        device->readahead_valid[c] = 0;
        device->readahead2_valid[c] = 0;
    }
    switch (command) {
    case GROUP_SECONDARY:
        // A channel used without an OPEN is opened here with no name, and whatever the name buffer
        // holds is written to it as data.
        if (device->open_state[c] == SERIAL_CHANNEL_CLOSED) {
            device->open_state[c] = SERIAL_CHANNEL_OPEN;
            r = device->open(context, nullptr, 0, c);
            for (int i = 0; i < name.length; i++)
                device->write(context, name.bytes[i], c);
            name.length = 0;
        }
        if (device->flush != nullptr)
            device->flush(context, c);
        // Peeks at the first byte to learn whether there is anything to send, without using it up.
        // EOI is masked out because a file of one byte would give $40 here, and
        // vdev_end_of_attention takes a nonzero low byte as a failure.
        if (r == 0 && (vdev.address & 0xf0) == GROUP_TALK) {
            uint8_t unused;
            r = vdev_receive(&unused, 1) & ~STATUS_EOI;
        }
        break;
    case GROUP_CLOSE:
        device->open_state[c] = SERIAL_CHANNEL_CLOSED;
        r = device->close(context, c);
        break;
    case GROUP_OPEN:
        if (device->open_state[c] != SERIAL_CHANNEL_CLOSED) {
            if (device->open_state[c] == SERIAL_CHANNEL_OPEN) {
                log_write_warning(LOG_DEFAULT, "Bogus close?");
                device->close(context, c);
            }
            device->open_state[c] = SERIAL_CHANNEL_OPEN;
            // The name may already be FSDRIVE_NAME_MAX bytes long, so the buffer needs room for
            // one more.
            name.bytes[name.length] = 0;
            r = device->open(context, reinterpret_cast<const char *>(name.bytes), name.length, c);
            name.length = 0;
            // The channel is marked closed again, and the nonzero result makes the virtual device
            // leave the bus.
            if (r != 0) {
                device->open_state[c] = SERIAL_CHANNEL_CLOSED;
                device->close(context, c);
                log_write_error(LOG_DEFAULT, "Cannot open file. Status $%02x.", r);
            }
            if (device->flush != nullptr)
                device->flush(context, c);
        }
        break;
    default:
        log_write_error(LOG_DEFAULT, "Unknown command %02X.", vdev.secondary);
        break;
    }
    return r;
}

// Handles one command byte and returns the status word. An OPEN takes several steps: $Fx marks the
// channel as naming, SerialSendByte gathers the name, and UNLISTEN opens the file.
int ParallelAttention(uint8_t byte)
{
    ieee488_trace("ParallelAttention(%02x).", byte);
    uint8_t group = byte & 0xf0;
    if (group == GROUP_LISTEN || group == GROUP_TALK)
        vdev.address = byte;
    // The nonzero low byte makes the virtual device withdraw when ATN ends, so that it does not
    // answer alongside the emulated drive.
    if (vdev_true_drive_answers()) {
        if (byte == BUS_UNLISTEN || byte == BUS_UNTALK)
            vdev.address = vdev.secondary = 0;
        return STATUS_TRUE_DRIVE;
    }
    serial_device *device = serial_device_of_unit(vdev_unit());
    int r = 0;
    // UNLISTEN completes what the listener was sent: a gathered file name is opened, or on channel
    // 15 the command runs once more to flush the text written there.
    if (byte == BUS_UNLISTEN && ((vdev.secondary & 0xf0) == GROUP_OPEN || vdev_channel() == 15)) {
        r = vdev_secondary_command();
    } else if (group == GROUP_SECONDARY || group == GROUP_CLOSE) {
        vdev.secondary = byte;
        r = vdev_secondary_command();
    } else if (group == GROUP_OPEN) {
        vdev.secondary = byte;
        unsigned c = vdev_channel();
        if (device->open_state[c] == SERIAL_CHANNEL_OPEN && device->in_use)
            device->close(serial_device_context(vdev_unit()), c);
        device->open_state[c] = SERIAL_CHANNEL_NAMING;
    }
    if (!device->in_use)
        r |= STATUS_NOT_PRESENT;
    // Cleared after the command, which needs the address, and before the address word is added, so
    // UNLISTEN and UNTALK report neither a listener nor a talker.
    if (byte == BUS_UNLISTEN || byte == BUS_UNTALK)
        vdev.address = vdev.secondary = 0;
    r |= vdev_address_word();
    serial_run_attention_hook();
    return r;
}

int SerialSendByte(uint8_t byte)
{
    if (vdev_true_drive_answers())
        return STATUS_TRUE_DRIVE;
    serial_device *device = serial_device_of_unit(vdev_unit());
    if (!device->in_use)
        return STATUS_TRUE_DRIVE + vdev_address_word();
    unsigned c = vdev_channel();
    if (device->open_state[c] == SERIAL_CHANNEL_NAMING) {
        fsdrive_name_collector &name = fsdrive_name_buffer;
        // Characters beyond the maximum are dropped without an error; the sender still gets a good
        // status.
        if (name.length < FSDRIVE_NAME_MAX)
            name.bytes[name.length++] = byte;
        ieee488_trace("SerialSendByte[%2d] = %02x.", name.length, byte);
        return vdev_address_word();
    }
    return device->write(serial_device_context(vdev_unit()), byte, c) + vdev_address_word();
}

// ---- the virtual device's handlers ----------------------------------------

void vdev_go(int state)
{
    ieee488_vdev_state = state;
}

// Gives up just this device's hold on the lines. Each release may run a handler of the state still
// in force, so callers change the state after this call. It also zeroes the status, which must be
// read before.
void vdev_release_all(void)
{
    clr_dav(VDEV_KEEP);
    clr_eoi(VDEV_KEEP);
    clr_nrfd(VDEV_KEEP);
    clr_ndac(VDEV_KEEP);
    emu_set_bus(0xff);
    ieee488_vdev_status = 0;
}

void vdev_ignore(int) {}

// Declared ahead of its definition because the trace functions read state names from it, while the
// table itself needs these handlers.
extern const ieee488_state ieee488_states[];

void vdev_unexpected(int slot)
{
    ieee488_trace("IEEE488: unexpected line transition in state %s: %s.",
                  ieee488_states[ieee488_vdev_state].name, ieee488_transition_names[slot]);
}

// While ATN is low several devices may be handshaking, so line changes that do not fit the state
// are then not worth a trace.
void vdev_unexpected_unless_atn(int slot)
{
    if (!ieee488_bus.atn_line)
        vdev_unexpected(slot);
}

// Answers ATN from whichever state the device is in. NDAC is pulled first to show that a device is
// there, and NRFD is let go last, once its data and other lines are off the bus.
void vdev_listen(int)
{
    set_ndac(VDEV);
    clr_dav(VDEV_KEEP);
    clr_eoi(VDEV_KEEP);
    emu_set_bus(0xff);
    clr_nrfd(VDEV_KEEP);
    vdev_go(IEEE488_IN1);
}

void vdev_put_byte(int)
{
    // The byte is kept, not taken: vdev_byte_taken uses it up once the listener has accepted it,
    // so an attention in between loses nothing.
    ieee488_vdev_status = vdev_receive(&vdev.out_byte, 1);
    // Data is low-active, so $41 goes out as $be. Data and EOI must be set before DAV, which tells
    // the listener that they are valid.
    emu_set_bus(static_cast<uint8_t>(~vdev.out_byte));
    if (ieee488_vdev_status & STATUS_EOI)
        set_eoi(VDEV);
    else
        clr_eoi(VDEV_KEEP);
    set_dav(VDEV);
    vdev_go(IEEE488_OUT1A);
}

// A held NRFD means that the listener is not ready; Out1 then waits for its release before the
// byte is put out.
void vdev_start_talking(int slot)
{
    if (ieee488_bus.nrfd_line)
        vdev_go(IEEE488_OUT1);
    else
        vdev_put_byte(slot);
}

// Decides what the device becomes once the commands are over. An error in the low byte takes it
// off the bus; a listener stays in In1 with NDAC held. A talker starts at once if a listener
// already holds NDAC, and otherwise waits in OldPet for NDAC or NRFD to go low.
void vdev_end_of_attention(int slot)
{
    if (ieee488_vdev_status & 0xff) {
        vdev_release_all();
        vdev_go(IEEE488_WAIT_ATN);
        return;
    }
    switch (ieee488_vdev_status & 0xf000) {
    case STATUS_LISTENER:
        break;
    case STATUS_TALKER:
        vdev_release_all();
        if (ieee488_bus.ndac_line)
            vdev_start_talking(slot);
        else
            vdev_go(IEEE488_OLD_PET);
        break;
    default:
        ieee488_trace("IEEE488: Ouch, something weird happened: %s got %s",
                      ieee488_states[IEEE488_IN1].name, ieee488_transition_names[slot]);
        vdev_release_all();
        vdev_go(IEEE488_WAIT_ATN);
        break;
    }
}

// NRFD goes low before the data is read, so the sender sees the device as busy. Releasing NDAC
// then reports the byte as accepted. Both changes happen in state In1, which ignores them.
void vdev_take_byte(int)
{
    set_nrfd(VDEV);
    uint8_t byte = static_cast<uint8_t>(~ieee488_bus.bus_data);
    clr_ndac(VDEV_KEEP);
    if (ieee488_bus.atn_line)
        ieee488_vdev_status = ParallelAttention(byte);
    else
        ieee488_vdev_status = SerialSendByte(byte);
    ieee488_trace("IEEE488: sendbyte returns %04x", ieee488_vdev_status);
    vdev_go(IEEE488_IN2);
}

// DAV has ended. NDAC has to be low again before NRFD announces readiness, or the next byte could
// seem accepted too early.
void vdev_byte_done(int)
{
    set_ndac(VDEV);
    clr_nrfd(VDEV_KEEP);
    vdev_go(IEEE488_IN1);
}

void vdev_release_to_wait(int)
{
    vdev_release_all();
    vdev_go(IEEE488_WAIT_ATN);
}

void vdev_first_byte_now(int slot)
{
    ieee488_trace("OPet_nrfdlo()");
    vdev_put_byte(slot);
}

// NRFD going low shows that the listener has begun with the byte; Out2 then waits for NDAC high,
// its acceptance.
void vdev_go_out2(int)
{
    vdev_go(IEEE488_OUT2);
}

// The listener has the byte, so it is now used up. EOI counts as a nonzero low byte as well, so
// after the last byte the device leaves the bus instead of waiting in Out1.
void vdev_byte_taken(int)
{
    clr_dav(VDEV_KEEP);
    clr_eoi(VDEV_KEEP);
    emu_set_bus(0xff);
    ieee488_vdev_status = vdev_receive(&vdev.out_byte, 0);
    if (ieee488_vdev_status & 0xff) {
        vdev_release_all();
        vdev_go(IEEE488_WAIT_ATN);
    } else {
        vdev_go(IEEE488_OUT1);
    }
}

// Short names to keep the table readable. Sending one byte runs Out1, on NRFD high to Out1a, on
// NRFD low to Out2, and on NDAC high back to Out1. ATN low leads to vdev_listen in all rows.
#define IGN vdev_ignore
#define UNX vdev_unexpected
#define UNA vdev_unexpected_unless_atn
//                 ATN low      ATN high                DAV low          DAV high
//                 NDAC low     NDAC high               NRFD low         NRFD high
const ieee488_state ieee488_states[] = {
    {"WaitATN", {vdev_listen, IGN, IGN, IGN, IGN, IGN, IGN, IGN}},
    {"In1", {vdev_listen, vdev_end_of_attention, vdev_take_byte, UNX, UNA, IGN, IGN, UNA}},
    {"In2", {vdev_listen, vdev_release_to_wait, UNX, vdev_byte_done, IGN, UNA, UNX, IGN}},
    {"OldPet", {vdev_listen, UNX, UNX, UNX, vdev_start_talking, UNX, vdev_first_byte_now, UNX}},
    {"Out1", {vdev_listen, UNX, IGN, UNX, IGN, UNX, UNX, vdev_put_byte}},
    {"Out1a", {vdev_listen, UNX, UNX, UNX, UNX, vdev_release_to_wait, vdev_go_out2, UNX}},
    {"Out2", {vdev_listen, UNX, UNX, IGN, UNX, vdev_byte_taken, UNX, UNX}},
};
#undef IGN
#undef UNX
#undef UNA

// While the device is disabled its state stands still and is not reset.
void vdev_transition(int slot)
{
    if (ieee488_virtual_device_enabled)
        ieee488_states[ieee488_vdev_state].handlers[slot](slot);
}

// ---- lines -----------------------------------------------------------------

void ieee488_signal_atn_to_units(int asserted)
{
    for (int unit = 0; unit < DRIVE_UNITS; unit++)
        if (drive_units[unit].enable)
            ieee_family_signal_atn(unit, asserted);
}

// One line: first assertion and last release run the handler of the slot
// pair (no pair: EOI).
void ieee488_line_set(uint8_t &line, uint8_t mask, int low_slot, const char *name, const char *lo)
{
    // The new value is stored before the handler runs, so the handler sees the line as asserted. A
    // second owner just adds its bit, as the line is low already.
    uint8_t old = line;
    line = static_cast<uint8_t>(old | mask);
    if (old == 0) {
        ieee488_trace("set_%s(%02x) -> %s", name, mask, lo);
        if (low_slot >= 0)
            vdev_transition(low_slot);
    } else if (line != old) {
        ieee488_trace("set_%s(%02x) -> %02x", name, mask, line);
    }
}

void ieee488_line_clear(uint8_t &line, uint8_t mask, int high_slot, const char *name, const char *hi)
{
    // The mask names the bits that stay. A line at $03 cleared with $fe becomes $02 and is still
    // low, so no handler runs; cleared with $fd after that it becomes 0 and goes high.
    uint8_t old = line;
    line = static_cast<uint8_t>(old & mask);
    uint8_t removed = static_cast<uint8_t>(~mask);
    if (old != 0 && line == 0) {
        ieee488_trace("clr_%s(%02x) -> %s", name, removed, hi);
        if (high_slot >= 0)
            vdev_transition(high_slot);
    } else if (line != old) {
        ieee488_trace("clr_%s(%02x) -> %02x", name, removed, line);
    }
}

void ieee488_bus_update(const char *name, uint8_t byte)
{
    // Open-collector behaviour: a 0 bit from one party wins and $ff leaves the others alone, so
    // $f0 and $3c give $30.
    ieee488_bus.bus_data = ieee488_bus.emu_bus & ieee488_bus.cpu_bus & ieee488_bus.drv0_bus &
                           ieee488_bus.drv1_bus;
    ieee488_trace("%s(%02x) -> %02x (%02x)", name, byte, ieee488_bus.bus_data,
                  static_cast<uint8_t>(~ieee488_bus.bus_data));
}

} // namespace

void set_atn(uint8_t mask)
{
    // The old level is saved because the call below changes it. The virtual device reacts first,
    // then the enabled drive units are told, and just when the level really changed.
    uint8_t old = ieee488_bus.atn_line;
    ieee488_line_set(ieee488_bus.atn_line, mask, ATN_LOW, "atn", "ATNlo");
    if (old == 0)
        ieee488_signal_atn_to_units(1);
}

void clr_atn(uint8_t mask)
{
    uint8_t old = ieee488_bus.atn_line;
    ieee488_line_clear(ieee488_bus.atn_line, mask, ATN_HIGH, "atn", "ATNhi");
    if (old != 0 && ieee488_bus.atn_line == 0)
        ieee488_signal_atn_to_units(0);
}

void set_dav(uint8_t mask)
{
    ieee488_line_set(ieee488_bus.dav_line, mask, DAV_LOW, "dav", "DAVlo");
}
void clr_dav(uint8_t mask)
{
    ieee488_line_clear(ieee488_bus.dav_line, mask, DAV_HIGH, "dav", "DAVhi");
}
void set_nrfd(uint8_t mask)
{
    ieee488_line_set(ieee488_bus.nrfd_line, mask, NRFD_LOW, "nrfd", "NRFDlo");
}
void clr_nrfd(uint8_t mask)
{
    ieee488_line_clear(ieee488_bus.nrfd_line, mask, NRFD_HIGH, "nrfd", "NRFDhi");
}
void set_ndac(uint8_t mask)
{
    ieee488_line_set(ieee488_bus.ndac_line, mask, NDAC_LOW, "ndac", "NDAClo");
}
void clr_ndac(uint8_t mask)
{
    ieee488_line_clear(ieee488_bus.ndac_line, mask, NDAC_HIGH, "ndac", "NDAChi");
}
// EOI has no handler slot, hence the -1: its level is kept but starts nothing.
void set_eoi(uint8_t mask) { ieee488_line_set(ieee488_bus.eoi_line, mask, -1, "eoi", "EOIlo"); }
void clr_eoi(uint8_t mask) { ieee488_line_clear(ieee488_bus.eoi_line, mask, -1, "eoi", "EOIhi"); }

// The virtual device's share of the data bus; $ff takes it off.
void emu_set_bus(uint8_t byte)
{
    ieee488_bus.emu_bus = byte;
    ieee488_bus_update("emu_set_bus", byte);
}

void cpu_set_bus(uint8_t byte)
{
    ieee488_bus.cpu_bus = byte;
    ieee488_bus_update("cpu_set_bus", byte);
}

void drv0_set_bus(uint8_t byte)
{
    ieee488_bus.drv0_bus = byte;
    ieee488_bus_update("drv0_set_bus", byte);
}

void drv1_set_bus(uint8_t byte)
{
    ieee488_bus.drv1_bus = byte;
    ieee488_bus_update("drv1_set_bus", byte);
}

void ieee488_run_drives(uint32_t clock)
{
    for (int unit = 0; unit < DRIVE_UNITS; unit++)
        if (drive_units[unit].enable)
            drivecpu_run_until(&drivecpu_units[unit], clock);
}

void ieee488_cpu_set_atn(int level)
{
    // The drives are brought up to the present clock first, so that they see the ATN change at the
    // right moment and not too early.
    ieee488_run_drives(maincpu_clock);
    if (level)
        set_atn(IEEE488_OWNER_CPU);
    else
        clr_atn(static_cast<uint8_t>(~IEEE488_OWNER_CPU));
}

// Puts back the owner bits alone: no handler runs and no drive unit is told, unlike set_atn. A
// restored line must not start a new attention.
void ieee488_restore_set_atn(uint8_t mask)
{
    uint8_t old = ieee488_bus.atn_line;
    ieee488_bus.atn_line = static_cast<uint8_t>(old | mask);
    if (old == 0)
        ieee488_trace("set_atn(%02x) -> ATNlo", mask);
    else if (ieee488_bus.atn_line != old)
        ieee488_trace("set_atn(%02x) -> %02x", mask, ieee488_bus.atn_line);
}

void ieee488_restore_clr_atn(uint8_t mask)
{
    uint8_t old = ieee488_bus.atn_line;
    ieee488_bus.atn_line = static_cast<uint8_t>(old & mask);
    uint8_t removed = static_cast<uint8_t>(~mask);
    if (old != 0 && ieee488_bus.atn_line == 0)
        ieee488_trace("clr_atn(%02x) -> ATNhi", removed);
    else if (ieee488_bus.atn_line != old)
        ieee488_trace("clr_atn(%02x) -> %02x", removed, ieee488_bus.atn_line);
}

// Changes the flag alone; lines the device holds at that moment stay held, and its state is kept.
void ieee488_set_virtual_device(int flag)
{
    ieee488_virtual_device_enabled = flag;
}

// Returns lines, data, state and stored address to idle together. The enable and trace switches
// keep their values.
void ieee488_bus_init(void)
{
    ieee488_bus = {0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff};
    ieee488_vdev_state = IEEE488_WAIT_ATN;
    ieee488_vdev_status = 0;
    vdev = {};
}

void machine_set_ieee_traps(int value)
{
    ieee488_set_virtual_device(value);
}
