// A stand-in for the HardSID vendor library: the six entries, each call
// recorded for the test that loads it.
#include <cstdint>
#include <cstdio>

extern "C" {

struct hardsid_standin_call {
    char what; // 'w' write, 'r' read, 'c' count
    uint8_t device, reg, value;
};

hardsid_standin_call hardsid_standin_calls[4096];
int hardsid_standin_call_count = 0;

static void hardsid_standin_record(char what, uint8_t device, uint8_t reg, uint8_t value)
{
    if (hardsid_standin_call_count < 4096)
        hardsid_standin_calls[hardsid_standin_call_count++] = {what, device, reg, value};
}

int GetHardSIDCount(void)
{
    hardsid_standin_record('c', 0, 0, 0);
    return 2;
}

void InitHardSID_Mapper(void) {}
void MuteHardSID_Line(void) {}
void SetDebug(void) {}

uint8_t ReadFromHardSID(uint8_t device, uint8_t reg)
{
    hardsid_standin_record('r', device, reg, 0);
    return static_cast<uint8_t>(0xa0 + reg);
}

void WriteToHardSID(uint8_t device, uint8_t reg, uint8_t value)
{
    hardsid_standin_record('w', device, reg, value);
}
}
