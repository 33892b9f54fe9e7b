// The VIC-II's frame timing per video standard and its per-line state:
// where the first events of a frame fall after reset, how long lines and
// frames are, the display/idle state with the row counter and video
// counter, the line-48 decision on bad lines, and clocks that keep their
// line and cycle when the clock guard rebases.
#include "vicii_chip_fixture.h"

namespace {

class vicii_core : public vicii_chip {};

const vicii_standard *const standards[] = {&VICII_PAL, &VICII_NTSC, &VICII_NTSC_OLD};

TEST_F(vicii_core, each_standard_starts_its_events_at_their_cycles_and_wraps_its_frame)
{
    for (const vicii_standard *s : standards) {
        SCOPED_TRACE(s->name);
        reset_chip(*s);
        unsigned cpl = s->timing.cycles_per_line;
        // Raster compare for line 0 at cycle 1.
        run_to(0);
        EXPECT_EQ(vicii.irq_status & VICII_IRQ_RASTER, 0);
        run_to(1);
        EXPECT_EQ(vicii.irq_status & VICII_IRQ_RASTER, VICII_IRQ_RASTER);
        // The matrix fetch at cycle 11 finds no display and waits for the
        // first line that can be bad.
        run_to(10);
        EXPECT_EQ(vicii.fetch_clk, 11u);
        run_to(11);
        EXPECT_EQ(vicii.fetch_clk, 48 * cpl + 11);
        // The first line ends at the first cycle of the next.
        run_to(cpl - 1);
        EXPECT_EQ(vicii.raster.current_line, 0u);
        run_to(cpl);
        EXPECT_EQ(vicii.raster.current_line, 1u);
        // The frame is lines x cycles long.
        run_to(s->timing.cycles_per_frame - 1);
        EXPECT_EQ(vicii.raster.current_line, s->timing.lines_per_frame - 1);
        run_to(s->timing.cycles_per_frame);
        EXPECT_EQ(vicii.raster.current_line, 0u);
    }
}

// The beam's line and cycle for clocks over the whole 32-bit range,
// around line, frame and word boundaries, against the plain divisions.
TEST_F(vicii_core, line_and_cycle_hold_for_every_clock_of_each_standard)
{
    for (const vicii_standard *s : standards) {
        SCOPED_TRACE(s->name);
        vicii_apply_video_standard(&s->timing);
        uint32_t cpl = s->timing.cycles_per_line;
        uint32_t frame = s->timing.cycles_per_frame;
        const uint32_t centres[] = {0, cpl, frame, 1000 * frame, 0x7fffffffu, 0xfff00000u,
                                    0xffffffffu / cpl * cpl, 0xffffffffu};
        for (uint32_t centre : centres) {
            for (uint32_t d = 0; d < 2 * frame; d += 7) {
                for (uint32_t clock : {centre + d, centre - d}) {
                    ASSERT_EQ(vicii_cycle(clock), clock % cpl) << clock;
                    ASSERT_EQ(vicii_line(clock), clock / cpl % s->timing.lines_per_frame)
                        << clock;
                }
            }
        }
    }
}

// Display on with y scroll 3: lines 51, 59, ... are bad. The tests look at
// the second frame, which starts idle as every frame after the first does.
class vicii_rows : public vicii_chip {
protected:
    void SetUp() override
    {
        vicii_chip::SetUp();
        store_at(clock_of(1, 20), 0xd011, 0x1b);
        run_to(clock_of(0, 1, 1));
    }
    static uint32_t at(unsigned line, unsigned cycle) { return clock_of(line, cycle, 1); }
};

TEST_F(vicii_rows, row_counter_seven_enters_idle_and_the_next_bad_line_leaves_it)
{
    run_to(at(51, 10));
    EXPECT_EQ(vicii.idle_state, 1) << "no bad line yet in this frame";
    run_to(at(51, 12));
    EXPECT_EQ(vicii.idle_state, 0);
    EXPECT_EQ(vicii.raster.row_counter, 0u);
    EXPECT_EQ(vicii.vc, 0);

    // Lines 51-58 show the first character row; after the eighth the chip
    // goes idle and VC base moves on by a row.
    run_to(at(58, 20));
    EXPECT_EQ(vicii.raster.row_counter, 7u);
    EXPECT_EQ(vicii.idle_state, 0);
    run_to(at(59, 1));
    EXPECT_EQ(vicii.idle_state, 1);
    EXPECT_EQ(vicii.raster.idle_state, 1);
    EXPECT_EQ(vicii.vc_base, 40);
    EXPECT_EQ(vicii.raster.row_counter, 7u);
    run_to(at(59, 12));
    EXPECT_EQ(vicii.idle_state, 0);
    EXPECT_EQ(vicii.raster.row_counter, 0u);
    EXPECT_EQ(vicii.vc, 40);
}

TEST_F(vicii_rows, bad_line_takes_43_cycles_from_cycle_11)
{
    run_to(at(51, 10));
    EXPECT_EQ(stolen_while_running_to(at(51, 12)), 43u);
    EXPECT_EQ(maincpu_clock, at(51, 54));
    EXPECT_EQ(stolen_while_running_to(at(52, 20)), 0u);
}

// Bad lines of a frame are decided by DEN during line 48.
TEST_F(vicii_core, display_enable_during_line_48_decides_the_frames_bad_lines)
{
    struct den_case {
        const char *name;
        unsigned line, cycle;
        bool bad_lines;
    };
    const den_case cases[] = {
        {"before line 48", 10, 20, true},
        {"during line 48", 48, 30, true},
        {"after line 48", 49, 5, false},
    };
    for (const den_case &c : cases) {
        SCOPED_TRACE(c.name);
        reset_chip();
        store_at(clock_of(c.line, c.cycle), 0xd011, 0x1b);
        run_to(clock_of(51, 10));
        EXPECT_EQ(stolen_while_running_to(clock_of(51, 60)), c.bad_lines ? 43u : 0u);
        EXPECT_EQ(vicii.bad_lines_allowed, c.bad_lines ? 1 : 0);
    }
}

// The guard rebases at a frame boundary, which can fall between a line's
// sprite check and its last DMA step: sprite 7's data is fetched at cycle
// 68 of its line, the next line's cycle 5.
TEST_F(vicii_core, a_rebase_between_sprite_check_and_dma_keeps_the_dma_cycle)
{
    store_at(clock_of(1, 20), 0xd00f, 55); // Y 55 also matches line 311
    store_at(clock_of(1, 30), 0xd015, 0x80);
    run_to(clock_of(311, 60));
    ASSERT_EQ(vicii.fetch_state, VICII_FETCH_SPRITE_DMA);
    run_to(clock_of(0, 1, 1));

    uint32_t amount = vicii_cycles_per_frame();
    maincpu_clock -= amount;
    maincpu_rebase_clocks(amount, nullptr);
    vicii_clk_overflow(amount, nullptr);

    EXPECT_EQ(stolen_while_running_to(clock_of(0, 20)), 5u);
    EXPECT_EQ(maincpu_interrupts->stolen_run_end, clock_of(0, 5) + 5);
}

} // namespace
