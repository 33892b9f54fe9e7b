// drive_snapshot.cpp - the true drives in snapshots: "DRIVE" with both
// units, the processor and chip modules of the enabled units, the disks
// ("IMAGE%i" as sectors, "GCRIMAGE%i" as the whole GCR disk), the DOS ROMs
// ("DRIVEROM%i"), and the work that brings the units back afterwards.
//
// Everything a file says about where the head is (track, offset, speed
// zone, track lengths) becomes an index into the unit's GCR store or its
// speed tables, so each value is checked before it is used; a snapshot
// with a value out of range is refused.
#include "drive/drive_snapshot.h"

#include <cstdio>
#include <cstring>

#include "core/heap_string.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "core/zfile.h"
#include "drive/drive.h"
#include "drive/drive_settings.h"
#include "drive/drivecpu.h"
#include "drive/driveimage.h"
#include "drive/drivemem.h"
#include "drive/driverom.h"
#include "drive/rotation.h"
#include "host/host.h"
#include "machine/c64drivehooks.h"
#include "machine/c64iec.h"
#include "media/attach.h"
#include "media/diskimage.h"
#include "media/gcr.h"
#include "media/vdrive.h"
#include "media/vdrive_bam.h"
#include "media/vdrive_iec.h"

namespace {

// Saves and restores the true drives as a series of named snapshot modules. Writing first settles
// pending head data and the rotation state, then stores the state of both units, the processors
// and chips of the enabled ones and, on request, disks and ROMs. Reading checks the stored state
// of both units before applying it, then restores processors, chips, disks and ROMs. The head
// offset is placed only after the disks, since it depends on the track lengths they bring, and the
// units are enabled last. The virtual drive's own modules are handled here too, starting at unit 8
// or 10.
constexpr uint8_t DRIVE_SNAP_MAJOR = 1, DRIVE_SNAP_MINOR = 0;
constexpr int DRIVE_FIRST_UNIT_NUMBER = 8;
// The virtual drive's modules start after the true drives' units when
// those run at hardware level.
constexpr int DRIVE_VDRIVE_FIRST_TRUE = 10, DRIVE_VDRIVE_FIRST_VIRTUAL = 8;

// Bounds for indexing the GCR store. The slot is half_track / 2 - 1, so half-track 2 reaches slot
// 0 and twice GCR_NUM_TRACKS reaches the last slot.
constexpr int DRIVE_HALF_TRACK_MIN = 2, DRIVE_HALF_TRACK_MAX = 2 * GCR_NUM_TRACKS;
// The end of the speed tables as an offset: each zone's table takes ROTATION_TABLE_SIZE entries,
// so a valid zone offset is a multiple of that size below this limit.
constexpr uint32_t DRIVE_SNAP_ZONE_OFFSETS = ROTATION_ZONES * ROTATION_TABLE_SIZE;
// An upper bound for the track loops only; the disk image itself says which tracks and sectors
// exist.
constexpr int DRIVE_SNAP_MAX_TRACKS = 255;

log_id drive_snapshot_log = LOG_SILENT;

// Each public function calls this first, because the image and ROM functions can also be entered
// without drive_write_snapshot or drive_read_snapshot.
void drive_snapshot_open_log(void)
{
    drive_snapshot_log = log_keep_name(drive_snapshot_log, "DriveSnapshot");
}

// The 21 fields of one unit in "DRIVE", in the module's order.
struct drive_snapshot_fields {
    // Types and widths here follow the file, not drive_unit: eight dwords, one word and twelve
    // bytes make 46 bytes for each unit. Changing a width or the order changes the module's
    // format, so the put and get functions must change along with it.
    uint32_t frac_accum, attach_clk, bit_accum;
    uint8_t byte_ready_level, clock_frequency;
    uint16_t half_track;
    uint32_t detach_clk;
    uint8_t disk_id[2];
    uint8_t extend_image_policy, finish_byte;
    uint32_t head_offset;
    uint8_t read_byte, write_byte, idle_method, last_head_mode, parallel_cable, read_only;
    uint32_t ref_clk, zone_offset, type;
};

// The zone offset is passed in because it comes from rotation_save_state and is no field of the
// drive. That call has to come first, as the rotation_saved values are copied from here.
drive_snapshot_fields drive_snapshot_fields_of(const drive_unit *drive, uint32_t zone_offset)
{
    drive_snapshot_fields f{};
    // The slots of rotation_saved are 0 bit accumulator, 1 fraction accumulator, 2 finish byte, 3
    // last head mode and 4 reference clock. drive_snapshot_apply_fields uses the same numbering,
    // so the two must be changed as a pair.
    f.frac_accum = drive->rotation_saved[1];
    f.attach_clk = drive->attach_clk;
    f.bit_accum = drive->rotation_saved[0];
    f.byte_ready_level = static_cast<uint8_t>(drive->byte_ready_level);
    f.clock_frequency = static_cast<uint8_t>(drive->clock_frequency);
    f.half_track = static_cast<uint16_t>(drive->half_track);
    f.detach_clk = drive->detach_clk;
    f.disk_id[0] = drive->disk_id[0];
    f.disk_id[1] = drive->disk_id[1];
    f.extend_image_policy = static_cast<uint8_t>(drive->extend_image_policy);
    f.finish_byte = static_cast<uint8_t>(drive->rotation_saved[2]);
    f.head_offset = drive->gcr_head_offset;
    f.read_byte = drive->gcr_read_byte;
    f.write_byte = drive->gcr_write_byte;
    f.idle_method = static_cast<uint8_t>(drive->idle_method);
    f.last_head_mode = static_cast<uint8_t>(drive->rotation_saved[3]);
    f.parallel_cable = static_cast<uint8_t>(drive->parallel_cable);
    f.read_only = static_cast<uint8_t>(drive->read_only);
    f.ref_clk = drive->rotation_saved[4];
    f.zone_offset = zone_offset;
    f.type = static_cast<uint32_t>(drive->type);
    return f;
}

int drive_snapshot_put_fields(snapshot_module *m, const drive_snapshot_fields &f)
{
    // The order of these calls is the file layout. The chain stops at the first write that fails,
    // leaving the module for the caller to finish.
    if (snapshot_put_dword(m, f.frac_accum) < 0 || snapshot_put_dword(m, f.attach_clk) < 0 ||
        snapshot_put_dword(m, f.bit_accum) < 0 || snapshot_put_byte(m, f.byte_ready_level) < 0 ||
        snapshot_put_byte(m, f.clock_frequency) < 0 || snapshot_put_word(m, f.half_track) < 0 ||
        snapshot_put_dword(m, f.detach_clk) < 0 || snapshot_put_byte(m, f.disk_id[0]) < 0 ||
        snapshot_put_byte(m, f.disk_id[1]) < 0 || snapshot_put_byte(m, f.extend_image_policy) < 0 ||
        snapshot_put_byte(m, f.finish_byte) < 0 || snapshot_put_dword(m, f.head_offset) < 0 ||
        snapshot_put_byte(m, f.read_byte) < 0 || snapshot_put_byte(m, f.write_byte) < 0 ||
        snapshot_put_byte(m, f.idle_method) < 0 || snapshot_put_byte(m, f.last_head_mode) < 0 ||
        snapshot_put_byte(m, f.parallel_cable) < 0 || snapshot_put_byte(m, f.read_only) < 0 ||
        snapshot_put_dword(m, f.ref_clk) < 0 || snapshot_put_dword(m, f.zone_offset) < 0 ||
        snapshot_put_dword(m, f.type) < 0)
        return -1;
    return 0;
}

// Reads into plain fields and touches no drive, so that drive_snapshot_check_fields can look at
// the values first. After -1 the structure is only partly filled and must not be used.
int drive_snapshot_get_fields(snapshot_module *m, drive_snapshot_fields *f)
{
    if (snapshot_get_dword(m, &f->frac_accum) < 0 || snapshot_get_dword(m, &f->attach_clk) < 0 ||
        snapshot_get_dword(m, &f->bit_accum) < 0 || snapshot_get_byte(m, &f->byte_ready_level) < 0 ||
        snapshot_get_byte(m, &f->clock_frequency) < 0 || snapshot_get_word(m, &f->half_track) < 0 ||
        snapshot_get_dword(m, &f->detach_clk) < 0 || snapshot_get_byte(m, &f->disk_id[0]) < 0 ||
        snapshot_get_byte(m, &f->disk_id[1]) < 0 ||
        snapshot_get_byte(m, &f->extend_image_policy) < 0 ||
        snapshot_get_byte(m, &f->finish_byte) < 0 || snapshot_get_dword(m, &f->head_offset) < 0 ||
        snapshot_get_byte(m, &f->read_byte) < 0 || snapshot_get_byte(m, &f->write_byte) < 0 ||
        snapshot_get_byte(m, &f->idle_method) < 0 || snapshot_get_byte(m, &f->last_head_mode) < 0 ||
        snapshot_get_byte(m, &f->parallel_cable) < 0 || snapshot_get_byte(m, &f->read_only) < 0 ||
        snapshot_get_dword(m, &f->ref_clk) < 0 || snapshot_get_dword(m, &f->zone_offset) < 0 ||
        snapshot_get_dword(m, &f->type) < 0)
        return -1;
    return 0;
}

// Unit 8 may hold any drive; unit 9 none of the dual drives that would
// share unit 8's place, and no 2040/3040/4040 at all.
bool drive_snapshot_type_allowed(uint32_t type, int unit)
{
    switch (type) {
    case 0: case DRIVE_TYPE_1001: case DRIVE_TYPE_1541: case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_1571: case DRIVE_TYPE_1581: case DRIVE_TYPE_2031: case DRIVE_TYPE_8050:
    case DRIVE_TYPE_8250:
        return true;
    // These are refused for unit 9 outright. An 8050 or 8250 passes for unit 9 here, but
    // drive_read_snapshot then disables that unit.
    case DRIVE_TYPE_2040: case DRIVE_TYPE_3040: case DRIVE_TYPE_4040:
        return unit == 0;
    default:
        return false;
    }
}

// The values that become indexes or divisors; -1 (and a line saying which)
// for the first that is out of range.
int drive_snapshot_check_fields(const drive_snapshot_fields &f, int unit)
{
    const char *bad = nullptr;
    uint32_t value = 0;
    // The tests form one chain, so the report names the first bad value only. The head offset is
    // merely held against the largest possible track here; drive_snapshot_place_head holds it
    // against the actual one.
    if (f.half_track < DRIVE_HALF_TRACK_MIN || f.half_track > DRIVE_HALF_TRACK_MAX)
        bad = "half-track", value = f.half_track;
    else if (f.head_offset >= GCR_MAX_TRACK_SIZE)
        bad = "head offset", value = f.head_offset;
    else if (f.zone_offset % ROTATION_TABLE_SIZE != 0 || f.zone_offset >= DRIVE_SNAP_ZONE_OFFSETS)
        bad = "speed zone offset", value = f.zone_offset;
    else if (!drive_snapshot_type_allowed(f.type, unit))
        bad = "drive type", value = f.type;
    else if (f.clock_frequency != 1 && f.clock_frequency != 2)
        bad = "clock frequency", value = f.clock_frequency;
    if (bad == nullptr)
        return 0;
    log_write_error(drive_snapshot_log, "Snapshot of unit %d holds an invalid %s (%u).",
                    unit + DRIVE_FIRST_UNIT_NUMBER, bad, value);
    return -1;
}

// The counterpart of drive_snapshot_fields_of. It expects fields that passed the check, since the
// half-track and the type are used as indexes and selectors later on. The zone offset is not
// stored here; it goes to rotation_restore_state.
void drive_snapshot_apply_fields(drive_unit *drive, const drive_snapshot_fields &f)
{
    drive->rotation_saved[1] = f.frac_accum;
    drive->attach_clk = f.attach_clk;
    drive->rotation_saved[0] = f.bit_accum;
    drive->byte_ready_level = f.byte_ready_level;
    drive->clock_frequency = f.clock_frequency;
    drive->half_track = f.half_track;
    drive->detach_clk = f.detach_clk;
    drive->disk_id[0] = f.disk_id[0];
    drive->disk_id[1] = f.disk_id[1];
    drive->extend_image_policy = f.extend_image_policy;
    drive->rotation_saved[2] = f.finish_byte;
    drive->read_only = f.read_only;
    drive->gcr_read_byte = f.read_byte;
    drive->gcr_write_byte = f.write_byte;
    drive->idle_method = f.idle_method;
    drive->rotation_saved[3] = f.last_head_mode;
    drive->parallel_cable = f.parallel_cable;
    drive->rotation_saved[4] = f.ref_clk;
    drive->type = static_cast<int>(f.type);
    // The offset waits until the disk modules have brought the track lengths.
    drive->gcr_head_offset = 0;
}

// A mismatch is only logged. The caller carries on reading, and a short module then shows up as a
// failed get.
void drive_snapshot_check_version(uint8_t major, uint8_t minor)
{
    if (major > DRIVE_SNAP_MAJOR || minor != DRIVE_SNAP_MINOR)
        log_write_error(drive_snapshot_log, "Snapshot module version (%d.%d) newer than %d.%d.",
                        major, minor, DRIVE_SNAP_MAJOR, DRIVE_SNAP_MINOR);
}

// Finds a module by the printf-style name with the unit index; none is null.
snapshot_module *drive_snapshot_find(snapshot_file *snapshot, const char *format, int unit)
{
    // The number in the name is the unit index, not the unit number: unit 8's GCR disk is
    // "GCRIMAGE0". snprintf cuts a longer name to what a module name can hold.
    char name[SNAPSHOT_MODULE_NAME_LENGTH + 1];
    snprintf(name, sizeof name, format, unit);
    uint8_t major = 0, minor = 0;
    snapshot_module *m = snapshot_module_find(snapshot, name, &major, &minor);
    if (m != nullptr)
        drive_snapshot_check_version(major, minor);
    return m;
}

// Takes the same format string and unit index as drive_snapshot_find, so that a module is found
// again under the name it was written with. Returns null when the module cannot be started.
snapshot_module *drive_snapshot_start(snapshot_file *snapshot, const char *format, int unit)
{
    char name[SNAPSHOT_MODULE_NAME_LENGTH + 1];
    snprintf(name, sizeof name, format, unit);
    return snapshot_module_start(snapshot, name, DRIVE_SNAP_MAJOR, DRIVE_SNAP_MINOR);
}

// Closes the module and gives -1, so an error path can do both in one return. The module must not
// be used afterwards.
int drive_snapshot_fail(snapshot_module *m)
{
    snapshot_module_finish(m);
    return -1;
}

void drive_snapshot_vdrive_units(vdrive_unit *units[VDRIVE_SNAPSHOT_UNITS], int first_unit)
{
    // The virtual drive's functions take a fixed number of slots. Slots past ATTACH_LAST_UNIT
    // become null, so starting at unit 10 instead of 8 does not ask for units that do not exist.
    for (int i = 0; i < VDRIVE_SNAPSHOT_UNITS; i++)
        units[i] = first_unit + i <= ATTACH_LAST_UNIT ? attach_unit_vdrive(first_unit + i) : nullptr;
}

int drive_snapshot_write_vdrive(snapshot_file *snapshot, int first_unit)
{
    vdrive_unit *units[VDRIVE_SNAPSHOT_UNITS];
    drive_snapshot_vdrive_units(units, first_unit);
    return vdrive_snapshot_write_images(units, snapshot, first_unit);
}

int drive_snapshot_read_vdrive(snapshot_file *snapshot, int first_unit)
{
    vdrive_unit *units[VDRIVE_SNAPSHOT_UNITS];
    drive_snapshot_vdrive_units(units, first_unit);
    return vdrive_snapshot_read_images(units, snapshot, first_unit);
}

// The ROM bytes a type uses, at the top of the $8000-$FFFF image; 0 for a
// type without a ROM.
uint32_t drive_snapshot_rom_size(int type)
{
    // The size also fixes where the bytes sit: 0x4000 bytes end at $FFFF and so begin at $C000,
    // 0x3000 at $D000 and 0x2000 at $E000. Writing and reading both take the size from the drive's
    // type, so it is not stored in the module.
    switch (type) {
    case DRIVE_TYPE_1001: case DRIVE_TYPE_1541: case DRIVE_TYPE_1541II: case DRIVE_TYPE_2031:
    case DRIVE_TYPE_8050: case DRIVE_TYPE_8250:
        return 0x4000;
    case DRIVE_TYPE_1571: case DRIVE_TYPE_1581:
        return 0x8000;
    case DRIVE_TYPE_3040: case DRIVE_TYPE_4040:
        return 0x3000;
    case DRIVE_TYPE_2040:
        return 0x2000;
    default:
        return 0;
    }
}

// Full file sizes in 256-byte sectors: 3200 for a D81, 2083 for a D80 and 4166 for a D82. The 0
// for other types makes drive_snapshot_read_image refuse the module.
long drive_snapshot_image_size(int type)
{
    switch (type) {
    case DISK_IMAGE_TYPE_D81: return 819200;
    case DISK_IMAGE_TYPE_D80: return 533248;
    case DISK_IMAGE_TYPE_D82: return 1066496;
    default: return 0;
    }
}

// The check runs first, so the image is asked only for a sector it has. When this returns true,
// the buffer already holds the sector, and drive_snapshot_write_image relies on that.
bool drive_snapshot_sector_readable(disk_image_handle *image, uint8_t *buffer, int track, int sector)
{
    return disk_image_check_sector(image, track, sector) >= 0 &&
           disk_image_get_sector(image, buffer, track, sector) == 0;
}

// A file of the image's full size to attach; its name (owned), or null.
char *drive_snapshot_make_image_file(long size)
{
    char *name = host_temp_file_name();
    if (name == nullptr) {
        log_write_error(drive_snapshot_log, "Could not create temporary filename");
        return nullptr;
    }
    FILE *file = fopen(name, "wb");
    if (file == nullptr) {
        log_write_error(drive_snapshot_log, "Could not create temporary file");
        log_write_error(drive_snapshot_log, "filename=%s", name);
        remove(name);
        heap_free(name);
        return nullptr;
    }
    // Writing one byte at the last position gives the file its length: for 819200 bytes, the byte
    // at offset 819199. The size must therefore be at least 1.
    bool sized = fseek(file, size - 1, SEEK_SET) == 0 && fputc(0, file) != EOF;
    // Buffered data may reach the disk only at the close, so a failing fclose counts as a failed
    // write as well.
    if (fclose(file) != 0)
        sized = false;
    if (!sized) {
        log_write_error(drive_snapshot_log, "Could not create large temporary file");
        remove(name);
        heap_free(name);
        return nullptr;
    }
    // The caller now owns the name and has to free it. On the failure paths above, the file and
    // the name are already gone.
    return name;
}

// The stored sectors into the attached image, track by track; a sector
// the image does not have moves on to the next track.
void drive_snapshot_fill_image(snapshot_module *m, disk_image_handle *image)
{
    uint8_t buffer[256];
    // The buffer is always one sector ahead: it holds the next stored sector before its place is
    // known. The module has no track or sector numbers, so the geometry of the attached image
    // decides where each one goes.
    if (snapshot_get_bytes(m, buffer, sizeof buffer) < 0)
        return;
    for (int track = 1; track <= DRIVE_SNAP_MAX_TRACKS; track++) {
        for (int sector = 0;; sector++) {
            if (disk_image_check_sector(image, track, sector) < 0 ||
                disk_image_put_sector(image, buffer, track, sector) != 0) {
                // A refused sector 0 means the image has no such track, and the copy is over. A
                // later refusal only ends the track, and the unused buffer goes to sector 0 of the
                // next one. On a D81, sector 40 of track 1 is refused and its data lands in track
                // 2, sector 0.
                if (sector == 0)
                    return;
                break;
            }
            // The module's end ends the copy: nothing past it is the image's.
            if (snapshot_get_bytes(m, buffer, sizeof buffer) < 0)
                return;
        }
    }
}

// Where the head is once the disks are back: on the stored track at the
// stored offset, which must lie inside that track's ring.
int drive_snapshot_place_head(int unit, uint32_t head_offset)
{
    drive_unit *drive = &drive_units[unit];
    // Both half-tracks of a pair share a slot: 36 and 37 give track 18, which is slot 17 of the
    // store.
    const int track = drive->half_track / 2;
    int32_t size = 0;
    drive->gcr_track_data = nullptr;
    if (drive->gcr != nullptr) {
        drive->gcr_track_data = drive->gcr->data + (track - 1) * GCR_MAX_TRACK_SIZE;
        size = drive->gcr->track_size[track - 1];
    }
    // An unusable length becomes 0, meaning there is no ring to turn on.
    drive->gcr_track_size = size > 0 && size <= GCR_MAX_TRACK_SIZE ? static_cast<unsigned>(size) : 0;
    drive->gcr_head_offset = 0;
    // Offset 0 is accepted even on a track of length 0, which lets a drive without a disk through.
    // Any other offset must be smaller than the length: with 7692 bytes, 7691 is the last valid
    // one.
    if (head_offset != 0 && head_offset >= drive->gcr_track_size) {
        log_write_error(drive_snapshot_log,
                        "Snapshot of unit %d holds an invalid head offset (%u).",
                        unit + DRIVE_FIRST_UNIT_NUMBER, head_offset);
        return -1;
    }
    drive->gcr_head_offset = head_offset;
    return 0;
}

// Units 8 and 9 belong to the virtual drive's modules unless one of them
// runs at hardware level: with true emulation on but no DOS ROM, the
// virtual drive serves them and their disks go out with its modules.
int drive_snapshot_first_vdrive_unit(void)
{
    // The answer depends on the enable flags, so while reading it may be asked only after both
    // units have been enabled or disabled.
    if (drive_true_emulation && (drive_units[0].enable || drive_units[1].enable))
        return DRIVE_VDRIVE_FIRST_TRUE;
    return DRIVE_VDRIVE_FIRST_VIRTUAL;
}

// A unit the saving machine ran at hardware level has its processor's
// module in the file; one it left to the virtual drive has none and stays
// with the virtual drive here too.
bool drive_snapshot_unit_was_enabled(snapshot_file *snapshot, int unit)
{
    char name[16];
    snprintf(name, sizeof name, "DRIVECPU%d", unit);
    // Only the module's existence matters here. It is closed at once, and drivecpu_read_snapshot
    // gets to its contents later.
    snapshot_module *m = snapshot_module_find(snapshot, name, nullptr, nullptr);
    if (m == nullptr)
        return false;
    snapshot_module_finish(m);
    return true;
}

void drive_snapshot_enable_unit(int unit)
{
    drive_unit *drive = &drive_units[unit];
    drive->enable = 1;
    // The ROM must be in place before driverom_apply_patches changes it, and the idle method is
    // set before that too. drive_enable is left to the end of drive_read_snapshot, when the rest
    // of the state is back.
    machine_drives_copy_rom(drive);
    drivemem_build_map(&drivecpu_units[unit], drive->type);
    // Goes through the resource so that the setting and the restored drive agree; for index 0 the
    // name is "Drive8IdleMethod".
    resource_set_fmt("Drive%dIdleMethod", drive->idle_method, unit + DRIVE_FIRST_UNIT_NUMBER);
    driverom_apply_patches(unit);
    drive_set_led_colour(drive->type, unit);
}

// Hands the head offsets back to the caller instead of applying them, because the track lengths
// are not known yet. All of the module is read and closed before the first value is checked.
int drive_snapshot_read_drive_module(snapshot_module *m, uint32_t head_offsets[DRIVE_UNITS])
{
    uint32_t video_standard = 0;
    drive_snapshot_fields fields[DRIVE_UNITS];
    if (snapshot_get_dword(m, &video_standard) < 0)
        return drive_snapshot_fail(m);
    for (int unit = 0; unit < DRIVE_UNITS; unit++)
        if (drive_snapshot_get_fields(m, &fields[unit]) < 0)
            return drive_snapshot_fail(m);
    snapshot_module_finish(m);
    // Both units are checked before either is changed.
    for (int unit = 0; unit < DRIVE_UNITS; unit++)
        if (drive_snapshot_check_fields(fields[unit], unit) < 0)
            return -1;

    uint32_t zone_offsets[DRIVE_UNITS];
    for (int unit = 0; unit < DRIVE_UNITS; unit++) {
        drive_snapshot_apply_fields(&drive_units[unit], fields[unit]);
        zone_offsets[unit] = fields[unit].zone_offset;
        head_offsets[unit] = fields[unit].head_offset;
    }
    // Runs once both units have their saved rotation values back, and takes the zone offsets
    // separately as they are not kept in drive_unit.
    if (rotation_restore_state(zone_offsets) < 0)
        return -1;

    for (int unit = 0; unit < DRIVE_UNITS; unit++) {
        drive_unit *drive = &drive_units[unit];
        // Offset 0 cannot be refused, so the result is not looked at. The call gives the drive a
        // track pointer that fits its restored half-track until the final placing.
        drive_snapshot_place_head(unit, 0);
        // A 1571's side and clock come back with its VIA1 module.
        if (drive->type == DRIVE_TYPE_1571)
            continue;
        // A 1581 gets the speed tables for its 2 MHz clock, the remaining types those for 1 MHz.
        if (drive->type == DRIVE_TYPE_1581) {
            rotation_rebuild_speed_tables(1, unit);
        } else {
            drive->side = 0;
            rotation_rebuild_speed_tables(0, unit);
        }
        resource_set("MachineVideoStandard", static_cast<int>(video_standard));
    }
    return 0;
}

} // namespace

int drive_write_snapshot(snapshot_file *snapshot, int save_disks, int save_roms)
{
    drive_snapshot_open_log();
    const int true_emulation = drive_true_emulation;
    // The virtual drive's modules are written in either mode. Without true emulation they are the
    // whole of the drives' part, and no "DRIVE" module is written; reading takes its absence as
    // the sign for that mode.
    if (drive_snapshot_write_vdrive(snapshot, drive_snapshot_first_vdrive_unit()) < 0)
        return -1;
    if (!true_emulation)
        return 0;

    // Data still held in the GCR track goes back to the disk image before anything is stored, so
    // that sectors written as "IMAGE%i" are current.
    drive_gcr_write_back(0);
    drive_gcr_write_back(1);
    uint32_t zone_offsets[DRIVE_UNITS];
    // Must come before the fields are collected: it fills the zone offsets that are written with
    // them.
    rotation_save_state(zone_offsets);
    bool as_gcr[DRIVE_UNITS];
    for (int unit = 0; unit < DRIVE_UNITS; unit++)
        as_gcr[unit] = save_disks && drive_units[unit].gcr_image_loaded;

    int video_standard = 0;
    resource_get("MachineVideoStandard", &video_standard);
    snapshot_module *m = snapshot_module_start(snapshot, "DRIVE", DRIVE_SNAP_MAJOR, DRIVE_SNAP_MINOR);
    if (m == nullptr)
        return -1;
    if (snapshot_put_dword(m, static_cast<uint32_t>(video_standard)) < 0)
        return drive_snapshot_fail(m);
    // Both units are stored even when disabled, as the reader expects two sets of fields.
    for (int unit = 0; unit < DRIVE_UNITS; unit++)
        if (drive_snapshot_put_fields(m, drive_snapshot_fields_of(&drive_units[unit],
                                                                  zone_offsets[unit])) < 0)
            return drive_snapshot_fail(m);
    if (snapshot_module_finish(m) < 0)
        return -1;

    for (int unit = 0; unit < DRIVE_UNITS; unit++) {
        if (!drive_units[unit].enable)
            continue;
        if (drivecpu_write_snapshot(&drivecpu_units[unit], snapshot) < 0 ||
            machine_drives_write_chip_modules(&drivecpu_units[unit], snapshot) < 0)
            return -1;
    }
    // Each unit's disk is stored in one form only, GCR if it has a GCR image and sectors
    // otherwise. A unit without an image writes no module and does not count as a failure.
    if (save_disks)
        for (int unit = 0; unit < DRIVE_UNITS; unit++)
            if ((as_gcr[unit] ? drive_snapshot_write_gcr_image(snapshot, unit)
                              : drive_snapshot_write_image(snapshot, unit)) < 0)
                return -1;
    // Only enabled units have their ROM stored, so a unit with no drive cannot make the save fail
    // for want of a ROM.
    if (save_roms)
        for (int unit = 0; unit < DRIVE_UNITS; unit++)
            if (drive_units[unit].enable && drive_snapshot_write_rom(snapshot, unit) < 0)
                return -1;
    return 0;
}

int drive_read_snapshot(snapshot_file *snapshot)
{
    drive_snapshot_open_log();
    uint8_t major = 0, minor = 0;
    snapshot_module *m = snapshot_module_find(snapshot, "DRIVE", &major, &minor);
    if (m == nullptr) {
        resource_set("DriveTrueEmulation", 0);
        // The virtual drive's modules of a snapshot taken without true
        // drives are still this snapshot's.
        return drive_snapshot_read_vdrive(snapshot, DRIVE_VDRIVE_FIRST_VIRTUAL);
    }
    drive_snapshot_check_version(major, minor);
    // Set before the units are restored, since drive_snapshot_first_vdrive_unit and the unit
    // set-up depend on this mode.
    resource_set("DriveTrueEmulation", 1);

    uint32_t head_offsets[DRIVE_UNITS] = {};
    if (drive_snapshot_read_drive_module(m, head_offsets) < 0)
        return -1;

    // A unit without a type or without a processor module is switched off, so that leftovers of
    // the running machine do not stay active.
    if (drive_units[0].type == 0 || !drive_snapshot_unit_was_enabled(snapshot, 0))
        drive_disable(0);
    else
        drive_snapshot_enable_unit(0);
    const int type9 = drive_units[1].type;
    if (type9 == 0 || type9 == DRIVE_TYPE_8050 || type9 == DRIVE_TYPE_8250 ||
        !drive_snapshot_unit_was_enabled(snapshot, 1))
        drive_disable(1);
    else
        drive_snapshot_enable_unit(1);

    // Sets all eight lines of both cable sides high, so that no level from before the snapshot
    // lasts into the restored state.
    parallel_cable_unit8_write(0xff, 0);
    parallel_cable_unit9_write(0xff, 0);

    for (int unit = 0; unit < DRIVE_UNITS; unit++) {
        if (!drive_units[unit].enable)
            continue;
        if (drivecpu_read_snapshot(&drivecpu_units[unit], snapshot) < 0 ||
            machine_drives_read_chip_modules(&drivecpu_units[unit], snapshot) < 0)
            return -1;
    }
    // Both forms are tried for each unit. A missing module counts as success, so a snapshot saved
    // without disks also reads through here.
    for (int unit = 0; unit < DRIVE_UNITS; unit++)
        if (drive_snapshot_read_image(snapshot, unit) < 0 ||
            drive_snapshot_read_gcr_image(snapshot, unit) < 0)
            return -1;
    for (int unit = 0; unit < DRIVE_UNITS; unit++)
        if (drive_snapshot_read_rom(snapshot, unit) < 0)
            return -1;
    // Has to follow the disks, whose track lengths bound the offset, and has to come before
    // drive_enable sets the units going.
    for (int unit = 0; unit < DRIVE_UNITS; unit++)
        if (drive_snapshot_place_head(unit, head_offsets[unit]) < 0)
            return -1;

    for (int unit = 0; unit < DRIVE_UNITS; unit++)
        if (drive_units[unit].enable)
            drive_enable(unit);
    // The handler is chosen and the bus lines are worked out again only now, with the final set of
    // enabled drives.
    iec_select_port_a_handler();
    iec_update_bus_lines();
    drive_update_ui_status();

    return drive_snapshot_read_vdrive(snapshot, drive_snapshot_first_vdrive_unit());
}

int drive_snapshot_write_image(snapshot_file *snapshot, int unit)
{
    drive_snapshot_open_log();
    disk_image_handle *image = drive_units[unit].image;
    if (image == nullptr)
        return 0;
    snapshot_module *m = drive_snapshot_start(snapshot, "IMAGE%i", unit);
    if (m == nullptr)
        return -1;
    // The type is kept as a 16-bit number and picks the file size on reading, so the values of the
    // image types are part of the format.
    if (snapshot_put_word(m, static_cast<uint16_t>(image->type)) < 0)
        return drive_snapshot_fail(m);
    uint8_t buffer[256];
    for (int track = 1; track <= DRIVE_SNAP_MAX_TRACKS; track++) {
        if (!drive_snapshot_sector_readable(image, buffer, track, 0))
            break;
        // Sector 0 is already in the buffer from the test above, so the first round skips the
        // read. From sector 1 on, the condition reads the next sector and ends the track when
        // there is none.
        for (int sector = 0; sector == 0 || drive_snapshot_sector_readable(image, buffer, track, sector);
             sector++)
            if (snapshot_put_bytes(m, buffer, sizeof buffer) < 0)
                return drive_snapshot_fail(m);
    }
    return snapshot_module_finish(m) < 0 ? -1 : 0;
}

int drive_snapshot_read_image(snapshot_file *snapshot, int unit)
{
    drive_snapshot_open_log();
    snapshot_module *m = drive_snapshot_find(snapshot, "IMAGE%i", unit);
    if (m == nullptr)
        return 0;
    uint16_t type = 0;
    if (snapshot_get_word(m, &type) < 0)
        return drive_snapshot_fail(m);
    const long size = drive_snapshot_image_size(type);
    if (size == 0) {
        log_write_error(drive_snapshot_log, "Snapshot of disk image unknown (type %d)", type);
        return drive_snapshot_fail(m);
    }
    // The sectors need an image to go into, so an empty file of the right size is made and
    // attached first, then filled through the image functions.
    char *name = drive_snapshot_make_image_file(size);
    if (name == nullptr)
        return drive_snapshot_fail(m);
    const int unit_number = unit + DRIVE_FIRST_UNIT_NUMBER;
    vdrive_unit *vdrive = nullptr;
    // An attach that works but leaves no image in the unit is treated like a failed one. Until the
    // file is handed over below, every failure has to remove it and free its name.
    if (attach_image_to_unit(unit_number, name) < 0 ||
        (vdrive = attach_unit_vdrive(unit_number)) == nullptr || vdrive->image == nullptr) {
        log_write_error(drive_snapshot_log, "Invalid Disk Image");
        remove(name);
        heap_free(name);
        return drive_snapshot_fail(m);
    }
    char *note = string_format("Disk image unit #%d imported from snapshot", unit_number);
    // From here the temporary file is deleted when it is closed, so this function no longer
    // removes it and frees only the two strings.
    zfile_set_close_mode(name, ZFILE_DELETE, note);
    heap_free(note);
    heap_free(name);

    drive_snapshot_fill_image(m, vdrive->image);
    // The attach saw an empty disk, so the block map has to be read again once the real sectors
    // are in.
    vdrive_bam_read(vdrive);
    snapshot_module_finish(m);
    return 0;
}

int drive_snapshot_write_gcr_image(snapshot_file *snapshot, int unit)
{
    drive_snapshot_open_log();
    const gcr_track_store *gcr = drive_units[unit].gcr;
    // A missing store is an error here, unlike a missing image in drive_snapshot_write_image,
    // because the caller chooses this form only for a unit with a GCR image.
    if (gcr == nullptr)
        return -1;
    snapshot_module *m = drive_snapshot_start(snapshot, "GCRIMAGE%i", unit);
    if (m == nullptr)
        return -1;
    // The arrays go out whole, used or not, so their sizes in gcr_track_store are part of the file
    // format.
    if (snapshot_put_bytes(m, gcr->data, sizeof gcr->data) < 0 ||
        snapshot_put_bytes(m, gcr->speed_zone, sizeof gcr->speed_zone) < 0)
        return drive_snapshot_fail(m);
    for (int t = 0; t < GCR_NUM_TRACKS; t++)
        if (snapshot_put_dword(m, static_cast<uint32_t>(gcr->track_size[t])) < 0)
            return drive_snapshot_fail(m);
    return snapshot_module_finish(m) < 0 ? -1 : 0;
}

int drive_snapshot_read_gcr_image(snapshot_file *snapshot, int unit)
{
    drive_snapshot_open_log();
    drive_unit *drive = &drive_units[unit];
    snapshot_module *m = drive_snapshot_find(snapshot, "GCRIMAGE%i", unit);
    if (m == nullptr)
        return 0;
    gcr_track_store *gcr = drive->gcr;
    uint32_t lengths[GCR_NUM_TRACKS];
    // Track data and speed zones go straight into the unit's store, while the lengths wait in a
    // local array until all of them have been checked.
    if (gcr == nullptr || snapshot_get_bytes(m, gcr->data, sizeof gcr->data) < 0 ||
        snapshot_get_bytes(m, gcr->speed_zone, sizeof gcr->speed_zone) < 0 ||
        snapshot_get_dwords(m, lengths, GCR_NUM_TRACKS) < 0)
        return drive_snapshot_fail(m);
    snapshot_module_finish(m);
    // A length is the ring the head turns on: a track slot holds at most
    // GCR_MAX_TRACK_SIZE bytes, and a ring of none cannot turn.
    for (int t = 0; t < GCR_NUM_TRACKS; t++)
        if (lengths[t] < 1 || lengths[t] > GCR_MAX_TRACK_SIZE) {
            log_write_error(drive_snapshot_log,
                            "Snapshot of unit %d holds an invalid length of track %d (%u).",
                            unit + DRIVE_FIRST_UNIT_NUMBER, t + 1, lengths[t]);
            return -1;
        }
    for (int t = 0; t < GCR_NUM_TRACKS; t++)
        gcr->track_size[t] = static_cast<int32_t>(lengths[t]);
    drive->gcr_image_loaded = 1;
    // The restored GCR disk stands on its own. The link from the old image to the store is cut
    // before the drive lets go of that image, so the image no longer refers to data that is not
    // its own.
    if (drive->image != nullptr)
        drive->image->gcr = nullptr;
    drive->image = nullptr;
    return 0;
}

int drive_snapshot_write_rom(snapshot_file *snapshot, int unit)
{
    drive_snapshot_open_log();
    const drive_unit *drive = &drive_units[unit];
    const uint32_t size = drive_snapshot_rom_size(drive->type);
    if (size == 0)
        return -1;
    snapshot_module *m = drive_snapshot_start(snapshot, "DRIVEROM%i", unit);
    if (m == nullptr)
        return -1;
    // Only the used top part of the ROM is written: a type with 0x4000 bytes starts at
    // DRIVE_ROM_SIZE - 0x4000.
    if (snapshot_put_bytes(m, drive->rom_image + DRIVE_ROM_SIZE - size, size) < 0)
        return drive_snapshot_fail(m);
    return snapshot_module_finish(m) < 0 ? -1 : 0;
}

int drive_snapshot_read_rom(snapshot_file *snapshot, int unit)
{
    drive_snapshot_open_log();
    drive_unit *drive = &drive_units[unit];
    // Without a stored ROM the unit keeps the one that drive_snapshot_enable_unit copied in, and
    // this counts as success.
    snapshot_module *m = drive_snapshot_find(snapshot, "DRIVEROM%i", unit);
    if (m == nullptr)
        return 0;
    const uint32_t size = drive_snapshot_rom_size(drive->type);
    // A ROM module for a type that has no ROM is refused, as there would be no place to put its
    // bytes.
    if (size == 0 || snapshot_get_bytes(m, drive->rom_image + DRIVE_ROM_SIZE - size, size) < 0)
        return drive_snapshot_fail(m);
    // The sum is checked after loading, as the bytes just read may differ from the ROM that was
    // there before.
    machine_drives_check_rom_sum(drive);
    snapshot_module_finish(m);
    return 0;
}
