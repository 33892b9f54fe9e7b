// mon_hooks.cpp - what the processor loops call of the monitor: the
// checkpoint test, stepping, watch recording and the registers' hand-back.

#include "monitor/mon.h"

#include <vector>

#include "core/heap_string.h"
#include "monitor/mon_breakpoint.h"
#include "monitor/mon_disasm.h"
#include "monitor/mon_language.h"

// Decides at instruction boundaries whether a processor should stop for the monitor. Checkpoint
// lists are turned into flag bits per memory space, and while any bit is set the processor's
// monitor request stays raised so that its loop calls the hooks. Memory accesses are first noted
// in small per-space buffers and tested against the watch lists later, at the boundary. Stepping
// keeps one shared state, counted down by mon_hook_step until it enters the monitor.
// mon_calling_memspace selects the space that stepping works on, so it must be set before the
// monitor is entered.
int mon_calling_memspace = MON_MEMSPACE_COMPUTER;
// This and the lists below are indexed by memory space number, 1 to 3 for the real processors; 0
// is the default space's number.
uint32_t mon_hook_flags[MON_MEMSPACE_COUNT];
mon_checkpoint_list *mon_break_lists[MON_MEMSPACE_COUNT];
mon_checkpoint_list *mon_load_lists[MON_MEMSPACE_COUNT];
mon_checkpoint_list *mon_store_lists[MON_MEMSPACE_COUNT];
mon_step_state mon_step;
mon_watch_recording mon_watch_recordings[MON_MEMSPACE_COUNT];
// One flag for all spaces together, so the watch hook can skip a kind of access that nobody noted.
int mon_watch_loads_noted = 0, mon_watch_stores_noted = 0;

static int mon_registers_changed[MON_MEMSPACE_COUNT];

// These opcodes change the call depth: JSR opens a level, RTS and RTI close one.
constexpr uint8_t OPCODE_JSR = 0x20, OPCODE_RTI = 0x40, OPCODE_RTS = 0x60;

static bool mon_space_valid(int memspace)
{
    // Rejects the default space 0 and the omitted-address mark 4; the latter would index past the
    // four-entry arrays.
    return memspace >= MON_MEMSPACE_COMPUTER && memspace <= MON_MEMSPACE_DRIVE9;
}

mon_cpu_interface *mon_cpu_interface_alloc(void)
{
    // The record is zeroed so that slots the owner leaves out are null, which the functions here
    // test for before using a clock, bank lookup, interrupt state or watch switch.
    return static_cast<mon_cpu_interface *>(heap_alloc_zeroed(1, sizeof(mon_cpu_interface)));
}

void mon_cpu_interface_free(mon_cpu_interface *interface)
{
    heap_free(interface);
}

// --- checkpoints ---------------------------------------------------------

int mon_checkpoint_list_hit(int memspace, uint32_t address, mon_checkpoint_list *list)
{
    mon_space_addr at = mon_addr_make(memspace, static_cast<uint16_t>(address));
    while (list != nullptr && !mon_addr_in_range(list->checkpoint->start, list->checkpoint->end, at))
        list = list->next;
    // The checkpoints to examine: a command run at a hit, or a temporary
    // point that goes, may change the lists meanwhile; after that each one
    // is looked up again by its number before it is used.
    std::vector<mon_checkpoint *> examined;
    for (; list != nullptr; list = list->next) {
        if (!mon_addr_in_range(list->checkpoint->start, list->checkpoint->end, at))
            break;
        examined.push_back(list->checkpoint);
    }
    // Numbers are copied before any command runs, so a checkpoint can later be looked up without
    // reading a record that may have been deleted.
    std::vector<int> numbers;
    for (mon_checkpoint *cp : examined)
        numbers.push_back(cp->number);
    int stop = 0, changed = 0;
    for (size_t i = 0; i < examined.size(); i++) {
        mon_checkpoint *cp = examined[i];
        // The pointer is only compared here, not followed. If the number no longer leads to the
        // same record, the checkpoint is gone and is skipped.
        if (changed && mon_checkpoint_find(numbers[i]) != cp)
            continue;
        if (!cp->enabled)
            continue;
        if (cp->condition != nullptr && !mon_condition_eval(cp->condition))
            continue;
        // Reached only when the checkpoint is enabled and its condition holds, so other passes do
        // not use up the count. With ignore_count 2, two qualifying passes are silent and the
        // third is reported with a hit count of 1.
        if (cp->ignore_count > 0) {
            cp->ignore_count--;
            continue;
        }
        cp->hit_count++;
        // The first match names the hit: a tracepoint is "Trace" even if it watches accesses, and
        // a checkpoint for both loads and stores is "Watch-load".
        const char *kind = cp->trace         ? "Trace"
                           : cp->watch_load  ? "Watch-load"
                           : cp->watch_store ? "Watch-store"
                                             : "Break";
        mon_printf("#%d (%s) ", cp->number, kind);
        // Shows the instruction at the PC, not at the tested address, which for a watchpoint is
        // the address of the data.
        mon_disassemble_instruction(mon_addr_make(memspace, static_cast<uint16_t>(mon_register_get(memspace, MON_REG_PC))));
        if (!cp->trace)
            stop = 1;
        if (cp->command != nullptr) {
            // The command may delete its own checkpoint along with the text, so a copy is run.
            char *command = string_dup(cp->command);
            mon_printf("Executing: %s\n", command);
            mon_execute_line(command);
            heap_free(command);
            changed = 1;
            // If the command deleted the checkpoint, its temporary field must not be read.
            if (mon_checkpoint_find(numbers[i]) != cp)
                continue;
        }
        if (cp->temporary) {
            mon_checkpoint_delete_quietly(numbers[i]);
            changed = 1;
        }
    }
    // A command that asked to leave the monitor: a stop then leaves at
    // once; without a stop (tracepoints) there is no stay to leave, and
    // only quitting is kept (through a stay that ends the program).
    if (!mon_active && mon_exit_request == MON_EXIT_RESUME && !stop)
        mon_exit_request = MON_EXIT_STAY;
    if (!mon_active && mon_exit_request == MON_EXIT_QUIT)
        stop = 1;
    return stop;
}

// The processor's monitor request stays raised while any hook of its space
// is wanted.
static void mon_monitor_request_update(int memspace)
{
    mon_cpu_interface *cpu = mon_interfaces[memspace];
    if (cpu == nullptr || cpu->interrupts == nullptr)
        return;
    if (mon_hook_flags[memspace] != 0)
        interrupt_request_monitor(cpu->interrupts);
    else
        interrupt_cancel_monitor(cpu->interrupts);
}

void mon_checkpoint_lists_changed(int memspace)
{
    if (!mon_space_valid(memspace))
        return;
    // Only the step bit is carried over and the rest is rebuilt from the lists, so editing
    // checkpoints does not cancel a step in progress.
    uint32_t flags = mon_hook_flags[memspace] & MON_HOOK_STEP;
    if (mon_break_lists[memspace] != nullptr)
        flags |= MON_HOOK_BREAK;
    if (mon_load_lists[memspace] != nullptr || mon_store_lists[memspace] != nullptr)
        flags |= MON_HOOK_WATCH;
    uint32_t watch_before = mon_hook_flags[memspace] & MON_HOOK_WATCH;
    mon_hook_flags[memspace] = flags;
    mon_cpu_interface *cpu = mon_interfaces[memspace];
    // The switch is called only when the watch bit changes: the first watchpoint turns it on, a
    // second causes no call, and removing the last turns it off.
    if ((flags & MON_HOOK_WATCH) != watch_before && cpu != nullptr && cpu->watch_switch != nullptr)
        cpu->watch_switch(flags & MON_HOOK_WATCH ? 1 : 0);
    // This reads the stored flags, so it must follow their assignment.
    mon_monitor_request_update(memspace);
}

// --- registers -----------------------------------------------------------

void mon_note_registers_changed(int memspace)
{
    if (memspace >= 0 && memspace < MON_MEMSPACE_COUNT)
        mon_registers_changed[memspace] = 1;
}

int mon_take_registers_changed(int memspace)
{
    if (memspace < 0 || memspace >= MON_MEMSPACE_COUNT)
        return 0;
    // Reading and clearing together hands each change back once.
    int changed = mon_registers_changed[memspace];
    mon_registers_changed[memspace] = 0;
    return changed;
}

// --- stepping ------------------------------------------------------------

// The byte at the PC as the processor sees it.
static uint8_t mon_opcode_at(int memspace, uint16_t pc)
{
    mon_cpu_interface *cpu = mon_interfaces[memspace];
    // For the computer, the bank named "cpu" is used when the lookup knows it, otherwise bank 0;
    // drives use bank 0.
    int bank = 0;
    if (memspace == MON_MEMSPACE_COMPUTER && cpu != nullptr && cpu->bank_from_name != nullptr) {
        bank = cpu->bank_from_name("cpu");
        if (bank < 0)
            bank = 0;
    }
    return mon_mem_read_bank(memspace, bank, pc);
}

static uint32_t mon_space_clock(int memspace)
{
    mon_cpu_interface *cpu = mon_interfaces[memspace];
    return cpu != nullptr && cpu->clock != nullptr ? *cpu->clock : 0;
}

// Depth is the number of call levels that must be left before instructions count again. The clock
// is saved so that the hook can recognise the boundary where the step began. The exit request
// makes the session end and the processor run on.
static void mon_stepping_begin(int count, int depth, int mode)
{
    int space = mon_space_valid(mon_calling_memspace) ? mon_calling_memspace : MON_MEMSPACE_COMPUTER;
    mon_step.count = count;
    mon_step.depth = depth;
    mon_step.mode = mode;
    mon_step.armed = 1;
    mon_step.start_clock = mon_space_clock(space);
    mon_exit_request = MON_EXIT_RESUME;
    if (count == 1)
        mon_windows_closed = 0;
    mon_hook_flags[space] |= MON_HOOK_STEP;
    mon_monitor_request_update(space);
}

static int mon_step_count(int count, const char *format)
{
    // A negative count means none was given: one instruction, without a message.
    if (count < 0)
        return 1;
    mon_printf(format, count);
    return count;
}

void mon_step_start(int count)
{
    count = mon_step_count(count, "Stepping through the next %d instruction(s).\n");
    mon_stepping_begin(count, 0, MON_STEP_INTO);
}

static uint8_t mon_calling_opcode(void)
{
    int space = mon_space_valid(mon_calling_memspace) ? mon_calling_memspace : MON_MEMSPACE_COMPUTER;
    return mon_opcode_at(space, static_cast<uint16_t>(mon_register_get(space, MON_REG_PC)));
}

void mon_next_start(int count)
{
    count = mon_step_count(count, "Nexting through the next %d instruction(s).\n");
    // The hook ignores the starting boundary and so never sees the current opcode; a JSR there
    // must have its level counted in advance. The subroutine's RTS brings depth from 1 to 0, and
    // the step ends at the boundary after it.
    mon_stepping_begin(count, mon_calling_opcode() == OPCODE_JSR ? 1 : 0, MON_STEP_OVER);
}

void mon_return_start(void)
{
    uint8_t opcode = mon_calling_opcode();
    // On an RTS, one more instruction completes the return, so depth is 0. Elsewhere the routine's
    // own RTS must still be met, so it is 1. On a JSR the called routine's level is added, making
    // 2.
    int depth = opcode == OPCODE_RTS ? 0 : opcode == OPCODE_JSR ? 2 : 1;
    // Must come before the next assignment, because a count of 1 clears mon_windows_closed.
    mon_stepping_begin(1, depth, MON_STEP_OVER);
    // Only a single step keeps the windows open; return closes them.
    mon_windows_closed = 1;
}

void mon_frame_up(int count)
{
    mon_printf("Going up %d stack frame(s).\n", count < 0 ? 1 : count);
}

void mon_frame_down(int count)
{
    mon_printf("Going down %d stack frame(s).\n", count < 0 ? 1 : count);
}

void mon_hook_step(uint32_t address)
{
    int space = mon_space_valid(mon_calling_memspace) ? mon_calling_memspace : MON_MEMSPACE_COMPUTER;
    if (mon_step.count == 0)
        return;
    // The boundary at which the step began: its instruction is the first
    // one counted, at the next boundary.
    if (mon_step.armed) {
        // An unchanged clock means that no instruction has run since the command was given.
        if (mon_space_clock(space) == mon_step.start_clock)
            return;
        mon_step.armed = 0;
    }
    // Counts the instruction just finished, at the depth it ran in. The opcode examined below is
    // the one about to run and affects the depth only from the next boundary on.
    if (mon_step.depth == 0)
        mon_step.count--;
    if (mon_step.mode == MON_STEP_OVER) {
        uint8_t opcode = mon_opcode_at(space, static_cast<uint16_t>(address));
        if (opcode == OPCODE_JSR)
            mon_step.depth++;
        else if (opcode == OPCODE_RTS || opcode == OPCODE_RTI)
            mon_step.depth--;
        // The routine being stepped is about to return to its caller. A next over five
        // instructions that meets this RTS after two stops at it, before it runs.
        if (mon_step.depth < 0) {
            mon_step.depth = 0;
            mon_step.count = 0;
        }
    }
    if (mon_step.count != 0)
        return;
    // The step bit is dropped before the session starts, because a step command given inside it
    // sets the bit again.
    mon_hook_flags[space] &= ~MON_HOOK_STEP;
    mon_step.show_instruction = 1;
    mon_monitor_request_update(space);
    mon_enter();
}

void mon_step_note_interrupt(void)
{
    // The handler's RTI takes this level off again in mon_hook_step. Plain stepping keeps no depth
    // and so counts the handler's instructions.
    if (mon_step.count > 0 && mon_step.mode == MON_STEP_OVER)
        mon_step.depth++;
}

// --- watch recording -----------------------------------------------------

void mon_watch_note_load(uint16_t address, int memspace)
{
    // Accesses made while the monitor is active are not noted.
    if (mon_active || !mon_space_valid(memspace))
        return;
    mon_watch_recording &w = mon_watch_recordings[memspace];
    // A full buffer drops further notes until the watch test empties it.
    if (w.load_count >= MON_WATCH_NOTES)
        return;
    w.loads[w.load_count++] = address;
    mon_watch_loads_noted = 1;
}

void mon_watch_note_store(uint16_t address, int memspace)
{
    if (mon_active || !mon_space_valid(memspace))
        return;
    mon_watch_recording &w = mon_watch_recordings[memspace];
    if (w.store_count >= MON_WATCH_NOTES)
        return;
    // Stores are kept apart from loads because each kind is tested against its own list.
    w.stores[w.store_count++] = address;
    mon_watch_stores_noted = 1;
}

// Tests one kind of noted accesses of every space, newest first; enters the
// monitor once, for the last space that asked to stop.
static void mon_watch_test(uint16_t *(*notes)(int), int *(*count)(int),
                           mon_checkpoint_list **lists)
{
    int stop_space = 0;
    for (int space = MON_MEMSPACE_COMPUTER; space <= MON_MEMSPACE_DRIVE9; space++) {
        // The count is taken and reset before the tests, which then run on n.
        int n = *count(space);
        *count(space) = 0;
        // The remaining notes are tested even after one asked to stop, so their hit counts, trace
        // lines and commands are not lost.
        for (int i = n - 1; i >= 0; i--)
            if (mon_checkpoint_list_hit(space, notes(space)[i], lists[space]))
                stop_space = space;
    }
    // Real spaces start at 1, so 0 means that nothing asked to stop.
    if (stop_space != 0) {
        mon_calling_memspace = stop_space;
        mon_enter();
    }
}

// These four let one test loop serve loads and stores. The counts are returned as pointers so that
// the loop can reset them.
static uint16_t *mon_load_notes(int space) { return mon_watch_recordings[space].loads; }
static int *mon_load_count(int space) { return &mon_watch_recordings[space].load_count; }
static uint16_t *mon_store_notes(int space) { return mon_watch_recordings[space].stores; }
static int *mon_store_count(int space) { return &mon_watch_recordings[space].store_count; }

void mon_hook_watch(uint32_t address)
{
    // Loads come before stores, and each kind can start its own session, so an instruction that
    // does both may stop twice.
    if (mon_watch_loads_noted) {
        mon_watch_test(mon_load_notes, mon_load_count, mon_load_lists);
        mon_watch_loads_noted = 0;
    }
    if (mon_watch_stores_noted) {
        mon_watch_test(mon_store_notes, mon_store_count, mon_store_lists);
        mon_watch_stores_noted = 0;
    }
}

mon_io_area *mon_io_area_append(mon_io_area *list, const char *name, uint16_t start,
                                uint16_t end)
{
    mon_io_area *area = static_cast<mon_io_area *>(heap_alloc(sizeof(mon_io_area)));
    // The list owns this copy of the name, so the caller's string need not outlive the call.
    area->name = string_dup(name);
    area->start = start;
    area->end = end;
    area->next = nullptr;
    // An empty list has no head to return, so the new area becomes it; the caller must keep the
    // returned pointer.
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
        // The link is read before its record is freed.
        mon_io_area *next = list->next;
        heap_free(list->name);
        heap_free(list);
        list = next;
    }
}
