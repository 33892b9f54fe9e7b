// mon_file.h - memory to and from files on the host (device 0) or the
// virtual drives of units 8-11, and sectors and DOS commands of unit 8.
#pragma once

#include "monitor/mon.h"

void mon_file_load(const char *file_name, int device, mon_space_addr address, int raw);
void mon_file_save(const char *file_name, int device, mon_space_addr start, mon_space_addr end,
                   int raw);
void mon_file_verify(const char *file_name, int device, mon_space_addr address);
void mon_disk_block(int write, int track, int sector, mon_space_addr address);
void mon_disk_command(const char *text);
