// The Orbel filter measured with sine input: the cutoff each model's curve
// gives, the low-, band- and high-pass slopes, resonance, the filter off,
// and the output stage.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "sound/orbel/orbel_filter.h"
#include "sound/orbel/orbel_voice.h"

namespace {

// The filter's time base: one step is 1 us.
constexpr double FILTER_CLOCK = 1000000;

// Gain of the selected output for a sine of the frequency on voice 1's
// input (routed through the filter), after the response has settled.
double filter_gain(OrbelFilter &f, double hz, int mode)
{
    f.Vhp = f.Vbp = f.Vlp = f.Vnf = 0;
    f.mode = mode;
    f.volume = 1;
    const double amplitude = 1 << 20; // 8192 after the input scaling
    int period = static_cast<int>(FILTER_CLOCK / hz);
    int settle = std::max(20000, 8 * period), measure = std::max(20000, 8 * period);
    double peak = 0;
    for (int t = 0; t < settle + measure; t++) {
        int in = static_cast<int>(amplitude * std::sin(2 * M_PI * hz * t / FILTER_CLOCK));
        f.step(in, 0, 0, 0);
        double out = f.output() - f.mixer_dc;
        if (t >= settle)
            peak = std::max(peak, std::fabs(out));
    }
    return peak / (amplitude / 128);
}

// The frequency where the low-pass gain falls through 1/sqrt(2), by
// bisection on a log scale.
double measured_cutoff(OrbelFilter &f)
{
    double lo = 30, hi = 30000;
    for (int i = 0; i < 18; i++) {
        double mid = std::sqrt(lo * hi);
        (filter_gain(f, mid, ORBEL_MODE_LP) > M_SQRT1_2 ? lo : hi) = mid;
    }
    return std::sqrt(lo * hi);
}

struct orbel_filter : testing::Test {
    std::unique_ptr<OrbelFilter> filter = std::make_unique<OrbelFilter>();
    void set_fc(int fc)
    {
        filter->write_fc_low(static_cast<uint8_t>(fc & 7));
        filter->write_fc_high(static_cast<uint8_t>(fc >> 3));
    }
};

TEST_F(orbel_filter, cutoff_tables_follow_each_models_curve_with_the_6581s_break)
{
    const struct { int model, fc, hz; } points[] = {
        {ORBEL_MODEL_6581, 0, 220},     {ORBEL_MODEL_6581, 512, 420},
        {ORBEL_MODEL_6581, 1023, 6000}, {ORBEL_MODEL_6581, 1024, 4600},
        {ORBEL_MODEL_6581, 2047, 18000}, {ORBEL_MODEL_8580, 0, 0},
        {ORBEL_MODEL_8580, 1024, 6500}, {ORBEL_MODEL_8580, 2047, 12500},
    };
    for (auto p : points) {
        filter->set_model(p.model);
        set_fc(p.fc);
        EXPECT_EQ(filter->table[p.fc], p.hz) << p.model << " " << p.fc;
    }
    filter->set_model(ORBEL_MODEL_6581);
    set_fc(0);
    EXPECT_EQ(filter->w0, 1449);
    // Between the measured points the curve rises steadily (no spline
    // overshoot below the lower neighbour) on each side of the break.
    for (int model : {ORBEL_MODEL_6581, ORBEL_MODEL_8580}) {
        filter->set_model(model);
        for (int fc = 1; fc < 2048; fc++) {
            if (fc != 1024) {
                EXPECT_GE(filter->table[fc], filter->table[fc - 1]) << model << " " << fc;
            }
        }
    }
    // A model switch keeps the register and takes the other curve.
    set_fc(1024);
    filter->set_model(ORBEL_MODEL_6581);
    int w0_6581 = filter->w0;
    filter->set_model(ORBEL_MODEL_8580);
    EXPECT_EQ(filter->fc, 1024);
    EXPECT_EQ(filter->w0, static_cast<int>(6500 * 2 * M_PI * 1.048576));
    EXPECT_NE(filter->w0, w0_6581);
}

TEST_F(orbel_filter, measured_low_pass_cutoff_matches_the_curve_on_both_models)
{
    filter->write_resonance_routing(0x01);
    const struct { int model, fc; } cases[] = {
        {ORBEL_MODEL_6581, 256}, {ORBEL_MODEL_6581, 768}, {ORBEL_MODEL_6581, 1024},
        {ORBEL_MODEL_6581, 1536}, {ORBEL_MODEL_8580, 128}, {ORBEL_MODEL_8580, 512},
        {ORBEL_MODEL_8580, 1024}, {ORBEL_MODEL_8580, 1536},
    };
    double at_1024[2] = {};
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " fc " << c.fc);
        filter->set_model(c.model);
        set_fc(c.fc);
        double expected = filter->table[c.fc];
        double measured = measured_cutoff(*filter);
        EXPECT_NEAR(measured, expected, expected * 0.1);
        if (c.fc == 1024)
            at_1024[c.model] = measured;
    }
    EXPECT_GT(at_1024[ORBEL_MODEL_8580], at_1024[ORBEL_MODEL_6581] * 1.25)
        << "the two models' curves differ clearly";
}

TEST_F(orbel_filter, low_band_and_high_pass_keep_their_side_of_the_cutoff)
{
    filter->write_resonance_routing(0x01);
    for (int model : {ORBEL_MODEL_6581, ORBEL_MODEL_8580}) {
        filter->set_model(model);
        set_fc(1024);
        double fc = filter->table[1024];
        SCOPED_TRACE(model);
        // Two octaves away, a two-pole response is down by about 24 dB.
        EXPECT_NEAR(filter_gain(*filter, fc / 4, ORBEL_MODE_LP), 1.0, 0.1);
        EXPECT_LT(filter_gain(*filter, fc * 4, ORBEL_MODE_LP), 0.1);
        EXPECT_NEAR(filter_gain(*filter, fc * 4, ORBEL_MODE_HP), 1.0, 0.15);
        EXPECT_LT(filter_gain(*filter, fc / 4, ORBEL_MODE_HP), 0.1);
        double bp_centre = filter_gain(*filter, fc, ORBEL_MODE_BP);
        EXPECT_GT(bp_centre, 0.5);
        EXPECT_LT(filter_gain(*filter, fc / 8, ORBEL_MODE_BP), bp_centre * 0.25);
        EXPECT_LT(filter_gain(*filter, fc * 8, ORBEL_MODE_BP), bp_centre * 0.25);
    }
}

TEST_F(orbel_filter, resonance_raises_the_peak_at_the_cutoff)
{
    const struct { int resonance, q_1024; } qs[] = {{0, 1448}, {8, 825}, {15, 599}};
    for (auto q : qs) {
        filter->write_resonance_routing(static_cast<uint8_t>(q.resonance << 4 | 1));
        EXPECT_EQ(filter->q_1024, q.q_1024);
    }
    set_fc(700);
    double fc = filter->table[700];
    filter->write_resonance_routing(0x01);
    double flat = filter_gain(*filter, fc, ORBEL_MODE_LP);
    filter->write_resonance_routing(0xf1);
    double peaked = filter_gain(*filter, fc, ORBEL_MODE_LP);
    EXPECT_GT(peaked, flat * 2);
    EXPECT_NEAR(filter_gain(*filter, fc / 4, ORBEL_MODE_LP), 1.0, 0.15) << "pass band stays";
}

TEST_F(orbel_filter, filter_off_mode_0_and_volume_0)
{
    set_fc(100);
    filter->write_resonance_routing(0x0f);
    filter->write_mode_volume(0x1f);
    // Mode 0 with everything routed: only the mixer's DC times the volume.
    filter->write_mode_volume(0x0f);
    for (int t = 0; t < 1000; t++)
        filter->step(1 << 20, -(1 << 19), 1 << 18, 1 << 17);
    EXPECT_EQ(filter->output(), -454 * 15);
    // Filter off: all four inputs pass straight, whatever the mode.
    filter->enabled = 0;
    filter->write_mode_volume(0x1f);
    filter->step(1 << 20, -(1 << 19), 1 << 18, 1 << 17);
    EXPECT_EQ(filter->output(), ((1 << 13) - (1 << 12) + (1 << 11) + (1 << 10) - 454) * 15);
    // Voice 3 off removes voice 3 only while it bypasses the filter.
    filter->write_mode_volume(0x9f);
    filter->step(0, 0, 1 << 20, 0);
    EXPECT_EQ(filter->output(), ((1 << 13) - 454) * 15) << "routed: still heard";
    filter->write_resonance_routing(0x03);
    filter->step(0, 0, 1 << 20, 0);
    EXPECT_EQ(filter->output(), -454 * 15);

    // Volume 0: the chip's output stage decays to nothing.
    OrbelOutputStage stage;
    filter->write_mode_volume(0x00);
    for (int t = 0; t < 3000000; t++)
        stage.step(filter->output());
    EXPECT_EQ(stage.output(), 0);
}

TEST(orbel_output_stage, blocks_dc_and_passes_the_audio_band)
{
    OrbelOutputStage stage;
    for (int t = 0; t < 4000000; t++)
        stage.step(280065);
    // The high-pass integrator stops once a step would move it by less than
    // one unit: 2^20 / 105, under 1000 in the 16-bit output.
    EXPECT_LT(std::abs(stage.output()), (1 << 20) / 105 + 1) << "a constant level fades";
    // A 1 kHz tone through the stage keeps its level.
    double peak = 0;
    for (int t = 0; t < 200000; t++) {
        stage.step(static_cast<int>(100000 * std::sin(2 * M_PI * 1000 * t / FILTER_CLOCK)));
        if (t > 100000)
            peak = std::max(peak, std::fabs(double(stage.output())));
    }
    EXPECT_NEAR(peak, 100000, 5000);
    // Off: the input less the model's DC, unfiltered.
    stage.enabled = 0;
    stage.step(300000);
    EXPECT_EQ(stage.output(), 300000 - 280065);
    // A run in pieces ends where single steps end.
    OrbelOutputStage a, b;
    for (int i = 0; i < 64; i++)
        a.step(50000);
    b.run(64, 50000);
    EXPECT_NEAR(a.output(), b.output(), 500);
}

} // namespace
