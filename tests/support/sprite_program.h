// sprite_program.h - pieces of the small sprite programs that the benchmarks
// and the whole-machine picture tests assemble: eight sprites of one
// multicolour pattern in bank 0, and the frame wait of a demo's main loop.
#pragma once

#include <cstdint>

#include "asm6502.h"

constexpr uint16_t SPRITE_PROGRAM_POINTERS = 0x07f8;
constexpr uint16_t SPRITE_PROGRAM_DATA = 0x2000;   // pointer 0x80 in bank 0

// Fills the sprite block with a pattern using all three multicolour pens
// and points all eight sprites at it; with `colours`, sprite n gets colour
// n + 1. Uses A and X and the labels "fill" and "pointers".
inline void sprite_program_shapes(asm6502 &a, bool colours)
{
    a.ldx_imm(63);
    a.label("fill");
    a.lda_imm(0x1b);
    a.sta_absx(SPRITE_PROGRAM_DATA - 1);
    a.dex();
    a.bne("fill");
    a.ldx_imm(8);
    a.label("pointers");
    a.lda_imm(0x80);
    a.sta_absx(SPRITE_PROGRAM_POINTERS - 1);
    if (colours) {
        a.op(0x8a);   // TXA
        a.sta_absx(0xd027 - 1);
    }
    a.dex();
    a.bne("pointers");
}

// The demo's layout: sprite n at X 40 + 28n, Y 70 + 18n, all eight on and
// multicolour, every other one X-expanded. Uses A.
inline void sprite_program_layout(asm6502 &a)
{
    for (int n = 0; n < 8; n++) {
        a.lda_imm(static_cast<uint8_t>(40 + 28 * n));
        a.sta_abs(static_cast<uint16_t>(0xd000 + 2 * n));
        a.lda_imm(static_cast<uint8_t>(70 + 18 * n));
        a.sta_abs(static_cast<uint16_t>(0xd001 + 2 * n));
    }
    a.lda_imm(0xff);
    a.sta_abs(0xd015);
    a.sta_abs(0xd01c);
    a.lda_imm(0x55);
    a.sta_abs(0xd01d);
}

// Waits for line 255 and then for it to pass, so that the code after it
// runs once per frame. Uses A and the labels "wait" and "wait_off".
inline void sprite_program_wait_frame(asm6502 &a)
{
    a.label("wait");
    a.lda_abs(0xd012);
    a.cmp_imm(0xff);
    a.bne("wait");
    a.label("wait_off");
    a.lda_abs(0xd012);
    a.cmp_imm(0xff);
    a.beq("wait_off");
}
