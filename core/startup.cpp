// startup.cpp - the program's main routine and its counterpart at exit.
//
// Start-up brings the components up in a fixed order: settings, options,
// factory values, settings file, command line, log. The emulated machine
// joins this sequence when it is built; until then start-up ends after the
// log banner.
#include "core/startup.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cmdline.h"
#include "core/debug.h"
#include "core/log.h"
#include "core/raminit.h"
#include "core/resources.h"
#include "core/romtrap.h"
#include "core/sysfile.h"
#include "frontend/host.h"
#include "frontend/ui.h"
#include "machine/c64.h"
#include "machine/c64mem.h"
#include "machine/maincpu.h"

// Brings the emulator's services up one phase at a time, tears them down again, and answers reset
// and processor-jam requests. emulator_main drives the static helpers: components first register
// their settings and options, then values are layered as factory, settings file and command line,
// so a later source overrides an earlier one. Most failing phases end start-up with -1, while a
// failed settings-file read or log start is survived. emulator_shutdown releases what these phases
// created, including the autostart name kept here. The two machine_ functions at the end share no
// state with start-up except the processor's interrupt record.
int startup_console_mode = 0;
int startup_tunebox_mode = 0;

// Heap copy of the first leftover argument, owned here and freed by emulator_shutdown; nullptr
// means that none has been taken yet.
static char *startup_autostart_name = nullptr;
static int startup_autostart_mode = 0; // 0 run, 1 only load

static int startup_show_help(const char *argument, int extra)
{
    // Does not return to the parser: exit(0) ends the process and runs the atexit handler that
    // emulator_main registered earlier.
    cmdline_print_help();
    exit(0);
}

static int startup_set_console(const char *argument, int extra)
{
    startup_console_mode = 1;
    return 0;
}

static int startup_set_defaults(const char *argument, int extra)
{
    // Runs while the command line is parsed, after the settings file was read, so it also replaces
    // values that came from that file.
    return resource_apply_factory_values();
}

// Rows made with option_call run a handler, while option_set rows store a fixed value in the named
// setting: "-core" writes 1 to DoCoreDump and "+core" writes 0.
static const option_declaration startup_main_options[] = {
    option_call("-help", startup_show_help, 0, 0, nullptr,
                "Show a list of the available options and exit normally"),
    option_call("-?", startup_show_help, 0, 0, nullptr,
                "Show a list of the available options and exit normally"),
    option_call("-h", startup_show_help, 0, 0, nullptr,
                "Show a list of the available options and exit normally"),
    option_call("-console", startup_set_console, 0, 0, nullptr, "Console mode (for music playback)"),
    option_set("-core", "DoCoreDump", 1, "Allow production of core dumps"),
    option_set("+core", "DoCoreDump", 0, "Do not produce core dumps"),
    option_call("-default", startup_set_defaults, 0, 0, nullptr, "Restore default (factory) settings"),
    option_end(),
};

// Pairs a registration function, which reports failure with a negative value, with the name used
// in the error message.
struct startup_component {
    const char *name;
    int (*register_fn)(void);
};

static int startup_register_resources(void)
{
    // The store has to exist before the loop below, because the components add their tables to it.
    if (resource_store_create("C64") < 0) {
        host_report_start_error("Cannot initialize resource handling.\n");
        return -1;
    }
    static const startup_component components[] = {
        {"log", log_register_resources},
        {"system file locator", system_file_register_resources},
        {"debug", debug_register_resources},
        {"machine", machine_register_resources},
        {"RAM", raminit_register_resources},
    };
    // Stops at the first failure, so later components stay unregistered and start-up is abandoned.
    for (const startup_component &c : components) {
        if (c.register_fn() < 0) {
            host_report_start_error("Cannot initialize %s resources.\n", c.name);
            return -1;
        }
    }
    return 0;
}

static int startup_register_main_options(void)
{
    return cmdline_add_table(startup_main_options);
}

static int startup_register_options(void)
{
    // As with the settings store, the option table must be created before a component adds its
    // rows.
    if (cmdline_table_create() < 0) {
        host_report_start_error("Cannot initialize command-line handling.\n");
        return -1;
    }
    static const startup_component components[] = {
        {"log", log_register_options},
        {"main", startup_register_main_options},
        {"system file locator", system_file_register_options},
        {"machine", machine_register_options},
        {"RAM", raminit_register_options},
    };
    for (const startup_component &c : components) {
        if (c.register_fn() < 0) {
            host_report_start_error("Cannot initialize %s command-line options.\n", c.name);
            return -1;
        }
    }
    return 0;
}

static int startup_parse_command_line(int argc, char **argv)
{
    // On return argc counts the leftover arguments without the program name, and they are read
    // from argv[1] to argv[argc]; hence the inclusive comparisons below.
    if (cmdline_apply(&argc, argv) < 0) {
        host_report_start_error("Error parsing command-line options, bailing out. For help use '-help'\n");
        return -1;
    }
    int next = 1;
    if (argc >= 1 && startup_autostart_name == nullptr) {
        startup_autostart_name = string_dup(argv[next++]);
        startup_autostart_mode = 0;
    }
    // With one leftover, argc is 1 and next has become 2, so parsing succeeds. With "a b", argc is
    // 2: "a" is taken, next is 2, and " b" is reported as extra and fails start-up.
    if (next <= argc) {
        std::string extra;
        for (int i = next; i <= argc; i++) {
            extra += ' ';
            extra += argv[i];
        }
        host_report_start_error("Extra arguments on command-line: %s\n", extra.c_str());
        return -1;
    }
    return 0;
}

static void startup_write_banner(void)
{
    // The name is a heap string that this function must free after the banner is written.
    char *program = host_program_base_name();
    log_write_plain("QARN version %s.", QARN_VERSION);
    log_write_plain(" ");
    log_write_plain("Welcome to %s, the cycle-exact emulator of the C64.", program);
    log_write_plain(" ");
    log_write_plain("QARN comes with ABSOLUTELY NO WARRANTY; ROM images are the user's to supply.");
    log_write_plain(" ");
    heap_free(program);
}

static void startup_read_settings_file(void)
{
    int result = resource_read_file(nullptr);
    // A file with invalid lines keeps the settings its valid lines gave:
    // starting over from factory values would drop them, and a later save
    // would overwrite the user's file with those factory values.
    if (result < 0 && result != -2) {
        if (resource_apply_factory_values() < 0)
            host_report_start_error("Cannot set defaults.\n");
    }
}

static int startup_init_machine(void)
{
    maincpu_setup();
    if (machine_setup() < 0) {
        log_write_error(LOG_DEFAULT, "Machine initialization failed.");
        return -1;
    }
    return 0;
}

int emulator_main(int argc, char **argv)
{
    // This scan comes before the host layer starts and long before real option parsing, so both
    // flags are already set when host_layer_init runs. It matches the exact text at any position.
    for (int i = 0; i < argc; i++) {
        if (strcmp(argv[i], "-console") == 0)
            startup_console_mode = 1;
        if (strcmp(argv[i], "-tunebox") == 0)
            startup_tunebox_mode = 1;
    }
    host_layer_init(&argc, argv);
    // Registered before options are parsed, so an exit from an option handler is covered too.
    // perror is used because the log has not started yet.
    if (atexit(host_on_interrupt) != 0) {
        perror("atexit");
        return -1;
    }
    // The processors' records exist before any setting does.
    maincpu_interrupts_create();
    maincpu_create_scheduler();
    // Must come before factory values are applied: the Directory setting defaults to "$$", which
    // its setter replaces with the default path stored by this call. With no path stored, it would
    // substitute an empty text.
    system_file_setup("C64");

    if (startup_register_resources() < 0 || startup_register_options() < 0)
        return -1;
    if (resource_apply_factory_values() < 0) {
        host_report_start_error("Cannot set defaults.\n");
        return -1;
    }
    // Tune player mode skips the user's file and so starts from factory values plus the command
    // line.
    if (!startup_tunebox_mode)
        startup_read_settings_file();
    if (startup_parse_command_line(argc, argv) < 0)
        return -1;
    // The log starts after the file and the command line so that its own settings from both are in
    // place; a failure is reported but start-up goes on.
    if (log_start() < 0)
        host_report_start_error("Cannot startup logging system.\n");
    startup_write_banner();
    if (startup_init_machine() < 0)
        return -1;

    // The chips the Kernal needs beside memory (CIAs, VIC-II) come next; until
    // then the machine stops once its memory and ROMs are set up.
    log_write_plain("The emulated machine is not complete yet; stopping after its set-up.");
    return 0;
}

void emulator_shutdown(void)
{
    rom_trap_free_all();
    cmdline_table_free();
    // The store goes before system_file_release_directory below, since its Directory entry refers
    // to the text freed there.
    resource_store_free();
    maincpu_delete_scheduler();
    maincpu_monitor_interface_free();
    maincpu_interrupts_free();
    system_file_release();
    system_file_release_directory();
    log_release_all();
    heap_free(startup_autostart_name);
    startup_autostart_name = nullptr;
    machine_free_resources();
    log_release_file_name();
    log_close_sink();
}

void machine_request_reset(int mode)
{
    // Other modes are rejected before anything is touched, so they neither change RAM nor request
    // a reset.
    if (mode != 0 && mode != 1)
        return;
    if (mode == 1) {
        // A hard reset is a power cycle: RAM comes up with its pattern. The
        // machine's own hard-reset hook joins here with the machine.
        mem_fill_powerup_pattern();
    }
    // Without an interrupt record the request is dropped, though for mode 1 the RAM pattern has
    // already been written by then.
    if (maincpu_interrupts != nullptr)
        interrupt_request_reset(maincpu_interrupts);
}

int machine_ask_jam_action(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    // string_vformat returns a new heap string, which is needed until the prompt has returned and
    // is freed right after it.
    char *text = string_vformat(format, args);
    va_end(args);
    int answer = ui_cpu_jam_prompt(text);
    heap_free(text);
    // The reset answers are one higher than the modes of machine_request_reset: 1 corresponds to
    // mode 0 and 2 to mode 1. An unlisted answer counts as going on.
    switch (answer) {
    case UI_JAM_RESET:
        return 1;
    case UI_JAM_HARD_RESET:
        return 2;
    case UI_JAM_MONITOR:
        return 3;
    default:
        return 0;
    }
}
