// main_cpu.h - the main processor on its own, for tests that run it with no
// more of the machine than its memory: its interrupt state and scheduler,
// and the CIAs' records, which a reset reaches.
#pragma once

#include <cstdint>
#include <cstring>

#include "machine/c64.h"
#include "machine/c64cia.h"
#include "machine/c64mem.h"
#include "machine/maincpu.h"

inline void main_cpu_start(void)
{
    maincpu_interrupts_create();
    maincpu_interrupts_init();
    maincpu_create_scheduler();
    // A reset resets the machine's chips: the CIAs need their records.
    machine_prepare_chip_contexts();
    cia1_init();
    cia2_init();
}

// RAM filled with the byte and seen whole: every bank line of the port
// driven low.
inline void main_cpu_all_ram(uint8_t fill)
{
    memset(mem_main_ram, fill, sizeof mem_main_ram);
    mem_build_tables();
    mem_cpu_write(0x00, 0x2f);
    mem_cpu_write(0x01, 0x30);
}

// Through the owner, which clears the process-wide pointers: the emulator's
// exit routine (left by a start-up test earlier in this process) frees them
// once more.
inline void main_cpu_stop(void)
{
    maincpu_delete_scheduler();
    maincpu_interrupts_free();
}
