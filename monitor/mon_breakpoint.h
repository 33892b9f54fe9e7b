// mon_breakpoint.h - breakpoints, tracepoints, watchpoints and until
// points: creating, listing, changing and deleting them, and the
// conditions that guard them. The hit test is in mon_hooks.
#pragma once

#include "monitor/mon.h"

struct mon_condition;

// Creates a checkpoint over start..end (end may be omitted); prints it
// when print is set; returns its number.
int mon_checkpoint_create(mon_space_addr start, mon_space_addr end, int trace, int load,
                          int store, int temporary, int print);
int mon_checkpoint_add(mon_space_addr start, mon_space_addr end, int trace, int load,
                       int store, int temporary);
// number -1 deletes all.
void mon_checkpoint_delete(int number);
mon_checkpoint *mon_checkpoint_find(int number);
void mon_checkpoint_print(const mon_checkpoint *cp);
void mon_checkpoint_list_all(void);
void mon_checkpoint_set_enabled(int state, int number);
void mon_checkpoint_set_ignore(int number, int count);
// The condition belongs to the checkpoint from here on.
void mon_checkpoint_set_condition(int number, mon_condition *condition);
void mon_checkpoint_set_command(int number, const char *text);
void mon_checkpoint_numbering_reset(void);
// Deletes one without a word (a temporary point after its hit).
void mon_checkpoint_delete_quietly(int number);
// Deletes every checkpoint without a word (set-up and tests).
void mon_checkpoints_clear(void);

// The break list's first checkpoint holding an address: 0 none, 1
// disabled, 2 enabled; and the view's actions on it.
int mon_checkpoint_state_at(mon_space_addr address);
void mon_checkpoint_set_at(mon_space_addr address);
void mon_checkpoint_unset_at(mon_space_addr address);
void mon_checkpoint_enable_at(mon_space_addr address);
void mon_checkpoint_disable_at(mon_space_addr address);
