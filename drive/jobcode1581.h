// jobcode1581.h - the 1581's disk jobs performed directly on its D81.
//
// The 1581 DOS hands its disk work to a job loop through a queue in drive
// RAM: nine slots, each a job code at $0002 + slot with its track and
// sector at $000B + 2 slot and $000C + 2 slot, and a 256-byte buffer at
// $0300 + 256 slot. Rather than emulating the WD1770 with MFM tracks under
// a head, the DOS's job loop is replaced (a BRK at $C0BE, trapped by the
// drive processor) by this module, which runs every pending job on the
// unit's D81 image and writes its result back into the slot: reading and
// writing sectors, buffering half a track at $0C00 for the DOS's track
// cache, the write-protect check, and the jobs that only move the head or
// switch the motor (they succeed at once).
// Results: 0 done, 2 the sector is not there (no D81, a read or write that
// failed), 8 write protected; a D81 error byte of a sector gives the
// result the DOS maps to the same error number (20-29 less 18).
// Not modelled: formatting (a job that would format succeeds without
// writing), partitions at the controller level (the DOS keeps them in its
// own blocks), disk-change detection.
// Reference: the 1581 user's guide (job codes, the job queue); the D81
// format notes.
#pragma once

#include <cstdint>

#include "core/log.h"

struct drivecpu_state;

extern log_id jobcode1581_log; // "JOBCODE1581"

// Job results as the DOS reads them back.
constexpr uint8_t JOB1581_OK = 0x00, JOB1581_NOT_FOUND = 0x02, JOB1581_WRITE_PROTECTED = 0x08;

constexpr int JOB1581_SLOTS = 9;
constexpr uint16_t JOB1581_CODES = 0x0002, JOB1581_TRACK_SECTOR = 0x000b,
                   JOB1581_BUFFERS = 0x0300, JOB1581_TRACK_BUFFER = 0x0c00,
                   JOB1581_TRACK_SLOT = 0x009f;
constexpr int JOB1581_HALF_TRACK_SECTORS = 20;

// The family's chip set-up: the log, and both units' track buffers marked
// empty.
void jobcode1581_init(void);
// Runs every pending job of the unit's queue (the $C0BE trap).
void iec_family_run_1581_jobs(drivecpu_state *cpu);
// Fills the track buffer with the half of the track that holds the sector,
// starting at it (unless it holds that half from that sector already), and
// stores the sector's place in the buffer for the job; a job result.
int jobcode1581_buffer_track(drivecpu_state *cpu, int track, int sector, int job);
