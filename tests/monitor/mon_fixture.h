// mon_fixture.h - the machine the monitor tests stand on: the main processor
// alone over RAM of NOPs, at $1000 with its stack at $FF and its clock at
// 100, and the monitor on the computer's interface (filled in for the test,
// with the test's line and cycle), talking through the test's frame and
// parser.
#pragma once

#include "monitor/mon.h"
#include "support/main_cpu.h"

inline void mon_fixture_start(mon_cpu_interface *computer, void (*line_cycle)(unsigned *, unsigned *),
                              const mon_frame_ops *frame, const mon_parser_ops *parser)
{
    main_cpu_start();
    main_cpu_all_ram(0xea); // NOPs
    maincpu_registers = cpu6510_registers{};
    maincpu_registers.sp = 0xff;
    maincpu_registers.pc = 0x1000;
    maincpu_clock = 100;
    mon_cpu_interface *saved = maincpu_monitor_interface;
    maincpu_monitor_interface = computer;
    maincpu_monitor_interface_fill();
    maincpu_monitor_interface = saved;
    computer->line_cycle = line_cycle;
    mon_setup(computer, nullptr, nullptr, nullptr);
    mon_set_frame_ops(frame);
    mon_set_parser_ops(parser);
}

// After the monitor's own hooks are gone.
inline void mon_fixture_stop(void)
{
    mem_watch_switch(0);
    main_cpu_stop();
}
