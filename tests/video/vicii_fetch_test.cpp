// The VIC-II on the bus: the sprite DMA groups, the cycles a bad line
// takes from an instruction (less the write cycles the processor is in),
// bad lines made or dropped by a $D011 store in mid-line, a RAM store in
// the fetch's own cycle, and the byte the chip leaves on the bus per cycle.
#include "vicii_chip_fixture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

class vicii_fetch : public vicii_chip {
protected:
    // Display on, y scroll 3 (lines 51, 59, ..., 99 bad), one frame run so
    // that the second frame is in its steady state.
    void display_on(void)
    {
        store_at(clock_of(1, 10), 0xd018, 0x14); // screen at $0400
        store_at(clock_of(1, 20), 0xd011, 0x1b);
        run_to(clock_of(0, 1, 1));
    }
    static uint32_t at(unsigned line, unsigned cycle) { return clock_of(line, cycle, 1); }
};

TEST(vicii_sprite_dma_table, sprites_close_together_share_one_bus_takeover)
{
    struct group {
        int offset, cycles, first, last;
    };
    struct dma_case {
        uint8_t mask;
        std::vector<group> groups;
    };
    const dma_case cases[] = {
        {0x00, {}},
        {0x01, {{0, 5, 0, 0}}},
        {0x03, {{0, 7, 0, 1}}},
        {0x05, {{0, 9, 0, 2}}}, // sprite 1 without DMA does not split the group
        {0x09, {{0, 5, 0, 0}, {6, 5, 3, 3}}},
        {0x11, {{0, 5, 0, 0}, {8, 5, 4, 4}}},
        {0x49, {{0, 5, 0, 0}, {6, 5, 3, 3}, {12, 5, 6, 6}}},
        {0x80, {{14, 5, 7, 7}}},
        {0xa5, {{0, 9, 0, 2}, {10, 9, 5, 7}}},
        {0xff, {{0, 19, 0, 7}}},
    };
    vicii_fetch_build_tables();
    for (const dma_case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mask));
        const vicii_dma_step *steps = vicii_sprite_dma_table[c.mask];
        size_t n = 0;
        for (; n < c.groups.size(); n++) {
            EXPECT_EQ(steps[n].offset, c.groups[n].offset);
            EXPECT_EQ(steps[n].cycles, c.groups[n].cycles);
            EXPECT_EQ(steps[n].first, c.groups[n].first);
            EXPECT_EQ(steps[n].last, c.groups[n].last);
        }
        EXPECT_EQ(steps[n].offset, -1) << "the list ends";
        EXPECT_EQ(steps[n].cycles, -1);
    }
}

// The fetch alarm runs at the first instruction boundary at or after cycle
// 11; the instruction that just ended is in its write cycles for its last
// clocks, which the processor does not give up.
TEST_F(vicii_fetch, bad_line_spares_the_running_instructions_write_cycles)
{
    struct window_case {
        const char *name;
        uint8_t opcode;
        uint32_t late; // instruction end after the fetch clock
        uint32_t stolen;
    };
    const window_case cases[] = {
        {"NOP, no writes", 0xea, 0, 43},
        {"STA abs writing in the fetch cycle", 0x8d, 1, 42},
        {"STA abs writing after it", 0x8d, 2, 43},
        {"INC abs, both writes from the fetch cycle on", 0xee, 2, 41},
        {"INC abs, last write in the fetch cycle", 0xee, 1, 42},
        {"JSR pushing in the fetch cycle", 0x20, 3, 41},
        {"BRK, three pushes from the fetch cycle on", 0x00, 5, 40},
    };
    for (const window_case &c : cases) {
        SCOPED_TRACE(c.name);
        reset_chip();
        display_on();
        uint32_t fetch = at(51, 11);
        run_to(fetch - 1);
        ASSERT_EQ(vicii.fetch_clk, fetch);
        maincpu_last_opcode = c.opcode;
        maincpu_clock = fetch + c.late;
        alarm_dispatch(maincpu_alarms, &maincpu_clock);
        EXPECT_EQ(maincpu_clock - fetch - c.late, c.stolen);
        EXPECT_EQ(vicii.bad_line_now, 1);
        maincpu_last_opcode = 0xea;
    }
}

// The alarm handler takes the cycle-11 event of a line that is not bad on
// a short path of its own; the chip must come out of it as out of the full
// event, on time or late, with sprites or without, bad line or not.
TEST_F(vicii_fetch, cycle_11_event_by_the_alarm_matches_the_full_event)
{
    struct matrix_case {
        unsigned line;
        uint8_t sprites;
        uint32_t late;
    };
    const matrix_case cases[] = {
        {52, 0x00, 0}, {52, 0x00, 4}, {52, 0xff, 0}, {52, 0xff, 4},
        {52, 0xff, 44}, // the sprite check is due too
        {51, 0xff, 4},  // a bad line
        {100, 0x81, 1}, {48, 0xff, 0},
    };
    struct observed {
        int vc, matrix_fetch_done, fetch_state, bad_line_now, idle_state;
        uint32_t fetch_clk, clock, later_vc, later_fetch_clk;
        unsigned row_counter;
    };
    // The event itself is compared: the lines where it would be left out
    // keep it here (that leaving out is compared on its own below).
    vicii_fetch_skip_matrix = false;
    auto run = [this](const matrix_case &c, bool by_alarm) {
        reset_chip();
        display_on();
        store_at(at(c.line - 2, 20), 0xd015, c.sprites);
        for (int n = 0; n < 8; n++)
            store_at(at(c.line - 2, 22 + n), static_cast<uint16_t>(0xd001 + 2 * n),
                     static_cast<uint8_t>(c.line - 10));
        uint32_t fetch = at(c.line, 11);
        run_to(fetch - 1);
        EXPECT_EQ(vicii.fetch_clk, fetch);
        EXPECT_EQ(vicii.fetch_state, VICII_FETCH_MATRIX);
        maincpu_clock = fetch + c.late;
        if (by_alarm)
            alarm_dispatch(maincpu_alarms, &maincpu_clock);
        else
            vicii_fetch_event(static_cast<int32_t>(c.late));
        observed o = {vicii.vc, vicii.matrix_fetch_done, vicii.fetch_state, vicii.bad_line_now,
                      vicii.idle_state, vicii.fetch_clk, maincpu_clock, 0, 0,
                      vicii.raster.row_counter};
        run_to(at(c.line + 1, 30));
        o.later_vc = static_cast<uint32_t>(vicii.vc);
        o.later_fetch_clk = vicii.fetch_clk;
        return o;
    };
    for (const matrix_case &c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.line) + " sprites " + std::to_string(c.sprites)
                     + " late " + std::to_string(c.late));
        observed full = run(c, false), alarm = run(c, true);
        EXPECT_EQ(alarm.vc, full.vc);
        EXPECT_EQ(alarm.matrix_fetch_done, full.matrix_fetch_done);
        EXPECT_EQ(alarm.fetch_state, full.fetch_state);
        EXPECT_EQ(alarm.bad_line_now, full.bad_line_now);
        EXPECT_EQ(alarm.idle_state, full.idle_state);
        EXPECT_EQ(alarm.fetch_clk, full.fetch_clk);
        EXPECT_EQ(alarm.clock, full.clock);
        EXPECT_EQ(alarm.row_counter, full.row_counter);
        EXPECT_EQ(alarm.later_vc, full.later_vc);
        EXPECT_EQ(alarm.later_fetch_clk, full.later_fetch_clk);
    }
    vicii_fetch_skip_matrix = true;
}

// A line that cannot be bad goes from the sprite work of the line before
// straight to its own sprite check, its cycle-11 event left out. The chip
// must not tell: the same VC, fetch state and clock, stolen cycles, row
// counter and pixels at every cycle, with a $D011 or $D015 store at any
// cycle of the lines around, sprites running, enabled without DMA or off.
TEST_F(vicii_fetch, left_out_cycle_11_events_leave_every_cycle_as_it_was)
{
    struct sprite_setting {
        const char *name;
        uint8_t enable, y_below_line; // y = line - y_below_line
    };
    const sprite_setting sprite_settings[] = {
        {"sprites off", 0x00, 10}, {"all sprites in DMA", 0xff, 10}, {"one enabled, no DMA", 0x01, 120},
    };
    struct store_case {
        const char *name;
        uint16_t address;
        uint8_t value;
    };
    const store_case stores[] = {
        {"y scroll onto the line", 0xd011, 0x1c}, {"y scroll onto the next line", 0xd011, 0x1d},
        {"display off", 0xd011, 0x0b},            {"sprites off", 0xd015, 0x00},
        {"two sprites on", 0xd015, 0x81},
    };
    const unsigned lines[] = {51, 100, 247, 248};
    auto run = [this](unsigned line, const sprite_setting &sp, const store_case &st, uint32_t store,
                      bool skip) {
        vicii_fetch_skip_matrix = skip;
        reset_chip();
        memset(vicii.matrix_line, 0, sizeof vicii.matrix_line);
        for (int i = 0; i < 0x400; i++)
            mem_main_ram[0x0400 + i] = static_cast<uint8_t>(i * 5);
        display_on();
        store_at(at(line - 3, 20), 0xd015, sp.enable);
        for (int n = 0; n < 8; n++)
            store_at(at(line - 3, 22 + n), static_cast<uint16_t>(0xd001 + 2 * n),
                     static_cast<uint8_t>(line - sp.y_below_line));
        std::vector<uint32_t> trace;
        auto sample = [&trace](void) {
            trace.insert(trace.end(),
                         {maincpu_clock, static_cast<uint32_t>(vicii_fetch_visible_vc()),
                          static_cast<uint32_t>(vicii.vc_base),
                          static_cast<uint32_t>(vicii_fetch_visible_state()),
                          vicii_fetch_visible_clk(), static_cast<uint32_t>(vicii.bad_line_now),
                          static_cast<uint32_t>(vicii.idle_state), vicii.raster.row_counter,
                          static_cast<uint32_t>(vicii.matrix_line[20])});
        };
        for (uint32_t c = at(line - 2, 0); c <= store - 4; c++) {
            run_to(c);
            sample();
        }
        // An absolute store: four cycles from the boundary before it, the
        // write in the last. Sampled at instruction boundaries only.
        run_to(store - 4);
        maincpu_clock = store;
        vicii_write_register(st.address, st.value);
        for (uint32_t c = maincpu_clock + 1; c < at(line + 10, 0); c++) {
            run_to(c);
            sample();
        }
        run_to(clock_of(0, 1, 2));
        const video_screen_buffer *b = vicii.raster.output->draw_buffer;
        trace.insert(trace.end(), b->buffer, b->buffer + static_cast<size_t>(b->pitch) * b->height);
        vicii_fetch_skip_matrix = true;
        return trace;
    };
    ASSERT_NE(vicii.raster.output, nullptr);
    ASSERT_NE(vicii.raster.output->draw_buffer, nullptr);
    run(100, sprite_settings[0], stores[0], at(100, 1), false); // whatever earlier tests left
    for (unsigned line : lines) {
        for (const sprite_setting &sp : sprite_settings) {
            for (const store_case &st : stores) {
                for (unsigned line_of_store : {line - 1, line}) {
                    for (unsigned cycle = 1; cycle < cycles_per_line(); cycle++) {
                        SCOPED_TRACE("line " + std::to_string(line) + ", " + sp.name + ", " + st.name
                                     + " at line " + std::to_string(line_of_store) + " cycle "
                                     + std::to_string(cycle));
                        uint32_t store = at(line_of_store, cycle);
                        std::vector<uint32_t> left_out = run(line, sp, st, store, true),
                                              kept = run(line, sp, st, store, false);
                        auto differ = std::mismatch(left_out.begin(), left_out.end(), kept.begin(),
                                                    kept.end());
                        EXPECT_TRUE(differ.first == left_out.end())
                            << "first difference at clock "
                            << left_out[static_cast<size_t>(differ.first - left_out.begin()) / 9 * 9];
                    }
                }
            }
        }
    }
}

TEST_F(vicii_fetch, d011_store_makes_a_bad_line_late_in_the_line)
{
    display_on();
    for (int i = 0; i < 0x400; i++)
        mem_main_ram[0x0400 + i] = static_cast<uint8_t>(i);
    mem_main_ram[0x1234] = 0x27;
    maincpu_window_pc = 0x1234;
    // Line 100 (100 & 7 = 4) is not bad with y scroll 3; y scroll 4 at
    // cycle 20 makes it bad: the rest of the line up to cycle 54 is taken.
    run_to(at(100, 19));
    int vc = vicii.vc_base;
    store_at(at(100, 20), 0xd011, 0x1c);
    EXPECT_EQ(maincpu_clock, at(100, 54));
    EXPECT_EQ(vicii.vc, vc);
    // Columns 6-8 are the three the chip could not fetch in time, shown as
    // $FF with the colour of the byte at the processor's program counter.
    for (int column = 0; column < 40; column++) {
        SCOPED_TRACE(column);
        if (column < 6)
            continue;
        if (column < 9) {
            EXPECT_EQ(vicii.matrix_line[column], 0xff);
            EXPECT_EQ(vicii.color_line[column], 0x07);
        } else {
            EXPECT_EQ(vicii.matrix_line[column], static_cast<uint8_t>((column + vc) & 0x3ff));
        }
    }
    EXPECT_EQ(vicii.raster.row_counter, 1u) << "the row counter was reset by line 99 already";
}

TEST_F(vicii_fetch, d011_store_after_cycle_57_only_forces_the_display_state)
{
    display_on();
    // Y scroll 0 from line 57 on: line 59 is not bad, so the chip stays
    // idle after line 58 until line 64.
    store_at(at(57, 30), 0xd011, 0x18);
    run_to(at(62, 20));
    ASSERT_EQ(vicii.idle_state, 1);
    // Line 62 becomes bad at cycle 58: too late for anything on this line.
    store_at(at(62, 58), 0xd011, 0x1e);
    EXPECT_EQ(maincpu_clock, at(62, 58));
    EXPECT_EQ(vicii.idle_state, 1);
    run_to(at(63, 1));
    EXPECT_EQ(vicii.idle_state, 0);
    EXPECT_EQ(vicii.raster.idle_state, 0);
}

TEST_F(vicii_fetch, ram_store_in_the_fetch_cycle_is_seen_by_the_fetch)
{
    display_on();
    mem_main_ram[0x0400] = 0x11;
    run_to(at(51, 6));
    // STA $0400 whose write cycle is cycle 11 of the bad line.
    maincpu_last_opcode = 0x8d;
    maincpu_clock = at(51, 12);
    vicii_ram_write(0x0400, 0x22);
    EXPECT_EQ(vicii.matrix_line[0], 0x22);
    EXPECT_EQ(mem_main_ram[0x0400], 0x22);
    maincpu_last_opcode = 0xea;
}

TEST_F(vicii_fetch, bus_value_follows_the_chips_access_of_each_cycle)
{
    for (uint32_t i = 0; i < 0x10000; i++)
        mem_main_ram[i] = static_cast<uint8_t>((i >> 8) ^ i);
    vicii_set_vbank(1);
    store_at(clock_of(0, 30), 0xd018, 0x14); // screen at $4400
    auto byte = [](uint32_t address) { return mem_main_ram[address]; };
    struct bus_case { // in the order of the beam
        unsigned line, cycle;
        uint8_t value;
    };
    const bus_case cases[] = {
        {0, 10, byte(0x7fff)},  // refresh: $3F00 + ~(0 * 5) & $FF
        {0, 11, byte(0x7ffe)},  // refresh counts down
        {2, 12, byte(0x7ff3)},  // $3F00 + ~(2 * 5 + 2) & $FF
        {5, 0, byte(0x47fb)},   // sprite 3's pointer
        {5, 1, byte(0x7fff)},   // idle access
        {5, 8, byte(0x47ff)},   // sprite 7's pointer
        {5, 30, byte(0x7fff)},  // graphics access while idle
        {5, 57, byte(0x47f8)},  // sprite 0's pointer
        {5, 61, byte(0x47fa)},  // sprite 2's pointer
        {5, 62, byte(0x7fff)},
    };
    for (const bus_case &c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.line) + " cycle " + std::to_string(c.cycle));
        run_to(clock_of(c.line, c.cycle, 1));
        vicii.idle_state = 1;
        EXPECT_EQ(vicii_bus_value(), c.value);
    }
}

TEST_F(vicii_fetch, bus_value_past_cycle_62_of_an_ntsc_line_is_0x40)
{
    reset_chip(VICII_NTSC);
    run_to(clock_of(5, 63, 1));
    EXPECT_EQ(vicii_bus_value(), 0x40);
    run_to(clock_of(5, 64, 1));
    EXPECT_EQ(vicii_bus_value(), 0x40);
}

} // namespace
