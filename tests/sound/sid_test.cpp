// The SID glue: how the processor's accesses reach the chips, the SID
// settings and options, and the "SID"/"SIDEXTENDED" snapshot modules.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/snapshot.h"
#include "sound/catweasel.h"
#include "sound/hardsid.h"
#include "sound/sound_fixture.h"
#include "support/temp_dir.h"

namespace {

// A file-like device that records the register-write trace.
struct sid_store_record {
    // The register number counts from the chip's own base, so a store to $D418 is recorded as
    // 0x18.
    int reg, value;
    // The cycles are the sound core's count since the previous store, while the clock is the CPU
    // clock read inside the callback. A store at 2000 followed by one at 2005 gives cycles 5 and
    // clock 2005, so a clock the glue moves during a store shows up here.
    uint32_t cycles, clock;
    int chip;
    bool operator==(const sid_store_record &) const = default;
};
// Shared by the tests and filled by the driver below. SetUp() empties it, so index 0 is the first
// store a test makes itself.
std::vector<sid_store_record> sid_trace;

// The first two callbacks accept the device parameters and the samples and do nothing else, so
// rendering succeeds without audio hardware. The third one keeps each register store.
const sound_driver sid_trace_driver = {
    "sidtrace",
    [](const char *, int *, int *, int *, int *) { return 0; },
    [](const int16_t *, int) { return 0; },
    [](int reg, int value, uint32_t cycles, int chip) {
        sid_trace.push_back({reg, value, cycles, maincpu_clock, chip});
        return 0;
    },
    nullptr, nullptr, nullptr, nullptr, nullptr, 0,
};

// The machine declares SidStereoAddressStart in its own table.
int stereo_address_setting = 0;
const resource_declaration machine_sid_settings[] = {
    resource_int("SidStereoAddressStart", 0xde00, &stereo_address_setting,
                 [](int value, int param) {
                     // The glue judges the address first, and the variable changes only after it
                     // has accepted. A refused address therefore leaves the old setting in place
                     // and comes back from resource_set() as -1.
                     if (sid_set_stereo_address(value, param) < 0)
                         return -1;
                     stereo_address_setting = value;
                     return 0;
                 }),
    resource_end(),
};

// Gives each test the same start: the trace driver selected, no mouse, both register files zero
// and an empty trace. These are globals, so whatever a test changes would otherwise carry over to
// the next one.
class sid_glue : public sound_core_test {
protected:
    void SetUp() override
    {
        sound_core_test::SetUp();
        ASSERT_EQ(resource_add_table(machine_sid_settings), 0);
        // The driver is added before the next call selects it by name.
        sound_add_driver(&sid_trace_driver);
        // Rendering opens this device, never the host's.
        ASSERT_EQ(resource_set("SoundDeviceName", "sidtrace"), 0);
        sid_trace.clear();
        sid_set_mouse_hooks(nullptr);
        // Cleared through the pointer instead of by bus stores, so no write reaches the chips'
        // device or the trace.
        std::memset(sid_register_file(0), 0, 32);
        std::memset(sid_register_file(1), 0, 32);
        // While this flag is set, a store goes out twice, old value first. A leftover 1 would
        // double the first store of the next test.
        maincpu_rmw_pending = 0;
    }

    void TearDown() override
    {
        // The hooks point at the test's mouse variables and would keep answering the pot reads of
        // later tests.
        sid_set_mouse_hooks(nullptr);
        resource_set("SidStereo", 0);
        sound_core_test::TearDown();
    }

    // A function using ASSERT_ macros must return void, since they leave it with a plain return. A
    // failure ends this helper, and the test that called it goes on.
    void open_trace(void) { ASSERT_EQ(open_device("sidtrace"), 0); }
};

TEST_F(sid_glue, stereo_window_sends_accesses_to_the_second_chip_only)
{
    // Stereo is switched on before the device opens, so it opens with two channels straight away.
    // Switched on later, the device would change only at the next frame.
    ASSERT_EQ(resource_set("SidStereo", 1), 0);
    ASSERT_EQ(resource_set("SidStereoAddressStart", 0xde00), 0);
    open_trace();
    ASSERT_EQ(sound_channel_count(), 2);

    // Voice 3 of chip 1 plays a sawtooth; chip 0 stays silent.
    const struct { uint16_t reg; uint8_t value; } voice3[] = {
        {0x0f, 0x40}, {0x13, 0x00}, {0x14, 0xf0}, {0x12, 0x21}};
    // The control register 0x12 comes last in the list: its gate bit starts the note, and by then
    // frequency and envelope are in place.
    for (auto w : voice3) {
        maincpu_clock += 10;
        sid_bus_store_stereo(0xde00 + w.reg, w.value);
    }
    maincpu_clock += 10;
    // The ordinary entry point checks the stereo window too: $DE04 lies inside it, so the value
    // goes to chip 1's register 4 and chip 0's register 4 stays 0.
    sid_bus_store(0xde04, 0x11);
    EXPECT_EQ(sid_register_file(1)[4], 0x11);
    EXPECT_EQ(sid_register_file(0)[4], 0x00);
    EXPECT_EQ(sid_trace.back().chip, 1);
    sid_bus_store(0xd404, 0x22);
    EXPECT_EQ(sid_register_file(0)[4], 0x22);
    EXPECT_EQ(sid_trace.back().chip, 0);

    maincpu_clock += 20000;
    uint8_t first = sid_bus_read(0xde1b);
    // With frequency $4000 the 24-bit accumulator turns once in 1024 cycles. 5000 cycles are 4
    // turns and 904 cycles, which moves the top byte by 226, so the two readings differ. A
    // multiple of 1024 here would make them equal.
    maincpu_clock += 5000;
    EXPECT_NE(sid_bus_read_stereo(0xde1b), first) << "chip 1's oscillator moves";
    EXPECT_EQ(sid_bus_read(0xd41b), 0) << "chip 0's voice 3 has no waveform";
    // Past the 32-byte window the addresses belong to chip 0 again.
    EXPECT_FALSE(sid_stereo_window_contains(0xde20));
    // The window is the start address plus 0 to 31, so $DE1F is its last address and $DE20 the
    // first one outside.
    EXPECT_TRUE(sid_stereo_window_contains(0xde1f));
}

TEST_F(sid_glue, read_modify_write_stores_the_old_value_one_cycle_before_the_new)
{
    open_trace();
    // The clock is set to a fixed number, not advanced, because the records below are compared
    // with absolute times.
    maincpu_clock = 2000;
    sid_bus_store(0xd418, 0x0a);
    maincpu_clock = 2004;
    // INC $D418: the read, then the unchanged and the incremented value.
    uint8_t old = sid_bus_read(0xd418);
    ASSERT_EQ(old, 0x0a) << "the bus still holds the stored value";
    maincpu_clock = 2006;
    // The flag marks the next store as the end of a read-modify-write instruction. The glue then
    // has two writes to make, at 2005 and at 2006.
    maincpu_rmw_pending = 1;
    // The call passes just the new value 0x0b. The 0x0a expected one cycle earlier has to come
    // from what the glue itself remembers.
    sid_bus_store(0xd418, static_cast<uint8_t>(old + 1));
    maincpu_rmw_pending = 0;

    ASSERT_EQ(sid_trace.size(), 3u);
    // The 5 cycles run from the store at 2000 to 2005; the read at 2004 does not restart the
    // count. The second write then follows after 1.
    EXPECT_EQ(sid_trace[1], (sid_store_record{0x18, 0x0a, 5, 2005, 0}));
    EXPECT_EQ(sid_trace[2], (sid_store_record{0x18, 0x0b, 1, 2006, 0}));
    EXPECT_EQ(sid_register_file(0)[0x18], 0x0b);
    // The first write was made with the clock one cycle back, so the glue must put the clock right
    // again or the CPU would lose a cycle.
    EXPECT_EQ(maincpu_clock, 2006u);
}

TEST_F(sid_glue, with_sound_off_reads_give_the_floating_bus_values)
{
    ASSERT_EQ(resource_set("Sound", 0), 0);
    maincpu_clock = 0x1234;
    // With sound off the stored byte must not come back: $D405 reads 0 below, whereas the test
    // above, with sound on, reads its stored value from $D418.
    sid_bus_store(0xd405, 0x77);
    // The oscillator and envelope registers return the low byte of the access time: 0x1234 + 1 =
    // 0x1235, which gives 0x35.
    const struct { uint16_t address; int value; } reads[] = {
        // The chip answers in the access cycle, one after the current clock.
        {0xd419, 0xff}, {0xd41a, 0xff}, {0xd41b, 0x35}, {0xd41c, 0x35},
        {0xd405, 0x00}, {0xd418, 0x00},
    };
    for (auto r : reads)
        EXPECT_EQ(sid_bus_read(r.address), r.value) << std::hex << r.address;
    // The read counts one cycle ahead, but that must not move the CPU's clock.
    EXPECT_EQ(maincpu_clock, 0x1234u);
}

// Kept outside the test because the hooks are lambdas without captures, which cannot reach a
// test's local variables.
int mouse_x = 0, mouse_y = 0;
const sid_mouse_hooks test_mouse = {
    [] { return 1; },
    [](int axis) { return axis == 0 ? mouse_x : mouse_y; },
};

// The expected value is (~position >> 1) & 0x7e, so bits 2 to 7 of the position count and four
// units make one step: 3 still gives 0x7e, 4 gives 0x7c. Higher bits drop out, which is why 0xfc
// and -4 both give 0.
TEST_F(sid_glue, mouse_counters_appear_complemented_in_bits_1_to_6_of_the_pots)
{
    // With sound off the pots would read 0xff, so any other value must come from the mouse.
    ASSERT_EQ(resource_set("Sound", 0), 0);
    sid_set_mouse_hooks(&test_mouse);
    const struct { int position; uint8_t pot; } cases[] = {
        {0, 0x7e}, {3, 0x7e}, {4, 0x7c}, {7, 0x7c}, {0x80, 0x3e}, {0xfc, 0x00}, {-4, 0x00},
    };
    for (auto c : cases) {
        mouse_x = c.position;
        // Y is kept one step of four away from X, so swapped axes would fail.
        mouse_y = c.position + 4;
        EXPECT_EQ(sid_bus_read(0xd419), c.pot) << c.position;
        EXPECT_EQ(sid_bus_read(0xd41a), ((~(c.position + 4)) >> 1) & 0x7e) << c.position;
    }
    ASSERT_EQ(resource_set("SidStereo", 1), 0);
    EXPECT_EQ(sid_bus_read_stereo(0xde19), 0xff) << "the mouse sits on the first SID's port";
}

TEST_F(sid_glue, engine_choice_refuses_unknown_and_missing_hardware_engines)
{
    ASSERT_EQ(resource_set("SidEngine", 0), 0);
    testing::internal::CaptureStderr();
    // 4 and -1 lie outside the engine numbers 0 to 3. The other two are valid numbers, refused
    // because no card or library is found.
    for (int value : {4, -1, int(SID_ENGINE_CATWEASEL), int(SID_ENGINE_HARDSID)})
        EXPECT_EQ(resource_set("SidEngine", value), -1) << value;
    testing::internal::GetCapturedStderr();
    // A refusal must leave both the stored setting and the engine actually in use as they were.
    EXPECT_EQ(sid_engine, 0);
    EXPECT_EQ(sid_engine_type_in_force, SID_ENGINE_FASTSID);

    // The cycle-exact engine plays itself and renders by machine cycles.
    ASSERT_EQ(resource_set("SidEngine", SID_ENGINE_ORBEL), 0);
    open_trace();
    EXPECT_EQ(sid_engine_is_cycle_based(), 1);
    sid_bus_store(0xd418, 0x0f);
    // A software engine's stores are passed on to the device as well, unlike those of the HardSID
    // engine, which leave the trace empty.
    EXPECT_EQ(sid_trace.size(), 1u);
}

TEST_F(sid_glue, settings_clamp_and_refuse_as_the_chips_allow)
{
    // An out-of-range passband is pulled to the nearest end of 0 to 90 and the call succeeds. The
    // addresses further down are refused instead.
    const struct { int value; int stored; } passbands[] = {
        {-5, 0}, {0, 0}, {45, 45}, {90, 90}, {91, 90}};
    for (auto p : passbands) {
        ASSERT_EQ(resource_set("SidOrbelPassband", p.value), 0);
        EXPECT_EQ(sid_orbel_passband, p.stored) << p.value;
    }
    // $D400 is the first chip's own address, and $D7E1 and $DFE1 are one past a multiple of 32.
    // The four accepted ones are the first and last addresses tried in each of the two I/O areas.
    const struct { int address; int result; } addresses[] = {
        {0xd420, 0},  {0xd7e0, 0},  {0xde00, 0}, {0xdfe0, 0},
        {0xd400, -1}, {0xd7e1, -1}, {0xdfe1, -1},
    };
    for (auto a : addresses) {
        // Each case starts from $DE00, so a refused address is seen to leave that value and not
        // the one from the case before.
        ASSERT_EQ(resource_set("SidStereoAddressStart", 0xde00), 0);
        SCOPED_TRACE(a.address);
        EXPECT_EQ(resource_set("SidStereoAddressStart", a.address), a.result);
        EXPECT_EQ(sid_stereo_address_start, a.result == 0 ? a.address : 0xde00);
    }
}

TEST_F(sid_glue, stereo_switch_reopens_the_device_with_two_channels)
{
    // The first store renders, and rendering opens the device.
    ASSERT_EQ(resource_set("SoundDeviceName", "sidtrace"), 0);
    // Time has to pass before the store, so that there are cycles to render.
    maincpu_clock += 100;
    sid_bus_store(0xd418, 0x0f);
    ASSERT_EQ(sound_channel_count(), 1);
    ASSERT_EQ(resource_set("SidStereo", 1), 0);
    // The SID's own count follows the setting at once, while the open device keeps its one channel
    // until run_frame() reopens it.
    EXPECT_EQ(sid_channel_count(), 2);
    EXPECT_EQ(sound_channel_count(), 1) << "the device changes at the next frame";
    testing::internal::CaptureStderr();
    run_frame();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(sound_channel_count(), 2);
}

TEST_F(sid_glue, machine_reset_clears_both_register_files)
{
    ASSERT_EQ(resource_set("SidStereo", 1), 0);
    sid_bus_store(0xd418, 0x0f);
    sid_bus_store_stereo(0xde18, 0x0f);
    sid_reset_chips();
    for (int chip = 0; chip < 2; chip++)
        for (int reg = 0; reg < 32; reg++)
            ASSERT_EQ(sid_register_file(chip)[reg], 0) << chip << " " << reg;
}

TEST_F(sid_glue, options_set_the_sid_settings)
{
    ASSERT_EQ(cmdline_table_create(), 0);
    ASSERT_EQ(sid_register_options(), 0);
    // The first word stands for the program name. 54528 is $D500 in decimal, and the plus sign in
    // +sidfilters switches the setting off.
    std::vector<std::string> words = {"qarn",     "-sidengine",  "0",   "-sidstereo",
                                      "-sidstereoaddress", "54528", "-sidmodel", "1",
                                      "+sidfilters", "-orbelsamp", "2", "-orbelpass", "50"};
    // The pointers lead into the strings in words, which must stay unchanged while argv is in use.
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());
    EXPECT_EQ(cmdline_apply(&argc, argv.data()), 0);
    EXPECT_EQ(sid_engine, 0);
    EXPECT_EQ(sid_stereo, 1);
    EXPECT_EQ(sid_stereo_address_start, 0xd500);
    EXPECT_EQ(sid_model, 1);
    EXPECT_EQ(sid_filters, 0);
    EXPECT_EQ(sid_orbel_sampling, 2);
    EXPECT_EQ(sid_orbel_passband, 50);

    // The caller owns the returned text, so it is copied into a string and then released with
    // heap_free().
    char *help = cmdline_help_text();
    std::string text = help;
    heap_free(help);
    for (const char *line : {"Specify SID engine (0: FastSID, 1: Orbel, 2: Catweasel, 3: HardSID)",
                             "-orbelpass <percent>", "Specify base address for 2nd SID"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    cmdline_table_free();
}

// ---------------------------------------------------------------------------
// Snapshots

class sid_snapshot : public sid_glue {
protected:

    // A snapshot with one hand-made "SID" module.
    void write_sid_module(uint8_t major, uint8_t minor, const std::vector<uint8_t> &data)
    {
        // read_back() opens the file under the same machine name, "C64".
        snapshot_file *f = snapshot_file_create(name.c_str(), 1, 0, "C64");
        ASSERT_NE(f, nullptr);
        snapshot_module *m = snapshot_module_start(f, "SID", major, minor);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(snapshot_put_bytes(m, data.data(), static_cast<unsigned>(data.size())), 0);
        ASSERT_EQ(snapshot_module_finish(m), 0);
        ASSERT_EQ(snapshot_file_close(f), 0);
    }

    // Returns what sid_read_snapshot() gives, or -2 if the file did not open, which keeps that
    // case apart from a failed load (-1). The log lines are handed over only if the caller passes
    // a vector.
    int read_back(std::vector<std::string> *lines = nullptr)
    {
        uint8_t major, minor;
        snapshot_file *f = snapshot_file_open(name.c_str(), &major, &minor, "C64");
        EXPECT_NE(f, nullptr);
        if (f == nullptr)
            return -2;
        testing::internal::CaptureStderr();
        int result = sid_read_snapshot(f);
        std::string err = testing::internal::GetCapturedStderr();
        if (lines != nullptr)
            *lines = default_log_lines(err);
        snapshot_file_close(f);
        return result;
    }

    // Must be declared before name, whose initialiser calls it: members are built in the order of
    // declaration.
    temp_dir dir;
    std::string name = dir.file("sid.qsf");
};

TEST_F(sid_snapshot, round_trip_restores_sound_engine_and_chip_0_registers)
{
    ASSERT_EQ(resource_set("SidEngine", 0), 0);
    open_trace();
    // The values run from 1 to 169, all different and none zero, so a register that was skipped or
    // swapped cannot pass unnoticed.
    for (int reg = 0; reg < 25; reg++)
        sid_bus_store(static_cast<uint16_t>(0xd400 + reg), static_cast<uint8_t>(reg * 7 + 1));

    snapshot_file *f = snapshot_file_create(name.c_str(), 1, 0, "C64");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(sid_write_snapshot(f), 0);
    ASSERT_EQ(snapshot_file_close(f), 0);

    std::memset(sid_register_file(0), 0, 32);
    // The file was written with engine 0, so 1 is chosen here to prove that the load brings the
    // engine back.
    ASSERT_EQ(resource_set("SidEngine", 1), 0);
    ASSERT_EQ(read_back(), 0);
    for (int reg = 0; reg < 25; reg++)
        EXPECT_EQ(sid_register_file(0)[reg], reg * 7 + 1) << reg;
    EXPECT_EQ(sid_engine, 0);
    EXPECT_EQ(sound_enabled, 1);
    EXPECT_NE(sound_selected_driver(), nullptr) << "the device opens on the loaded registers";

    // "SIDEXTENDED": 32 + 1 + 4 + 12 + 12 + 6 + 6 + 3 + 3 + 3 bytes.
    uint8_t major, minor;
    f = snapshot_file_open(name.c_str(), &major, &minor, "C64");
    ASSERT_NE(f, nullptr);
    snapshot_module *m = snapshot_module_find(f, "SIDEXTENDED", &major, &minor);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->size, static_cast<uint32_t>(SNAPSHOT_MODULE_HEADER_SIZE + 82));
    snapshot_module_finish(m);
    m = snapshot_module_find(f, "SID", &major, &minor);
    ASSERT_NE(m, nullptr);
    // The 34 bytes are the sound flag, the engine number and the 32 registers, in that order.
    EXPECT_EQ(m->size, static_cast<uint32_t>(SNAPSHOT_MODULE_HEADER_SIZE + 34));
    snapshot_module_finish(m);
    snapshot_file_close(f);
}

TEST_F(sid_snapshot, a_device_the_snapshot_opened_closes_like_any_other)
{
    open_trace();
    snapshot_file *f = snapshot_file_create(name.c_str(), 1, 0, "C64");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(sid_write_snapshot(f), 0);
    ASSERT_EQ(snapshot_file_close(f), 0);
    ASSERT_EQ(read_back(), 0);
    ASSERT_NE(sound_selected_driver(), nullptr);
    // Sound switched off: the next frame closes the device the load opened.
    ASSERT_EQ(resource_set("Sound", 0), 0);
    // Switching the setting off does not close the device by itself; the end of the frame does.
    sound_end_of_frame(100);
    EXPECT_EQ(sound_selected_driver(), nullptr);
}

TEST_F(sid_snapshot, sound_off_writes_one_byte_and_no_extended_module)
{
    ASSERT_EQ(resource_set("Sound", 0), 0);
    snapshot_file *f = snapshot_file_create(name.c_str(), 1, 0, "C64");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(sid_write_snapshot(f), 0);
    ASSERT_EQ(snapshot_file_close(f), 0);
    uint8_t major, minor;
    f = snapshot_file_open(name.c_str(), &major, &minor, "C64");
    snapshot_module *m = snapshot_module_find(f, "SID", &major, &minor);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->size, static_cast<uint32_t>(SNAPSHOT_MODULE_HEADER_SIZE + 1));
    snapshot_module_finish(m);
    EXPECT_EQ(snapshot_module_find(f, "SIDEXTENDED", &major, &minor), nullptr);
    snapshot_file_close(f);
}

TEST_F(sid_snapshot, shorter_modules_load_what_they_hold)
{
    open_trace();
    std::vector<uint8_t> registers(32);
    for (int i = 0; i < 32; i++)
        registers[static_cast<size_t>(i)] = static_cast<uint8_t>(0x80 + i);
    // 32 bytes are taken as registers alone, without flag or engine in front. Register 31
    // therefore gets the last byte, 0x80 + 31 = 0x9f.
    write_sid_module(1, 0, registers);
    EXPECT_EQ(read_back(), 0);
    EXPECT_EQ(sid_register_file(0)[31], 0x9f);
    EXPECT_NE(sound_selected_driver(), nullptr) << "registers alone leave the device as it is";

    // The length decides here, not the value: a lone 1 closes the device, yet sound stays enabled.
    write_sid_module(1, 0, {1});
    EXPECT_EQ(read_back(), 0);
    EXPECT_EQ(sound_selected_driver(), nullptr) << "one byte closes the device";
    EXPECT_EQ(sound_enabled, 1);
}

TEST_F(sid_snapshot, a_file_cannot_pick_a_hardware_engine)
{
    ASSERT_EQ(resource_set("SidEngine", 0), 0);
    // Same layout as a full module: sound flag, engine, then the registers from index 2.
    std::vector<uint8_t> data(34, 0);
    data[0] = 1;
    data[1] = SID_ENGINE_HARDSID;
    data[2] = 0x42;
    write_sid_module(1, 0, data);
    EXPECT_EQ(read_back(), 0);
    // The engine in the file is passed over and the current one kept, but the load still succeeds
    // and the registers are taken.
    EXPECT_EQ(sid_engine, 0);
    EXPECT_EQ(sid_register_file(0)[0], 0x42);
}

struct bad_module_case {
    const char *name;
    uint8_t major, minor;
    std::vector<uint8_t> data;
    // The complete expected log in order, compared as a whole, so an additional line fails too.
    std::vector<std::string> lines;
};

TEST_F(sid_snapshot, newer_empty_or_missing_modules_fail)
{
    // A higher minor number is refused just like a higher major one. The empty module has an
    // accepted version and fails for lack of data, so it logs only the general line.
    const bad_module_case cases[] = {
        {"newer major", 2, 0, std::vector<uint8_t>(34),
         {"SID: Snapshot module version (2.0) newer than 1.0.", "Failed reading SID snapshot"}},
        {"other minor", 1, 1, std::vector<uint8_t>(34),
         {"SID: Snapshot module version (1.1) newer than 1.0.", "Failed reading SID snapshot"}},
        {"empty", 1, 0, {}, {"Failed reading SID snapshot"}},
    };
    for (const bad_module_case &c : cases) {
        SCOPED_TRACE(c.name);
        write_sid_module(c.major, c.minor, c.data);
        std::vector<std::string> lines;
        EXPECT_EQ(read_back(&lines), -1);
        EXPECT_EQ(lines, c.lines);
    }

    // A file without any module fails with the same single line as an empty one.
    snapshot_file *f = snapshot_file_create(name.c_str(), 1, 0, "C64");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(snapshot_file_close(f), 0);
    std::vector<std::string> lines;
    EXPECT_EQ(read_back(&lines), -1);
    EXPECT_EQ(lines, std::vector<std::string>{"Failed reading SID snapshot"});
}

// What the stand-in HardSID library was asked, in order.
struct hardsid_call {
    // The letter is w for a write, r for a read and c for a device count. The field order and
    // types must match the library's own array, because its address is cast to this struct.
    char what;
    uint8_t device, reg, value;
    bool operator==(const hardsid_call &) const = default;
};

// Returns the calls recorded from index *seen onwards and moves *seen to the end, so successive
// calls give successive pieces of the log.
std::vector<hardsid_call> hardsid_calls_since(size_t *seen)
{
    // RTLD_NOLOAD gives a handle only if the library is already loaded, so this looks at the copy
    // the engine uses and never loads one itself. If there is none, *seen stays as it is.
    void *lib = dlopen(HARDSID_STANDIN, RTLD_NOW | RTLD_NOLOAD);
    if (lib == nullptr)
        return {};
    auto *calls = static_cast<hardsid_call *>(dlsym(lib, "hardsid_standin_calls"));
    int count = *static_cast<int *>(dlsym(lib, "hardsid_standin_call_count"));
    // This gives back just the reference taken above. Whoever loaded the library first still holds
    // it, so the array can be read afterwards.
    dlclose(lib);
    std::vector<hardsid_call> out(calls + *seen, calls + count);
    *seen = count;
    return out;
}

TEST_F(sid_glue, the_hardsid_engine_needs_its_library_and_then_gets_every_access)
{
    // Without the library: refused, with one line naming what was looked
    // for, however often it is tried.
    hardsid_set_library_name("/nonexistent/libhardsid.so");
    ASSERT_EQ(resource_set("SidEngine", SID_ENGINE_FASTSID), 0);
    open_trace();
    testing::internal::CaptureStderr();
    EXPECT_EQ(resource_set("SidEngine", SID_ENGINE_HARDSID), -1);
    EXPECT_EQ(resource_set("SidEngine", SID_ENGINE_HARDSID), -1);
    EXPECT_EQ(hardsid_device_count(), 0);
    std::vector<std::string> log = log_lines_as_shown(testing::internal::GetCapturedStderr());
    ASSERT_EQ(log.size(), 1u);
    // rfind() with position 0 tests whether the line starts with this text. The reason after the
    // last colon is not compared.
    EXPECT_EQ(log[0].rfind("HardSID: Warning - No HardSID library found (looked for "
                           "/nonexistent/libhardsid.so: ", 0), 0u) << log[0];
    EXPECT_EQ(sid_engine_type_in_force, SID_ENGINE_FASTSID);

    // With it: chip 0 and the stereo chip reach their devices in order.
    hardsid_set_library_name(HARDSID_STANDIN);
    ASSERT_EQ(resource_set("SidStereo", 1), 0);
    ASSERT_EQ(resource_set("SidStereoAddressStart", 0xde00), 0);
    // Device numbers 2 and 3 differ from the chip numbers 0 and 1, so passing a chip number on as
    // the device would be noticed.
    ASSERT_EQ(resource_set("SidHardSIDMain", 2), 0);
    ASSERT_EQ(resource_set("SidHardSIDRight", 3), 0);
    open_trace();
    ASSERT_EQ(resource_set("SidEngine", SID_ENGINE_HARDSID), 0);
    size_t seen = 0;
    // The result is dropped on purpose: this moves seen past the calls made while the engine
    // started.
    hardsid_calls_since(&seen);
    sid_bus_store(0xd400, 0x11);
    sid_bus_store(0xd418, 0x0f);
    sid_bus_store_stereo(0xde05, 0x22);
    EXPECT_EQ(sid_bus_read(0xd41b), 0xa0 + 0x1b);
    EXPECT_EQ(hardsid_device_count(), 2);
    EXPECT_EQ(hardsid_calls_since(&seen),
              (std::vector<hardsid_call>{{'w', 2, 0x00, 0x11}, {'w', 2, 0x18, 0x0f},
                                         {'w', 3, 0x05, 0x22}, {'r', 2, 0x1b, 0}, {'c', 0, 0, 0}}));
    // The software engine does not see these writes.
    EXPECT_TRUE(sid_trace.empty());

    // Switching away silences registers 0-23 of both devices; the volume
    // is left.
    ASSERT_EQ(resource_set("SidEngine", SID_ENGINE_FASTSID), 0);
    std::vector<hardsid_call> silence = hardsid_calls_since(&seen);
    // 24 registers on each of two devices. Device 2 is finished before device 3 begins, so entry
    // 24 is register 0 of device 3.
    ASSERT_EQ(silence.size(), 48u);
    for (int i = 0; i < 48; i++)
        EXPECT_EQ(silence[i], (hardsid_call{'w', uint8_t(i < 24 ? 2 : 3), uint8_t(i % 24), 0})) << i;
    resource_set("SidHardSIDMain", 0);
    resource_set("SidHardSIDRight", 1);
}

// The Catweasel's driver seam: a stand-in with two cards.
struct catweasel_request {
    int handle;
    uint32_t code;
    // A copy, since the buffer belongs to the caller and may be gone when the test compares it.
    std::vector<uint8_t> bytes;
    bool operator==(const catweasel_request &) const = default;
};
std::vector<catweasel_request> catweasel_requests;
// Read on each attempt to open a card, so a test can add or remove cards between two tries.
int catweasel_cards = 0;

// Card n opens with handle 100 + n, so 101 and 102 in the requests below are the first and second
// card. A request with an output buffer is a read and gets 0x5a.
const catweasel_device_ops catweasel_standin = {
    [](unsigned n) { return n <= unsigned(catweasel_cards) ? int(100 + n) : -1; },
    [](int h, uint32_t code, const uint8_t *in, int length, uint8_t *out) {
        catweasel_requests.push_back({h, code, std::vector<uint8_t>(in, in + length)});
        if (out != nullptr)
            out[0] = 0x5a;
        return 0;
    },
    [](int) {},
};

TEST_F(sid_glue, the_catweasel_engine_caches_stores_and_is_refused_without_a_card)
{
    // In place before the engine is chosen, because choosing it looks for the cards.
    catweasel_set_device_ops(&catweasel_standin);
    ASSERT_EQ(resource_set("SidEngine", SID_ENGINE_FASTSID), 0);
    open_trace();
    catweasel_cards = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(resource_set("SidEngine", SID_ENGINE_CATWEASEL), -1);
    std::vector<std::string> log = log_lines_as_shown(testing::internal::GetCapturedStderr());
    EXPECT_EQ(log, std::vector<std::string>{"CatWeasel: Warning - No CatWeasel MK3 PCI SID found "
                                            "(looked for /dev/sid6581_1 to /dev/sid6581_4)."});

    catweasel_cards = 2;
    catweasel_requests.clear();
    testing::internal::CaptureStderr();
    ASSERT_EQ(resource_set("SidEngine", SID_ENGINE_CATWEASEL), 0);
    log = log_lines_as_shown(testing::internal::GetCapturedStderr());
    EXPECT_EQ(log, (std::vector<std::string>{"Found CatWeasel MK3 PCI #1", "Found CatWeasel MK3 PCI #2",
                                             "Found and opened a CatWeasel MK3 PCI SID"}));
    // A mute of 25 pairs per card, then the clock mode (PAL: 0).
    ASSERT_EQ(catweasel_requests.size(), 4u);
    EXPECT_EQ(catweasel_requests[0].bytes.size(), 50u);
    EXPECT_EQ(catweasel_requests[2], (catweasel_request{101, CATWEASEL_CLOCK_MODE, {0}}));
    catweasel_requests.clear();
    sid_bus_store(0xd400, 0x11);
    sid_bus_store_stereo(0xde05, 0x22);
    catweasel_write_register(5, 0x33, 3); // a fourth chip: no card, cached only
    // Answered from the cache, as is the next read: neither appears in the request list below. The
    // oscillator register 0x1b changes by itself and has to be asked from the card.
    EXPECT_EQ(catweasel_read_register(0, 0), 0x11);
    EXPECT_EQ(catweasel_read_register(5, 3), 0x33);
    EXPECT_EQ(catweasel_read_register(0x1b, 1), 0x5a); // from the card
    // Both cards must be told of the new clock: mode 1 for NTSC, where PAL gave 0.
    sid_machine_clock_changed(NTSC_CYCLES_PER_SECOND);
    EXPECT_EQ(catweasel_requests,
              (std::vector<catweasel_request>{{101, CATWEASEL_SID_TRAFFIC, {0x00, 0x11}},
                                              {102, CATWEASEL_SID_TRAFFIC, {0x05, 0x22}},
                                              {102, CATWEASEL_SID_TRAFFIC, {0x20, 0x1b}},
                                              {101, CATWEASEL_CLOCK_MODE, {1}},
                                              {102, CATWEASEL_CLOCK_MODE, {1}}}));
    sid_machine_clock_changed(PAL_CYCLES_PER_SECOND);
    testing::internal::CaptureStderr();
    ASSERT_EQ(resource_set("SidEngine", SID_ENGINE_FASTSID), 0);
    testing::internal::GetCapturedStderr();
    catweasel_set_device_ops(nullptr);
}

} // namespace
