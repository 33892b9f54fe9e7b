// The sound core's device life cycle: the fragment geometry derived from
// rate, buffer time and frame rate, the settings it refuses or clamps, the
// one failure pattern, mono fallback and the open log line.
#include "sound_fixture.h"

namespace {

struct geometry_case {
    const char *name;
    uint32_t cycles_per_second, cycles_per_frame;
    int rate, buffer_ms;
    int used_rate, fragment_size, fragment_count;
};

const geometry_case geometry_cases[] = {
    {"PAL 22050 Hz, 350 ms", PAL_CYCLES_PER_SECOND, PAL_CYCLES_PER_FRAME, 22050, 350, 22050, 512, 16},
    // 59.8 frames per second count as 59: 747 samples a frame.
    {"NTSC 44100 Hz, 100 ms", NTSC_CYCLES_PER_SECOND, NTSC_CYCLES_PER_FRAME, 44100, 100, 44100, 1024, 5},
    {"rate 7999 falls back", PAL_CYCLES_PER_SECOND, PAL_CYCLES_PER_FRAME, 7999, 350, 22050, 512, 16},
    {"rate 50001 falls back", PAL_CYCLES_PER_SECOND, PAL_CYCLES_PER_FRAME, 50001, 350, 22050, 512, 16},
    {"rate 8000 is used", PAL_CYCLES_PER_SECOND, PAL_CYCLES_PER_FRAME, 8000, 350, 8000, 256, 11},
    {"rate 50000 is used", PAL_CYCLES_PER_SECOND, PAL_CYCLES_PER_FRAME, 50000, 350, 50000, 1024, 18},
    {"buffer 99 ms falls back", PAL_CYCLES_PER_SECOND, PAL_CYCLES_PER_FRAME, 22050, 99, 22050, 512, 16},
    {"buffer 1001 ms falls back", PAL_CYCLES_PER_SECOND, PAL_CYCLES_PER_FRAME, 22050, 1001, 22050, 512, 16},
    {"buffer 100 ms is used", PAL_CYCLES_PER_SECOND, PAL_CYCLES_PER_FRAME, 22050, 100, 22050, 512, 5},
    {"buffer 1000 ms is used", PAL_CYCLES_PER_SECOND, PAL_CYCLES_PER_FRAME, 44100, 1000, 44100, 1024, 44},
    // Below one frame a second a fragment is a whole second of samples, and
    // the buffer still gets three of them.
    {"frame rate below 1", PAL_CYCLES_PER_SECOND, PAL_CYCLES_PER_SECOND * 2, 22050, 350, 22050, 32768, 3},
};

TEST_F(sound_core_test, fragment_geometry_follows_rate_buffer_time_and_frame_rate)
{
    for (const geometry_case &c : geometry_cases) {
        SCOPED_TRACE(c.name);
        sound_close_device();
        sound_set_clock_rates(c.cycles_per_second, c.cycles_per_frame);
        resource_set("SoundSampleRate", c.rate);
        resource_set("SoundBufferSize", c.buffer_ms);
        ASSERT_EQ(open_device("probe"), 0);
        EXPECT_EQ(sound_probe.asked_rate, c.used_rate);
        EXPECT_EQ(sound_probe.asked_fragment_size, c.fragment_size);
        EXPECT_EQ(sound_probe.asked_fragment_count, c.fragment_count);
        EXPECT_EQ(sound_fragment_size(), c.fragment_size);
        EXPECT_EQ(sound_fragment_count(), c.fragment_count);
    }
}

TEST_F(sound_core_test, opening_logs_the_geometry_and_keeps_the_granted_rate)
{
    std::vector<std::string> lines;
    ASSERT_EQ(open_device("probe", &lines), 0);
    EXPECT_TRUE(sound_lines_contain(
        lines, "Sound: Opened device `probe', speed 22050Hz, fragment size 23ms, buffer size 371ms"));

    sound_close_device();
    sound_probe.granted_rate = 48000;
    ASSERT_EQ(open_device("probe"), 0);
    EXPECT_EQ(sound_device_rate(), 48000);
    int rate = 0;
    resource_get("SoundSampleRate", &rate);
    EXPECT_EQ(rate, 48000);
}

TEST_F(sound_core_test, device_names_compare_without_case_and_empty_takes_the_host_driver)
{
    ASSERT_EQ(open_device("PROBE"), 0);
    EXPECT_STREQ(sound_selected_driver()->name, "probe");
    sound_close_device();
    // The host driver heads the list; whether it opens here depends on the
    // host, so only the choice is checked.
    resource_set("SoundDeviceName", "");
    resource_set("SoundDeviceArg", "qarn-no-such-output-device");
    testing::internal::CaptureStderr();
    sound_open_device();
    std::vector<std::string> lines = log_lines_as_shown(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(sound_lines_contain(lines, "Sound: initialization failed for device `sdl'."));
}

struct failure_case {
    const char *name;
    const char *device;
    int open_result;
    const char *text;
};

const failure_case failure_cases[] = {
    {"unknown driver", "nosuch", 0, "device 'nosuch' not found or not supported."},
    {"driver refuses to open", "probe", -1, "initialization failed for device `probe'."},
};

TEST_F(sound_core_test, a_failure_closes_the_device_reports_once_and_switches_sound_off)
{
    for (const failure_case &c : failure_cases) {
        SCOPED_TRACE(c.name);
        resource_set("Sound", 1);
        sound_probe.open_result = c.open_result;
        // Console mode: the text is an information line of the Sound log.
        std::vector<std::string> lines;
        EXPECT_EQ(open_device(c.device, &lines), 1);
        EXPECT_TRUE(sound_lines_contain(lines, std::string("Sound: ") + c.text));
        EXPECT_EQ(sound_selected_driver(), nullptr);
        int on = -1;
        resource_get("Sound", &on);
        EXPECT_EQ(on, 0);
        // Sound off: rendering does nothing and the SID reads have no value.
        EXPECT_NE(sound_render_to_now(), 0);
        EXPECT_EQ(sound_chip_read(0x1b, 0), -1);

        // With a window the text goes to an error box instead.
        startup_console_mode = 0;
        resource_set("Sound", 1);
        sound_error_boxes.clear();
        open_device(c.device);
        ASSERT_EQ(sound_error_boxes.size(), 1u);
        EXPECT_EQ(sound_error_boxes[0], std::string("Sound: ") + c.text);
        startup_console_mode = 1;
    }
}

TEST_F(sound_core_test, a_failing_frame_write_switches_sound_off)
{
    sound_probe.free_space = 2048;
    ASSERT_EQ(open_device("probe"), 0);
    sound_probe.write_result = 1;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; i++)
        run_frame();
    std::vector<std::string> lines = log_lines_as_shown(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(sound_lines_contain(lines, "Sound: write to sounddevice failed."));
    EXPECT_EQ(sound_enabled, 0);
    EXPECT_EQ(sound_probe.closes, 1);
}

TEST_F(sound_core_test, stereo_falls_back_to_mono_on_a_one_channel_device)
{
    resource_set("SidStereo", 1);
    std::vector<std::string> lines;
    ASSERT_EQ(open_device("probe", &lines), 0);
    EXPECT_EQ(sound_probe.asked_channels, 2);
    EXPECT_EQ(sound_channel_count(), 2);
    EXPECT_TRUE(sound_lines_contain(
        lines,
        "Sound: Opened device `probe', speed 22050Hz, fragment size 23ms, buffer size 371ms, stereo"));
    EXPECT_NE(sound_channel_engine(1), nullptr);

    sound_close_device();
    sound_probe.granted_channels = 1;
    ASSERT_EQ(open_device("probe", &lines), 0);
    EXPECT_TRUE(sound_lines_contain(lines, "Sound: Warning - sound device lacks stereo capability"));
    EXPECT_EQ(sound_channel_count(), 1);
    // The second chip is not heard.
    EXPECT_EQ(sound_chip_read(0x1c, 1), -1);
}

struct setting_case {
    const char *name;
    const char *setting;
    int value, stored;
    const char *warning; // nullptr: none
};

const setting_case setting_cases[] = {
    {"oversampling -1 is forced to 3", "SoundOversample", -1, 3,
     "Sound: Warning - Invalid oversampling factor -1.  Forcing 3."},
    {"oversampling 4 is forced to 3", "SoundOversample", 4, 3,
     "Sound: Warning - Invalid oversampling factor 4.  Forcing 3."},
    {"oversampling 3 is kept", "SoundOversample", 3, 3, nullptr},
    {"negative suspend time becomes 0", "SoundSuspendTime", -5, 0, nullptr},
    // Out-of-range rates and buffer sizes are kept as given and only not
    // used (the geometry test shows the fallback).
    {"rate outside the range is stored", "SoundSampleRate", 7999, 7999, nullptr},
    {"buffer outside the range is stored", "SoundBufferSize", 1001, 1001, nullptr},
};

TEST_F(sound_core_test, settings_are_clamped_where_a_value_cannot_be_served)
{
    for (const setting_case &c : setting_cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        ASSERT_EQ(resource_set(c.setting, c.value), 0);
        std::vector<std::string> lines = log_lines_as_shown(testing::internal::GetCapturedStderr());
        int stored = -100;
        resource_get(c.setting, &stored);
        EXPECT_EQ(stored, c.stored);
        if (c.warning != nullptr) {
            EXPECT_TRUE(sound_lines_contain(lines, c.warning));
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

TEST_F(sound_core_test, a_device_setting_change_reopens_the_device_at_the_next_frame)
{
    sound_probe.free_space = 4096;
    resource_set("SoundDeviceName", "probe");
    run_frame(); // rendering opens the device
    ASSERT_EQ(sound_probe.opens, 1);
    resource_set("SoundBufferSize", 200);
    run_frame();
    // Closed by the request, opened again by the same frame's rendering.
    EXPECT_EQ(sound_probe.closes, 1);
    EXPECT_EQ(sound_probe.opens, 2);
    EXPECT_EQ(sound_probe.asked_fragment_count, 9);

    // Sound off closes what rendering opened.
    resource_set("Sound", 0);
    run_frame();
    EXPECT_EQ(sound_selected_driver(), nullptr);
}

} // namespace
