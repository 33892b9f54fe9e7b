// mon.h - the machine-language monitor's core: addresses over the memory
// spaces, the processors' interfaces, the monitor's state, a stay in the
// monitor with its command loop, stepping, watch recording, command
// recording and playback, and the output every command prints through.
//
// The monitor runs in the emulator's one thread, entered from a processor's
// instruction loop (a checkpoint, a finished step, a jam) or from a trap of
// the main processor (the menu's monitor command); it returns to that loop
// at the same instruction boundary. The command language and the monitor's
// windows sit above the core: they fill the seams below.
#pragma once

#include <cstdint>

#include "core/heap_string.h"
#include "monitor/mon_hooks.h"

// A monitor address: the memory space in bits 16-31, the address below.
using mon_space_addr = uint32_t;

constexpr mon_space_addr mon_addr_make(int memspace, uint16_t address)
{
    return (static_cast<uint32_t>(memspace) << 16) | address;
}
constexpr int mon_addr_space(mon_space_addr a) { return static_cast<int>(a >> 16); }
constexpr uint16_t mon_addr_location(mon_space_addr a) { return static_cast<uint16_t>(a); }
// The omitted optional address.
constexpr mon_space_addr MON_ADDR_NONE = mon_addr_make(MON_MEMSPACE_INVALID, 0);

// Register numbers of the 6502 family.
enum { MON_REG_A = 0, MON_REG_X, MON_REG_Y, MON_REG_PC, MON_REG_SP };

struct mon_opcode_entry {
    const char *mnemonic;
    int mode;
};

// One processor family: what the disassembler, assembler and register
// commands need of it.
struct mon_cpu_kind {
    int kind; // 0 the 6502 family
    int (*mode_length)(int mode);
    const mon_opcode_entry *(*opcode_info)(uint8_t opcode, uint8_t byte1, uint8_t byte2);
    int (*assemble)(const char *mnemonic, uint32_t operand);
    unsigned (*register_get)(int memspace, int reg);
    void (*register_set)(int memspace, int reg, unsigned value);
    void (*register_print)(int memspace);
    void *(*register_view_list)(int memspace);
    void (*register_view_apply)(void *list, int memspace);
};

// The monitor windows: the console the core prints to and reads lines
// from, and the views it refreshes. Filled by the front end; without a
// console the text goes to standard output and a stay ends at once.
struct mon_frame_ops {
    // The interfaces of the spaces 1-3 (index 0 empty), count entries.
    void (*open)(mon_cpu_interface **interfaces, int count);
    void (*reopen)(void);
    // The text's length, or negative when it cannot be written.
    int (*write)(const char *text);
    // A line the caller frees, or null when the input ended.
    char *(*read_line)(const char *prompt);
    void (*refresh_views)(void);
    void (*suspend_views)(void);
    void (*close)(void);
    // Nonzero while the console asks to stay open after the monitor left.
    int (*stay_open)(void);
};
void mon_set_frame_ops(const mon_frame_ops *ops);

// The command language: runs one command line. Without it a line only
// tells that no command can run.
struct mon_parser_ops {
    void (*execute_line)(const char *line);
};
void mon_set_parser_ops(const mon_parser_ops *ops);

enum { MON_EXIT_STAY = 0, MON_EXIT_RESUME = 1, MON_EXIT_QUIT = 2 };
enum { MON_RADIX_HEX = 1, MON_RADIX_DECIMAL, MON_RADIX_OCTAL, MON_RADIX_BINARY };
enum { MON_STEP_INTO = 0, MON_STEP_OVER = 1 };
constexpr int MON_WATCH_NOTES = 9;

struct mon_step_state {
    int count;
    int depth;
    int mode;
    int show_instruction;
    // The step is counted from the instruction after the one at whose
    // boundary it was started.
    int armed;
    uint32_t start_clock;
};

struct mon_watch_recording {
    uint16_t loads[MON_WATCH_NOTES], stores[MON_WATCH_NOTES];
    int load_count, store_count;
};

extern int mon_default_memspace;
extern int mon_default_radix;
extern mon_space_addr mon_dot_address[MON_MEMSPACE_COUNT];
extern int mon_asm_mode;
extern mon_space_addr mon_asm_address;
extern int mon_exit_request;
extern volatile int mon_break_flag;
extern int mon_sidefx;
extern mon_step_state mon_step;
extern mon_watch_recording mon_watch_recordings[MON_MEMSPACE_COUNT];
extern int mon_watch_loads_noted, mon_watch_stores_noted;
extern mon_cpu_interface *mon_interfaces[MON_MEMSPACE_COUNT];
extern int mon_active;
extern int mon_windows_closed;

// Set-up: the three interfaces (the drive ones may be null) and the
// null-ended list of processor kinds, which is copied.
void mon_setup(mon_cpu_interface *computer, mon_cpu_interface *drive8,
               mon_cpu_interface *drive9, const mon_cpu_kind *const *kinds);
void mon_cpu_kinds_free(void);
const mon_cpu_kind *mon_current_cpu_kind(void);

// The front end's monitor command: a stay at the main processor's next
// instruction boundary.
void mon_request_entry(void);

// Names of a space: "Computer" and "C" for space 1.
const char *mon_memspace_name(int memspace);
const char *mon_memspace_prefix(int memspace);

// Memory of a space through its interface; the current bank unless given.
uint8_t mon_mem_read_bank(int memspace, int bank, uint16_t address);
uint8_t mon_mem_read(int memspace, uint16_t address);
void mon_mem_write(int memspace, uint16_t address, uint8_t value);
// 1 when the unit (8 or 9) has a processor, else 0 with a message.
int mon_drive_space_check(int unit);

unsigned mon_register_get(int memspace, int reg);
// The loop of the space takes the registers back at its next boundary.
void mon_note_registers_changed(int memspace);

int mon_addr_given(mon_space_addr a);
void mon_addr_default_space(mon_space_addr *a);
// Adds inside the 16-bit part; 1 when it wrapped.
int mon_addr_advance(mon_space_addr *a, int count);
// The inclusive length of the range, or -1 when both ends are required
// and not both given.
int mon_range_resolve(mon_space_addr *start, mon_space_addr *end, int both_required,
                      int default_length);
int mon_addr_in_range(mon_space_addr start, mon_space_addr end, mon_space_addr address);

void mon_assembler_start(mon_space_addr address);

int mon_printf(const char *format, ...) QARN_PRINTF(1, 2);
void mon_request_break(void);

// A line from the monitor windows: it is run in place of the console's
// (echoed to the console when echo is set); completion wakes the console's
// line input. The text is copied.
void mon_submit_line(int echo, const char *line, void (*completion)(void));
// The next command line (the caller frees it), or null when the input ended.
char *mon_read_line(const char *prompt);

// One stay in the monitor.
void mon_enter(void);
// Runs one line (the core owns it from here on); returns the exit request.
int mon_handle_line(char *line);
void mon_execute_line(const char *line);
void mon_playback_request(const char *file_name);
void mon_record_start(const char *file_name);
void mon_record_stop(void);

// Resuming: step (into calls) or next (over them) count instructions, a
// negative count meaning 1; return runs to the end of the current routine.
void mon_step_start(int count);
void mon_next_start(int count);
void mon_return_start(void);
void mon_frame_up(int count);
void mon_frame_down(int count);
