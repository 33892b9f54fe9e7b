// mon_breakpoint.cpp - the checkpoints of every memory space: creating,
// listing, changing and deleting them.

#include "monitor/mon_breakpoint.h"

#include "core/heap_string.h"
#include "monitor/mon_language.h"

namespace {

// Keeps checkpoint records on three linked lists per memory space: break, load and store. A record
// with neither load nor store goes on the break list, while one with both has a node on each of
// the two watch lists. Numbers come from this one counter for all spaces, so a number alone
// identifies a checkpoint, and loops over all checkpoints run from 1 up to the counter. Creating
// and deleting report the changed space through mon_checkpoint_lists_changed. The functions ending
// in _at look at the break lists only.
int mon_next_number = 1;

// The list a new checkpoint joins: after every checkpoint whose start is
// not above the new one's end.
void mon_list_insert(mon_checkpoint_list **list, mon_checkpoint *cp)
{
    // p points at the link to be changed, so the head and the tail need no special case. With
    // starts $1000 and $2000 in the list, a new $1000-$1800 passes the first, stops at the second
    // and lands between them.
    mon_checkpoint_list **p = list;
    while (*p != nullptr && mon_addr_location((*p)->checkpoint->start) <= mon_addr_location(cp->end))
        p = &(*p)->next;
    mon_checkpoint_list *node = static_cast<mon_checkpoint_list *>(heap_alloc(sizeof(mon_checkpoint_list)));
    node->checkpoint = cp;
    node->next = *p;
    *p = node;
}

// Unlinks a checkpoint; one that is not in the list is left alone.
void mon_list_remove(mon_checkpoint_list **list, const mon_checkpoint *cp)
{
    for (mon_checkpoint_list **p = list; *p != nullptr; p = &(*p)->next) {
        if ((*p)->checkpoint == cp) {
            mon_checkpoint_list *node = *p;
            *p = node->next;
            // Only the node is freed here; the record may still be on another list and belongs to
            // mon_checkpoint_release.
            heap_free(node);
            return;
        }
    }
}

mon_checkpoint *mon_list_find(mon_checkpoint_list *list, int number)
{
    for (; list != nullptr; list = list->next)
        if (list->checkpoint->number == number)
            return list->checkpoint;
    return nullptr;
}

bool mon_is_watch(const mon_checkpoint *cp)
{
    return cp->watch_load || cp->watch_store;
}

// The lookup for commands that name a checkpoint: it prints the error itself, so callers just
// return on null.
mon_checkpoint *mon_checkpoint_reported(int number)
{
    mon_checkpoint *cp = mon_checkpoint_find(number);
    if (cp == nullptr)
        mon_printf("#%d not a valid breakpoint\n", number);
    return cp;
}

// The first break-list checkpoint that holds the address.
mon_checkpoint *mon_checkpoint_covering(mon_space_addr address)
{
    mon_addr_default_space(&address);
    int space = mon_addr_space(address);
    // The space is used as an index into the list array, so anything outside this range must be
    // turned away first.
    if (space < MON_MEMSPACE_COMPUTER || space > MON_MEMSPACE_DRIVE9)
        return nullptr;
    for (mon_checkpoint_list *l = mon_break_lists[space]; l != nullptr; l = l->next)
        if (mon_addr_in_range(l->checkpoint->start, l->checkpoint->end, address))
            return l->checkpoint;
    return nullptr;
}

} // namespace

int mon_checkpoint_create(mon_space_addr start, mon_space_addr end, int trace, int load,
                          int store, int temporary, int print)
{
    // Resolved in place before anything else, because the space is read from start and the end may
    // have been omitted.
    mon_range_resolve(&start, &end, 0, 0);
    int space = mon_addr_space(start);
    // Refused before a number is taken or memory allocated, so a failed call leaves no trace.
    if (space < MON_MEMSPACE_COMPUTER || space > MON_MEMSPACE_DRIVE9)
        return -1;
    // Zeroed memory gives the new checkpoint no condition, no command and an ignore count of 0.
    mon_checkpoint *cp = static_cast<mon_checkpoint *>(heap_alloc_zeroed(1, sizeof(mon_checkpoint)));
    cp->number = mon_next_number++;
    cp->start = start;
    cp->end = end;
    cp->trace = trace;
    cp->watch_load = load;
    cp->watch_store = store;
    cp->temporary = temporary;
    cp->enabled = 1;
    // Trace and temporary do not affect the choice of list: a tracepoint without load or store
    // joins the break list.
    if (load || store) {
        if (load)
            mon_list_insert(&mon_load_lists[space], cp);
        if (store)
            mon_list_insert(&mon_store_lists[space], cp);
    } else {
        mon_list_insert(&mon_break_lists[space], cp);
    }
    mon_checkpoint_lists_changed(space);
    // An until point lets the program run on at once, whether or not it is printed.
    if (temporary)
        mon_exit_request = MON_EXIT_RESUME;
    if (print)
        mon_checkpoint_print(cp);
    return cp->number;
}

int mon_checkpoint_add(mon_space_addr start, mon_space_addr end, int trace, int load, int store,
                       int temporary)
{
    return mon_checkpoint_create(start, end, trace, load, store, temporary, 1);
}

mon_checkpoint *mon_checkpoint_find(int number)
{
    // The store list must be searched as well, since a store-only watchpoint is on no other list.
    for (int space = MON_MEMSPACE_COMPUTER; space <= MON_MEMSPACE_DRIVE9; space++) {
        mon_checkpoint *cp = mon_list_find(mon_break_lists[space], number);
        if (cp == nullptr)
            cp = mon_list_find(mon_load_lists[space], number);
        if (cp == nullptr)
            cp = mon_list_find(mon_store_lists[space], number);
        if (cp != nullptr)
            return cp;
    }
    return nullptr;
}

void mon_checkpoint_print(const mon_checkpoint *cp)
{
    // The first match wins, so a tracing watchpoint shows as TRACE and a temporary watchpoint as
    // WATCH. A plain breakpoint 3 over a range prints as "BREAK: 3 A:$1000-$10ff   enabled".
    const char *kind = cp->trace ? "TRACE: " : mon_is_watch(cp) ? "WATCH: " : cp->temporary ? "UNTIL: " : "BREAK: ";
    mon_printf("%s", kind);
    mon_printf("%d A:$%04x", cp->number, mon_addr_location(cp->start));
    if (mon_addr_location(cp->end) != mon_addr_location(cp->start))
        mon_printf("-$%04x", mon_addr_location(cp->end));
    if (cp->watch_load)
        mon_printf(" load");
    if (cp->watch_store)
        mon_printf(" store");
    mon_printf("   %s\n", cp->enabled ? "enabled" : "disabled");
    if (cp->condition != nullptr) {
        mon_printf("\tCondition: ");
        mon_condition_print(cp->condition);
        mon_printf("\n");
    }
    if (cp->command != nullptr)
        mon_printf("\tCommand: %s\n", cp->command);
}

void mon_checkpoint_list_all(void)
{
    int any = 0;
    // Going by number gives creation order across all spaces and prints a load and store
    // watchpoint once, although it is on two lists. Deleted numbers are simply not found.
    for (int number = 1; number < mon_next_number && !mon_break_flag; number++) {
        mon_checkpoint *cp = mon_checkpoint_find(number);
        if (cp != nullptr) {
            mon_checkpoint_print(cp);
            any = 1;
        }
    }
    if (!any)
        mon_printf("No breakpoints are set\n");
}

// Returns the space the checkpoint was in, or 0.
static int mon_checkpoint_release(int number)
{
    mon_checkpoint *cp = mon_checkpoint_find(number);
    if (cp == nullptr)
        return 0;
    int space = mon_addr_space(cp->start);
    // All three lists are tried, and every node must be gone before the record is freed, or a list
    // would keep a dangling pointer.
    mon_list_remove(&mon_break_lists[space], cp);
    mon_list_remove(&mon_load_lists[space], cp);
    mon_list_remove(&mon_store_lists[space], cp);
    mon_condition_free(cp->condition);
    heap_free(cp->command);
    heap_free(cp);
    return space;
}

void mon_checkpoint_delete_quietly(int number)
{
    int space = mon_checkpoint_release(number);
    // Reported only when something was removed, and after the lists have reached their new state.
    if (space != 0)
        mon_checkpoint_lists_changed(space);
}

void mon_checkpoint_delete(int number)
{
    if (number == -1) {
        mon_printf("Deleting all breakpoints\n");
        // The counter is left alone, so later checkpoints carry on with higher numbers.
        for (int n = 1; n < mon_next_number; n++)
            mon_checkpoint_delete_quietly(n);
        return;
    }
    if (mon_checkpoint_reported(number) != nullptr)
        mon_checkpoint_delete_quietly(number);
}

void mon_checkpoint_set_enabled(int state, int number)
{
    mon_checkpoint *cp = mon_checkpoint_reported(number);
    if (cp == nullptr)
        return;
    cp->enabled = state;
    mon_printf("Set breakpoint #%d to state: %s\n", number, state ? "enabled" : "disabled");
}

void mon_checkpoint_set_ignore(int number, int count)
{
    mon_checkpoint *cp = mon_checkpoint_reported(number);
    if (cp == nullptr)
        return;
    // Replaces what was left of an earlier count; the two are not added.
    cp->ignore_count = count;
    mon_printf("Ignoring the next %d crossings of breakpoint #%d\n", count, number);
}

void mon_checkpoint_set_condition(int number, mon_condition *condition)
{
    mon_checkpoint *cp = mon_checkpoint_reported(number);
    if (cp == nullptr) {
        // Ownership passes to this function even when the number is unknown, so the condition is
        // released here and the caller must not use it again.
        mon_condition_free(condition);
        return;
    }
    mon_condition_free(cp->condition);
    cp->condition = condition;
    mon_printf("Setting breakpoint %d condition to: ", number);
    mon_condition_print(condition);
    mon_printf("\n");
}

void mon_checkpoint_set_command(int number, const char *text)
{
    mon_checkpoint *cp = mon_checkpoint_reported(number);
    if (cp == nullptr)
        return;
    heap_free(cp->command);
    // The checkpoint keeps its own copy, which mon_checkpoint_release frees.
    cp->command = string_dup(text);
    mon_printf("Setting breakpoint %d command to: %s\n", number, text);
}

// Call this only after mon_checkpoints_clear. The loops that clear, list and delete everything
// stop at the counter, so checkpoints still alive would be passed over and their numbers given out
// again.
void mon_checkpoint_numbering_reset(void)
{
    mon_next_number = 1;
}

void mon_checkpoints_clear(void)
{
    // The processors may be gone: only the records are released.
    for (int n = 1; n < mon_next_number; n++)
        mon_checkpoint_release(n);
}

int mon_checkpoint_state_at(mon_space_addr address)
{
    mon_checkpoint *cp = mon_checkpoint_covering(address);
    // The first covering checkpoint decides: if it is disabled the answer is 1, even when a later
    // one over the same address is enabled.
    return cp == nullptr ? 0 : cp->enabled ? 2 : 1;
}

// An address inside an existing range enables that whole range instead of adding a second
// checkpoint; otherwise a lasting breakpoint is made without printing.
void mon_checkpoint_set_at(mon_space_addr address)
{
    mon_checkpoint *cp = mon_checkpoint_covering(address);
    if (cp != nullptr)
        cp->enabled = 1;
    else
        mon_checkpoint_create(address, MON_ADDR_NONE, 0, 0, 0, 0, 0);
}

void mon_checkpoint_unset_at(mon_space_addr address)
{
    mon_checkpoint *cp = mon_checkpoint_covering(address);
    // Removes the whole checkpoint: unsetting $1050 inside $1000-$10ff clears the full range.
    if (cp != nullptr)
        mon_checkpoint_delete_quietly(cp->number);
}

void mon_checkpoint_enable_at(mon_space_addr address)
{
    mon_checkpoint *cp = mon_checkpoint_covering(address);
    if (cp != nullptr)
        cp->enabled = 1;
}

void mon_checkpoint_disable_at(mon_space_addr address)
{
    mon_checkpoint *cp = mon_checkpoint_covering(address);
    // The record stays on its list with its number, condition and command, ready to be enabled
    // again.
    if (cp != nullptr)
        cp->enabled = 0;
}
