// orbel_chip.h - the Orbel engine: a cycle-exact model of one SID.
//
// Models: three voices (orbel_voice.h) with hard sync and ring modulation
// each from the voice before, the filter and the board's output stage
// (orbel_filter.h), the register interface with the value last written
// fading from the data bus after 8192 cycles, OSC3 and ENV3 read-back, and
// the conversion of one output value per cycle to the host's rate by one of
// three methods: fast (the output at the nearest cycle), interpolating
// (linear between the two cycles around the sample) and resampling (a
// Kaiser-windowed sinc over a ring of per-cycle outputs). The chip advances
// a cycle at a time or in runs bounded by the next hard-sync event; a run
// takes the voice outputs once, so it is close to, not bit-equal with, the
// same number of single cycles.
// Not modelled: the paddle inputs (POTX and POTY read 255; the machine
// answers them from the mouse before they reach the chip).
// Reference: MOS 6581 SID data sheet; MOS 8580 data sheet; J. F. Kaiser,
// "Nonrecursive digital filter design using the I0-sinh window function"
// (1974) for the resampling window.
#pragma once

#include <cstdint>
#include <vector>

#include "sound/orbel/orbel_filter.h"
#include "sound/orbel/orbel_voice.h"

enum orbel_sampling_method : int {
    ORBEL_SAMPLE_FAST = 0,
    ORBEL_SAMPLE_INTERPOLATE = 1,
    ORBEL_SAMPLE_RESAMPLE = 2
};

constexpr int ORBEL_RING_SIZE = 16384;
constexpr int ORBEL_FIR_MAX = 31745;
constexpr int ORBEL_BUS_TTL = 8192;

enum orbel_register : int {
    ORBEL_REG_FC_LO = 21, ORBEL_REG_FC_HI = 22, ORBEL_REG_RES_FILT = 23,
    ORBEL_REG_MODE_VOL = 24, ORBEL_REG_POTX = 25, ORBEL_REG_POTY = 26,
    ORBEL_REG_OSC3 = 27, ORBEL_REG_ENV3 = 28
};

struct OrbelChipState {
    uint8_t registers[32];
    int bus_value;
    int bus_value_ttl;
    int accumulator[3];
    int shift_register[3];
    int rate_counter[3];
    int exponential_counter[3];
    int envelope_counter[3];
    int envelope_state[3];
    uint8_t hold_zero[3];

    OrbelChipState();
};

double orbel_bessel_i0(double x);

struct OrbelChip {
    OrbelVoice voice[3];
    OrbelFilter filter;
    OrbelOutputStage output_stage;
    uint8_t pot_x, pot_y;
    int bus_value;
    int bus_value_ttl;
    double clock_frequency;
    int external_input;
    int sample_offset;
    int16_t previous_sample;
    int sample_index;
    // The ring of per-cycle outputs, followed by copies of its start so that
    // a filter span starting anywhere in it reads on without wrapping (the
    // span can be longer than the ring).
    int16_t sample_ring[3 * ORBEL_RING_SIZE];
    int sampling_method;
    int cycles_per_sample;
    int fir_step;
    int fir_half_cycles;
    int fir_n;
    int fir_end;
    int16_t fir[ORBEL_FIR_MAX];
    int16_t fir_slope[ORBEL_FIR_MAX];
    // The filter read at every position a sample needs, one row per sample
    // offset (1024 rows), zero-padded to one length: row[t] weighs ring
    // sample (sample index - half-length - fir_row_back + t), so each output
    // sample is one contiguous dot product instead of a table lookup and an
    // interpolation per tap. Built with the FIR table.
    std::vector<int16_t> fir_rows;
    int fir_row_length;
    int fir_row_back;
    int fir_block_length; // taps summed in 32 bits at a time
    // A chip at rest (see at_rest()) is rendered by moving only its
    // counters; off, every cycle takes the full path (for comparing the two).
    bool rest_shortcut;

    OrbelChip();
    void set_model(int model);
    void enable_filter(int on) { filter.enabled = on != 0; }
    void enable_output_stage(int on) { output_stage.enabled = on != 0; }
    void feed_input(int sample) { external_input = sample * 48; }
    void reset(void);
    uint8_t read_register(int reg) const;
    void write_register(int reg, uint8_t value);
    void step(void);
    void run(int n);
    bool at_rest(void) const;
    void run_at_rest(int n);
    int output(void) const;
    int output_bits(int bits) const;
    bool set_sampling(double clock, int method, double sample_frequency, double pass_frequency,
                      double filter_scale);
    void set_sample_frequency(double sample_frequency);
    int render(int *cycles, int16_t *buffer, int n, int interleave);
    OrbelChipState export_state(void) const;
    void import_state(const OrbelChipState &state);

    // The three voice outputs after sync, into the filter and output stage.
    void sync_voices(void);
    int fir_at(int h) const { return fir[h >> 10] + (((h & 1023) * fir_slope[h >> 10]) >> 10); }
    int16_t resampled_output(void) const;
    void build_fir_rows(void);
    bool fir_blocks_fit_int32(void) const;
    void store_ring_sample(int16_t sample);
    int render_fast(int *cycles, int16_t *buffer, int n, int interleave);
    int render_fast_at_rest(int *cycles, int16_t *buffer, int n, int interleave);
    int render_interpolate(int *cycles, int16_t *buffer, int n, int interleave);
    int render_resample(int *cycles, int16_t *buffer, int n, int interleave);
};
