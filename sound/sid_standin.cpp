// sid_standin.cpp - the SID register files, until the sound engines exist
// (see sid.h).

#include "sound/sid.h"

#include "machine/c64.h"
#include "machine/maincpu.h"
#include "video/vicii.h"

int sid_stereo = 0;
int sid_stereo_address_start = 0xde00;

namespace {

uint8_t sid_standin_regs[2][32];

// A store during a read-modify-write instruction first writes the value read,
// one cycle earlier; a register file keeps only the last one.
void sid_standin_store(int chip, uint16_t address, uint8_t value)
{
    vicii_run_pending_events(maincpu_rmw_pending + 1);
    sid_standin_regs[chip][address & 0x1f] = value;
}

uint8_t sid_standin_read(int chip, uint16_t address)
{
    vicii_run_pending_events(0);
    return sid_standin_regs[chip][address & 0x1f];
}

} // namespace

int sid_set_stereo_address(int address, int param)
{
    if (machine_second_sid_address_valid(address) < 0)
        return -1;
    sid_stereo_address_start = address;
    return 0;
}

int sid_stereo_window_contains(uint16_t address)
{
    return sid_stereo && address >= sid_stereo_address_start &&
           address < sid_stereo_address_start + 32;
}

uint8_t sid_bus_read(uint16_t address)
{
    return sid_standin_read(sid_stereo_window_contains(address) ? 1 : 0, address);
}

void sid_bus_store(uint16_t address, uint8_t value)
{
    sid_standin_store(sid_stereo_window_contains(address) ? 1 : 0, address, value);
}

uint8_t sid_bus_read_stereo(uint16_t address)
{
    return sid_standin_read(1, address);
}

void sid_bus_store_stereo(uint16_t address, uint8_t value)
{
    sid_standin_store(1, address, value);
}
