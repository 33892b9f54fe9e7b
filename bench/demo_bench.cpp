// demo_bench - the whole machine running two small demo-style programs of
// its own, as fast as it runs, every frame drawn, no sound:
// - "sprites": eight multicolour sprites (four X-expanded, four normal,
//   overlapping one another and the text) move over a text screen whose
//   every character changes each frame;
// - "scroll": the text screen only scrolls, one character each frame.
// Prints each as a multiple of a real PAL C64's speed. The programs are
// assembled here with the tests' small assembler and started from the
// BASIC prompt. Needs the ROMs: the test data's original set, or a folder
// given as argument.
// Usage: demo_bench [emulated seconds] [ROM folder] [sprites|scroll]

#include <cstring>

#include "bench/bench_machine.h"
#include "core/speed.h"
#include "machine/c64mem.h"
#include "tests/support/asm6502.h"
#include "tests/support/sprite_program.h"

namespace {

constexpr uint16_t PROGRAM = 0xc000;
constexpr uint16_t SCREEN = 0x0400;
constexpr int BOOT_SECONDS = 3;

// Interrupts off (the Kernal's cursor blink would not disturb, but the
// programs own the machine), then the frame loop's head: waits for line
// 255 and then for it to pass, so the body runs once per frame.
void demo_prologue(asm6502 &a)
{
    a.sei();
    a.lda_imm(0x7f);
    a.sta_abs(0xdc0d);
    a.sta_abs(0xdd0d);
}


asm6502 demo_sprites_program(void)
{
    asm6502 a(PROGRAM);
    demo_prologue(a);
    // Sprite data: a multicolour pattern using all three colours.
    sprite_program_shapes(a, true);
    sprite_program_layout(a);
    a.lda_imm(0x0a);
    a.sta_abs(0xd025);
    a.lda_imm(0x0e);
    a.sta_abs(0xd026);
    a.lda_imm(0xf0);
    a.sta_abs(0xd01b);   // the upper four behind the text
    a.label("frame");
    sprite_program_wait_frame(a);
    // Every character of the screen changes.
    a.ldx_imm(0);
    a.label("chars");
    a.op16(0xfe, SCREEN);   // INC abs,X
    a.op16(0xfe, SCREEN + 0x100);   // INC abs,X
    a.op16(0xfe, SCREEN + 0x200);   // INC abs,X
    a.op16(0xfe, SCREEN + 0x2e8);   // INC abs,X
    a.inx();
    a.bne("chars");
    // The sprites move right, one pixel a frame each.
    for (int n = 0; n < 8; n++)
        a.inc_abs(static_cast<uint16_t>(0xd000 + 2 * n));
    a.jmp("frame");
    return a;
}

asm6502 demo_scroll_program(void)
{
    asm6502 a(PROGRAM);
    demo_prologue(a);
    a.label("frame");
    sprite_program_wait_frame(a);
    // Every character moves one place to the left (and the first of each
    // line to the end of the line before).
    a.ldx_imm(0);
    a.label("move");
    a.lda_absx(SCREEN + 1);
    a.sta_absx(SCREEN);
    a.lda_absx(SCREEN + 0x101);
    a.sta_absx(SCREEN + 0x100);
    a.lda_absx(SCREEN + 0x201);
    a.sta_absx(SCREEN + 0x200);
    a.lda_absx(SCREEN + 0x2e9);
    a.sta_absx(SCREEN + 0x2e8);
    a.inx();
    a.bne("move");
    a.jmp("frame");
    return a;
}

bool demo_install(asm6502 a)
{
    if (!a.finish())
        return false;
    for (size_t i = 0; i < a.code.size(); i++)
        mem_main_ram[a.origin + i] = a.code[i];
    maincpu_registers.pc = a.origin;
    return true;
}

// Fills the screen with a text that shows as something on every line.
void demo_fill_screen(void)
{
    for (int i = 0; i < 1000; i++)
        mem_main_ram[SCREEN + i] = static_cast<uint8_t>(0x01 + i % 26);
}

bool demo_run(const char *name, asm6502 program, int seconds)
{
    demo_fill_screen();
    if (!demo_install(std::move(program))) {
        fprintf(stderr, "demo_bench: the %s program did not assemble\n", name);
        return false;
    }
    std::string what = std::string("demo ") + name;
    bench_print_speed(what.c_str(), seconds, bench_run_seconds(seconds));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = argc > 1 ? atof(argv[1]) : 30;
    if (seconds < 1)
        seconds = 30;
    const char *only = argc > 3 ? argv[3] : nullptr;
    if (!bench_machine_start("demo_bench", bench_rom_folder(argc, argv), {}))
        return 1;
    speed_set_warp(1);
    for (int s = 0; s < BOOT_SECONDS; s++)
        bench_run_one_second();

    int whole = static_cast<int>(seconds);
    if (only == nullptr || strcmp(only, "sprites") == 0)
        if (!demo_run("sprites", demo_sprites_program(), whole))
            return 1;
    if (only == nullptr || strcmp(only, "scroll") == 0)
        if (!demo_run("scroll", demo_scroll_program(), whole))
            return 1;
    printf("(every frame drawn by the VIC-II; no sound)\n");
    return 0;
}
