// mon_label.h - names for addresses, one table per memory space. ".PC" is
// reserved: it always means the space's program counter.
#pragma once

#include <cstdint>

#include "monitor/mon.h"

// The name is copied.
void mon_label_add(mon_space_addr address, const char *name);
void mon_label_remove(int memspace, const char *name);
// The newest label at the address, or null.
const char *mon_label_at(int memspace, uint16_t address);
// The address of a name, or -1.
int mon_label_value(int memspace, const char *name);
void mon_labels_show(int memspace);
void mon_labels_save(int memspace, const char *file_name);
// Empties every table (set-up and tests).
void mon_labels_clear(void);
