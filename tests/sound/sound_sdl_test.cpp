// The host driver on SDL audio, run on SDL's dummy output (no sound card
// needed): it is the default device, opens, plays frames with its room
// inside the buffer, pauses in warp, closes and opens again; a device that
// cannot be opened goes the one failure way.
#include "sound_fixture.h"

#include <algorithm>
#include <cstdlib>

namespace {

class sound_sdl_test : public sound_core_test {
protected:
    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        sound_core_test::SetUp();
    }
    void TearDown() override
    {
        sound_core_test::TearDown();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    std::vector<std::string> frames(int n)
    {
        testing::internal::CaptureStderr();
        for (int i = 0; i < n; i++)
            run_frame();
        return log_lines_as_shown(testing::internal::GetCapturedStderr());
    }
};

TEST_F(sound_sdl_test, the_default_device_opens_plays_and_closes)
{
    resource_set("SoundDeviceName", "");
    std::vector<std::string> lines = frames(1);
    ASSERT_NE(sound_selected_driver(), nullptr) << (lines.empty() ? "" : lines.back());
    const sound_driver *sdl = sound_selected_driver();
    EXPECT_STREQ(sdl->name, "sdl");
    int buffer = sound_fragment_size() * sound_fragment_count();
    // The prefill leaves about one fragment of room.
    EXPECT_LE(sdl->free_space(), sound_fragment_size() * 2);

    lines = frames(30);
    EXPECT_EQ(sound_enabled, 1);
    EXPECT_FALSE(sound_lines_contain(lines, "Sound: fragment problems."));
    int space = sdl->free_space();
    EXPECT_GE(space, 0);
    EXPECT_LE(space, buffer);

    // Warp pauses the device and drops what it renders; leaving warp plays on.
    sound_apply_warp(1);
    frames(3);
    EXPECT_EQ(sound_buffered_frames(), 0);
    sound_apply_warp(0);
    frames(3);
    EXPECT_EQ(sound_enabled, 1);

    testing::internal::CaptureStderr();
    sound_close_device();
    lines = log_lines_as_shown(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(sound_lines_contain(lines, "Sound: Closing device `sdl'"));
    EXPECT_EQ(sound_selected_driver(), nullptr);

    // And opens again after a close.
    frames(1);
    ASSERT_NE(sound_selected_driver(), nullptr);
    EXPECT_STREQ(sound_selected_driver()->name, "sdl");
}

TEST_F(sound_sdl_test, stereo_plays_two_channels)
{
    resource_set("SidStereo", 1);
    resource_set("SoundDeviceName", "sdl");
    frames(5);
    ASSERT_NE(sound_selected_driver(), nullptr);
    EXPECT_EQ(sound_channel_count(), 2);
    EXPECT_EQ(sound_enabled, 1);
}

struct sdl_failure_case {
    const char *name;
    const char *backend;
    const char *device;
};

const sdl_failure_case sdl_failure_cases[] = {
    {"unknown output device", "dummy", "qarn-no-such-output-device"},
    {"no usable audio backend", "qarn-no-such-backend", ""},
};

TEST_F(sound_sdl_test, a_device_that_cannot_open_switches_sound_off)
{
    for (const sdl_failure_case &c : sdl_failure_cases) {
        SCOPED_TRACE(c.name);
        setenv("SDL_AUDIODRIVER", c.backend, 1);
        resource_set("Sound", 1);
        resource_set("SoundDeviceName", "sdl");
        resource_set("SoundDeviceArg", c.device);
        sound_error_boxes.clear();
        std::vector<std::string> lines = frames(2);
        // Without a window the log carries SDL's reason on the next line,
        // and no box shows.
        auto failed = std::find(lines.begin(), lines.end(),
                                "Sound: initialization failed for device `sdl'.");
        ASSERT_NE(failed, lines.end());
        ASSERT_NE(failed + 1, lines.end());
        EXPECT_EQ(failed[1].rfind("Sound: Cannot ", 0), 0u) << failed[1];
        EXPECT_TRUE(sound_error_boxes.empty());
        EXPECT_EQ(sound_selected_driver(), nullptr);
        EXPECT_EQ(sound_enabled, 0);
    }
}

// With a window, one failure is one box: the sound core's, carrying what
// SDL refused; switching sound on again meets the same single box.
TEST_F(sound_sdl_test, a_device_that_cannot_open_gives_one_box_with_the_reason)
{
    startup_console_mode = 0;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    resource_set("SoundDeviceName", "sdl");
    resource_set("SoundDeviceArg", "qarn-no-such-output-device");
    for (int attempt = 0; attempt < 2; attempt++) {
        SCOPED_TRACE(attempt == 0 ? "at start" : "sound switched on again");
        resource_set("Sound", 1);
        sound_error_boxes.clear();
        frames(2);
        ASSERT_EQ(sound_error_boxes.size(), 1u);
        const std::string &box = sound_error_boxes[0];
        EXPECT_EQ(box.rfind("Sound: initialization failed for device `sdl'.\nCannot ", 0), 0u)
            << box;
        EXPECT_EQ(sound_enabled, 0);
    }
}

} // namespace
