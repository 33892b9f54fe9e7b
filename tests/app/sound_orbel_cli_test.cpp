// The Orbel engine through the whole program: qarn-run with "-sidengine 1"
// and each "-orbelsamp" method records a BASIC program's sawtooth into a
// WAV file ("-sounddev wav"); the recording is a tone, not silence, and its
// pitch is freq x clock / 2^24 for the PAL clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/testdata.h"

namespace {

constexpr int RATE = 44100;
constexpr double PAL_CLOCK = 985248;

uint32_t le(const std::string &b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; i--)
        v = v << 8 | static_cast<uint8_t>(b[at + i]);
    return v;
}

// The mono 16-bit samples after the canonical 44-byte header.
std::vector<int16_t> read_wav_samples(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> s;
    EXPECT_GE(b.size(), 44u);
    if (b.size() < 44)
        return s;
    EXPECT_EQ(le(b, 22, 2), 1u);
    EXPECT_EQ(le(b, 24, 4), static_cast<uint32_t>(RATE));
    for (size_t i = 44; i + 1 < b.size(); i += 2)
        s.push_back(static_cast<int16_t>(le(b, i, 2)));
    return s;
}

struct tone {
    int peak_to_peak;
    double frequency;
};

// A sawtooth's slow rise crosses its mean once a period, far from the
// ringing a band-limited method leaves at the fall: the pitch is the number
// of rising crossings (placed between samples by linear interpolation) over
// the time they span.
tone measure_tone(const std::vector<int16_t> &s, size_t from)
{
    tone t{0, 0};
    if (s.size() < from + 2)
        return t;
    auto [lo, hi] = std::minmax_element(s.begin() + static_cast<long>(from), s.end());
    t.peak_to_peak = *hi - *lo;
    double mean = 0;
    for (size_t i = from; i < s.size(); i++)
        mean += s[i];
    mean /= static_cast<double>(s.size() - from);
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < s.size(); i++) {
        double a = s[i - 1] - mean, b = s[i] - mean;
        if (a < 0 && b >= 0) {
            double at = static_cast<double>(i - 1) + a / (a - b);
            if (first < 0)
                first = at;
            last = at;
            crossings++;
        }
    }
    if (crossings >= 3)
        t.frequency = RATE * (crossings - 1) / (last - first);
    return t;
}

TEST(sound_orbel_cli, every_sampling_method_records_the_sawtooth_at_its_pitch)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    // Volume 15, attack 0, sustain 15, frequency $1CD6, sawtooth with gate.
    const char *program = "POKE54296,15:POKE54277,0:POKE54278,240:POKE54272,214:POKE54273,28:"
                          "POKE54276,33\\0d";
    const double expected = 0x1cd6 * PAL_CLOCK / (1 << 24);
    for (const char *method : {"0", "1", "2"}) {
        SCOPED_TRACE(testing::Message() << "-orbelsamp " << method);
        temp_dir home;
        std::string path = home.file("orbel.wav");
        program_result r = program_run(
            QARN_RUN_BINARY, home,
            {"-directory", roms, "-sidengine", "1", "-orbelsamp", method, "-sounddev", "wav",
             "-soundarg", path, "-soundrate", std::to_string(RATE), "-keybuf", program,
             "--run-seconds", "6"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<int16_t> s = read_wav_samples(path);
        // The boot and the typing take some three seconds: the last one and
        // a half hold the tone alone.
        ASSERT_GT(s.size(), static_cast<size_t>(5 * RATE));
        tone t = measure_tone(s, s.size() - RATE * 3 / 2);
        EXPECT_GT(t.peak_to_peak, 8000) << "a full-volume sawtooth, not silence";
        EXPECT_NEAR(t.frequency, expected, expected * 0.005);
    }
}

} // namespace
