// The line cache draws the picture the VIC-II draws without it. A program
// that changes a little of everything a cached line depends on, frame by
// frame (characters, sprite positions across both borders, expansion,
// colours, priority, data and Y; scroll, window size, mode, border and
// background), runs twice from the same power-up, with the cache and
// without; at every stop the displayed part of every line and the
// collisions the program read must be the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/resources.h"
#include "machine/c64mem.h"
#include "support/beam_program.h"
#include "support/sprite_program.h"
#include "support/testdata.h"
#include "video/raster.h"
#include "video/vicii.h"

namespace {

constexpr uint8_t FRAME = 0xfb;                 // zero-page frame counter
constexpr uint16_t COLLISIONS = BEAM_RESULTS;   // $D01E, $D01F of the last frame

struct stop_view {
    std::vector<uint64_t> lines;   // a hash of each displayed line
    uint8_t collisions[2];
};

void lsr_a(asm6502 &a, int times)
{
    for (int i = 0; i < times; i++)
        a.op(0x4a);
}

void sprites_setup(asm6502 &a)
{
    sprite_program_shapes(a, true);
    for (int n = 0; n < 8; n++) {
        a.lda_imm(static_cast<uint8_t>(8 + 31 * n));
        a.sta_abs(static_cast<uint16_t>(0xd000 + 2 * n));
        a.lda_imm(static_cast<uint8_t>(40 + 12 * n));
        a.sta_abs(static_cast<uint16_t>(0xd001 + 2 * n));
    }
    a.lda_imm(0xff);
    a.sta_abs(0xd015);
    a.lda_imm(0x0a);
    a.sta_abs(0xd025);
    a.lda_imm(0x0e);
    a.sta_abs(0xd026);
}

// Sprite n moves right by n + 1 pixels a frame, over the 9-bit X (so it
// crosses both borders and the off-screen part), and sprite 1 down and 3
// up one line every second frame; every other 16 frames they stand still,
// so that a change of colour, expansion or data alone reaches the cache.
// They stay above line 160: the lines below change only with the screen's
// own keys.
void sprites_move(asm6502 &a)
{
    a.lda_abs(FRAME);
    a.op8(0x29, 0x10); // AND #$10
    a.beq("move");
    a.jmp("no_y");
    a.label("move");
    for (int n = 0; n < 8; n++) {
        std::string skip = "msb" + std::to_string(n);
        uint16_t x = static_cast<uint16_t>(0xd000 + 2 * n);
        a.lda_abs(x);
        a.op(0x18); // CLC
        a.op8(0x69, static_cast<uint8_t>(n + 1)); // ADC #
        a.sta_abs(x);
        a.bcc(skip);
        a.lda_abs(0xd010);
        a.op8(0x49, static_cast<uint8_t>(1u << n)); // EOR #
        a.sta_abs(0xd010);
        a.label(skip);
    }
    a.lda_abs(FRAME);
    a.op8(0x29, 0x01); // AND #1
    a.bne("no_y");
    a.inc_abs(0xd003);
    a.op16(0xce, 0xd007); // DEC abs
    a.label("no_y");
}

// Register values made of bits of the frame counter plus an offset, so
// that each changes at its own rate and phase: on some frame each key of a
// cached line (scroll, window, mode, border, background, a line that
// was border) and each field of
// a sprite's cached record changes alone, and the cache sees hits between
// the changes.
struct frame_bits {
    uint8_t add;
    int shift;
    uint8_t mask;
};
struct from_frame {
    uint16_t reg;
    uint8_t bits; // always set
    frame_bits parts[2];
};
// Frame f changes a part when f + add crosses a multiple of 2 to the power
// of (shift + its mask's lowest bit).
const from_frame frame_registers[] = {
    {0xd016, 0x00, {{0, 5, 0x07}, {9, 2, 0x08}}},  // x scroll at 0, 38/40 columns at 23 (mod 32)
    {0xd011, 0x10, {{17, 5, 0x07}, {14, 0, 0x08}}}, // y scroll at 15 (mod 32), 24 rows at 2-9 (mod 16)
    {0xd01d, 0x00, {{2, 2, 0xff}, {0, 0, 0}}},     // X expansion at 2 (mod 4)
    {0xd01c, 0x00, {{1, 3, 0xff}, {0, 0, 0}}},     // multicolour sprites at 7 (mod 8)
    {0xd01b, 0x00, {{5, 4, 0xff}, {0, 0, 0}}},     // behind the foreground at 11 (mod 16)
    {0xd020, 0x00, {{7, 3, 0x0f}, {0, 0, 0}}},     // border at 1 (mod 8)
    {0xd021, 0x00, {{11, 4, 0x0f}, {0, 0, 0}}},    // background at 5 (mod 16)
    {0xd02e, 0x00, {{4, 3, 0x0f}, {0, 0, 0}}},     // sprite 7's colour at 4 (mod 8)
    {0xd025, 0x00, {{13, 5, 0x0f}, {0, 0, 0}}},    // sprite multicolour 1 at 19 (mod 32)
};
constexpr uint8_t SCRATCH = 0xfc;

void registers_from_frame(asm6502 &a)
{
    for (const from_frame &r : frame_registers) {
        a.lda_imm(r.bits);
        a.op8(0x85, SCRATCH); // STA zp
        for (const frame_bits &p : r.parts) {
            if (!p.mask)
                continue;
            a.lda_abs(FRAME);
            a.op(0x18);         // CLC
            a.op8(0x69, p.add); // ADC #
            lsr_a(a, p.shift);
            a.op8(0x29, p.mask); // AND #
            a.op8(0x05, SCRATCH); // ORA zp
            a.op8(0x85, SCRATCH); // STA zp
        }
        a.sta_abs(r.reg);
    }
    // 16 frames in 64, from 44: extended colour mode (a mode the cache
    // keys on besides the text modes); the multicolour bit of $D016 from
    // 61 to 124 (mod 128).
    a.lda_abs(FRAME);
    a.op(0x18);         // CLC
    a.op8(0x69, 4);     // ADC #4
    a.op8(0x29, 0x30);  // AND #$30
    a.op8(0xc9, 0x30);  // CMP #$30
    a.bne("no_ecm");
    a.lda_abs(0xd011);
    a.op8(0x09, 0x40); // ORA #$40
    a.sta_abs(0xd011);
    a.label("no_ecm");
    a.lda_abs(FRAME);
    a.op(0x18);         // CLC
    a.op8(0x69, 3);     // ADC #3
    a.op8(0x29, 0x40);  // AND #$40
    a.beq("no_mcm");
    a.lda_abs(0xd016);
    a.op8(0x09, 0x10); // ORA #$10
    a.sta_abs(0xd016);
    a.label("no_mcm");
}

void frame_changes(asm6502 &a)
{
    a.inc_abs(FRAME);
    // A few characters and colours, at places that move with the frame.
    a.ldx_abs(FRAME);
    a.op16(0xfe, 0x0400); // INC abs,X
    a.op16(0xfe, 0x0537);
    a.op16(0xfe, 0x0691);
    a.op16(0xfe, 0xd900);
    // One byte of the sprites' data.
    a.lda_abs(FRAME);
    a.op8(0x29, 0x3f); // AND #$3F
    a.op(0xaa);        // TAX
    a.op16(0xfe, SPRITE_PROGRAM_DATA); // INC abs,X
    sprites_move(a);
    registers_from_frame(a);
    // The collisions of the frame just drawn (reading clears them).
    a.lda_abs(0xd01e);
    a.sta_abs(COLLISIONS);
    a.lda_abs(0xd01f);
    a.sta_abs(COLLISIONS + 1);
}

uint64_t line_hash(const uint8_t *p, unsigned width)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned x = 0; x < width; x++)
        h = (h ^ p[x]) * 1099511628211ull;
    return h;
}

stop_view look(void)
{
    stop_view v;
    raster_state *raster = vicii_get_raster();
    const raster_geometry *g = raster->geometry;
    for (unsigned y = g->first_displayed_line; y <= g->last_displayed_line; y++) {
        const uint8_t *p = raster_line_pointer(raster, y);
        v.lines.push_back(p ? line_hash(p, g->screen_width) : 0);
    }
    v.collisions[0] = beam_peek(COLLISIONS);
    v.collisions[1] = beam_peek(COLLISIONS + 1);
    return v;
}

std::vector<stop_view> run_with_cache(int cache)
{
    std::vector<stop_view> views;
    EXPECT_TRUE(beam_machine_ready());
    EXPECT_EQ(resource_set("VICIIVideoCache", cache), 0);
    asm6502 a = beam_routine();
    a.sei();
    // A power cycle keeps the collision latches: both runs start cleared.
    a.lda_abs(0xd01e);
    a.lda_abs(0xd01f);
    a.lda_imm(0);
    a.sta_abs(FRAME);
    sprites_setup(a);
    a.label("frame");
    // On 2 frames in 4 the background changes for a part of line 204, a
    // line that the other frames draw from the cache.
    a.label("wait_split");
    a.lda_abs(0xd012);
    a.cmp_imm(204);
    a.bne("wait_split");
    a.lda_abs(FRAME);
    a.op8(0x29, 0x02); // AND #2
    a.beq("no_split");
    a.lda_abs(0xd021);
    a.op8(0x85, SCRATCH); // STA zp
    a.op8(0x49, 0x07);    // EOR #7
    a.sta_abs(0xd021);
    a.nop(8);
    a.op8(0xa5, SCRATCH); // LDA zp
    a.sta_abs(0xd021);
    a.label("no_split");
    // Line 251, below the graphics: what the program stores lands on
    // border lines that are still displayed, so those are drawn with
    // in-line changes.
    a.label("wait");
    a.lda_abs(0xd012);
    a.cmp_imm(0xfb);
    a.bne("wait");
    a.label("wait_off");
    a.lda_abs(0xd012);
    a.cmp_imm(0xfb);
    a.beq("wait_off");
    frame_changes(a);
    a.jmp("frame");
    EXPECT_TRUE(beam_routine_install(a));
    beam_start_at(beam_clock_of(0, 5));
    // Stops at many places of the frame, over more than 256 frames (every
    // bit of the counter has changed).
    for (int i = 0; i < 300; i++) {
        beam_run(19656 + 311 * (i % 5));
        views.push_back(look());
    }
    EXPECT_EQ(resource_set("VICIIVideoCache", 1), 0);
    return views;
}

class raster_cache_picture : public ::testing::Test {
protected:
    void SetUp() override { QARN_REQUIRE_TESTDATA(roms, "roms/C64"); }
};

TEST_F(raster_cache_picture, the_cached_picture_and_collisions_are_those_drawn_without_the_cache)
{
    std::vector<stop_view> uncached = run_with_cache(0);
    std::vector<stop_view> cached = run_with_cache(1);
    ASSERT_EQ(uncached.size(), cached.size());
    raster_state *raster = vicii_get_raster();
    for (size_t i = 0; i < cached.size(); i++) {
        SCOPED_TRACE(i);
        ASSERT_EQ(uncached[i].lines.size(), cached[i].lines.size());
        for (size_t y = 0; y < cached[i].lines.size(); y++)
            ASSERT_EQ(uncached[i].lines[y], cached[i].lines[y])
                << "line " << y + raster->geometry->first_displayed_line;
        EXPECT_EQ(uncached[i].collisions[0], cached[i].collisions[0]);
        EXPECT_EQ(uncached[i].collisions[1], cached[i].collisions[1]);
    }
    // The program got somewhere: the picture changed and sprites collided.
    EXPECT_NE(cached.front().lines, cached.back().lines);
    bool collided = false;
    for (const stop_view &v : cached)
        collided = collided || v.collisions[0] || v.collisions[1];
    EXPECT_TRUE(collided);
}

} // namespace
