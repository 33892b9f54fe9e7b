// maincpu.cpp - the C64's 6510 processor on the machine's memory map.

#include "machine/maincpu.h"

#include "core/event.h"
#include "core/log.h"
#include "core/romtrap.h"
#include "core/speed.h"
#include "core/ui_services.h"
#include "host/host.h"
#include "machine/c64.h"
#include "machine/c64mem.h"
#include "machine/cpu6510_core.h"
#include "media/autostart.h"
#include "monitor/mon_hooks.h"
#include "video/vicii.h"
#include "video/vicii_types.h"

int32_t maincpu_rmw_pending = 0;
uint32_t maincpu_last_opcode = 0;
uint32_t maincpu_window_pc = 0;
cpu6510_registers maincpu_registers;
int maincpu_poll_skip = 1;
mon_cpu_interface *maincpu_monitor_interface = nullptr;

// The fetch window, attached to the memory map, which moves it on banking.
static uintptr_t maincpu_fetch_base = 0;
static int32_t maincpu_fetch_limit = -1;
// The page the window was last computed for in this run, or none: a jump
// inside it finds the same base and limit (a banking change recomputes
// them for that very page), so it keeps them.
constexpr uint32_t MAINCPU_NO_WINDOW_PAGE = 0xffffffffu;
static uint32_t maincpu_window_page = MAINCPU_NO_WINDOW_PAGE;

static int maincpu_stop = 0;

// The last jam: met again at its address with no frame ended in between,
// the machine is in a loop of jam and reset that makes no progress (a
// Kernal with a JAM at its reset entry). Nobody can be asked without a
// window, so the loop then goes on without its log lines.
static uint32_t maincpu_jam_pc = UINT32_MAX;
static uint32_t maincpu_jam_frame = 0;
static int maincpu_quiet_reset = 0;

static int maincpu_jam_repeats(uint32_t pc)
{
    uint32_t frame = machine_frame_count();
    int repeats = pc == maincpu_jam_pc && frame == maincpu_jam_frame && !ui_has_window();
    maincpu_jam_pc = pc;
    maincpu_jam_frame = frame;
    return repeats;
}

// The answer to a jam (a cpu6510_jam_result).
static int maincpu_answer_jam(uint32_t pc)
{
    // A loop that ends no frame must still end on a signal.
    host_handle_pending_signal();
    int action;
    if (maincpu_jam_repeats(pc)) {
        maincpu_quiet_reset = 1;
        action = 2;
    } else {
        action = machine_ask_jam_action("   Main CPU: JAM at $%04X   ", static_cast<unsigned>(pc));
    }
    switch (action) {
    case 1:
        return CPU6510_JAM_RESET;
    case 2:
        mem_fill_powerup_pattern();
        return CPU6510_JAM_RESET;
    case 3:
        mon_calling_memspace = MON_MEMSPACE_COMPUTER;
        mon_enter();
        return CPU6510_JAM_REGISTERS_CHANGED;
    default:
        return CPU6510_JAM_CONTINUE;
    }
}

void maincpu_interrupts_create(void)
{
    maincpu_interrupts = interrupt_state_create();
}

// The clock the processor had when it took its last reset, which sets the
// clock back; noted by the interrupt state's reset hook, which every reset
// clears with the rest of that state and maincpu_on_reset sets again.
static uint32_t maincpu_clock_before_reset = 0;
static maincpu_reset_observer maincpu_observer = nullptr;

static void maincpu_note_reset_clock(void)
{
    maincpu_clock_before_reset = maincpu_clock;
}

void maincpu_interrupts_init(void)
{
    interrupt_state_setup(maincpu_interrupts, &maincpu_last_opcode);
    interrupt_set_reset_hook(maincpu_interrupts, maincpu_note_reset_clock);
}

void maincpu_set_reset_observer(maincpu_reset_observer observer)
{
    maincpu_observer = observer;
}

void maincpu_interrupts_free(void)
{
    interrupt_state_delete(maincpu_interrupts);
    maincpu_interrupts = nullptr;
}

void maincpu_create_scheduler(void)
{
    maincpu_alarms = alarm_scheduler_create("MainCPU");
    maincpu_clk_guard = clk_overflow_guard_create(&maincpu_clock, CLK_OVERFLOW_LIMIT);
    clk_overflow_add_callback(maincpu_clk_guard, maincpu_rebase_clocks, nullptr);
}

void maincpu_delete_scheduler(void)
{
    alarm_scheduler_delete(maincpu_alarms);
    maincpu_alarms = nullptr;
    clk_overflow_guard_delete(maincpu_clk_guard);
    maincpu_clk_guard = nullptr;
}

void maincpu_rebase_clocks(uint32_t amount, void *data)
{
    alarm_scheduler_shift(maincpu_alarms, amount, -1);
    interrupt_shift_clocks(maincpu_interrupts, amount, -1);
}

void maincpu_setup(void)
{
    maincpu_interrupts_init();
    maincpu_monitor_interface = static_cast<mon_cpu_interface *>(
        heap_alloc_zeroed(1, sizeof(mon_cpu_interface)));
}

void maincpu_monitor_interface_free(void)
{
    heap_free(maincpu_monitor_interface);
    maincpu_monitor_interface = nullptr;
}

void maincpu_on_reset(void)
{
    if (!maincpu_quiet_reset)
        log_write_info(LOG_DEFAULT, "Main CPU: RESET.");
    maincpu_quiet_reset = 0;
    interrupt_set_reset_hook(maincpu_interrupts, maincpu_note_reset_clock);
    if (maincpu_observer != nullptr)
        maincpu_observer(maincpu_clock_before_reset);
    // The machine's chips and devices are reset before anything below looks
    // at them.
    machine_reset_hardware();
    autostart_on_reset();
    mem_build_tables();
    // Event playback may schedule its next event only once the machine is
    // reset.
    event_after_reset();
    speed_restart_measurement();
}

void maincpu_steal_cycles(uint32_t start, uint32_t count, uint32_t extra)
{
    interrupt_steal_cycles(maincpu_interrupts, &maincpu_clock, start, count, extra);
}

namespace {

// The raster line a read at clock sees (at line 0's cycle 0 still the last
// line of the frame), with the clocks [from, end) that see it too.
[[gnu::noinline]] unsigned maincpu_poll_line(uint32_t clock, uint32_t &from, uint32_t &end)
{
    const vicii_timing &t = vicii.timing;
    uint32_t line = vicii_absolute_line(clock);
    from = line * t.cycles_per_line;
    end = from + t.cycles_per_line;
    unsigned frame_line = line - vicii_divide(line, t.frame_reciprocal) * t.lines_per_frame;
    if (frame_line != 0)
        return frame_line;
    if (clock == from) {
        end = from + 1;
        return t.lines_per_frame - 1;
    }
    from += 1;
    return 0;
}

// The interpreter's view of the machine.
struct maincpu_bus {
    CPU6510_INLINE uint32_t &clock() { return maincpu_clock; }
    CPU6510_INLINE void rmw_set(int32_t flag) { maincpu_rmw_pending = flag; }
    CPU6510_INLINE uint32_t &last_opcode() { return maincpu_last_opcode; }
    CPU6510_INLINE interrupt_state *interrupts() { return maincpu_interrupts; }
    CPU6510_INLINE alarm_scheduler *alarms() { return maincpu_alarms; }
    CPU6510_INLINE cpu6510_registers &registers() { return maincpu_registers; }

    CPU6510_INLINE uint8_t read(uint32_t address)
    {
        return mem_read_row[address >> 8](static_cast<uint16_t>(address));
    }
    // A read whose value nobody uses: on a page of plain RAM it is left out,
    // as nothing can see it.
    CPU6510_INLINE void read_unused(uint32_t address)
    {
        mem_read_fn handler = mem_read_row[address >> 8];
        if (handler != mem_ram_read)
            handler(static_cast<uint16_t>(address));
    }
    CPU6510_INLINE void store(uint32_t address, uint8_t value)
    {
        mem_write_row[address >> 8](static_cast<uint16_t>(address), value);
    }
    CPU6510_INLINE uint8_t zero_page_read(uint8_t address) { return mem_zero_page_read_inline(address); }
    CPU6510_INLINE void zero_page_store(uint8_t address, uint8_t value)
    {
        mem_zero_page_store_inline(address, value);
    }
    CPU6510_INLINE uint8_t stack_read(uint8_t sp) { return mem_main_ram[0x100 + sp]; }
    CPU6510_INLINE void stack_store(uint8_t sp, uint8_t value) { mem_main_ram[0x100 + sp] = value; }

    // Vectors are read high byte first, both through page $FF's handler.
    CPU6510_INLINE uint32_t vector_read(uint32_t vector)
    {
        uint32_t hi = mem_read_row[0xff](static_cast<uint16_t>(vector + 1));
        uint32_t lo = mem_read_row[0xff](static_cast<uint16_t>(vector));
        return lo | (hi << 8);
    }

    CPU6510_INLINE int32_t fetch_limit() { return maincpu_fetch_limit; }
    CPU6510_INLINE const uint8_t *fetch_pointer(uint32_t pc)
    {
        return reinterpret_cast<const uint8_t *>(maincpu_fetch_base + pc);
    }
    CPU6510_INLINE void window_update(uint32_t pc)
    {
        maincpu_window_pc = pc;
        if (pc >> 8 == maincpu_window_page)
            return;
        maincpu_window_page = pc >> 8;
        uint8_t *page = mem_fetch_base_row[pc >> 8];
        maincpu_fetch_base = page != nullptr ? reinterpret_cast<uintptr_t>(page) - (pc & 0xff00) : 0;
        maincpu_fetch_limit = mem_fetch_limit_row[pc >> 8];
    }

    CPU6510_INLINE int brk_trap(uint32_t pc)
    {
        if (!mem_kernal_visible(static_cast<uint16_t>(pc)))
            return -1;
        return rom_trap_dispatch(&maincpu_registers.pc);
    }
    CPU6510_INLINE int jam(uint32_t pc) { return maincpu_answer_jam(pc); }
    CPU6510_INLINE void reset_taken() { maincpu_on_reset(); }
    CPU6510_INLINE int monitor_space() { return MON_MEMSPACE_COMPUTER; }

    // The main processor's SO input is not connected.
    CPU6510_INLINE void overflow_sync(cpu6510_registers &) {}
    CPU6510_INLINE void overflow_cleared() {}

    // The raster poll's fast-forward: only while page $D0 reads the VIC-II
    // (no watch rows, no other bank) and the monitor has no hooks on this
    // processor. (The poll is met where a jump has just moved the window
    // to its page.)
    CPU6510_INLINE bool poll_allowed(uint32_t)
    {
        return maincpu_poll_skip && mem_read_row[0xd0] == vicii_read_register &&
               mon_hook_flags[MON_MEMSPACE_COMPUTER] == 0 && vicii.initialized;
    }
    // The raster line a read at clock sees, as the chip's register read has
    // it, and the clocks [from, end) whose reads see it too; once a line, so
    // out of line.
    CPU6510_INLINE unsigned poll_line(uint32_t clock, uint32_t &from, uint32_t &end)
    {
        return maincpu_poll_line(clock, from, end);
    }
    CPU6510_INLINE uint8_t poll_register(uint32_t address, unsigned line)
    {
        return vicii_raster_register_value(address & 0x3f, line);
    }
    // A read at or after either of the chip's events runs them first.
    CPU6510_INLINE uint32_t poll_events()
    {
        return vicii.fetch_clk < vicii.draw_clk ? vicii.fetch_clk : vicii.draw_clk;
    }
    CPU6510_INLINE void poll_note(uint8_t value) { vicii.last_read = value; }

    CPU6510_INLINE bool pass_continue() { return true; }
    CPU6510_INLINE bool stop_requested() { return maincpu_stop != 0; }
};

} // namespace

void maincpu_request_stop(void)
{
    cpu6510_request_stop(maincpu_interrupts, &maincpu_stop);
}

void maincpu_resume(void)
{
    mem_attach_cpu_fetch_window(&maincpu_fetch_base, &maincpu_fetch_limit);
    maincpu_window_page = MAINCPU_NO_WINDOW_PAGE;
    maincpu_bus bus;
    cpu6510_run(bus);
    maincpu_stop = 0;
}

void maincpu_run(void)
{
    maincpu_registers = cpu6510_registers{}; // Z set, every other flag clear
    mem_attach_cpu_fetch_window(&maincpu_fetch_base, &maincpu_fetch_limit);
    maincpu_window_page = MAINCPU_NO_WINDOW_PAGE;
    // The first pass takes a reset, which sets the clock, PC and window.
    machine_request_reset(0);
    for (;;)
        maincpu_resume();
}
