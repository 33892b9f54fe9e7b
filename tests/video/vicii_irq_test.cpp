// VIC-II interrupts: when the raster compare fires, a compare line written
// while the beam is on it, acknowledging in the instruction in which the
// compare fell due, read-modify-write stores to $D019 and $D012, and the
// light pen latch.
#include "vicii_chip_fixture.h"

namespace {

class vicii_irq : public vicii_chip {
protected:
    void compare_line(unsigned line, uint8_t mask)
    {
        store_at(clock_of(1, 10), 0xd01a, mask);
        store_at(clock_of(1, 20), 0xd011, static_cast<uint8_t>(line >> 1 & 0x80));
        store_at(clock_of(1, 30), 0xd012, static_cast<uint8_t>(line));
        store_at(clock_of(1, 40), 0xd019, 0x0f);
    }
    static bool raster_flag(void) { return (vicii.irq_status & VICII_IRQ_RASTER) != 0; }
    static bool irq_line(void)
    {
        return (maincpu_interrupts->lines[vicii.irq_source] & INTERRUPT_LINE_IRQ) != 0;
    }
};

TEST_F(vicii_irq, compare_fires_at_cycle_0_of_its_line_and_cycle_1_of_line_0)
{
    struct compare_case {
        const vicii_standard *standard;
        unsigned line, fire_cycle;
    };
    const compare_case cases[] = {
        {&VICII_PAL, 0, 1},   {&VICII_PAL, 100, 0},  {&VICII_PAL, 311, 0},
        {&VICII_NTSC, 262, 0}, {&VICII_NTSC_OLD, 261, 0},
    };
    for (const compare_case &c : cases) {
        SCOPED_TRACE(std::string(c.standard->name) + " line " + std::to_string(c.line));
        reset_chip(*c.standard);
        compare_line(c.line, 0x01);
        for (unsigned frame = 1; frame <= 2; frame++) {
            uint32_t fire = clock_of(c.line, c.fire_cycle, frame);
            store_at(fire - 1, 0xd019, 0x01);
            EXPECT_FALSE(raster_flag());
            run_to(fire);
            EXPECT_TRUE(raster_flag());
            EXPECT_TRUE(irq_line());
            EXPECT_EQ(maincpu_interrupts->irq_clock, fire);
            store_at(fire + 10, 0xd019, 0x01);
            EXPECT_FALSE(irq_line());
        }
    }
}

TEST_F(vicii_irq, compare_beyond_the_frame_never_fires)
{
    compare_line(400, 0x01);
    for (unsigned line = 0; line < 312; line++) {
        run_to(clock_of(line, 5, 1));
        ASSERT_EQ(vicii_read_register(0xd019) & 0x81, 0) << line;
    }
    EXPECT_FALSE(raster_flag());
}

TEST_F(vicii_irq, compare_line_written_while_the_beam_is_on_it_raises_at_once)
{
    compare_line(50, 0x01);
    store_at(clock_of(100, 20, 1), 0xd012, 100);
    EXPECT_TRUE(raster_flag());
    EXPECT_TRUE(irq_line());
    store_at(clock_of(100, 30, 1), 0xd019, 0x01);
    run_to(clock_of(100, 0, 2) - 1);
    EXPECT_FALSE(raster_flag()) << "the next compare is a frame on";
    run_to(clock_of(100, 0, 2));
    EXPECT_TRUE(raster_flag());
}

TEST_F(vicii_irq, acknowledging_in_the_instruction_the_compare_fell_due_skips_it)
{
    compare_line(100, 0x01);
    run_to(clock_of(99, 62, 1));
    // The compare is due at cycle 0; a store ending at cycle 3 comes from
    // an instruction that began before it, so its alarm has not run yet.
    maincpu_clock = clock_of(100, 3, 1);
    vicii_write_register(0xd019, 0x01);
    run_to(clock_of(101, 0, 1));
    EXPECT_FALSE(raster_flag());
    EXPECT_FALSE(irq_line());
    run_to(clock_of(100, 0, 2));
    EXPECT_TRUE(raster_flag()) << "the next frame's compare still fires";
}

TEST_F(vicii_irq, read_modify_write_on_d019_clears_exactly_what_was_read)
{
    compare_line(100, 0x01);
    run_to(clock_of(100, 10, 1));
    ASSERT_TRUE(raster_flag());
    uint8_t read = vicii_read_register(0xd019);
    EXPECT_EQ(read, 0xf1);
    // The light pen fires between the read and the write-back.
    vicii_latch_light_pen(clock_of(100, 12, 1));
    ASSERT_EQ(vicii.irq_status & VICII_IRQ_LIGHTPEN, VICII_IRQ_LIGHTPEN);
    // INC $D019: writes back $F1, then $F2.
    store_at(clock_of(100, 16, 1), 0xd019, static_cast<uint8_t>(read + 1), 1);
    EXPECT_FALSE(raster_flag());
    EXPECT_EQ(vicii.irq_status & VICII_IRQ_LIGHTPEN, VICII_IRQ_LIGHTPEN);
}

// ASL $D012 on line 60 reads 60 and writes it back for a cycle before the
// shifted value: that cycle's compare matches the current line.
TEST_F(vicii_irq, read_modify_write_on_d012_compares_its_write_back)
{
    struct rmw_case {
        const char *name;
        int rmw;
        bool raised;
    };
    const rmw_case cases[] = {
        {"read-modify-write", 1, true},
        {"plain store", 0, false},
    };
    for (const rmw_case &c : cases) {
        SCOPED_TRACE(c.name);
        reset_chip();
        compare_line(20, 0x01);
        store_at(clock_of(60, 5, 1), 0xd019, 0x01);
        ASSERT_FALSE(raster_flag());
        store_at(clock_of(60, 10, 1), 0xd012, 120, c.rmw);
        EXPECT_EQ(raster_flag(), c.raised);
    }
}

TEST_F(vicii_irq, light_pen_latches_the_first_edge_of_a_frame)
{
    struct pen_case {
        const vicii_standard *standard;
        unsigned line, cycle;
        int x;
    };
    // x = (cycle * 8 - 104, wrapped into the line) / 2 + 2.
    const pen_case cases[] = {
        {&VICII_PAL, 100, 13, 2},
        {&VICII_PAL, 100, 0, 202},
        {&VICII_PAL, 311, 62, 198},
        {&VICII_NTSC, 50, 0, 210},
    };
    for (const pen_case &c : cases) {
        SCOPED_TRACE(std::string(c.standard->name) + " cycle " + std::to_string(c.cycle));
        reset_chip(*c.standard);
        run_to(clock_of(c.line, c.cycle, 1));
        vicii_latch_light_pen(maincpu_clock);
        EXPECT_EQ(vicii_read_register(0xd013), c.x);
        EXPECT_EQ(vicii_read_register(0xd014), c.line & 0xff);
        EXPECT_EQ(vicii.irq_status & VICII_IRQ_LIGHTPEN, VICII_IRQ_LIGHTPEN);
        // A second edge in the same frame changes nothing.
        vicii_latch_light_pen(maincpu_clock + 2 * c.standard->timing.cycles_per_line);
        EXPECT_EQ(vicii_read_register(0xd013), c.x);
        EXPECT_EQ(vicii_read_register(0xd014), c.line & 0xff);
    }
    // The next frame latches again.
    run_to(clock_of(10, 13, 2));
    vicii_latch_light_pen(maincpu_clock);
    EXPECT_EQ(vicii_read_register(0xd014), 10);
}

} // namespace
