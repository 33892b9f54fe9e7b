// attach.h - disk units 8-11: which device answers on the bus, and their
// disk images.
//
// Each of the units 8-11 has a virtual drive record for its whole life. The
// device on the serial bus is the virtual drive on the attached image, or,
// while no image is attached, the device that FileSystemDevice8..11 selects
// (0 the virtual drive, 1 the host-directory drive). Attaching opens the
// file through the disk image layer (read-only when AttachDevice8..11Readonly
// is set) and hands it to the virtual drive. A file that cannot be opened
// leaves the unit as it was; a file still open for writing on the old image
// is finished before that image goes.
// Every attach also tells the fliplist and the status bar. Not here yet:
// the true drive units (8 and 9), which take the image as well once they
// exist. The tape (unit 1) is media/tape.h's.
#pragma once

#include <cstdint>

#include "core/log.h"

struct disk_image_handle;
struct vdrive_unit;

constexpr int ATTACH_FIRST_UNIT = 8, ATTACH_LAST_UNIT = 11;
constexpr int ATTACH_UNITS = ATTACH_LAST_UNIT - ATTACH_FIRST_UNIT + 1;

extern log_id attach_log;

int attach_register_resources(void);
int attach_register_options(void);
// Machine start: the four units' records and their devices on the bus.
void attach_setup(void);
// Program exit: the units' channel buffers and records.
void attach_release(void);

// The unit's virtual drive; for a unit outside 8-11 none (logged).
vdrive_unit *attach_unit_vdrive(int unit);
// The file name of the unit's image, or none.
const char *attach_unit_image_name(int unit);
// The two disk ID bytes of the unit's disk; 0, or -1 without a disk.
int attach_unit_get_disk_id(int unit, uint8_t *id);
int attach_unit_set_disk_id(int unit, const uint8_t *id);

// A disk image on unit 8-11; 0, or -1 on failure.
int attach_image_to_unit(int unit, const char *name);
// A negative unit detaches units 8-11.
void attach_detach_unit_image(int unit);
// Machine shutdown: every unit's image is detached and freed.
void attach_detach_all_at_exit(void);

