// The pitch the machine plays, measured in the WAV file it records: a
// sawtooth on voice 1 at a fixed frequency register sounds at
// freq x clock / 2^24 Hz (PAL clock), on the first SID alone and, in
// stereo, on both SIDs at once with the second one at SidStereoAddressStart.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/resources.h"
#include "machine/c64.h"
#include "sound/sound.h"
#include "support/beam_program.h"
#include "support/temp_dir.h"
#include "support/testdata.h"

namespace {

constexpr int RATE = 44100;

struct wav_data {
    int channels = 0;
    int rate = 0;
    std::vector<int16_t> samples; // interleaved
};

uint32_t le(const std::string &b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; i--)
        v = v << 8 | static_cast<uint8_t>(b[at + i]);
    return v;
}

// Reads a canonical 44-byte PCM header and the samples after it; fails the
// test when the header does not describe the file.
wav_data read_wav(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    wav_data w;
    EXPECT_GE(b.size(), 44u);
    if (b.size() < 44)
        return w;
    EXPECT_EQ(b.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(b.compare(8, 8, "WAVEfmt "), 0);
    EXPECT_EQ(b.compare(36, 4, "data"), 0);
    EXPECT_EQ(le(b, 20, 2), 1u);
    EXPECT_EQ(le(b, 34, 2), 16u);
    uint32_t data = le(b, 40, 4);
    EXPECT_EQ(data, b.size() - 44);
    EXPECT_EQ(le(b, 4, 4), data + 36);
    w.channels = static_cast<int>(le(b, 22, 2));
    w.rate = static_cast<int>(le(b, 24, 4));
    EXPECT_EQ(le(b, 28, 4), static_cast<uint32_t>(w.rate * w.channels * 2));
    for (size_t i = 44; i + 1 < b.size(); i += 2)
        w.samples.push_back(static_cast<int16_t>(le(b, i, 2)));
    return w;
}

// A rising sawtooth falls back once per period: the frequency is the number
// of falls over the time between the first and the last. The first tenth of
// a second is left out: the routine sets the voice only after the recording
// began.
double sawtooth_frequency(const wav_data &w, int channel)
{
    std::vector<int> falls;
    int16_t lo = INT16_MAX, hi = INT16_MIN;
    size_t frames = w.samples.size() / w.channels;
    size_t start = static_cast<size_t>(w.rate / 10);
    for (size_t f = start; f < frames; f++) {
        int16_t s = w.samples[f * w.channels + channel];
        lo = std::min(lo, s);
        hi = std::max(hi, s);
    }
    int threshold = (hi - lo) / 2;
    if (threshold <= 0)
        return 0;
    for (size_t f = start + 1; f < frames; f++) {
        int d = w.samples[f * w.channels + channel] - w.samples[(f - 1) * w.channels + channel];
        if (d < -threshold)
            falls.push_back(static_cast<int>(f));
    }
    if (falls.size() < 3)
        return 0;
    double period = static_cast<double>(falls.back() - falls.front()) / (falls.size() - 1);
    return w.rate / period;
}

double expected_frequency(uint16_t freq)
{
    return freq * static_cast<double>(machine_timing.cycles_per_second) / (1 << 24);
}

// Voice 1 of the SID at base: full volume, instant attack, full sustain,
// sawtooth with the gate on.
void emit_sawtooth(asm6502 &a, uint16_t base, uint16_t freq)
{
    const uint8_t regs[][2] = {
        {0x18, 0x0f}, {0x05, 0x00}, {0x06, 0xf0},
        {0x00, static_cast<uint8_t>(freq)}, {0x01, static_cast<uint8_t>(freq >> 8)},
        {0x04, 0x21},
    };
    for (const auto &r : regs) {
        a.lda_imm(r[1]);
        a.sta_abs(static_cast<uint16_t>(base + r[0]));
    }
}

class sound_pitch : public testing::Test {
protected:
    void SetUp() override
    {
        QARN_REQUIRE_TESTDATA(roms, "roms/C64");
        ASSERT_TRUE(beam_machine_ready());
    }

    void TearDown() override
    {
        resource_set("SidStereo", 0);
        resource_set("SoundSampleRate", 22050);
        resource_set("SoundDeviceName", "");
        resource_set("SoundDeviceArg", "");
        beam_run(machine_timing.cycles_per_frame);
    }

    // Records about a second of the routine's sound into a WAV file.
    wav_data record(const std::function<void(asm6502 &)> &setup, int stereo)
    {
        path = dir.file("pitch.wav");
        resource_set("SidStereo", stereo);
        resource_set("SidStereoAddressStart", 0xde00);
        resource_set("SoundSampleRate", RATE);
        resource_set("SoundDeviceArg", path.c_str());
        resource_set("SoundDeviceName", "wav");
        resource_set("Sound", 1);
        beam_run(2 * machine_timing.cycles_per_frame);
        asm6502 a = beam_routine();
        setup(a);
        beam_routine_end(a);
        EXPECT_TRUE(beam_routine_install(a));
        beam_start_at(beam_clock_of(10, 2));
        beam_run(machine_timing.cycles_per_second);
        sound_close_device();
        return read_wav(path);
    }

    temp_dir dir;
    std::string path;
};

TEST_F(sound_pitch, a_mono_sawtooth_sounds_at_its_frequency_register)
{
    const uint16_t freqs[] = {0x1cd6, 0x0800};
    for (uint16_t freq : freqs) {
        SCOPED_TRACE(freq);
        wav_data w = record([freq](asm6502 &a) { emit_sawtooth(a, 0xd400, freq); }, 0);
        ASSERT_EQ(w.channels, 1);
        EXPECT_EQ(w.rate, RATE);
        double f = sawtooth_frequency(w, 0);
        EXPECT_NEAR(f, expected_frequency(freq), expected_frequency(freq) * 0.005);
    }
}

TEST_F(sound_pitch, the_stereo_sid_plays_its_own_pitch_on_the_right)
{
    const uint16_t left = 0x1cd6, right = 0x2b00;
    wav_data w = record(
        [&](asm6502 &a) {
            emit_sawtooth(a, 0xd400, left);
            emit_sawtooth(a, 0xde00, right);
        },
        1);
    ASSERT_EQ(w.channels, 2);
    EXPECT_NEAR(sawtooth_frequency(w, 0), expected_frequency(left), expected_frequency(left) * 0.005);
    EXPECT_NEAR(sawtooth_frequency(w, 1), expected_frequency(right),
                expected_frequency(right) * 0.005);
}

} // namespace
