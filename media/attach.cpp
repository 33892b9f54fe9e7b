// attach.cpp - the devices of units 8-11 and their disk images.
#include "media/attach.h"

#include "core/cmdline.h"
#include "core/heap_string.h"
#include "core/resources.h"
#include "core/ui_status.h"
#include "drive/driveimage.h"
#include "machine/c64drivehooks.h"
#include "media/diskimage.h"
#include "media/fliplist.h"
#include "media/fsdevice.h"
#include "media/serial.h"
#include "media/vdrive.h"
#include "media/vdrive_iec.h"

log_id attach_log = LOG_SILENT;

namespace {

struct attach_unit_record {
    vdrive_unit *vdrive;       // from attach_setup to attach_release
    disk_image_handle *image;  // the attached image, or none
};

attach_unit_record attach_units[ATTACH_UNITS] = {};
int attach_read_only[ATTACH_UNITS] = {};
// The factory value already, so that a machine set up without the settings
// (a test of the machine alone) puts the same devices on the bus.
int attach_file_system_device[ATTACH_UNITS] = {1, 1, 1, 1};

const char *const ATTACH_VDRIVE_NAME = "CBM Disk Drive";
const char *const ATTACH_FSDEVICE_NAME = "FS Drive";

bool attach_unit_valid(int unit)
{
    return unit >= ATTACH_FIRST_UNIT && unit <= ATTACH_LAST_UNIT;
}

attach_unit_record &attach_record_of(int unit)
{
    return attach_units[unit - ATTACH_FIRST_UNIT];
}

// Units 8 and 9 can also run a drive of their own (true drive emulation).
bool attach_unit_has_true_drive(int unit)
{
    return unit == 8 || unit == 9;
}

void attach_put_device_on_bus(int unit, int file_system)
{
    if (file_system) {
        if (fsdevice_attach(static_cast<unsigned int>(unit), ATTACH_FSDEVICE_NAME) < 0)
            log_write_error(attach_log, "Could not initialize FS drive for device #%i.", unit);
    } else if (vdrive_iec_attach(static_cast<unsigned int>(unit), ATTACH_VDRIVE_NAME) != 0) {
        log_write_error(attach_log, "Could not initialize vdrive emulation for device #%i.", unit);
    }
}

// The channels the Kernal left open on the unit's bus device are closed
// through the device, as a CLOSE would: a file being written is finished
// on the disk it was written to before that disk goes.
void attach_close_bus_channels(int unit)
{
    serial_device *device = serial_device_of_unit(static_cast<unsigned int>(unit));
    if (!device->in_use)
        return;
    for (unsigned int channel = 0; channel < SERIAL_CHANNELS; channel++) {
        if (device->open_state[channel] == SERIAL_CHANNEL_CLOSED)
            continue;
        device->open_state[channel] = SERIAL_CHANNEL_CLOSED;
        device->readahead_valid[channel] = 0;
        device->close(serial_device_context(static_cast<unsigned int>(unit)), channel);
    }
}

void attach_free_image(disk_image_handle *image)
{
    if (disk_image_file_stream(image) != nullptr)
        disk_image_close(image);
    disk_image_media_destroy(image);
    heap_free(image->error_info);
    heap_free(image);
}

// Takes the image away from the unit's drives and closes it; the device on
// the bus stays.
void attach_detach_image_of(int unit)
{
    attach_unit_record &record = attach_record_of(unit);
    if (record.image == nullptr)
        return;
    if (attach_unit_has_true_drive(unit)) {
        machine_drives_detach_image(record.image, static_cast<unsigned>(unit));
        drive_image_remove(record.image, static_cast<unsigned>(unit));
    }
    vdrive_detach_image(record.image, unit, record.vdrive);
    attach_free_image(record.image);
    record.image = nullptr;
}

disk_image_handle *attach_open_image(int unit, const char *name)
{
    disk_image_handle *image =
        static_cast<disk_image_handle *>(heap_alloc_zeroed(1, sizeof(disk_image_handle)));
    image->read_only = attach_read_only[unit - ATTACH_FIRST_UNIT];
    image->device = DISK_IMAGE_DEVICE_FILE;
    image->gcr = nullptr;
    disk_image_media_create(image);
    disk_image_set_name(image, string_dup(name));
    if (disk_image_open(image) < 0) {
        attach_free_image(image);
        return nullptr;
    }
    return image;
}

int attach_set_file_system_device(int value, int unit)
{
    if (value != 0 && value != 1)
        return -1;
    attach_unit_record &record = attach_record_of(unit);
    if (record.vdrive != nullptr && record.image == nullptr) {
        attach_close_bus_channels(unit);
        vdrive_device_setup(record.vdrive, unit);
        serial_device_set_kind(value, static_cast<unsigned int>(unit));
        attach_put_device_on_bus(unit, value);
    }
    attach_file_system_device[unit - ATTACH_FIRST_UNIT] = value;
    return 0;
}

void attach_detach_one(int unit)
{
    // A unit that held nothing (the start without a disk) has nothing to
    // tell the user.
    bool held_image = attach_record_of(unit).image != nullptr;
    attach_close_bus_channels(unit);
    attach_detach_image_of(unit);
    attach_set_file_system_device(attach_file_system_device[unit - ATTACH_FIRST_UNIT], unit);
    if (held_image)
        ui_show_drive_image(unit - ATTACH_FIRST_UNIT, nullptr);
}

int attach_set_read_only(int value, int unit)
{
    int &slot = attach_read_only[unit - ATTACH_FIRST_UNIT];
    attach_unit_record &record = attach_record_of(unit);
    if (value == slot || record.image == nullptr) {
        slot = value;
        return 0;
    }
    char *name = string_dup(disk_image_name(record.image));
    attach_detach_one(unit);
    slot = value;
    int result = attach_image_to_unit(unit, name);
    heap_free(name);
    return result < 0 ? -1 : 0;
}

#define ATTACH_UNIT_RESOURCES(n)                                                              \
    resource_int("AttachDevice" #n "Readonly", 0, &attach_read_only[n - ATTACH_FIRST_UNIT],  \
                 attach_set_read_only, n),                                                    \
        resource_int("FileSystemDevice" #n, 1, &attach_file_system_device[n - ATTACH_FIRST_UNIT], \
                     attach_set_file_system_device, n)

const resource_declaration attach_resources[] = {
    ATTACH_UNIT_RESOURCES(8),
    ATTACH_UNIT_RESOURCES(9),
    ATTACH_UNIT_RESOURCES(10),
    ATTACH_UNIT_RESOURCES(11),
    resource_end(),
};

#define ATTACH_UNIT_OPTIONS(n)                                                                 \
    option_set_arg("-device" #n, "FileSystemDevice" #n, "<type>",                              \
                   "Set device type for device #" #n " (0: NONE, 1: FS, 2: REAL, 3: RAW)"),    \
        option_set("-attach" #n "ro", "AttachDevice" #n "Readonly", 1,                         \
                   "Attach disk image for drive #" #n " read only"),                           \
        option_set("-attach" #n "rw", "AttachDevice" #n "Readonly", 0,                         \
                   "Attach disk image for drive #" #n " read write (if possible)")

const option_declaration attach_options[] = {
    ATTACH_UNIT_OPTIONS(8),
    ATTACH_UNIT_OPTIONS(9),
    ATTACH_UNIT_OPTIONS(10),
    ATTACH_UNIT_OPTIONS(11),
    option_end(),
};

} // namespace

int attach_register_resources(void)
{
    return resource_add_table(attach_resources);
}

int attach_register_options(void)
{
    return cmdline_add_table(attach_options);
}

void attach_setup(void)
{
    attach_log = log_register_name("Attach");
    for (int unit = ATTACH_FIRST_UNIT; unit <= ATTACH_LAST_UNIT; unit++) {
        attach_unit_record &record = attach_record_of(unit);
        if (record.vdrive == nullptr)
            record.vdrive = static_cast<vdrive_unit *>(heap_alloc_zeroed(1, sizeof(vdrive_unit)));
        vdrive_device_setup(record.vdrive, unit);
        int file_system = attach_file_system_device[unit - ATTACH_FIRST_UNIT];
        serial_device_set_kind(file_system, static_cast<unsigned int>(unit));
        attach_put_device_on_bus(unit, file_system);
    }
}

void attach_release(void)
{
    for (attach_unit_record &record : attach_units) {
        if (record.vdrive == nullptr)
            continue;
        vdrive_release(record.vdrive);
        heap_free(record.vdrive);
        record.vdrive = nullptr;
    }
}

vdrive_unit *attach_unit_vdrive(int unit)
{
    if (!attach_unit_valid(unit)) {
        log_write_error(attach_log, "Wrong unit for vdrive");
        return nullptr;
    }
    return attach_record_of(unit).vdrive;
}

const char *attach_unit_image_name(int unit)
{
    if (!attach_unit_valid(unit) || attach_record_of(unit).image == nullptr)
        return nullptr;
    return disk_image_name(attach_record_of(unit).image);
}

int attach_unit_get_disk_id(int unit, uint8_t *id)
{
    vdrive_unit *vdrive = attach_unit_valid(unit) ? attach_record_of(unit).vdrive : nullptr;
    if (vdrive == nullptr || id == nullptr)
        return -1;
    id[0] = vdrive->bam[vdrive->bam_id];
    id[1] = vdrive->bam[vdrive->bam_id + 1];
    return 0;
}

int attach_unit_set_disk_id(int unit, const uint8_t *id)
{
    vdrive_unit *vdrive = attach_unit_valid(unit) ? attach_record_of(unit).vdrive : nullptr;
    if (vdrive == nullptr || id == nullptr)
        return -1;
    // Only the buffer: the BAM goes to the disk with its next change.
    vdrive->bam[vdrive->bam_id] = id[0];
    vdrive->bam[vdrive->bam_id + 1] = id[1];
    return 0;
}

namespace {

// 0 when the true drive, the virtual drive or a drive family took the
// image; each is offered it in that order.
int attach_hand_image_to_drives(disk_image_handle *image, int unit, vdrive_unit *vdrive)
{
    bool taken = false;
    auto unit_number = static_cast<unsigned>(unit);
    if (attach_unit_has_true_drive(unit) && drive_image_insert(image, unit_number) == 0)
        taken = true;
    if (vdrive_attach_image(image, unit, vdrive) >= 0)
        taken = true;
    else
        vdrive->image = nullptr;
    if (attach_unit_has_true_drive(unit) && machine_drives_attach_image(image, unit_number) == 0)
        taken = true;
    return taken ? 0 : -1;
}

} // namespace

int attach_image_to_unit(int unit, const char *name)
{
    if (!attach_unit_valid(unit) || attach_record_of(unit).vdrive == nullptr)
        return -1;
    if (name == nullptr) {
        log_write_error(attach_log, "No name, cannot attach floppy image.");
        return -1;
    }
    // The new file is opened before anything of the old image is touched:
    // a file that does not open leaves the unit, and any file being
    // written on it, as it was.
    disk_image_handle *image = attach_open_image(unit, name);
    if (image == nullptr)
        return -1;
    attach_unit_record &record = attach_record_of(unit);
    attach_close_bus_channels(unit);
    attach_detach_image_of(unit);
    vdrive_device_setup(record.vdrive, unit);
    serial_device_set_kind(SERIAL_KIND_VDRIVE, static_cast<unsigned int>(unit));
    record.image = image;
    // The true drive (units 8 and 9) takes the image as well; the attach
    // succeeds when any drive takes it.
    if (attach_hand_image_to_drives(image, unit, record.vdrive) < 0) {
        record.vdrive->image = nullptr;
        record.image = nullptr;
        attach_free_image(image);
        // No image: the unit answers as its device-type setting says.
        attach_set_file_system_device(attach_file_system_device[unit - ATTACH_FIRST_UNIT], unit);
        return -1;
    }
    attach_put_device_on_bus(unit, 0);
    fliplist_set_current(unit, name);
    ui_show_drive_image(unit - ATTACH_FIRST_UNIT, name);
    return 0;
}

void attach_detach_unit_image(int unit)
{
    if (unit < 0) {
        for (int u = ATTACH_FIRST_UNIT; u <= ATTACH_LAST_UNIT; u++)
            attach_detach_one(u);
        return;
    }
    if (!attach_unit_valid(unit)) {
        log_write_error(attach_log, "Cannot detach unit %i.", unit);
        return;
    }
    attach_detach_one(unit);
}

void attach_detach_all_at_exit(void)
{
    for (int unit = ATTACH_FIRST_UNIT; unit <= ATTACH_LAST_UNIT; unit++) {
        attach_close_bus_channels(unit);
        attach_detach_image_of(unit);
    }
}
