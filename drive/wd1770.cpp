// wd1770.cpp - the WD1770 at register level: commands, composed status,
// the read-address ID field, the 1581's image and activity LED.

#include "drive/wd1770.h"

#include <cstring>

#include "core/clkguard.h"
#include "drive/drivecpu.h"
#include "media/diskimage.h"

namespace {

// Bound to its unit from the start, so that the registers work before the
// drive processors are prepared.
wd1770_state wd1770_bound_record(int unit)
{
    // The record starts zeroed, so all clock marks read "none". The ID index needs -1 explicitly,
    // because 0 would mean that one ID byte is still waiting to be read.
    wd1770_state wd{};
    wd.unit_index = unit;
    wd.clk_ptr = &drive_clocks[unit];
    wd.drive = &drive_units[unit];
    wd.id_index = -1;
    wd.head_track = WD1770_RESET_TRACK;
    return wd;
}

} // namespace

// The addresses of the clock and drive entries are taken here, so a register access before
// wd1770_init already has valid pointers.
wd1770_state wd1770_units[DRIVE_UNITS] = {wd1770_bound_record(0), wd1770_bound_record(1)};
log_id wd1770_log = LOG_DEFAULT;

namespace {

// The DOS reads the data register in tight loops; a line per read would
// flood the log, so the trace is for debugging builds of this file only.
constexpr bool WD1770_TRACE_DATA = false;

// What a read-address command finds, whatever the disk: track $FF, side
// $FF, sector 2, size code 1 (256 bytes), CRC 0. No MFM header is read.
constexpr uint8_t READ_ADDRESS_ID[6] = {0xff, 0xff, 0x02, 0x01, 0x00, 0x00};

enum wd1770_command_kind {
    CMD_RESTORE, CMD_SEEK, CMD_STEP, CMD_STEP_IN, CMD_STEP_OUT, CMD_READ_SECTOR,
    CMD_WRITE_SECTOR, CMD_READ_ADDRESS, CMD_FORCE_INTERRUPT, CMD_READ_TRACK, CMD_WRITE_TRACK,
};

uint32_t wd1770_clock(const wd1770_state *wd)
{
    return *wd->clk_ptr;
}

// A clock mark of 0 means "none", so a command at clock 0 is marked at 1.
uint32_t wd1770_mark(const wd1770_state *wd)
{
    uint32_t clock = wd1770_clock(wd);
    return clock != 0 ? clock : 1;
}

// Cycles since a mark; a mark moved up to 1 lies "in the future" at 0.
uint32_t wd1770_since(uint32_t clock, uint32_t mark)
{
    return clock >= mark ? clock - mark : 0;
}

// The top three bits select the group, and bit 4 splits groups 0, 6 and 7. In the step groups bit
// 4 is the update flag and is left for wd1770_step. So $58 falls in group 2 and is a step in with
// update and motor flags, while $D0 falls in group 6 with bit 4 set and is a force interrupt.
wd1770_command_kind wd1770_decode(uint8_t value)
{
    switch (value >> 5) {
    case 0:
        return (value & 0x10) ? CMD_SEEK : CMD_RESTORE;
    case 1:
        return CMD_STEP;
    case 2:
        return CMD_STEP_IN;
    case 3:
        return CMD_STEP_OUT;
    case 4:
        return CMD_READ_SECTOR;
    case 5:
        return CMD_WRITE_SECTOR;
    case 6:
        return (value & 0x10) ? CMD_FORCE_INTERRUPT : CMD_READ_ADDRESS;
    default:
        return (value & 0x10) ? CMD_WRITE_TRACK : CMD_READ_TRACK;
    }
}

// A unit without an image counts as not protected.
int wd1770_image_protected(const wd1770_state *wd)
{
    return wd->image != nullptr && wd->image->read_only ? 1 : 0;
}

// The motor flag switches the motor on (spin-up counted from now unless
// it already runs); without it the motor stops.
void wd1770_apply_motor(wd1770_state *wd, uint8_t command)
{
    if (command & WD1770_CMD_MOTOR) {
        // A motor that already runs keeps its old mark; renewing it with each command would start
        // the spin-up wait again.
        if (!(wd->wd_status & WD1770_ST_MOTOR_ON))
            wd->motor_clk = wd1770_mark(wd);
        wd->wd_status |= WD1770_ST_MOTOR_ON;
    } else {
        wd->wd_status &= static_cast<uint8_t>(~(WD1770_ST_MOTOR_ON | WD1770_ST_SPIN_UP));
        wd->motor_clk = 0;
    }
}

// A step past either end leaves the head where it is: from track 79, a step in computes 80 and is
// rejected. The track register is copied from the head rather than counted, so with the update
// flag it then receives 79.
void wd1770_step(wd1770_state *wd, uint8_t command, int direction)
{
    int track = wd->head_track + direction;
    if (track >= 0 && track < WD1770_TRACKS)
        wd->head_track = track;
    if (command & WD1770_CMD_UPDATE)
        wd->wd_track = static_cast<uint8_t>(wd->head_track);
    wd1770_apply_motor(wd, command);
}

void wd1770_read_address(wd1770_state *wd)
{
    // The 1571 reads GCR disks; an MFM header is never there.
    if (wd->drive->type == DRIVE_TYPE_1571) {
        wd->wd_status |= WD1770_ST_RECORD_NOT_FOUND;
    } else {
        memcpy(wd->id_field, READ_ADDRESS_ID, sizeof READ_ADDRESS_ID);
        // The index starts at the last byte, 5, and wd1770_read_data counts it down. After six
        // reads it is -1 and the data register answers with its own value again.
        wd->id_index = static_cast<int>(sizeof READ_ADDRESS_ID) - 1;
    }
}

// Takes effect at once on the head, the registers and the marks; nothing waits here. Whatever
// needs time, such as busy, spin-up or seek complete, is worked out from the marks when the status
// is read. Restore, seek, the steps and the writes sample the image's protection, while the reads
// and force interrupt clear it.
void wd1770_run_command(wd1770_state *wd, uint8_t command)
{
    switch (wd1770_decode(command)) {
    case CMD_RESTORE:
        wd->head_track = 0;
        wd->wd_track = 0;
        wd1770_apply_motor(wd, command);
        wd->write_protect = wd1770_image_protected(wd);
        break;
    case CMD_SEEK:
        wd->seek_clk = wd1770_mark(wd);
        wd->write_protect = wd1770_image_protected(wd);
        break;
    case CMD_STEP:
    case CMD_WRITE_SECTOR:
    case CMD_WRITE_TRACK:
        wd->write_protect = wd1770_image_protected(wd);
        break;
    case CMD_STEP_IN:
        wd1770_step(wd, command, 1);
        wd->write_protect = wd1770_image_protected(wd);
        break;
    case CMD_STEP_OUT:
        wd1770_step(wd, command, -1);
        wd->write_protect = wd1770_image_protected(wd);
        break;
    case CMD_READ_ADDRESS:
        wd1770_read_address(wd);
        wd->write_protect = 0;
        break;
    case CMD_FORCE_INTERRUPT:
        // wd1770_store has already marked the command, so the busy bit still shows for the first
        // 100 cycles after this.
        wd->wd_status = 0;
        wd->write_protect = 0;
        break;
    case CMD_READ_SECTOR:
    case CMD_READ_TRACK:
        wd->write_protect = 0;
        break;
    }
}

// Reading has side effects: marks whose time has passed are retired, and the result is stored as
// the base for the next read. Motor, spin-up and record-not-found bits carry over from that base;
// the others handled here are derived anew.
uint8_t wd1770_compose_status(wd1770_state *wd)
{
    uint32_t clock = wd1770_clock(wd);
    // These three bits are dropped before being worked out again, so none of them can linger from
    // an earlier read.
    uint8_t status = wd->wd_status & static_cast<uint8_t>(~(WD1770_ST_WRITE_PROTECT |
                                                            WD1770_ST_INDEX_DRQ | WD1770_ST_BUSY));
    // An ID field not yet fully read holds both bits on, however long ago the command was given.
    if (wd->id_index >= 0)
        status |= WD1770_ST_INDEX_DRQ | WD1770_ST_BUSY;
    if (wd->command_clk != 0) {
        // A command marked at 1000 reads as busy up to clock 1099 and as finished from 1100.
        if (wd1770_since(clock, wd->command_clk) >= WD1770_BUSY_CYCLES)
            wd->command_clk = 0;
        else
            status |= WD1770_ST_BUSY;
    }
    if (wd->motor_clk != 0 && (status & WD1770_ST_MOTOR_ON)) {
        status &= static_cast<uint8_t>(~WD1770_ST_SPIN_UP);
        // The comparison is strict: a motor marked at 1000 is up to speed from 1051. The mark is
        // then cleared, and the bit survives in wd_status until the motor is switched off or the
        // status is cleared.
        if (wd1770_since(clock, wd->motor_clk) > WD1770_SPIN_UP_CYCLES) {
            status |= WD1770_ST_SPIN_UP;
            wd->motor_clk = 0;
        }
    }
    // Seek complete is reported by one read only. That read clears the mark, and the next one
    // masks the bit out again unless ID bytes are waiting.
    if (wd->seek_clk != 0 && wd1770_since(clock, wd->seek_clk) > WD1770_SEEK_CYCLES) {
        status |= WD1770_ST_INDEX_DRQ;
        wd->seek_clk = 0;
    }
    if (wd->write_protect)
        status |= WD1770_ST_WRITE_PROTECT;
    wd->wd_status = status;
    return status;
}

uint8_t wd1770_read_data(wd1770_state *wd)
{
    if (WD1770_TRACE_DATA)
        log_write_plain("WD INDEX %02i", wd->id_index);
    if (wd->id_index < 0)
        return wd->wd_data;
    // The decrement comes after the fetch, so byte 0 is still delivered before the index reaches
    // -1.
    return wd->id_field[wd->id_index--];
}

wd1770_state *wd1770_of_unit_number(unsigned int unit_number)
{
    if (unit_number != 8 && unit_number != 9)
        return nullptr;
    return &wd1770_units[unit_number - 8];
}

// Moves a mark back along with its clock. With an amount of 1000, a mark of 1500 becomes 500,
// while 1000 and 300 both become 1, since 0 would turn a running event into "none". A mark of 0
// stays 0.
void wd1770_lower(uint32_t *mark, uint32_t amount)
{
    if (*mark != 0)
        *mark = *mark > amount ? *mark - amount : 1;
}

} // namespace

wd1770_state *wd1770_of(drivecpu_state *cpu)
{
    // The mask keeps the index at 0 or 1, whatever the processor's unit index is.
    return &wd1770_units[cpu->unit_index & 1];
}

void wd1770_init(drivecpu_state *cpu)
{
    wd1770_log = log_keep_name(wd1770_log, "WD1770");
    wd1770_state *wd = wd1770_of(cpu);
    // A pointer the processor does not supply leaves the binding made at start-up in place.
    if (cpu->clock_ptr != nullptr)
        wd->clk_ptr = cpu->clock_ptr;
    if (cpu->drive != nullptr)
        wd->drive = cpu->drive;
    if (cpu->clk_guard != nullptr)
        clk_overflow_add_callback(cpu->clk_guard, wd1770_clk_overflow_callback, wd);
}

// Stops every timed event and drops unread ID bytes. The attached image and the bindings to clock
// and drive survive a reset.
void wd1770_reset(drivecpu_state *cpu)
{
    wd1770_state *wd = wd1770_of(cpu);
    wd->command_clk = wd->motor_clk = wd->activity_clk = wd->seek_clk = 0;
    wd->head_track = WD1770_RESET_TRACK;
    wd->id_index = -1;
    wd->write_protect = 0;
    wd->wd_status = wd->wd_track = wd->wd_sector = wd->wd_data = 0;
}

void wd1770_store(drivecpu_state *cpu, uint16_t address, uint8_t value)
{
    wd1770_state *wd = wd1770_of(cpu);
    // Only the two low address bits count, so the registers repeat every four bytes: $6005 is the
    // track register, just like $6001.
    switch (address & 3) {
    case WD1770_COMMAND:
        wd->command_clk = wd1770_mark(wd);
        wd1770_run_command(wd, value);
        break;
    case WD1770_TRACK:
        wd->wd_track = value;
        break;
    case WD1770_SECTOR:
        wd->wd_sector = value;
        break;
    default:
        wd->wd_data = value;
        break;
    }
}

uint8_t wd1770_read(drivecpu_state *cpu, uint16_t address)
{
    wd1770_state *wd = wd1770_of(cpu);
    switch (address & 3) {
    case WD1770_STATUS:
        return wd1770_compose_status(wd);
    case WD1770_TRACK:
        return wd->wd_track;
    case WD1770_SECTOR:
        return wd->wd_sector;
    default:
        return wd1770_read_data(wd);
    }
}

// Changes nothing, so the status shown is the one stored last and can lag behind what a real read
// would compose at this moment.
uint8_t wd1770_peek(drivecpu_state *cpu, uint16_t address)
{
    const wd1770_state *wd = wd1770_of(cpu);
    switch (address & 3) {
    case WD1770_STATUS:
        return wd->wd_status;
    case WD1770_TRACK:
        return wd->wd_track;
    case WD1770_SECTOR:
        return wd->wd_sector;
    default:
        // Shows the byte the next data read will return, without using it up.
        return wd->id_index >= 0 ? wd->id_field[wd->id_index] : wd->wd_data;
    }
}

// Only the pointer is kept and nothing here frees it, so the image must stay valid until it is
// detached. A later attach simply replaces the pointer.
int wd1770_attach_image(disk_image_handle *image, unsigned int unit_number)
{
    wd1770_state *wd = wd1770_of_unit_number(unit_number);
    if (wd == nullptr || image == nullptr || image->type != DISK_IMAGE_TYPE_D81)
        return -1;
    wd1770_log = log_keep_name(wd1770_log, "WD1770");
    disk_image_log_attached(image, wd1770_log, static_cast<int>(unit_number), "D81");
    wd->image = image;
    return 0;
}

int wd1770_detach_image(disk_image_handle *image, unsigned int unit_number)
{
    wd1770_state *wd = wd1770_of_unit_number(unit_number);
    if (wd == nullptr || image == nullptr || image->type != DISK_IMAGE_TYPE_D81)
        return -1;
    // Another image going away leaves this unit's in place.
    if (wd->image != image)
        return 0;
    wd1770_log = log_keep_name(wd1770_log, "WD1770");
    disk_image_log_detached(image, wd1770_log, static_cast<int>(unit_number), "D81");
    wd->image = nullptr;
    return 0;
}

// All four marks have to move with the clock. One left behind would lie in the future, where
// wd1770_since answers 0, so its event would seem to have only just begun.
void wd1770_clk_overflow_callback(uint32_t amount, void *data)
{
    wd1770_state *wd = static_cast<wd1770_state *>(data);
    wd1770_lower(&wd->command_clk, amount);
    wd1770_lower(&wd->motor_clk, amount);
    wd1770_lower(&wd->activity_clk, amount);
    wd1770_lower(&wd->seek_clk, amount);
}

void wd1770_update_leds(void)
{
    for (wd1770_state &wd : wd1770_units) {
        if (wd.drive->type != DRIVE_TYPE_1581)
            continue;
        // An old mark is cleared, not just ignored, so the LED stays off until a new job sets one.
        // At exactly 1000000 cycles the LED is still lit.
        if (wd.activity_clk != 0 && wd1770_since(wd1770_clock(&wd), wd.activity_clk) > WD1770_ACTIVITY_CYCLES)
            wd.activity_clk = 0;
        wd.drive->led_status = wd.activity_clk != 0 ? 1 : 0;
    }
}
