// rotation.cpp - the GCR ring under the head: bit counting per speed zone,
// byte latching and writing, byte-ready, SYNC detection and the blank reads
// after a disk change.
#include "drive/rotation.h"

#include <algorithm>
#include <bit>

disk_rotation drive_rotations[DRIVE_UNITS];

namespace {

// Bits per second under the head at a 1 MHz drive clock, by speed zone
// (300 rpm; a zone-3 track holds 7692 bytes, a zone-0 track 6250).
constexpr uint64_t rotation_bit_rates[ROTATION_ZONES] = {250000, 266667, 285714, 307692};
constexpr uint32_t ROTATION_CHUNK = ROTATION_TABLE_SIZE - 1;
constexpr uint32_t ROTATION_FRACTION_ONE = 0x10000;

// For this long after an attach the head sees only zero bytes; after an
// attach that came while a detach window ran, for the shorter time.
constexpr uint32_t ROTATION_ATTACH_BLANK = 1800000, ROTATION_ATTACH_DETACH_BLANK = 1200000;

// Ten one bits in a row make a SYNC mark.
constexpr int ROTATION_SYNC_BITS = 10;

uint32_t rotation_clock(int unit)
{
    const drive_unit *drive = &drive_units[unit];
    return drive->clock_ptr != nullptr ? *drive->clock_ptr : drive_clocks[unit];
}

// Entry i holds rate * i / clock bits as a whole count and a 16-bit
// fraction, both rounded down. Counted in integers (the product stays
// whole, the remainder is carried from entry to entry), which gives the
// same entries as exact division.
constexpr rotation_table_set rotation_make_tables(void)
{
    rotation_table_set set{};
    for (int two_mhz = 0; two_mhz < 2; two_mhz++) {
        const uint64_t cycles_per_second = two_mhz ? 2000000 : 1000000;
        for (int zone = 0; zone < ROTATION_ZONES; zone++) {
            rotation_speed_entry *row = set.tables[two_mhz] + zone * ROTATION_TABLE_SIZE;
            uint32_t whole = 0;
            uint64_t remainder = 0;
            for (int i = 0; i < ROTATION_TABLE_SIZE; i++) {
                row[i].whole = whole;
                row[i].frac = static_cast<uint32_t>(remainder * ROTATION_FRACTION_ONE / cycles_per_second);
                remainder += rotation_bit_rates[zone];
                while (remainder >= cycles_per_second) {
                    remainder -= cycles_per_second;
                    whole++;
                }
            }
        }
    }
    return set;
}

// The selected row moves with the tables to the same zone of the other set.
void rotation_select_tables(int two_mhz, disk_rotation *rotation)
{
    const rotation_speed_entry *tables = rotation_speed_table_set.tables[two_mhz ? 1 : 0];
    rotation->zone_table =
        rotation->zone_table != nullptr ? tables + (rotation->zone_table - rotation->speed_tables) : tables;
    rotation->speed_tables = tables;
}

// Head positions wrap around the ring; a track of no length has none.
inline unsigned rotation_advance(unsigned offset, unsigned bytes, unsigned size)
{
    return size != 0 ? (offset + bytes) % size : 0;
}

inline void rotation_latch(drive_unit *drive)
{
    drive->gcr_read_byte =
        drive->gcr_track_size != 0 ? drive->gcr_track_data[drive->gcr_head_offset] : 0;
}

inline void rotation_write_byte(drive_unit *drive)
{
    if (drive->gcr_track_size == 0)
        return;
    drive->gcr_track_data[drive->gcr_head_offset] = drive->gcr_write_byte;
    drive->gcr_head_offset = rotation_advance(drive->gcr_head_offset, 1, drive->gcr_track_size);
}

// The byte in progress when the head mode changed is finished in the old mode.
void rotation_finish_byte(drive_unit *drive, disk_rotation *rotation)
{
    if (rotation->last_head_mode) {
        drive->gcr_head_offset = rotation_advance(drive->gcr_head_offset, 1, drive->gcr_track_size);
        rotation->bit_accum -= 8;
        rotation_latch(drive);
    } else {
        drive->gcr_dirty = 1;
        rotation_write_byte(drive);
        rotation->bit_accum -= 8;
    }
    rotation->finish_byte = 0;
    rotation->last_head_mode = drive->head_mode;
}

} // namespace

constexpr rotation_table_set rotation_speed_table_set = rotation_make_tables();

void rotation_init(int unit)
{
    disk_rotation *rotation = &drive_rotations[unit];
    rotation->zone_table = rotation->speed_tables;
    rotation->bit_accum = 0;
    rotation->frac_accum = 0;
    rotation->bits_into_byte = 0;
    rotation->finish_byte = 0;
    rotation->last_head_mode = 1;
    rotation->ref_clk = rotation_clock(unit);
}

void rotation_build_speed_tables(int two_mhz, int unit)
{
    disk_rotation *rotation = &drive_rotations[unit];
    rotation_select_tables(two_mhz, rotation);
    rotation->bit_accum = 0;
    rotation->frac_accum = 0;
}

void rotation_rebuild_speed_tables(int two_mhz, int unit)
{
    rotation_select_tables(two_mhz, &drive_rotations[unit]);
}

void rotation_set_zone(int zone, int unit)
{
    drive_rotations[unit].zone_table =
        drive_rotations[unit].speed_tables + (zone & (ROTATION_ZONES - 1)) * ROTATION_TABLE_SIZE;
}

void rotation_rotate_disk(drive_unit *drive)
{
    disk_rotation *rotation = &drive_rotations[drive->unit_index];
    const uint32_t now = *drive->clock_ptr;
    uint32_t cycles = now - rotation->ref_clk;
    uint32_t sum = 0, frac = rotation->frac_accum;
    while (cycles > 0) {
        uint32_t step = cycles <= ROTATION_CHUNK ? cycles : ROTATION_CHUNK;
        cycles -= step;
        const rotation_speed_entry &entry = rotation->zone_table[step];
        sum += entry.whole;
        frac += entry.frac;
        if (frac > 0xffff) {
            frac -= ROTATION_FRACTION_ONE;
            sum++;
        }
    }
    uint32_t bits = rotation->bit_accum + sum;
    rotation->bits_into_byte = bits;
    // Less than a byte: nothing is committed, so the same interval is
    // counted again, longer, next time (no rounding drift between callers
    // that update often and callers that update rarely).
    if (bits < 8)
        return;
    rotation->bit_accum = bits;
    rotation->frac_accum = frac;
    rotation->ref_clk = now;

    if (rotation->finish_byte)
        rotation_finish_byte(drive, rotation);

    if (rotation->last_head_mode) {
        drive->gcr_head_offset =
            rotation_advance(drive->gcr_head_offset, rotation->bit_accum / 8, drive->gcr_track_size);
        rotation->bit_accum &= 7;
        rotation_latch(drive);
    } else {
        drive->gcr_dirty = 1;
        while (rotation->bit_accum > 7) {
            rotation_write_byte(drive);
            rotation->bit_accum -= 8;
        }
    }
    rotation->bits_into_byte = rotation->bit_accum;
    if (rotation_sync_found(drive)) {
        drive->byte_ready_level = 1;
        drive->byte_ready_edge = 1;
    }
}

uint8_t rotation_sync_found(drive_unit *drive)
{
    const disk_rotation *rotation = &drive_rotations[drive->unit_index];
    const unsigned size = drive->gcr_track_size;
    if (rotation->last_head_mode == 0 || drive->attach_clk != 0 || size == 0)
        return 0x80;
    const uint8_t *ring = drive->gcr_track_data;
    const unsigned offset = drive->gcr_head_offset;
    const uint8_t cur = ring[offset];
    const uint8_t prev = ring[offset != 0 ? offset - 1 : size - 1];
    int ones = std::countr_one(prev) + std::countl_one(cur);
    if (ones >= ROTATION_SYNC_BITS)
        return 0;
    if (cur != 0xff)
        ones = std::countr_one(cur);
    const uint8_t next = ring[offset + 1 < size ? offset + 1 : 0];
    // Of the next byte only the bits that already passed the head count.
    const uint32_t passed = std::min<uint32_t>(std::countl_one(next), rotation->bits_into_byte);
    return ones + static_cast<int>(passed) >= ROTATION_SYNC_BITS ? 0 : 0x80;
}

void rotation_head_mode_changed(int unit)
{
    drive_rotations[unit].finish_byte = 1;
}

void rotation_read_catch_up(drive_unit *drive)
{
    const uint32_t now = *drive->clock_ptr;
    if (drive->attach_clk != 0) {
        if (now - drive->attach_clk >= ROTATION_ATTACH_BLANK)
            drive->attach_clk = 0;
        else
            drive->gcr_read_byte = 0;
        return;
    }
    if (drive->attach_detach_clk != 0) {
        if (now - drive->attach_detach_clk >= ROTATION_ATTACH_DETACH_BLANK)
            drive->attach_detach_clk = 0;
        else
            drive->gcr_read_byte = 0;
        return;
    }
    if (drive->mechanism_bits == DRIVE_MECH_TURNING)
        rotation_rotate_disk(drive);
}

void rotation_rebase_clock(uint32_t amount, int unit)
{
    drive_rotations[unit].ref_clk -= amount;
}

void rotation_save_state(uint32_t zone_offsets[DRIVE_UNITS])
{
    for (int unit = 0; unit < DRIVE_UNITS; unit++) {
        const disk_rotation *rotation = &drive_rotations[unit];
        zone_offsets[unit] = rotation->zone_table != nullptr
                                 ? static_cast<uint32_t>(rotation->zone_table - rotation->speed_tables)
                                 : 0;
        uint32_t *saved = drive_units[unit].rotation_saved;
        saved[0] = rotation->bit_accum;
        saved[1] = rotation->frac_accum;
        saved[2] = static_cast<uint32_t>(rotation->finish_byte);
        saved[3] = static_cast<uint32_t>(rotation->last_head_mode);
        saved[4] = rotation->ref_clk;
    }
}

int rotation_restore_state(const uint32_t zone_offsets[DRIVE_UNITS])
{
    int result = 0;
    for (int unit = 0; unit < DRIVE_UNITS; unit++) {
        const uint32_t offset = zone_offsets[unit];
        // The offset becomes a pointer into the tables: only a row start will do.
        if (offset % ROTATION_TABLE_SIZE != 0 || offset / ROTATION_TABLE_SIZE >= ROTATION_ZONES) {
            result = -1;
            continue;
        }
        disk_rotation *rotation = &drive_rotations[unit];
        const uint32_t *saved = drive_units[unit].rotation_saved;
        rotation->zone_table = rotation->speed_tables + offset;
        // Between updates less than a byte and less than a whole bit are
        // pending; larger stored values are cut to that, so that a damaged
        // file cannot make one update write millions of bytes.
        rotation->bit_accum = saved[0] & 7;
        rotation->frac_accum = saved[1] & 0xffff;
        rotation->finish_byte = saved[2] != 0;
        rotation->last_head_mode = saved[3] != 0;
        rotation->ref_clk = saved[4];
        rotation->bits_into_byte = rotation->bit_accum;
    }
    return result;
}
