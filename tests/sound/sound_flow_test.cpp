// Flow control: samples handed over in whole fragments, the cycles per
// sample bent by the host buffer's fill level in the three adjustment modes,
// the refill of a drained device, suspensions, the errors of an impossible
// device, and warp.
#include "sound_fixture.h"

namespace {

// PAL at 22050 Hz and 350 ms: 16 fragments of 512 frames.
constexpr int FRAGMENT = 512;
constexpr int BUFFER = 8192;

class sound_flow_test : public sound_core_test {
protected:
    // Opens the probe through rendering, as the first frame of a run does,
    // then forgets the prefill.
    void open_probe(const char *name = "probe")
    {
        resource_set("SoundDeviceName", name);
        testing::internal::CaptureStderr();
        // The pacer's flush at an unchanged clock: it serves the reopen
        // request of the name change and opens the device.
        sound_end_of_frame(100);
        testing::internal::GetCapturedStderr();
        ASSERT_NE(sound_selected_driver(), nullptr);
        base = sound_cycles_per_sample();
        sound_probe.write_counts.clear();
        sound_probe.samples.clear();
    }

    // Runs frames until one hands samples to the device, with the device
    // reporting `used` frames queued; the frames written.
    int run_until_write(int used, int speed_percent = 100)
    {
        sound_probe.free_space = BUFFER - used;
        size_t writes = sound_probe.write_counts.size();
        for (int i = 0; i < 4; i++) {
            run_frame(speed_percent);
            if (sound_probe.write_counts.size() != writes)
                return sound_probe.write_counts.back();
        }
        return 0;
    }

    // The device queue that puts the next write exactly at five sixths of
    // the buffer, where the fill level neither speeds up nor slows down.
    int neutral_used(void)
    {
        int pending = frames_pending_after(PAL_CYCLES_PER_FRAME);
        if (pending < FRAGMENT)
            pending = frames_pending_after(2 * PAL_CYCLES_PER_FRAME);
        int frames = pending - pending % FRAGMENT;
        return BUFFER * 5 / 6 - frames;
    }

    double base = 0;
};

TEST_F(sound_flow_test, samples_go_out_in_whole_fragments_and_the_rest_waits)
{
    open_probe();
    sound_probe.free_space = BUFFER / 2;
    int one_frame = frames_pending_after(PAL_CYCLES_PER_FRAME);
    run_frame();
    // One PAL frame is about 440 samples: less than a fragment, nothing
    // written, all kept.
    EXPECT_GT(one_frame, 430);
    EXPECT_TRUE(sound_probe.write_counts.empty());
    EXPECT_EQ(sound_buffered_frames(), one_frame);
    int two_frames = frames_pending_after(PAL_CYCLES_PER_FRAME);
    run_frame();
    ASSERT_EQ(sound_probe.write_counts.size(), 1u);
    EXPECT_EQ(sound_probe.write_counts[0], FRAGMENT);
    EXPECT_EQ(sound_buffered_frames(), two_frames - FRAGMENT);
}

TEST_F(sound_flow_test, oversampled_output_is_decimated_by_the_factor)
{
    resource_set("SoundOversample", 2);
    open_probe();
    EXPECT_NEAR(sound_cycles_per_sample() * 4, PAL_CYCLES_PER_SECOND / 22050.0, 1e-9);
    sound_probe.free_space = BUFFER / 2;
    run_frame();
    // About 1760 rendered frames are less than 4 x 512.
    EXPECT_TRUE(sound_probe.write_counts.empty());
    int two_frames = frames_pending_after(PAL_CYCLES_PER_FRAME);
    run_frame();
    ASSERT_EQ(sound_probe.write_counts.size(), 1u);
    EXPECT_EQ(sound_probe.write_counts[0], FRAGMENT);
    EXPECT_EQ(sound_buffered_frames(), two_frames - 4 * FRAGMENT);
}

struct fill_case {
    const char *name;
    int adjust_mode;
    int speed_percent;
    int used_offset;  // frames queued beyond the neutral fill
    double relation;  // -1: fewer cycles per sample than nominal, 0: nominal, 1: more
    double speed_ratio; // cycles per sample over nominal x speed, at the neutral fill
};

const fill_case fill_cases[] = {
    {"flexible, neutral fill keeps the rate", SOUND_ADJUST_FLEXIBLE, 100, 0, 0, 1.0},
    {"flexible, fuller device renders fewer samples", SOUND_ADJUST_FLEXIBLE, 100, 1200, 1, 0},
    {"flexible, emptier device renders more samples", SOUND_ADJUST_FLEXIBLE, 100, -3000, -1, 0},
    {"flexible starts from the speed", SOUND_ADJUST_FLEXIBLE, 200, 0, 0, 1.0},
    {"exact ignores the fill", SOUND_ADJUST_EXACT, 100, 1200, 0, 1.0},
    {"exact follows the speed only", SOUND_ADJUST_EXACT, 50, -3000, 0, 1.0},
};

TEST_F(sound_flow_test, the_fill_level_bends_the_cycles_per_sample)
{
    for (const fill_case &c : fill_cases) {
        SCOPED_TRACE(c.name);
        sound_close_device();
        resource_set("Sound", 1);
        resource_set("SoundSpeedAdjustment", c.adjust_mode);
        open_probe();
        ASSERT_GT(run_until_write(neutral_used() + c.used_offset, c.speed_percent), 0);
        double ratio = sound_cycles_per_sample() / (base * c.speed_percent / 100.0);
        if (c.relation > 0) {
            EXPECT_GT(ratio, 1.01);
        } else if (c.relation < 0) {
            EXPECT_LT(ratio, 0.99);
        } else {
            EXPECT_NEAR(ratio, c.speed_ratio, 1e-3);
        }
    }
}

TEST_F(sound_flow_test, adjusting_mode_accumulates_while_flexible_starts_afresh)
{
    // The same emptier-than-neutral device over two writes after a drain.
    double first[2] = {}, second[2] = {};
    const int modes[2] = {SOUND_ADJUST_FLEXIBLE, SOUND_ADJUST_ADJUSTING};
    for (int m = 0; m < 2; m++) {
        SCOPED_TRACE(modes[m]);
        sound_close_device();
        resource_set("SoundSpeedAdjustment", modes[m]);
        open_probe();
        sound_probe.free_space = BUFFER;
        testing::internal::CaptureStderr();
        run_frame();
        run_frame();
        testing::internal::GetCapturedStderr();
        int used = neutral_used() - 2000;
        ASSERT_GT(run_until_write(used), 0);
        first[m] = sound_cycles_per_sample() / base;
        ASSERT_GT(run_until_write(used), 0);
        second[m] = sound_cycles_per_sample() / base;
    }
    EXPECT_LT(first[0], 0.99);
    // After a drain the adjusting factor sees no fill change, so its first
    // step is the flexible one; then it compounds.
    EXPECT_NEAR(first[1], first[0], 1e-9);
    EXPECT_LT(second[1], second[0] * 0.99);
}

TEST_F(sound_flow_test, exact_mode_tells_the_pacer_the_room_left)
{
    resource_set("SoundSpeedAdjustment", SOUND_ADJUST_EXACT);
    open_probe();
    sound_probe.free_space = 4096;
    run_frame();
    double room = run_frame();
    ASSERT_FALSE(sound_probe.write_counts.empty());
    int fill = sound_buffered_frames();
    EXPECT_NEAR(room, (4096.0 - FRAGMENT - fill) / 22050, 1e-9);

    // Flexible mode leaves the pacing to the frame timer.
    resource_set("SoundSpeedAdjustment", SOUND_ADJUST_FLEXIBLE);
    EXPECT_EQ(run_frame(), 0.0);
    EXPECT_EQ(run_frame(), 0.0);
}

TEST_F(sound_flow_test, a_drained_device_is_refilled_with_the_last_level)
{
    open_probe();
    sound_probe.free_space = BUFFER / 2;
    run_frame();
    run_frame();
    ASSERT_EQ(sound_probe.write_counts.size(), 1u);
    int16_t last = sound_probe.samples.back();

    sound_probe.free_space = BUFFER - FRAGMENT; // one fragment left to play
    sound_probe.samples.clear();
    for (int drain = 0; drain < 2; drain++) {
        int before = frames_pending_after(PAL_CYCLES_PER_FRAME);
        testing::internal::CaptureStderr();
        run_frame();
        std::vector<std::string> lines = log_lines_as_shown(testing::internal::GetCapturedStderr());
        if (before < FRAGMENT)
            continue;
        EXPECT_TRUE(sound_lines_contain(lines, "Sound: Warning - Buffer drained"));
        // The frame's own samples wait for the next frame.
        EXPECT_EQ(sound_buffered_frames(), before);
    }
    ASSERT_FALSE(sound_probe.write_counts.empty());
    EXPECT_EQ(sound_probe.write_counts.back(), BUFFER - FRAGMENT);
    for (int16_t s : sound_probe.samples)
        ASSERT_EQ(s, last);
}

TEST_F(sound_flow_test, two_drains_in_one_second_suspend_sound_for_the_suspend_time)
{
    resource_set("SoundSuspendTime", 5);
    open_probe();
    sound_probe.free_space = BUFFER;
    std::vector<std::string> lines;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 6; i++)
        run_frame();
    lines = log_lines_as_shown(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(sound_lines_contain(
        lines, "Sound: Warning - suspend, disabling sound for 5 secs (buffer overruns)"));
    // Silent while it lasts: the device is closed and stays so, and the SID
    // reads have no value.
    EXPECT_EQ(sound_selected_driver(), nullptr);
    EXPECT_EQ(sound_chip_read(0x1b, 0), -1);
    int opens = sound_probe.opens;
    sound_fake_seconds += 4;
    run_frame();
    EXPECT_EQ(sound_probe.opens, opens);
    sound_fake_seconds += 1;
    run_frame();
    EXPECT_EQ(sound_probe.opens, opens + 1);
    EXPECT_NE(sound_selected_driver(), nullptr);
}

struct broken_case {
    const char *name;
    int free_space;
    int speed_percent;
    uint32_t extra_cycles; // a stalled flush
    const char *warning;   // nullptr: none
    const char *error;
};

const broken_case broken_cases[] = {
    {"device reports more room than its buffer", BUFFER + 1, 100, 0,
     "Sound: Warning - fragment problems 8193 8192", "Sound: fragment problems."},
    {"device reports negative room", -1, 100, 0, "Sound: Warning - fragment problems -1 8192",
     "Sound: fragment problems."},
    // At 1 % one frame needs more samples than the whole device holds.
    {"emulation far too slow", BUFFER / 2, 1, 0, nullptr, "Sound: running too slow."},
    {"more than the sample buffer between flushes", BUFFER / 2, 100, 33000 * 45, nullptr,
     "Sound: Sound buffer overflow."},
};

TEST_F(sound_flow_test, an_impossible_device_ends_the_output)
{
    for (const broken_case &c : broken_cases) {
        SCOPED_TRACE(c.name);
        sound_close_device();
        resource_set("Sound", 1);
        open_probe();
        sound_probe.free_space = c.free_space;
        maincpu_clock += c.extra_cycles;
        testing::internal::CaptureStderr();
        for (int i = 0; i < 3 && sound_enabled; i++)
            run_frame(c.speed_percent);
        std::vector<std::string> lines =
            log_lines_as_shown(testing::internal::GetCapturedStderr());
        if (c.warning != nullptr) {
            EXPECT_TRUE(sound_lines_contain(lines, c.warning));
        }
        EXPECT_TRUE(sound_lines_contain(lines, c.error));
        EXPECT_EQ(sound_enabled, 0);
        EXPECT_EQ(sound_selected_driver(), nullptr);
    }
}

TEST_F(sound_flow_test, warp_pauses_a_host_device_and_drops_its_samples)
{
    open_probe();
    sound_probe.free_space = BUFFER / 2;
    sound_apply_warp(1);
    EXPECT_EQ(sound_probe.suspends, 1);
    for (int i = 0; i < 5; i++) {
        run_frame(0);
        EXPECT_EQ(sound_buffered_frames(), 0);
    }
    EXPECT_TRUE(sound_probe.write_counts.empty());
    sound_apply_warp(0);
    EXPECT_EQ(sound_probe.resumes, 1);
    run_frame();
    run_frame();
    EXPECT_FALSE(sound_probe.write_counts.empty());
}

TEST_F(sound_flow_test, warp_keeps_everything_for_a_file_device)
{
    open_probe("probefile");
    sound_apply_warp(1);
    for (int i = 0; i < 10; i++)
        run_frame(0);
    int written = 0;
    for (int n : sound_probe.write_counts)
        written += n;
    EXPECT_NEAR(written + sound_buffered_frames(), 10.0 * PAL_CYCLES_PER_FRAME / base, 1.0);
    EXPECT_LT(sound_buffered_frames(), FRAGMENT);
}

TEST_F(sound_flow_test, a_host_device_is_prefilled_with_silence_up_to_one_fragment)
{
    sound_probe.free_space = BUFFER;
    resource_set("SoundDeviceName", "probe");
    testing::internal::CaptureStderr();
    ASSERT_EQ(sound_open_device(), 0);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(sound_probe.write_counts.size(), 1u);
    EXPECT_EQ(sound_probe.write_counts[0], BUFFER - FRAGMENT);
    for (int16_t s : sound_probe.samples)
        ASSERT_EQ(s, 0);
}

TEST_F(sound_flow_test, lowering_the_clock_keeps_the_samples_due)
{
    open_probe();
    maincpu_clock += 10000;
    int due = sound_samples_due();
    maincpu_clock -= 5000;
    sound_rebase_clock(5000, nullptr);
    EXPECT_EQ(sound_samples_due(), due);
}

} // namespace
