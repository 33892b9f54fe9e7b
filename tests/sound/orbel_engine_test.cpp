// The Orbel engine as the sound core's SidEngine 1: its configuration from
// the SID settings with the log line and the refusal, the digi boost of
// SidModel 2, stereo, and the "SIDEXTENDED" state round trip.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/snapshot.h"
#include "sound/orbel/orbel_chip.h"
#include "sound/orbel/orbel_engine.h"
#include "sound/orbel/orbel_voice.h"
#include "sound_fixture.h"
#include "support/temp_dir.h"

namespace {

class orbel_engine : public sound_core_test {
protected:
    void SetUp() override
    {
        sound_core_test::SetUp();
        ASSERT_EQ(resource_set("SidEngine", SID_ENGINE_ORBEL), 0);
    }
    void TearDown() override
    {
        resource_set("SidStereo", 0);
        sound_core_test::TearDown();
    }
};

TEST_F(orbel_engine, configuration_logs_model_filter_rate_and_method)
{
    const struct { int sampling, passband, model, filters, rate; const char *line; } cases[] = {
        {2, 90, 0, 1, 44100,
         "Orbel: MOS6581, filter on, sampling rate 44100Hz - resampling, pass to 19845Hz"},
        {2, 80, 1, 1, 48000,
         "Orbel: MOS8580, filter on, sampling rate 48000Hz - resampling, pass to 19200Hz"},
        {1, 90, 2, 0, 48000, "Orbel: MOS8580, filter off, sampling rate 48000Hz - interpolating"},
        {0, 90, 0, 1, 44100, "Orbel: MOS6581, filter on, sampling rate 44100Hz - fast"},
        {7, 90, 0, 1, 44100, "Orbel: MOS6581, filter on, sampling rate 44100Hz - fast"},
    };
    for (auto c : cases) {
        sound_close_device();
        ASSERT_EQ(resource_set("SidOrbelSampling", c.sampling), 0);
        ASSERT_EQ(resource_set("SidOrbelPassband", c.passband), 0);
        ASSERT_EQ(resource_set("SidModel", c.model), 0);
        ASSERT_EQ(resource_set("SidFilters", c.filters), 0);
        ASSERT_EQ(resource_set("SoundSampleRate", c.rate), 0);
        std::vector<std::string> lines;
        ASSERT_EQ(open_device("probefile", &lines), 0) << c.line;
        EXPECT_TRUE(sound_lines_contain(lines, c.line)) << c.line;
        EXPECT_EQ(sid_engine_is_cycle_based(), 1);
    }
}

TEST_F(orbel_engine, resampling_out_of_range_at_high_speed_stops_sound_with_the_warning)
{
    ASSERT_EQ(resource_set("SidOrbelSampling", 2), 0);
    ASSERT_EQ(resource_set("SoundSampleRate", 22050), 0);
    sound_set_speed_percent(300); // the engine would run at 7350 Hz
    std::vector<std::string> lines;
    EXPECT_NE(open_device("probefile", &lines), 0);
    EXPECT_TRUE(sound_lines_contain(
        lines, "Orbel: Out of spec, increase sampling rate or decrease maximum speed"));
    EXPECT_TRUE(sound_lines_contain(lines, "Sound: Cannot initialize SID engine"));

    // The fast method has no such limit.
    resource_set("Sound", 1);
    ASSERT_EQ(resource_set("SidOrbelSampling", 0), 0);
    EXPECT_EQ(open_device("probefile"), 0);
}

// Peak-to-peak of the samples the probe device received.
int swing(const std::vector<int16_t> &s, size_t from, int step, int offset)
{
    int lo = 32767, hi = -32768;
    for (size_t i = from + offset; i < s.size(); i += step) {
        lo = std::min<int>(lo, s[i]);
        hi = std::max<int>(hi, s[i]);
    }
    return hi - lo;
}

TEST_F(orbel_engine, model_2s_constant_input_makes_volume_writes_audible)
{
    int swings[3] = {};
    for (int model : {1, 2}) {
        sound_close_device();
        sound_probe = sound_probe_state{};
        ASSERT_EQ(resource_set("SidModel", model), 0);
        ASSERT_EQ(resource_set("SoundSampleRate", 44100), 0);
        ASSERT_EQ(open_device("probefile"), 0);
        // A 4-bit sample player: the volume register alone, no voice on.
        for (int frame = 0; frame < 25; frame++) {
            for (int i = 0; i < 200; i++) {
                maincpu_clock += 98;
                sid_chip_store(0xd418, static_cast<uint8_t>(i & 1 ? 0x0f : 0x00), 0);
            }
            run_frame();
        }
        swings[model] = swing(sound_probe.samples, sound_probe.samples.size() / 2, 1, 0);
    }
    EXPECT_LT(swings[1], 50) << "the 8580 alone has no DC for the volume to scale";
    EXPECT_GT(swings[2], 2000) << "digi boost";
}

TEST_F(orbel_engine, a_second_sid_plays_on_its_own_channel)
{
    ASSERT_EQ(resource_set("SidStereo", 1), 0);
    sound_probe.free_space = 0;
    ASSERT_EQ(open_device("probefile"), 0);
    ASSERT_EQ(sound_channel_count(), 2);
    // Chip 1 plays a loud pulse; chip 0 stays silent.
    const struct { int reg, value; } writes[] = {
        {0x18, 0x0f}, {0x01, 0x20}, {0x03, 0x08}, {0x06, 0xf0}, {0x04, 0x41}};
    for (auto w : writes) {
        maincpu_clock += 10;
        sid_chip_store(static_cast<uint16_t>(w.reg), static_cast<uint8_t>(w.value), 1);
    }
    for (int frame = 0; frame < 50; frame++)
        run_frame();
    const std::vector<int16_t> &s = sound_probe.samples;
    ASSERT_GT(s.size(), 20000u);
    EXPECT_GT(swing(s, s.size() / 2, 2, 1), 10000) << "right: chip 1";
    EXPECT_LT(swing(s, s.size() / 2, 2, 0), 200) << "left: chip 0";
}

TEST_F(orbel_engine, extended_state_saved_and_loaded_restores_the_chip_exactly)
{
    uint8_t registers[32] = {};
    const uint8_t playing[] = {0x00, 0x21, 0x00, 0x08, 0x41, 0x3a, 0x95, 0x55, 0x13, 0, 0,
                               0x81, 0x09, 0xc4, 0x10, 0x07, 0x00, 0x04, 0x15, 0x22, 0x7f,
                               0x00, 0x40, 0xf3, 0x1f};
    std::memcpy(registers, playing, sizeof playing);
    const sid_engine_ops &ops = orbel_engine_ops;
    sid_engine_state *a = ops.create(registers);
    ASSERT_EQ(ops.configure(a, 44100, PAL_CYCLES_PER_SECOND), 1);
    std::vector<int16_t> buffer(5000);
    int cycles = 76543;
    ops.render(a, buffer.data(), 5000, 1, &cycles);
    ops.write(a, 11, 0x80); // voice 2 into release
    cycles = 40000;
    ops.render(a, buffer.data(), 5000, 1, &cycles);

    sid_extended_state saved{};
    ops.save_state(a, &saved);
    EXPECT_EQ(saved.envelope_state[1], ORBEL_ENV_RELEASE);
    EXPECT_NE(saved.noise_shift_register[1], ORBEL_NOISE_SEED) << "voice 2's noise ran";
    saved.hold_zero[2] = saved.hold_zero[2] ? 7 : 0; // any non-zero byte is set

    uint8_t silent[32] = {};
    sid_engine_state *b = ops.create(silent);
    ASSERT_EQ(ops.configure(b, 44100, PAL_CYCLES_PER_SECOND), 1);
    ops.load_state(b, &saved);
    sid_extended_state again{};
    ops.save_state(b, &again);
    saved.hold_zero[2] = saved.hold_zero[2] ? 1 : 0;
    EXPECT_EQ(std::memcmp(&saved, &again, sizeof saved), 0);

    // Both go on the same way: the voices and envelopes match cycle for
    // cycle once the filter's integrators (not in the record) settle.
    for (int i = 0; i < 20; i++) {
        cycles = 20000;
        ops.render(a, buffer.data(), 5000, 1, &cycles);
        cycles = 20000;
        ops.render(b, buffer.data(), 5000, 1, &cycles);
        sid_extended_state sa{}, sb{};
        ops.save_state(a, &sa);
        ops.save_state(b, &sb);
        ASSERT_EQ(std::memcmp(&sa, &sb, sizeof sa), 0) << "after " << (i + 1) * 20000;
    }
    ops.destroy(a);
    ops.destroy(b);
}

// A snapshot taken while the engine plays, through the "SID" and
// "SIDEXTENDED" modules: the restored engine plays on as the uninterrupted
// one did, sample for sample once the filter's and output stage's
// integrators (not in the record) have settled. The reopened device starts
// its own sample grid; the test puts it in the old one's phase, which the
// record does not hold either and which no listener can hear.
TEST_F(orbel_engine, a_restored_snapshot_plays_on_with_the_same_samples_after_a_settle)
{
    const uint8_t playing[][2] = {
        {24, 0x1f}, {23, 0xf1}, {22, 0x30}, {21, 0x05},             // low-pass, voice 1 in, full Q
        {0, 0xd6}, {1, 0x1c}, {5, 0x09}, {6, 0xf0}, {4, 0x21},      // sawtooth
        {7, 0x00}, {8, 0x09}, {10, 0x00}, {11, 0x08}, {12, 0x5a},   // pulse, sync and ring
        {13, 0xa4}, {11, 0x47},
        {14, 0x37}, {15, 0x31}, {19, 0x00}, {20, 0xf0}, {18, 0x81}, // noise
    };
    for (int sampling : {ORBEL_SAMPLE_FAST, ORBEL_SAMPLE_INTERPOLATE, ORBEL_SAMPLE_RESAMPLE}) {
        SCOPED_TRACE(testing::Message() << "sampling " << sampling);
        sound_close_device();
        ASSERT_EQ(resource_set("SidOrbelSampling", sampling), 0);
        ASSERT_EQ(resource_set("SoundSampleRate", 44100), 0);
        ASSERT_EQ(open_device("probefile"), 0);
        for (auto w : playing) {
            maincpu_clock += 50;
            sid_bus_store(static_cast<uint16_t>(0xd400 + w[0]), w[1]);
        }
        for (int frame = 0; frame < 25; frame++)
            run_frame();
        maincpu_clock += 7777; // mid-frame, mid-note
        sid_bus_store(0xd412, 0x80);  // voice 3 into release

        temp_dir dir;
        std::string name = dir.file("orbel.qsf");
        snapshot_file *f = snapshot_file_create(name.c_str(), 1, 0, "C64");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(sid_write_snapshot(f), 0);
        ASSERT_EQ(snapshot_file_close(f), 0);
        uint32_t taken = maincpu_clock;
        int offset = reinterpret_cast<OrbelChip *>(sound_channel_engine(0))->sample_offset;
        // Samples made before the snapshot that still wait for a whole
        // fragment go out first on the uninterrupted run.
        sound_render_to_now();
        size_t waiting = static_cast<size_t>(sound_buffered_frames());

        auto play_on = [this] {
            sound_probe.samples.clear();
            for (int frame = 0; frame < 50; frame++)
                run_frame();
            return sound_probe.samples;
        };
        std::vector<int16_t> uninterrupted = play_on();

        maincpu_clock = taken;
        uint8_t major, minor;
        f = snapshot_file_open(name.c_str(), &major, &minor, "C64");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(sid_read_snapshot(f), 0);
        snapshot_file_close(f);
        auto *chip = reinterpret_cast<OrbelChip *>(sound_channel_engine(0));
        ASSERT_NE(chip, nullptr);
        chip->sample_offset = offset;
        std::vector<int16_t> restored = play_on();

        ASSERT_GT(restored.size(), 40000u);
        ASSERT_GE(uninterrupted.size(), waiting + restored.size());
        uninterrupted.erase(uninterrupted.begin(), uninterrupted.begin() + static_cast<long>(waiting));
        uninterrupted.resize(restored.size());
        EXPECT_GT(swing(uninterrupted, 0, 1, 0), 4000) << "it plays";
        // A fifth of a second to settle, then the same samples to the end.
        size_t settle = 44100 / 5, first_equal = restored.size();
        while (first_equal > 0 && restored[first_equal - 1] == uninterrupted[first_equal - 1])
            first_equal--;
        EXPECT_LE(first_equal, settle) << "differs up to sample " << first_equal << " of " << restored.size();
    }
}

} // namespace
