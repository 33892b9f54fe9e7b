// rotation.h - the GCR disk of a 1541-family unit turning under the head.
//
// The rotation is not clocked by alarms: it is computed on demand from the
// drive clock. Whenever the mechanism VIA reads the data port, the SYNC bit
// or the ports, whenever the processor executes an instruction that looks
// at the overflow flag, and before anything changes the head, the clock or
// the mode, the bits that passed under the head since the last update are
// counted at the bit rate of the selected speed zone; whole bytes move the
// head, and in read mode the byte under the head is latched, in write mode
// the drive's write byte is laid down. Each completed byte outside a SYNC
// mark raises byte-ready. Callers update only while the unit's
// mechanism_bits is DRIVE_MECH_TURNING.
#pragma once

#include <cstdint>

#include "drive/drive.h"

struct rotation_speed_entry {
    uint32_t whole; // bits that pass in i drive cycles
    uint32_t frac;  // 16-bit fraction of a bit
};

constexpr int ROTATION_ZONES = 4, ROTATION_TABLE_SIZE = 4096;

// The bits that pass in 0 to 4095 drive cycles, a row per zone, for a
// 1 MHz and for a 2 MHz drive clock: fixed numbers, made at build time and
// shared by the units.
struct rotation_table_set {
    rotation_speed_entry tables[2][ROTATION_ZONES * ROTATION_TABLE_SIZE];
};
extern const rotation_table_set rotation_speed_table_set;

struct disk_rotation {
    const rotation_speed_entry *zone_table; // row of the selected zone
    const rotation_speed_entry *speed_tables = rotation_speed_table_set.tables[0]; // of the clock
    uint32_t bit_accum;
    uint32_t frac_accum;
    uint32_t bits_into_byte; // bits of the next byte already under the head
    int finish_byte;         // the head mode changed: finish the byte in the old mode
    int last_head_mode;      // nonzero read, 0 write
    uint32_t ref_clk;        // drive clock up to which the rotation is computed
};

extern disk_rotation drive_rotations[DRIVE_UNITS];

void rotation_init(int unit);
// The unit's tables follow its clock (the zone stays selected).
void rotation_build_speed_tables(int two_mhz, int unit);
void rotation_rebuild_speed_tables(int two_mhz, int unit); // keeps the accumulators
void rotation_set_zone(int zone, int unit);
void rotation_rotate_disk(drive_unit *drive);
uint8_t rotation_sync_found(drive_unit *drive); // 0 on a SYNC mark, else 0x80
void rotation_head_mode_changed(int unit);
void rotation_read_catch_up(drive_unit *drive);
void rotation_rebase_clock(uint32_t amount, int unit);
// Both units: zone offsets (zone x 4096) out, rotation_saved filled.
void rotation_save_state(uint32_t zone_offsets[DRIVE_UNITS]);
// The reverse; -1 (and nothing restored for that unit) for a zone offset
// that is not 0, 4096, 8192 or 12288.
int rotation_restore_state(const uint32_t zone_offsets[DRIVE_UNITS]);
