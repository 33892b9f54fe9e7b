// mon_hooks.cpp - the monitor's processor hooks, until the monitor exists.

#include "monitor/mon_hooks.h"

#include "core/heap_string.h"

int mon_calling_memspace = MON_MEMSPACE_COMPUTER;
uint32_t mon_hook_flags[MON_MEMSPACE_COUNT];
mon_checkpoint_list *mon_break_lists[MON_MEMSPACE_COUNT];

// Set by the monitor's register commands, once it has them.
static int mon_registers_changed[MON_MEMSPACE_COUNT];

int mon_checkpoint_list_hit(int memspace, uint32_t address, mon_checkpoint_list *list)
{
    return 0;
}

void mon_enter(void)
{
}

int mon_take_registers_changed(int memspace)
{
    if (memspace < 0 || memspace >= MON_MEMSPACE_COUNT)
        return 0;
    int changed = mon_registers_changed[memspace];
    mon_registers_changed[memspace] = 0;
    return changed;
}

void mon_hook_step(uint32_t address)
{
}

void mon_hook_watch(uint32_t address)
{
}

void mon_step_note_interrupt(void)
{
}

void mon_watch_note_load(uint16_t address, int memspace)
{
}

void mon_watch_note_store(uint16_t address, int memspace)
{
}

mon_io_area *mon_io_area_append(mon_io_area *list, const char *name, uint16_t start,
                                uint16_t end)
{
    mon_io_area *area = static_cast<mon_io_area *>(heap_alloc(sizeof(mon_io_area)));
    area->name = string_dup(name);
    area->start = start;
    area->end = end;
    area->next = nullptr;
    if (list == nullptr)
        return area;
    mon_io_area *last = list;
    while (last->next != nullptr)
        last = last->next;
    last->next = area;
    return list;
}

void mon_io_area_list_free(mon_io_area *list)
{
    while (list != nullptr) {
        mon_io_area *next = list->next;
        heap_free(list->name);
        heap_free(list);
        list = next;
    }
}
