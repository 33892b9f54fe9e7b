// VIC-II registers as the processor sees them: the raster line in $D011
// and $D012 (with its quirk at the frame's first cycle), the raster flag in
// $D019 before its event has run, the collision registers that clear on
// read, the VIC-IIe's extra registers, and stores that land inside the
// line: fine scroll and the y-expansion crunch.
#include "vicii_chip_fixture.h"

#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/heap_string.h"
#include "core/resources.h"

namespace {

class vicii_registers : public vicii_chip {};

TEST_F(vicii_registers, raster_line_reads_with_bit_8_in_d011)
{
    struct line_case {
        const vicii_standard *standard;
        unsigned line, cycle;
        unsigned shown; // the raster line as read
    };
    // At cycle 0 of line 0 the counter still shows the frame's last line.
    const line_case cases[] = {
        {&VICII_PAL, 0, 0, 311},   {&VICII_PAL, 0, 1, 0},     {&VICII_PAL, 255, 62, 255},
        {&VICII_PAL, 256, 0, 256}, {&VICII_PAL, 311, 30, 311}, {&VICII_NTSC, 0, 0, 262},
        {&VICII_NTSC_OLD, 0, 0, 261},
    };
    for (const line_case &c : cases) {
        SCOPED_TRACE(std::string(c.standard->name) + " line " + std::to_string(c.line) + " cycle "
                     + std::to_string(c.cycle));
        reset_chip(*c.standard);
        uint32_t clock = clock_of(c.line, c.cycle, 1);
        EXPECT_EQ(read_at(clock, 0xd012), c.shown & 0xff);
        EXPECT_EQ(vicii_read_register(0xd011) & 0x80, (c.shown & 0x100) ? 0x80 : 0);
    }
}

TEST_F(vicii_registers, d019_shows_a_due_compare_before_its_event_runs)
{
    struct due_case {
        const char *name;
        unsigned compare;
        int mask;
        uint8_t before, due;
    };
    const due_case cases[] = {
        {"enabled", 100, 0x01, 0x70, 0xf1},
        {"masked", 100, 0x00, 0x70, 0x71},
        {"beyond the frame", 400, 0x01, 0x70, 0x70},
    };
    for (const due_case &c : cases) {
        SCOPED_TRACE(c.name);
        reset_chip();
        store_at(clock_of(10, 5), 0xd01a, static_cast<uint8_t>(c.mask));
        store_at(clock_of(10, 10), 0xd011, static_cast<uint8_t>(c.compare >> 1 & 0x80));
        store_at(clock_of(10, 15), 0xd012, static_cast<uint8_t>(c.compare));
        store_at(clock_of(10, 20), 0xd019, 0xff);
        EXPECT_EQ(read_at(clock_of(99, 62), 0xd019), c.before);
        // The clock passes the compare within an instruction: no alarm ran.
        maincpu_clock = clock_of(100, 3);
        EXPECT_EQ(vicii_read_register(0xd019), c.due);
        EXPECT_EQ(vicii.irq_status & VICII_IRQ_RASTER, 0);
    }
}

TEST_F(vicii_registers, collision_registers_clear_on_read_and_follow_their_settings)
{
    struct collision_case {
        uint16_t address;
        const char *setting;
        uint8_t *latch;
        int flag;
    };
    const collision_case cases[] = {
        {0xd01e, "VICIICheckSsColl", &vicii.sprite_sprite_collisions, VICII_IRQ_SS_COLLISION},
        {0xd01f, "VICIICheckSbColl", &vicii.sprite_background_collisions, VICII_IRQ_SB_COLLISION},
    };
    for (const collision_case &c : cases) {
        SCOPED_TRACE(c.setting);
        for (int check : {1, 0}) {
            ASSERT_EQ(resource_set(c.setting, check), 0);
            *c.latch = 0x05;
            vicii.irq_status |= c.flag;
            EXPECT_EQ(vicii_peek_register(c.address), 0x05) << "a peek shows the latch";
            EXPECT_EQ(vicii_read_register(c.address), check ? 0x05 : 0x00);
            EXPECT_EQ(*c.latch, 0) << "the read empties the latch";
            EXPECT_EQ(vicii.irq_status & c.flag, 0) << "and clears its interrupt flag";
            EXPECT_EQ(vicii_read_register(c.address), 0x00);
        }
        resource_set(c.setting, 1);
    }
}

// The chip's options set their settings; the help lists their texts.
TEST_F(vicii_registers, options_set_the_collision_luminance_and_colour_settings)
{
    ASSERT_EQ(cmdline_table_create(), 0);
    ASSERT_EQ(vicii_register_options(), 0);
    std::vector<std::string> words = {"qarn", "+VICIIcheckss", "+VICIIchecksb", "+newluminance",
                                      "-saturation", "500", "-gamma", "1200"};
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());
    EXPECT_EQ(cmdline_apply(&argc, argv.data()), 0);
    EXPECT_EQ(vicii.check_ss_collisions, 0);
    EXPECT_EQ(vicii.check_sb_collisions, 0);
    EXPECT_EQ(vicii.new_luminances, 0);
    int value = -1;
    EXPECT_EQ(resource_get("ColorSaturation", &value), 0);
    EXPECT_EQ(value, 500);
    EXPECT_EQ(resource_get("ColorGamma", &value), 0);
    EXPECT_EQ(value, 1200);

    char *help = cmdline_help_text();
    std::string text = help;
    heap_free(help);
    for (const char *line : {"Enable sprite-background collision registers",
                             "Disable sprite-sprite collision registers", "Use old luminances",
                             "Set saturation of internal calculated palette [1000]",
                             "Set gamma of internal calculated palette [900]",
                             "Specify name of file of external palette", "Enable the video cache"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    cmdline_table_free();
    for (const char *name : {"VICIICheckSsColl", "VICIICheckSbColl", "VICIINewLuminances"})
        resource_set(name, 1);
    resource_set("ColorSaturation", 1000);
    resource_set("ColorGamma", 880);
}

TEST_F(vicii_registers, extra_registers_exist_only_on_the_vic_iie)
{
    for (int model : {0, 1}) {
        SCOPED_TRACE(model);
        reset_chip();
        vicii.model = model;
        store_at(clock_of(5, 5), 0xd02f, 0x00);
        store_at(clock_of(5, 10), 0xd030, 0x00);
        EXPECT_EQ(vicii_read_register(0xd02f), model ? 0xf8 : 0xff);
        EXPECT_EQ(vicii_read_register(0xd030), model ? 0xfc : 0xff);
        EXPECT_EQ(vicii_read_register(0xd031), 0xff);
    }
}

TEST_F(vicii_registers, unused_bits_read_as_ones)
{
    store_at(clock_of(5, 5), 0xd016, 0x08);
    store_at(clock_of(5, 10), 0xd018, 0x14);
    store_at(clock_of(5, 15), 0xd020, 0xfe);
    store_at(clock_of(5, 20), 0xd01a, 0x00);
    store_at(clock_of(5, 25), 0xd000, 0x5a);
    EXPECT_EQ(vicii_read_register(0xd016), 0xc8);
    EXPECT_EQ(vicii_read_register(0xd018), 0x15);
    EXPECT_EQ(vicii_read_register(0xd020), 0xfe);
    EXPECT_EQ(vicii_read_register(0xd01a), 0xf0);
    EXPECT_EQ(vicii_read_register(0xd000), 0x5a);
    EXPECT_EQ(vicii_read_register(0xd040 + 0x20), 0xfe) << "the registers repeat every 64 bytes";
}

// A fine scroll change inside the line: a wider scroll fills its gap from
// the cycle's pixel on, a narrower one cuts the columns already fetched;
// the new scroll applies one character later.
TEST_F(vicii_registers, fine_scroll_change_lands_in_the_line_at_the_beam)
{
    struct change {
        raster_changes *list;
        int x;
        int *target;
        int value;
    };
    struct scroll_case {
        const char *name;
        uint8_t from, to;
        unsigned cycle;
        std::vector<change> expected;
    };
    raster_state &r = vicii.raster;
    const scroll_case cases[] = {
        {"0 to 7 at cycle 20", 0, 7, 20,
         {{&r.background_changes, 56, &r.scroll_fill_pixels, 7},
          {&r.foreground_changes, 4, &r.xscroll, 7}}},
        {"7 to 0 at cycle 20", 7, 0, 20,
         {{&r.foreground_changes, 3, &r.scroll_cut_bits, 7},
          {&r.foreground_changes, 4, &r.xscroll, 0}}},
        {"7 to 0 at cycle 56: too late to cut", 7, 0, 56,
         {{&r.next_line_changes, 0, &r.xscroll, 0}}},
    };
    for (const scroll_case &c : cases) {
        SCOPED_TRACE(c.name);
        reset_chip();
        store_at(clock_of(100, 2), 0xd016, static_cast<uint8_t>(0x08 | c.from));
        ASSERT_EQ(r.xscroll, c.from);
        run_to(clock_of(100, c.cycle - 1));
        for (raster_changes *list : {&r.background_changes, &r.foreground_changes,
                                     &r.next_line_changes})
            list->count = 0;
        store_at(clock_of(100, c.cycle), 0xd016, static_cast<uint8_t>(0x08 | c.to));
        int total = r.background_changes.count + r.foreground_changes.count
                    + r.next_line_changes.count;
        ASSERT_EQ(total, static_cast<int>(c.expected.size()));
        int seen[3] = {0, 0, 0};
        for (const change &e : c.expected) {
            int list = e.list == &r.background_changes ? 0 : e.list == &r.foreground_changes ? 1 : 2;
            const raster_deferred_change &d = e.list->actions[seen[list]++];
            EXPECT_EQ(d.x, e.x);
            EXPECT_EQ(d.target, static_cast<void *>(e.target));
            EXPECT_EQ(d.value, e.value);
        }
    }
}

// Clearing $D017 while a sprite's expansion flip-flop is low: in cycle 15
// its data counter takes the crunch step, before it the normal row step.
TEST_F(vicii_registers, clearing_y_expansion_crunches_the_data_counter_at_cycle_15)
{
    struct crunch_case {
        unsigned cycle;
        int mc, increment;
    };
    const crunch_case cases[] = {
        {15, 1, 4}, {15, 13, 8}, {15, 61, -40}, {15, 63, 0}, {14, 13, 3}, {16, 13, 0},
    };
    for (const crunch_case &c : cases) {
        SCOPED_TRACE("cycle " + std::to_string(c.cycle) + " MC " + std::to_string(c.mc));
        reset_chip();
        store_at(clock_of(100, 2), 0xd017, 0x01);
        raster_sprite &s = vicii.raster.sprites->sprites[0];
        s.expansion_flop = 0;
        s.mc = c.mc;
        s.mc_increment = 0;
        store_at(clock_of(100, c.cycle), 0xd017, 0x00);
        EXPECT_EQ(s.y_expanded, 0);
        EXPECT_EQ(s.mc_increment, c.increment);
        EXPECT_EQ(s.expansion_flop, 1);
    }
}

// Stores to the bank's $3FFF while the chip is idle are logged for the
// sprites. A line of 65 cycles (NTSC) with a store in every cycle, as DMA
// from an expansion unit makes them, has one store more than the log
// holds: the extra one is dropped, never written past the log.
TEST_F(vicii_registers, idle_byte_stores_are_logged_up_to_the_logs_size)
{
    reset_chip(VICII_NTSC);
    store_at(clock_of(10, 5), 0xd015, 0x01);
    run_to(clock_of(100, 54, 1));
    ASSERT_EQ(vicii.idle_byte_location, 1);
    uint8_t value = 0;
    for (uint32_t s = clock_of(100, 55, 1); s < clock_of(101, 55, 1); s++) {
        run_to(s);
        maincpu_clock = s + 1;
        vicii_ram_write_idle(0x3fff, ++value);
    }
    EXPECT_EQ(value, 65);
    EXPECT_EQ(mem_main_ram[0x3fff], 65);
    ASSERT_EQ(vicii.idle_log_count, VICII_IDLE_LOG_SIZE);
    for (int i = 0; i < VICII_IDLE_LOG_SIZE; i++) {
        EXPECT_EQ(vicii.idle_log[i].value, i + 1);
        EXPECT_EQ(vicii.idle_log[i].clock, clock_of(100, 55, 1) + 1 + i);
    }
}

} // namespace
