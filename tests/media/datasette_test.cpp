// The datasette on its own, driven by the main processor's alarm scheduler:
// pulse values of version 0/1 and half-wave files (forward and backward),
// play timing with one FLAG edge per pulse and the stop at the tape's end,
// long pulses in pieces and turning round inside one, winding speeds, the
// counter and its reset, recording into the file, the write-protect tab,
// the machine reset and the snapshot module.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/alarm.h"
#include "core/snapshot.h"
#include "machine/c64cia.h"
#include "machine/c64mem.h"
#include "machine/c64restore.h"
#include "machine/cia.h"
#include "machine/maincpu.h"
#include "media/datasette.h"
#include "media/tap.h"
#include "support/temp_dir.h"

namespace {

// Builds the bytes of a tape image: a 20-byte header with the signature in bytes 0 to 11, version
// in 12, system in 13 and the data size in 16 to 19, low byte first, then the pulse data. Bytes 14
// and 15 stay zero. The tests that read a file back skip the same 20 bytes.
std::vector<uint8_t> tap_file(const std::vector<uint8_t> &pulses, uint8_t version,
                              uint8_t system = 0)
{
    std::vector<uint8_t> out(20, 0);
    memcpy(out.data(), "C64-TAPE-RAW", 12);
    out[12] = version;
    out[13] = system;
    uint32_t size = static_cast<uint32_t>(pulses.size());
    for (int i = 0; i < 4; i++)
        out[16 + i] = static_cast<uint8_t>(size >> (8 * i));
    out.insert(out.end(), pulses.begin(), pulses.end());
    return out;
}

// A zero byte, then the cycle count in 24 bits, low byte first: 300000 is 0x0493e0 and gives 00 e0
// 93 04. Bits above the 24th are dropped, so callers stay below 16777216.
std::vector<uint8_t> long_record(uint32_t cycles)
{
    return {0, static_cast<uint8_t>(cycles), static_cast<uint8_t>(cycles >> 8),
            static_cast<uint8_t>(cycles >> 16)};
}

// Time stands still here unless a test moves it: maincpu_clock changes only in step() or by
// assignment, so every expected clock is exact. The deck, the CIA flags and the port sense are
// globals, which is why SetUp gives them known values before each test.
class datasette_deck : public ::testing::Test {
protected:
    temp_dir dir;
    tap_handle *tap = nullptr;
    std::string path;

    void SetUp() override
    {
        maincpu_create_scheduler();
        maincpu_clock = 1000;
        datasette_setup();
        datasette_reset_with_cpu = 1;
        // The expected numbers rest on these two settings: a data byte n plays n * 8 + 1 cycles,
        // so 0x30 gives 385, and a zero gap counts as 20000 cycles.
        datasette_zero_gap_delay = 20000;
        datasette_speed_tuning = 1;
        machine_cia1.irqflags = 0;
        // The port reports its lines once; then the motor is held off until
        // a test switches it on.
        machine_set_tape_play_sense(0);
        datasette_motor_line(0x20, 0);
    }

    void TearDown() override
    {
        // The deck must let go of the tape before the handle is closed, or it would keep a pointer
        // to a closed one. Tests that close the tape themselves set tap to null, which prevents a
        // second close here.
        datasette_set_tap(nullptr);
        if (tap != nullptr)
            tap_close(tap);
        datasette_motor_line(0x20, 0);
        datasette_release();
        maincpu_delete_scheduler();
    }

    // Each call writes the same deck.tap and overwrites the tap pointer, so a test that inserts
    // several tapes has to detach and close the previous one first. A failed ASSERT leaves only
    // this helper, not the calling test.
    void insert(const std::vector<uint8_t> &pulses, uint8_t version, uint8_t system = 0,
                bool read_only = false)
    {
        std::vector<uint8_t> bytes = tap_file(pulses, version, system);
        path = dir.write("deck.tap", std::string(bytes.begin(), bytes.end()));
        int ro = read_only ? 1 : 0;
        tap = tap_open(path.c_str(), &ro);
        ASSERT_NE(tap, nullptr);
        datasette_set_tap(tap);
    }

    // Decodes straight from the tape without motor, alarms or clock. A pulse of 0 marks the end in
    // the given direction (1 forward, -1 backward), and the tape position stays where the reading
    // ended, so a backward read can follow a forward one.
    std::vector<uint32_t> read_all(int direction)
    {
        std::vector<uint32_t> out;
        for (uint32_t p; (p = datasette_read_pulse(direction)) != 0;)
            out.push_back(p);
        return out;
    }

    // Runs to the next due alarm; false when none is pending.
    bool step()
    {
        if (maincpu_alarms->next_clock == ALARM_NONE_PENDING)
            return false;
        // The clock jumps exactly to the due time, so an alarm is never served late and edge
        // clocks can be compared without tolerance. Loops of the form while (step()) end only
        // because the deck stops itself at either end of the tape.
        maincpu_clock = maincpu_alarms->next_clock;
        alarm_dispatch(maincpu_alarms, &maincpu_clock);
        return true;
    }

    // Reading clears the flag, so each edge is reported once. It has to be asked after every step:
    // two edges without a look between them would count as one.
    bool flag_edge()
    {
        bool edge = (machine_cia1.irqflags & CIA_IM_FLG) != 0;
        machine_cia1.irqflags = 0;
        return edge;
    }

    // Plays with the motor on and gives the clock of every FLAG edge.
    std::vector<uint32_t> play_edges(int max_alarms = 10000)
    {
        // max_alarms limits alarms, not edges. The first alarm gives the start edge, and a long
        // pulse takes several alarms before its edge comes. The clocks returned are absolute, so
        // tests compare differences.
        datasette_motor_line(0, 1);
        datasette_command(DATASETTE_CONTROL_PLAY);
        std::vector<uint32_t> edges;
        for (int i = 0; i < max_alarms && step(); i++)
            if (flag_edge())
                edges.push_back(maincpu_clock);
        return edges;
    }
};

// Rows with backward set to false are checked forward only; tuning replaces the value from SetUp
// for that row.
struct pulse_case {
    const char *name;
    uint8_t version, system;
    std::vector<uint8_t> bytes;
    int tuning;
    std::vector<uint32_t> pulses;
    bool backward; // the same pulses come back in reverse
};

TEST_F(datasette_deck, pulse_records_decode_to_cycles_in_both_directions)
{
    // In the mixed row, 00 b8 0b 01 is 0x010bb8, or 68536 cycles; four zero bytes are the
    // 20000-cycle gap; 00 10 00 00 is 16 cycles; and 0x11 is 17 * 8 + 1 = 137. Tuning is added to
    // single-byte pulses but not to 24-bit counts.
    const pulse_case cases[] = {
        {"short pulse n*8 plus tuning", 1, 0, {0x30, 0x42, 0x10}, 1, {385, 529, 129}, true},
        {"tuning 0 gives exact multiples", 0, 0, {0x30, 0x42, 0x10}, 0, {384, 528, 128}, true},
        {"version 0 zero byte is the zero gap plus tuning", 0, 0, {0x30, 0x00, 0x30}, 1,
         {385, 20001, 385}, true},
        {"version 1 zero count is the zero gap alone", 1, 0, {0x00, 0, 0, 0}, 1, {20000}, true},
        {"version 1 count is exact, no tuning", 1, 0, {0x00, 0xb8, 0x0b, 0x00, 0x20}, 1,
         {3000, 257}, true},
        // Counts whose bytes are zero or non-zero in every way, so that going
        // back has to find where the records start.
        {"version 1 mixed records", 1, 0,
         {0x30, 0x00, 0xb8, 0x0b, 0x01, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00,
          0x11, 0x22, 0x33},
         1, {385, 68536, 385, 20000, 16, 137, 273, 409}, true},
        {"version 1 record cut by the data's end ends the tape", 1, 0, {0x30, 0x00, 0x10}, 1,
         {385}, false},
        {"half-wave version 1 plays each wave twice", 1, 2, {0x30, 0x42, 0x10}, 1,
         {385, 385, 529, 529, 129, 129}, false},
        {"half-wave version 2 doubles each half wave", 2, 2, {0x30, 0x30, 0x30}, 1,
         {770, 770, 770}, false},
    };
    for (const pulse_case &c : cases) {
        SCOPED_TRACE(c.name);
        datasette_speed_tuning = c.tuning;
        insert(c.bytes, c.version, c.system);
        EXPECT_EQ(read_all(1), c.pulses);
        if (c.backward) {
            std::vector<uint32_t> back(c.pulses.rbegin(), c.pulses.rend());
            // This starts where the forward read stopped, at the end of the data, and must come
            // back to position 0; landing anywhere else would mean a record start was misjudged.
            EXPECT_EQ(read_all(-1), back);
            EXPECT_EQ(tap->position, 0);
        }
        datasette_set_tap(nullptr);
        tap_close(tap);
        tap = nullptr;
    }
}

TEST_F(datasette_deck, play_gives_one_flag_edge_per_pulse_and_stops_itself_at_the_end)
{
    // Three pulses: 0x30 is 385 cycles, 0x42 is 66 * 8 + 1 = 529, and the record 00 10 27 00 is
    // 0x2710, or 10000. With the start edge they make four edges.
    insert({0x30, 0x42, 0x00, 0x10, 0x27, 0x00}, 1);
    EXPECT_EQ(mem_tape_sense, 0);
    datasette_motor_line(0, 1);
    datasette_command(DATASETTE_CONTROL_PLAY);
    EXPECT_EQ(mem_tape_sense, 1); // the play key is sensed on the port
    uint32_t start = maincpu_clock;
    std::vector<uint32_t> edges;
    while (step())
        if (flag_edge())
            edges.push_back(maincpu_clock - start);
    // The first edge 1000 cycles after the key, then one at every pulse's end.
    EXPECT_EQ(edges, (std::vector<uint32_t>{1000, 1385, 1914, 1914 + 10000}));
    EXPECT_EQ(tap->mode, DATASETTE_MODE_STOP);
    EXPECT_EQ(mem_tape_sense, 0);
}

TEST_F(datasette_deck, the_motor_line_gates_the_pulses)
{
    insert({0x30, 0x30, 0x30}, 0);
    datasette_command(DATASETTE_CONTROL_PLAY);
    EXPECT_FALSE(step()) << "no pulses while the port holds the motor off";
    datasette_motor_line(0, 1);
    ASSERT_TRUE(step());
    ASSERT_TRUE(step());
    datasette_motor_line(0x20, 0);
    EXPECT_FALSE(step());
    // Stopping the motor cancels the pending alarm but leaves the play key down, so the mode does
    // not change.
    EXPECT_EQ(tap->mode, DATASETTE_MODE_PLAY);
}

TEST_F(datasette_deck, a_long_pulse_runs_in_pieces_with_a_single_edge)
{
    // 300000 cycles run as three alarms of 100000 each. Only the last may raise FLAG, so the whole
    // tape still gives three edges: the start, the end of the long pulse and the end of the 0x30.
    std::vector<uint8_t> bytes = long_record(300000);
    bytes.push_back(0x30);
    insert(bytes, 1);
    std::vector<uint32_t> edges = play_edges();
    ASSERT_EQ(edges.size(), 3u);
    EXPECT_EQ(edges[1] - edges[0], 300000u);
    EXPECT_EQ(edges[2] - edges[1], 385u);
}

TEST_F(datasette_deck, rewinding_inside_a_long_pulse_runs_back_only_the_part_played)
{
    std::vector<uint8_t> bytes = long_record(300000);
    insert(bytes, 1);
    datasette_motor_line(0, 1);
    datasette_command(DATASETTE_CONTROL_PLAY);
    ASSERT_TRUE(step()); // the start edge; the first 100000 cycles of the pulse run
    // The counter position is in units of 8 cycles and is moved ahead as soon as a piece is
    // started: 12500 already stands here although its 100000 cycles have not yet passed.
    EXPECT_EQ(tap->counter_position, 100000 / 8);
    datasette_command(DATASETTE_CONTROL_REWIND);
    int alarms = 0;
    while (step())
        alarms++;
    // One piece back (the 100000 cycles played) and the stop at the start;
    // running back the whole pulse would take three pieces.
    EXPECT_EQ(alarms, 2);
    EXPECT_EQ(tap->counter_position, 0);
    EXPECT_EQ(tap->position, 0);
    EXPECT_EQ(tap->mode, DATASETTE_MODE_STOP);
}

TEST_F(datasette_deck, winding_is_about_ten_times_play_speed_and_speeds_up_as_the_reel_fills)
{
    std::vector<uint8_t> bytes;
    // 2000 records of 4 bytes make 8000 bytes and 200 million cycles, a tape long enough for the
    // reel's fill to show in the speed. Each record is one piece, so one alarm winds exactly one
    // record.
    for (int i = 0; i < 2000; i++) {
        std::vector<uint8_t> r = long_record(100000);
        bytes.insert(bytes.end(), r.begin(), r.end());
    }
    insert(bytes, 1);
    EXPECT_EQ(tap->length, 2000 * 100000 / 8);
    datasette_motor_line(0, 1);
    datasette_command(DATASETTE_CONTROL_FORWARD);
    // The first alarm only gets the tape moving; the second covers a full record of 100000 cycles.
    // At about 10.8 times play speed that takes some 9260 cycles.
    ASSERT_TRUE(step());
    uint32_t before = maincpu_clock;
    ASSERT_TRUE(step());
    uint32_t first = maincpu_clock - before;
    EXPECT_NEAR(100000.0 / first, 10.8, 0.2);
    // Winds until at most two records are left, so that a whole one remains to be timed. The
    // ASSERT keeps the loop from running forever should the deck stop early.
    while (tap->position < static_cast<int>(bytes.size()) - 8)
        ASSERT_TRUE(step());
    before = maincpu_clock;
    ASSERT_TRUE(step());
    EXPECT_LT(maincpu_clock - before, first * 9 / 10) << "a full take-up reel winds faster";
    // Rewinding from the end starts as fast as winding forward from the start.
    datasette_command(DATASETTE_CONTROL_STOP);
    datasette_command(DATASETTE_CONTROL_REWIND);
    ASSERT_TRUE(step());
    ASSERT_TRUE(step()); // turning round
    before = maincpu_clock;
    ASSERT_TRUE(step());
    EXPECT_NEAR(static_cast<double>(maincpu_clock - before), first, first * 0.02);
}

TEST_F(datasette_deck, counter_starts_at_zero_and_counts_on_from_a_counter_reset)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 600; i++) {
        // A tenth of a second is 98524 cycles after the integer division. That is below the
        // 100000-cycle piece, so each record takes a single alarm and the loops below can count
        // time in steps.
        std::vector<uint8_t> r = long_record(985248 / 10); // a tenth of a second each
        bytes.insert(bytes.end(), r.begin(), r.end());
    }
    insert(bytes, 1);
    EXPECT_EQ(datasette_counter(), 0);
    datasette_motor_line(0, 1);
    datasette_command(DATASETTE_CONTROL_PLAY);
    for (int i = 0; i < 301; i++) // thirty seconds of tape
        ASSERT_TRUE(step());
    // With 30 seconds the root is about 863.50; less 842.52 and times 0.525 that is about 11.01,
    // shown as the whole number 11.
    int at_30s = datasette_counter();
    // The reel's turns: (sqrt(30 * 1193.035 + 709839.42) - 842.52) * 0.525.
    EXPECT_EQ(at_30s, 11);
    datasette_command(DATASETTE_CONTROL_RESET_COUNTER);
    EXPECT_EQ(datasette_counter(), 0);
    datasette_command(DATASETTE_CONTROL_PLAY);
    for (int i = 0; i < 300; i++)
        ASSERT_TRUE(step());
    EXPECT_GT(datasette_counter(), 0);
    // The same thirty seconds now turn a fuller reel, which needs fewer turns: by the formula
    // about 10.8 against 11.0, enough to drop the displayed number below the first one.
    EXPECT_LT(datasette_counter(), at_30s);
    // Wound back past the reset point the counter runs below zero: 999 and down.
    datasette_command(DATASETTE_CONTROL_REWIND);
    while (step()) {
    }
    // The start of the tape lies 11 counts before the reset point, and the three-digit counter
    // wraps: 0 - 11 shows as 989.
    EXPECT_EQ(datasette_counter(), 1000 - at_30s);
}

struct record_case {
    const char *name;
    uint8_t version;
    uint32_t gap;
    std::vector<uint8_t> written;
};

TEST_F(datasette_deck, recorded_gaps_become_records_of_the_file)
{
    // The rows agree with (gap + 1) / 8 rounded down: 2046 gives 255, the last value that fits a
    // byte, 2047 gives 256 and needs the long record, and 6 gives 0, so nothing is written. A long
    // record holds the gap itself in cycles, 2047 being ff 07 00.
    const record_case cases[] = {
        {"1000 cycles is one byte 125", 1, 1000, {125}},
        {"2046 cycles still fits a byte", 1, 2046, {255}},
        {"3000 cycles in version 1 is a 24-bit record", 1, 3000, {0x00, 0xb8, 0x0b, 0x00}},
        {"3000 cycles in version 0 is a single zero", 0, 3000, {0x00}},
        {"2047 cycles needs the long record", 1, 2047, {0x00, 0xff, 0x07, 0x00}},
        {"a gap longer than 24 bits keeps the longest count", 1, 0x1000005,
         {0x00, 0xff, 0xff, 0xff}},
        {"a gap under 7 cycles is noise", 1, 6, {}},
    };
    for (const record_case &c : cases) {
        SCOPED_TRACE(c.name);
        insert({0x30, 0x30, 0x30, 0x30}, c.version);
        datasette_motor_line(0, 1);
        datasette_command(DATASETTE_CONTROL_RECORD);
        EXPECT_EQ(tap->mode, DATASETTE_MODE_RECORD);
        datasette_write_edge(8); // the first edge only marks the time
        maincpu_clock += c.gap;
        // Both calls come at the same clock, so together they may add just one record.
        datasette_write_edge(0);
        datasette_write_edge(8);
        EXPECT_EQ(tap->position, static_cast<int>(c.written.size()));
        EXPECT_EQ(tap->changed, c.written.empty() ? 0 : 1);
        datasette_set_tap(nullptr);
        // The file is read back only after the close has succeeded, so the check covers what
        // reached the disk and not just the handle's fields.
        ASSERT_EQ(tap_close(tap), 0);
        tap = nullptr;
        std::string file = dir.read("deck.tap");
        ASSERT_GE(file.size(), 20 + c.written.size());
        // Only the bytes just recorded are compared: the tape began with four 0x30 bytes, and a
        // shorter recording leaves the rest of them behind it.
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + 20, file.begin() + 20 + c.written.size()),
                  c.written);
        datasette_motor_line(0x20, 0);
    }
}

TEST_F(datasette_deck, recording_grows_the_tape_and_continues_briefly_after_the_motor_stops)
{
    insert({0x30, 0x30, 0x30}, 1);
    datasette_motor_line(0, 1);
    datasette_command(DATASETTE_CONTROL_RECORD);
    datasette_write_edge(8);
    // Each 400-cycle gap becomes one byte, 50, so five gaps overwrite the three old bytes and push
    // the size to 5.
    for (int i = 0; i < 5; i++) {
        maincpu_clock += 400;
        datasette_write_edge(8);
    }
    EXPECT_EQ(tap->size, 5u);
    datasette_motor_line(0x20, 0);
    maincpu_clock += 31000;
    datasette_write_edge(8); // within 32000 cycles of the stop: a 31000-cycle gap
    maincpu_clock += 2000;
    datasette_write_edge(8); // past it: ignored
    // The 31000-cycle gap takes a 4-byte record, 5 + 4 = 9. The last edge comes 33000 cycles after
    // the motor stopped, past the limit of 32000, and adds nothing to position, size or length.
    EXPECT_EQ(tap->position, 9);
    EXPECT_EQ(tap->size, 9u);
    EXPECT_EQ(tap->length, (5 * 400 + 31000) / 8);
}

TEST_F(datasette_deck, record_is_refused_on_a_write_protected_tape)
{
    insert({0x30, 0x30, 0x30}, 1, 0, true);
    // Makes sure the handle really came out read-only; otherwise the refusal below would prove
    // nothing.
    ASSERT_EQ(tap->read_only, 1);
    datasette_command(DATASETTE_CONTROL_RECORD);
    EXPECT_EQ(tap->mode, DATASETTE_MODE_STOP);
    EXPECT_EQ(mem_tape_sense, 0);
}

TEST_F(datasette_deck, a_machine_reset_rewinds_and_stops_the_deck_unless_switched_off)
{
    for (int reset_with_cpu : {1, 0}) {
        SCOPED_TRACE(reset_with_cpu);
        insert({0x30, 0x30, 0x30, 0x30}, 1);
        datasette_reset_with_cpu = reset_with_cpu;
        // Two alarms, the start edge and the end of the first pulse. The second pulse is fetched
        // as soon as the first ends, hence position 2 and a counter of 770 / 8 = 96 when the deck
        // is left alone.
        play_edges(2);
        ASSERT_EQ(tap->position, 2);
        datasette_on_reset();
        EXPECT_EQ(tap->position, reset_with_cpu ? 0 : 2);
        EXPECT_EQ(tap->mode, reset_with_cpu ? DATASETTE_MODE_STOP : DATASETTE_MODE_PLAY);
        EXPECT_EQ(tap->counter_position, reset_with_cpu ? 0 : 2 * 385 / 8);
        datasette_set_tap(nullptr);
        tap_close(tap);
        tap = nullptr;
        datasette_motor_line(0x20, 0);
    }
}

TEST_F(datasette_deck, a_snapshot_brings_back_the_deck_between_two_pulses)
{
    std::vector<uint8_t> bytes = long_record(250000);
    bytes.insert(bytes.end(), {0x30, 0x42});
    insert(bytes, 1);
    play_edges(2); // the start edge and the first piece of the long pulse
    // The long pulse runs as 100000, 100000 and 50000 cycles. The second piece is under way here,
    // so the saved moment lies inside a pulse, 100000 cycles before due.
    uint32_t due = maincpu_alarms->next_clock;
    std::string name = dir.file("deck.qsf");
    snapshot_file *f = snapshot_file_create(name.c_str(), 1, 0, "C64");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(datasette_snapshot_write(f), 0);
    ASSERT_EQ(snapshot_file_close(f), 0);

    // Run on to the end, then go back to the saved moment.
    int position = tap->position, counter_position = tap->counter_position;
    std::vector<uint32_t> rest;
    while (step())
        if (flag_edge())
            rest.push_back(maincpu_clock - due);
    // These fields belong to the tape handle and are set back by hand before the read, so this
    // test does not show whether the module restores them. The clock must also be back at the
    // saved moment for the alarm to fall on due again.
    tap->position = position;
    tap->counter_position = counter_position;
    tap->mode = DATASETTE_MODE_PLAY;
    maincpu_clock = due - 100000;
    uint8_t major, minor;
    f = snapshot_file_open(name.c_str(), &major, &minor, "C64");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(datasette_snapshot_read(f), 0);
    snapshot_file_close(f);
    EXPECT_EQ(maincpu_alarms->next_clock, due);
    // The sense line dropped when the tape ran out, and assigning the mode above does not raise
    // it, so the snapshot read has to.
    EXPECT_EQ(mem_tape_sense, 1);
    std::vector<uint32_t> again;
    while (step())
        if (flag_edge())
            again.push_back(maincpu_clock - due);
    EXPECT_EQ(again, rest);
    // The edges left are the end of the long pulse and those of 0x30 and 0x42: 50000, 50385 and
    // 50914 cycles after due.
    EXPECT_EQ(rest.size(), 3u);
}

TEST_F(datasette_deck, a_short_snapshot_module_fails_and_a_missing_one_is_no_error)
{
    insert({0x30, 0x30, 0x30}, 1);
    std::string name = dir.file("short.qsf");
    snapshot_file *f = snapshot_file_create(name.c_str(), 1, 0, "C64");
    ASSERT_NE(f, nullptr);
    // The module has the right name and version but only five bytes of data, so reading has to run
    // out partway and report -1.
    snapshot_module *m = snapshot_module_start(f, "DATASETTE", 1, 0);
    snapshot_put_byte(m, 1);
    snapshot_put_dword(m, 0);
    snapshot_module_finish(m);
    snapshot_file_close(f);
    uint8_t major, minor;
    f = snapshot_file_open(name.c_str(), &major, &minor, "C64");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(datasette_snapshot_read(f), -1);
    snapshot_file_close(f);

    name = dir.file("none.qsf");
    // A snapshot with no modules at all: the deck's module is optional, and its absence gives 0,
    // unlike a damaged one.
    f = snapshot_file_create(name.c_str(), 1, 0, "C64");
    snapshot_file_close(f);
    f = snapshot_file_open(name.c_str(), &major, &minor, "C64");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(datasette_snapshot_read(f), 0);
    snapshot_file_close(f);
}

} // namespace
