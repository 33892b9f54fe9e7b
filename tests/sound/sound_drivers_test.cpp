// The file and null drivers: the WAV header a reader finds, raw and dump
// output, their one-channel rule, the default file names, and that none of
// them is paced like a host device.
#include "sound_fixture.h"

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "support/temp_dir.h"

namespace {

std::string read_file(const std::string &path)
{
    // Binary mode keeps the bytes as they are on disk. A file that can't be opened reads as an
    // empty string, so a missing output shows up in the caller's size or content checks.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads four bytes, lowest first: 44 ac 00 00 gives 0xac44, or 44100. There is no bounds check, so
// the caller must make sure that at + 3 lies inside the string.
uint32_t le32(const std::string &b, size_t at)
{
    // Going through uint8_t stops a char of 0x80 or more from being sign-extended over the other
    // bytes. The top byte is widened to uint32_t before the shift, because shifting it by 24 as an
    // int could reach the sign bit.
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8
           | static_cast<uint8_t>(b[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

uint16_t le16(const std::string &b, size_t at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// A canonical PCM WAV header, read back field by field.
struct wav_header {
    bool riff_wave_fmt_data;
    uint32_t riff_size, fmt_size;
    uint16_t format, channels;
    uint32_t rate, byte_rate;
    uint16_t block_align, bits;
    uint32_t data_size;
};

wav_header read_wav_header(const std::string &b)
{
    wav_header h{};
    // A string too short for a header returns all zeros and a false tag flag, so the callers'
    // expectations fail instead of the reads below running past the end.
    if (b.size() < 44)
        return h;
    // The data tag is expected at 36 because the 16-byte fmt body starts at 20. A longer fmt chunk
    // would move it and make this false.
    h.riff_wave_fmt_data = b.compare(0, 4, "RIFF") == 0 && b.compare(8, 4, "WAVE") == 0
                           && b.compare(12, 4, "fmt ") == 0 && b.compare(36, 4, "data") == 0;
    h.riff_size = le32(b, 4);
    h.fmt_size = le32(b, 16);
    h.format = le16(b, 20);
    h.channels = le16(b, 22);
    h.rate = le32(b, 24);
    h.byte_rate = le32(b, 28);
    h.block_align = le16(b, 32);
    h.bits = le16(b, 34);
    h.data_size = le32(b, 40);
    return h;
}

class sound_driver_test : public sound_core_test {
protected:
    // Opens a driver by name with the argument; 0 on success.
    int open_with(const char *name, const std::string &arg, std::vector<std::string> *lines = nullptr)
    {
        // The argument must be set before the open, since the file drivers create their file at
        // that path while opening.
        resource_set("SoundDeviceArg", arg.c_str());
        return open_device(name, lines);
    }
    // The test framework builds a new fixture for each test, so no test sees files left by
    // another.
    temp_dir dir;
};

TEST_F(sound_driver_test, one_second_of_mono_makes_a_valid_wav_file)
{
    std::string path = dir.file("out.wav");
    // Upper case selects the same driver.
    ASSERT_EQ(open_with("WAV", path), 0);
    EXPECT_STREQ(sound_selected_driver()->name, "wav");
    std::vector<int16_t> second(22050);
    // The ramp runs past 16 bits and wraps in the cast: index 1426 gives 32762 and index 1427
    // gives -32737. The data therefore covers both signs and both bytes of a sample.
    for (size_t i = 0; i < second.size(); i++)
        second[i] = static_cast<int16_t>(i * 37 - 20000);
    // Calls the driver directly, past the core's rendering, so the file's length depends on this
    // count alone.
    ASSERT_EQ(sound_selected_driver()->write(second.data(), 22050), 0);
    sound_close_device();

    std::string b = read_file(path);
    ASSERT_EQ(b.size(), 44u + 44100u);
    wav_header h = read_wav_header(b);
    EXPECT_TRUE(h.riff_wave_fmt_data);
    // The RIFF size leaves out its own tag and size field: 44 + 44100 - 8 = 44136.
    EXPECT_EQ(h.riff_size, 44136u);
    EXPECT_EQ(h.fmt_size, 16u);
    EXPECT_EQ(h.format, 1);
    EXPECT_EQ(h.channels, 1);
    EXPECT_EQ(h.rate, 22050u);
    EXPECT_EQ(h.byte_rate, 44100u);
    EXPECT_EQ(h.block_align, 2);
    EXPECT_EQ(h.bits, 16);
    EXPECT_EQ(h.data_size, 44100u);
    // Samples follow as written, little-endian.
    EXPECT_EQ(static_cast<int16_t>(le16(b, 44)), -20000);
    EXPECT_EQ(static_cast<int16_t>(le16(b, 46)), -20000 + 37);
}

TEST_F(sound_driver_test, stereo_recording_keeps_both_channels_in_the_wav_file)
{
    resource_set("SidStereo", 1);
    std::string path = dir.file("stereo.wav");
    resource_set("SoundDeviceArg", path.c_str());
    resource_set("SoundDeviceName", "wav");
    // Rendered through the core: every frame's whole fragments are written.
    for (int i = 0; i < 20; i++)
        run_frame();
    ASSERT_EQ(sound_channel_count(), 2);
    sound_close_device();

    std::string b = read_file(path);
    wav_header h = read_wav_header(b);
    EXPECT_TRUE(h.riff_wave_fmt_data);
    EXPECT_EQ(h.channels, 2);
    EXPECT_EQ(h.byte_rate, 22050u * 4);
    EXPECT_EQ(h.block_align, 4);
    EXPECT_EQ(h.data_size, b.size() - 44);
    EXPECT_EQ(h.riff_size, h.data_size + 36);
    // 20 frames are about 8800 frames of samples, whole fragments of 512.
    EXPECT_EQ(h.data_size % (512 * 4), 0u);
    // 8800 frames hold 17 whole fragments, or 8704 frames. The bound of 8192 is 16 fragments,
    // which leaves room for one still being buffered.
    EXPECT_GE(h.data_size, 8u * 1024 * 4);
}

struct mono_case {
    const char *name;
    const char *file;
};

const mono_case mono_cases[] = {
    {"fs", "out.raw"},
    {"dump", "out.sid"},
};

TEST_F(sound_driver_test, raw_and_dump_output_take_one_channel)
{
    // Two channels are requested on purpose: the open must still succeed, with a warning and a
    // single channel.
    resource_set("SidStereo", 1);
    for (const mono_case &c : mono_cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines;
        ASSERT_EQ(open_with(c.name, dir.file(c.file), &lines), 0);
        EXPECT_TRUE(sound_lines_contain(lines, "Sound: Warning - sound device lacks stereo capability"));
        EXPECT_EQ(sound_channel_count(), 1);
        sound_close_device();
    }
}

TEST_F(sound_driver_test, raw_output_is_the_samples_and_nothing_else)
{
    std::string path = dir.file("out.raw");
    ASSERT_EQ(open_with("fs", path), 0);
    const int16_t samples[3] = {1, -2, 0x1234};
    ASSERT_EQ(sound_selected_driver()->write(samples, 3), 0);
    sound_close_device();
    // The explicit length of 6 is needed because the literal contains a zero byte, where a plain C
    // string would end after the first 01. The value -2 appears as fe ff and 0x1234 as 34 12, low
    // byte first.
    EXPECT_EQ(read_file(path), std::string("\x01\x00\xfe\xff\x34\x12", 6));
}

TEST_F(sound_driver_test, dump_logs_each_store_with_the_cycles_since_the_last_and_the_frame_state)
{
    std::string path = dir.file("out.sid");
    resource_set("SoundDeviceArg", path.c_str());
    resource_set("SoundDeviceName", "dump");
    // Opening before the clock is advanced makes the 10 cycles added next the first store's
    // distance.
    sound_end_of_frame(100); // opens the device
    ASSERT_NE(sound_selected_driver(), nullptr);
    maincpu_clock += 10;
    sound_chip_store(0x18, 0x0f, 0);
    maincpu_clock += 3;
    sound_chip_store(0x01, 0x22, 0);
    sound_chip_store(0x00, 0x00, 0);
    // Ending the frame adds the second state line, which has to land after the three stores.
    run_frame();
    sound_close_device();

    // The engine's state comes once per frame (the opening frame's first),
    // between the stores.
    std::vector<std::string> stores;
    size_t frame_states = 0, last_store = 0;
    std::vector<std::string> lines = split_lines(read_file(path));
    for (size_t i = 0; i < lines.size(); i++) {
        // A match at position 0 is a prefix test. State lines are counted, other lines starting
        // with "#SID:" are skipped, and whatever remains is taken as a store.
        if (lines[i].rfind("#SID: clk=", 0) == 0) {
            frame_states++;
        } else if (lines[i].rfind("#SID:", 0) != 0) {
            stores.push_back(lines[i]);
            last_store = i;
        }
    }
    // Each line is cycles, register and value in decimal: 0x18 and 0x0f become 24 and 15. The
    // third store has distance 0 because the clock didn't move.
    EXPECT_EQ(stores, (std::vector<std::string>{"10 24 15", "3 1 34", "0 0 0"}));
    EXPECT_EQ(frame_states, 2u);
    // Guards the index below, which would run off the end if the last store closed the file.
    ASSERT_LT(last_store + 1, lines.size());
    EXPECT_EQ(lines[last_store + 1].rfind("#SID: clk=", 0), 0u);
}

TEST_F(sound_driver_test, file_drivers_use_their_default_names_without_an_argument)
{
    char old_dir[4096];
    ASSERT_NE(getcwd(old_dir, sizeof old_dir), nullptr);
    // The default names are relative, so the test works from inside the temporary directory and
    // then goes back.
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    for (const char *name : {"wav", "fs", "dump"}) {
        ASSERT_EQ(open_with(name, ""), 0) << name;
        sound_close_device();
    }
    EXPECT_EQ(chdir(old_dir), 0);
    // Nothing was written, so the file is just the 44-byte header.
    EXPECT_EQ(read_file(dir.file("qarnsnd.wav")).size(), 44u);
    EXPECT_EQ(access(dir.file("qarnsnd.raw").c_str(), F_OK), 0);
    EXPECT_EQ(access(dir.file("qarnsnd.sid").c_str(), F_OK), 0);
}

TEST_F(sound_driver_test, an_unwritable_file_is_an_initialization_failure)
{
    for (const char *name : {"wav", "fs", "dump"}) {
        SCOPED_TRACE(name);
        // A failed open switches sound off, so it has to be turned on again before the next driver
        // is tried.
        resource_set("Sound", 1);
        std::vector<std::string> lines;
        EXPECT_EQ(open_with(name, dir.file("no/such/dir/file"), &lines), 1);
        EXPECT_TRUE(sound_lines_contain(
            lines, std::string("Sound: initialization failed for device `") + name + "'."));
        EXPECT_EQ(sound_enabled, 0);
    }
}

TEST_F(sound_driver_test, null_drivers_take_every_frame_and_never_pace)
{
    for (const char *name : {"dummy", "speed"}) {
        SCOPED_TRACE(name);
        sound_close_device();
        // Only the name is set here; the first frame's rendering opens the driver.
        resource_set("SoundDeviceName", name);
        for (int i = 0; i < 50; i++)
            EXPECT_EQ(run_frame(), 0.0);
        EXPECT_EQ(sound_enabled, 1);
        // Everything but the last partial fragment has gone out.
        EXPECT_LT(sound_buffered_frames(), 512);
    }
}

TEST_F(sound_driver_test, the_tune_player_records_files_in_warp)
{
    int saved = startup_tunebox_mode;
    startup_tunebox_mode = 1;
    // Warp starts at 0 so that the 1 read back can only come from opening the recorder.
    resource_set("WarpMode", 0);
    ASSERT_EQ(open_with("wav", dir.file("tune.wav")), 0);
    int warp = 0;
    resource_get("WarpMode", &warp);
    EXPECT_EQ(warp, 1);
    sound_close_device();
    // A host device keeps the speed.
    resource_set("WarpMode", 0);
    sound_probe.free_space = 1024;
    ASSERT_EQ(open_with("probe", ""), 0);
    resource_get("WarpMode", &warp);
    EXPECT_EQ(warp, 0);
    // The mode is a global that outlives the fixture, so later tests need the old value back.
    startup_tunebox_mode = saved;
    resource_set("WarpMode", 0);
}

} // namespace
