// The Orbel engine's voices measured from the chip's output: pitch of every
// waveform on both models, the noise sequence, ring modulation and hard
// sync, the combined waveforms, and the envelope's timing from its rate
// table, including the delay when a shorter rate is written mid-count.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "sound/orbel/orbel_chip.h"

namespace {

constexpr double PAL_CLOCK = 985248;

// Fundamental frequency of a sampled signal from its rising crossings of
// the mean, with the crossing times interpolated between samples.
double measured_pitch(const std::vector<int16_t> &s, double rate)
{
    double mean = 0;
    for (int16_t v : s)
        mean += v;
    mean /= s.size();
    // Hysteresis keeps noise on a flat top from counting as a crossing.
    double low = mean, high = mean;
    for (int16_t v : s) {
        low = std::min<double>(low, v);
        high = std::max<double>(high, v);
    }
    double arm = mean - (mean - low) * 0.2;
    bool armed = false;
    double first = -1, last = -1;
    int count = 0;
    for (size_t i = 1; i < s.size(); i++) {
        if (s[i] < arm)
            armed = true;
        if (armed && s[i - 1] < mean && s[i] >= mean) {
            double t = (i - 1) + (mean - s[i - 1]) / double(s[i] - s[i - 1]);
            if (first < 0)
                first = t;
            last = t;
            count++;
            armed = false;
        }
    }
    return count < 2 ? 0 : (count - 1) * rate / (last - first);
}

struct orbel_voice : testing::Test {
    std::unique_ptr<OrbelChip> chip = std::make_unique<OrbelChip>();

    void write(int reg, int value) { chip->write_register(reg, static_cast<uint8_t>(value)); }

    // Samples at 44100 Hz (fast method) for the given cycles.
    std::vector<int16_t> render(int cycles, int rate = 44100)
    {
        std::vector<int16_t> out(cycles / 20 + 16);
        int n = chip->render(&cycles, out.data(), static_cast<int>(out.size()), 1);
        out.resize(n);
        return out;
    }

    // Voice 1 plays with full sustain through the unfiltered path.
    void play_voice1(int control, int frequency, int pulse_width = 0x800)
    {
        write(0, frequency & 0xff);
        write(1, frequency >> 8);
        write(2, pulse_width & 0xff);
        write(3, pulse_width >> 8);
        write(5, 0x00);
        write(6, 0xf0);
        write(24, 0x0f);
        write(4, control | ORBEL_CTRL_GATE);
    }
};

TEST_F(orbel_voice, every_waveform_plays_at_the_accumulators_pitch_on_both_models)
{
    const struct { const char *name; int control; int pulse_width; } waves[] = {
        {"triangle", 0x10, 0},        {"sawtooth", 0x20, 0},
        {"pulse 50%", 0x40, 0x800},   {"pulse 12.5%", 0x40, 0x200},
        {"pulse 75%", 0x40, 0xc00},
    };
    for (int model : {ORBEL_MODEL_6581, ORBEL_MODEL_8580}) {
        for (auto w : waves) {
            for (int frequency : {0x0800, 0x1cd6, 0x4000}) {
                SCOPED_TRACE(testing::Message() << w.name << " model " << model << " freq "
                                                << frequency);
                chip = std::make_unique<OrbelChip>();
                chip->set_model(model);
                play_voice1(w.control, frequency, w.pulse_width);
                render(20000); // attack and the output stage settle
                double pitch = measured_pitch(render(985248), 44100);
                double expected = frequency * PAL_CLOCK / 16777216.0;
                EXPECT_NEAR(pitch, expected, expected * 0.001);
            }
        }
    }
}

TEST(orbel_noise, follows_its_shift_register_rule_clocked_by_accumulator_bit_19)
{
    OrbelChip chip;
    chip.write_register(14, 0x00);
    chip.write_register(15, 0x30); // voice 3 at $3000: bit 19 rises every 2^20 / $3000 cycles
    chip.write_register(18, 0x80);
    // Our own copy of the rule: taps 22 and 17 feed bit 0 of a 23-bit register.
    uint32_t lfsr = 0x7ffff8;
    auto osc3_of = [](uint32_t r) {
        static const int taps[8] = {22, 20, 16, 13, 11, 7, 4, 2};
        int v = 0;
        for (int i = 0; i < 8; i++)
            v |= ((r >> taps[i]) & 1) << (7 - i);
        return v;
    };
    uint32_t accumulator = 0;
    int distinct = 0, previous = -1;
    for (int cycle = 0; cycle < 400000; cycle++) {
        chip.step();
        uint32_t next = (accumulator + 0x3000) & 0xffffff;
        if (!(accumulator & 0x80000) && (next & 0x80000))
            lfsr = ((lfsr << 1) & 0x7fffff) | (((lfsr >> 22) ^ (lfsr >> 17)) & 1);
        accumulator = next;
        int osc3 = chip.read_register(27);
        ASSERT_EQ(osc3, osc3_of(lfsr)) << "cycle " << cycle;
        distinct += osc3 != previous;
        previous = osc3;
    }
    EXPECT_GT(distinct, 1000) << "the register must actually shift";

    // Test bit: accumulator held at 0, the register cleared; releasing it
    // reloads the seed.
    chip.write_register(18, 0x88);
    chip.run(5000);
    EXPECT_EQ(chip.voice[2].wave.accumulator, 0u);
    EXPECT_EQ(chip.read_register(27), 0);
    chip.write_register(18, 0x80);
    EXPECT_EQ(chip.voice[2].wave.shift_register, ORBEL_NOISE_SEED);
}

TEST(orbel_sync, hard_sync_resets_voice_3_when_voice_2s_msb_rises)
{
    OrbelChip chip;
    chip.write_register(8, 0x10);  // voice 2 at $1000: MSB rises every 4096 cycles
    chip.write_register(11, 0x20); // voice 2 sawtooth, no sync
    chip.write_register(15, 0x37); // voice 3 at $37xx, sawtooth with sync
    chip.write_register(18, 0x22);
    int resets = 0;
    uint32_t previous = 0;
    for (int cycle = 1; cycle <= 4096 * 10; cycle++) {
        chip.step();
        bool rose = chip.voice[1].wave.msb_rising;
        uint32_t acc3 = chip.voice[2].wave.accumulator;
        if (rose) {
            EXPECT_EQ(acc3, 0u) << "cycle " << cycle;
            resets++;
        } else {
            EXPECT_EQ(acc3, (previous + 0x3700) & 0xffffff) << "cycle " << cycle;
        }
        previous = acc3;
    }
    EXPECT_EQ(resets, 10);

    // OSC3's sawtooth now repeats exactly with voice 2's period, though its
    // own frequency alone would not repeat within it.
    std::vector<int> osc;
    for (int cycle = 0; cycle < 3 * 4096; cycle++) {
        chip.step();
        osc.push_back(chip.read_register(27));
    }
    for (int i = 0; i + 4096 < int(osc.size()); i++)
        ASSERT_EQ(osc[i], osc[i + 4096]) << i;
}

TEST(orbel_sync, a_voice_being_synced_itself_does_not_sync_its_follower)
{
    OrbelChip pair;
    pair.write_register(1, 0x10);
    pair.write_register(8, 0x10);
    pair.write_register(15, 0x10);
    pair.write_register(4, 0x22);  // voice 1 synced by voice 3, rising together
    pair.write_register(11, 0x22); // voice 2 synced by voice 1
    pair.write_register(18, 0x20);
    for (int cycle = 0; cycle < 2048; cycle++)
        pair.step();
    // All three rose in cycle 2048: voice 1 was itself being reset by voice 3
    // with its sync on, so voice 2 keeps running.
    ASSERT_TRUE(pair.voice[0].wave.msb_rising);
    ASSERT_TRUE(pair.voice[2].wave.msb_rising);
    EXPECT_EQ(pair.voice[0].wave.accumulator, 0u);
    EXPECT_EQ(pair.voice[1].wave.accumulator, 0x800000u);
}

TEST(orbel_ring, ring_modulation_inverts_the_triangle_while_the_sources_msb_differs)
{
    OrbelChip ring, plain;
    for (OrbelChip *c : {&ring, &plain}) {
        c->write_register(8, 0x25);  // voice 2, the source
        c->write_register(15, 0x0b); // voice 3
        c->write_register(18, c == &ring ? 0x14 : 0x10);
    }
    int inverted = 0;
    for (int cycle = 0; cycle < 100000; cycle++) {
        ring.step();
        plain.step();
        uint32_t p = plain.voice[2].wave.output(), r = ring.voice[2].wave.output();
        bool source_high = ring.voice[1].wave.accumulator & 0x800000;
        ASSERT_EQ(r, source_high ? p ^ 0xfff : p) << "cycle " << cycle;
        inverted += source_high;
    }
    EXPECT_GT(inverted, 10000);
}

TEST(orbel_combined, combined_waveforms_come_from_the_models_tables_gated_by_the_pulse)
{
    for (int model : {ORBEL_MODEL_6581, ORBEL_MODEL_8580}) {
        OrbelWaveUnit w{};
        OrbelWaveUnit source{};
        w.sync_source = &source;
        w.reset();
        w.tables = orbel_wave_tables_of(model);
        w.pulse_width = 0x900;
        for (uint32_t acc = 0; acc < 0x1000000; acc += 0x1357) {
            w.accumulator = acc;
            uint32_t index = acc >> 12;
            bool pulse = index >= 0x900;
            w.waveform = 3;
            EXPECT_EQ(w.output(), w.tables->tri_saw[index] * 16u);
            w.waveform = 6;
            EXPECT_EQ(w.output(), pulse ? w.tables->pulse_saw[index] * 16u : 0u);
            w.waveform = 7;
            EXPECT_EQ(w.output(), pulse ? w.tables->pulse_tri_saw[index] * 16u : 0u);
            w.waveform = 5;
            uint32_t tri = (((acc & 0x800000) ? ~acc : acc) >> 11) & 0xfff;
            EXPECT_EQ(w.output(), pulse ? w.tables->pulse_tri[tri >> 1] * 16u : 0u);
            for (uint32_t silent : {0u, 9u, 12u, 15u}) {
                w.waveform = silent;
                EXPECT_EQ(w.output(), 0u);
            }
        }
    }
    // The 6581 combines more weakly than the 8580 in every table.
    const orbel_wave_tables *a = orbel_wave_tables_of(ORBEL_MODEL_6581);
    const orbel_wave_tables *b = orbel_wave_tables_of(ORBEL_MODEL_8580);
    auto energy = [](const uint8_t *t) {
        long sum = 0;
        for (int i = 0; i < 4096; i++)
            sum += t[i];
        return sum;
    };
    EXPECT_LT(energy(a->tri_saw), energy(b->tri_saw));
    EXPECT_LT(energy(a->pulse_tri_saw), energy(b->pulse_tri_saw));
    EXPECT_LT(energy(a->pulse_tri_saw), energy(a->tri_saw)) << "a third generator pulls further";
    EXPECT_GT(energy(a->tri_saw), 0);
}

// ---------------------------------------------------------------------------
// Envelope

// Cycles from now until ENV3 first reads the level.
int cycles_until_env3(OrbelChip &chip, int level, int limit)
{
    for (int cycle = 1; cycle <= limit; cycle++) {
        chip.step();
        if (chip.read_register(28) == level)
            return cycle;
    }
    return -1;
}

const int data_sheet_rate_periods[16] = {9,   32,  63,   95,   149,  220,   267,   313,
                                         392, 977, 1954, 3126, 3907, 11720, 19532, 31251};

// Rate-counter matches for a decay from 255 to the level: one per step
// above 93, then 2, 4, 8, 16 and 30 below each knee of the curve.
int decay_matches(int to)
{
    int matches = 0;
    for (int level = 255; level > to; level--)
        matches += level >= 94 ? 1 : level >= 55 ? 2 : level >= 27 ? 4 : level >= 15 ? 8
                   : level >= 7 ? 16 : 30;
    return matches;
}

TEST(orbel_envelope, attack_decay_and_release_take_the_rate_tables_times)
{
    for (int rate : {0, 1, 4, 8, 10}) {
        SCOPED_TRACE(rate);
        int period = data_sheet_rate_periods[rate];
        OrbelChip chip;
        chip.write_register(19, static_cast<uint8_t>(rate << 4 | rate));
        chip.write_register(20, static_cast<uint8_t>(0x80 | rate)); // sustain 8 = level 136
        chip.write_register(18, 0x21);
        // Attack: 255 steps, one per rate period (the counter starts at 0).
        EXPECT_EQ(cycles_until_env3(chip, 255, 300 * period), 255 * period);
        // Decay to the sustain level along the exponential curve.
        int decay = cycles_until_env3(chip, 136, 1000 * period);
        EXPECT_NEAR(decay, decay_matches(136) * period, period);
        chip.run(50 * period);
        EXPECT_EQ(chip.read_register(28), 136) << "sustain holds";
        // Release to 0, and there it stays.
        chip.write_register(18, 0x20);
        int release = cycles_until_env3(chip, 0, 2000 * period);
        EXPECT_NEAR(release, (decay_matches(0) - decay_matches(136)) * period, 30 * period);
        chip.run(40000);
        EXPECT_EQ(chip.read_register(28), 0) << "no wrap to 255 once at zero";
    }
}

TEST(orbel_envelope, sustain_levels_scale_the_output_by_nibble_times_17)
{
    for (int sustain : {0, 3, 8, 15}) {
        OrbelChip chip;
        chip.write_register(19, 0x00);
        chip.write_register(20, static_cast<uint8_t>(sustain << 4));
        chip.write_register(18, 0x41);
        chip.run(200000);
        EXPECT_EQ(chip.read_register(28), sustain * 17) << sustain;
    }
}

TEST(orbel_envelope, a_shorter_rate_written_below_the_counter_waits_for_the_15_bit_wrap)
{
    // Attack 15 counts towards 31251; at 20000 the attack becomes 0 (9
    // cycles): the counter must run on to $7FFF and wrap before it can
    // match 9 again, so the envelope is stuck for about 12800 cycles.
    OrbelChip chip;
    chip.write_register(19, 0xf0);
    chip.write_register(20, 0xf0);
    chip.write_register(18, 0x21);
    chip.run(20000);
    ASSERT_EQ(chip.read_register(28), 0);
    chip.write_register(19, 0x00);
    int first_step = cycles_until_env3(chip, 1, 40000);
    EXPECT_EQ(first_step, 0x8000 - 20000 + 9 + 8) << "wrap, restart at 1, then 8 more to 9";

    // The same write before the counter passes the new period acts at once.
    OrbelChip early;
    early.write_register(19, 0xf0);
    early.write_register(18, 0x21);
    early.run(5);
    early.write_register(19, 0x00);
    EXPECT_EQ(cycles_until_env3(early, 1, 100), 4);
}

TEST(orbel_units, a_run_of_n_cycles_equals_n_single_steps)
{
    std::mt19937 random(25);
    for (int trial = 0; trial < 300; trial++) {
        OrbelEnvelopeUnit a{}, b{};
        a.reset();
        OrbelWaveUnit wa{}, wb{}, src{};
        wa.sync_source = &src;
        wa.waveform = 8;
        wa.reset();
        wa.frequency = random() & 0xffff;
        wa.accumulator = random() & 0xffffff;
        wa.write_control(0x80);
        a.write_attack_decay(static_cast<uint8_t>(random()));
        a.write_sustain_release(static_cast<uint8_t>(random()));
        a.write_control(1);
        int warm = random() % 200000;
        for (int i = 0; i < warm; i++)
            a.step();
        if (trial % 3 == 0)
            a.write_control(0);
        if (trial % 5 == 0) // a rate written below the counter
            a.write_attack_decay(0x00);
        b = a;
        wb = wa;
        int n = 1 + random() % 100000;
        a.run(n);
        wa.run(n);
        for (int i = 0; i < n; i++) {
            b.step();
            wb.step();
        }
        SCOPED_TRACE(testing::Message() << "trial " << trial << " n " << n);
        ASSERT_EQ(a.rate_counter, b.rate_counter);
        ASSERT_EQ(a.envelope_counter, b.envelope_counter);
        ASSERT_EQ(a.exponential_counter, b.exponential_counter);
        ASSERT_EQ(a.state, b.state);
        ASSERT_EQ(a.hold_zero, b.hold_zero);
        ASSERT_EQ(wa.accumulator, wb.accumulator);
        ASSERT_EQ(wa.shift_register, wb.shift_register);
    }
}

TEST(orbel_units, a_run_of_an_envelope_held_at_zero_equals_single_steps)
{
    // Counted rather than stepped: any rate and state, counters anywhere
    // in their 16 bits (past the period they wrap through bit 15 first),
    // runs short of a match, across one and across thousands.
    std::mt19937 random(64);
    const int lengths[] = {1, 8, 9, 10, 22, 23, 31251, 32768, 40000, 300000};
    for (int trial = 0; trial < 600; trial++) {
        OrbelEnvelopeUnit a{};
        a.reset();
        a.write_attack_decay(static_cast<uint8_t>(random()));
        a.write_sustain_release(static_cast<uint8_t>(random()));
        a.state = static_cast<int>(random() % 3);
        a.rate_period = orbel_rate_periods[random() % 16];
        a.rate_counter = trial % 4 == 0 ? a.rate_period : random() & 0xffff;
        const uint32_t periods[] = {1, 2, 4, 8, 16, 30};
        a.exponential_period = periods[random() % 6];
        a.exponential_counter = random() % a.exponential_period;
        OrbelEnvelopeUnit b = a;
        int n = trial % 3 ? lengths[random() % 10] : 1 + static_cast<int>(random() % 100000);
        a.run(n);
        for (int i = 0; i < n; i++)
            b.step();
        SCOPED_TRACE(testing::Message() << "trial " << trial << " n " << n);
        ASSERT_EQ(a.rate_counter, b.rate_counter);
        ASSERT_EQ(a.exponential_counter, b.exponential_counter);
        ASSERT_EQ(a.envelope_counter, 0u);
        ASSERT_EQ(b.envelope_counter, 0u);
        ASSERT_TRUE(a.hold_zero && b.hold_zero);
    }
}

} // namespace
