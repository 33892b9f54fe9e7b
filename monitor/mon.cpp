// mon.cpp - the monitor's state, memory spaces, addresses, output, and a
// stay in the monitor with its command loop, recording and playback.

#include "monitor/mon.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/maincpu_clock.h"
#include "core/speed.h"
#include "core/sysfile.h"
#include "host/host.h"
#include "monitor/mon_breakpoint.h"
#include "monitor/mon_cpu6502.h"
#include "monitor/mon_disasm.h"
#include "monitor/mon_label.h"
#include "monitor/mon_language.h"

// Holds the monitor's shared state and runs one stay in it. mon_enter prepares the entry, then
// builds a prompt, reads a line and hands it to mon_handle_line until mon_exit_request leaves
// MON_EXIT_STAY, and finally puts the signal handler and the windows back. Commands go through the
// parser ops, text through the frame ops or standard output, and memory and registers through
// mon_interfaces, so mon_setup has to come before a stay. Commands steer the loop through these
// globals: the exit request, the dot addresses, assembler mode and a playback request.
int mon_default_memspace = MON_MEMSPACE_COMPUTER;
int mon_default_radix = MON_RADIX_HEX;
mon_space_addr mon_dot_address[MON_MEMSPACE_COUNT];
int mon_asm_mode = 0;
mon_space_addr mon_asm_address = MON_ADDR_NONE;
int mon_exit_request = MON_EXIT_STAY;
// Volatile because the SIGINT handler writes it as well as mon_request_break, so code that polls
// it has to reread it each time. mon_handle_line clears it before a command starts.
volatile int mon_break_flag = 0;
int mon_sidefx = 0;
mon_cpu_interface *mon_interfaces[MON_MEMSPACE_COUNT];
int mon_active = 0;
int mon_windows_closed = 1;

// LOG_SILENT doubles as the mark that no log is registered yet, so a second mon_setup keeps the
// first registration.
static log_id mon_log = LOG_SILENT;
static const mon_frame_ops *mon_frame = nullptr;
static const mon_parser_ops *mon_parser = &mon_language_parser;
static mon_cpu_kind *mon_kinds = nullptr;
static int mon_kind_count = 0;
// Owned heap copy of the latest line, which an empty line repeats. It is null at the start and
// again after input that ended.
static char *mon_last_line = nullptr;
static char *mon_playback_pending = nullptr;
static FILE *mon_record_file = nullptr;
static char *mon_record_name = nullptr;
static struct sigaction mon_previous_sigint;

// Indexed by memory space number, so the order has to follow the MON_MEMSPACE values up to and
// including MON_MEMSPACE_INVALID. The prefix table below has the same order.
static const char *const mon_space_names[] = {"Default", "Computer", "Disk8", "Disk9",
                                              "<<Invalid>>"};
static const char *const mon_space_prefixes[] = {"default", "C", "8", "9", ""};

// The pointer itself is kept, so the struct has to outlive its use here. Null is allowed, and so
// is a null member: each call through it is guarded first.
void mon_set_frame_ops(const mon_frame_ops *ops)
{
    mon_frame = ops;
}

void mon_set_parser_ops(const mon_parser_ops *ops)
{
    mon_parser = ops;
}

void mon_cpu_kinds_free(void)
{
    heap_free(mon_kinds);
    mon_kinds = nullptr;
    mon_kind_count = 0;
}

// Without a list of its own the machine's processors are of the 6502
// family.
static void mon_kinds_copy(const mon_cpu_kind *const *kinds)
{
    // The old list goes first, so the kinds passed in must not point into it. A pointer got
    // earlier from mon_current_cpu_kind is dangling after this.
    mon_cpu_kinds_free();
    int count = 0;
    while (kinds != nullptr && kinds[count] != nullptr)
        count++;
    if (count == 0) {
        mon_kinds = static_cast<mon_cpu_kind *>(heap_alloc(sizeof(mon_cpu_kind)));
        mon_cpu6502_fill(&mon_kinds[0]);
        mon_kind_count = 1;
        return;
    }
    mon_kinds = static_cast<mon_cpu_kind *>(heap_alloc(sizeof(mon_cpu_kind) * count));
    // The structs are copied by value, so the caller's list may go away after set-up, though the
    // functions they point to must stay valid.
    for (int i = 0; i < count; i++)
        mon_kinds[i] = *kinds[i];
    mon_kind_count = count;
}

// The first kind in the list is the current one for every memory space; null before set-up or
// after mon_cpu_kinds_free.
const mon_cpu_kind *mon_current_cpu_kind(void)
{
    return mon_kind_count > 0 ? &mon_kinds[0] : nullptr;
}

// Resets checkpoints, labels, stepping and the state commands change. The frame and parser ops,
// the last line, an open recording and mon_windows_closed are left alone, so they carry over when
// it is called again.
void mon_setup(mon_cpu_interface *computer, mon_cpu_interface *drive8,
               mon_cpu_interface *drive9, const mon_cpu_kind *const *kinds)
{
    if (mon_log == LOG_SILENT)
        mon_log = log_register_name("Monitor");
    mon_interfaces[MON_MEMSPACE_DEFAULT] = nullptr;
    mon_interfaces[MON_MEMSPACE_COMPUTER] = computer;
    mon_interfaces[MON_MEMSPACE_DRIVE8] = drive8;
    mon_interfaces[MON_MEMSPACE_DRIVE9] = drive9;
    mon_kinds_copy(kinds);
    mon_checkpoints_clear();
    mon_checkpoint_numbering_reset();
    mon_labels_clear();
    // Each space's dot address starts at 0 in its own space: with space 1, mon_addr_make(1, 0)
    // gives 0x10000.
    for (int space = 0; space < MON_MEMSPACE_COUNT; space++) {
        mon_hook_flags[space] = 0;
        mon_break_lists[space] = nullptr;
        mon_load_lists[space] = nullptr;
        mon_store_lists[space] = nullptr;
        mon_watch_recordings[space] = mon_watch_recording{};
        mon_dot_address[space] = mon_addr_make(space, 0);
    }
    mon_watch_loads_noted = mon_watch_stores_noted = 0;
    mon_default_memspace = MON_MEMSPACE_COMPUTER;
    mon_default_radix = MON_RADIX_HEX;
    mon_asm_mode = 0;
    mon_asm_address = MON_ADDR_NONE;
    mon_exit_request = MON_EXIT_STAY;
    mon_break_flag = 0;
    mon_sidefx = 0;
    mon_step = mon_step_state{};
    mon_calling_memspace = MON_MEMSPACE_COMPUTER;
    mon_active = 0;
}

const char *mon_memspace_name(int memspace)
{
    return memspace >= 0 && memspace <= MON_MEMSPACE_INVALID ? mon_space_names[memspace] : "";
}

const char *mon_memspace_prefix(int memspace)
{
    return memspace >= 0 && memspace <= MON_MEMSPACE_INVALID ? mon_space_prefixes[memspace] : "";
}

// --- memory and registers ------------------------------------------------

int mon_drive_space_check(int unit)
{
    mon_cpu_interface *drive = mon_interfaces[unit == 9 ? MON_MEMSPACE_DRIVE9 : MON_MEMSPACE_DRIVE8];
    // Only units 8 and 9 can fail. Another number looks up the drive 8 entry above but still
    // returns 1.
    if ((unit == 8 || unit == 9) && drive == nullptr) {
        mon_printf("True drive emulation not supported for this machine.\n");
        return 0;
    }
    return 1;
}

// The interface of a space 1-3 that can be used, or null.
static mon_cpu_interface *mon_space_interface(int memspace)
{
    if (memspace == MON_MEMSPACE_COMPUTER)
        return mon_interfaces[memspace];
    if (memspace == MON_MEMSPACE_DRIVE8 || memspace == MON_MEMSPACE_DRIVE9) {
        if (!mon_drive_space_check(memspace == MON_MEMSPACE_DRIVE8 ? 8 : 9))
            return nullptr;
        return mon_interfaces[memspace];
    }
    return nullptr;
}

// A space without an interface or read function yields 0, which a caller cannot tell from a stored
// zero. Drives are always read with bank 0, whatever bank was asked for.
uint8_t mon_mem_read_bank(int memspace, int bank, uint16_t address)
{
    mon_cpu_interface *cpu = mon_space_interface(memspace);
    if (cpu == nullptr || cpu->read == nullptr)
        return 0;
    return cpu->read(memspace == MON_MEMSPACE_COMPUTER ? bank : 0, address);
}

uint8_t mon_mem_read(int memspace, uint16_t address)
{
    // An out-of-range space falls back to index 0, which mon_setup leaves null, so the array is
    // never indexed outside its bounds. The bank is then 0 and mon_mem_read_bank rejects the space
    // itself.
    mon_cpu_interface *cpu = mon_interfaces[memspace >= 0 && memspace < MON_MEMSPACE_COUNT ? memspace : 0];
    return mon_mem_read_bank(memspace, cpu != nullptr ? cpu->current_bank : 0, address);
}

void mon_mem_write(int memspace, uint16_t address, uint8_t value)
{
    mon_cpu_interface *cpu = mon_space_interface(memspace);
    if (cpu == nullptr || cpu->write == nullptr)
        return;
    cpu->write(memspace == MON_MEMSPACE_COMPUTER ? cpu->current_bank : 0, address, value);
}

unsigned mon_register_get(int memspace, int reg)
{
    // The kind's own getter comes first. The switch below serves kinds without one and knows just
    // the five 6502 registers; others read as 0.
    const mon_cpu_kind *kind = mon_current_cpu_kind();
    if (kind != nullptr && kind->register_get != nullptr)
        return kind->register_get(memspace, reg);
    mon_cpu_interface *cpu = mon_space_interface(memspace);
    if (cpu == nullptr || cpu->registers == nullptr)
        return 0;
    const cpu6510_registers &r = *cpu->registers;
    switch (reg) {
    case MON_REG_A: return r.a;
    case MON_REG_X: return r.x;
    case MON_REG_Y: return r.y;
    case MON_REG_PC: return r.pc & 0xffff;
    case MON_REG_SP: return r.sp;
    default: return 0;
    }
}

// --- addresses -----------------------------------------------------------

int mon_addr_given(mon_space_addr a)
{
    return mon_addr_space(a) != MON_MEMSPACE_INVALID;
}

// Only an address in the default space changes. An explicit space, and the omitted address
// MON_ADDR_NONE, pass through untouched.
void mon_addr_default_space(mon_space_addr *a)
{
    if (mon_addr_space(*a) == MON_MEMSPACE_DEFAULT)
        *a = mon_addr_make(mon_default_memspace, mon_addr_location(*a));
}

int mon_addr_advance(mon_space_addr *a, int count)
{
    // A negative count works through unsigned wraparound: 5 with -1 gives 4 and returns 0, while 0
    // with -1 gives 0xffffffff, so the address becomes $ffff and 1 is returned. The space bits are
    // rebuilt separately and never take a carry.
    uint32_t sum = mon_addr_location(*a) + static_cast<uint32_t>(count);
    *a = mon_addr_make(mon_addr_space(*a), static_cast<uint16_t>(sum));
    return sum > 0xffff;
}

int mon_range_resolve(mon_space_addr *start, mon_space_addr *end, int both_required,
                      int default_length)
{
    // Complete means both ends are given in the same space. Otherwise, unless both are required, a
    // missing start comes from the dot address, and an end given in another space is moved into
    // the start's space.
    int complete = mon_addr_given(*start) && mon_addr_space(*start) == mon_addr_space(*end);
    if (!complete) {
        if (both_required)
            return -1;
        if (!mon_addr_given(*start))
            *start = mon_dot_address[mon_default_memspace];
        mon_addr_default_space(start);
        if (!mon_addr_given(*end)) {
            *end = *start;
            mon_addr_advance(end, default_length);
            return default_length;
        }
        *end = mon_addr_make(mon_addr_space(*start), mon_addr_location(*end));
    } else if (mon_addr_space(*start) == MON_MEMSPACE_DEFAULT) {
        mon_addr_default_space(start);
        mon_addr_default_space(end);
    }
    int s = mon_addr_location(*start), e = mon_addr_location(*end);
    // An end below the start means the range runs through $ffff to $0000. From $fff0 to $000f, e -
    // s is -65505, and adding 0x10001 gives 32 bytes, 16 on each side of the wrap.
    return e >= s ? e - s + 1 : e - s + 0x10001;
}

// Compares locations only, so the caller has to match the memory spaces. Without an end, just the
// start address matches.
int mon_addr_in_range(mon_space_addr start, mon_space_addr end, mon_space_addr address)
{
    uint16_t s = mon_addr_location(start), a = mon_addr_location(address);
    if (!mon_addr_given(end))
        return a == s;
    uint16_t e = mon_addr_location(end);
    // A wrapped range is two pieces: from $fff0 to $000f, $fffa and $0005 are inside and $8000 is
    // not.
    if (e < s)
        return a >= s || a <= e;
    return a >= s && a <= e;
}

// The default space is resolved now, so a later change of mon_default_memspace does not move the
// assembly. While the mode is on, the prompt shows this address and an empty line reaches the
// parser instead of repeating the last command.
void mon_assembler_start(mon_space_addr address)
{
    mon_addr_default_space(&address);
    mon_asm_mode = 1;
    mon_asm_address = address;
}

// --- output --------------------------------------------------------------

void mon_request_break(void)
{
    mon_break_flag = 1;
}

int mon_printf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char *text = string_vformat(format, args);
    va_end(args);
    int result;
    if (mon_frame != nullptr && mon_frame->write != nullptr) {
        result = mon_frame->write(text);
    } else {
        result = fputs(text, stdout) < 0 ? -1 : static_cast<int>(strlen(text));
        fflush(stdout);
    }
    heap_free(text);
    // A failed write raises the break flag, so a command that polls it can stop producing output
    // nobody receives.
    if (result < 0)
        mon_request_break();
    return result;
}

// --- lines ---------------------------------------------------------------

void mon_execute_line(const char *line)
{
    if (mon_parser != nullptr && mon_parser->execute_line != nullptr)
        mon_parser->execute_line(line);
    else
        mon_printf("No monitor commands are available.\n");
}

// Only notes the name. mon_handle_line opens the file once the current command has returned; a
// later request replaces an earlier one and null cancels it.
void mon_playback_request(const char *file_name)
{
    heap_free(mon_playback_pending);
    mon_playback_pending = file_name != nullptr ? string_dup(file_name) : nullptr;
}

void mon_record_start(const char *file_name)
{
    if (mon_record_file != nullptr) {
        mon_printf("Recording already in progress. Use 'stop' to end recording.\n");
        return;
    }
    FILE *f = fopen(file_name, "w");
    if (f == nullptr) {
        mon_printf("Cannot create `%s'.\n", file_name);
        return;
    }
    // Unbuffered, so each recorded line reaches the file at once and a failed write shows up in
    // the fprintf that caused it, not at the close.
    setvbuf(f, nullptr, _IONBF, 0);
    mon_record_file = f;
    mon_record_name = string_dup(file_name);
}

static void mon_record_close(void)
{
    fclose(mon_record_file);
    mon_record_file = nullptr;
    heap_free(mon_record_name);
    mon_record_name = nullptr;
}

void mon_record_stop(void)
{
    if (mon_record_file == nullptr) {
        mon_printf("No file is currently being recorded.\n");
        return;
    }
    // The message needs mon_record_name, which the close frees, so it has to be printed first.
    mon_printf("Closed file %s.\n", mon_record_name);
    mon_record_close();
}

static void mon_record_line(const char *line)
{
    if (mon_record_file == nullptr)
        return;
    if (fprintf(mon_record_file, "%s\n", line) < 0) {
        mon_printf("Error while recording commands. Output file closed.\n");
        mon_record_close();
    }
}

// A playback file's lines up to the end mark. A line longer than the buffer
// and a last line without its newline keep all their characters: only a
// newline is taken off.
static void mon_playback_run(const char *file_name)
{
    FILE *f = fopen(file_name, "rt");
    if (f == nullptr)
        f = system_file_open(file_name, nullptr, "rt");
    if (f == nullptr) {
        mon_printf("Playback for `%s' failed.\n", file_name);
        return;
    }
    char buffer[256];
    while (fgets(buffer, sizeof buffer, f) != nullptr) {
        if (strcmp(buffer, "stop\n") == 0)
            break;
        size_t length = strlen(buffer);
        // With 256 bytes, fgets holds at most 255 characters, so 254 and a newline fit. A
        // newline-terminated line of 255 or more arrives without its newline, and the rest of it
        // is read away before it is skipped.
        if (length > 0 && buffer[length - 1] == '\n') {
            buffer[length - 1] = '\0';
        } else if (!feof(f)) {
            // Cut in pieces it would run as other commands.
            int c;
            while ((c = fgetc(f)) != EOF && c != '\n') {
            }
            mon_printf("Playback line too long, skipped.\n");
            continue;
        }
        // Runs the line directly, not through mon_handle_line, so played-back lines are neither
        // recorded nor kept as the line to repeat.
        mon_execute_line(buffer);
    }
    fclose(f);
}

static void mon_refresh_views(void)
{
    if (mon_frame != nullptr && mon_frame->refresh_views != nullptr)
        mon_frame->refresh_views();
}

int mon_handle_line(char *line)
{
    mon_break_flag = 0;
    if (line == nullptr) {
        mon_printf("\n");
    } else {
        if (line[0] == '\0' && !mon_asm_mode) {
            heap_free(line);
            // A copy, because the old mon_last_line is freed below and this line takes its place.
            // Sharing the pointer would leave it dangling.
            line = mon_last_line != nullptr ? string_dup(mon_last_line) : nullptr;
        }
        if (line != nullptr) {
            // Recorded before it runs, so the command that ends a recording is itself written and
            // can serve as the end mark in playback, while the one that starts a recording is not.
            // A repeated line is recorded in full, not as an empty one.
            mon_record_line(line);
            mon_execute_line(line);
        }
    }
    if (mon_playback_pending != nullptr) {
        // The line handler owns the name now: a playback asked for inside
        // the file (the file itself, say) has no effect.
        char *name = mon_playback_pending;
        mon_playback_pending = nullptr;
        mon_playback_run(name);
        mon_playback_request(nullptr);
        heap_free(name);
    }
    heap_free(mon_last_line);
    mon_last_line = line;
    mon_refresh_views();
    return mon_exit_request;
}

// --- line input ----------------------------------------------------------

static char *mon_submitted_line = nullptr;

// Holds a single line: a second one handed in before the first is read replaces it. The completion
// runs last, when the line is already in place for mon_read_line to find.
void mon_submit_line(int echo, const char *line, void (*completion)(void))
{
    heap_free(mon_submitted_line);
    mon_submitted_line = string_dup(line != nullptr ? line : "");
    if (echo)
        mon_printf("%s\n", mon_submitted_line);
    if (completion != nullptr)
        completion();
}

// A line the windows handed in wins over the console's. Input that ended
// gives no line (the stay then lets the machine go on) rather than a
// wait that nothing could end.
char *mon_read_line(const char *prompt)
{
    if (mon_submitted_line == nullptr && mon_frame != nullptr && mon_frame->read_line != nullptr) {
        char *line = mon_frame->read_line(prompt);
        // A line may have been submitted while the console was waiting. It takes precedence, and
        // whatever the console returned is freed.
        if (mon_submitted_line == nullptr)
            return line;
        heap_free(line);
    }
    char *line = mon_submitted_line;
    // Clearing the pointer passes ownership to the caller; otherwise the next submission would
    // free a line still in use.
    mon_submitted_line = nullptr;
    return line;
}

// --- a stay in the monitor -----------------------------------------------

static void mon_on_sigint(int)
{
    mon_break_flag = 1;
}

static void mon_entry_prepare(void)
{
    if (mon_windows_closed) {
        if (mon_frame != nullptr && mon_frame->open != nullptr)
            mon_frame->open(mon_interfaces, MON_MEMSPACE_COUNT);
    } else if (mon_frame != nullptr && mon_frame->reopen != nullptr) {
        mon_frame->reopen();
    }
    // Only a single step clears this again before the stay ends.
    mon_windows_closed = 1;
    struct sigaction action {};
    action.sa_handler = mon_on_sigint;
    sigemptyset(&action.sa_mask);
    // The previous handler is saved for mon_entry_finish to restore, so an interrupt during the
    // stay only raises the break flag.
    sigaction(SIGINT, &action, &mon_previous_sigint);
    mon_active = 1;
    speed_restart_measurement();
    mon_refresh_views();
    // Each space that has an interface starts at its processor's program counter, overwriting the
    // dot address left from the last stay. The instruction shown below relies on this.
    for (int space = MON_MEMSPACE_COMPUTER; space <= MON_MEMSPACE_DRIVE9; space++)
        if (mon_interfaces[space] != nullptr)
            mon_dot_address[space] = mon_addr_make(space, mon_register_get(space, MON_REG_PC));
    mon_printf("\n** Monitor");
    mon_cpu_interface *computer = mon_interfaces[MON_MEMSPACE_COMPUTER];
    if (mon_calling_memspace == MON_MEMSPACE_COMPUTER && computer != nullptr
        && computer->line_cycle != nullptr) {
        unsigned line = 0, cycle = 0;
        computer->line_cycle(&line, &cycle);
        mon_printf(" %03i %03i\n", line, cycle);
    } else {
        mon_printf("\n");
    }
    if (mon_step.show_instruction) {
        int space = mon_calling_memspace;
        if (space >= MON_MEMSPACE_COMPUTER && space <= MON_MEMSPACE_DRIVE9)
            mon_disassemble_instruction(mon_dot_address[space]);
        mon_step.show_instruction = 0;
    }
}

static char *mon_prompt_make(void)
{
    // The caller frees the text. With $0801 it is ".0801  " in assembler mode, and "(C:$0801) "
    // when the computer is the default space.
    if (mon_asm_mode)
        return string_format(".%04x  ", mon_addr_location(mon_asm_address));
    return string_format("(%s:$%04x) ", mon_memspace_prefix(mon_default_memspace),
                         mon_addr_location(mon_dot_address[mon_default_memspace]));
}

static void mon_entry_finish(void)
{
    mon_active = 0;
    // The calling processor takes its registers back as the stay ends; a
    // note left for it would make it take them again later, undoing the
    // instructions run since.
    mon_take_registers_changed(mon_calling_memspace);
    speed_restart_measurement();
    if (mon_exit_request == MON_EXIT_QUIT)
        host_exit(0);
    // Reset for the next stay, whose loop would otherwise end before reading a line.
    mon_exit_request = MON_EXIT_STAY;
    sigaction(SIGINT, &mon_previous_sigint, nullptr);
    int stay_open = mon_frame != nullptr && mon_frame->stay_open != nullptr && mon_frame->stay_open();
    if (mon_frame == nullptr)
        return;
    // Windows left open by a single step, or a console that asks to stay, are only suspended;
    // otherwise they are closed.
    if (mon_windows_closed && !stay_open) {
        if (mon_frame->close != nullptr)
            mon_frame->close();
    } else if (mon_frame->suspend_views != nullptr) {
        mon_frame->suspend_views();
    }
}

void mon_enter(void)
{
    if (mon_active)
        return; // a hook met while a command runs the processor
    mon_entry_prepare();
    // A line submitted beforehand is enough to go on without a console: it is run, and the next
    // read returns null and ends the stay.
    if ((mon_frame == nullptr || mon_frame->read_line == nullptr) && mon_submitted_line == nullptr) {
        // Nobody can type a command: the machine goes on at once.
        log_write_info(mon_log, "No monitor console: resuming.");
        mon_exit_request = MON_EXIT_RESUME;
    }
    while (mon_exit_request == MON_EXIT_STAY) {
        char *prompt = mon_prompt_make();
        char *line = mon_read_line(prompt);
        heap_free(prompt);
        int ended = line == nullptr;
        mon_handle_line(line);
        // Input that ended stays ended: waiting on it would hang.
        if (ended && mon_exit_request == MON_EXIT_STAY)
            mon_exit_request = MON_EXIT_RESUME;
    }
    mon_entry_finish();
}

static void mon_entry_trap(uint16_t, void *)
{
    mon_calling_memspace = MON_MEMSPACE_COMPUTER;
    mon_enter();
}

// Nothing is entered here. The trap runs later from the main processor, which is why it names the
// computer as the calling space before the stay begins.
void mon_request_entry(void)
{
    interrupt_request_maincpu_trap(mon_entry_trap, nullptr);
}
