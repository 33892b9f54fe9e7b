// sid.h - the SID chips as the machine sees them.
//
// The register files of the two possible SIDs (chip 0 at $D400, the
// optional stereo chip 1 in a 32-byte window at SidStereoAddressStart), the
// processor's reads and stores of their registers with the video catch-up
// and the double store of read-modify-write instructions, the paddle
// registers from the 1351 mouse, and the bus hooks that carry every access
// on to the software engines of the sound core (or to nothing while sound
// is off). It picks the software engine through a record of operations,
// owns the SID settings and options and writes and reads the "SID" and
// "SIDEXTENDED" snapshot modules.
//
// The software engines are the fast one (SidEngine 0, sound/fastsid.h) and
// the cycle-exact Orbel engine (SidEngine 1, sound/orbel/). The hardware
// back ends (Catweasel MK3, HardSID) are sound/catweasel.h and
// sound/hardsid.h: when their devices are not found, SidEngine 2 and 3 are
// refused and the engine in force stays.
// Reference: MOS 6581 SID data sheet; Commodore 1351 mouse user's manual
// (proportional mode on the POT lines).
#pragma once

#include <cstdint>

struct snapshot_file;
struct sid_engine_state; // an engine's own record, opaque to the glue

// The engine-neutral chip state of the "SIDEXTENDED" module, field by field
// in the module's order.
struct sid_extended_state {
    uint8_t registers[32];
    uint8_t bus_value;
    uint32_t bus_value_ttl;
    uint32_t accumulator[3];
    uint32_t noise_shift_register[3];
    uint16_t rate_counter[3];
    uint16_t exponential_counter[3];
    uint8_t envelope_counter[3];
    uint8_t envelope_state[3];
    uint8_t hold_zero[3];
};

// The operations of a software SID engine, in their fixed order.
struct sid_engine_ops {
    sid_engine_state *(*create)(const uint8_t *registers);
    int (*configure)(sid_engine_state *state, int sample_rate, uint32_t cycles_per_second);
    void (*destroy)(sid_engine_state *state);
    uint8_t (*read)(sid_engine_state *state, int reg);
    void (*write)(sid_engine_state *state, int reg, uint8_t value);
    void (*reset)(sid_engine_state *state, uint32_t clock);
    int (*render)(sid_engine_state *state, int16_t *buffer, int n, int interleave, int *cycles);
    void (*rebase_clock)(sid_engine_state *state, uint32_t amount);
    char *(*describe)(sid_engine_state *state);
    void (*save_state)(sid_engine_state *state, sid_extended_state *extended);
    void (*load_state)(sid_engine_state *state, const sid_extended_state *extended);
};

extern const sid_engine_ops fastsid_engine_ops;

// Where SID accesses go: a read answers the register's value or a negative
// number for "no value"; a store takes register, value and chip.
struct sid_bus_hooks {
    int (*read)(int reg, int chip);
    void (*store)(int reg, uint8_t value, int chip);
};

enum sid_engine_type : int {
    SID_ENGINE_FASTSID = 0,
    SID_ENGINE_ORBEL = 1,
    SID_ENGINE_CATWEASEL = 2,
    SID_ENGINE_HARDSID = 3
};

// Settings, as the store sees them.
extern int sid_engine;          // SidEngine
extern int sid_filters;         // SidFilters
extern int sid_model;           // SidModel (0 6581, 1 8580, 2 8580 with digi boost)
extern int sid_stereo;          // SidStereo
extern int sid_orbel_sampling;  // SidOrbelSampling
extern int sid_orbel_passband;  // SidOrbelPassband
extern int sid_hardsid_main;    // SidHardSIDMain
extern int sid_hardsid_right;   // SidHardSIDRight
// The start of the stereo SID's window (SidStereoAddressStart, declared in
// the machine's settings table with sid_set_stereo_address as setter).
extern int sid_stereo_address_start;

int sid_register_resources(void);
int sid_register_options(void);

// Setter of SidStereoAddressStart: an address the machine refuses for a
// second SID changes nothing (-1).
int sid_set_stereo_address(int address, int param);

// 1 when the address lies in the stereo SID's window while it is on.
int sid_stereo_window_contains(uint16_t address);

// Register (address AND $1F) of the stereo SID inside its window, else of
// the first SID.
uint8_t sid_bus_read(uint16_t address);
void sid_bus_store(uint16_t address, uint8_t value);
// Register (address AND $1F) of the stereo SID.
uint8_t sid_bus_read_stereo(uint16_t address);
void sid_bus_store_stereo(uint16_t address, uint8_t value);

uint8_t sid_chip_read(uint16_t address, int chip);
void sid_chip_store(uint16_t address, uint8_t value, int chip);

// Chip n's 32 register bytes: the value last stored into each register.
uint8_t *sid_register_file(int n);
// Machine reset: the sound clocks restart, both register files clear.
void sid_reset_chips(void);
// The machine's timing changed (the hardware back ends' clock mode).
void sid_machine_clock_changed(uint32_t cycles_per_second);

// Engine type in force (sid_engine_type; -1 before the first switch);
// 0 on success, -1 when the type's hardware cannot be used (nothing changes).
extern int sid_engine_type_in_force;
int sid_switch_engine_type(int type);

// The 1351 mouse on the POT lines of chip 0. Until a mouse module fills
// this, the paddle registers answer as for no mouse. position: axis 0 x,
// 1 y, the mouse's counter.
struct sid_mouse_hooks {
    int (*enabled)(void);
    int (*position)(int axis);
};
// nullptr: no mouse.
void sid_set_mouse_hooks(const sid_mouse_hooks *hooks);

// 0 on success, -1 on failure.
int sid_write_snapshot(snapshot_file *snapshot);
int sid_read_snapshot(snapshot_file *snapshot);
// 0 when a "SID" module of this version can be read, else -1 with the
// version message.
int sid_snapshot_check_version(uint8_t major, uint8_t minor);
