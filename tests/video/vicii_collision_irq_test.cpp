// VIC-II collision interrupts: at the end of a line the chip raises the
// sprite-sprite or sprite-background flag in $D019 only when the line's
// sprites collided, that kind's latch ($D01E / $D01F) was clear before the
// line and that kind's check setting is on; the processor's IRQ line
// follows $D01A. Reading a latch empties it, so the next collision raises
// again; lines outside the displayed ones (the spare line) and the border
// lines collide as well.
#include "vicii_chip_fixture.h"

#include <cstring>
#include <string>

namespace {

constexpr uint8_t SPRITE_X = 100;
constexpr uint16_t SCREEN = 0x0400, CHARSET = 0x2000, SPRITE_DATA = 0x0340;

struct collision_kind {
    const char *name;
    uint16_t latch_register;
    const char *setting;
    uint8_t *latch;
    int flag;
    int other_flag;
    uint8_t line_bits; // the latch bits of the scene's collision
};

const collision_kind sprite_sprite = {"sprite-sprite", 0xd01e, "VICIICheckSsColl",
                                      &vicii.sprite_sprite_collisions, VICII_IRQ_SS_COLLISION,
                                      VICII_IRQ_SB_COLLISION, 0x03};
const collision_kind sprite_background = {"sprite-background", 0xd01f, "VICIICheckSbColl",
                                          &vicii.sprite_background_collisions,
                                          VICII_IRQ_SB_COLLISION, VICII_IRQ_SS_COLLISION, 0x01};
const collision_kind *const both_kinds[] = {&sprite_sprite, &sprite_background};

class vicii_collision_irq : public vicii_chip {
protected:
    int cache_before_ = 0;

    void SetUp() override
    {
        vicii_chip::SetUp();
        ASSERT_EQ(resource_get("VICIIVideoCache", &cache_before_), 0);
    }

    void TearDown() override
    {
        resource_set("VICIIVideoCache", cache_before_);
        resource_set("VICIICheckSsColl", 1);
        resource_set("VICIICheckSbColl", 1);
    }

    // A text screen of character 0 (solid when text is true, empty when
    // not) and the enabled sprites, solid, all at one place: sprites 0 and
    // 1 together collide with each other, any sprite over solid text with
    // the background. Set up on line 1 of frame 0.
    static void build_scene(uint8_t enabled, bool text, uint8_t y, uint8_t expand_y = 0)
    {
        memset(mem_main_ram + SCREEN, 0, 1000);
        memset(mem_main_ram + CHARSET, text ? 0xff : 0x00, 8);
        memset(mem_main_ram + SPRITE_DATA, 0xff, 63);
        for (int n = 0; n < 8; n++)
            mem_main_ram[SCREEN + 0x3f8 + n] = SPRITE_DATA / 64;
        // The idle state's graphics come from here.
        mem_main_ram[0x39ff] = mem_main_ram[0x3fff] = 0;
        uint32_t c = clock_of(1, 10);
        auto store = [&c](uint16_t address, uint8_t value) { store_at(c++, address, value); };
        store(0xd011, 0x1b);
        store(0xd016, 0x08);
        store(0xd018, 0x18);
        for (int n = 0; n < 8; n++) {
            store(static_cast<uint16_t>(0xd000 + 2 * n), SPRITE_X);
            store(static_cast<uint16_t>(0xd001 + 2 * n), y);
        }
        store(0xd017, expand_y);
        store(0xd015, enabled);
    }

    // The scene of one kind, with or without its collision (never one of
    // the other kind).
    static void build_kind_scene(const collision_kind &kind, bool collide, uint8_t y)
    {
        if (&kind == &sprite_sprite)
            build_scene(collide ? 0x03 : 0x01, false, y);
        else
            build_scene(0x01, collide, y);
    }

    static bool irq_line(void)
    {
        return (maincpu_interrupts->lines[vicii.irq_source] & INTERRUPT_LINE_IRQ) != 0;
    }

    // Empties the latch by reading it and acknowledges every flag, in the
    // middle of the line.
    static void clear_latch_and_flags(const collision_kind &kind, uint32_t clock)
    {
        read_at(clock, kind.latch_register);
        store_at(clock + 4, 0xd019, 0x0f);
    }

    // The line's end event runs at cycle 0 of the next line.
    static uint32_t end_of_line(unsigned line, unsigned frame)
    {
        return clock_of(line + 1, 0, frame);
    }
};

TEST_F(vicii_collision_irq, line_end_raises_only_a_collision_into_a_clear_latch_with_its_check_on)
{
    struct line_case {
        bool latch_set_before, collide, check;
    };
    const line_case cases[] = {
        {false, true, true},  {false, true, false},  {false, false, true},
        {false, false, false}, {true, true, true},   {true, true, false},
        {true, false, true},  {true, false, false},
    };
    constexpr uint8_t Y = 100;
    constexpr unsigned LINE = Y + 6; // inside the sprites, inside the display window
    auto check_line_end = [&](const collision_kind &kind, const line_case &c, int enabled,
                              int cache) {
        reset_chip();
        ASSERT_EQ(resource_set("VICIIVideoCache", cache), 0);
        ASSERT_EQ(resource_set(kind.setting, c.check ? 1 : 0), 0);
        build_kind_scene(kind, c.collide, Y);
        store_at(clock_of(2, 10), 0xd01a, static_cast<uint8_t>(enabled));
        clear_latch_and_flags(kind, clock_of(LINE, 10, 1));
        // Sprite 7 is not on the line: its bit stands for a collision
        // latched on an earlier line.
        if (c.latch_set_before)
            *kind.latch |= 0x80;
        const uint8_t before = *kind.latch;
        run_to(end_of_line(LINE, 1) - 1);
        ASSERT_EQ(vicii.irq_status & 0x0f, 0) << "nothing before the line ends";
        ASSERT_FALSE(irq_line());

        run_to(end_of_line(LINE, 1));
        const bool raised = !c.latch_set_before && c.collide && c.check;
        const bool irq = raised && (enabled & kind.flag) != 0;
        EXPECT_EQ((vicii.irq_status & kind.flag) != 0, raised);
        EXPECT_EQ(vicii.irq_status & kind.other_flag, 0);
        EXPECT_EQ(irq_line(), irq);
        EXPECT_EQ(vicii_read_register(0xd019), 0x70 | (raised ? kind.flag : 0) | (irq ? 0x80 : 0));
        // The latch takes the line's collisions whatever the check.
        EXPECT_EQ(*kind.latch, before | (c.collide ? kind.line_bits : 0));
    };
    // The line lies in the second frame: with the line cache on, the line
    // is unchanged from the first and its collisions come from the cache.
    for (int cache : {0, 1}) {
        for (const collision_kind *kind : both_kinds) {
            for (const line_case &c : cases) {
                for (int enabled : {kind->flag, 0x0f & ~kind->flag}) {
                    SCOPED_TRACE(std::string(kind->name)
                                 + (c.latch_set_before ? ", latch set" : ", latch clear")
                                 + (c.collide ? ", collision" : ", no collision")
                                 + (c.check ? ", check on" : ", check off") + ", $D01A "
                                 + std::to_string(enabled) + (cache ? ", line cache" : ""));
                    check_line_end(*kind, c, enabled, cache);
                }
            }
        }
    }
}

// A program that acknowledges $D019 but keeps the latch gets no further
// interrupt from the sprites that go on colliding; reading the latch lets
// the next line's collision through again.
TEST_F(vicii_collision_irq, reading_the_latch_lets_the_next_collision_raise_again)
{
    constexpr uint8_t Y = 100;
    constexpr unsigned FIRST = Y + 4;
    for (const collision_kind *kind : both_kinds) {
        SCOPED_TRACE(kind->name);
        reset_chip();
        build_kind_scene(*kind, true, Y);
        store_at(clock_of(2, 10), 0xd01a, static_cast<uint8_t>(kind->flag));
        clear_latch_and_flags(*kind, clock_of(FIRST, 10));

        run_to(end_of_line(FIRST, 0));
        EXPECT_TRUE(vicii.irq_status & kind->flag);
        EXPECT_TRUE(irq_line());
        store_at(clock_of(FIRST + 1, 20), 0xd019, static_cast<uint8_t>(kind->flag));
        EXPECT_FALSE(irq_line()) << "acknowledged";
        for (unsigned line = FIRST + 1; line < FIRST + 4; line++) {
            run_to(end_of_line(line, 0));
            EXPECT_FALSE(vicii.irq_status & kind->flag) << "latch held, line " << line;
            EXPECT_FALSE(irq_line()) << "line " << line;
        }
        EXPECT_NE(read_at(clock_of(FIRST + 4, 20), kind->latch_register), 0);
        EXPECT_EQ(*kind->latch, 0);
        run_to(end_of_line(FIRST + 4, 0) - 1);
        EXPECT_FALSE(irq_line());
        run_to(end_of_line(FIRST + 4, 0));
        EXPECT_TRUE(vicii.irq_status & kind->flag) << "the latch was read";
        EXPECT_TRUE(irq_line());
        EXPECT_NE(*kind->latch, 0);
    }
}

// Sprites on a line outside the displayed ones are drawn into the spare
// line, and on a border line over the border: their collisions latch and
// raise the interrupt all the same, as programs that hide sprites in the
// border rely on.
TEST_F(vicii_collision_irq, sprites_colliding_outside_the_display_window_raise_the_interrupt)
{
    struct hidden_case {
        const char *name;
        uint8_t y, expand_y;
        unsigned line;
        bool displayed;
    };
    const hidden_case cases[] = {
        {"above the displayed lines", 2, 0x03, 10, false},
        {"upper border", 20, 0x00, 30, true},
        {"inside the display window", 100, 0x00, 106, true},
        {"lower border", 240, 0x00, 260, true},
        {"below the displayed lines", 255, 0x03, 290, false},
    };
    for (const hidden_case &c : cases) {
        SCOPED_TRACE(c.name);
        reset_chip();
        const vicii_timing &t = vicii.timing;
        ASSERT_EQ(c.line >= t.first_displayed_line && c.line <= t.last_displayed_line, c.displayed);
        build_scene(0x03, false, c.y, c.expand_y);
        store_at(clock_of(2, 10), 0xd01a, VICII_IRQ_SS_COLLISION);
        clear_latch_and_flags(sprite_sprite, clock_of(c.line, 10, 1));
        run_to(end_of_line(c.line, 1) - 1);
        ASSERT_FALSE(irq_line());
        run_to(end_of_line(c.line, 1));
        EXPECT_EQ(vicii.sprite_sprite_collisions, 0x03);
        EXPECT_EQ(vicii.irq_status & 0x0f, VICII_IRQ_SS_COLLISION);
        EXPECT_TRUE(irq_line());
        EXPECT_EQ(read_at(clock_of(c.line + 1, 10, 1), 0xd01e), 0x03);
        EXPECT_EQ(vicii.sprite_background_collisions, 0) << "no background anywhere";
    }
}

// A power cycle as the machine makes it: the power-up part of the hard
// reset, then the processor's reset (its interrupt state cleared, the clock
// back at 0) with the chip's reset. Unlike reset_chip, nothing of the chip
// is cleared by hand.
void power_cycle(void)
{
    machine_hard_reset_hook();
    interrupt_state_clear(maincpu_interrupts);
    maincpu_clock = 0;
    vicii_reset_chip();
}

// After a power cycle the chip must come up as from creation: no latched
// collision and no interrupt flag of the run before. Run twice from power-up,
// a program that takes the raster and both collision interrupts (and never
// reads the latches) must see $D019 as 7 both times.
TEST_F(vicii_collision_irq, a_power_cycle_forgets_the_collisions_of_the_run_before)
{
    auto run_from_power_up = [](void) {
        build_scene(0x03, true, 100);
        store_at(clock_of(2, 10), 0xd012, 120);
        store_at(clock_of(2, 12), 0xd01a, 0x07);
        store_at(clock_of(2, 14), 0xd019, 0x0f);
        run_to(clock_of(130, 0));
        return vicii_read_register(0xd019) & 0x0f;
    };
    EXPECT_EQ(run_from_power_up(), 0x07) << "the first run";

    power_cycle();
    EXPECT_EQ(vicii_peek_register(0xd01e), 0);
    EXPECT_EQ(vicii_peek_register(0xd01f), 0);
    EXPECT_EQ(vicii_peek_register(0xd019) & 0x0f, 0) << "flags of the run before";
    EXPECT_EQ(run_from_power_up(), 0x07) << "the second run";
}

} // namespace
