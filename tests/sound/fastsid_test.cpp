// The fast SID engine on its own: one chip, rendered at 44.1 kHz on a
// machine clock the test sets by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "core/heap_string.h"
#include "core/resources.h"
#include "machine/maincpu.h"
#include "sound/fastsid.h"
#include "sound/sid.h"
#include "sound/sound.h"

namespace {

// Machine cycles per second. Pitch and envelope speed both scale with this clock, so the expected
// values below take it as a factor.
constexpr uint32_t PAL_CLOCK = 985248;
constexpr uint32_t NTSC_CLOCK = 1022730;
constexpr int RATE = 44100;
// One 50 Hz frame, 20 ms, is the tolerance of the envelope timings.
constexpr double FRAME_SECONDS = 1.0 / 50;

// Control register values.
constexpr uint8_t TRIANGLE = 0x10, SAWTOOTH = 0x20, PULSE = 0x40, NOISE = 0x80, GATE = 0x01,
                  TEST = 0x08;

// Attack, decay and release times by register nibble (ms), as the engine's
// rate table gives them.
constexpr double envelope_ms[16] = {1,   4,   8,   12,  19,   28,   34,   40,
                                    50,  125, 250, 400, 500, 1500, 2500, 4000};

// Each test gets a fresh resource store and a fresh chip. A test that needs another filter or
// model setting sets the resource first and then calls make_chip, so that the new chip is
// configured under it.
class fast_sid : public testing::Test {
protected:
    void SetUp() override
    {
        resource_store_free();
        ASSERT_EQ(resource_store_create("C64"), 0);
        ASSERT_EQ(sid_register_resources(), 0);
        ASSERT_EQ(resource_apply_factory_values(), 0);
        ASSERT_EQ(resource_set("SidFilters", 0), 0);
        // An arbitrary non-zero start. The describe test expects to see this 1000 in its text, and
        // the bus test counts on from it.
        maincpu_clock = 1000;
        // No device: an OSC3 read finds no samples due.
        sound_reset_clocks();
        make_chip(PAL_CLOCK);
    }

    void TearDown() override
    {
        fastsid_destroy(chip);
        resource_store_free();
    }

    // Replaces the chip by one with all registers zero, so the cases of a loop start from the same
    // phase, envelope and noise state. The volume is zero too: a test that looks at samples must
    // set FASTSID_MODE_VOL, while ENV3 and OSC3 can be read without it.
    void make_chip(uint32_t clock)
    {
        if (chip != nullptr)
            fastsid_destroy(chip);
        uint8_t registers[32] = {};
        chip = fastsid_create(registers);
        ASSERT_NE(chip, nullptr);
        ASSERT_EQ(fastsid_configure(chip, RATE, clock), 1);
    }

    void write(int reg, uint8_t value) { fastsid_write_register(chip, reg, value); }

    // One voice (0-2) at a frequency register value with its envelope.
    void set_voice(int voice, uint16_t freq, uint8_t control, uint8_t attack_decay = 0x00,
                   uint8_t sustain_release = 0xf0, uint16_t pulse_width = 0x800)
    {
        // Each voice has seven registers, so voice 2 starts at register 14 and its control
        // register is 18.
        int base = voice * 7;
        write(base + 0, freq & 0xff);
        write(base + 1, freq >> 8);
        write(base + 2, pulse_width & 0xff);
        write(base + 3, pulse_width >> 8);
        write(base + 5, attack_decay);
        write(base + 6, sustain_release);
        // The control register goes last: the gate bit starts the attack, and the envelope rates,
        // frequency and pulse width must be in place by then.
        write(base + 4, control);
    }

    // Continues from where the last rendering stopped, so consecutive calls give one unbroken
    // signal. RATE samples are one second.
    std::vector<int16_t> render(int n)
    {
        std::vector<int16_t> out(static_cast<size_t>(n));
        EXPECT_EQ(fastsid_render(chip, out.data(), n, 1), n);
        return out;
    }

    // The chip can report the envelope of its third voice alone, which is why the envelope tests
    // play voice index 2. The value is the 31-bit level shifted down by 23: 0x7fffffff reads 255.
    int env3() { return fastsid_read_register(chip, FASTSID_ENV3); }

    // Samples rendered one by one until ENV3 satisfies the test; -1 when it
    // never did within the limit.
    template <typename F> int samples_until(F done, int limit)
    {
        int16_t s;
        // The test is made after each sample, so the smallest answer is 1 and a state that already
        // held before the call still costs one sample. A count starts where the previous call
        // stopped, which lets a test wait for the peak and then time the fall from it.
        for (int i = 1; i <= limit; i++) {
            fastsid_render(chip, &s, 1, 1);
            if (done(env3()))
                return i;
        }
        return -1;
    }

    fastsid_chip *chip = nullptr;
};

// Upward crossings of the signal's mean, interpolated between samples: the
// fundamental in Hz.
double measured_pitch(const std::vector<int16_t> &s, int rate)
{
    // The output may sit on a constant offset, so crossings are counted about the mean instead of
    // about zero.
    double mean = 0;
    for (int16_t v : s)
        mean += v;
    mean /= static_cast<double>(s.size());
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < s.size(); i++) {
        double a = s[i - 1] - mean, b = s[i] - mean;
        if (a < 0 && b >= 0) {
            // With a below zero and b at or above it, a - b cannot be zero. For a = -3 and b = 1
            // the crossing lies 0.75 of a sample after i - 1.
            double at = static_cast<double>(i - 1) + a / (a - b);
            if (first < 0)
                first = at;
            last = at;
            crossings++;
        }
    }
    // One crossing bounds no whole period, so there is no pitch to give.
    if (crossings < 2)
        return 0;
    // N crossings enclose N - 1 periods. Three crossings at samples 10, 110 and 210 give 2 x 44100
    // / 200 = 441 Hz.
    return (crossings - 1) * rate / (last - first);
}

// The envelope falls through the engine's exponential segments: below each
// threshold the step is halved once more. Seconds from one level down to
// another at the rate of a register nibble.
double fall_seconds(double from, double to, double ms, uint32_t clock)
{
    // Segment s ends at thresholds[s] and runs at 1 / 2^s of the full step, so the last one, below
    // 0x04000000, is 32 times slower than the first.
    static const double thresholds[6] = {0x30000000, 0x1c000000, 0x0e000000,
                                         0x08000000, 0x04000000, 0};
    // Full-speed step: 2^31 levels in 2^31 x ms / (1.024e6 x clock) seconds.
    double per_second = 1.024e6 * clock / ms;
    double level = from, seconds = 0;
    // A segment that lies wholly above the start level adds no time but still advances s, so a
    // fall from 0x20000000 begins at half speed. The target cuts the last segment short.
    for (int s = 0; s < 6 && level > to; s++) {
        double lower = std::max(thresholds[s], to);
        if (level > lower) {
            seconds += (level - lower) / (per_second / (1 << s));
            level = lower;
        }
    }
    return seconds;
}

// The attack is linear over the whole 2^31 range. Nibble 9, 125 in the table, takes about 0.27 s
// at the PAL clock.
double attack_seconds(double ms, uint32_t clock)
{
    return 2147483648.0 * ms / (1.024e6 * clock);
}

// Energy of the spectrum below and above two frequencies (radix-2 FFT).
void fft(std::vector<std::complex<double>> &a)
{
    // The length must be a power of two: the bit reversal and the doubling of len below both rely
    // on it.
    size_t n = a.size();
    // Reorders the input by reversed index bits, with j counting in reversed order beside i. For n
    // = 8, index 1 pairs with 4; the i < j test swaps each pair once, as a second swap would undo
    // it.
    for (size_t i = 1, j = 0; i < n; i++) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Joins transforms of length len / 2 into ones of length len, in place. The result is not
    // scaled by n, which does not matter to a ratio of energies.
    for (size_t len = 2; len <= n; len <<= 1) {
        std::complex<double> w(std::cos(-2 * M_PI / len), std::sin(-2 * M_PI / len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> u(1, 0);
            for (size_t k = 0; k < len / 2; k++) {
                std::complex<double> x = a[i + k], y = a[i + k + len / 2] * u;
                a[i + k] = x + y;
                a[i + k + len / 2] = x - y;
                u *= w;
            }
        }
    }
}

// Energy above `high` Hz relative to the energy between 50 Hz and `low` Hz.
double high_to_low_energy(const std::vector<int16_t> &s, double low, double high)
{
    // The last 8192 samples are used, so the attack and the filter's settling at the start stay
    // out of the spectrum. The signal must be at least this long, or the index below would wrap.
    const size_t n = 8192;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; i++)
        a[i] = s[s.size() - n + i];
    fft(a);
    double below = 0, above = 0;
    // Bin 0 is the constant offset, and for real input the upper half mirrors the lower, so both
    // are left out.
    for (size_t k = 1; k < n / 2; k++) {
        // Bins are about 5.4 Hz apart.
        double f = static_cast<double>(k) * RATE / n;
        double e = std::norm(a[k]);
        // Starting at 50 Hz keeps the spread of the constant offset out of the sum. Energy between
        // low and high counts on neither side.
        if (f >= 50 && f < low)
            below += e;
        else if (f > high)
            above += e;
    }
    return above / below;
}

// ---------------------------------------------------------------------------

struct pitch_case {
    const char *name;
    uint8_t control;
    uint16_t freq;
    uint32_t clock;
};

// The expected pitch of the first case is 4096 x 985248 / 2^24, about 240.5 Hz.
const pitch_case pitch_cases[] = {
    {"sawtooth, PAL", SAWTOOTH | GATE, 0x1000, PAL_CLOCK},
    {"sawtooth, NTSC", SAWTOOTH | GATE, 0x2b00, NTSC_CLOCK},
    {"triangle, PAL", TRIANGLE | GATE, 0x0a00, PAL_CLOCK},
    {"pulse, PAL", PULSE | GATE, 0x3000, PAL_CLOCK},
    {"pulse, NTSC", PULSE | GATE, 0x0700, NTSC_CLOCK},
};

// The default envelope rises at the fastest rate and holds at full sustain, so the level is steady
// over nearly the whole second and the mean crossings come from the waveform alone. The tolerance
// is half a percent, about 1.2 Hz at 240.5 Hz.
TEST_F(fast_sid, pitch_is_frequency_register_times_clock_over_2_to_the_24)
{
    for (const pitch_case &c : pitch_cases) {
        SCOPED_TRACE(c.name);
        make_chip(c.clock);
        write(FASTSID_MODE_VOL, 0x0f);
        set_voice(0, c.freq, c.control);
        std::vector<int16_t> s = render(RATE);
        double expected = c.freq * static_cast<double>(c.clock) / 16777216.0;
        EXPECT_NEAR(measured_pitch(s, RATE), expected, expected * 0.005);
    }
}

TEST_F(fast_sid, attack_takes_its_rate_table_time)
{
    for (int rate : {6, 9, 11, 13}) {
        SCOPED_TRACE(rate);
        make_chip(PAL_CLOCK);
        set_voice(2, 0x1000, TRIANGLE | GATE, static_cast<uint8_t>(rate << 4), 0xf0);
        // The slowest case, nibble 13, needs about 3.2 s, well inside the limit of 10 s. ENV3
        // reaches 255 one part in 256 before the level is full, which is about 12 ms here and
        // still within the tolerance.
        int samples = samples_until([](int e) { return e == 255; }, RATE * 10);
        ASSERT_GT(samples, 0);
        EXPECT_NEAR(samples / double(RATE), attack_seconds(envelope_ms[rate], PAL_CLOCK),
                    FRAME_SECONDS);
    }
}

TEST_F(fast_sid, decay_falls_to_the_sustain_level_in_its_rate_table_time)
{
    for (int rate : {4, 8, 10}) {
        SCOPED_TRACE(rate);
        make_chip(PAL_CLOCK);
        // Attack 0 and sustain 8: the peak comes within a few milliseconds, then the decay runs
        // down to ENV3 = 136.
        set_voice(2, 0x1000, TRIANGLE | GATE, static_cast<uint8_t>(rate), 0x80);
        ASSERT_GT(samples_until([](int e) { return e == 255; }, RATE), 0);
        // ENV3 drops to 136 as soon as the level is below 137 x 2^23 = 0x44800000, the end level
        // given to fall_seconds. That lies above 0x30000000, so this test times the first,
        // full-speed segment.
        int samples = samples_until([](int e) { return e <= 136; }, RATE * 30);
        ASSERT_GT(samples, 0);
        EXPECT_NEAR(samples / double(RATE),
                    fall_seconds(0x7fffffff, 0x44800000, envelope_ms[rate], PAL_CLOCK),
                    FRAME_SECONDS);
    }
}

TEST_F(fast_sid, release_falls_through_the_exponential_segments_in_its_rate_table_time)
{
    for (int rate : {3, 9, 11}) {
        SCOPED_TRACE(rate);
        make_chip(PAL_CLOCK);
        // Sustain 15 holds the level at the top, so the whole fall belongs to the release.
        set_voice(2, 0x1000, TRIANGLE | GATE, 0x00, static_cast<uint8_t>(0xf0 | rate));
        ASSERT_GT(samples_until([](int e) { return e == 255; }, RATE), 0);
        // Clears the gate and leaves the waveform selected, which starts the release. For nibble 9
        // the fall takes about 0.83 s, against 0.27 s if it were linear.
        write(2 * 7 + 4, TRIANGLE);
        int samples = samples_until([](int e) { return e == 0; }, RATE * 30);
        ASSERT_GT(samples, 0);
        // ENV3 reads 0 once the level is below 2^23.
        EXPECT_NEAR(samples / double(RATE),
                    fall_seconds(15.0 * 0x08888888, 0x00800000, envelope_ms[rate], PAL_CLOCK),
                    FRAME_SECONDS);
        // ENV3 already reads 0 here, but the level still has its last 2^23 steps to go. For nibble
        // 11 they take about 0.11 s, so the half second that follows is enough to reach idle and
        // an exact zero.
        EXPECT_EQ(chip->voices[2].mode, FASTSID_RELEASE);
        render(RATE / 2);
        EXPECT_EQ(chip->voices[2].mode, FASTSID_IDLE);
        EXPECT_EQ(chip->voices[2].envelope, 0u);
    }
}

TEST_F(fast_sid, sustain_levels_step_by_seventeen)
{
    for (int sustain = 0; sustain < 16; sustain++) {
        SCOPED_TRACE(sustain);
        make_chip(PAL_CLOCK);
        // A sustain nibble stands for a level of nibble x 0x08888888, whose top bits read 17 x
        // nibble: 1 gives 17, 15 gives 255. Decay 8 needs about 0.35 s even for the full fall to
        // 0, so two seconds settle every case.
        set_voice(2, 0x1000, TRIANGLE | GATE, 0x08, static_cast<uint8_t>(sustain << 4));
        render(RATE * 2);
        EXPECT_EQ(env3(), 17 * sustain);
        EXPECT_EQ(chip->voices[2].mode, FASTSID_SUSTAIN);
    }
}

TEST_F(fast_sid, gate_on_off_on_between_two_renderings_restarts_the_attack)
{
    set_voice(2, 0x1000, TRIANGLE | GATE, 0x00, 0x80);
    render(RATE / 5);
    ASSERT_EQ(env3(), 136);
    // The same control value again: nothing changes.
    write(2 * 7 + 4, TRIANGLE | GATE);
    render(10);
    EXPECT_EQ(env3(), 136);
    // No sample is rendered between the two stores, so the engine must notice the gate edges when
    // the register is written; comparing control values at the next rendering would show no
    // change.
    write(2 * 7 + 4, TRIANGLE);
    write(2 * 7 + 4, TRIANGLE | GATE);
    // Ten samples are about a tenth of the fastest attack, some 27 steps of ENV3. The reading can
    // exceed 136 only if the attack climbs on from the current level instead of starting at zero.
    render(10);
    EXPECT_GT(env3(), 136);
    EXPECT_NE(chip->voices[2].mode, FASTSID_RELEASE);
}

// The noise register as the chip clocks it: 23 bits, 16 shifts at each
// accumulator wrap, output from eight fixed taps.
uint32_t reference_noise_step(uint32_t r)
{
    // All sixteen shifts at once. Each shift feeds bit 22 xor bit 17 into bit 0, and for sixteen
    // of them the sources are still old bits, so no new bit is needed early. The seed 0x7ffff8
    // becomes 0x780001, and an empty register stays empty.
    return ((r << 16) | (((r >> 7) ^ (r >> 2)) & 0xffff)) & 0x7fffff;
}

uint8_t reference_noise_byte(uint32_t r)
{
    // The first tap becomes bit 7 of the output. In the seed only bits 0 to 2 are clear, so just
    // the last tap reads 0 and the byte is 0xfe; 0x780001 gives 0xc0.
    static const int taps[8] = {22, 20, 16, 13, 11, 7, 4, 2};
    uint8_t out = 0;
    for (int tap : taps)
        out = static_cast<uint8_t>(out << 1 | ((r >> tap) & 1));
    return out;
}

TEST_F(fast_sid, noise_runs_from_its_seed_sixteen_shifts_per_wrap)
{
    // A step below 2^28: right after each wrap the phase has no look-ahead.
    set_voice(2, 0x8000, NOISE | GATE | TEST);
    // The sample rendered with TEST set puts the register at its seed, so the sequence below has a
    // known start.
    render(1);
    write(2 * 7 + 4, NOISE | GATE);
    render(1);
    EXPECT_EQ(fastsid_read_register(chip, FASTSID_OSC3), 0xfe); // the seed $7FFFF8

    uint32_t r = FASTSID_NOISE_SEED;
    std::vector<uint8_t> first;
    int wraps = 0;
    // At this frequency the phase wraps about every 23 samples, so 200 wraps need some 4600
    // samples and fit the limit.
    for (int i = 0; i < 5000 && wraps < 200; i++) {
        uint32_t before = chip->voices[2].accumulator;
        render(1);
        // A phase that did not get smaller has not wrapped, and the noise register moves at wraps
        // alone. The step is far below 2^32, so one sample holds at most one wrap.
        if (chip->voices[2].accumulator >= before)
            continue;
        r = reference_noise_step(r);
        wraps++;
        ASSERT_EQ(fastsid_read_register(chip, FASTSID_OSC3), reference_noise_byte(r))
            << "wrap " << wraps;
        if (first.size() < 3)
            first.push_back(fastsid_read_register(chip, FASTSID_OSC3));
    }
    EXPECT_EQ(wraps, 200);
    // The first bytes are also fixed as literals, so the engine and the reference cannot be wrong
    // in the same way unnoticed.
    EXPECT_EQ(first, (std::vector<uint8_t>{0xc0, 0x30, 0x1c}));
}

TEST_F(fast_sid, noise_with_another_waveform_empties_the_shift_register_until_a_test_pulse)
{
    set_voice(0, 0xffff, NOISE | GATE);
    std::vector<int16_t> noisy = render(2000);
    write(FASTSID_MODE_VOL, 0x0f);
    write(4, NOISE | TRIANGLE | GATE);
    std::vector<int16_t> silent = render(2000);
    // Zero is a state the shift feedback cannot leave, which is why going back to noise alone
    // below gives a constant output.
    EXPECT_EQ(chip->voices[0].noise_register, 0u);
    write(4, NOISE | GATE);
    std::vector<int16_t> flat = render(2000);
    for (int16_t s : flat)
        ASSERT_EQ(s, flat[0]) << "noise alone stays at the zero byte";
    // TEST loads the seed again. It must stay set for one rendered sample before it is cleared.
    write(4, NOISE | GATE | TEST);
    render(1);
    write(4, NOISE | GATE);
    std::vector<int16_t> again = render(2000);
    int changes = 0;
    for (size_t i = 1; i < again.size(); i++)
        changes += again[i] != again[i - 1];
    // At the top frequency the register steps about 174 times in 2000 samples, so 100 changes mark
    // running noise and leave room for equal neighbours.
    EXPECT_GT(changes, 100);
}

struct filter_case {
    const char *name;
    uint8_t routing;  // $17
    // The high nibble picks the filter mode, 1 for low-pass and 4 for high-pass; the low nibble is
    // the volume, 15 in every case.
    uint8_t mode_vol; // $18
    uint8_t cutoff;   // $16
    // At the PAL clock 3406 is about 200 Hz and 851 about 50 Hz, so several harmonics lie below
    // low and many above high.
    uint16_t freq;    // of the sawtooth
    double low, high; // energy below low Hz against energy above high Hz
    int direction;    // -1: less above than unfiltered, +1: more, 0: the same
};

// The low-pass corner follows the cutoff register (value 1024: about 2.7
// kHz); the high-pass keeps what its low state does not follow, from a few
// hundred Hz up, clearest at the top cutoff where the band state has no lag.
const filter_case filter_cases[] = {
    {"low-pass", 0x01, 0x1f, 0x80, 3406, 1000, 6000, -1},
    {"low-pass at the top cutoff", 0x01, 0x1f, 0xff, 3406, 1000, 6000, 0},
    {"high-pass", 0x01, 0x4f, 0xff, 851, 300, 3000, +1},
    {"low-pass, voice not routed", 0x00, 0x1f, 0x80, 3406, 1000, 6000, 0},
};

TEST_F(fast_sid, filter_modes_move_energy_across_the_cutoff)
{
    ASSERT_EQ(resource_set("SidFilters", 1), 0);
    // Both measurements of a case use a new chip and the same registers apart from the routing, so
    // a difference in the ratio comes from the filter.
    auto measure = [&](const filter_case &c, uint8_t routing) {
        make_chip(PAL_CLOCK);
        // A sawtooth has harmonics up to the top of the band.
        set_voice(0, c.freq, SAWTOOTH | GATE);
        write(FASTSID_FC_LO, 0);
        write(FASTSID_FC_HI, c.cutoff);
        write(FASTSID_RES_FILT, routing);
        write(FASTSID_MODE_VOL, c.mode_vol);
        return high_to_low_energy(render(RATE / 2), c.low, c.high);
    };
    for (const filter_case &c : filter_cases) {
        SCOPED_TRACE(c.name);
        double unfiltered = measure(c, 0x00);
        double ratio = measure(c, c.routing);
        if (c.direction < 0)
            EXPECT_LT(ratio, unfiltered / 10);
        else if (c.direction > 0)
            EXPECT_GT(ratio, unfiltered * 3);
        else
            EXPECT_NEAR(ratio, unfiltered, unfiltered * 0.2);
    }
}

TEST_F(fast_sid, write_only_registers_read_the_bus_value_fading_from_bit_0)
{
    // One bit is lost per 13 cycles, from bit 0 upward, each just after its 13 cycles are full:
    // after n cycles (n - 1) / 13 bits are gone, so 26 cycles clear one bit and 27 clear two. The
    // pairs sit on both sides of such edges.
    struct { uint32_t after; uint8_t value; } reads[] = {
        {13, 0xff}, {14, 0xfe}, {26, 0xfe}, {27, 0xfc}, {104, 0x80}, {105, 0x00},
    };
    uint32_t written = maincpu_clock;
    write(0x00, 0xff);
    for (const auto &r : reads) {
        // Every age counts from the one store, so the row also shows that a read does not refresh
        // the value.
        maincpu_clock = written + r.after;
        EXPECT_EQ(fastsid_read_register(chip, 0x00), r.value) << r.after << " cycles";
    }
    // Any write-only register shows the same bus value; a new store refreshes it.
    write(0x12, 0x5a);
    EXPECT_EQ(fastsid_read_register(chip, 0x05), 0x5a);
    EXPECT_EQ(fastsid_read_register(chip, FASTSID_POTX), 0xff);
    EXPECT_EQ(fastsid_read_register(chip, FASTSID_POTY), 0xff);
}

TEST_F(fast_sid, osc3_shows_the_top_of_voice_3_and_reading_it_changes_nothing)
{
    uint8_t registers[32] = {};
    // The twin gets the same registers but is rendered in one block with no reads, so equal
    // samples also show that the block size does not matter.
    fastsid_chip *twin = fastsid_create(registers);
    ASSERT_EQ(fastsid_configure(twin, RATE, PAL_CLOCK), 1);
    for (fastsid_chip *c : {chip, twin}) {
        fastsid_write_register(c, FASTSID_MODE_VOL, 0x0f);
        fastsid_write_register(c, 14, 0x00);
        fastsid_write_register(c, 15, 0x23);
        fastsid_write_register(c, 19, 0x00);
        fastsid_write_register(c, 20, 0xf0);
        fastsid_write_register(c, 18, SAWTOOTH | GATE);
    }
    std::vector<int16_t> read_often, untouched(1000);
    for (int i = 0; i < 1000; i++) {
        int16_t s;
        fastsid_render(chip, &s, 1, 1);
        read_often.push_back(s);
        // For a sawtooth, OSC3 is simply the top eight bits of the phase.
        ASSERT_EQ(fastsid_read_register(chip, FASTSID_OSC3), chip->voices[2].accumulator >> 24);
    }
    fastsid_render(twin, untouched.data(), 1000, 1);
    EXPECT_EQ(read_often, untouched);
    EXPECT_EQ(chip->voices[2].accumulator, twin->voices[2].accumulator);
    // The fixture frees its own chip alone; this one belongs to the test.
    fastsid_destroy(twin);
}

TEST_F(fast_sid, voice_3_switched_off_is_silent_unless_it_goes_through_the_filter)
{
    set_voice(2, 0x1000, SAWTOOTH | GATE);
    // Bit 7 takes voice 3 out of the direct output, with the volume at 15. Its oscillator keeps
    // running, as the second half of the test needs.
    write(FASTSID_MODE_VOL, 0x8f);
    std::vector<int16_t> s = render(2000);
    for (int16_t v : s)
        ASSERT_EQ(v, s[0]);
    // Bit 2 routes voice 3 to the filter input. The fixture has SidFilters at 0, so the routing
    // must count even with filtering switched off.
    write(FASTSID_RES_FILT, 0x04);
    s = render(2000);
    int changes = 0;
    for (size_t i = 1; i < s.size(); i++)
        changes += s[i] != s[i - 1];
    EXPECT_GT(changes, 100);
}

struct model_case {
    int model;
    bool pulse_saw_sounds;
};

TEST_F(fast_sid, digi_boost_model_plays_the_combined_waveforms_of_the_6581)
{
    // Pulse with sawtooth reads as zero throughout on models 0 and 2 and sounds on model 1.
    for (model_case c : {model_case{0, false}, model_case{1, true}, model_case{2, false}}) {
        SCOPED_TRACE(c.model);
        ASSERT_EQ(resource_set("SidModel", c.model), 0);
        make_chip(PAL_CLOCK);
        set_voice(2, 0x1000, PULSE | SAWTOOTH | GATE);
        render(RATE / 10);
        int highest = 0;
        // At 0x1000 a period is about 183 samples, so 200 readings cover a whole one and cannot
        // miss the waveform's high part.
        for (int i = 0; i < 200; i++) {
            render(1);
            highest = std::max<int>(highest, fastsid_read_register(chip, FASTSID_OSC3));
        }
        EXPECT_EQ(highest > 0, c.pulse_saw_sounds);
    }
}

TEST_F(fast_sid, combined_waveform_is_the_and_of_its_components)
{
    // At the same phases, triangle+sawtooth reads what the AND of the two
    // waveforms' top bits gives.
    auto osc3_trace = [&](uint8_t control) {
        // A new chip for each trace starts at the same phase, so equal indexes can be compared. At
        // 0x0777 a period is about 393 samples, and the 400 readings cover it.
        make_chip(PAL_CLOCK);
        set_voice(2, 0x0777, control);
        std::vector<int> out;
        for (int i = 0; i < 400; i++) {
            render(1);
            out.push_back(fastsid_read_register(chip, FASTSID_OSC3));
        }
        return out;
    };
    std::vector<int> tri = osc3_trace(TRIANGLE | GATE), saw = osc3_trace(SAWTOOTH | GATE),
                     both = osc3_trace(TRIANGLE | SAWTOOTH | GATE);
    int nonzero = 0;
    for (size_t i = 0; i < both.size(); i++) {
        // The triangle table's falling half sits one step off the rising one.
        EXPECT_NEAR(both[i], tri[i] & saw[i], 1) << i;
        nonzero += both[i] != 0;
    }
    // Without this, traces that are zero everywhere would pass the comparison.
    EXPECT_GT(nonzero, 0);
}

TEST_F(fast_sid, describe_names_clock_volume_and_each_voice)
{
    write(FASTSID_MODE_VOL, 0x0c);
    set_voice(1, 0x1000, PULSE | GATE);
    render(100);
    char *text = fastsid_describe(chip);
    std::string s = text;
    // The text belongs to the caller and comes from the program's own heap, so it is copied and
    // then released with heap_free.
    heap_free(text);
    // Searching backward from position 0 means the text must begin with this line. Its values are
    // the clock from SetUp and the volume 0x0c.
    EXPECT_EQ(s.rfind("#SID: clk=1000 v=12 s3=1\n", 0), 0u) << s;
    EXPECT_NE(s.find("#SID: V1: e="), std::string::npos);
    EXPECT_NE(s.find("Hz(4) f="), std::string::npos);
    // The default pulse width 0x800 is half of the 12-bit range 0x1000.
    EXPECT_NE(s.find(" p= 50.0%\n"), std::string::npos) << s;
}

} // namespace
