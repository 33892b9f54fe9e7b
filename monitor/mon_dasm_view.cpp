// mon_dasm_view.cpp - the disassembly window's state: line production,
// following the program counter, scrolling, and the breakpoints of a
// clicked line; the register window's list.

#include "monitor/mon_dasm_view.h"

#include <cstring>
#include <vector>

#include "core/heap_string.h"
#include "monitor/mon_breakpoint.h"
#include "monitor/mon_disasm.h"

namespace {

uint16_t mon_dasm_view_current_pc(const mon_dasm_view *view)
{
    return static_cast<uint16_t>(mon_register_get(view->memspace, MON_REG_PC));
}

// The length of the line at address (0 for a label line), with the label
// state carried as line production carries it.
int mon_dasm_step(const mon_dasm_view *view, uint16_t address, int *label_state)
{
    int length = 0;
    // The text is built only to learn the length and to move label_state on, then thrown away.
    char *text = mon_disasm_line_text(view->memspace, address, 1, &length, label_state);
    heap_free(text);
    return length;
}

} // namespace

mon_dasm_view *mon_dasm_view_new(void)
{
    mon_dasm_view *view = static_cast<mon_dasm_view *>(heap_alloc_zeroed(1, sizeof(mon_dasm_view)));
    // The space has to be set first, because reading the program counter below depends on it.
    view->memspace = MON_MEMSPACE_COMPUTER;
    view->pc = mon_dasm_view_current_pc(view);
    view->start = view->pc;
    // With no line selected the breakpoint actions do nothing until mon_dasm_view_menu_state picks
    // one. The page size is still 0 too, so page scrolling has no effect before lines are
    // produced.
    view->selected = MON_ADDR_NONE;
    return view;
}

void mon_dasm_view_free(mon_dasm_view *view)
{
    heap_free(view);
}

mon_dasm_line *mon_dasm_view_lines(mon_dasm_view *view, int count, int page)
{
    view->page = page;
    mon_dasm_line *first = nullptr, **tail = &first;
    uint16_t address = view->start;
    // A copy, so producing lines does not alter the view's own state and the same start gives the
    // same lines again.
    int label_state = view->label_state;
    for (int i = 0; i < count; i++) {
        mon_dasm_line *line = static_cast<mon_dasm_line *>(heap_alloc_zeroed(1, sizeof(mon_dasm_line)));
        line->text = mon_disasm_line_text(view->memspace, address, 1, &line->length, &label_state);
        // A label line has length 0 and shares its address with the instruction after it, so both
        // get the mark.
        if (address == view->pc)
            line->flags |= MON_DASM_LINE_PC;
        // 0 means no checkpoint, 2 an enabled one; other positive values get the checkpoint mark
        // alone.
        int state = mon_checkpoint_state_at(mon_addr_make(view->memspace, address));
        if (state > 0)
            line->flags |= MON_DASM_LINE_CHECKPOINT;
        if (state == 2)
            line->flags |= MON_DASM_LINE_ENABLED;
        // Ends up as the address where the last line begins, not the byte after it;
        // mon_dasm_view_follow_pc counts it as visible.
        view->end = address;
        address = static_cast<uint16_t>(address + line->length);
        *tail = line;
        tail = &line->next;
    }
    return first;
}

void mon_dasm_lines_free(mon_dasm_line *lines)
{
    while (lines != nullptr) {
        mon_dasm_line *next = lines->next;
        heap_free(lines->text);
        heap_free(lines);
        lines = next;
    }
}

// Moves the start only when the program counter has left the shown range. With lines from $C000 to
// $C020, $C010 keeps the view still, while $C021 becomes the new start.
uint16_t mon_dasm_view_follow_pc(mon_dasm_view *view)
{
    view->pc = mon_dasm_view_current_pc(view);
    if (view->pc < view->start || view->pc > view->end) {
        view->start = view->pc;
        view->end = 0;
    }
    return view->pc;
}

int mon_dasm_view_jump_pc(mon_dasm_view *view)
{
    mon_dasm_view_follow_pc(view);
    return 0;
}

// Near address 0 the walk back has no room: the view stays where it is.
uint16_t mon_dasm_view_scroll(mon_dasm_view *view, int kind)
{
    int p = view->page;
    switch (kind) {
    case MON_DASM_LINE_UP: {
        if (view->start < 6)
            break;
        // Instruction lengths are known only by decoding forward, so the walk begins 6 bytes back
        // and keeps the last line that begins before the old start. From $1000 with three-byte
        // lines it visits $0FFA and $0FFD and settles on $0FFD.
        int label_state = 0;
        unsigned a = view->start - 6u, last = view->start;
        while (a < view->start) {
            last = a;
            int length = mon_dasm_step(view, static_cast<uint16_t>(a), &label_state);
            a += static_cast<unsigned>(length);
        }
        view->start = static_cast<uint16_t>(last);
        break;
    }
    case MON_DASM_LINE_DOWN: {
        int label_state = 0;
        int length = mon_dasm_step(view, view->start, &label_state);
        // Length 0 was a label line; label_state has now moved past it, so the second call
        // measures the instruction.
        if (length == 0)
            length = mon_dasm_step(view, view->start, &label_state);
        view->start = static_cast<uint16_t>(view->start + length);
        break;
    }
    case MON_DASM_PAGE_UP: {
        // The ring below needs at least one slot, and the walk needs 3 * p bytes before the start.
        if (p - 1 < 1 || view->start < 3 * p)
            break;
        // Remembers the last p - 1 line addresses before the old start. For p = 25 and a start of
        // $1000 the walk begins at $0FB5 and the ring has 24 slots.
        std::vector<uint16_t> ring(static_cast<size_t>(p - 1));
        size_t next = 0, filled = 0;
        int label_state = 0;
        unsigned a = view->start - 3u * static_cast<unsigned>(p);
        while (a < view->start) {
            ring[next] = static_cast<uint16_t>(a);
            next = (next + 1) % ring.size();
            if (filled < ring.size())
                filled++;
            a += static_cast<unsigned>(mon_dasm_step(view, static_cast<uint16_t>(a), &label_state));
        }
        if (filled > 0)
            view->start = ring[filled < ring.size() ? 0 : next];
        break;
    }
    case MON_DASM_PAGE_DOWN: {
        // Starts from the same label state as mon_dasm_view_lines, so the steps match the lines
        // shown.
        int label_state = view->label_state;
        uint16_t a = view->start;
        for (int i = 0; i < p - 1; i++)
            a = static_cast<uint16_t>(a + mon_dasm_step(view, a, &label_state));
        view->start = a;
        break;
    }
    default: break;
    }
    return view->start;
}

uint16_t mon_dasm_view_set_start(mon_dasm_view *view, uint16_t address)
{
    view->start = address;
    return address;
}

// Only the space changes; pc is read afresh by mon_dasm_view_follow_pc.
void mon_dasm_view_set_memspace(mon_dasm_view *view, int memspace)
{
    view->memspace = memspace;
}

int mon_dasm_view_memspace(const mon_dasm_view *view)
{
    return view->memspace;
}

void mon_dasm_view_menu_state(mon_dasm_view *view, int row, int true_drives, int *flags,
                              int *default_item)
{
    // Repeats the walk of mon_dasm_view_lines, so the zero-based row leads to the address shown
    // there. The address is kept in selected for the breakpoint actions that follow.
    int label_state = view->label_state;
    uint16_t a = view->start;
    for (int i = 0; i < row; i++)
        a = static_cast<uint16_t>(a + mon_dasm_step(view, a, &label_state));
    view->selected = mon_addr_make(view->memspace, a);
    switch (mon_checkpoint_state_at(view->selected)) {
    case 0: *flags = MON_DASM_MENU_SET; *default_item = MON_DASM_MENU_SET; break;
    case 1:
        *flags = MON_DASM_MENU_SET | MON_DASM_MENU_UNSET | MON_DASM_MENU_ENABLE;
        *default_item = MON_DASM_MENU_SET;
        break;
    default:
        *flags = MON_DASM_MENU_UNSET | MON_DASM_MENU_DISABLE;
        *default_item = MON_DASM_MENU_UNSET;
        break;
    }
    if (true_drives) {
        // Indexed by memory space, offering the two spaces not on view; entry 0 is a filler
        // outside the checked range.
        static const int others[] = {0, MON_DASM_MENU_DRIVE8 | MON_DASM_MENU_DRIVE9,
                                     MON_DASM_MENU_COMPUTER | MON_DASM_MENU_DRIVE9,
                                     MON_DASM_MENU_COMPUTER | MON_DASM_MENU_DRIVE8};
        if (view->memspace >= MON_MEMSPACE_COMPUTER && view->memspace <= MON_MEMSPACE_DRIVE9)
            *flags |= others[view->memspace];
    }
}

void mon_dasm_view_break_set(mon_dasm_view *view)
{
    if (mon_addr_given(view->selected))
        mon_checkpoint_set_at(view->selected);
}

void mon_dasm_view_break_unset(mon_dasm_view *view)
{
    if (mon_addr_given(view->selected))
        mon_checkpoint_unset_at(view->selected);
}

void mon_dasm_view_break_enable(mon_dasm_view *view)
{
    if (mon_addr_given(view->selected))
        mon_checkpoint_enable_at(view->selected);
}

void mon_dasm_view_break_disable(mon_dasm_view *view)
{
    if (mon_addr_given(view->selected))
        mon_checkpoint_disable_at(view->selected);
}

// Null when the current processor kind has no list hook. Otherwise the caller owns the list and
// releases it with mon_reg_view_free.
mon_reg_view_entry *mon_registers_for_view(int memspace)
{
    const mon_cpu_kind *kind = mon_current_cpu_kind();
    if (kind == nullptr || kind->register_view_list == nullptr)
        return nullptr;
    return static_cast<mon_reg_view_entry *>(kind->register_view_list(memspace));
}

void mon_reg_view_apply(mon_reg_view_entry *list, int memspace)
{
    const mon_cpu_kind *kind = mon_current_cpu_kind();
    if (kind != nullptr && kind->register_view_apply != nullptr)
        kind->register_view_apply(list, memspace);
}

void mon_reg_view_free(mon_reg_view_entry *list)
{
    while (list != nullptr) {
        // The link must be read before its entry is freed.
        mon_reg_view_entry *next = list->next;
        heap_free(list);
        list = next;
    }
}
