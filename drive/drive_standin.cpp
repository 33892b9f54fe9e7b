// drive_standin.cpp - two switched-off drive units, until the drive
// emulation exists (see drive.h).

#include "drive/drive.h"

drive_unit drive_units[DRIVE_UNITS] = {
    {0, 0, DRIVE_TYPE_NONE, 0},
    {1, 0, DRIVE_TYPE_NONE, 0},
};

drivecpu_state drivecpu_units[DRIVE_UNITS] = {
    {0, &drive_units[0], 0, {}, {}},
    {1, &drive_units[1], 0, {}, {}},
};

void drivecpu_run_until(drivecpu_state *cpu, uint32_t clock)
{
    // No processor to run: the unit is only taken as being at the clock.
    cpu->last_sync_clk = clock;
}

void via_set_control_line(via_standin *via, int line, int level)
{
    if (line < 0 || line > 3)
        return;
    via->control_line_level[line] = level;
    via->control_line_calls[line]++;
}
