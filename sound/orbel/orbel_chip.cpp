// orbel_chip.cpp - the Orbel chip: registers, clocking and the three
// sampling methods (see orbel_chip.h).

#include "sound/orbel/orbel_chip.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

OrbelChipState::OrbelChipState()
{
    std::memset(registers, 0, sizeof registers);
    bus_value = bus_value_ttl = 0;
    for (int v = 0; v < 3; v++) {
        accumulator[v] = shift_register[v] = rate_counter[v] = 0;
        exponential_counter[v] = envelope_counter[v] = 0;
        envelope_state[v] = ORBEL_ENV_RELEASE;
        hold_zero[v] = 0;
    }
}

double orbel_bessel_i0(double x)
{
    double sum = 1, term = 1, half = x / 2;
    for (int k = 1;; k++) {
        double factor = half / k;
        term *= factor * factor;
        sum += term;
        if (term < 1e-21 * sum)
            return sum;
    }
}

OrbelChip::OrbelChip()
{
    // Voice n is synced and ring-modulated by voice n - 1 (voice 0 by 2).
    for (int v = 0; v < 3; v++) {
        voice[v].wave.sync_source = &voice[(v + 2) % 3].wave;
        voice[v].wave.sync_destination = &voice[(v + 1) % 3].wave;
    }
    pot_x = pot_y = 0xff;
    previous_sample = 0;
    sample_index = 0;
    fir_n = fir_end = fir_step = fir_half_cycles = 0;
    fir_row_length = fir_row_back = 0;
    fir_block_length = 16;
    rest_shortcut = true;
    set_sampling(985248, ORBEL_SAMPLE_FAST, 44100, -1, 0.97);
    bus_value = bus_value_ttl = 0;
    external_input = 0;
}

void OrbelChip::set_model(int model)
{
    for (auto &v : voice)
        v.set_model(model);
    filter.set_model(model);
    output_stage.set_model(model);
}

void OrbelChip::reset(void)
{
    for (auto &v : voice)
        v.reset();
    filter.reset();
    output_stage.reset();
    bus_value = bus_value_ttl = 0;
}

uint8_t OrbelChip::read_register(int reg) const
{
    switch (reg) {
    case ORBEL_REG_POTX: return pot_x;
    case ORBEL_REG_POTY: return pot_y;
    case ORBEL_REG_OSC3: return static_cast<uint8_t>(voice[2].wave.output() >> 4);
    case ORBEL_REG_ENV3: return static_cast<uint8_t>(voice[2].envelope.envelope_counter);
    default: return static_cast<uint8_t>(bus_value);
    }
}

void OrbelChip::write_register(int reg, uint8_t value)
{
    bus_value = value;
    bus_value_ttl = ORBEL_BUS_TTL;
    if (reg < 21) {
        OrbelVoice &v = voice[reg / 7];
        switch (reg % 7) {
        case 0: v.wave.write_frequency_low(value); break;
        case 1: v.wave.write_frequency_high(value); break;
        case 2: v.wave.write_pulse_width_low(value); break;
        case 3: v.wave.write_pulse_width_high(value); break;
        case 4: v.write_control(value); break;
        case 5: v.envelope.write_attack_decay(value); break;
        default: v.envelope.write_sustain_release(value); break;
        }
        return;
    }
    switch (reg) {
    case ORBEL_REG_FC_LO: filter.write_fc_low(value); break;
    case ORBEL_REG_FC_HI: filter.write_fc_high(value); break;
    case ORBEL_REG_RES_FILT: filter.write_resonance_routing(value); break;
    case ORBEL_REG_MODE_VOL: filter.write_mode_volume(value); break;
    default: break;
    }
}

// A voice whose MSB rose resets the voice it syncs, unless it is itself
// being reset by its own source in the same cycle.
void OrbelChip::sync_voices(void)
{
    for (auto &v : voice) {
        OrbelWaveUnit &w = v.wave;
        if (w.msb_rising && w.sync_destination->sync && !(w.sync && w.sync_source->msb_rising))
            w.sync_destination->accumulator = 0;
    }
}

void OrbelChip::step(void)
{
    if (--bus_value_ttl <= 0)
        bus_value = bus_value_ttl = 0;
    for (auto &v : voice)
        v.envelope.step();
    for (auto &v : voice)
        v.wave.step();
    sync_voices();
    filter.step(voice[0].output(), voice[1].output(), voice[2].output(), external_input);
    output_stage.step(filter.output());
}

void OrbelChip::run(int n)
{
    if (n < 1)
        return;
    // The bus fade and the envelopes move as they do at rest.
    run_at_rest(n);
    // The oscillators go in pieces that end where a syncing voice's MSB
    // changes, so each reset falls on its cycle.
    int remaining = n;
    while (remaining > 0) {
        int d = remaining;
        for (auto &v : voice) {
            const OrbelWaveUnit &w = v.wave;
            if (!w.sync_destination->sync || w.frequency == 0)
                continue;
            uint32_t target = (w.accumulator & ORBEL_ACC_MSB) ? 0x1000000 : 0x800000;
            uint32_t to_change = (target - w.accumulator + w.frequency - 1) / w.frequency;
            if (static_cast<int64_t>(to_change) < d)
                d = static_cast<int>(to_change);
        }
        for (auto &v : voice)
            v.wave.run(d);
        sync_voices();
        remaining -= d;
    }
    filter.run(n, voice[0].output(), voice[1].output(), voice[2].output(), external_input);
    output_stage.run(n, filter.output());
}

// At rest no oscillator moves, no envelope level can change and the
// filter and output stage stand at their fixed point for the voices'
// outputs: a run of any length leaves the output as it is and moves only
// the bus value's fade and the envelopes' counters (the rate counters go
// round even while the levels hold).
bool OrbelChip::at_rest(void) const
{
    for (const auto &v : voice) {
        if (!v.at_rest())
            return false;
    }
    return filter.at_rest(voice[0].output(), voice[1].output(), voice[2].output(), external_input)
           && output_stage.at_rest(filter.output());
}

// run(n) of a chip at rest.
void OrbelChip::run_at_rest(int n)
{
    if (n < 1)
        return;
    bus_value_ttl -= n;
    if (bus_value_ttl < 1)
        bus_value = bus_value_ttl = 0;
    for (auto &v : voice)
        v.envelope.run(n);
}

int OrbelChip::output(void) const
{
    int o = output_stage.output() / 11;
    return o < -32768 ? -32768 : o > 32767 ? 32767 : o;
}

int OrbelChip::output_bits(int bits) const
{
    int o = output_stage.output() / (734220 / (1 << bits));
    int high = (1 << (bits - 1)) - 1, low = -(1 << (bits - 1));
    return o < low ? low : o > high ? high : o;
}

// The resampling filter needs the ring to hold its whole span and a pass
// band below the output's Nyquist limit.
bool OrbelChip::set_sampling(double clock, int method, double fs, double pass, double scale)
{
    if (method == ORBEL_SAMPLE_RESAMPLE) {
        if (clock * 123 / fs >= ORBEL_RING_SIZE)
            return false;
        if (pass < 0)
            pass = 40000 / fs >= 0.9 ? 0.45 * fs : 20000;
        // Compared with a margin: the default 90 % band lands on the limit
        // and must not be refused by rounding.
        else if (pass > 0.45 * fs * (1 + 1e-9))
            return false;
        if (scale < 0.9 || scale > 1.0)
            return false;
    }
    sampling_method = method;
    clock_frequency = clock;
    cycles_per_sample = static_cast<int>(clock / fs * 1024 + 0.5);
    sample_offset = 0;
    previous_sample = 0;
    if (method != ORBEL_SAMPLE_RESAMPLE)
        return true;

    double a = -20 * std::log10(1.0 / 65536);
    double beta = 0.1102 * (a - 8.7);
    double i0_beta = orbel_bessel_i0(beta);
    double f = 2 * pass / fs;
    int n = static_cast<int>((a - 8) / (2.285 * M_PI * (1 - f)) + 0.5) / 2 + 1;
    int length = n * 512;
    fir_n = n;
    fir_end = length * 1024;
    double wc = (1 + f) * M_PI / 2;
    double gain = scale * 32768 * (fs / clock) * wc / M_PI;
    // Rounded to the nearest, negative taps too: truncating x + 0.5 would
    // lift each of the hundreds of negative taps by up to one and raise the
    // filter's gain by some 3 % above its scale.
    double next = 0; // value at i + 1
    for (int i = length; i >= 1; i--) {
        double x = wc * i / 512;
        double r = static_cast<double>(i) / length;
        double value = (std::sin(x) * gain / x) * orbel_bessel_i0(beta * std::sqrt(1 - r * r)) / i0_beta;
        fir[i] = static_cast<int16_t>(std::floor(value + 0.5));
        fir_slope[i] = static_cast<int16_t>(std::floor(next - value + 0.5));
        next = value;
    }
    fir[0] = static_cast<int16_t>(std::floor(gain + 0.5));
    fir_slope[0] = static_cast<int16_t>(std::floor(next - gain + 0.5));
    fir_step = static_cast<int>(fs * 512 / clock * 1024 + 0.5);
    fir_half_cycles = static_cast<int>(n * clock / fs + 0.5);
    build_fir_rows();
    std::memset(sample_ring, 0, sizeof sample_ring);
    sample_index = 0;
    return true;
}

// The taps of the two walks away from the centre, back in time from
// h = p and forward from h = FIR step - p, laid out in time order.
void OrbelChip::build_fir_rows(void)
{
    int per_side = fir_end / fir_step + 1;
    fir_row_back = per_side;
    fir_row_length = (2 * per_side + 15) & ~15;
    fir_rows.assign(static_cast<size_t>(fir_row_length) * 1024, 0);
    for (int offset = 0; offset < 1024; offset++) {
        int16_t *row = &fir_rows[static_cast<size_t>(offset) * fir_row_length];
        int p = (offset * fir_step) >> 10;
        int t = fir_row_back - 1;
        for (int h = p; h <= fir_end; h += fir_step)
            row[t--] = static_cast<int16_t>(fir_at(h));
        t = fir_row_back;
        for (int h = fir_step - p; h <= fir_end; h += fir_step)
            row[t++] = static_cast<int16_t>(fir_at(h));
    }
    // The fewest blocks, of whole 16-tap pieces, that keep every sum in 32
    // bits; single taps when even 16 would not (rates far above the usual).
    int pieces = fir_row_length / 16;
    for (int blocks = 1; blocks <= pieces; blocks++) {
        fir_block_length = 16 * ((pieces + blocks - 1) / blocks);
        if (fir_blocks_fit_int32())
            return;
    }
    fir_block_length = 1;
}

bool OrbelChip::fir_blocks_fit_int32(void) const
{
    for (int offset = 0; offset < 1024; offset++) {
        const int16_t *row = &fir_rows[static_cast<size_t>(offset) * fir_row_length];
        for (int from = 0; from < fir_row_length; from += fir_block_length) {
            int to = std::min(from + fir_block_length, fir_row_length);
            int64_t sum = 0;
            for (int t = from; t < to; t++)
                sum += std::abs(row[t]);
            if (sum * 32768 > INT32_MAX)
                return false;
        }
    }
    return true;
}

void OrbelChip::set_sample_frequency(double fs)
{
    cycles_per_sample = static_cast<int>(clock_frequency / fs * 1024 + 0.5);
}

int OrbelChip::render(int *cycles, int16_t *buffer, int n, int interleave)
{
    switch (sampling_method) {
    case ORBEL_SAMPLE_INTERPOLATE: return render_interpolate(cycles, buffer, n, interleave);
    case ORBEL_SAMPLE_RESAMPLE: return render_resample(cycles, buffer, n, interleave);
    default: return render_fast(cycles, buffer, n, interleave);
    }
}

int OrbelChip::render_fast(int *cycles, int16_t *buffer, int n, int interleave)
{
    if (rest_shortcut && at_rest())
        return render_fast_at_rest(cycles, buffer, n, interleave);
    int budget = *cycles, written = 0;
    for (;;) {
        int next = cycles_per_sample + sample_offset + 512;
        int c = next >> 10;
        if (c > budget || written >= n)
            break;
        run(c);
        budget -= c;
        sample_offset = (next & 1023) - 512;
        buffer[written++ * interleave] = static_cast<int16_t>(output());
        // A chip that falls silent goes on at rest from here.
        if ((written & 63) == 0 && rest_shortcut && at_rest()) {
            *cycles = budget;
            return written + render_fast_at_rest(cycles, buffer + written * interleave, n - written,
                                                 interleave);
        }
    }
    if (written < n) {
        run(budget);
        sample_offset -= budget * 1024;
        budget = 0;
    }
    *cycles = budget;
    return written;
}

// render_fast() with one output throughout and the counters moved once by
// all the cycles: the fade and the envelope counters end where the runs
// one sample at a time would leave them. Samples 1 to k take (k x cycles
// per sample + offset + 512) / 1024 cycles together (the offset can lie
// far below -512 after a call that ended between samples), so the samples
// that fit in the budget are counted, not stepped through.
int OrbelChip::render_fast_at_rest(int *cycles, int16_t *buffer, int n, int interleave)
{
    int budget = *cycles, written = 0, used = 0;
    int16_t sample = static_cast<int16_t>(output());
    if (cycles_per_sample > 0 && budget >= 0) {
        int64_t start = sample_offset + 512;
        int64_t fit = ((static_cast<int64_t>(budget) + 1) * 1024 - start - 1) / cycles_per_sample;
        written = static_cast<int>(std::min<int64_t>(std::max<int64_t>(fit, 0), std::max(n, 0)));
        if (written > 0) {
            int64_t end = static_cast<int64_t>(written) * cycles_per_sample + start;
            used = static_cast<int>(end >> 10);
            budget -= used;
            sample_offset = static_cast<int>(end & 1023) - 512;
        }
        for (int i = 0; i < written; i++)
            buffer[i * interleave] = sample;
    } else {
        for (;;) {
            int next = cycles_per_sample + sample_offset + 512;
            int c = next >> 10;
            if (c > budget || written >= n)
                break;
            budget -= c;
            used += c;
            sample_offset = (next & 1023) - 512;
            buffer[written++ * interleave] = sample;
        }
    }
    if (written < n) {
        used += budget;
        sample_offset -= budget * 1024;
        budget = 0;
    }
    run_at_rest(used);
    *cycles = budget;
    return written;
}

int OrbelChip::render_interpolate(int *cycles, int16_t *buffer, int n, int interleave)
{
    int budget = *cycles, written = 0;
    for (;;) {
        int a = sample_offset + cycles_per_sample;
        int c = a >> 10;
        if (c > budget || written >= n)
            break;
        for (int i = 0; i < c - 1; i++)
            step();
        if (c >= 1) {
            previous_sample = static_cast<int16_t>(output());
            step();
        }
        budget -= c;
        sample_offset = a & 1023;
        int now = output();
        buffer[written++ * interleave] =
            static_cast<int16_t>(previous_sample + (((now - previous_sample) * (a & 1023)) >> 10));
        previous_sample = static_cast<int16_t>(now);
    }
    if (written < n) {
        for (int i = 0; i < budget; i++) {
            if (i == budget - 1)
                previous_sample = static_cast<int16_t>(output());
            step();
        }
        sample_offset -= budget * 1024;
        budget = 0;
    }
    *cycles = budget;
    return written;
}

// Every ring entry is kept in its copies past the ring's end as well.
void OrbelChip::store_ring_sample(int16_t sample)
{
    int i = sample_index;
    sample_ring[i] = sample;
    if (i < fir_row_length)
        sample_ring[i + ORBEL_RING_SIZE] = sample;
    if (i + ORBEL_RING_SIZE < fir_row_length)
        sample_ring[i + 2 * ORBEL_RING_SIZE] = sample;
    sample_index = (i + 1) & (ORBEL_RING_SIZE - 1);
}

// Plain loops over contiguous int16 rows, which the compiler turns into
// vector multiply-adds, in blocks whose 32-bit sums are exact: the table's
// build sizes them so that a block's absolute taps times the largest sample
// fit (a whole row's would not).
int16_t OrbelChip::resampled_output(void) const
{
    int start = (sample_index - fir_half_cycles - fir_row_back) & (ORBEL_RING_SIZE - 1);
    const int16_t *ring = sample_ring + start;
    const int16_t *row = &fir_rows[static_cast<size_t>(sample_offset & 1023) * fir_row_length];
    int64_t v = 0;
    for (int from = 0; from < fir_row_length; from += fir_block_length) {
        int to = std::min(from + fir_block_length, fir_row_length);
        int32_t sum = 0;
        for (int t = from; t < to; t++)
            sum += ring[t] * row[t];
        v += sum;
    }
    int64_t w = v >> 8;
    if (w >= 0x400000)
        return 32767;
    if (w < -0x400000)
        return -32768;
    return static_cast<int16_t>(w >> 7);
}

int OrbelChip::render_resample(int *cycles, int16_t *buffer, int n, int interleave)
{
    int budget = *cycles, written = 0;
    for (;;) {
        int b = sample_offset + cycles_per_sample;
        int c = b >> 10;
        if (c > budget || written >= n)
            break;
        for (int i = 0; i < c; i++) {
            step();
            store_ring_sample(static_cast<int16_t>(output()));
        }
        budget -= c;
        sample_offset = b & 1023;
        buffer[written++ * interleave] = resampled_output();
    }
    if (written < n) {
        for (int i = 0; i < budget; i++) {
            step();
            store_ring_sample(static_cast<int16_t>(output()));
        }
        sample_offset -= budget * 1024;
        budget = 0;
    }
    *cycles = budget;
    return written;
}

namespace {

// The record leaves out the two periods; both follow from the rest. The
// rate period is the one of the state's nibble; outside attack the
// exponential period is the one set at the nearest level at or above the
// counter (the level the decay or release last passed).
void orbel_restore_periods(OrbelEnvelopeUnit *e)
{
    switch (e->state) {
    case ORBEL_ENV_ATTACK: e->rate_period = orbel_rate_periods[e->attack]; break;
    case ORBEL_ENV_DECAY_SUSTAIN: e->rate_period = orbel_rate_periods[e->decay]; break;
    default: e->rate_period = orbel_rate_periods[e->release]; break;
    }
    static const struct { uint32_t level, period; } levels[] = {
        {0, 1}, {6, 30}, {14, 16}, {26, 8}, {54, 4}, {93, 2}, {255, 1}};
    for (auto l : levels) {
        if (e->envelope_counter <= l.level) {
            e->exponential_period = l.period;
            break;
        }
    }
}

} // namespace

OrbelChipState OrbelChip::export_state(void) const
{
    OrbelChipState s;
    for (int v = 0; v < 3; v++) {
        const OrbelWaveUnit &w = voice[v].wave;
        const OrbelEnvelopeUnit &e = voice[v].envelope;
        uint8_t *r = s.registers + v * 7;
        r[0] = static_cast<uint8_t>(w.frequency & 0xff);
        r[1] = static_cast<uint8_t>(w.frequency >> 8);
        r[2] = static_cast<uint8_t>(w.pulse_width & 0xff);
        r[3] = static_cast<uint8_t>(w.pulse_width >> 8);
        r[4] = static_cast<uint8_t>((w.waveform << 4) | (w.test ? ORBEL_CTRL_TEST : 0)
                                    | (w.ring ? ORBEL_CTRL_RING : 0)
                                    | (w.sync ? ORBEL_CTRL_SYNC : 0) | (e.gate ? ORBEL_CTRL_GATE : 0));
        r[5] = static_cast<uint8_t>((e.attack << 4) | e.decay);
        r[6] = static_cast<uint8_t>((e.sustain << 4) | e.release);
        s.accumulator[v] = static_cast<int>(w.accumulator);
        s.shift_register[v] = static_cast<int>(w.shift_register);
        s.rate_counter[v] = static_cast<int>(e.rate_counter);
        s.exponential_counter[v] = static_cast<int>(e.exponential_counter);
        s.envelope_counter[v] = static_cast<int>(e.envelope_counter);
        s.envelope_state[v] = e.state;
        s.hold_zero[v] = e.hold_zero ? 1 : 0;
    }
    s.registers[ORBEL_REG_FC_LO] = static_cast<uint8_t>(filter.fc & 7);
    s.registers[ORBEL_REG_FC_HI] = static_cast<uint8_t>(filter.fc >> 3);
    s.registers[ORBEL_REG_RES_FILT] = static_cast<uint8_t>((filter.resonance << 4) | filter.routing);
    s.registers[ORBEL_REG_MODE_VOL] = static_cast<uint8_t>(
        (filter.mode << 4) | filter.volume | (filter.voice3_off ? 0x80 : 0));
    s.registers[ORBEL_REG_POTX] = s.registers[ORBEL_REG_POTY] = 0xff;
    s.registers[ORBEL_REG_OSC3] = read_register(ORBEL_REG_OSC3);
    s.registers[ORBEL_REG_ENV3] = read_register(ORBEL_REG_ENV3);
    s.bus_value = bus_value;
    s.bus_value_ttl = bus_value_ttl;
    return s;
}

void OrbelChip::import_state(const OrbelChipState &s)
{
    for (int reg = 0; reg <= ORBEL_REG_MODE_VOL; reg++)
        write_register(reg, s.registers[reg]);
    bus_value = s.bus_value;
    bus_value_ttl = s.bus_value_ttl;
    for (int v = 0; v < 3; v++) {
        OrbelWaveUnit &w = voice[v].wave;
        OrbelEnvelopeUnit &e = voice[v].envelope;
        w.accumulator = static_cast<uint32_t>(s.accumulator[v]) & ORBEL_ACC_MASK;
        w.shift_register = static_cast<uint32_t>(s.shift_register[v]) & 0x7fffff;
        e.rate_counter = static_cast<uint32_t>(s.rate_counter[v]) & 0xffff;
        e.exponential_counter = static_cast<uint32_t>(s.exponential_counter[v]);
        e.envelope_counter = static_cast<uint32_t>(s.envelope_counter[v]) & 0xff;
        e.state = s.envelope_state[v] >= 0 && s.envelope_state[v] <= 2 ? s.envelope_state[v]
                                                                       : ORBEL_ENV_RELEASE;
        e.hold_zero = s.hold_zero[v] != 0;
        orbel_restore_periods(&e);
    }
}
