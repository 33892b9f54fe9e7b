// drive.h - the disk drive units 8 and 9 with true emulation, as the
// computer's serial-bus lines and parallel cable reach them.
//
// What the computer side reads of a unit (whether its own processor runs,
// its drive type, whether the parallel cable is fitted) and the three calls
// it makes into a drive: run the drive processor up to the machine clock, a
// level on a control line of the unit's first VIA (ATN on CA1, the cable
// handshake on CB1), and a FLAG edge on the 1581's CIA (its ATN input).
//
// The drives are not built yet: until they are, a stand-in holds both units
// switched off (type none, no cable), catching up only records the machine
// clock the unit was run to, and a VIA keeps the last level of each control
// line. Nothing of this runs while no unit is enabled.
#pragma once

#include <cstdint>

#include "drive/via.h"
#include "machine/cia.h"

// Drive type codes (the model number; 1542 is the 1541-II). 1581 and 2031
// are told apart on the serial bus; every other code behaves as a 1541.
constexpr int DRIVE_TYPE_NONE = 0, DRIVE_TYPE_1541 = 1541, DRIVE_TYPE_1541II = 1542,
              DRIVE_TYPE_1551 = 1551, DRIVE_TYPE_1571 = 1571, DRIVE_TYPE_1581 = 1581,
              DRIVE_TYPE_2031 = 2031;

constexpr int DRIVE_UNITS = 2; // index 0 is unit 8, index 1 unit 9

struct drive_unit {
    int unit_index;     // 0 for unit 8, 1 for unit 9
    int enable;         // the unit runs its own processor (true emulation)
    int type;           // DRIVE_TYPE_*
    int parallel_cable; // the parallel cable to CIA2's port B is fitted
};

// Stand-in of the unit's first VIA until the drive processor embeds the
// real chip (drive/via.h): the last level given to each control line and
// how many times each was set. Its via_set_control_line has the real
// chip's name and arguments, so callers stay as they are when it goes.
struct via_standin {
    int control_line_level[4];
    int control_line_calls[4];
};

// Stand-in of the drive processor record: what the serial bus reaches.
struct drivecpu_state {
    int unit_index;
    drive_unit *drive;
    uint32_t last_sync_clk; // machine clock up to which the unit has been run
    via_standin via1d1541;  // VIA1 of the 1541/1571 family: serial bus, cable
    cia_chip cia1581;       // the 1581's CIA: serial bus, ATN on FLAG
};

extern drive_unit drive_units[DRIVE_UNITS];
extern drivecpu_state drivecpu_units[DRIVE_UNITS];

// Runs the unit's processor from its last synchronised machine clock up to
// clock. Called only for enabled units.
void drivecpu_run_until(drivecpu_state *cpu, uint32_t clock);

// An input level on a VIA control line (VIA_SIG_*).
void via_set_control_line(via_standin *via, int line, int level);
