// sound_fixture.h - the sound core on its own: the settings store with the
// sound and SID settings, a PAL machine clock the test moves by hand, and a
// probe device whose fill level the test sets.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/resources.h"
#include "core/speed.h"
#include "core/startup_mode.h"
#include "core/ui_services.h"
#include "machine/maincpu.h"
#include "sound/sid.h"
#include "sound/sound.h"
#include "support/log_capture.h"

constexpr uint32_t PAL_CYCLES_PER_SECOND = 985248;
constexpr uint32_t PAL_CYCLES_PER_FRAME = 19656;
constexpr uint32_t NTSC_CYCLES_PER_SECOND = 1022730;
constexpr uint32_t NTSC_CYCLES_PER_FRAME = 17095;

// What the probe device was asked and what it was given.
struct sound_probe_state {
    int open_result;
    int granted_channels; // 0: as asked
    int granted_rate;     // 0: as asked
    int free_space;       // frames the device reports
    int write_result;
    int opens, closes, suspends, resumes;
    int asked_rate, asked_fragment_size, asked_fragment_count, asked_channels;
    std::vector<int> write_counts; // samples per write
    std::vector<int16_t> samples;
};

inline sound_probe_state sound_probe;

inline int sound_probe_open(const char *param, int *rate, int *fragment_size,
                            int *fragment_count, int *channels)
{
    sound_probe.opens++;
    sound_probe.asked_rate = *rate;
    sound_probe.asked_fragment_size = *fragment_size;
    sound_probe.asked_fragment_count = *fragment_count;
    sound_probe.asked_channels = *channels;
    if (sound_probe.granted_channels != 0)
        *channels = sound_probe.granted_channels;
    if (sound_probe.granted_rate != 0)
        *rate = sound_probe.granted_rate;
    return sound_probe.open_result;
}

inline int sound_probe_write(const int16_t *samples, int count)
{
    sound_probe.write_counts.push_back(count);
    sound_probe.samples.insert(sound_probe.samples.end(), samples, samples + count);
    return sound_probe.write_result;
}

inline int sound_probe_free_space(void)
{
    return sound_probe.free_space;
}

inline void sound_probe_close(void)
{
    sound_probe.closes++;
}

inline int sound_probe_suspend(void)
{
    sound_probe.suspends++;
    return 0;
}

inline int sound_probe_resume(void)
{
    sound_probe.resumes++;
    return 0;
}

// A host-like device that reports its room, and a file-like one that does
// not.
inline const sound_driver sound_probe_driver = {
    "probe", sound_probe_open, sound_probe_write, nullptr, nullptr, sound_probe_free_space,
    sound_probe_close, sound_probe_suspend, sound_probe_resume, 0,
};
inline const sound_driver sound_probe_file_driver = {
    "probefile", sound_probe_open, sound_probe_write, nullptr, nullptr, nullptr,
    sound_probe_close, nullptr, nullptr, 0,
};

inline long sound_fake_seconds = 1000;

// Error boxes land here instead of on the terminal.
inline std::vector<std::string> sound_error_boxes;
inline const ui_services sound_recording_ui = [] {
    ui_services services = {};
    services.show_message_box = [](const char *text, const char *, int) {
        sound_error_boxes.push_back(text);
        return static_cast<int>(UI_ANSWER_OK);
    };
    // Boxes need an emulation window to own them.
    services.window_count = [] { return 1; };
    return services;
}();

class sound_core_test : public testing::Test {
protected:
    void SetUp() override
    {
        resource_store_free();
        ASSERT_EQ(resource_store_create("C64"), 0);
        ASSERT_EQ(sound_register_resources(), 0);
        ASSERT_EQ(sid_register_resources(), 0);
        ASSERT_EQ(speed_register_resources(), 0);
        ASSERT_EQ(resource_apply_factory_values(), 0);
        // The fast engine: sample-based rendering.
        ASSERT_EQ(resource_set("SidEngine", 0), 0);
        saved_console = startup_console_mode;
        startup_console_mode = 1;
        sound_probe = sound_probe_state{};
        sound_probe.free_space = 0;
        sound_fake_seconds = 1000;
        sound_set_time_source([] { return sound_fake_seconds; });
        sound_error_boxes.clear();
        ui_services_set(&sound_recording_ui);
        maincpu_clock = 1000;
        sound_setup(PAL_CYCLES_PER_SECOND, PAL_CYCLES_PER_FRAME);
        sound_add_driver(&sound_probe_driver);
        sound_add_driver(&sound_probe_file_driver);
        sound_apply_warp(0);
        sound_set_speed_percent(100);
    }

    void TearDown() override
    {
        sound_close_device();
        sound_set_time_source(nullptr);
        ui_services_set(nullptr);
        startup_console_mode = saved_console;
        sound_free_resources();
        resource_store_free();
    }

    // Selects a device by name and opens it; the log lines it wrote.
    int open_device(const char *name, std::vector<std::string> *lines = nullptr)
    {
        resource_set("SoundDeviceName", name);
        testing::internal::CaptureStderr();
        int result = sound_open_device();
        std::string err = testing::internal::GetCapturedStderr();
        if (lines != nullptr)
            *lines = log_lines_as_shown(err);
        return result;
    }

    // One emulated frame: the clock moves on and the pacer's flush runs.
    double run_frame(int speed_percent = 100)
    {
        maincpu_clock += PAL_CYCLES_PER_FRAME;
        return sound_end_of_frame(speed_percent);
    }

    // Frames that the next flush will find after one more frame of clock.
    int frames_pending_after(uint32_t cycles)
    {
        maincpu_clock += cycles;
        int pending = sound_buffered_frames() + sound_samples_due();
        maincpu_clock -= cycles;
        return pending;
    }

    int saved_console = 0;
};

inline bool sound_lines_contain(const std::vector<std::string> &lines, const std::string &line)
{
    for (const std::string &l : lines)
        if (l == line)
            return true;
    return false;
}
