// fastsid.h - the fast SID engine: MOS 6581/8580 sound sample by sample.
//
// Models: three voices with a 32-bit phase accumulator (the chip's 24-bit
// accumulator scaled by 256, so one step per output sample is the frequency
// register times the machine cycles per sample in 8.8 fixed point); the
// triangle, sawtooth, pulse and noise waveforms and their combinations from
// 4096-entry tables; the 23-bit noise shift register with its eight output
// taps; ring modulation and hard sync; a piecewise-exponential envelope
// (attack, decay, sustain, release); a two-state floating-point filter per
// voice; the master volume and the voice-3 switch-off; the read-back of
// OSC3, ENV3, the paddles and the fading bus value of write-only registers.
// Register writes only mark what changed; the changes take effect together
// at the start of the next rendering, which the sound core runs before it
// forwards any write.
//
// Combined waveforms (triangle+sawtooth, pulse+triangle, pulse+sawtooth and
// all three) follow the first-order model of the chip's output stage: the
// selected waveform generators drive the same output lines, and a line is
// high only when every selected generator drives it high, so the combined
// output is the bitwise AND of the component waveforms' 12-bit outputs. The
// real chips give lower, model-dependent levels (the AND is an upper bound
// of what they output); the 6581's pulse+sawtooth and all-three are silent.
//
// Not modelled: the analogue filter curve of either model (the cutoff is an
// exponential table), the 8580's digi boost (SidModel 2 plays as a 6581),
// engine state export for snapshots.
// Reference: MOS 6581 SID data sheet; Commodore 64 Programmer's Reference
// Guide, appendix O.
#pragma once

#include <cstdint>

struct fastsid_chip;

enum fastsid_envelope_mode : int {
    FASTSID_ATTACK = 0,
    FASTSID_DECAY = 1,
    FASTSID_SUSTAIN = 2,
    FASTSID_RELEASE = 3,
    FASTSID_IDLE = 4
};

// Register numbers within the chip and within a voice.
enum fastsid_register : int {
    FASTSID_FREQ_LO = 0, FASTSID_FREQ_HI = 1, FASTSID_PW_LO = 2, FASTSID_PW_HI = 3,
    FASTSID_CONTROL = 4, FASTSID_ATTACK_DECAY = 5, FASTSID_SUSTAIN_RELEASE = 6,
    FASTSID_FC_LO = 0x15, FASTSID_FC_HI = 0x16, FASTSID_RES_FILT = 0x17,
    FASTSID_MODE_VOL = 0x18, FASTSID_POTX = 0x19, FASTSID_POTY = 0x1a,
    FASTSID_OSC3 = 0x1b, FASTSID_ENV3 = 0x1c
};
constexpr uint8_t FASTSID_CTRL_GATE = 0x01, FASTSID_CTRL_SYNC = 0x02, FASTSID_CTRL_RING = 0x04,
                  FASTSID_CTRL_TEST = 0x08;
constexpr uint8_t FASTSID_MODE_LP = 0x10, FASTSID_MODE_BP = 0x20, FASTSID_MODE_HP = 0x40,
                  FASTSID_VOICE3_OFF = 0x80;
constexpr uint32_t FASTSID_NOISE_SEED = 0x7ffff8;

struct fastsid_voice {
    fastsid_chip *chip;
    fastsid_voice *previous; // hard-syncs and ring-modulates this voice
    fastsid_voice *next;
    int number;

    uint32_t accumulator;
    uint32_t step;
    int noise;

    uint32_t envelope; // 31-bit level
    int32_t envelope_step;
    uint32_t envelope_limit;

    int sync;
    int filter;
    int update;
    int gate_flip;

    int mode; // fastsid_envelope_mode
    int attack, decay, sustain, release;

    uint8_t *registers; // the voice's seven registers in the chip's copy

    uint32_t noise_register; // 23 bits significant

    const uint16_t *wave;
    uint32_t phase_offset;
    int index_shift;
    uint32_t ring[2];

    int8_t filter_sample;
    float filter_low;
    float filter_band;
};

struct fastsid_chip {
    fastsid_voice voices[3];
    uint8_t registers[32];

    int voice3_audible;
    int volume;

    uint32_t envelope_steps[16];
    uint32_t sustain_levels[16];

    uint32_t cycles_per_sample; // 8.8 fixed point

    int filter_update;
    int model_8580;
    int filters_enabled;

    uint8_t last_stored;
    int bits_to_decay;
    uint32_t last_decay_clock;

    float cutoff_step;
    float resonance_step;
    int filter_mode;
    int previous_filter_mode;
    int cutoff_value;

    // Per configuration: the filter tables at this chip's sample rate and
    // the input scaling, which depends on SidFilters.
    float lowpass_steps[2048];
    float bandpass_steps[2048];
    float resonance_steps[16];
    int8_t digital_input[256];
};

fastsid_chip *fastsid_create(const uint8_t *registers);
// 1, or 0 when SidFilters or SidModel cannot be read or the rates are unusable.
int fastsid_configure(fastsid_chip *chip, int sample_rate, uint32_t cycles_per_second);
void fastsid_destroy(fastsid_chip *chip);
uint8_t fastsid_read_register(fastsid_chip *chip, int reg);
void fastsid_write_register(fastsid_chip *chip, int reg, uint8_t value);
void fastsid_reset(fastsid_chip *chip, uint32_t clock);
// n samples at buffer[i * interleave]; returns n.
int fastsid_render(fastsid_chip *chip, int16_t *buffer, int n, int interleave);
void fastsid_rebase_clock(fastsid_chip *chip, uint32_t amount);
// A new text (heap_string), freed with heap_free.
char *fastsid_describe(const fastsid_chip *chip);

// Inner steps, named for tests and the describe text.
void fastsid_update_voice(fastsid_voice *voice);
void fastsid_set_envelope_mode(fastsid_voice *voice, int mode);
void fastsid_update_filter(fastsid_chip *chip);
void fastsid_build_filter_tables(fastsid_chip *chip, int sample_rate);
// The noise shift register advanced by k (0-15) shifts at once.
uint32_t fastsid_noise_advance(uint32_t noise_register, unsigned k);
// The eight output taps of the noise register as one byte.
uint8_t fastsid_noise_byte(uint32_t noise_register);
