// fdc.cpp - the job-level floppy controller of the IEEE-488 dual drives
// and the 1001 (see fdc.h).

#include "drive/fdc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/snapshot.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "media/attach.h"
#include "media/diskimage.h"

// Carries out the disk jobs a drive's DOS posts in shared RAM, working on whole sectors of the
// attached image instead of on a bit stream. Each unit's alarm drives a small state machine:
// fdc_alarm_run goes through the start-up handshake with the DOS, then makes a job pass at a fixed
// interval, and fdc_execute turns each posted code into a result byte in the same slot.
// fdc_init_unit must come first, since it sets the RAM and ROM pointers that the rest uses;
// fdc_reset_unit then starts or stops the machine. On a dual drive, unit 0 runs the jobs for both
// drives and index 1 holds the second drive's image.
fdc_state fdc_units[2];
log_id fdc_log = LOG_SILENT;

namespace {

// Intervals in drive clock cycles: from reset to the first step, between handshake polls, after
// the handshake completes, and between job passes.
constexpr int FDC_START_DELAY = 20, FDC_POLL = 2000, FDC_SETTLE = 10000, FDC_JOB_PASS = 30000;
// Bit 7 marks a posted job and bit 0 selects the drive, so 0x91 is a write on drive 1; these
// constants are compared after bit 0 is masked off.
constexpr uint8_t JOB_READ = 0x80, JOB_WRITE = 0x90, JOB_VERIFY = 0xa0, JOB_SEEK = 0xb0,
                  JOB_BUMP = 0xc0, JOB_EXECUTE = 0xd0, JOB_FORMAT = 0xe0, JOB_F0 = 0xf0;
constexpr int SHARED_CLEARED_1 = 161, SHARED_CLEARED_2 = 162;
constexpr uint8_t FDC_MODULE_MAJOR = 0, FDC_MODULE_MINOR = 1;
// The shared RAM page at $5000 (RAM bytes $1100-$11FF) lies beyond what
// the processor's module carries: it goes with the controller (from 0.1).
constexpr unsigned FDC_HIGH_RAM = 0x1100, FDC_HIGH_RAM_SIZE = 0x100;
// Highest track whose half-track the unit shows (the drive's GCR range).
constexpr int FDC_HEAD_TRACK_MAX = 42;

bool fdc_type_is_big(int type)
{
    return type == DRIVE_TYPE_1001 || type == DRIVE_TYPE_8050 || type == DRIVE_TYPE_8250;
}

// For other types fdc_reset_unit leaves the controller off.
bool fdc_type_runs(int type)
{
    return fdc_type_is_big(type) || drive_type_is_dual(type);
}

drivecpu_state *fdc_cpu(int unit)
{
    return &drivecpu_units[unit];
}

uint32_t fdc_clock(int unit)
{
    return *fdc_cpu(unit)->clock_ptr;
}

// The due time is also kept in alarm_clk because the snapshot writer needs it, and it is recorded
// even when no alarm was created.
void fdc_set_alarm(int unit, uint32_t clock)
{
    fdc_state &fdc = fdc_units[unit];
    fdc.alarm_clk = clock;
    if (fdc.alarm != nullptr)
        alarm_set(fdc.alarm, clock);
}

void fdc_unset_alarm(int unit)
{
    fdc_state &fdc = fdc_units[unit];
    fdc.alarm_clk = 0;
    if (fdc.alarm != nullptr)
        alarm_unset(fdc.alarm);
}

void fdc_alarm_unit8(int32_t late) { fdc_alarm_run(0, late); }
void fdc_alarm_unit9(int32_t late) { fdc_alarm_run(1, late); }

// When the drive clock is wound back, the recorded due time must go back by the same amount, or
// the distance saved in a snapshot would be wrong. It stops at 0 rather than wrapping. The data
// pointer is the unit index itself, as registered in fdc_init_unit.
void fdc_clk_overflow(uint32_t amount, void *data)
{
    fdc_state &fdc = fdc_units[reinterpret_cast<intptr_t>(data)];
    if (fdc.state != FDC_OFF)
        fdc.alarm_clk = fdc.alarm_clk > amount ? fdc.alarm_clk - amount : 0;
}

// A null result marks an image kind the controller does not handle; attach and detach both refuse
// on it.
const char *fdc_image_type_text(int type)
{
    switch (type) {
    case DISK_IMAGE_TYPE_D80: return "D80";
    case DISK_IMAGE_TYPE_D82: return "D82";
    case DISK_IMAGE_TYPE_ZDI: return "ZDI";
    case DISK_IMAGE_TYPE_G64: return "G64";
    case DISK_IMAGE_TYPE_D64: return "D64";
    case DISK_IMAGE_TYPE_D67: return "D67";
    default: return nullptr;
    }
}

// Whether a drive of the type takes images of that kind.
bool fdc_image_fits(int drive_type, int image_type)
{
    // Type 0 is what a reset stores for a unit the controller does not run, so no image fits it.
    if (drive_type == 0)
        return false;
    if (fdc_type_is_big(drive_type))
        return image_type == DISK_IMAGE_TYPE_D80 || image_type == DISK_IMAGE_TYPE_D82;
    return image_type == DISK_IMAGE_TYPE_ZDI || image_type == DISK_IMAGE_TYPE_G64 ||
           image_type == DISK_IMAGE_TYPE_D64 || image_type == DISK_IMAGE_TYPE_D67;
}

// The record whose drive type decides for an image on the unit index.
int fdc_deciding_unit(int unit)
{
    // With a dual drive as unit 0, index 1 is its second drive, so unit 0's type decides for both.
    return drive_type_is_dual(fdc_units[0].drive_type) ? 0 : unit;
}

// ---- jobs ------------------------------------------------------------------

struct fdc_job {
    int unit;       // the unit whose DOS posted it
    int drive_unit; // the unit whose image it works on
    uint8_t *header; // disk ID low, high, track, sector
    uint8_t *buffer; // 256 bytes
};

bool fdc_id_matches(const fdc_job &job)
{
    uint8_t id[2];
    // Image functions count units from 8. An image whose ID cannot be had is treated as a
    // mismatch.
    if (attach_unit_get_disk_id(job.drive_unit + 8, id) < 0)
        return false;
    return job.header[0] == id[0] && job.header[1] == id[1];
}

int fdc_read_sector(const fdc_job &job, uint8_t *into)
{
    int track = job.header[2], sector = job.header[3];
    // Any error is a failure: a buffer read with an error-byte code or out
    // of the image's range holds nothing the DOS may take.
    if (disk_image_get_sector(fdc_units[job.drive_unit].image, into, track, sector) != 0) {
        log_write_error(drive_units[job.drive_unit].log, "Cannot read T:%d S:%d from disk image.",
                        track, sector);
        return -1;
    }
    return 0;
}

// Sectors on a track when formatting, 0 past the disk.
int fdc_format_sectors(int type, const uint8_t *shared, int track)
{
    // The 2040's zones are fixed here: track 17 has 21 sectors and track 18 has 20. The 3040 and
    // 4040 use the same track limits but take the counts from shared RAM.
    if (type == DRIVE_TYPE_2040) {
        if (track <= 17) return 21;
        if (track <= 24) return 20;
        if (track <= 30) return 18;
        return 17;
    }
    if (type == DRIVE_TYPE_3040 || type == DRIVE_TYPE_4040) {
        if (track <= 17) return shared[0x9c];
        if (track <= 24) return shared[0x9b];
        if (track <= 30) return shared[0x9a];
        return shared[0x99];
    }
    // The larger drives keep four zone limits for tracks up to 77 and four more for the tracks
    // above. The limits are exclusive and searched from zone 3 down: if the byte at 0xb3 were 40,
    // track 39 would take its count from 0x9c, while track 40 would go on to the limit at 0xb2.
    int limits = track <= 77 ? 0xb0 : 0xb4;
    for (int zone = 3; zone >= 0; zone--)
        if (track < shared[limits + zone])
            return shared[0x99 + zone];
    return 0;
}

uint8_t fdc_format(const fdc_job &job, int type)
{
    fdc_state &fdc = fdc_units[job.unit];
    // This is the first job's buffer, whichever job slot asked for the format. The code there is
    // compared with the ROM, whose pointer stands for $C000, hence the subtractions below.
    const uint8_t *code = fdc.shared_ram + 256;
    int tracks;
    bool own_code;
    if (type == DRIVE_TYPE_2040) {
        own_code = memcmp(code, fdc.rom + (0xe040 - 0xc000), 512) == 0;
        tracks = 35;
    } else if (type == DRIVE_TYPE_3040 || type == DRIVE_TYPE_4040) {
        own_code = memcmp(code, fdc.rom + (0xd000 - 0xc000), 512) == 0;
        tracks = 35;
    } else if (fdc_type_is_big(type)) {
        own_code = memcmp(code, fdc.rom, 768) == 0;
        // The byte at 0xac is the one the handshake sets at offset 172: 1 for the 8050, which
        // gives 77 tracks, and 2 for the other large types, which gives 154.
        tracks = fdc.shared_ram[0xac] >= 2 ? 154 : 77;
    } else {
        return FDC_FAILURE;
    }
    // Code other than the ROM's format routine is answered as done without touching the image.
    if (!own_code)
        return FDC_OK;
    // The image cannot be null here, because fdc_execute has already answered a format without a
    // disk.
    disk_image_handle *image = fdc_units[job.drive_unit].image;
    if (image->read_only)
        return FDC_WRITE_PROTECTED;
    static const uint8_t zeros[256] = {};
    uint8_t result = FDC_OK;
    // A failed sector does not end its own track, whose remaining sectors are still tried, but no
    // further track is begun.
    for (int track = 1; track <= tracks && result == FDC_OK; track++) {
        int sectors = fdc_format_sectors(type, fdc.shared_ram, track);
        for (int sector = 0; sector < sectors; sector++) {
            if (disk_image_put_sector(image, zeros, track, sector) != 0) {
                log_write_error(drive_units[job.drive_unit].log,
                                "Could not update T:%d S:%d on disk image.", track, sector);
                result = FDC_FORMAT_FAILED;
            }
        }
    }
    attach_unit_set_disk_id(job.drive_unit + 8, job.header);
    return result;
}

uint8_t fdc_execute(int unit, int index, int drive, uint8_t command)
{
    fdc_state &fdc = fdc_units[unit];
    int type = fdc.drive_type;
    // Headers lie 8 bytes apart and buffers 256, the first buffer one page into shared RAM. Job 3
    // thus has its header at offset 24 from the first and its buffer at offset 0x400, which the
    // processor sees at $2000.
    fdc_job job = {unit, unit, fdc.shared_ram + FDC_JOB_HEADERS + 8 * index,
                   fdc.shared_ram + 256 * (index + 1)};
    // The large types work only on their own unit's image, so drive 1 has no disk. On the others
    // the drive bit picks the image, while header and buffer stay in the posting unit's RAM.
    if (fdc_type_is_big(type)) {
        if (drive == 1)
            return FDC_NO_DISK;
    } else {
        job.drive_unit = drive;
    }
    fdc_state &target = fdc_units[job.drive_unit];
    // An execute job only looks at code in the buffer and so needs no disk.
    if (target.image == nullptr && command != JOB_EXECUTE)
        return FDC_NO_DISK;
    uint8_t *h = job.header;
    int track = h[2];
    uint8_t result = FDC_FAILURE;
    uint8_t sector[256];
    switch (command) {
    case JOB_READ:
        if (!fdc_id_matches(job))
            return FDC_ID_MISMATCH;
        // The sector goes through a local copy, so a failed read leaves the DOS's buffer as it
        // was.
        if (fdc_read_sector(job, sector) < 0)
            return FDC_FAILURE;
        memcpy(job.buffer, sector, 256);
        result = FDC_OK;
        break;
    case JOB_WRITE:
        if (!fdc_id_matches(job))
            return FDC_ID_MISMATCH;
        if (target.image->read_only)
            return FDC_WRITE_PROTECTED;
        if (disk_image_put_sector(target.image, job.buffer, h[2], h[3]) != 0) {
            log_write_error(drive_units[job.drive_unit].log,
                            "Could not update T:%d S:%d on disk image.", h[2], h[3]);
            return FDC_FAILURE;
        }
        result = FDC_OK;
        break;
    case JOB_VERIFY:
        if (!fdc_id_matches(job))
            return FDC_ID_MISMATCH;
        if (fdc_read_sector(job, sector) < 0)
            return FDC_FAILURE;
        result = memcmp(sector, job.buffer, 256) == 0 ? FDC_OK : FDC_VERIFY_ERROR;
        break;
    // A seek reports the disk's ID in the header for the DOS to use in later jobs, which compare
    // against it. If no ID can be had, zeros stand in and the job still succeeds.
    case JOB_SEEK: {
        uint8_t id[2] = {0, 0};
        attach_unit_get_disk_id(job.drive_unit + 8, id);
        h[0] = id[0];
        h[1] = id[1];
        h[3] = 1;
        result = FDC_OK;
        break;
    }
    // The head goes to track 1 whatever track the header names; on the 2040 the header's track
    // becomes 18.
    case JOB_BUMP:
        track = 1;
        if (type == DRIVE_TYPE_2040)
            h[2] = 18;
        result = FDC_OK;
        break;
    case JOB_EXECUTE:
        if (type == DRIVE_TYPE_3040 || type == DRIVE_TYPE_4040) {
            // Matching code puts the controller back to waiting for the handshake byte. The early
            // return clears the job slot and skips the head movement below.
            if (memcmp(fdc.shared_ram + 256, fdc.rom + (0xd2f8 - 0xc000), 256) == 0) {
                fdc.state = FDC_HANDSHAKE_2;
                return 0;
            }
        } else if (fdc_type_is_big(type)) {
            static const uint8_t restart[4] = {0x78, 0x6c, 0xfc, 0xff};
            // These four bytes at the start of the first buffer send the controller back to its
            // start state, so the whole handshake runs again.
            if (memcmp(fdc.shared_ram + 256, restart, sizeof restart) == 0) {
                fdc.state = FDC_START;
                return 0;
            }
        }
        return FDC_FAILURE;
    case JOB_FORMAT:
        result = fdc_format(job, type);
        break;
    case JOB_F0:
        if (!fdc_id_matches(job))
            return FDC_ID_MISMATCH;
        result = FDC_OK;
        break;
    default:
        return FDC_FAILURE;
    }
    // The head follows the job; a track the disk cannot have leaves it.
    if (track >= 1 && track <= FDC_HEAD_TRACK_MAX)
        drive_set_half_track(2 * track, &drive_units[job.drive_unit]);
    target.last_track = track;
    target.last_sector = h[3];
    return result;
}

void fdc_job_pass(int unit)
{
    fdc_state &fdc = fdc_units[unit];
    uint8_t *shared = fdc.shared_ram;
    // Each attach or detach adds 2 to the count and each pass uses up 1, so a single change raises
    // the flag on two passes. An exchange of disks, being a detach and an attach, raises it on
    // four.
    if (fdc.disk_changes) {
        shared[FDC_DISK_CHANGE_0] = 1;
        fdc.disk_changes--;
    }
    // The second drive's changes are reported through unit 0's RAM, where the dual drive's DOS
    // looks for them.
    if (unit == 0 && drive_type_is_dual(fdc.drive_type) && fdc_units[1].disk_changes) {
        shared[FDC_DISK_CHANGE_1] = 1;
        fdc_units[1].disk_changes--;
    }
    // Slots are served from the highest to the lowest, all within one pass. The result overwrites
    // the code: 0x81 becomes a read (0x80) on drive 1, and its slot then holds the outcome.
    for (int index = FDC_JOBS - 1; index >= 0; index--) {
        uint8_t code = shared[FDC_JOB_CODES + index];
        if (code & 0x80)
            shared[FDC_JOB_CODES + index] = fdc_execute(unit, index, code & 1, code & 0xfe);
    }
    shared[SHARED_CLEARED_1] = 0;
    shared[SHARED_CLEARED_2] = 0;
}

// Drops the image without signalling a disk change. The wanted image is kept, so that
// fdc_attach_again can bring it back.
void fdc_detach_quietly(int unit)
{
    fdc_units[unit].disk_changes = 0;
    fdc_units[unit].image = nullptr;
}

void fdc_attach_again(int unit)
{
    fdc_state &fdc = fdc_units[unit];
    // Only an image the unit's new type can read comes back.
    if (fdc.wanted_image != nullptr &&
        fdc_image_fits(fdc_units[fdc_deciding_unit(unit)].drive_type, fdc.wanted_image->type)) {
        fdc.image = fdc.wanted_image;
        fdc.disk_changes += 2;
    }
}

} // namespace

void fdc_alarm_run(int unit, int32_t late)
{
    fdc_state &fdc = fdc_units[unit];
    uint32_t c = fdc_clock(unit);
    // The next time counts from when the alarm was due, not from when it ran, so lateness does not
    // add up: at clock 10050 and 50 late, the next poll is at 12000.
    uint32_t next = c - late + FDC_POLL;
    uint8_t *shared = fdc.shared_ram;
    bool big = fdc_type_is_big(fdc.drive_type);
    switch (fdc.state) {
    case FDC_START:
        // Half-tracks are twice the track number, so the head starts on track 38 or track 18.
        drive_set_half_track(big ? 76 : 36, &drive_units[unit]);
        shared[FDC_HANDSHAKE] = big ? 2 : 0x3f;
        // The 2040 has no handshake and takes jobs from the next alarm on.
        fdc.state = fdc.drive_type == DRIVE_TYPE_2040 ? FDC_RUNNING : FDC_HANDSHAKE_1;
        break;
    case FDC_HANDSHAKE_1:
        // The large types wait for the DOS to clear the handshake byte and answer with 1. The
        // others wait for an execute job for drive 0 in the first slot and clear it as the answer.
        if (big) {
            if (shared[FDC_HANDSHAKE] == 0) {
                shared[FDC_HANDSHAKE] = 1;
                fdc.state = FDC_HANDSHAKE_2;
            }
        } else if (shared[FDC_JOB_CODES] == JOB_EXECUTE) {
            shared[FDC_JOB_CODES] = 0;
            fdc.state = FDC_HANDSHAKE_2;
        }
        break;
    case FDC_HANDSHAKE_2:
        // Until the DOS has cleared the byte, the state stays and the poll repeats.
        if (shared[FDC_HANDSHAKE] != 0)
            break;
        if (big) {
            shared[1] = 14;
            shared[2] = 45;
            shared[172] = fdc.drive_type == DRIVE_TYPE_8050 ? 1 : 2;
            shared[234] = 1;
            shared[238] = 5;
            shared[FDC_HANDSHAKE] = 3;
        } else {
            shared[FDC_HANDSHAKE] = 15;
        }
        fdc.state = FDC_RUNNING;
        next = c - late + FDC_SETTLE;
        break;
    case FDC_RUNNING:
        fdc_job_pass(unit);
        next = c - late + FDC_JOB_PASS;
        break;
    default:
        fdc_unset_alarm(unit);
        return;
    }
    fdc_set_alarm(unit, next);
}

void fdc_init_unit(drivecpu_state *cpu)
{
    int unit = cpu->unit_index;
    fdc_state &fdc = fdc_units[unit];
    // Shared RAM follows the 256 bytes of RIOT RAM, so offset 0 here is the processor's $1000. The
    // ROM area begins at $8000, and the pointer is moved on to $C000.
    fdc.shared_ram = cpu->ram + 0x100;
    fdc.rom = cpu->drive->rom_image + (0xc000 - 0x8000);
    if (fdc_log == LOG_SILENT)
        fdc_log = log_register_name("fdc");
    if (cpu->alarms != nullptr)
        fdc.alarm = alarm_create(cpu->alarms, unit == 0 ? "fdc0" : "fdc1",
                                 unit == 0 ? fdc_alarm_unit8 : fdc_alarm_unit9);
    if (cpu->clk_guard != nullptr)
        clk_overflow_add_callback(cpu->clk_guard, fdc_clk_overflow,
                                  reinterpret_cast<void *>(static_cast<intptr_t>(unit)));
}

void fdc_reset_unit(int unit, int type)
{
    fdc_state &fdc = fdc_units[unit];
    // Images come out before the type changes and go back only after it, because the fit is judged
    // by the new type. An image that does not fit stays wanted and returns at a later reset to a
    // type that takes it.
    fdc_detach_quietly(unit);
    bool dual8 = unit == 0 && drive_type_is_dual(drive_units[0].type);
    if (dual8)
        fdc_detach_quietly(1);
    if (fdc_type_runs(type)) {
        fdc.drive_type = type;
        fdc.state = FDC_START;
        fdc_set_alarm(unit, fdc_clock(unit) + FDC_START_DELAY);
    } else {
        fdc.drive_type = 0;
        fdc_unset_alarm(unit);
        fdc.state = FDC_OFF;
    }
    fdc_attach_again(unit);
    if (unit == 0 && drive_type_is_dual(type))
        fdc_attach_again(1);
}

int fdc_attach_image(disk_image_handle *image, unsigned unit_number)
{
    if (unit_number != 8 && unit_number != 9)
        return -1;
    int unit = static_cast<int>(unit_number) - 8;
    fdc_state &fdc = fdc_units[unit];
    // Recorded before the checks, so an image refused now can still come in when a reset changes
    // the drive type. The image must not be null, as its type is read next.
    fdc.wanted_image = image;
    const char *text = fdc_image_type_text(image->type);
    if (text == nullptr || !fdc_image_fits(fdc_units[fdc_deciding_unit(unit)].drive_type, image->type))
        return -1;
    disk_image_log_attached(image, fdc_log, static_cast<int>(unit_number), text);
    fdc.image = image;
    fdc.disk_changes += 2;
    return 0;
}

int fdc_detach_image(disk_image_handle *image, unsigned unit_number)
{
    if (unit_number != 8 && unit_number != 9)
        return -1;
    int unit = static_cast<int>(unit_number) - 8;
    fdc_state &fdc = fdc_units[unit];
    // Forgotten even if the detach is refused below, or the next reset would put the image back.
    if (fdc.wanted_image == image)
        fdc.wanted_image = nullptr;
    const char *text = image != nullptr ? fdc_image_type_text(image->type) : nullptr;
    // Only the image actually in the drive can be taken out; with any other handle the drive and
    // its change count stay untouched.
    if (text == nullptr || fdc.image != image ||
        !fdc_image_fits(fdc_units[fdc_deciding_unit(unit)].drive_type, image->type))
        return -1;
    disk_image_log_detached(image, fdc_log, static_cast<int>(unit_number), text);
    fdc.image = nullptr;
    fdc.disk_changes += 2;
    return 0;
}

int fdc_write_module(snapshot_file *snapshot, int unit)
{
    fdc_state &fdc = fdc_units[unit];
    // A controller that is off writes no module, and that counts as success.
    if (fdc.state == FDC_OFF)
        return 0;
    char name[8];
    snprintf(name, sizeof name, "FDC%d", unit);
    snapshot_module *module = snapshot_module_start(snapshot, name, FDC_MODULE_MAJOR, FDC_MODULE_MINOR);
    if (module == nullptr)
        return -1;
    // The order of the fields must match fdc_read_module. The alarm is stored as a distance from
    // the present clock so that it can be set against whatever the clock is on loading. The
    // constant 1 is the number of drives whose track and sector follow.
    if (snapshot_put_byte(module, static_cast<uint8_t>(fdc.state)) < 0 ||
        snapshot_put_dword(module, fdc.alarm_clk - fdc_clock(unit)) < 0 ||
        snapshot_put_byte(module, 1) < 0 ||
        snapshot_put_byte(module, static_cast<uint8_t>(fdc.last_track)) < 0 ||
        snapshot_put_byte(module, static_cast<uint8_t>(fdc.last_sector)) < 0 ||
        snapshot_put_bytes(module, fdc_cpu(unit)->ram + FDC_HIGH_RAM, FDC_HIGH_RAM_SIZE) < 0) {
        snapshot_module_finish(module);
        return -1;
    }
    return snapshot_module_finish(module);
}

int fdc_read_module(snapshot_file *snapshot, int unit)
{
    char name[8];
    snprintf(name, sizeof name, "FDC%d", unit);
    uint8_t major = 0, minor = 0;
    snapshot_module *module = snapshot_module_find(snapshot, name, &major, &minor);
    if (module == nullptr) {
        log_write_info(fdc_log, "Could not find snapshot module %s", name);
        return -1;
    }
    if (major > FDC_MODULE_MAJOR) {
        log_write_error(fdc_log, "Snapshot module version (%d.%d) newer than %d.%d.", major, minor,
                        FDC_MODULE_MAJOR, FDC_MODULE_MINOR);
        snapshot_module_finish(module);
        return -1;
    }
    uint8_t state, drives, track, sector;
    uint32_t delta;
    // A state above FDC_RUNNING is refused before it can reach the state machine.
    if (snapshot_get_byte(module, &state) < 0 || state > FDC_RUNNING ||
        snapshot_get_dword(module, &delta) < 0 || snapshot_get_byte(module, &drives) < 0 ||
        snapshot_get_byte(module, &track) < 0 || snapshot_get_byte(module, &sector) < 0) {
        snapshot_module_finish(module);
        return -1;
    }
    // A module with more than one drive carries another track and sector pair, which is read past
    // to reach what follows.
    if (drives > 1) {
        uint8_t skipped[2];
        if (snapshot_get_bytes(module, skipped, 2) < 0) {
            snapshot_module_finish(module);
            return -1;
        }
    }
    // Version 0.0 has no such page, and RAM is then left as it is.
    if (major == 0 && minor >= 1 &&
        snapshot_get_bytes(module, fdc_cpu(unit)->ram + FDC_HIGH_RAM, FDC_HIGH_RAM_SIZE) < 0) {
        snapshot_module_finish(module);
        return -1;
    }
    // The controller's own state changes only once every field has been read, so a truncated
    // module leaves its state and alarm alone.
    fdc_state &fdc = fdc_units[unit];
    fdc.state = state;
    fdc.last_track = track;
    fdc.last_sector = sector;
    if (state != FDC_OFF)
        fdc_set_alarm(unit, fdc_clock(unit) + delta);
    else
        fdc_unset_alarm(unit);
    return snapshot_module_finish(module) < 0 ? -1 : 0;
}
