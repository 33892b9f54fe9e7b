// sid.cpp - the SID glue: register files, bus access, engine selection,
// settings, options and snapshot modules (see sid.h).

#include "sound/sid.h"

#include <cstring>

#include "core/cmdline.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "machine/c64.h"
#include "machine/maincpu.h"
#include "sound/catweasel.h"
#include "sound/fastsid.h"
#include "sound/hardsid.h"
#include "sound/orbel/orbel_engine.h"
#include "sound/sound.h"

// Carries processor accesses to the two possible sound chips and keeps a copy of what was written.
// An access is reduced to a register and chip number, then goes through the hook pair in force:
// silent, sound core or one of the hardware back ends. The software engines sit behind a second
// table of functions, copied when a channel is created and used by the sid_engine_ calls. The
// settings drive both choices, and the setters ask the sound core to reopen or reconfigure.
// Snapshots store the first chip's registers and, for a software engine, its inner state.
int sid_engine = 0;
int sid_filters = 1;
int sid_model = 0;
int sid_stereo = 0;
int sid_orbel_sampling = 0;
int sid_orbel_passband = 90;
int sid_hardsid_main = 0;
int sid_hardsid_right = 1;
int sid_stereo_address_start = 0xde00;
// The back end whose devices and hooks are set up, as against sid_engine, the setting's value. It
// is -1 until the first successful switch, so that switch counts as entering a back end from
// nowhere.
int sid_engine_type_in_force = -1;

namespace {

constexpr int SID_REGISTERS = 32;
constexpr int SID_REG_POTX = 25, SID_REG_POTY = 26, SID_REG_OSC3 = 27, SID_REG_ENV3 = 28;

constexpr const char *SID_SNAP_NAME = "SID";
constexpr const char *SID_EXTENDED_SNAP_NAME = "SIDEXTENDED";
constexpr uint8_t SID_SNAP_MAJOR = 1, SID_SNAP_MINOR = 0;

// The last value written to each register, by chip. It is kept whatever the hooks do, and a new
// engine is created from it.
uint8_t sid_registers[2][SID_REGISTERS];
// The value the last read returned; a read-modify-write store sends it to the chip as the
// unchanged first write.
uint8_t sid_last_read;
// The last on/off state asked for, kept so that an engine switch can install the new back end's
// hooks without turning sound on by itself.
int sid_sound_on;
// Null until hooks are set, and the enabled member may be null as well; both are tested before a
// read uses them.
const sid_mouse_hooks *sid_mouse;

// The engine record of the last creation.
sid_engine_ops sid_engine_selected = fastsid_engine_ops;

// ---------------------------------------------------------------------------
// Bus hooks

// No chip answers: the POT lines float high, the oscillator and envelope
// registers show whatever the low clock byte happens to be (a program that
// seeds a random generator from them still sees change), the rest read 0.
int sid_fallback_value(int reg)
{
    if (reg == SID_REG_POTX || reg == SID_REG_POTY)
        return 0xff;
    if (reg == SID_REG_OSC3 || reg == SID_REG_ENV3)
        return maincpu_clock & 0xff;
    return 0;
}

int sid_silent_read(int reg, int chip)
{
    return sid_fallback_value(reg);
}

void sid_silent_store(int reg, uint8_t value, int chip)
{
}

const sid_bus_hooks sid_silent_hooks = {sid_silent_read, sid_silent_store};
const sid_bus_hooks sid_sound_core_hooks = {sound_chip_read, sound_chip_store};
// Starts silent, so bus accesses made before sound is switched on have a valid pair to call.
const sid_bus_hooks *sid_hooks = &sid_silent_hooks;

// ---------------------------------------------------------------------------
// Hardware back ends: the hook pairs of SidEngine 2 and 3.

int sid_hardsid_read(int reg, int chip)
{
    return hardsid_read_register(reg, chip);
}

const sid_bus_hooks sid_catweasel_hooks = {catweasel_read_register, catweasel_write_register};
const sid_bus_hooks sid_hardsid_hooks = {sid_hardsid_read, hardsid_write_register};

// ---------------------------------------------------------------------------
// Settings

int sid_set_engine(int value, int param)
{
    if (value < SID_ENGINE_FASTSID || value > SID_ENGINE_HARDSID)
        return -1;
    // The switch can fail when a device or library does not open, so it comes before the
    // assignment: on failure the setting keeps its old value and no reopen is requested.
    if (sid_switch_engine_type(value) < 0)
        return -1;
    sid_engine = value;
    // The engine's function table is picked in sid_engine_create(), so a new engine needs channels
    // created anew; a reconfigure would keep the old one.
    sound_request_reopen();
    return 0;
}

int sid_set_filters(int value, int param)
{
    sid_filters = value;
    sound_request_reconfigure();
    return 0;
}

int sid_set_model(int value, int param)
{
    sid_model = value;
    sound_request_reconfigure();
    return 0;
}

int sid_set_stereo(int value, int param)
{
    sid_stereo = value;
    // This changes sid_channel_count(), so it asks for a reopen where the filter and model
    // settings ask only for a reconfigure.
    sound_request_reopen();
    return 0;
}

int sid_set_orbel_sampling(int value, int param)
{
    sid_orbel_sampling = value;
    sound_request_reconfigure();
    return 0;
}

int sid_set_orbel_passband(int value, int param)
{
    // Out-of-range values are clamped rather than refused: 120 becomes 90 and -5 becomes 0, and
    // the call still returns 0.
    sid_orbel_passband = value < 0 ? 0 : value > 90 ? 90 : value;
    sound_request_reconfigure();
    return 0;
}

int sid_set_hardsid_main(int value, int param)
{
    sid_hardsid_main = value;
    // The first argument is the chip (0 main, 1 right), the second the device number chosen for
    // it. It takes effect at once, without a reopen request.
    hardsid_assign_device(0, value);
    return 0;
}

int sid_set_hardsid_right(int value, int param)
{
    sid_hardsid_right = value;
    hardsid_assign_device(1, value);
    return 0;
}

// The default for SidEngine here is Orbel, while the variable itself starts at 0.
const resource_declaration sid_resources[] = {
    resource_int("SidEngine", SID_ENGINE_ORBEL, &sid_engine, sid_set_engine),
    resource_int("SidFilters", 1, &sid_filters, sid_set_filters),
    resource_int("SidModel", 0, &sid_model, sid_set_model),
    resource_int("SidStereo", 0, &sid_stereo, sid_set_stereo),
    resource_int("SidOrbelSampling", 0, &sid_orbel_sampling, sid_set_orbel_sampling),
    resource_int("SidOrbelPassband", 90, &sid_orbel_passband, sid_set_orbel_passband),
    resource_int("SidHardSIDMain", 0, &sid_hardsid_main, sid_set_hardsid_main),
    resource_int("SidHardSIDRight", 1, &sid_hardsid_right, sid_set_hardsid_right),
    resource_end(),
};

const option_declaration sid_options[] = {
    option_set_arg("-sidengine", "SidEngine", "<engine>",
                   "Specify SID engine (0: FastSID, 1: Orbel, 2: Catweasel, 3: HardSID)"),
    option_set("-sidstereo", "SidStereo", 1, "Enable second SID"),
    option_set_arg("-sidstereoaddress", "SidStereoAddressStart", "<base address>",
                   "Specify base address for 2nd SID"),
    option_set_arg("-sidmodel", "SidModel", "<model>",
                   "Specify SID model (0: 6581, 1: 8580, 2: 8580 + digi boost)"),
    option_set("-sidfilters", "SidFilters", 1, "Emulate SID filters"),
    option_set("+sidfilters", "SidFilters", 0, "Do not emulate SID filters"),
    // These two carry their placeholder in the name itself.
    option_set_arg("-orbelsamp <method>", "SidOrbelSampling", nullptr,
                   "Orbel sampling method (0: fast, 1: interpolating, 2: resampling)"),
    option_set_arg("-orbelpass <percent>", "SidOrbelPassband", nullptr,
                   "Orbel resampling passband in percentage of total bandwidth (0 - 90)"),
    option_end(),
};

// ---------------------------------------------------------------------------
// The fast engine's record

sid_engine_state *fast_create(const uint8_t *registers)
{
    // The engine-neutral pointer is only a disguise for the chip's own type. It must go back
    // through fast_chip() before use and must never reach another engine's functions.
    return reinterpret_cast<sid_engine_state *>(fastsid_create(registers));
}

fastsid_chip *fast_chip(sid_engine_state *state)
{
    return reinterpret_cast<fastsid_chip *>(state);
}

int fast_configure(sid_engine_state *state, int rate, uint32_t cycles_per_second)
{
    return fastsid_configure(fast_chip(state), rate, cycles_per_second);
}

void fast_destroy(sid_engine_state *state)
{
    fastsid_destroy(fast_chip(state));
}

uint8_t fast_read(sid_engine_state *state, int reg)
{
    return fastsid_read_register(fast_chip(state), reg);
}

void fast_write(sid_engine_state *state, int reg, uint8_t value)
{
    fastsid_write_register(fast_chip(state), reg, value);
}

void fast_reset(sid_engine_state *state, uint32_t clock)
{
    fastsid_reset(fast_chip(state), clock);
}

// The cycles argument is neither passed on nor written, so a caller cannot take a cycle count from
// this engine.
int fast_render(sid_engine_state *state, int16_t *buffer, int n, int interleave, int *cycles)
{
    return fastsid_render(fast_chip(state), buffer, n, interleave);
}

void fast_rebase_clock(sid_engine_state *state, uint32_t amount)
{
    fastsid_rebase_clock(fast_chip(state), amount);
}

char *fast_describe(sid_engine_state *state)
{
    return fastsid_describe(fast_chip(state));
}

// The fast engine keeps no state the engine-neutral record could carry.
void fast_save_state(sid_engine_state *state, sid_extended_state *extended)
{
}

// Matches the empty save: a loaded record leaves this engine as it was created from the registers.
void fast_load_state(sid_engine_state *state, const sid_extended_state *extended)
{
}

// ---------------------------------------------------------------------------
// Snapshots

void sid_log_version_error(int major, int minor)
{
    log_write_error(LOG_DEFAULT, "SID: Snapshot module version (%d.%d) newer than %d.%d.\n", major,
                    minor, SID_SNAP_MAJOR, SID_SNAP_MINOR);
}

// The order of the puts is the file layout, and sid_read_extended_fields() must follow it field
// for field. With 2-byte words and 4-byte dwords that is 32 + 1 + 4 + 12 + 12 + 6 + 6 + 3 + 3 + 3
// = 82 bytes. The first failing put ends the chain, so the module may be left partly written.
int sid_write_extended_fields(snapshot_module *m, const sid_extended_state *s)
{
    if (snapshot_put_bytes(m, s->registers, 32) < 0 || snapshot_put_byte(m, s->bus_value) < 0
        || snapshot_put_dword(m, s->bus_value_ttl) < 0
        || snapshot_put_dwords(m, s->accumulator, 3) < 0
        || snapshot_put_dwords(m, s->noise_shift_register, 3) < 0
        || snapshot_put_words(m, s->rate_counter, 3) < 0
        || snapshot_put_words(m, s->exponential_counter, 3) < 0
        || snapshot_put_bytes(m, s->envelope_counter, 3) < 0
        || snapshot_put_bytes(m, s->envelope_state, 3) < 0
        || snapshot_put_bytes(m, s->hold_zero, 3) < 0)
        return -1;
    return 0;
}

// A failure part way leaves the earlier fields filled and the later ones untouched, so the caller
// must drop the whole record on -1.
int sid_read_extended_fields(snapshot_module *m, sid_extended_state *s)
{
    if (snapshot_get_bytes(m, s->registers, 32) < 0 || snapshot_get_byte(m, &s->bus_value) < 0
        || snapshot_get_dword(m, &s->bus_value_ttl) < 0
        || snapshot_get_dwords(m, s->accumulator, 3) < 0
        || snapshot_get_dwords(m, s->noise_shift_register, 3) < 0
        || snapshot_get_words(m, s->rate_counter, 3) < 0
        || snapshot_get_words(m, s->exponential_counter, 3) < 0
        || snapshot_get_bytes(m, s->envelope_counter, 3) < 0
        || snapshot_get_bytes(m, s->envelope_state, 3) < 0
        || snapshot_get_bytes(m, s->hold_zero, 3) < 0)
        return -1;
    return 0;
}

// Restores the sound setting, the engine and the first chip's registers. Once the module has been
// found, each way out finishes it exactly once.
int sid_read_main_module(snapshot_file *snapshot)
{
    uint8_t major = 0, minor = 0;
    snapshot_module *m = snapshot_module_find(snapshot, SID_SNAP_NAME, &major, &minor);
    if (m == nullptr) {
        log_write_error(LOG_DEFAULT, "Failed reading SID snapshot");
        return -1;
    }
    if (sid_snapshot_check_version(major, minor) < 0) {
        snapshot_module_finish(m);
        log_write_error(LOG_DEFAULT, "Failed reading SID snapshot");
        return -1;
    }
    // Three layouts exist: Sound, SidEngine and the registers; the
    // registers alone; Sound alone. A get past the module's end fails
    // without reading, so the longest is tried first.
    uint8_t data[34];
    // 34 bytes are one for Sound, one for SidEngine and 32 registers. This is the layout
    // sid_write_snapshot() makes with sound on.
    if (snapshot_get_bytes(m, data, 34) == 0) {
        // The device is closed before the settings change and opened again only at the end, so no
        // channel runs on half-restored settings.
        sound_close_device();
        resource_set("Sound", data[0]);
        if (data[0] != 0) {
            // Only a software engine is taken from a file: the hardware back
            // ends would open host devices or load a host library on the
            // file's say-so.
            if (data[1] == SID_ENGINE_FASTSID || data[1] == SID_ENGINE_ORBEL)
                resource_set("SidEngine", data[1]);
            // The registers must be in place before the device opens, because sid_engine_create()
            // hands this array to the new engine.
            std::memcpy(sid_registers[0], data + 2, SID_REGISTERS);
            sound_open_device();
        }
        snapshot_module_finish(m);
        return 0;
    }
    if (snapshot_get_bytes(m, data, 32) == 0) {
        // A registers-only module says nothing about sound or engine, so both settings stay and
        // only the stored registers change.
        std::memcpy(sid_registers[0], data, SID_REGISTERS);
        snapshot_module_finish(m);
        return 0;
    }
    // The writer stores a single byte only when sound is off, so the value is not examined: the
    // device is just closed.
    if (snapshot_get_bytes(m, data, 1) == 0) {
        sound_close_device();
        snapshot_module_finish(m);
        return 0;
    }
    snapshot_module_finish(m);
    log_write_error(LOG_DEFAULT, "Failed reading SID snapshot");
    return -1;
}

// Loads the engine's inner state into channel 0. It relies on the main module having been read
// first, since that may change both the sound setting and the engine tested here.
int sid_read_extended_module(snapshot_file *snapshot)
{
    // The same condition under which sid_write_snapshot() leaves this module out, so its absence
    // is no error then.
    if (sound_enabled == 0 || sid_engine > SID_ENGINE_ORBEL)
        return 0;
    uint8_t major = 0, minor = 0;
    snapshot_module *m = snapshot_module_find(snapshot, SID_EXTENDED_SNAP_NAME, &major, &minor);
    if (m == nullptr)
        return -1;
    if (major > SID_SNAP_MAJOR || minor != SID_SNAP_MINOR) {
        sid_log_version_error(major, minor);
        // A version that does not fit is logged and skipped, and the result is only that of
        // closing the module.
        return snapshot_module_finish(m);
    }
    sid_extended_state state{};
    if (sid_read_extended_fields(m, &state) < 0) {
        snapshot_module_finish(m);
        return -1;
    }
    snapshot_module_finish(m);
    // Applied only after every field has been read, so a truncated module leaves the running
    // engine untouched.
    sid_engine_load_state(0, &state);
    return 0;
}

} // namespace

// The entries are positional and must keep the member order of sid_engine_ops. Function addresses
// are constant initialisers, so the table is filled before sid_engine_selected, defined further
// up, is copied from it.
const sid_engine_ops fastsid_engine_ops = {
    fast_create, fast_configure,    fast_destroy,  fast_read,       fast_write,      fast_reset,
    fast_render, fast_rebase_clock, fast_describe, fast_save_state, fast_load_state,
};

int sid_register_resources(void)
{
    return resource_add_table(sid_resources);
}

int sid_register_options(void)
{
    return cmdline_add_table(sid_options);
}

int sid_set_stereo_address(int address, int param)
{
    // An address the machine refuses leaves the old one in force. No reopen is needed for a good
    // one, as the window is compared afresh on each access.
    if (machine_second_sid_address_valid(address) < 0)
        return -1;
    sid_stereo_address_start = address;
    return 0;
}

int sid_stereo_window_contains(uint16_t address)
{
    // The window is 32 bytes long: a base of 0xde00 takes in 0xde00 to 0xde1f. The sum is done in
    // int, so a base near the top of memory does not wrap to 0.
    return sid_stereo && address >= sid_stereo_address_start &&
           address < sid_stereo_address_start + SID_REGISTERS;
}

// ---------------------------------------------------------------------------
// Bus and chip access

uint8_t sid_bus_read(uint16_t address)
{
    // A second chip placed inside the first one's address range wins there; other addresses go to
    // chip 0.
    return sid_chip_read(address, sid_stereo_window_contains(address) ? 1 : 0);
}

void sid_bus_store(uint16_t address, uint8_t value)
{
    sid_chip_store(address, value, sid_stereo_window_contains(address) ? 1 : 0);
}

uint8_t sid_bus_read_stereo(uint16_t address)
{
    // Goes to chip 1 without looking at the window or at sid_stereo.
    return sid_chip_read(address, 1);
}

void sid_bus_store_stereo(uint16_t address, uint8_t value)
{
    sid_chip_store(address, value, 1);
}

uint8_t sid_chip_read(uint16_t address, int chip)
{
    // Only the low five bits count, so the registers repeat every 32 bytes: 0xd41b and 0xd43b both
    // give 27, the oscillator register.
    int reg = address & 0x1f;
    machine_catch_up_video(0);
    int value;
    if ((reg == SID_REG_POTX || reg == SID_REG_POTY) && chip == 0 && sid_mouse != nullptr
        && sid_mouse->enabled != nullptr && sid_mouse->enabled()) {
        // The 1351 reports its counter, complemented, in bits 1-6 of the
        // POT value; bit 0 and bit 7 stay clear (noise bits of the real
        // pot measurement).
        int position = sid_mouse->position(reg == SID_REG_POTX ? 0 : 1);
        // Position 5 gives ~5 = -6, shifted to -3, whose low byte 0xfd masked with 0x7e is 0x7c.
        // Position 0 gives 0x7e.
        value = ((~position) >> 1) & 0x7e;
    } else {
        // The chip's read happens in the access cycle, one after the clock
        // the processor shows at this point.
        maincpu_clock++;
        value = sid_hooks->read(reg, chip);
        // The clock must be put back before anything else uses it; the fallback below, which may
        // return its low byte, sees the processor's own value.
        maincpu_clock--;
        // A negative result is a hook's way of saying that no chip answered.
        if (value < 0)
            value = sid_fallback_value(reg);
    }
    sid_last_read = static_cast<uint8_t>(value);
    return sid_last_read;
}

void sid_chip_store(uint16_t address, uint8_t value, int chip)
{
    int reg = address & 0x1f;
    // Stored whichever hooks are in force, so writes made while sound is off still reach an engine
    // created later. Only the final value of a read-modify-write is kept.
    sid_registers[chip][reg] = value;
    machine_catch_up_video(maincpu_rmw_pending + 1);
    if (maincpu_rmw_pending) {
        // A read-modify-write instruction writes the unchanged value the
        // cycle before the new one; the chip hears both.
        maincpu_clock--;
        // The instruction has just read this register, so the last value read is the unchanged
        // value it writes first.
        sid_hooks->store(reg, sid_last_read, chip);
        maincpu_clock++;
    }
    sid_hooks->store(reg, value, chip);
}

uint8_t *sid_register_file(int n)
{
    // The mask keeps the index within the two chips: 2 gives chip 0 again. The pointer is to the
    // live array, not a copy.
    return sid_registers[n & 1];
}

// Clears the stored registers of both chips, also when the second is switched off, so that nothing
// old shows up when it is enabled.
void sid_reset_chips(void)
{
    sound_reset_clocks();
    std::memset(sid_registers, 0, sizeof sid_registers);
}

void sid_machine_clock_changed(uint32_t cycles_per_second)
{
    // Sent whichever engine is in force.
    catweasel_send_clock_mode(cycles_per_second);
}

void sid_set_mouse_hooks(const sid_mouse_hooks *hooks)
{
    // Only the pointer is kept, so the record must outlive its use here. Null returns the POT
    // registers to the chip.
    sid_mouse = hooks;
}

// ---------------------------------------------------------------------------
// Engine selection and hooks

sid_engine_state *sid_engine_create(int n)
{
    int engine = 0;
    if (resource_get("SidEngine", &engine) < 0)
        return nullptr;
    // Anything but Orbel, the hardware values included, gets the fast engine's table. One table
    // serves all channels, so channels alive together must be created under the same setting;
    // otherwise a state would reach functions that cast it to the wrong type.
    sid_engine_selected = engine == SID_ENGINE_ORBEL ? orbel_engine_ops : fastsid_engine_ops;
    return sid_engine_selected.create(sid_register_file(n));
}

int sid_engine_configure(sid_engine_state *state, int sample_rate, uint32_t cycles_per_second)
{
    return sid_engine_selected.configure(state, sample_rate, cycles_per_second);
}

void sid_engine_destroy(sid_engine_state *state)
{
    sid_engine_selected.destroy(state);
}

uint8_t sid_engine_read(sid_engine_state *state, int reg)
{
    return sid_engine_selected.read(state, reg);
}

void sid_engine_write(sid_engine_state *state, int reg, uint8_t value)
{
    sid_engine_selected.write(state, reg, value);
}

void sid_engine_reset(sid_engine_state *state, uint32_t clock)
{
    sid_engine_selected.reset(state, clock);
}

int sid_engine_render(sid_engine_state *state, int16_t *buffer, int n, int interleave,
                      int *cycles)
{
    return sid_engine_selected.render(state, buffer, n, interleave, cycles);
}

void sid_engine_rebase_clock(sid_engine_state *state, uint32_t amount)
{
    sid_engine_selected.rebase_clock(state, amount);
}

char *sid_engine_describe(sid_engine_state *state)
{
    return sid_engine_selected.describe(state);
}

// With no engine on the channel the record is left as the caller set it, which is why the snapshot
// writer zeroes it first.
int sid_engine_save_state(int channel, sid_extended_state *extended)
{
    sid_engine_state *state = sound_channel_engine(channel);
    if (state == nullptr)
        return -1;
    sid_engine_selected.save_state(state, extended);
    return 0;
}

int sid_engine_load_state(int channel, const sid_extended_state *extended)
{
    sid_engine_state *state = sound_channel_engine(channel);
    if (state == nullptr)
        return -1;
    sid_engine_selected.load_state(state, extended);
    return 0;
}

int sid_engine_is_cycle_based(void)
{
    // Only the cycle-exact engine is; the record in force is the one the
    // channels were created with.
    return sid_engine_selected.render == orbel_engine_ops.render;
}

int sid_channel_count(void)
{
    return sid_stereo != 0 ? 2 : 1;
}

void sid_set_sound_hooks(int on)
{
    sid_sound_on = on;
    // Turning sound off only swaps the hooks; the hardware back end stays open, so turning it on
    // again needs no new open.
    if (!on) {
        sid_hooks = &sid_silent_hooks;
        return;
    }
    switch (sid_engine_type_in_force) {
    case SID_ENGINE_FASTSID:
    case SID_ENGINE_ORBEL:
        // Both software engines share this pair: the sound core receives the access, and
        // sid_engine_selected decides which engine's functions the sid_engine_ calls reach.
        sid_hooks = &sid_sound_core_hooks;
        break;
    case SID_ENGINE_CATWEASEL:
        sid_hooks = &sid_catweasel_hooks;
        break;
    case SID_ENGINE_HARDSID:
        sid_hooks = &sid_hardsid_hooks;
        break;
    // With no type in force yet (-1) the hooks stay as they were.
    default:
        break;
    }
}

// Opens or closes a back end only when its type is entered or left: 1 to 2 opens the Catweasel, 2
// to 2 does nothing and 2 to 0 closes it. A failed open returns before the type in force and the
// hooks are changed.
int sid_switch_engine_type(int type)
{
    int old = sid_engine_type_in_force;
    if (type == SID_ENGINE_CATWEASEL && old != SID_ENGINE_CATWEASEL) {
        if (catweasel_open_devices() < 0)
            return -1;
    } else if (type != SID_ENGINE_CATWEASEL && old == SID_ENGINE_CATWEASEL) {
        catweasel_close_devices();
    }
    if (type == SID_ENGINE_HARDSID && old != SID_ENGINE_HARDSID) {
        if (hardsid_load_library() < 0)
            return -1;
    } else if (type != SID_ENGINE_HARDSID && old == SID_ENGINE_HARDSID) {
        // Leaving only silences the device; the library is not unloaded here.
        hardsid_silence();
    }
    // Must be set before the hooks are chosen, since sid_set_sound_hooks() switches on it.
    sid_engine_type_in_force = type;
    sid_set_sound_hooks(sid_sound_on);
    return 0;
}

// ---------------------------------------------------------------------------
// Snapshots

int sid_snapshot_check_version(uint8_t major, uint8_t minor)
{
    // An older major version passes but the minor must match exactly: 0.0 and 1.0 are accepted,
    // 1.1 and 2.0 are refused and logged.
    if (major <= SID_SNAP_MAJOR && minor == SID_SNAP_MINOR)
        return 0;
    sid_log_version_error(major, minor);
    return -1;
}

// Writes the main module and, for a software engine with sound on, the extended one. Only chip 0
// is stored, so a second chip's registers are not part of the snapshot.
int sid_write_snapshot(snapshot_file *snapshot)
{
    snapshot_module *m =
        snapshot_module_start(snapshot, SID_SNAP_NAME, SID_SNAP_MAJOR, SID_SNAP_MINOR);
    if (m == nullptr)
        return -1;
    uint8_t sound_on = static_cast<uint8_t>(sound_enabled);
    // The length tells the reader which layout it has: one byte with sound off, 34 with sound on.
    if (snapshot_put_byte(m, sound_on) < 0
        || (sound_on != 0 && (snapshot_put_byte(m, static_cast<uint8_t>(sid_engine)) < 0
                              || snapshot_put_bytes(m, sid_registers[0], SID_REGISTERS) < 0))) {
        snapshot_module_finish(m);
        return -1;
    }
    if (snapshot_module_finish(m) < 0)
        return -1;
    if (sound_on == 0 || sid_engine > SID_ENGINE_ORBEL)
        return 0;

    // The fast engine exports nothing: its module holds zeroes.
    sid_extended_state state{};
    // The result may be ignored because the record is already zeroed: without a channel the module
    // is still written at full length.
    sid_engine_save_state(0, &state);
    m = snapshot_module_start(snapshot, SID_EXTENDED_SNAP_NAME, SID_SNAP_MAJOR, SID_SNAP_MINOR);
    if (m == nullptr)
        return -1;
    if (sid_write_extended_fields(m, &state) < 0) {
        snapshot_module_finish(m);
        return -1;
    }
    return snapshot_module_finish(m);
}

int sid_read_snapshot(snapshot_file *snapshot)
{
    // The main module comes first because it may switch the engine and reopen the device, which
    // would discard any inner state loaded earlier.
    if (sid_read_main_module(snapshot) < 0)
        return -1;
    // The result is dropped on purpose of the format: a snapshot lacking the extended module still
    // loads, with the engine running from the registers alone.
    sid_read_extended_module(snapshot);
    return 0;
}
