// The VIC-II seen from a running program, as a C64 program measures it: the
// cycles a bad line and sprite DMA take from the processor (timed with
// CIA1's timer B around a window of instructions), the raster interrupt's
// line and cycle, the light pen, and register changes in the middle of a
// line as they land in the picture. Each routine starts at an exact clock
// (support/beam_program.h), so the expected counts follow from the chip's
// rules: a bad line takes 43 cycles from cycle 11 less the write cycles the
// processor is in at that moment, a group of sprites 2 cycles per sprite
// plus 3, the raster compare fires at cycle 0 of its line (1 on line 0).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "machine/c64.h"
#include "machine/maincpu.h"
#include "support/beam_program.h"
#include "support/testdata.h"
#include "video/raster.h"
#include "video/vicii.h"

namespace {

constexpr uint16_t RESULT = BEAM_RESULTS;
constexpr unsigned CYCLES = 63, LINES = 312;

class vicii_timing : public ::testing::Test {
protected:
    void SetUp() override
    {
        QARN_REQUIRE_TESTDATA(roms, "roms/C64");
        ASSERT_TRUE(beam_machine_ready());
    }

    // Runs stores at the start of the next frame and lets two frames pass,
    // so that the frame's line-48 decision and the sprites see them.
    void run_setup(const std::function<void(asm6502 &)> &stores)
    {
        asm6502 a = beam_routine();
        a.lda_imm(0xff);
        a.sta_abs(0xdc06); // timer B latch $FFFF
        a.sta_abs(0xdc07);
        a.lda_imm(0x00);
        a.sta_abs(0xdc0f);
        stores(a);
        beam_routine_end(a);
        ASSERT_TRUE(beam_routine_install(a));
        beam_start_at(beam_clock_of(0, 0));
        beam_run(2 * CYCLES * LINES);
    }

    // Times `window` with timer B: the routine's body starts at clock
    // `when`, starts the timer (its store ends at when + 6), runs the window,
    // stops the timer and keeps its count. Returns the elapsed cycles.
    int timed(uint32_t when, const std::function<void(asm6502 &)> &window)
    {
        asm6502 a = beam_routine();
        a.lda_imm(0x11);
        a.sta_abs(0xdc0f);
        window(a);
        a.lda_imm(0x00);
        a.sta_abs(0xdc0f);
        a.lda_abs(0xdc06);
        a.sta_abs(RESULT);
        a.lda_abs(0xdc07);
        a.sta_abs(RESULT + 1);
        beam_routine_end(a);
        EXPECT_TRUE(beam_routine_install(a));
        beam_start_at(when);
        beam_run(CYCLES * LINES);
        return 0xffff - (beam_peek(RESULT) | beam_peek(RESULT + 1) << 8);
    }

    static void nops(asm6502 &a, int n) { a.nop(n); }
};

// ---- bad lines -------------------------------------------------------------

TEST_F(vicii_timing, bad_line_takes_43_cycles_from_an_instruction_without_writes)
{
    run_setup([](asm6502 &a) {
        a.lda_imm(0x1b); // display on, 25 rows, y scroll 3: lines 51, 59, ..., 99 are bad
        a.sta_abs(0xd011);
        a.lda_imm(0x00);
        a.sta_abs(0xd015);
    });
    auto window = [](asm6502 &a) { a.nop(60); };
    int across_bad_line = timed(beam_clock_of(98, 20), window);
    int without = timed(beam_clock_of(101, 20), window);
    EXPECT_EQ(across_bad_line - without, 43);
}

// The fetch takes the bus at cycle 11 of the bad line; the processor does
// not stop while it writes, so the write cycles of the instruction that is
// running then are not taken.
TEST_F(vicii_timing, bad_line_spares_the_write_cycles_of_the_running_instruction)
{
    run_setup([](asm6502 &a) {
        a.lda_imm(0x1b);
        a.sta_abs(0xd011);
        a.lda_imm(0x00);
        a.sta_abs(0xd015);
    });
    struct store_case {
        const char *name;
        int length, write_cycles, count;
        std::function<void(asm6502 &)> one;
    };
    const store_case cases[] = {
        {"INC abs", 6, 2, 20, [](asm6502 &a) { a.inc_abs(0xc200); }},
        {"STA abs", 4, 1, 30, [](asm6502 &a) { a.sta_abs(0xc200); }},
    };
    for (const store_case &c : cases) {
        auto window = [&c](asm6502 &a) {
            for (int i = 0; i < c.count; i++)
                c.one(a);
        };
        int without = timed(beam_clock_of(101, 20), window);
        std::vector<int> seen;
        for (unsigned start = 20; start < 20 + 2 * static_cast<unsigned>(c.length); start++) {
            uint32_t when = beam_clock_of(98, start);
            uint32_t fetch = when - start + CYCLES + 11; // cycle 11 of line 99
            // The instruction during which the fetch falls ends at end; its
            // writes are its last write_cycles cycles.
            uint32_t first = when + 6;
            uint32_t end = first + c.length * ((fetch - first) / c.length + 1);
            if ((fetch - first) % c.length == 0)
                end -= c.length;
            int spared = (end - fetch >= 1 && end - fetch <= static_cast<uint32_t>(c.write_cycles))
                             ? static_cast<int>(end - fetch)
                             : 0;
            int stolen = timed(when, window) - without;
            EXPECT_EQ(stolen, 43 - spared) << c.name << " starting at cycle " << start;
            seen.push_back(stolen);
        }
        // Every phase of the instruction against the fetch occurred.
        for (int w = 0; w <= c.write_cycles; w++)
            EXPECT_NE(std::find(seen.begin(), seen.end(), 43 - w), seen.end()) << c.name << " " << w;
    }
}

TEST_F(vicii_timing, store_to_d011_makes_or_cancels_a_bad_line_mid_line)
{
    run_setup([](asm6502 &a) {
        a.lda_imm(0x1b);
        a.sta_abs(0xd011);
        a.lda_imm(0x00);
        a.sta_abs(0xd015);
    });
    // The store to $D011 is the window's first instruction after the timer's
    // start; it ends (the chip sees it) 2 + 4 cycles into the window.
    auto store_then_wait = [](uint8_t ctrl, int wait) {
        return [ctrl, wait](asm6502 &a) {
            a.lda_imm(ctrl);
            a.sta_abs(0xd011);
            a.nop(wait);
            a.lda_imm(0x1b);
            a.sta_abs(0xd011);
        };
    };
    // Line 100 becomes bad at cycle 20: 54 - 20 cycles are taken.
    int made = timed(beam_clock_of(100, 20) - 12, store_then_wait(0x1c, 30));
    int kept = timed(beam_clock_of(100, 20) - 12, store_then_wait(0x1b, 30));
    EXPECT_EQ(made - kept, 34);

    // Line 99 stops being bad at cycle 8, before the fetch: nothing is taken
    // (the old scroll is back before cycle 11 of line 100, which the new one
    // would have made bad).
    int cancelled = timed(beam_clock_of(99, 8) - 12, store_then_wait(0x1c, 28));
    int regular = timed(beam_clock_of(99, 8) - 12, store_then_wait(0x1b, 28));
    EXPECT_EQ(regular - cancelled, 43);
}

// ---- sprite DMA ------------------------------------------------------------

TEST_F(vicii_timing, sprite_dma_takes_two_cycles_a_sprite_plus_three_per_group)
{
    struct dma_case {
        uint8_t mask;
        int stolen;
    };
    // A sprite without DMA between two with DMA does not split their group.
    const dma_case cases[] = {
        {0x01, 5}, {0x03, 7}, {0x05, 9}, {0x11, 10}, {0x80, 5}, {0x49, 15}, {0xff, 19},
    };
    for (const dma_case &c : cases) {
        run_setup([&c](asm6502 &a) {
            a.lda_imm(0x0b); // display off: no bad lines to mix in
            a.sta_abs(0xd011);
            a.lda_imm(100);
            for (int n = 0; n < 8; n++)
                a.sta_abs(static_cast<uint16_t>(0xd001 + 2 * n));
            a.lda_imm(c.mask);
            a.sta_abs(0xd015);
        });
        auto window = [](asm6502 &a) { a.nop(30); };
        // Line 105 is inside every sprite (lines 100-120 fetch data).
        int with = timed(beam_clock_of(105, 20), window);
        int without = timed(beam_clock_of(140, 20), window);
        EXPECT_EQ(with - without, c.stolen) << "mask " << int(c.mask);
    }
    run_setup([](asm6502 &a) {
        a.lda_imm(0x00);
        a.sta_abs(0xd015);
    });
}

// ---- raster interrupt ------------------------------------------------------

class vicii_raster_irq : public vicii_timing {
protected:
    static constexpr uint16_t HANDLER = 0xc600;

    // The handler stops the timer first, keeps its count, $D012, $D011 and
    // $D019, counts its calls and acknowledges.
    void install_handler()
    {
        asm6502 h(HANDLER);
        h.lda_imm(0x00);
        h.sta_abs(0xdc0f);
        h.lda_abs(0xdc06);
        h.sta_abs(RESULT);
        h.lda_abs(0xdc07);
        h.sta_abs(RESULT + 1);
        h.lda_abs(0xd012);
        h.sta_abs(RESULT + 2);
        h.lda_abs(0xd011);
        h.sta_abs(RESULT + 3);
        h.lda_abs(0xd019);
        h.sta_abs(RESULT + 4);
        h.inc_abs(RESULT + 5);
        h.lda_abs(0xd01e);
        h.sta_abs(RESULT + 6);
        h.lda_abs(0xd01f);
        h.sta_abs(RESULT + 7);
        h.lda_imm(0xff);
        h.sta_abs(0xd019);
        h.jmp_abs(0xea81);
        ASSERT_TRUE(beam_routine_install(h));
    }

    void setup_compare(unsigned line, const std::function<void(asm6502 &)> &more = nullptr)
    {
        install_handler();
        run_setup([line, &more](asm6502 &a) {
            a.lda_imm(HANDLER & 0xff);
            a.sta_abs(0x0314);
            a.lda_imm(HANDLER >> 8);
            a.sta_abs(0x0315);
            a.lda_imm(static_cast<uint8_t>(line));
            a.sta_abs(0xd012);
            // Display off: no bad line moves the processor's boundaries.
            a.lda_imm(static_cast<uint8_t>(0x0b | (line & 0x100 ? 0x80 : 0)));
            a.sta_abs(0xd011);
            a.lda_imm(0x00);
            a.sta_abs(0xd015);
            a.lda_imm(0x01);
            a.sta_abs(0xd01a);
            a.lda_imm(0xff);
            a.sta_abs(0xd019);
            if (more)
                more(a);
        });
        beam_poke(RESULT + 5, 0);
    }

    // Flags the compare raised while interrupts were off are taken back
    // first; the timed part starts 12 cycles after the body.
    static void ack_prologue(asm6502 &a)
    {
        a.lda_imm(0xff);
        a.sta_abs(0xd019);
        a.lda_abs(0xdc0d);
        a.nop(1);
    }

    // The timer count between a start ending at when + 6 and a stop ending 6
    // cycles later: the CIA's own start offset.
    int calibration()
    {
        return timed(beam_clock_of(200, 0), [](asm6502 &) {});
    }

    // Starts the timer at `when`, opens interrupts and runs NOPs; returns the
    // clock at which the handler's first instruction began.
    uint32_t run_until_handler(uint32_t when, int nops, int cal)
    {
        asm6502 a = beam_routine();
        ack_prologue(a);
        a.lda_imm(0x11);
        a.sta_abs(0xdc0f);
        a.cli();
        a.nop(nops);
        a.sei();
        beam_routine_end(a);
        EXPECT_TRUE(beam_routine_install(a));
        beam_start_at(when - 12);
        beam_run(2 * nops + 400);
        int elapsed = 0xffff - (beam_peek(RESULT) | beam_peek(RESULT + 1) << 8);
        return when + static_cast<uint32_t>(elapsed - cal + 6);
    }
};

// Kernal interrupt entry: 7 cycles for the processor, then 29 for the
// Kernal's pushes and its jump through $0314.
constexpr uint32_t KERNAL_IRQ_ENTRY = 7 + 29;

TEST_F(vicii_raster_irq, compare_fires_at_cycle_0_of_its_line_and_cycle_1_of_line_0)
{
    const unsigned lines[] = {100, 0, 300, 311};
    for (unsigned line : lines) {
        setup_compare(line);
        int cal = calibration();
        beam_poke(RESULT + 5, 0);
        unsigned from = (line + LINES - 3) % LINES;
        uint32_t when = beam_clock_of(from, 10);
        uint32_t compare = when - 10 + 3 * CYCLES + (line == 0 ? 1 : 0);
        uint32_t handler = run_until_handler(when, 200, cal);
        // The processor takes the interrupt at the first boundary 2 cycles
        // after the line was asserted; NOPs end every 2 cycles from when + 8.
        uint32_t first_nop_end = when + 8;
        uint32_t boundary = first_nop_end;
        while (boundary < compare + 2)
            boundary += 2;
        EXPECT_EQ(handler, boundary + KERNAL_IRQ_ENTRY) << "line " << line;
        EXPECT_EQ(handler / CYCLES % LINES, line) << "line " << line;
        EXPECT_EQ(beam_peek(RESULT + 4) & 0x81, 0x81) << "line " << line;
        EXPECT_EQ(beam_peek(RESULT + 5), 1) << "line " << line;
    }
}

TEST_F(vicii_raster_irq, writing_the_current_line_as_compare_raises_at_once)
{
    // $D012 = 100 stored during line 100; then line 100 of the next frame.
    setup_compare(50);
    int cal = calibration();
    {
        asm6502 a = beam_routine();
        ack_prologue(a);
        a.lda_imm(0x11);
        a.sta_abs(0xdc0f);
        a.cli();
        a.lda_imm(100);
        a.sta_abs(0xd012);
        a.nop(20);
        a.sei();
        beam_routine_end(a);
        ASSERT_TRUE(beam_routine_install(a));
    }
    beam_poke(RESULT + 5, 0);
    uint32_t when = beam_clock_of(100, 20);
    beam_start_at(when - 12);
    beam_run(200);
    int elapsed = 0xffff - (beam_peek(RESULT) | beam_peek(RESULT + 1) << 8);
    uint32_t handler = when + static_cast<uint32_t>(elapsed - cal + 6);
    // The store ends at when + 14; the next boundary is 2 cycles on.
    EXPECT_EQ(handler, when + 14 + 2 + KERNAL_IRQ_ENTRY);
    EXPECT_EQ(beam_peek(RESULT + 5), 1);
    // The next compare is line 100 of the next frame (the idle loop keeps
    // interrupts off, so it shows as the flag).
    EXPECT_EQ(vicii_peek_register(0xd019) & 0x01, 0);
    beam_run(CYCLES * LINES);
    EXPECT_EQ(vicii_peek_register(0xd019) & 0x01, 1);

    // Bit 8 through $D011 during line 300: compare 44 becomes 300.
    setup_compare(44);
    {
        asm6502 a = beam_routine();
        ack_prologue(a);
        a.cli();
        a.lda_imm(0x8b);
        a.sta_abs(0xd011);
        a.nop(20);
        a.sei();
        beam_routine_end(a);
        ASSERT_TRUE(beam_routine_install(a));
    }
    beam_poke(RESULT + 5, 0);
    beam_start_at(beam_clock_of(300, 20));
    beam_run(200);
    EXPECT_EQ(beam_peek(RESULT + 5), 1);
    EXPECT_NE(beam_peek(RESULT + 4) & 0x01, 0);
}

// Sprites 0 and 1 on top of each other, and sprite 2 over a text cell
// whose character is all foreground (a reverse space).
TEST_F(vicii_raster_irq, collisions_raise_their_flags_at_the_line_end)
{
    struct collision_case {
        const char *name;
        uint8_t enable, mask;  // $D015, $D01A
        uint8_t flag;          // the $D019 source bit
        uint8_t ss, sb;        // $D01E, $D01F as the handler reads them
    };
    const collision_case cases[] = {
        {"sprite-sprite", 0x03, 0x04, 0x04, 0x03, 0x00},
        {"sprite-background", 0x04, 0x02, 0x02, 0x00, 0x04},
    };
    for (const collision_case &c : cases) {
        for (int i = 0; i < 64; i++)
            beam_poke(static_cast<uint16_t>(0x2000 + i), 0xff);
        for (int col = 0; col < 4; col++)
            beam_poke(static_cast<uint16_t>(0x0400 + 7 * 40 + col), 0xa0);
        setup_compare(400, [&c](asm6502 &a) { // a compare line that never comes
            for (int n = 0; n < 3; n++) {
                a.lda_imm(0x80);
                a.sta_abs(static_cast<uint16_t>(0x07f8 + n)); // data at $2000
                a.lda_imm(n == 2 ? 24 : 150);
                a.sta_abs(static_cast<uint16_t>(0xd000 + 2 * n));
                a.lda_imm(n == 2 ? 104 : 180);
                a.sta_abs(static_cast<uint16_t>(0xd001 + 2 * n));
            }
            a.lda_imm(0x1b); // display on: the text row is drawn
            a.sta_abs(0xd011);
            a.lda_imm(c.enable);
            a.sta_abs(0xd015);
            a.lda_imm(c.mask);
            a.sta_abs(0xd01a);
            a.lda_abs(0xd01e);
            a.lda_abs(0xd01f);
        });
        asm6502 a = beam_routine();
        // The setup frames' collisions are in the latches: a new flag comes
        // only once they have been read empty.
        a.lda_abs(0xd01e);
        a.lda_abs(0xd01f);
        ack_prologue(a);
        a.cli();
        a.nop(120);
        a.sei();
        beam_routine_end(a);
        ASSERT_TRUE(beam_routine_install(a));
        beam_poke(RESULT + 5, 0);
        // The sprites' first lines: 105 (sprite 2), 181 (sprites 0 and 1).
        beam_start_at(beam_clock_of(c.flag == 0x02 ? 104 : 180, 10));
        beam_run(400);
        EXPECT_GE(beam_peek(RESULT + 5), 1) << c.name;
        EXPECT_EQ(beam_peek(RESULT + 4) & (0x80 | c.flag), 0x80 | c.flag) << c.name;
        EXPECT_EQ(beam_peek(RESULT + 6), c.ss) << c.name;
        EXPECT_EQ(beam_peek(RESULT + 7), c.sb) << c.name;
    }
    run_setup([](asm6502 &a) {
        a.lda_imm(0x00);
        a.sta_abs(0xd015);
        a.sta_abs(0xd01a);
    });
}

TEST_F(vicii_timing, light_pen_latches_the_first_edge_of_a_frame)
{
    run_setup([](asm6502 &a) {
        a.lda_imm(0xff);
        a.sta_abs(0xdc01);
        a.lda_imm(0x00);
        a.sta_abs(0xdc03);
    });
    asm6502 a = beam_routine();
    auto edge = [&a]() {
        a.lda_imm(0x10);
        a.sta_abs(0xdc03); // PB4 an output, still high
        a.lda_imm(0xef);
        a.sta_abs(0xdc01); // PB4 low: the pen's edge (store ends at + 12)
        a.lda_imm(0xff);
        a.sta_abs(0xdc01);
        a.lda_imm(0x00);
        a.sta_abs(0xdc03);
    };
    edge();
    a.lda_abs(0xd013);
    a.sta_abs(RESULT);
    a.lda_abs(0xd014);
    a.sta_abs(RESULT + 1);
    a.lda_abs(0xd019);
    a.sta_abs(RESULT + 2);
    a.nop(40);
    edge(); // a second edge, in the same frame
    a.lda_abs(0xd013);
    a.sta_abs(RESULT + 3);
    a.lda_abs(0xd014);
    a.sta_abs(RESULT + 4);
    beam_routine_end(a);
    ASSERT_TRUE(beam_routine_install(a));
    uint32_t when = beam_clock_of(120, 30);
    beam_start_at(when);
    beam_run(400);
    unsigned cycle = (30 + 12) % CYCLES;
    EXPECT_EQ(beam_peek(RESULT), (cycle * 8 - 104) / 2 + 2);
    EXPECT_EQ(beam_peek(RESULT + 1), 120);
    EXPECT_NE(beam_peek(RESULT + 2) & 0x08, 0);
    EXPECT_EQ(beam_peek(RESULT + 3), beam_peek(RESULT));
    EXPECT_EQ(beam_peek(RESULT + 4), beam_peek(RESULT + 1));
}

// ---- register changes inside a line, in the picture -------------------------

class vicii_picture : public vicii_timing {
protected:
    // Line y of the draw buffer, at raster x 0 (the left edge of the 384
    // pixels of a line).
    const uint8_t *line(unsigned y)
    {
        return raster_line_pointer(vicii_get_raster(), y);
    }

    // Runs `stores` with the body starting at (line, cycle), then lets the
    // line be drawn.
    void run_at(unsigned y, unsigned cycle, const std::function<void(asm6502 &)> &stores)
    {
        asm6502 a = beam_routine();
        stores(a);
        beam_routine_end(a);
        ASSERT_TRUE(beam_routine_install(a));
        uint32_t when = beam_clock_of(y, cycle);
        beam_start_at(when);
        beam_run(when - maincpu_clock + 2 * CYCLES);
    }
};

TEST_F(vicii_picture, border_colour_changes_at_the_pixel_of_the_store)
{
    struct split_case {
        unsigned cycle; // the store ends at this cycle of line 30
        int x;          // first pixel in the new colour
    };
    const split_case cases[] = {{14, 8}, {60, 376}, {10, 0}};
    for (const split_case &c : cases) {
        run_setup([](asm6502 &a) {
            a.lda_imm(0x00);
            a.sta_abs(0xd020);
        });
        run_at(30, c.cycle - 6, [](asm6502 &a) {
            a.lda_imm(0x01);
            a.sta_abs(0xd020);
        });
        const uint8_t *l = line(30);
        ASSERT_NE(l, nullptr);
        for (int x = 0; x < 384; x++)
            ASSERT_EQ(l[x], x < c.x ? 0 : 1) << "cycle " << c.cycle << " x " << x;
    }
    run_setup([](asm6502 &a) {
        a.lda_imm(0x0e);
        a.sta_abs(0xd020);
    });
}

TEST_F(vicii_picture, background_colour_changes_at_the_pixel_of_the_store)
{
    run_setup([](asm6502 &a) {
        a.lda_imm(0x1b);
        a.sta_abs(0xd011);
        a.lda_imm(0x06);
        a.sta_abs(0xd021);
    });
    // Line 220 shows an empty text row after boot.
    run_at(220, 30 - 6, [](asm6502 &a) {
        a.lda_imm(0x00);
        a.sta_abs(0xd021);
    });
    const uint8_t *l = line(220);
    ASSERT_NE(l, nullptr);
    for (int x = 32; x < 352; x++)
        ASSERT_EQ(l[x], x < 30 * 8 - 104 ? 6 : 0) << "x " << x;
    run_setup([](asm6502 &a) {
        a.lda_imm(0x06);
        a.sta_abs(0xd021);
    });
}

// 24 rows selected between lines 247 and 251 skips the bottom border's start:
// the lines below stay open (the idle fill shows inside the side borders).
TEST_F(vicii_picture, row_select_trick_opens_the_bottom_border)
{
    run_setup([](asm6502 &a) {
        a.lda_imm(0x1b);
        a.sta_abs(0xd011);
        a.lda_imm(0x00);
        a.sta_abs(0x3fff); // the idle byte: no pixels of its own
    });
    for (int frame = 0; frame < 2; frame++) {
        run_at(249, 10, [](asm6502 &a) {
            a.lda_imm(0x13);
            a.sta_abs(0xd011);
        });
        run_at(20, 10, [](asm6502 &a) {
            a.lda_imm(0x1b);
            a.sta_abs(0xd011);
        });
    }
    run_at(249, 10, [](asm6502 &a) {
        a.lda_imm(0x13);
        a.sta_abs(0xd011);
    });
    beam_run(40 * CYCLES);
    const uint8_t *l = line(270);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l[10], 0x0e);   // the side border is still there
    EXPECT_EQ(l[100], 0x06);  // inside: the background of the idle state
    run_at(20, 10, [](asm6502 &a) {
        a.lda_imm(0x1b);
        a.sta_abs(0xd011);
    });
    beam_run(2 * CYCLES * LINES);
    EXPECT_EQ(line(270)[100], 0x0e); // closed again
}


// The data counter shows in the picture: sprite 0's block holds its own
// offsets (byte m is m), so the first 8 pixels of a line are the counter the
// line's fetch began at. A y-expanded sprite fetches 0, 0, 3, 3, 6, 6, ...;
// clearing its y expansion at cycle 15 of a line whose flip-flop is 0 makes
// the increment the crunch value: 6 becomes 5.
TEST_F(vicii_picture, clearing_y_expansion_at_cycle_15_crunches_the_sprite)
{
    for (int i = 0; i < 64; i++)
        beam_poke(static_cast<uint16_t>(0x2000 + i), static_cast<uint8_t>(i));
    auto first_byte = [this](unsigned y) {
        const uint8_t *l = line(y);
        int v = 0;
        for (int x = 0; x < 8; x++)
            v = v << 1 | (l[108 + x] == 0x01);
        return v;
    };
    for (int crunch = 0; crunch < 2; crunch++) {
        run_setup([](asm6502 &a) {
            a.lda_imm(0x1b);
            a.sta_abs(0xd011);
            a.lda_imm(0x80);
            a.sta_abs(0x07f8);
            a.lda_imm(100);
            a.sta_abs(0xd000);
            a.sta_abs(0xd001);
            a.lda_imm(0x01);
            a.sta_abs(0xd027);
            a.sta_abs(0xd017);
            a.sta_abs(0xd015);
        });
        run_at(105, 15 - 6, [crunch](asm6502 &a) {
            a.lda_imm(crunch ? 0x00 : 0x01);
            a.sta_abs(0xd017);
        });
        beam_run(5 * CYCLES);
        const int expected_normal[] = {0, 0, 3, 3, 6, 6, 9, 9};
        const int expected_crunch[] = {0, 0, 3, 3, 6, 5, 8, 11};
        for (int i = 0; i < 8; i++)
            EXPECT_EQ(first_byte(101 + i), (crunch ? expected_crunch : expected_normal)[i])
                << (crunch ? "crunched" : "normal") << ", line " << 101 + i;
    }
    run_setup([](asm6502 &a) {
        a.lda_imm(0x00);
        a.sta_abs(0xd015);
        a.sta_abs(0xd017);
    });
}


// 38 columns selected at cycle 56 of a line with 40 skips the right border's
// start: that line's right border and the next line's left border stay open.
TEST_F(vicii_picture, column_select_trick_at_cycle_56_opens_the_side_borders)
{
    run_setup([](asm6502 &a) {
        a.lda_imm(0x1b);
        a.sta_abs(0xd011);
        a.lda_imm(0xc8);
        a.sta_abs(0xd016);
    });
    run_at(100, 56 - 6, [](asm6502 &a) {
        a.lda_imm(0xc0);
        a.sta_abs(0xd016);
        a.nop(20);
        a.lda_imm(0xc8);
        a.sta_abs(0xd016);
    });
    const uint8_t *open = line(100), *next = line(101), *closed = line(103);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open[10], 0x0e);   // the left border of the line itself is drawn
    EXPECT_EQ(open[370], 0x06);  // its right border is open: the background shows
    EXPECT_EQ(next[10], 0x06);   // and so is the left border of the line below
    EXPECT_EQ(closed[10], 0x0e);
    EXPECT_EQ(closed[370], 0x0e);
}

} // namespace
