// mon_memory.h - showing memory as numbers, text and bitmaps; comparing,
// filling, searching and moving it.
#pragma once

#include "monitor/mon.h"

// Display types: text, or a radix (hex, decimal, octal, binary).
constexpr int MON_DISPLAY_TEXT = 0;

void mon_memory_display(int type, mon_space_addr start, mon_space_addr end);
void mon_memory_display_bitmap(mon_space_addr start, mon_space_addr end, int width, int rows);
void mon_memory_compare(mon_space_addr start, mon_space_addr end, mon_space_addr destination);
// Fill and hunt use the data list of the command and empty it.
void mon_memory_fill(mon_space_addr start, mon_space_addr end);
void mon_memory_hunt(mon_space_addr start, mon_space_addr end);
void mon_memory_move(mon_space_addr start, mon_space_addr end, mon_space_addr destination);
