// fdc.h - the floppy controller of the dual drives (2040, 3040, 4040,
// 8050, 8250) and the 1001, at the level of its jobs.
//
// In these drives a second processor runs the disk mechanism and takes
// jobs from the main DOS through the shared RAM. That processor is not
// emulated: this controller runs on an alarm of the unit's drive
// processor, answers the DOS's start-up handshake in the shared RAM and
// carries out the read, write, verify, seek, bump, execute and format jobs
// straight on the attached disk images. Drive 0 of a unit is its own
// image; on a dual drive (always unit 8) drive 1 is unit 9's image.
// Not modelled: GCR encoding, head timing and rotation (a job is done at
// the next pass of the controller), drive 1 of a 1001.
// Reference: Commodore 4040 and 8050 service manuals; "Inside Commodore
// DOS" (the job queue and its codes).
#pragma once

#include <cstdint>

#include "core/log.h"

struct alarm;
struct disk_image_handle;
struct drivecpu_state;
struct snapshot_file;

// Job results written back into the job code.
constexpr uint8_t FDC_OK = 1, FDC_NO_DISK = 3, FDC_FORMAT_FAILED = 5, FDC_VERIFY_ERROR = 7,
                  FDC_WRITE_PROTECTED = 8, FDC_ID_MISMATCH = 11, FDC_FAILURE = 15;
// Offsets into the shared RAM.
constexpr int FDC_HANDSHAKE = 0, FDC_JOB_CODES = 3, FDC_JOBS = 15, FDC_JOB_HEADERS = 33,
              FDC_DISK_CHANGE_0 = 166, FDC_DISK_CHANGE_1 = 167;

enum fdc_state_number : int { FDC_OFF, FDC_START, FDC_HANDSHAKE_1, FDC_HANDSHAKE_2, FDC_RUNNING };

struct fdc_state {
    int state; // fdc_state_number
    struct alarm *alarm;
    uint32_t alarm_clk;
    uint8_t *shared_ram;  // what the DOS sees at $1000
    const uint8_t *rom;   // the unit's ROM area from $C000
    int drive_type;       // while the controller runs, else 0
    int last_track;
    int last_sector;
    int disk_changes;     // +2 at every attach and detach
    disk_image_handle *image;
    disk_image_handle *wanted_image; // attached again after a reset
};

extern fdc_state fdc_units[2];
extern log_id fdc_log;

void fdc_init_unit(drivecpu_state *cpu);
void fdc_reset_unit(int unit, int type);
// Unit numbers 8 and 9; 0, or -1 when the image is not this controller's.
int fdc_attach_image(disk_image_handle *image, unsigned unit);
int fdc_detach_image(disk_image_handle *image, unsigned unit);
int fdc_write_module(snapshot_file *snapshot, int unit);
int fdc_read_module(snapshot_file *snapshot, int unit);
// The controller's alarm (unit index).
void fdc_alarm_run(int unit, int32_t late);
