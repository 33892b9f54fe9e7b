// wd1770.h - Western Digital WD1770 floppy disk controller of the 1571
// (at $2000) and the 1581 (at $6000), at register level.
//
// Models: the four registers (status on read and command on write, track,
// sector, data); the type I commands moving the head between tracks 0 and
// 79 and the track register with it; the motor-on and spin-up bits of the
// commands that switch the motor on; the busy bit for 100 cycles after each
// command; seek complete 5000 cycles after a seek; write protect from the
// attached image; a read-address command returning a fixed ID field through
// the data register; force interrupt clearing the status. The status is
// composed when it is read, from the clocks the commands left behind, so
// the controller costs nothing while the drive processor runs.
// Not modelled: data transfer (no sector passes through the data register:
// the 1581's disk work is done on its D81 by the job-code emulation,
// jobcode1581.h; the 1571 reads its GCR disks through VIA2, and its MFM
// formats are not emulated); DRQ and INTRQ as lines (no pin of theirs is
// wired to anything emulated); index pulses, CRC and the step rates. The record is not part of any
// snapshot: it holds no state the DOS keeps across a command.
// The record also carries what the 1581 needs beside the controller: its
// D81 image and the clock of its last job, from which the activity LED is
// lit (wd1770_update_leds, once a frame).
// Reference: WD1770/1772 floppy disk controller data sheet; the 1571 and
// 1581 user's guides.
#pragma once

#include <cstdint>

#include "core/log.h"
#include "drive/drive.h"

struct disk_image_handle;
struct drivecpu_state;

enum wd1770_register : uint8_t { WD1770_STATUS, WD1770_TRACK, WD1770_SECTOR, WD1770_DATA };
constexpr uint8_t WD1770_COMMAND = WD1770_STATUS; // the same register, written

// Status bits (as the type I commands define them; the 1571 and 1581 DOS
// read them that way).
constexpr uint8_t WD1770_ST_BUSY = 0x01, WD1770_ST_INDEX_DRQ = 0x02,
                  WD1770_ST_TRACK0_LOST = 0x04, WD1770_ST_CRC = 0x08,
                  WD1770_ST_RECORD_NOT_FOUND = 0x10, WD1770_ST_SPIN_UP = 0x20,
                  WD1770_ST_WRITE_PROTECT = 0x40, WD1770_ST_MOTOR_ON = 0x80;

// Command bits: with the motor flag set, a command switches the motor on;
// the update flag of step in and step out carries the head track into the
// track register.
constexpr uint8_t WD1770_CMD_MOTOR = 0x08, WD1770_CMD_UPDATE = 0x10;

constexpr int WD1770_ID_FIELD_SIZE = 512;
constexpr int WD1770_TRACKS = 80;
constexpr int WD1770_RESET_TRACK = 20;

// Cycles of the unit's clock.
constexpr uint32_t WD1770_BUSY_CYCLES = 100, WD1770_SPIN_UP_CYCLES = 50,
                   WD1770_SEEK_CYCLES = 5000, WD1770_ACTIVITY_CYCLES = 1000000;

struct wd1770_state {
    uint8_t wd_status; // as last composed by a status read
    uint8_t wd_track;
    uint8_t wd_sector;
    uint8_t wd_data;
    uint32_t command_clk;  // unit clock of the last command, 0 = none
    uint32_t motor_clk;    // unit clock the motor came on, 0 = spin-up reported
    int head_track;        // physical track under the head, 0-79
    uint8_t id_field[WD1770_ID_FIELD_SIZE];
    int id_index;          // next id_field byte a data read returns (downwards), -1 none
    int write_protect;     // status bit 6
    uint32_t activity_clk; // unit clock of the last 1581 job, 0 = idle
    uint32_t seek_clk;     // unit clock of the last seek, 0 = none
    disk_image_handle *image; // the unit's D81, or none
    int unit_index;
    uint32_t *clk_ptr;     // the unit's drive clock
    drive_unit *drive;
};

extern wd1770_state wd1770_units[DRIVE_UNITS];
extern log_id wd1770_log; // "WD1770", shared by both units

// The controller of a processor's unit.
wd1770_state *wd1770_of(drivecpu_state *cpu);

// Once per unit when the drive processors are prepared: the log, the
// unit's clock and the clock-rebase callback on the unit's guard.
void wd1770_init(drivecpu_state *cpu);
void wd1770_reset(drivecpu_state *cpu);

// Page functions for the memory map (address AND 3 selects the register):
// the 1571 maps them at $2000-$2FFF, the 1581 at $6000-$7FFF.
void wd1770_store(drivecpu_state *cpu, uint16_t address, uint8_t value);
uint8_t wd1770_read(drivecpu_state *cpu, uint16_t address);
// A look for the monitor: the registers without composing the status or
// stepping through the ID field.
uint8_t wd1770_peek(drivecpu_state *cpu, uint16_t address);

// A D81 for unit number 8 or 9; 0, or -1 for another unit or image type.
int wd1770_attach_image(disk_image_handle *image, unsigned int unit_number);
int wd1770_detach_image(disk_image_handle *image, unsigned int unit_number);

// Registered on each unit's clock guard; data is the controller record.
void wd1770_clk_overflow_callback(uint32_t amount, void *data);

// Once a frame: a 1581 whose last job lies more than a million cycles back
// is idle; its LED is on exactly while it is not.
void wd1770_update_leds(void);
