// orbel_engine.cpp - the Orbel engine's record of operations (see
// orbel_engine.h).

#include "sound/orbel/orbel_engine.h"

#include <cstdio>
#include <cstring>

#include "core/heap_string.h"
#include "core/log.h"
#include "core/resources.h"
#include "sound/orbel/orbel_chip.h"

namespace {

// The core holds the chip only as an opaque sid_engine_state pointer. This cast undoes the one in
// orbel_engine_create, so it is valid only for pointers that function returned.
OrbelChip *orbel_chip_of(sid_engine_state *state)
{
    return reinterpret_cast<OrbelChip *>(state);
}

// Replays a register image into a new chip through the ordinary write path. The caller must supply
// at least 25 bytes, registers 0 to 24, and owns the result until orbel_engine_destroy.
sid_engine_state *orbel_engine_create(const uint8_t *registers)
{
    OrbelChip *chip = new OrbelChip;
    // Stops at the mode and volume register, since 25 to 28 are the read-back side (POTX, POTY,
    // OSC3, ENV3).
    for (int reg = 0; reg <= ORBEL_REG_MODE_VOL; reg++)
        chip->write_register(reg, registers[reg]);
    return reinterpret_cast<sid_engine_state *>(chip);
}

// Returns 1 on success and 0 on failure. If a setting cannot be read, it leaves before touching
// the chip.
int orbel_engine_configure(sid_engine_state *state, int sample_rate, uint32_t cycles_per_second)
{
    OrbelChip *chip = orbel_chip_of(state);
    int filters = 0, model = 0, sampling = 0, passband = 0;
    if (resource_get("SidFilters", &filters) < 0 || resource_get("SidModel", &model) < 0
        || resource_get("SidOrbelSampling", &sampling) < 0
        || resource_get("SidOrbelPassband", &passband) < 0)
        return 0;
    // The pass band is a percentage of half the sample rate: at 44100 Hz, 90 gives 44100 * 90 /
    // 200 = 19845 Hz.
    double pass = sample_rate * passband / 200.0;
    int method;
    char method_text[64];
    switch (sampling) {
    case ORBEL_SAMPLE_INTERPOLATE:
        method = ORBEL_SAMPLE_INTERPOLATE;
        std::strcpy(method_text, "interpolating");
        break;
    case ORBEL_SAMPLE_RESAMPLE:
        method = ORBEL_SAMPLE_RESAMPLE;
        std::snprintf(method_text, sizeof method_text, "resampling, pass to %dHz",
                      static_cast<int>(pass));
        break;
    // Any unrecognised setting also lands here, so method and method_text are set on every path.
    default:
        method = ORBEL_SAMPLE_FAST;
        std::strcpy(method_text, "fast");
        break;
    }
    // The sampling parameters are checked before anything changes, so a
    // refused configuration leaves the chip as it was.
    if (!chip->set_sampling(cycles_per_second, method, sample_rate, pass, 0.97)) {
        log_write_warning(LOG_DEFAULT,
                          "Orbel: Out of spec, increase sampling rate or decrease maximum speed");
        return 0;
    }
    // Models 1 and 2 both select the 8580 and differ only in the input fed next. Feeding 0 for the
    // others clears a boost left by an earlier configuration.
    chip->set_model(model != 0 ? ORBEL_MODEL_8580 : ORBEL_MODEL_6581);
    // Model 2 adds a constant input: the 8580's "digi boost" that makes
    // volume-register samples audible.
    chip->feed_input(model == 2 ? -32768 : 0);
    chip->enable_filter(filters != 0);
    // The one filter setting drives both stages, so turning filters off bypasses the output stage
    // too.
    chip->enable_output_stage(filters != 0);
    log_write_info(LOG_DEFAULT, "Orbel: %s, filter %s, sampling rate %dHz - %s",
                   model != 0 ? "MOS8580" : "MOS6581", filters != 0 ? "on" : "off", sample_rate,
                   method_text);
    return 1;
}

// Deletes through the real type so that the chip's destructor runs and frees its fir_rows vector.
void orbel_engine_destroy(sid_engine_state *state)
{
    delete orbel_chip_of(state);
}

uint8_t orbel_engine_read(sid_engine_state *state, int reg)
{
    return orbel_chip_of(state)->read_register(reg);
}

void orbel_engine_write(sid_engine_state *state, int reg, uint8_t value)
{
    orbel_chip_of(state)->write_register(reg, value);
}

void orbel_engine_reset(sid_engine_state *state, uint32_t clock)
{
    orbel_chip_of(state)->reset();
}

// The chip takes cycles first, whereas this interface takes it last.
int orbel_engine_render(sid_engine_state *state, int16_t *buffer, int n, int interleave,
                        int *cycles)
{
    return orbel_chip_of(state)->render(cycles, buffer, n, interleave);
}

// The chip counts no machine clock values.
void orbel_engine_rebase_clock(sid_engine_state *state, uint32_t amount)
{
}

// Nothing for the "dump" driver to write.
char *orbel_engine_describe(sid_engine_state *state)
{
    return string_dup("");
}

void orbel_engine_save_state(sid_engine_state *state, sid_extended_state *e)
{
    OrbelChipState s = orbel_chip_of(state)->export_state();
    // Sized by the record's array, which must not exceed the 32 bytes of s.registers.
    std::memcpy(e->registers, s.registers, sizeof e->registers);
    e->bus_value = static_cast<uint8_t>(s.bus_value);
    e->bus_value_ttl = static_cast<uint32_t>(s.bus_value_ttl);
    for (int v = 0; v < 3; v++) {
        e->accumulator[v] = static_cast<uint32_t>(s.accumulator[v]);
        e->noise_shift_register[v] = static_cast<uint32_t>(s.shift_register[v]);
        e->rate_counter[v] = static_cast<uint16_t>(s.rate_counter[v]);
        e->exponential_counter[v] = static_cast<uint16_t>(s.exponential_counter[v]);
        e->envelope_counter[v] = static_cast<uint8_t>(s.envelope_counter[v]);
        // The state's number is stored as it stands, so renumbering the envelope states would
        // change the meaning of existing snapshots.
        e->envelope_state[v] = static_cast<uint8_t>(s.envelope_state[v]);
        e->hold_zero[v] = s.hold_zero[v] ? 1 : 0;
    }
}

// Fills every field of the chip state before importing it in one call. The sample ring and
// sampling position are not part of that state.
void orbel_engine_load_state(sid_engine_state *state, const sid_extended_state *e)
{
    OrbelChipState s;
    std::memcpy(s.registers, e->registers, sizeof s.registers);
    s.bus_value = e->bus_value;
    s.bus_value_ttl = static_cast<int>(e->bus_value_ttl);
    for (int v = 0; v < 3; v++) {
        s.accumulator[v] = static_cast<int>(e->accumulator[v]);
        s.shift_register[v] = static_cast<int>(e->noise_shift_register[v]);
        s.rate_counter[v] = e->rate_counter[v];
        s.exponential_counter[v] = e->exponential_counter[v];
        s.envelope_counter[v] = e->envelope_counter[v];
        s.envelope_state[v] = e->envelope_state[v];
        s.hold_zero[v] = e->hold_zero[v] != 0 ? 1 : 0;
    }
    orbel_chip_of(state)->import_state(s);
}

} // namespace

// The initialisers are positional, so their order must match the members of sid_engine_ops. The
// functions have internal linkage and are reached from outside through this table.
const sid_engine_ops orbel_engine_ops = {
    orbel_engine_create,       orbel_engine_configure, orbel_engine_destroy,
    orbel_engine_read,         orbel_engine_write,     orbel_engine_reset,
    orbel_engine_render,       orbel_engine_rebase_clock, orbel_engine_describe,
    orbel_engine_save_state,   orbel_engine_load_state,
};
