// fastsid.cpp - the fast SID engine (see fastsid.h).

#include "sound/fastsid.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/heap_string.h"
#include "core/resources.h"
#include "machine/maincpu.h"
#include "sound/sound.h"

namespace {

constexpr int WAVE_SIZE = 4096;

// Attack, decay and release times (ms) by register nibble. The envelope
// covers its full range in about 2.13 times this at the machine's clock,
// which is the chip's attack time; decay and release take longer through
// the slower exponential segments.
constexpr uint32_t envelope_times_ms[16] = {1,   4,   8,   12,  19,   28,   34,   40,
                                            50,  125, 250, 400, 500, 1500, 2500, 4000};
// The decay and release curve: below each threshold the step halves once
// more, an approximation of the chip's exponential counter.
constexpr uint32_t envelope_thresholds[6] = {0x30000000, 0x1c000000, 0x0e000000,
                                             0x08000000, 0x04000000, 0};
// A write-only register reads back the last value stored on the bus; the
// chip's data lines lose their charge one bit about every 13 cycles.
constexpr uint32_t bus_decay_cycles[9] = {13, 13, 13, 13, 13, 13, 13, 13, 13};

struct fastsid_tables {
    // Eight zero entries in front of the triangle: waveform 0 reads them
    // with an index of 0 or 1, which makes silence without a branch.
    uint16_t silence_and_triangle[8 + WAVE_SIZE];
    uint16_t sawtooth[WAVE_SIZE];
    uint16_t triangle_sawtooth[WAVE_SIZE];
    // Pulse tables, per model (0 6581, 1 8580): a zero area then the table,
    // so that moving the origin back by the pulse width reads zeroes for
    // phases below the width.
    uint16_t pulse[2][2 * WAVE_SIZE];
    uint16_t pulse_triangle[2][2 * WAVE_SIZE];
    uint16_t pulse_sawtooth[2][2 * WAVE_SIZE];
    uint16_t pulse_all[2][2 * WAVE_SIZE];
    // Noise output taps, by byte of the shift register.
    uint8_t noise_high[256], noise_middle[256], noise_low[256];
    int built;
};

fastsid_tables tables;

const uint16_t *triangle_table(void)
{
    return tables.silence_and_triangle + 8;
}

// The 12-bit outputs of the generators at a 12-bit phase, reduced to the
// 8 bits that the tables of combined waveforms hold.
uint8_t triangle_byte(unsigned phase)
{
    unsigned tri = ((phase & 0x800) ? (phase ^ 0xfff) : phase) << 1;
    return static_cast<uint8_t>((tri & 0xfff) >> 4);
}

uint8_t sawtooth_byte(unsigned phase)
{
    return static_cast<uint8_t>(phase >> 4);
}

// Combined waveforms: the AND of the component outputs (see fastsid.h). The
// 6581 table of pulse+triangle has 512 entries, one per eight phases.
uint8_t tri_saw_data(unsigned i)
{
    return triangle_byte(i) & sawtooth_byte(i);
}

uint8_t pulse_tri_6581_data(unsigned j)
{
    return triangle_byte(j * 8);
}

uint8_t pulse_tri_8580_data(unsigned i)
{
    return triangle_byte(i);
}

uint8_t pulse_saw_8580_data(unsigned i)
{
    return sawtooth_byte(i);
}

uint8_t all_8580_data(unsigned i)
{
    return triangle_byte(i) & sawtooth_byte(i);
}

void build_noise_tables(void)
{
    for (unsigned b = 0; b < 256; b++) {
        tables.noise_high[b] = static_cast<uint8_t>(((b >> 6) & 1) << 7 | ((b >> 4) & 1) << 6 |
                                                    (b & 1) << 5);
        tables.noise_middle[b] = static_cast<uint8_t>(((b >> 5) & 1) << 4 | ((b >> 3) & 1) << 3);
        tables.noise_low[b] = static_cast<uint8_t>(((b >> 7) & 1) << 2 | ((b >> 4) & 1) << 1 |
                                                   ((b >> 2) & 1));
    }
}

void build_tables(void)
{
    if (tables.built)
        return;
    std::memset(&tables, 0, sizeof tables);
    uint16_t *triangle = tables.silence_and_triangle + 8;
    for (unsigned i = 0; i < WAVE_SIZE; i++) {
        triangle[i] = static_cast<uint16_t>(i < 2048 ? i * 16 : (i * 16) ^ 0xffff);
        tables.sawtooth[i] = static_cast<uint16_t>(i * 8);
        tables.triangle_sawtooth[i] = static_cast<uint16_t>(tri_saw_data(i) * 128);
        for (int model = 0; model < 2; model++)
            tables.pulse[model][WAVE_SIZE + i] = 0x7fff;
        tables.pulse_triangle[0][WAVE_SIZE + i] =
            static_cast<uint16_t>(pulse_tri_6581_data(i / 8) * 128);
        tables.pulse_triangle[1][WAVE_SIZE + i] =
            static_cast<uint16_t>(pulse_tri_8580_data(i) * 128);
        tables.pulse_sawtooth[1][WAVE_SIZE + i] =
            static_cast<uint16_t>(pulse_saw_8580_data(i) * 128);
        tables.pulse_all[1][WAVE_SIZE + i] = static_cast<uint16_t>(all_8580_data(i) * 128);
    }
    build_noise_tables();
    tables.built = 1;
}

// The bus value fades bit by bit from bit 0 up once no store refreshed it.
uint8_t decayed_bus_value(fastsid_chip *chip)
{
    while (chip->bits_to_decay > 0 &&
           static_cast<int32_t>(maincpu_clock - chip->last_decay_clock) >
               static_cast<int32_t>(bus_decay_cycles[chip->bits_to_decay])) {
        chip->last_decay_clock += bus_decay_cycles[chip->bits_to_decay];
        chip->last_stored &= static_cast<uint8_t>(~(1u << (8 - chip->bits_to_decay)));
        chip->bits_to_decay--;
    }
    return chip->last_stored;
}

int segment_of(uint32_t envelope)
{
    int s = 0;
    while (s < 5 && envelope < envelope_thresholds[s])
        s++;
    return s;
}

// The wave value (15 bits) of a voice at its current phase.
inline uint32_t voice_wave(const fastsid_voice *v)
{
    if (v->noise) {
        uint32_t ahead = fastsid_noise_advance(v->noise_register, v->accumulator >> 28);
        return static_cast<uint32_t>(fastsid_noise_byte(ahead)) << 7;
    }
    return v->ring[v->previous->accumulator >> 31] ^
           v->wave[(v->accumulator + v->phase_offset) >> v->index_shift];
}

void sync_voice(fastsid_voice *v)
{
    v->noise_register = fastsid_noise_advance(v->noise_register, v->accumulator >> 28);
    v->accumulator = 0;
}

// Returns 1 when the accumulator wrapped.
inline int step_oscillator(fastsid_voice *v)
{
    uint32_t before = v->accumulator;
    v->accumulator += v->step;
    if (v->accumulator >= before)
        return 0;
    v->noise_register = (v->noise_register << 16) |
                        (((v->noise_register >> 7) ^ (v->noise_register >> 2)) & 0xffff);
    return 1;
}

inline void step_envelope(fastsid_voice *v)
{
    v->envelope += static_cast<uint32_t>(v->envelope_step);
    if (static_cast<int32_t>(v->envelope) >= static_cast<int32_t>(v->envelope_limit))
        return;
    switch (v->mode) {
    case FASTSID_ATTACK:
        v->envelope = 0x7fffffff;
        fastsid_set_envelope_mode(v, FASTSID_DECAY);
        break;
    case FASTSID_DECAY:
    case FASTSID_RELEASE:
        if (static_cast<int32_t>(v->envelope) < 0)
            v->envelope = 0;
        fastsid_set_envelope_mode(v, v->mode);
        break;
    default:
        break;
    }
}

// Truncation towards 0, kept inside int's range so that a runaway filter
// state cannot make the conversion undefined.
int truncate_to_int(float x)
{
    if (x > 1e9f)
        x = 1e9f;
    else if (x < -1e9f)
        x = -1e9f;
    return static_cast<int>(x);
}

// The filter's output byte wraps as the chip's 8-bit filter input would.
int8_t to_signed_byte(float x)
{
    return static_cast<int8_t>(truncate_to_int(x));
}

void filter_sample(fastsid_chip *chip, fastsid_voice *v)
{
    if (!v->filter)
        return;
    float io = v->filter_sample;
    float dy = chip->cutoff_step;
    float rd = chip->resonance_step;
    float &low = v->filter_low;
    float &band = v->filter_band;
    switch (chip->filter_mode) {
    case 0:
        v->filter_sample = 0;
        return;
    case FASTSID_MODE_BP:
        low += band * dy;
        band += (io - low) - band * rd * dy;
        v->filter_sample = to_signed_byte(band - low * 0.25f);
        return;
    case FASTSID_MODE_HP: {
        low += static_cast<float>(band * dy * 0.1);
        band += (io - low) - band * rd * dy;
        float out = band - static_cast<float>(static_cast<int>(io / 8));
        if (out > 127.0f)
            out = 127.0f;
        else if (out < -128.0f)
            out = -128.0f;
        v->filter_sample = to_signed_byte(out);
        return;
    }
    default: {
        low += band * dy;
        float t = io - low;
        band += (t - band * rd) * dy;
        switch (chip->filter_mode) {
        case FASTSID_MODE_LP:
        case FASTSID_MODE_LP | FASTSID_MODE_BP:
            v->filter_sample = to_signed_byte(low);
            break;
        case FASTSID_MODE_BP | FASTSID_MODE_HP:
            v->filter_sample = to_signed_byte(t);
            break;
        default: // low+high (notch) and all three
            v->filter_sample = to_signed_byte(io - static_cast<float>(truncate_to_int(t) >> 1));
            break;
        }
        return;
    }
    }
}

void setup_voice(fastsid_chip *chip, int n)
{
    fastsid_voice *v = &chip->voices[n];
    v->chip = chip;
    v->previous = &chip->voices[(n + 2) % 3];
    v->next = &chip->voices[(n + 1) % 3];
    v->number = n;
    v->noise_register = FASTSID_NOISE_SEED;
    v->filter_low = 0.0f;
    v->filter_band = 0.0f;
    v->filter_sample = 0;
    v->registers = chip->registers + n * 7;
    v->update = 1;
    fastsid_update_voice(v);
}

} // namespace

uint32_t fastsid_noise_advance(uint32_t r, unsigned k)
{
    if (k == 0)
        return r;
    return (r << k) | (((r >> (23 - k)) ^ (r >> (18 - k))) & ((1u << k) - 1));
}

uint8_t fastsid_noise_byte(uint32_t r)
{
    return static_cast<uint8_t>(tables.noise_high[(r >> 16) & 0xff] |
                                tables.noise_middle[(r >> 8) & 0xff] |
                                tables.noise_low[r & 0xff]);
}

fastsid_chip *fastsid_create(const uint8_t *registers)
{
    auto *chip = static_cast<fastsid_chip *>(heap_alloc_zeroed(1, sizeof(fastsid_chip)));
    if (chip == nullptr)
        return nullptr;
    if (registers != nullptr)
        std::memcpy(chip->registers, registers, sizeof chip->registers);
    for (int n = 0; n < 3; n++) {
        chip->voices[n].chip = chip;
        chip->voices[n].previous = &chip->voices[(n + 2) % 3];
        chip->voices[n].next = &chip->voices[(n + 1) % 3];
        chip->voices[n].number = n;
        chip->voices[n].registers = chip->registers + n * 7;
        chip->voices[n].wave = tables.silence_and_triangle;
        chip->voices[n].index_shift = 31;
    }
    return chip;
}

void fastsid_build_filter_tables(fastsid_chip *chip, int sample_rate)
{
    double scale = 44100.0 / sample_rate;
    for (int i = 0; i < 2048; i++) {
        float lp = static_cast<float>((std::pow(400.0, i / 2048.0) / 60.0 + 0.05) * scale);
        if (lp < 0.01f)
            lp = 0.01f;
        else if (lp > 1.0f)
            lp = 1.0f;
        chip->lowpass_steps[i] = lp;
        chip->bandpass_steps[i] = static_cast<float>((0.002 + i * 0.00010644531) * scale);
    }
    for (int i = 0; i < 16; i++)
        chip->resonance_steps[i] = static_cast<float>(2.0 - i * 0.06666667);
    chip->resonance_steps[15] = 1.0f;
    for (int j = 0; j < 256; j++) {
        int level = chip->filters_enabled ? static_cast<int>((j - 128) * 0.7) : j - 128;
        chip->digital_input[j] = static_cast<int8_t>(level);
    }
}

int fastsid_configure(fastsid_chip *chip, int sample_rate, uint32_t cycles_per_second)
{
    if (sample_rate <= 0 || cycles_per_second == 0)
        return 0;
    build_tables();
    uint64_t per_sample = (static_cast<uint64_t>(cycles_per_second) * 256) / sample_rate;
    // The envelope steps are 32-bit: a rate this low cannot be rendered.
    if (per_sample == 0 || per_sample * 4000 > 0x7fffffffu)
        return 0;
    chip->cycles_per_sample = static_cast<uint32_t>(per_sample);
    for (int i = 0; i < 16; i++) {
        chip->sustain_levels[i] = static_cast<uint32_t>(i) * 0x08888888u;
        chip->envelope_steps[i] = (chip->cycles_per_sample * 4000) / envelope_times_ms[i];
    }
    chip->filter_update = 1;
    int filters = 0;
    if (resource_get("SidFilters", &filters) < 0)
        return 0;
    chip->filters_enabled = filters != 0;
    fastsid_build_filter_tables(chip, sample_rate);
    fastsid_update_filter(chip);
    int model = 0;
    if (resource_get("SidModel", &model) < 0)
        return 0;
    // SidModel 2 (digi boost) only adds a level on the real 8580; here it
    // keeps the 6581's tables. The model is known before the voices are set
    // up, so a voice already playing a combined waveform takes the new
    // model's table at once, not only at its next register write.
    chip->model_8580 = model == 1;
    for (int n = 0; n < 3; n++)
        setup_voice(chip, n);
    return 1;
}

void fastsid_destroy(fastsid_chip *chip)
{
    heap_free(chip);
}

void fastsid_write_register(fastsid_chip *chip, int reg, uint8_t value)
{
    reg &= 0x1f;
    if (reg < 21) {
        fastsid_voice *v = &chip->voices[reg / 7];
        v->update = 1;
        if (reg % 7 == FASTSID_CONTROL && ((chip->registers[reg] ^ value) & FASTSID_CTRL_GATE))
            v->gate_flip = 1;
    } else {
        chip->filter_update = 1;
    }
    chip->last_stored = value;
    chip->bits_to_decay = 8;
    chip->last_decay_clock = maincpu_clock;
    chip->registers[reg] = value;
}

uint8_t fastsid_read_register(fastsid_chip *chip, int reg)
{
    reg &= 0x1f;
    switch (reg) {
    case FASTSID_POTX:
    case FASTSID_POTY:
        return 0xff;
    case FASTSID_ENV3:
        return static_cast<uint8_t>(chip->voices[2].envelope >> 23);
    case FASTSID_OSC3: {
        // The phase between two samples, as the voice would reach it by the
        // current clock; only the low 16 bits of the advance are kept.
        fastsid_voice *v = &chip->voices[2];
        uint32_t accumulator = v->accumulator;
        uint32_t noise = v->noise_register;
        uint32_t due = static_cast<uint32_t>(sound_samples_due());
        uint32_t advance = ((v->step & 0xffff) * due) & 0xffff;
        v->accumulator += advance;
        if (v->accumulator < accumulator)
            v->noise_register = (noise << 16) | (((noise >> 7) ^ (noise >> 2)) & 0xffff);
        uint8_t value = static_cast<uint8_t>(voice_wave(v) >> 7);
        v->accumulator = accumulator;
        v->noise_register = noise;
        return value;
    }
    default:
        return decayed_bus_value(chip);
    }
}

void fastsid_reset(fastsid_chip *chip, uint32_t clock)
{
    for (int reg = 0; reg < 32; reg++)
        fastsid_write_register(chip, reg, 0);
    chip->last_decay_clock = clock;
}

void fastsid_rebase_clock(fastsid_chip *chip, uint32_t amount)
{
    chip->last_decay_clock -= amount;
}

void fastsid_set_envelope_mode(fastsid_voice *v, int mode)
{
    const fastsid_chip *chip = v->chip;
    v->mode = mode;
    switch (mode) {
    case FASTSID_ATTACK:
        v->envelope_step = static_cast<int32_t>(chip->envelope_steps[v->attack]);
        v->envelope_limit = 0;
        return;
    case FASTSID_DECAY: {
        uint32_t level = chip->sustain_levels[v->sustain];
        if (level < v->envelope) {
            int s = segment_of(v->envelope);
            v->envelope_step = -static_cast<int32_t>(chip->envelope_steps[v->decay]) >> s;
            v->envelope_limit = level > envelope_thresholds[s] ? level : envelope_thresholds[s];
            return;
        }
        fastsid_set_envelope_mode(v, FASTSID_SUSTAIN);
        return;
    }
    case FASTSID_SUSTAIN:
        if (v->envelope <= chip->sustain_levels[v->sustain]) {
            v->envelope_step = 0;
            v->envelope_limit = 0;
            return;
        }
        fastsid_set_envelope_mode(v, FASTSID_DECAY);
        return;
    case FASTSID_RELEASE:
        if (v->envelope != 0) {
            int s = segment_of(v->envelope);
            v->envelope_step = -static_cast<int32_t>(chip->envelope_steps[v->release]) >> s;
            v->envelope_limit = envelope_thresholds[s];
            return;
        }
        fastsid_set_envelope_mode(v, FASTSID_IDLE);
        return;
    default:
        v->mode = FASTSID_IDLE;
        v->envelope_step = 0;
        v->envelope_limit = 0;
        return;
    }
}

void fastsid_update_voice(fastsid_voice *v)
{
    if (!v->update)
        return;
    const uint8_t *r = v->registers;
    const fastsid_chip *chip = v->chip;
    uint8_t control = r[FASTSID_CONTROL];
    v->attack = r[FASTSID_ATTACK_DECAY] >> 4;
    v->decay = r[FASTSID_ATTACK_DECAY] & 15;
    v->sustain = r[FASTSID_SUSTAIN_RELEASE] >> 4;
    v->release = r[FASTSID_SUSTAIN_RELEASE] & 15;
    v->sync = (control & FASTSID_CTRL_SYNC) != 0;

    v->step = static_cast<uint32_t>(r[FASTSID_FREQ_LO] + r[FASTSID_FREQ_HI] * 256) *
              chip->cycles_per_sample;
    if (control & FASTSID_CTRL_TEST) {
        v->step = 0;
        v->accumulator = 0;
        v->noise_register = FASTSID_NOISE_SEED;
    }

    int model = chip->model_8580;
    unsigned pw = (r[FASTSID_PW_LO] + (r[FASTSID_PW_HI] & 15) * 256u) & 0xfff;
    uint32_t ring = (control & FASTSID_CTRL_RING) ? 0x7fff : 0;
    uint32_t pulse_offset = (WAVE_SIZE - pw) << 20;
    v->noise = 0;
    v->index_shift = 20;
    v->phase_offset = 0;
    v->ring[0] = 0;
    v->ring[1] = 0;
    switch (control >> 4) {
    case 0:
        v->wave = tables.silence_and_triangle;
        v->index_shift = 31;
        break;
    case 1:
        v->wave = triangle_table();
        v->ring[1] = ring;
        break;
    case 2:
        v->wave = tables.sawtooth;
        break;
    case 3:
        v->wave = tables.triangle_sawtooth;
        v->ring[1] = ring;
        break;
    case 4:
        v->wave = tables.pulse[model] + WAVE_SIZE;
        if (!(control & FASTSID_CTRL_TEST))
            v->wave -= pw;
        break;
    case 5:
        v->wave = tables.pulse_triangle[model] + WAVE_SIZE - pw;
        v->phase_offset = pulse_offset;
        v->ring[1] = ring;
        break;
    case 6:
        v->wave = tables.pulse_sawtooth[model] + WAVE_SIZE - pw;
        v->phase_offset = pulse_offset;
        break;
    case 7:
        v->wave = tables.pulse_all[model] + WAVE_SIZE - pw;
        v->phase_offset = pulse_offset;
        if (model)
            v->ring[1] = ring;
        break;
    case 8:
        v->noise = 1;
        v->wave = nullptr;
        v->index_shift = 0;
        break;
    default:
        // Noise with another waveform shorts the shift register's outputs:
        // the register empties and the voice falls silent.
        v->noise_register = 0;
        v->wave = tables.silence_and_triangle;
        v->index_shift = 31;
        break;
    }

    int gate = control & FASTSID_CTRL_GATE;
    switch (v->mode) {
    case FASTSID_ATTACK:
    case FASTSID_DECAY:
    case FASTSID_SUSTAIN:
        if (!gate)
            fastsid_set_envelope_mode(v, FASTSID_RELEASE);
        else
            fastsid_set_envelope_mode(v, v->gate_flip ? FASTSID_ATTACK : v->mode);
        break;
    default:
        fastsid_set_envelope_mode(v, gate ? FASTSID_ATTACK : v->mode);
        break;
    }
    v->update = 0;
    v->gate_flip = 0;
}

void fastsid_update_filter(fastsid_chip *chip)
{
    if (!chip->filter_update)
        return;
    const uint8_t *r = chip->registers;
    chip->volume = r[FASTSID_MODE_VOL] & 15;
    chip->voice3_audible =
        !((r[FASTSID_MODE_VOL] & FASTSID_VOICE3_OFF) && !(r[FASTSID_RES_FILT] & 0x04));
    if (!chip->filters_enabled) {
        for (fastsid_voice &v : chip->voices)
            v.filter = 0;
    } else {
        for (int n = 0; n < 3; n++)
            chip->voices[n].filter = (r[FASTSID_RES_FILT] >> n) & 1;
        chip->filter_mode = r[FASTSID_MODE_VOL] & 0x70;
        if (chip->filter_mode != chip->previous_filter_mode) {
            for (fastsid_voice &v : chip->voices) {
                v.filter_low = 0.0f;
                v.filter_band = 0.0f;
            }
            chip->previous_filter_mode = chip->filter_mode;
        }
        chip->cutoff_value = (r[FASTSID_FC_LO] & 7) + r[FASTSID_FC_HI] * 8;
        chip->cutoff_step = chip->filter_mode == FASTSID_MODE_BP
                                ? chip->bandpass_steps[chip->cutoff_value]
                                : chip->lowpass_steps[chip->cutoff_value];
        float rd = chip->resonance_steps[r[FASTSID_RES_FILT] >> 4] - chip->cutoff_step;
        chip->resonance_step = rd < 1.0f ? 1.0f : rd;
    }
    chip->filter_update = 0;
}

int fastsid_render(fastsid_chip *chip, int16_t *buffer, int n, int interleave)
{
    fastsid_update_filter(chip);
    for (fastsid_voice &v : chip->voices)
        fastsid_update_voice(&v);
    fastsid_voice *v = chip->voices;
    for (int i = 0; i < n; i++) {
        // Voice 0 is synced by voice 2 within the same step; voices 1 and 2
        // by their predecessor once all three have moved.
        int sync1 = step_oscillator(&v[0]) && v[1].sync;
        int sync2 = step_oscillator(&v[1]) && v[2].sync;
        if (step_oscillator(&v[2]) && v[0].sync)
            sync_voice(&v[0]);
        if (sync2)
            sync_voice(&v[2]);
        if (sync1)
            sync_voice(&v[1]);

        for (int k = 0; k < 3; k++)
            step_envelope(&v[k]);

        uint32_t out[3];
        for (int k = 0; k < 3; k++) {
            uint32_t e = v[k].envelope >> 16;
            out[k] = e == 0 ? 0 : voice_wave(&v[k]) * e;
        }
        if (!chip->voice3_audible)
            out[2] = 0;

        if (chip->filters_enabled) {
            for (int k = 0; k < 3; k++) {
                v[k].filter_sample = chip->digital_input[out[k] >> 22];
                filter_sample(chip, &v[k]);
                out[k] = static_cast<uint32_t>(v[k].filter_sample + 128) << 22;
            }
        }
        int32_t sample = (static_cast<int32_t>((out[0] + out[1] + out[2]) >> 20) - 1536) *
                         chip->volume;
        buffer[i * interleave] = static_cast<int16_t>(sample);
    }
    return n;
}

char *fastsid_describe(const fastsid_chip *chip)
{
    // The system's own formatter has no floating point: the voice lines go
    // through the C library.
    char *text = string_format("#SID: clk=%ld v=%d s3=%d\n", static_cast<long>(maincpu_clock),
                               chip->volume, chip->voice3_audible);
    double per_sample = chip->cycles_per_sample != 0 ? chip->cycles_per_sample * 16.0 : 1.0;
    for (int n = 0; n < 3; n++) {
        const fastsid_voice *v = &chip->voices[n];
        unsigned pw = v->registers[FASTSID_PW_LO] + (v->registers[FASTSID_PW_HI] & 15) * 256u;
        char line[160];
        std::snprintf(line, sizeof line,
                      "#SID: V%d: e=%5.1f%%(%c) w=%6.1fHz(%c) f=%5.1f%% p=%5.1f%%\n", n,
                      v->envelope * 100.0 / 2147483647.0, "ADSRI"[v->mode < 5 ? v->mode : 4],
                      v->step / per_sample, "0123456789abcdef"[v->registers[FASTSID_CONTROL] >> 4],
                      v->accumulator * 100.0 / 4294967295.0, pw / 40.95);
        char *joined = string_concat(text, line, nullptr);
        heap_free(text);
        text = joined;
    }
    return text;
}
