// The Orbel chip's register side and its three sampling methods, measured
// in the samples they produce at 44100 and 48000 Hz.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "sound/orbel/orbel_chip.h"

namespace {

// Cycles in one second. Rendering this many cycles must therefore yield about as many samples as
// the sampling rate.
constexpr double PAL_CLOCK = 985248;

// The control register is written last, because its gate bit starts the envelope and the full
// sustain level and volume must be in place by then. The expectation on set_sampling does not stop
// the test, so the chip is returned even when the settings were refused.
std::unique_ptr<OrbelChip> chip_playing_triangle(int method, int rate, int frequency)
{
    auto chip = std::make_unique<OrbelChip>();
    EXPECT_TRUE(chip->set_sampling(PAL_CLOCK, method, rate, -1, 0.97));
    chip->write_register(0, static_cast<uint8_t>(frequency));
    chip->write_register(1, static_cast<uint8_t>(frequency >> 8));
    chip->write_register(6, 0xf0);
    chip->write_register(24, 0x0f);
    chip->write_register(4, 0x11);
    return chip;
}

// The budget is taken by value, so render counts down a local copy and the caller keeps its
// number. The buffer has room for one sample every 10 cycles. At 48000 Hz a sample takes about
// 20.5 cycles, so the budget ends first, but a rate above a tenth of the clock could fill the
// buffer and fail the check.
std::vector<int16_t> render_cycles(OrbelChip &chip, int cycles)
{
    std::vector<int16_t> out(cycles / 10 + 16);
    int n = chip.render(&cycles, out.data(), static_cast<int>(out.size()), 1);
    EXPECT_EQ(cycles, 0) << "the budget runs out before the buffer";
    out.resize(n);
    return out;
}

// Amplitude and phase of one frequency in the samples (a single-bin DFT).
double tone_amplitude(const std::vector<int16_t> &s, double hz, double rate)
{
    double re = 0, im = 0;
    for (size_t i = 0; i < s.size(); i++) {
        re += s[i] * std::cos(2 * M_PI * hz * i / rate);
        im += s[i] * std::sin(2 * M_PI * hz * i / rate);
    }
    // A sine of amplitude A sums to about A * size / 2, hence the factor of 2. Squaring both parts
    // drops the phase, so only the amplitude is returned. The samples must not be empty, or the
    // division gives NaN.
    return 2 * std::sqrt(re * re + im * im) / s.size();
}

TEST(orbel_chip, a_written_value_reads_back_from_the_bus_until_8192_cycles_pass)
{
    // Stepping cycle by cycle and running in one go must expire the bus value on the same cycle,
    // so the last cycle is also taken by the method under test.
    for (bool single_steps : {true, false}) {
        OrbelChip chip;
        chip.write_register(5, 0xa7);
        for (int reg : {0, 4, 12, 24, 29, 31})
            EXPECT_EQ(chip.read_register(reg), 0xa7) << reg;
        // These two registers answer with their own value. The later read of register 0 still
        // finds 0xa7, so reading them must not replace the bus value, and no read may prolong its
        // life.
        EXPECT_EQ(chip.read_register(25), 0xff);
        EXPECT_EQ(chip.read_register(26), 0xff);
        if (single_steps) {
            for (int i = 0; i < 8191; i++)
                chip.step();
        } else {
            chip.run(8191);
        }
        EXPECT_EQ(chip.read_register(0), 0xa7) << "one cycle before the fade";
        single_steps ? chip.step() : chip.run(1);
        EXPECT_EQ(chip.read_register(0), 0) << "faded";
    }
}

TEST(orbel_chip, sampling_settings_out_of_range_are_refused_and_change_nothing)
{
    // A pass of -1 leaves the pass band to the set-up. The limit itself is allowed: 44100 * 90 /
    // 200 is 19845 Hz, exactly 0.45 of the rate, while 19900 is refused.
    const struct { const char *name; int method; double rate, pass, scale; bool accepted; } cases[] = {
        {"resampling at 44100", ORBEL_SAMPLE_RESAMPLE, 44100, -1, 0.97, true},
        {"resampling at 7000: ring too short", ORBEL_SAMPLE_RESAMPLE, 7000, -1, 0.97, false},
        {"fast at 7000", ORBEL_SAMPLE_FAST, 7000, -1, 0.97, true},
        {"90 % pass band, on the limit", ORBEL_SAMPLE_RESAMPLE, 44100, 44100 * 90 / 200.0, 0.97, true},
        {"pass above 0.45 fs", ORBEL_SAMPLE_RESAMPLE, 44100, 19900, 0.97, false},
        {"scale below 0.9", ORBEL_SAMPLE_RESAMPLE, 44100, -1, 0.89, false},
        {"scale above 1", ORBEL_SAMPLE_RESAMPLE, 44100, -1, 1.01, false},
    };
    // Each case starts from a fresh chip with accepted settings that differ from the case's own,
    // so a refused call that had stored its method or rate early would show up.
    for (auto c : cases) {
        auto chip = std::make_unique<OrbelChip>();
        ASSERT_TRUE(chip->set_sampling(PAL_CLOCK, ORBEL_SAMPLE_INTERPOLATE, 22050, -1, 0.97));
        int cps = chip->cycles_per_sample;
        EXPECT_EQ(chip->set_sampling(PAL_CLOCK, c.method, c.rate, c.pass, c.scale), c.accepted)
            << c.name;
        if (!c.accepted) {
            EXPECT_EQ(chip->sampling_method, ORBEL_SAMPLE_INTERPOLATE) << c.name;
            EXPECT_EQ(chip->cycles_per_sample, cps) << c.name;
        }
    }
    // Pass band -1: 0.45 fs at 44100 (a 90 % band, 62 taps a side); 20000 Hz
    // at 48000, a narrower transition and so a longer filter.
    auto chip = std::make_unique<OrbelChip>();
    ASSERT_TRUE(chip->set_sampling(PAL_CLOCK, ORBEL_SAMPLE_RESAMPLE, 44100, -1, 0.97));
    EXPECT_EQ(chip->fir_n, 62);
    EXPECT_EQ(chip->fir_end, 62 * 512 * 1024);
    ASSERT_TRUE(chip->set_sampling(PAL_CLOCK, ORBEL_SAMPLE_RESAMPLE, 48000, -1, 0.97));
    int n_48000 = chip->fir_n;
    ASSERT_TRUE(chip->set_sampling(PAL_CLOCK, ORBEL_SAMPLE_RESAMPLE, 48000, 20000, 0.97));
    // 0.45 of 48000 would be 21600 Hz, so equal lengths here show that the default stops at 20000
    // Hz.
    EXPECT_EQ(chip->fir_n, n_48000);
    // Relative to the rate, the band at 48000 Hz is narrower: 20000 of 24000 Hz is 83 % against 90
    // % at 44100. That leaves more space up to half the rate, so fewer taps are enough.
    EXPECT_LT(n_48000, 62);
}

TEST(orbel_chip, every_sampling_method_keeps_pitch_and_level_at_44100_and_48000)
{
    const int frequency = 0x1cd6; // 433.5 Hz
    // The oscillator adds the frequency value to a 24-bit accumulator each cycle and wraps at 2^24
    // = 16777216, so 7382 * 985248 / 16777216 gives about 433.5 Hz.
    double expected = frequency * PAL_CLOCK / 16777216.0;
    for (int rate : {44100, 48000}) {
        // Indexed by the method constant itself, so the three constants have to stay 0, 1 and 2.
        double level[3] = {};
        for (int method : {ORBEL_SAMPLE_FAST, ORBEL_SAMPLE_INTERPOLATE, ORBEL_SAMPLE_RESAMPLE}) {
            SCOPED_TRACE(testing::Message() << "rate " << rate << " method " << method);
            auto chip = chip_playing_triangle(method, rate, frequency);
            // About 50 ms are rendered and thrown away, so the attack and the settling output do
            // not disturb the measured second.
            render_cycles(*chip, 50000);
            std::vector<int16_t> s = render_cycles(*chip, static_cast<int>(PAL_CLOCK));
            EXPECT_NEAR(double(s.size()), rate, 2) << "one second of samples";
            // The tone's peak in the spectrum sits at the expected pitch.
            double at = tone_amplitude(s, expected, rate);
            // A factor of 1.002 is 0.87 Hz away. Over a window of one second a pure tone leaks
            // about 15 % of its amplitude there, below the quarter allowed, whereas a pitch wrong
            // by that much would turn the comparison round.
            EXPECT_GT(at, 4 * tone_amplitude(s, expected * 1.002, rate));
            EXPECT_GT(at, 4 * tone_amplitude(s, expected * 0.998, rate));
            level[method] = at;
        }
        // The resampler's gain carries the 0.97 scale.
        EXPECT_NEAR(level[1] / level[0], 1.0, 0.02);
        EXPECT_NEAR(level[2] / level[0], 0.97, 0.03);
    }
}

TEST(orbel_chip, fast_samples_fall_on_the_nearest_cycle_22_or_23_apart)
{
    auto chip = std::make_unique<OrbelChip>();
    ASSERT_TRUE(chip->set_sampling(PAL_CLOCK, ORBEL_SAMPLE_FAST, 44100, -1, 0.97));
    // The interval is kept in 1/1024 cycle: 22.3412 * 1024 is 22877.4, stored as 22877.
    EXPECT_EQ(chip->cycles_per_sample, static_cast<int>(PAL_CLOCK / 44100 * 1024 + 0.5));
    int total = 0;
    for (int i = 0; i < 2000; i++) {
        int16_t sample;
        // 23 cycles are the longest interval, so one sample fits into every budget. When it takes
        // only 22, one cycle must be left over.
        int budget = 23;
        int before = budget;
        int n = chip->render(&budget, &sample, 1, 1);
        // One sample asked for: the cycles it took are what left the budget.
        ASSERT_EQ(n, 1);
        int spent = before - budget;
        ASSERT_TRUE(spent == 22 || spent == 23) << spent;
        // What rounding to a whole cycle leaves is carried on, at most half a cycle either way.
        // From 0, a step of 22877 gives 22 cycles and leaves 349. The next step makes 23226, which
        // is nearest to 23 cycles and leaves -326.
        ASSERT_GE(chip->sample_offset, -512);
        ASSERT_LE(chip->sample_offset, 511);
        total += spent;
    }
    // The carried remainder keeps the rounding from adding up: 22 cycles each time would give
    // 44000 instead of about 44682. Storing the interval as 22877 costs only 0.8 cycle over the
    // 2000 samples.
    EXPECT_NEAR(total, 2000 * PAL_CLOCK / 44100, 1);
}

TEST(orbel_chip, the_budget_left_over_when_the_buffer_fills_stays_for_the_next_call)
{
    for (int method : {ORBEL_SAMPLE_FAST, ORBEL_SAMPLE_INTERPOLATE, ORBEL_SAMPLE_RESAMPLE}) {
        auto chip = chip_playing_triangle(method, 44100, 0x1000);
        int16_t buffer[10];
        int cycles = 1000;
        EXPECT_EQ(chip->render(&cycles, buffer, 10, 1), 10) << method;
        // Ten samples take about 223 of the 1000 cycles, so some 777 must come back to the caller.
        EXPECT_GT(cycles, 700) << method;
        int left = cycles;
        std::vector<int16_t> rest(100);
        // The division drops the unfinished sample: 777 * 1024 / 22877 is 34.8, so 34 samples. The
        // cycles after the last of them are still run, which is why the budget ends at 0.
        EXPECT_EQ(chip->render(&cycles, rest.data(), 100, 1), left * 1024 / chip->cycles_per_sample)
            << method;
        EXPECT_EQ(cycles, 0);
    }
}

TEST(orbel_chip, resampling_starts_from_a_cleared_ring_after_reconfiguration)
{
    // The test bit holds pulse at $FFF: a constant high level (on the 8580,
    // whose voices carry no DC).
    auto chip = std::make_unique<OrbelChip>();
    chip->set_model(ORBEL_MODEL_8580);
    chip->enable_output_stage(0);
    chip->write_register(6, 0xf0);
    chip->write_register(24, 0x0f);
    chip->write_register(4, 0x49);
    chip->run(100000);
    // Set only after the long run, when the output is already constant. Any samples kept in the
    // ring from before would then lift the first sample to nearly the full level.
    ASSERT_TRUE(chip->set_sampling(PAL_CLOCK, ORBEL_SAMPLE_RESAMPLE, 44100, -1, 0.97));
    std::vector<int16_t> s = render_cycles(*chip, 20000);
    int level = chip->output();
    // Guards the two checks below, whose tolerances are fractions of the level and would mean
    // little for a chip that is almost silent.
    ASSERT_GT(level, 5000);
    EXPECT_LT(std::abs(s[0]), level / 50) << "the first sample sees mostly zeroes";
    EXPECT_NEAR(s.back(), level * 0.97, level * 0.01) << "settled at the scaled level";
}

// The resampled sample as the walk over the FIR table defines it: back in
// time from the centre with h = p, p + FIR step, ..., forward with
// h = FIR step - p, ..., each tap read from the table with its slope.
int16_t resampled_by_table_walk(const OrbelChip &chip)
{
    // Masking wraps the index in both directions, also when k goes below zero. It needs a ring
    // size that is a power of two.
    const int mask = ORBEL_RING_SIZE - 1;
    // Turns the fraction of a cycle into a distance in the FIR table. An offset of 512 is half a
    // cycle and gives half a FIR step.
    int p = ((chip.sample_offset & 1023) * chip.fir_step) >> 10;
    int64_t v = 0;
    int k = chip.sample_index - chip.fir_half_cycles - 1;
    for (int h = p; h <= chip.fir_end; h += chip.fir_step)
        v += int64_t(chip.sample_ring[k-- & mask]) * chip.fir_at(h);
    k = chip.sample_index - chip.fir_half_cycles;
    // Starting at one step minus p keeps the spacing even across the centre. With p = 0 the
    // backward walk has already taken the centre tap, and this one begins a full step away, so no
    // tap counts twice.
    for (int h = chip.fir_step - p; h <= chip.fir_end; h += chip.fir_step)
        v += int64_t(chip.sample_ring[k++ & mask]) * chip.fir_at(h);
    int64_t w = v >> 8;
    // The two shifts divide by 2^15 in total, and the range is checked before narrowing. 0x3fffff
    // >> 7 is 32767, the largest value that fits, while 0x400000 >> 7 would be 32768 and wrap to a
    // negative sample.
    return w >= 0x400000 ? 32767 : w < -0x400000 ? -32768 : static_cast<int16_t>(w >> 7);
}

TEST(orbel_chip, resampled_samples_equal_the_fir_table_walk_at_every_offset)
{
    // 7420 Hz: the filter's span is longer than the ring, so some ring
    // entries are read twice. A block length, when given, replaces the one
    // the set-up chose (16 taps: the shortest vector block; 1: the fallback).
    const struct { const char *name; int rate; double pass; int block; } cases[] = {
        {"44100", 44100, -1, 0}, {"48000", 48000, -1, 0},
        {"44100 pass 50 %", 44100, 11025, 0}, {"22050", 22050, -1, 0},
        {"7420: span over the ring", 7420, -1, 0}, {"44100 in 16-tap blocks", 44100, -1, 16},
        {"44100 tap by tap", 44100, -1, 1},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        // Full-volume sawtooth and pulse, unfiltered: the loudest the chip
        // gets, both signs.
        auto chip = std::make_unique<OrbelChip>();
        chip->enable_filter(0);
        ASSERT_TRUE(chip->set_sampling(PAL_CLOCK, ORBEL_SAMPLE_RESAMPLE, c.rate, c.pass, 0.97));
        // Has to follow set_sampling, which picks a block length of its own. 0 keeps that choice.
        if (c.block)
            chip->fir_block_length = c.block;
        const uint8_t writes[][2] = {{24, 0x0f}, {1, 0x31}, {6, 0xf0}, {4, 0x21}, {8, 0x07},
                                     {10, 0x40}, {11, 0x08}, {13, 0xf0}, {11, 0x41}};
        for (auto w : writes)
            chip->write_register(w[0], w[1]);
        // Fills the ring with real signal before anything is compared. The buffer is far larger
        // than needed, so the whole budget is used.
        int cycles = 100000;
        std::vector<int16_t> warm(20000);
        chip->render(&cycles, warm.data(), static_cast<int>(warm.size()), 1);
        int lo = 0, hi = 0;
        std::vector<bool> offsets(1024);
        // One sample per call, because the table walk reads the ring, index and offset as they
        // stand right after that sample. A second sample would move them on.
        for (int i = 0; i < 3000; i++) {
            int16_t sample;
            int budget = 1000;
            ASSERT_EQ(chip->render(&budget, &sample, 1, 1), 1);
            ASSERT_EQ(sample, resampled_by_table_walk(*chip)) << "sample " << i;
            offsets[chip->sample_offset & 1023] = true;
            lo = std::min(lo, int(sample)), hi = std::max(hi, int(sample));
        }
        EXPECT_LT(lo, -4000);
        EXPECT_GT(hi, 4000);
        // The offset moves by cycles_per_sample modulo 1024, so a common factor limits how many
        // values it meets. With a factor of 8 it would meet just 1024 / 8 = 128.
        EXPECT_GE(std::count(offsets.begin(), offsets.end(), true), 128) << "many offsets met";
    }
}

TEST(orbel_chip, state_export_and_import_continue_the_same_sound)
{
    auto a = chip_playing_triangle(ORBEL_SAMPLE_FAST, 44100, 0x2345);
    a->write_register(7 + 1, 0x11);
    a->write_register(7 + 5, 0x48);
    a->write_register(7 + 6, 0x8a);
    a->write_register(7 + 4, 0x81);
    a->write_register(14 + 1, 0x05);
    a->write_register(14 + 4, 0x15);
    a->write_register(14 + 6, 0x09);
    a->write_register(23, 0x72);
    a->write_register(22, 0x40);
    a->write_register(24, 0x1f);
    render_cycles(*a, 123457);
    a->write_register(7 + 4, 0x80); // voice 2 into release
    render_cycles(*a, 3000);
    OrbelChipState state = a->export_state();
    // The export gives register 25 as it reads, but the write-only control register as it was last
    // written, not as the bus value.
    EXPECT_EQ(state.registers[25], 0xff);
    EXPECT_EQ(state.registers[7 + 4], 0x80);
    EXPECT_EQ(state.envelope_state[1], ORBEL_ENV_RELEASE);

    auto b = std::make_unique<OrbelChip>();
    b->import_state(state);
    for (int v = 0; v < 3; v++) {
        EXPECT_EQ(b->voice[v].wave.accumulator, a->voice[v].wave.accumulator);
        EXPECT_EQ(b->voice[v].envelope.rate_period, a->voice[v].envelope.rate_period) << v;
        EXPECT_EQ(b->voice[v].envelope.exponential_period,
                  a->voice[v].envelope.exponential_period) << v;
    }
    // The filter's and output stage's integrators are not in the record: a
    // restored chip settles to the same samples within a short time.
    b->filter.Vhp = a->filter.Vhp, b->filter.Vbp = a->filter.Vbp, b->filter.Vlp = a->filter.Vlp;
    b->output_stage = a->output_stage;
    // Puts both chips on the same sampling grid. Chip b never calls set_sampling, so the equality
    // below also relies on a new chip's default sampling matching the settings given to a.
    b->sample_offset = a->sample_offset;
    std::vector<int16_t> sa = render_cycles(*a, 200000), sb = render_cycles(*b, 200000);
    // Compared from the very first sample, which is possible only because the filter, the output
    // stage and the offset were copied by hand above.
    EXPECT_EQ(sa, sb);
}

// Two chips given the same writes and the same render calls, one taking
// the shortcut for a chip at rest and one the full path throughout.
struct orbel_rest_pair {
    std::unique_ptr<OrbelChip> quick = std::make_unique<OrbelChip>();
    std::unique_ptr<OrbelChip> full = std::make_unique<OrbelChip>();
    int rest_calls = 0, busy_calls = 0, came_to_rest = 0, woke = 0;
    bool was_at_rest = false;

    // The one difference between the two chips. Everything else reaches them through both() or
    // render().
    orbel_rest_pair() { full->rest_shortcut = false; }

    // The function runs twice, so it must do the same to each chip. Random values have to be drawn
    // before the call, not inside it.
    template <typename F> void both(F f)
    {
        f(*quick);
        f(*full);
    }

    void write(int reg, uint8_t value)
    {
        both([&](OrbelChip &c) { c.write_register(reg, value); });
    }

    // Every sample, every register read and every counter agree.
    void render(int cycles, int room)
    {
        // Asked before rendering, so a call counts by the state it starts in. A chip that comes to
        // rest during a call is counted at the next one.
        bool rest = quick->at_rest();
        (rest ? rest_calls : busy_calls)++;
        // The call has already been counted on the line above, so the sum is 1 on the first call.
        // A chip at rest from the start is thus not taken as having come to rest.
        came_to_rest += rest && !was_at_rest && rest_calls + busy_calls > 1;
        woke += !rest && was_at_rest;
        was_at_rest = rest;
        // Samples go to the odd positions, and the rest keeps the filler 7. With room for 3, they
        // land at 1, 3 and 5 of 8 entries. Comparing whole buffers also shows a write outside
        // those places if only one path makes it.
        std::vector<int16_t> q(2 * room + 2, 7), f(2 * room + 2, 7);
        int cq = cycles, cf = cycles;
        int nq = quick->render(&cq, q.data() + 1, room, 2);
        int nf = full->render(&cf, f.data() + 1, room, 2);
        ASSERT_EQ(nq, nf);
        ASSERT_EQ(cq, cf);
        ASSERT_EQ(q, f);
        ASSERT_EQ(quick->sample_offset, full->sample_offset);
        for (int reg = 0; reg < 32; reg++)
            ASSERT_EQ(quick->read_register(reg), full->read_register(reg)) << "register " << reg;
        OrbelChipState a = quick->export_state(), b = full->export_state();
        ASSERT_EQ(0, std::memcmp(a.registers, b.registers, sizeof a.registers));
        ASSERT_EQ(a.bus_value, b.bus_value);
        ASSERT_EQ(a.bus_value_ttl, b.bus_value_ttl);
        for (int v = 0; v < 3; v++) {
            SCOPED_TRACE(testing::Message() << "voice " << v);
            ASSERT_EQ(a.accumulator[v], b.accumulator[v]);
            ASSERT_EQ(a.shift_register[v], b.shift_register[v]);
            ASSERT_EQ(a.rate_counter[v], b.rate_counter[v]);
            ASSERT_EQ(a.exponential_counter[v], b.exponential_counter[v]);
            ASSERT_EQ(a.envelope_counter[v], b.envelope_counter[v]);
            ASSERT_EQ(a.envelope_state[v], b.envelope_state[v]);
            ASSERT_EQ(a.hold_zero[v], b.hold_zero[v]);
            ASSERT_EQ(quick->voice[v].wave.msb_rising, full->voice[v].wave.msb_rising);
            ASSERT_EQ(quick->voice[v].envelope.exponential_period,
                      full->voice[v].envelope.exponential_period);
        }
        const OrbelFilter &fq = quick->filter, &ff = full->filter;
        // Compared without tolerance: a small difference left by the shortcut would carry on into
        // the samples once the chip is woken.
        ASSERT_TRUE(fq.Vhp == ff.Vhp && fq.Vbp == ff.Vbp && fq.Vlp == ff.Vlp && fq.Vnf == ff.Vnf);
        const OrbelOutputStage &oq = quick->output_stage, &of = full->output_stage;
        ASSERT_TRUE(oq.Vhp == of.Vhp && oq.Vlp == of.Vlp && oq.Vo == of.Vo);
    }
};

TEST(orbel_chip, a_chip_at_rest_renders_the_same_samples_reads_and_counters_as_the_full_path)
{
    // Scripted: silent from power-on with the bus value fading, a note, the
    // note released with the oscillators stopped until it rests again (the
    // output stage settles on the voices' DC), then written again.
    {
        SCOPED_TRACE("scripted");
        orbel_rest_pair p;
        p.write(24, 0x00);
        // 9000 cycles go past the 8192 after which the bus value fades, so the fade falls inside a
        // single call made at rest.
        p.render(9000, 500);
        p.write(24, 0x0f);
        p.write(0, 0x34), p.write(1, 0x12), p.write(5, 0x11), p.write(6, 0xf0), p.write(4, 0x21);
        p.render(60000, 5000);
        p.write(4, 0x20);
        p.render(20000, 5000);
        p.write(0, 0), p.write(1, 0);
        for (int i = 0; i < 20; i++)
            p.render(20000, 950); // the room runs out now and then
        ASSERT_GT(p.came_to_rest, 0);
        p.write(4, 0x41);
        p.render(20000, 5000);
        EXPECT_GT(p.woke, 0);
    }
    // A fixed seed makes each run repeat the same trials, so a reported trial number can be
    // reproduced.
    std::mt19937 random(1964);
    auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    int came_to_rest = 0, woke = 0;
    for (int trial = 0; trial < 24; trial++) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        orbel_rest_pair p;
        int model = trial & 1 ? ORBEL_MODEL_8580 : ORBEL_MODEL_6581;
        // The divisors 4 and 3 together with the model's parity bring every mix of model, filter
        // and output stage once in 12 trials, so twice in 24.
        bool filters = trial % 4 < 2, stage = trial % 3 != 0;
        int input = trial % 5 == 0 ? -32768 : trial % 5 == 1 ? 1234 : 0;
        p.both([&](OrbelChip &c) {
            c.set_model(model);
            c.enable_filter(filters);
            c.enable_output_stage(stage);
            c.feed_input(input);
        });
        for (int event = 0; event < 40; event++) {
            // Three events in ten write nothing, which lets a chip rest across several render
            // calls.
            int writes = chance(30) ? 0 : 1 + static_cast<int>(random() % 3);
            for (int w = 0; w < writes; w++) {
                int reg = static_cast<int>(random() % 25);
                uint8_t value = static_cast<uint8_t>(random());
                // Folds the three voices onto one set of roles: register 18 becomes 4, voice 3's
                // control register. Registers 21 to 24 keep their number and so never match a
                // voice role.
                int role = reg < 21 ? reg % 7 : reg;
                // Mostly stopped oscillators and quick envelopes, so that
                // chips come to rest and are woken again.
                if ((role == 0 || role == 1) && chance(70))
                    value = 0;
                if (role == 4 && chance(50))
                    value &= 0xfe;
                // Limits the upper half to 7 and the lower half to 3, which keeps attack, decay
                // and release short.
                if (role == 5 || role == 6)
                    value &= 0x73;
                p.write(reg, value);
            }
            int cycles = chance(40) ? static_cast<int>(random() % 200)
                                    : static_cast<int>(random() % 120000);
            // A small room, possibly 0, stops the call with budget left over. 8000 is ample for
            // the longest budget, which makes about 5400 samples at 44100 Hz.
            int room = chance(20) ? static_cast<int>(random() % 40) : 8000;
            p.render(cycles, room);
            // A failed assertion in render() only leaves that method, so the test has to stop
            // itself here.
            if (testing::Test::HasFatalFailure())
                return;
        }
        came_to_rest += p.came_to_rest;
        woke += p.woke;
    }
    // Without enough changes into and out of rest, the trials would pass while hardly using the
    // shortcut.
    EXPECT_GT(came_to_rest, 10);
    EXPECT_GT(woke, 10);
}

} // namespace
