// jobcode1581.cpp - the 1581 job queue run on the D81 image.

#include "drive/jobcode1581.h"

#include "drive/drivecpu.h"
#include "drive/wd1770.h"
#include "media/diskimage.h"

log_id jobcode1581_log = LOG_DEFAULT;

namespace {

constexpr int SECTOR_SIZE = 256;
constexpr int D81_TRACKS = 80;

enum job1581_code : uint8_t {
    JOB_READ = 0x80, JOB_MOTOR_OFF = 0x82, JOB_WRITE = 0x90, JOB_WRITE_NOP = 0x92,
    JOB_SEEK_HEADER = 0xa2, JOB_BUFFER_TRACK = 0xaa, JOB_SEEK = 0xb0, JOB_WRITE_PROTECT = 0xb6,
    JOB_EXECUTE = 0xc0,
};
constexpr uint8_t JOB_PENDING = 0x80;

// The half track held at $0C00 for each unit.
struct track_buffer {
    bool valid;
    int track;
    int first_sector;
};

track_buffer track_buffers[DRIVE_UNITS];

// The log is opened by the family's chip set-up; a unit run without it
// still reports its failures.
log_id job_log(void)
{
    jobcode1581_log = log_keep_name(jobcode1581_log, "JOBCODE1581");
    return jobcode1581_log;
}

// Through the unit's page tables, as the drive processor itself reaches
// its RAM (watchpoints included).
uint8_t job_read(drivecpu_state *cpu, uint16_t address)
{
    return cpu->read_table[address >> 8](cpu, address);
}

void job_write(drivecpu_state *cpu, uint16_t address, uint8_t value)
{
    cpu->store_table[address >> 8](cpu, address, value);
}

void job_store_sector(drivecpu_state *cpu, uint16_t address, const uint8_t *data)
{
    for (int i = 0; i < SECTOR_SIZE; i++)
        job_write(cpu, static_cast<uint16_t>(address + i), data[i]);
}

uint16_t job_buffer(int slot)
{
    return static_cast<uint16_t>(JOB1581_BUFFERS + SECTOR_SIZE * slot);
}

// A D81's error byte names a DOS error (20-29); the DOS forms it from the
// job result plus 18. Anything else that fails is a sector not found.
uint8_t job_result_of(int image_result)
{
    if (image_result == 0)
        return JOB1581_OK;
    if (image_result >= 20 && image_result <= 29)
        return static_cast<uint8_t>(image_result - 18);
    return JOB1581_NOT_FOUND;
}

void job_mark_activity(drivecpu_state *cpu)
{
    uint32_t clock = *cpu->clock_ptr;
    wd1770_of(cpu)->activity_clk = clock != 0 ? clock : 1;
}

// A sector that does not read leaves the job's buffer as it was and
// reports the failure: a stale buffer must not pass for the sector.
uint8_t job_read_sector(drivecpu_state *cpu, disk_image_handle *image, int slot, int track,
                        int sector)
{
    uint8_t data[SECTOR_SIZE];
    int rc = disk_image_get_sector(image, data, track, sector);
    if (rc != 0) {
        log_write_error(job_log(), "Cannot read T:%d S:%d from disk image.", track, sector);
        return job_result_of(rc);
    }
    job_store_sector(cpu, job_buffer(slot), data);
    return JOB1581_OK;
}

uint8_t job_write_sector(drivecpu_state *cpu, disk_image_handle *image, int slot, int track,
                         int sector)
{
    // The image layer refuses it too, but the DOS must hear "write
    // protected", not "not found".
    if (image->read_only)
        return JOB1581_WRITE_PROTECTED;
    uint8_t data[SECTOR_SIZE];
    for (int i = 0; i < SECTOR_SIZE; i++)
        data[i] = job_read(cpu, static_cast<uint16_t>(job_buffer(slot) + i));
    if (disk_image_put_sector(image, data, track, sector) < 0) {
        log_write_error(job_log(), "Could not update T:%d S:%d on disk image.", track,
                        sector);
        return JOB1581_NOT_FOUND;
    }
    return JOB1581_OK;
}

uint8_t job_run(drivecpu_state *cpu, disk_image_handle *image, int slot, uint8_t code, int track,
                int sector)
{
    switch (code) {
    case JOB_READ:
        job_mark_activity(cpu);
        return job_read_sector(cpu, image, slot, track, sector);
    case JOB_MOTOR_OFF:
        wd1770_of(cpu)->activity_clk = 0;
        return JOB1581_OK;
    case JOB_WRITE:
        job_mark_activity(cpu);
        return job_write_sector(cpu, image, slot, track, sector);
    case JOB_BUFFER_TRACK:
        job_mark_activity(cpu);
        return static_cast<uint8_t>(jobcode1581_buffer_track(cpu, track, sector, slot));
    case JOB_WRITE_PROTECT:
        return image->read_only ? JOB1581_WRITE_PROTECTED : JOB1581_OK;
    case JOB_SEEK_HEADER:
    case JOB_SEEK:
    case JOB_EXECUTE:
        job_mark_activity(cpu);
        return JOB1581_OK;
    default:
        return JOB1581_OK;
    }
}

drive_unit *job_drive(drivecpu_state *cpu)
{
    return cpu->drive != nullptr ? cpu->drive : &drive_units[cpu->unit_index & 1];
}

bool job_upper_half(int sector)
{
    return sector >= JOB1581_HALF_TRACK_SECTORS;
}

} // namespace

void jobcode1581_init(void)
{
    jobcode1581_log = log_keep_name(jobcode1581_log, "JOBCODE1581");
    for (track_buffer &b : track_buffers)
        b.valid = false;
}

void iec_family_run_1581_jobs(drivecpu_state *cpu)
{
    disk_image_handle *image = wd1770_of(cpu)->image;
    for (int slot = 0; slot < JOB1581_SLOTS; slot++) {
        uint16_t code_address = static_cast<uint16_t>(JOB1581_CODES + slot);
        uint8_t code = job_read(cpu, code_address);
        if (!(code & JOB_PENDING))
            continue;
        int track = job_read(cpu, static_cast<uint16_t>(JOB1581_TRACK_SECTOR + 2 * slot));
        int sector = job_read(cpu, static_cast<uint16_t>(JOB1581_TRACK_SECTOR + 2 * slot + 1));
        uint8_t result = JOB1581_NOT_FOUND;
        if (image != nullptr && image->type == DISK_IMAGE_TYPE_D81) {
            // The head follows the job; a track the disk has not leaves
            // it where it is.
            if (track >= 1 && track <= D81_TRACKS)
                job_drive(cpu)->half_track = 2 * track;
            result = job_run(cpu, image, slot, code, track, sector);
        }
        job_write(cpu, code_address, result);
    }
}

int jobcode1581_buffer_track(drivecpu_state *cpu, int track, int sector, int job)
{
    track_buffer &buffer = track_buffers[cpu->unit_index & 1];
    disk_image_handle *image = wd1770_of(cpu)->image;
    if (buffer.valid && job_upper_half(buffer.first_sector) != job_upper_half(sector))
        buffer.valid = false;
    int base = job_upper_half(sector) ? JOB1581_HALF_TRACK_SECTORS : 0;
    if (!buffer.valid || buffer.track != track) {
        // Half refilled is no buffer at all.
        buffer.valid = false;
        for (int k = 0; k < JOB1581_HALF_TRACK_SECTORS; k++) {
            int s = base + (sector + k) % JOB1581_HALF_TRACK_SECTORS;
            uint8_t data[SECTOR_SIZE];
            int rc = image != nullptr ? disk_image_get_sector(image, data, track, s) : -1;
            if (rc != 0) {
                log_write_error(job_log(), "Cannot read T:%d S:%d from disk image.", track,
                                s);
                return job_result_of(rc);
            }
            job_store_sector(cpu, static_cast<uint16_t>(JOB1581_TRACK_BUFFER + SECTOR_SIZE * k),
                             data);
        }
        buffer = {true, track, sector};
    }
    int place = (sector - buffer.first_sector + 40) % JOB1581_HALF_TRACK_SECTORS;
    job_write(cpu, static_cast<uint16_t>(JOB1581_TRACK_SLOT + job), static_cast<uint8_t>(place));
    return JOB1581_OK;
}
