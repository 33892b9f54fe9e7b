// mon_actions.h - the monitor's small commands: banks, goto, io, the CPU
// kind, the text screen, number conversion, radix and device, the working
// directory, the key buffer, registers and snapshots.
#pragma once

#include "monitor/mon.h"

void mon_bank_command(int memspace, const char *name);
void mon_jump(mon_space_addr address);
void mon_io_show(void);
void mon_cpu_select(const char *type);
void mon_screen_show(void);
void mon_print_number(int value);
// Digits of value, most significant first, with a blank after bit 8.
void mon_print_bits(int value, int digits, char one, char zero);
void mon_change_dir(const char *path);
void mon_keybuf_command(const char *text);
void mon_radix_show(void);
void mon_device_select(int memspace);
void mon_registers_print(int memspace);
void mon_snapshot_dump(const char *file_name);
void mon_snapshot_undump(const char *file_name);
