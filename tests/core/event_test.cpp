// The "EVENT" module of an end snapshot: its byte layout read and written
// back, the refusal of modules whose counts and sizes do not fit (each
// payload must be as long as its event type needs, and no size may reach
// past the module or the file), and the start mode setting.

#include "core/event.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/alarm.h"
#include "core/interrupt.h"
#include "core/maincpu_clock.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "support/temp_dir.h"

namespace {

// Lowest byte first, whatever the host's byte order: 900 is 0x384 and becomes 84 03 00 00.
std::string le32(uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; i++)
        s += static_cast<char>((v >> (8 * i)) & 0xff);
    return s;
}

// Twelve bytes of header, then the payload, with a size field that is always true to the data.
std::string entry(uint32_t type, uint32_t clock, const std::string &data)
{
    return le32(type) + le32(clock) + le32(static_cast<uint32_t>(data.size())) + data;
}

// The size field is independent of the data given, which lets a case claim more bytes than follow.
// The clock is fixed at 0.
std::string entry_with_size(uint32_t type, uint32_t size, const std::string &data)
{
    return le32(type) + le32(0) + le32(size) + data;
}

// Builds a whole snapshot file holding one "EVENT" module. The version arguments belong to the
// module; the file's own version stays 1.0. The module size counts its header as well as the body,
// and a stored_size of 0 or more replaces it with a false one.
std::string snapshot_bytes(const std::string &body, uint8_t major = 0, uint8_t minor = 0,
                           int64_t stored_size = -1)
{
    std::string s(snapshot_magic, SNAPSHOT_MAGIC_LENGTH);
    s += '\1';
    s += '\0';
    std::string machine = "C64";
    // Both names are fields of fixed width padded with zeros; without the padding everything after
    // them would be read from the wrong offset.
    machine.resize(SNAPSHOT_MACHINE_NAME_LENGTH, '\0');
    s += machine;
    std::string name = "EVENT";
    name.resize(SNAPSHOT_MODULE_NAME_LENGTH, '\0');
    uint32_t size = stored_size >= 0 ? static_cast<uint32_t>(stored_size)
                                     : static_cast<uint32_t>(SNAPSHOT_MODULE_HEADER_SIZE + body.size());
    return s + name + static_cast<char>(major) + static_cast<char>(minor) + le32(size) + body;
}

const std::string matrix(64, '\x01');
// A mode byte of 0, the file name and its closing zero: 1 + 9 + 1 = 11 bytes. The length is given
// because the string would otherwise end at the first zero.
const std::string start_info = std::string("\0start.qsf\0", 11);
const std::string mode_reset = std::string("\x02", 1);
const std::string end_entry = entry(EVENT_LIST_END, 900, "");
const std::string empty_entry(12, '\0');

struct event_module : ::testing::Test {
    temp_dir dir;

    // Returns the reader's own result, or -2 if the file could not even be opened, so that this is
    // not mistaken for a refused module. A fatal assertion cannot be used in a function that
    // returns a value.
    int read(const std::string &bytes)
    {
        std::string name = dir.write("end.qsf", bytes);
        uint8_t major = 0, minor = 0;
        snapshot_file *f = snapshot_file_open(name.c_str(), &major, &minor, "C64");
        EXPECT_NE(f, nullptr);
        if (f == nullptr)
            return -2;
        int result = event_snapshot_read(f, 1);
        snapshot_file_close(f);
        return result;
    }

    // The module body as the writer stores the list.
    std::string written_body(void)
    {
        std::string name = dir.file("out.qsf");
        snapshot_file *f = snapshot_file_create(name.c_str(), 1, 0, "C64");
        EXPECT_EQ(event_snapshot_write(f, 1), 0);
        EXPECT_EQ(snapshot_file_close(f), 0);
        std::string all = dir.read("out.qsf");
        // The module is the only one in the file, so what follows the two headers is exactly the
        // stored list.
        return all.substr(SNAPSHOT_FILE_HEADER_SIZE + SNAPSHOT_MODULE_HEADER_SIZE);
    }

    void TearDown() override { event_release(); }
};

TEST_F(event_module, every_entry_type_reads_back_and_is_written_unchanged)
{
    // Type 42 has no meaning to the reader, yet its entry must be kept with its payload. The
    // clocks rise in steps of 100, so the loop below can expect 100 * (i + 1).
    std::string events = entry(EVENT_INITIAL, 100, start_info) + entry(EVENT_KEYBOARD_MATRIX, 200, matrix)
                         + entry(EVENT_KEYBOARD_RESTORE, 300, le32(1))
                         + entry(EVENT_JOYSTICK_VALUE, 400, std::string("\0\x01\x10", 3))
                         + entry(EVENT_DATASETTE, 500, le32(3)) + entry(42, 600, "abc")
                         + entry(EVENT_LIST_END, 700, "");
    // The reader stops at the end entry: the empty entry after it and
    // anything further are not part of the list.
    ASSERT_EQ(read(snapshot_bytes(events + empty_entry + "junk")), 0);

    const uint32_t types[] = {EVENT_INITIAL, EVENT_KEYBOARD_MATRIX, EVENT_KEYBOARD_RESTORE,
                              EVENT_JOYSTICK_VALUE, EVENT_DATASETTE, 42, EVENT_LIST_END};
    const event_entry *e = event_list_first();
    for (uint32_t i = 0; i < 7; i++, e = e->next) {
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->type, types[i]);
        EXPECT_EQ(e->clock, 100 * (i + 1));
    }
    EXPECT_EQ(e, nullptr);
    // Comparing the bytes also covers the payloads, which the loop does not look at, and shows
    // that nothing after the end entry was kept.
    EXPECT_EQ(written_body(), events);
}

TEST_F(event_module, snapshot_without_event_module_keeps_the_list)
{
    ASSERT_EQ(read(snapshot_bytes(entry(EVENT_KEYBOARD_RESTORE, 5, le32(0)) + end_entry)), 0);
    const event_entry *before = event_list_first();

    std::string name = dir.file("plain.qsf");
    snapshot_file *f = snapshot_file_create(name.c_str(), 1, 0, "C64");
    snapshot_module_finish(snapshot_module_start(f, "OTHER", 0, 0));
    snapshot_file_close(f);
    uint8_t major, minor;
    f = snapshot_file_open(name.c_str(), &major, &minor, "C64");
    EXPECT_EQ(event_snapshot_read(f, 1), 0);
    snapshot_file_close(f);
    // The same pointer, not merely an equal list: a snapshot without the module must not rebuild
    // or release what was loaded before.
    EXPECT_EQ(event_list_first(), before);
    EXPECT_EQ(event_list_first()->type, EVENT_KEYBOARD_RESTORE);
}

TEST_F(event_module, snapshot_taken_without_event_mode_has_no_module)
{
    std::string name = dir.file("none.qsf");
    snapshot_file *f = snapshot_file_create(name.c_str(), 1, 0, "C64");
    // With event mode off, writing succeeds but adds nothing, and reading such a file succeeds
    // too.
    EXPECT_EQ(event_snapshot_write(f, 0), 0);
    snapshot_file_close(f);
    uint8_t major, minor;
    f = snapshot_file_open(name.c_str(), &major, &minor, "C64");
    EXPECT_EQ(snapshot_module_find(f, "EVENT", nullptr, nullptr), nullptr);
    EXPECT_EQ(event_snapshot_read(f, 0), 0);
    snapshot_file_close(f);
}

struct refusal_case {
    const char *name;
    std::string body;
    uint8_t major, minor;
    int64_t stored_size; // -1: the body's real size
};

// The size 0xfffffff0 is 16 short of wrapping, so added to an offset of 16 or more in 32 bits it
// would look small. The truncated file claims a module of 0x7fffffff bytes, so its payload fits
// the module and only the file's real length can refuse it. Payload lengths are tested on both
// sides: 3 bytes are too few for a key matrix, and 64 too many for joystick values.
const refusal_case refusal_cases[] = {
    {"newer minor version", end_entry, 0, 1, -1},
    {"newer major version", end_entry, 1, 0, -1},
    {"module ends before the end entry", entry(EVENT_KEYBOARD_MATRIX, 1, matrix), 0, 0, -1},
    {"entry header cut short", end_entry.substr(0, 8), 0, 0, -1},
    {"empty module", "", 0, 0, -1},
    {"payload size beyond the module", entry_with_size(42, 0xfffffff0u, "abcd") + end_entry, 0, 0, -1},
    {"payload size beyond a truncated file", entry_with_size(42, 0x10000000u, "abcd"), 0, 0, 0x7fffffff},
    {"payload reaching into the next bytes", entry_with_size(42, 20, "") + end_entry, 0, 0, -1},
    {"key matrix shorter than 64 bytes", entry(EVENT_KEYBOARD_MATRIX, 1, "abc") + end_entry, 0, 0, -1},
    {"RESTORE state of 2 bytes", entry(EVENT_KEYBOARD_RESTORE, 1, "ab") + end_entry, 0, 0, -1},
    {"joystick values of 64 bytes", entry(EVENT_JOYSTICK_VALUE, 1, matrix) + end_entry, 0, 0, -1},
    {"datasette command of 1 byte", entry(EVENT_DATASETTE, 1, "a") + end_entry, 0, 0, -1},
    {"end entry with data", entry(EVENT_LIST_END, 1, "abcd"), 0, 0, -1},
    {"start information without data", entry(EVENT_INITIAL, 1, "") + end_entry, 0, 0, -1},
    {"start file name not terminated", entry(EVENT_INITIAL, 1, std::string("\0start", 6)) + end_entry, 0, 0, -1},
    {"start file name with an inner 0", entry(EVENT_INITIAL, 1, std::string("\0ab\0cd\0", 7)) + end_entry, 0, 0, -1},
    {"start file name empty", entry(EVENT_INITIAL, 1, std::string("\0\0", 2)) + end_entry, 0, 0, -1},
    {"hard-reset start with extra bytes", entry(EVENT_INITIAL, 1, std::string("\x02\0\0", 3)) + end_entry, 0, 0, -1},
    {"unknown start mode", entry(EVENT_INITIAL, 1, std::string("\x01", 1)) + end_entry, 0, 0, -1},
};

TEST_F(event_module, modules_whose_sizes_or_counts_do_not_fit_are_refused)
{
    for (const refusal_case &c : refusal_cases) {
        SCOPED_TRACE(c.name);
        // A good list first, so that a refusal is seen to replace it.
        ASSERT_EQ(read(snapshot_bytes(entry(EVENT_INITIAL, 1, mode_reset) + end_entry)), 0);
        // Reading a bad module does not restore the earlier list. It leaves a single end entry, so
        // code that walks the list still finds a valid, closed one.
        EXPECT_EQ(read(snapshot_bytes(c.body, c.major, c.minor, c.stored_size)), -1);
        // What is left can never be played: an empty list ends at once.
        const event_entry *e = event_list_first();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->type, EVENT_LIST_END);
        EXPECT_EQ(e->next, nullptr);
    }
}

TEST(event_settings, start_mode_beyond_hard_reset_is_refused_and_the_old_mode_stays)
{
    ASSERT_EQ(resource_store_create("C64"), 0);
    ASSERT_EQ(event_register_resources(), 0);
    ASSERT_EQ(resource_apply_factory_values(), 0);
    int mode = -1;
    const char *start = nullptr, *end = nullptr;
    ASSERT_EQ(resource_get("EventStartMode", &mode), 0);
    ASSERT_EQ(resource_get("EventStartSnapshot", &start), 0);
    ASSERT_EQ(resource_get("EventEndSnapshot", &end), 0);
    EXPECT_EQ(mode, 0);
    EXPECT_STREQ(start, "start.qsf");
    EXPECT_STREQ(end, "end.qsf");

    EXPECT_EQ(resource_set("EventStartMode", 2), 0);
    // Both neighbours of the range 0 to 2 are tried, and the mode read back afterwards must still
    // be the 2 set before them.
    EXPECT_EQ(resource_set("EventStartMode", 3), -1);
    EXPECT_EQ(resource_set("EventStartMode", -1), -1);
    resource_get("EventStartMode", &mode);
    EXPECT_EQ(mode, 2);
    resource_store_free();
    event_release();
}

// Playback against a stand-in machine: the main scheduler and interrupt
// state alone, a start snapshot that always loads, and replay slots that
// note the clock and lateness each event reaches them with.
std::vector<std::pair<uint32_t, int32_t>> replayed;

// Pairs the clock at the call with the lateness passed in; the clock less the lateness is the
// clock the event was recorded at. The key state itself is not checked.
void note_restore(int32_t lateness, const void *)
{
    replayed.emplace_back(maincpu_clock, lateness);
}

int load_any_snapshot(const char *, int)
{
    return 0;
}

// The slots are filled by position, so a change to the order of the hooks must be repeated here.
// Slots left null belong to events these tests do not play.
const event_machine_hooks stand_in_machine = {nullptr, note_restore, nullptr, nullptr,
                                              nullptr, load_any_snapshot, nullptr};

// Uses the real global clock, scheduler and interrupt state, since playback works on those. Each
// test therefore builds them anew and takes them down again.
struct event_playback : ::testing::Test {
    temp_dir dir;

    void SetUp() override
    {
        replayed.clear();
        maincpu_clock = 0;
        // The scheduler and interrupt state must exist before event_setup() and before any
        // playback is started on them.
        maincpu_alarms = alarm_scheduler_create("MainCPU");
        maincpu_interrupts = interrupt_state_create();
        ASSERT_EQ(resource_store_create("C64"), 0);
        ASSERT_EQ(event_register_resources(), 0);
        ASSERT_EQ(resource_apply_factory_values(), 0);
        event_setup();
        event_set_machine_hooks(&stand_in_machine);
    }

    void TearDown() override
    {
        // Playback is stopped while its scheduler and hooks still exist. The globals are set to
        // null at the end so that no later test uses deleted state.
        event_stop_playback();
        event_set_machine_hooks(nullptr);
        event_release();
        resource_store_free();
        interrupt_state_delete(maincpu_interrupts);
        alarm_scheduler_delete(maincpu_alarms);
        maincpu_interrupts = nullptr;
        maincpu_alarms = nullptr;
    }

    void start(const std::string &events)
    {
        // The list opens with a start entry of mode 0, which names a start snapshot; the load hook
        // accepts it without a file being there.
        std::string end = dir.write("end.qsf", snapshot_bytes(entry(EVENT_INITIAL, 1, start_info) + events));
        ASSERT_EQ(resource_set("EventEndSnapshot", end.c_str()), 0);
        ASSERT_EQ(event_start_playback(), 0);
        // Starting only requests the playback through a trap. The processor would take it between
        // instructions; here it is taken by hand, and only then is playback active.
        interrupt_take_trap(maincpu_interrupts, 0);
        ASSERT_EQ(event_playback_active(), 1);
    }

    // The processor's loop, one cycle at a time.
    void run_to(uint32_t clock)
    {
        // The clock is raised before alarms are dispatched, so the clock it starts from is never
        // dispatched itself: from 50, the first chance for an alarm is 51.
        while (maincpu_clock < clock) {
            maincpu_clock++;
            alarm_dispatch(maincpu_alarms, &maincpu_clock);
        }
    }
};

TEST_F(event_playback, events_sharing_a_clock_are_all_played_at_it)
{
    // Two events at one clock, then one at the next, then the end: a
    // playback that set its alarm again at the clock it was dispatching
    // would stop a debug build in the scheduler.
    start(entry(EVENT_KEYBOARD_RESTORE, 100, le32(1)) + entry(EVENT_KEYBOARD_RESTORE, 100, le32(0))
          + entry(EVENT_KEYBOARD_RESTORE, 100, le32(1)) + entry(EVENT_KEYBOARD_RESTORE, 101, le32(0))
          + entry(EVENT_LIST_END, 101, ""));
    // Stops one cycle short of the first events to show that none is played early.
    run_to(99);
    EXPECT_TRUE(replayed.empty());
    run_to(200);
    const std::vector<std::pair<uint32_t, int32_t>> expected = {
        {100, 0}, {100, 0}, {100, 0}, {101, 0}};
    EXPECT_EQ(replayed, expected);
    // The end entry shares clock 101 with the last event, so it too must be handled in the same
    // dispatch or soon after for playback to be over by 200.
    EXPECT_EQ(event_playback_active(), 0);
}

TEST_F(event_playback, events_already_past_are_played_at_once_with_their_lateness)
{
    // The processor's clock is beyond the first two events when the
    // playback starts (a long instruction, or a start state past them).
    maincpu_clock = 50;
    start(entry(EVENT_KEYBOARD_RESTORE, 40, le32(1)) + entry(EVENT_KEYBOARD_RESTORE, 45, le32(0))
          + entry(EVENT_KEYBOARD_RESTORE, 60, le32(1)) + entry(EVENT_LIST_END, 70, ""));
    run_to(100);
    // The first dispatch is at 51, so the events of 40 and 45 are late by 51 - 40 = 11 and 51 - 45
    // = 6. The one at 60 lies ahead and is on time, so the delay does not carry over to later
    // events.
    const std::vector<std::pair<uint32_t, int32_t>> expected = {{51, 11}, {51, 6}, {60, 0}};
    EXPECT_EQ(replayed, expected);
    EXPECT_EQ(event_playback_active(), 0);
}

} // namespace
