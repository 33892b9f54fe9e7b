// orbel_voice.h - one voice of the Orbel engine: waveform and envelope units.
//
// Models: the 24-bit phase accumulator with its MSB-rising flag for hard
// sync, the 23-bit noise shift register clocked by accumulator bit 19, the
// triangle (with ring modulation), sawtooth, pulse and noise waveforms and
// the four combined waveforms of each chip model from 4096-entry tables; the
// envelope's 15-bit rate counter with the chip's rate periods (including the
// wrap through bit 15 when a lower period is written below the counter, the
// "ADSR delay bug"), the exponential counter of decay and release and the
// 8-bit envelope counter that freezes at 0. Every unit advances one cycle
// or n cycles at once with the same result.
//
// The combined-waveform tables are a model of our own (see orbel_voice.cpp),
// not measured chip output.
// Reference: MOS 6581 SID data sheet; Commodore 64 Programmer's Reference
// Guide, appendix O.
#pragma once

#include <cstdint>

enum orbel_model : int { ORBEL_MODEL_6581 = 0, ORBEL_MODEL_8580 = 1 };

enum orbel_envelope_state : int {
    ORBEL_ENV_ATTACK = 0,
    ORBEL_ENV_DECAY_SUSTAIN = 1,
    ORBEL_ENV_RELEASE = 2
};

constexpr uint8_t ORBEL_CTRL_GATE = 0x01, ORBEL_CTRL_SYNC = 0x02, ORBEL_CTRL_RING = 0x04,
                  ORBEL_CTRL_TEST = 0x08;
constexpr uint32_t ORBEL_NOISE_SEED = 0x7ffff8;
constexpr uint32_t ORBEL_ACC_MSB = 0x800000, ORBEL_ACC_MASK = 0xffffff,
                   ORBEL_ACC_NOISE_BIT = 0x80000;

// The combined waveforms of one chip model, 8-bit values.
struct orbel_wave_tables {
    uint8_t tri_saw[4096];
    uint8_t pulse_tri[4096];
    uint8_t pulse_saw[4096];
    uint8_t pulse_tri_saw[4096];
};
const orbel_wave_tables *orbel_wave_tables_of(int model);

struct OrbelWaveUnit {
    OrbelWaveUnit *sync_source;      // resets this one and drives its ring modulation
    OrbelWaveUnit *sync_destination; // the voice this one resets
    int msb_rising;
    uint32_t accumulator;
    uint32_t shift_register;
    uint32_t frequency;
    uint32_t pulse_width;
    uint32_t waveform;
    int test, ring, sync;
    const orbel_wave_tables *tables;

    void reset(void)
    {
        accumulator = 0;
        shift_register = ORBEL_NOISE_SEED;
        frequency = 0;
        pulse_width = 0;
        test = ring = sync = 0;
        msb_rising = 0;
    }

    void write_frequency_low(uint8_t v) { frequency = (frequency & 0xff00) | v; }
    void write_frequency_high(uint8_t v) { frequency = (frequency & 0xff) | (v << 8); }
    void write_pulse_width_low(uint8_t v) { pulse_width = (pulse_width & 0xf00) | v; }
    void write_pulse_width_high(uint8_t v) { pulse_width = (pulse_width & 0xff) | ((v & 15) << 8); }

    void write_control(uint8_t v)
    {
        waveform = v >> 4;
        ring = v & ORBEL_CTRL_RING;
        sync = v & ORBEL_CTRL_SYNC;
        int test_next = v & ORBEL_CTRL_TEST;
        if (test_next) {
            accumulator = 0;
            shift_register = 0;
        } else if (test) {
            shift_register = ORBEL_NOISE_SEED;
        }
        test = test_next;
    }

    void clock_noise(void)
    {
        shift_register = ((shift_register << 1) & 0x7fffff)
                         | (((shift_register >> 22) ^ (shift_register >> 17)) & 1);
    }

    void step(void)
    {
        if (test)
            return;
        uint32_t sum = accumulator + frequency;
        msb_rising = !(accumulator & ORBEL_ACC_MSB) && (sum & ORBEL_ACC_MSB);
        if (!(accumulator & ORBEL_ACC_NOISE_BIT) && (sum & ORBEL_ACC_NOISE_BIT))
            clock_noise();
        accumulator = sum & ORBEL_ACC_MASK;
    }

    void run(int n)
    {
        if (test)
            return;
        uint64_t delta = static_cast<uint64_t>(n) * frequency;
        uint64_t sum = accumulator + delta;
        msb_rising = !(accumulator & ORBEL_ACC_MSB) && (sum & ORBEL_ACC_MSB);
        accumulator = static_cast<uint32_t>(sum) & ORBEL_ACC_MASK;
        // Bit 19 rises once in every 2^20 of travel; only the last, shorter
        // piece needs a look at where it started and ended.
        constexpr uint64_t period = 0x100000;
        while (delta > 0) {
            if (delta >= period) {
                clock_noise();
                delta -= period;
                continue;
            }
            uint32_t p = static_cast<uint32_t>(delta);
            uint32_t a = accumulator;
            bool start_low = !((a - p) & ORBEL_ACC_NOISE_BIT);
            bool end_high = a & ORBEL_ACC_NOISE_BIT;
            if (p > 0x80000 ? (start_low || end_high) : (start_low && end_high))
                clock_noise();
            break;
        }
    }

    uint32_t triangle(void) const
    {
        uint32_t m = ring ? (accumulator ^ sync_source->accumulator) : accumulator;
        return (((m & ORBEL_ACC_MSB) ? ~accumulator : accumulator) >> 11) & 0xfff;
    }

    bool pulse_high(void) const { return test || (accumulator >> 12) >= pulse_width; }

    uint32_t noise(void) const
    {
        uint32_t r = shift_register;
        return ((r >> 11) & 0x800) | ((r >> 10) & 0x400) | ((r >> 7) & 0x200)
               | ((r >> 5) & 0x100) | ((r >> 4) & 0x80) | ((r >> 1) & 0x40)
               | ((r << 1) & 0x20) | ((r << 2) & 0x10);
    }

    // 12 bits.
    uint32_t output(void) const
    {
        switch (waveform) {
        case 1: return triangle();
        case 2: return accumulator >> 12;
        case 3: return tables->tri_saw[accumulator >> 12] << 4;
        case 4: return pulse_high() ? 0xfff : 0;
        case 5: return pulse_high() ? tables->pulse_tri[triangle() >> 1] << 4 : 0;
        case 6: return pulse_high() ? tables->pulse_saw[accumulator >> 12] << 4 : 0;
        case 7: return pulse_high() ? tables->pulse_tri_saw[accumulator >> 12] << 4 : 0;
        case 8: return noise();
        default: return 0;
        }
    }
};

// Cycles between envelope steps, by the attack, decay or release nibble.
extern const uint16_t orbel_rate_periods[16];

struct OrbelEnvelopeUnit {
    uint32_t rate_counter;
    uint32_t rate_period;
    uint32_t exponential_counter;
    uint32_t exponential_period;
    uint32_t envelope_counter;
    int hold_zero;
    uint32_t attack, decay, sustain, release;
    int gate;
    int state;

    void reset(void)
    {
        envelope_counter = 0;
        attack = decay = sustain = release = 0;
        gate = 0;
        rate_counter = 0;
        exponential_counter = 0;
        exponential_period = 1;
        state = ORBEL_ENV_RELEASE;
        rate_period = orbel_rate_periods[0];
        hold_zero = 1;
    }

    void write_control(uint8_t v)
    {
        int gate_next = v & ORBEL_CTRL_GATE;
        if (!gate && gate_next) {
            state = ORBEL_ENV_ATTACK;
            rate_period = orbel_rate_periods[attack];
            hold_zero = 0;
        } else if (gate && !gate_next) {
            state = ORBEL_ENV_RELEASE;
            rate_period = orbel_rate_periods[release];
        }
        gate = gate_next;
    }

    void write_attack_decay(uint8_t v)
    {
        attack = v >> 4;
        decay = v & 15;
        if (state == ORBEL_ENV_ATTACK)
            rate_period = orbel_rate_periods[attack];
        else if (state == ORBEL_ENV_DECAY_SUSTAIN)
            rate_period = orbel_rate_periods[decay];
    }

    void write_sustain_release(uint8_t v)
    {
        sustain = v >> 4;
        release = v & 15;
        if (state == ORBEL_ENV_RELEASE)
            rate_period = orbel_rate_periods[release];
    }

    // The decay and release curve: the exponential counter's period changes
    // as the envelope passes these levels.
    void set_exponential_period(void)
    {
        switch (envelope_counter) {
        case 255: exponential_period = 1; break;
        case 93: exponential_period = 2; break;
        case 54: exponential_period = 4; break;
        case 26: exponential_period = 8; break;
        case 14: exponential_period = 16; break;
        case 6: exponential_period = 30; break;
        case 0:
            exponential_period = 1;
            hold_zero = 1;
            break;
        default: break;
        }
    }

    // One rate-counter match: the envelope counter moves (attack ignores the
    // exponential counter).
    void clock_envelope(void)
    {
        if (state != ORBEL_ENV_ATTACK) {
            if (++exponential_counter != exponential_period)
                return;
        }
        exponential_counter = 0;
        if (hold_zero)
            return;
        switch (state) {
        case ORBEL_ENV_ATTACK:
            envelope_counter = (envelope_counter + 1) & 255;
            if (envelope_counter == 255) {
                state = ORBEL_ENV_DECAY_SUSTAIN;
                rate_period = orbel_rate_periods[decay];
            }
            break;
        case ORBEL_ENV_DECAY_SUSTAIN:
            if (envelope_counter != sustain * 17)
                envelope_counter = (envelope_counter - 1) & 255;
            break;
        default:
            envelope_counter = (envelope_counter - 1) & 255;
            break;
        }
        set_exponential_period();
    }

    // Whether no envelope step can move the level: held at zero, or
    // sitting at the sustain level.
    bool level_fixed(void) const
    {
        return hold_zero || (state == ORBEL_ENV_DECAY_SUSTAIN && envelope_counter == sustain * 17);
    }

    void step(void)
    {
        rate_counter = (rate_counter + 1) & 0xffff;
        if ((rate_counter & 0x7fff) != rate_period)
            return;
        if (rate_counter & 0x8000) {
            rate_counter = 1;
            return;
        }
        rate_counter = 0;
        clock_envelope();
    }

    // run() of an envelope held at zero: the level stays, so the matches
    // of the rate counter are counted rather than taken one by one, and
    // the exponential counter (which attack does not use) goes round its
    // period once per match.
    void run_held(int n, int d)
    {
        if (n < 1)
            return;
        if (n < d) {
            rate_counter = (rate_counter + n) & 0xffff;
            return;
        }
        n -= d;
        uint32_t matches = 0;
        if ((rate_counter + d) & 0x8000) {
            rate_counter = 1;
            d = static_cast<int>(rate_period) - 1;
        } else {
            rate_counter = 0;
            matches = 1;
            d = static_cast<int>(rate_period);
        }
        if (n < d) {
            rate_counter += n;
        } else {
            n -= d;
            matches += 1 + n / rate_period;
            rate_counter = n % rate_period;
        }
        if (matches == 0)
            return;
        if (state == ORBEL_ENV_ATTACK)
            exponential_counter = 0;
        else
            exponential_counter = (exponential_counter + matches) % exponential_period;
    }

    void run(int n)
    {
        // A counter already on the period matches again only after a full
        // turn of the 15 bits, as single steps would.
        int d = static_cast<int>(rate_period) - static_cast<int>(rate_counter & 0x7fff);
        if (d <= 0)
            d += 0x8000;
        // (A counter past its period, only from a snapshot, takes the steps.)
        if (hold_zero && exponential_counter < exponential_period) {
            run_held(n, d);
            return;
        }
        while (n > 0) {
            if (n < d) {
                rate_counter = (rate_counter + n) & 0xffff;
                return;
            }
            n -= d;
            if ((rate_counter + d) & 0x8000) {
                rate_counter = 1;
                d = static_cast<int>(rate_period) - 1;
            } else {
                rate_counter = 0;
                clock_envelope();
                d = static_cast<int>(rate_period);
            }
        }
    }
};

struct OrbelVoice {
    OrbelWaveUnit wave;
    OrbelEnvelopeUnit envelope;
    int wave_zero;
    int voice_dc;

    OrbelVoice();
    void set_model(int model);
    void reset(void)
    {
        wave.reset();
        envelope.reset();
    }
    void write_control(uint8_t v)
    {
        wave.write_control(v);
        envelope.write_control(v);
    }
    // Whether the output stays as it is however long the voice runs: the
    // oscillator stands and the envelope level cannot move.
    bool at_rest(void) const
    {
        return (wave.test || wave.frequency == 0) && !wave.msb_rising && envelope.level_fixed();
    }
    int output(void) const
    {
        return (static_cast<int>(wave.output()) - wave_zero)
                   * static_cast<int>(envelope.envelope_counter)
               + voice_dc;
    }
};
