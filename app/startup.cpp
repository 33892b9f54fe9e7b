// startup.cpp - the program's main routine and its counterpart at exit.
//
// Start-up brings the components up in a fixed order: processor records,
// settings, options, factory values, settings file, command line, log,
// machine, images named on the command line; then it enters the main
// processor loop, which never returns. The program ends through the exit
// routine, which runs the shut-down chain here.
//
// Components that are not built yet (the desktop front end, image
// attachment, event recording, the tune player,
// the drives, the monitor) have their places in these sequences marked.
#include "app/startup.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/charset.h"
#include "core/cmdline.h"
#include "core/debug.h"
#include "core/event.h"
#include "core/file_util.h"
#include "core/log.h"
#include "core/raminit.h"
#include "core/resources.h"
#include "core/romtrap.h"
#include "core/sysfile.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "frontend/console_model.h"
#include "frontend/joystick_host.h"
#include "frontend/tunebox_info.h"
#include "frontend/ui.h"
#include "host/host.h"
#include "machine/c64.h"
#include "machine/c64mem.h"
#include "machine/joystick.h"
#include "machine/kbdbuf.h"
#include "machine/keyboard.h"
#include "machine/maincpu.h"
#include "machine/psid.h"
#include "media/attach.h"
#include "media/autostart.h"
#include "media/diskimage.h"
#include "media/fliplist.h"
#include "media/fsdevice.h"
#include "media/printer.h"
#include "media/serial.h"
#include "media/tape.h"
#include "media/vdrive.h"
#include "monitor/mon.h"
#include "monitor/mon_console.h"
#include "sound/sound.h"
#include "video/palette.h"
#include "video/screenshot.h"
#include "video/video_host.h"

namespace {

// Help needs no window: asked for, the desktop front end is not set up, so
// that it is given without a display too.
bool startup_help_requested = false;

char *startup_autostart_name = nullptr;
int startup_autostart_mode = 0; // 0 run, 1 only load
char *startup_disk_names[4] = {};  // units 8-11
char *startup_tape_name = nullptr;
void (*startup_run_hook)(void) = nullptr;

int startup_show_help(const char *argument, int extra)
{
    cmdline_print_help();
    host_exit(0);
}

int startup_set_console(const char *argument, int extra)
{
    startup_console_mode = 1;
    return 0;
}

int startup_set_defaults(const char *argument, int extra)
{
    return resource_apply_factory_values();
}

int startup_set_autostart(const char *argument, int mode)
{
    string_assign(&startup_autostart_name, argument);
    startup_autostart_mode = mode;
    return 0;
}

int cmdline_attach(const char *argument, int unit)
{
    if (unit == 1) {
        string_assign(&startup_tape_name, argument);
    } else if (unit >= 8 && unit <= 11) {
        string_assign(&startup_disk_names[unit - 8], argument);
    } else {
        host_report_start_error("cmdline_attach(): unexpected unit number %d?!\n", unit);
    }
    return 0;
}

const option_declaration startup_main_options[] = {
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

const option_declaration startup_attach_options[] = {
    option_call("-autostart", startup_set_autostart, 0, 1, "<name>",
                "Attach and autostart tape/disk image <name>"),
    option_call("-autoload", startup_set_autostart, 1, 1, "<name>",
                "Attach and autoload tape/disk image <name>"),
    option_call("-1", cmdline_attach, 1, 1, "<name>", "Attach <name> as a tape image"),
    option_call("-8", cmdline_attach, 8, 1, "<name>", "Attach <name> as a disk image in drive #8"),
    option_call("-9", cmdline_attach, 9, 1, "<name>", "Attach <name> as a disk image in drive #9"),
    option_call("-10", cmdline_attach, 10, 1, "<name>", "Attach <name> as a disk image in drive #10"),
    option_call("-11", cmdline_attach, 11, 1, "<name>", "Attach <name> as a disk image in drive #11"),
    option_end(),
};

struct startup_component {
    const char *name;
    int (*register_fn)(void);
    bool in_tune_player;
};

int startup_register_resources(void)
{
    if (resource_store_create("C64") < 0) {
        host_report_start_error("Cannot initialize resource handling.\n");
        return -1;
    }
    static const startup_component components[] = {
        {"log", log_register_resources, true},
        {"system file locator", system_file_register_resources, true},
        {"UI", ui_register_settings, true},
        {"file system", attach_register_resources, true},
        {"file system device", fsdevice_register_resources, true},
        {"disk image", disk_image_register_resources, true},
        {"event", event_register_resources, true},
        {"debug", debug_register_resources, true},
        {"machine", machine_register_resources, true},
        {"joystick", joystick_host_register_settings, true},
        {"RAM", raminit_register_resources, true},
    };
    for (const startup_component &c : components) {
        if (c.register_fn() < 0) {
            host_report_start_error("Cannot initialize %s resources.\n", c.name);
            return -1;
        }
    }
    return 0;
}

int startup_register_main_options(void)
{
    if (cmdline_add_table(startup_main_options) < 0)
        return -1;
    if (startup_tunebox_mode)
        return 0;
    return cmdline_add_table(startup_attach_options);
}

int startup_register_options(void)
{
    if (cmdline_table_create() < 0) {
        host_report_start_error("Cannot initialize command-line handling.\n");
        return -1;
    }
    static const startup_component components[] = {
        {"log", log_register_options, true},
        {"main", startup_register_main_options, true},
        {"system file locator", system_file_register_options, true},
        {"UI", ui_register_options, false},
        {"attach", attach_register_options, false},
        {"disk image", disk_image_register_options, false},
        {"event", event_register_options, true},
        {"machine", machine_register_options, true},
        {"file system", fsdevice_register_options, false},
        {"joystick", joystick_host_register_options, false},
        {"keyboard", keybuf_register_options, false},
        {"RAM", raminit_register_options, false},
    };
    for (const startup_component &c : components) {
        if (startup_tunebox_mode && !c.in_tune_player)
            continue;
        if (c.register_fn() < 0) {
            host_report_start_error("Cannot initialize %s command-line options.\n", c.name);
            return -1;
        }
    }
    return 0;
}

int startup_parse_command_line(int argc, char **argv)
{
    if (cmdline_apply(&argc, argv) < 0) {
        host_report_start_error("Error parsing command-line options, bailing out. For help use '-help'\n");
        return -1;
    }
    int next = 1;
    if (argc >= 1 && startup_autostart_name == nullptr) {
        startup_autostart_name = string_dup(argv[next++]);
        startup_autostart_mode = 0;
    }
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

void startup_write_banner(void)
{
    char *program = host_program_base_name();
    log_write_plain("QARN version %s.", QARN_VERSION);
    log_write_plain(" ");
    log_write_plain("Welcome to %s, the cycle-exact emulator of the C64.", program);
    log_write_plain(" ");
    log_write_plain("QARN comes with ABSOLUTELY NO WARRANTY; ROM images are the user's to supply.");
    log_write_plain(" ");
    heap_free(program);
}

// The tune player plays with the software SID at a fixed rate, whatever
// the user's settings say; no drive is emulated.
void startup_force_tune_player_settings(void)
{
    static const struct {
        const char *name;
        int value;
    } forced[] = {
        {"Drive8Type", 0}, {"Sound", 1}, {"SidEngine", 1}, {"SidModel", 0}, {"SidFilters", 1},
        {"SoundSampleRate", 44100}, {"SoundSpeedAdjustment", 2}, {"SoundBufferSize", 1000},
        {"SoundSuspendTime", 0},
    };
    for (const auto &f : forced)
        resource_set(f.name, f.value);
}

int startup_load_tune(void)
{
    if (!startup_tunebox_mode || startup_autostart_name == nullptr)
        return 0;
    if (machine_load_tune_file(startup_autostart_name) < 0) {
        log_write_error(LOG_DEFAULT, "`%s' is not a valid PSID file.", startup_autostart_name);
        return -1;
    }
    return 0;
}

int startup_read_settings_file(void)
{
    int result = resource_read_file(nullptr);
    // A file with invalid lines keeps the settings its valid lines gave:
    // starting over from factory values would drop them, and a later save
    // would overwrite the user's file with those factory values.
    if (result < 0 && result != -2) {
        if (resource_apply_factory_values() < 0) {
            host_report_start_error("Cannot set defaults.\n");
            return -1;
        }
    }
    // A missing or foreign default fliplist is no reason not to start.
    char *fliplist = host_fliplist_path();
    fliplist_read_file(-1, fliplist, 0);
    heap_free(fliplist);
    return 0;
}

int startup_init_machine(void)
{
    int core_dump = 0;
    resource_get("DoCoreDump", &core_dump);
    host_install_signal_handlers(core_dump);
    if (!startup_tunebox_mode) {
        palette_open_log();
        graphics_output_init();
        screenshot_open_log();
        drivecpu_create_scheduler(&drivecpu_units[0]);
        drivecpu_create_scheduler(&drivecpu_units[1]);
    }
    maincpu_setup();
    event_setup();
    if (machine_setup() < 0) {
        log_write_error(LOG_DEFAULT, "Machine initialization failed.");
        return -1;
    }
    if (!startup_tunebox_mode && console_register_class() < 0) {
        log_write_error(LOG_DEFAULT, "Console initialization failed.");
        return -1;
    }
    keyboard_setup();
    if (!startup_tunebox_mode) {
        joystick_setup();
        disk_image_open_logs();
        vdrive_open_logs();
    }
    return 0;
}

// The user named the image and would otherwise never learn why the machine
// came up without it: the log alone is a file nobody is reading.
void startup_report_failure(const char *box_text, const char *format, ...) QARN_PRINTF(2, 3);
void startup_report_failure(const char *box_text, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char *detail = string_vformat(format, args);
    va_end(args);
    ui_report_failure(detail, box_text);
    heap_free(detail);
}

void startup_autostart_from_command_line(void)
{
    char *colon = strrchr(startup_autostart_name, ':');
    int result = 0;
    bool started = false;
    if (colon != nullptr) {
        std::string image(startup_autostart_name, colon - startup_autostart_name);
        if (file_exists(image.c_str())) {
            petscii_convert_string(colon + 1, 0);
            char *program = startup_decode_hex_escapes(colon + 1);
            result = autostart_detect_and_start(image.c_str(), program, 0, startup_autostart_mode);
            heap_free(program);
            started = true;
        }
    }
    if (!started)
        result = autostart_detect_and_start(startup_autostart_name, nullptr, 0, startup_autostart_mode);
    if (result < 0)
        startup_report_failure("Cannot autostart specified file.", "Cannot autostart `%s'.",
                               startup_autostart_name);
}

void startup_attach_from_command_line(void)
{
    if (startup_tunebox_mode)
        return;
    if (startup_autostart_name != nullptr)
        startup_autostart_from_command_line();
    for (int unit = 8; unit <= 11; unit++) {
        const char *name = startup_disk_names[unit - 8];
        if (name != nullptr && attach_image_to_unit(unit, name) < 0)
            startup_report_failure("Cannot attach specified file",
                                   "Cannot attach disk image `%s' to unit %d.", name, unit);
    }
    if (startup_tape_name != nullptr && tape_attach_file(1, startup_tape_name) < 0)
        startup_report_failure("Cannot attach specified file", "Cannot attach tape image `%s'.",
                               startup_tape_name);
}

// The desktop front end may take its own options out of the list.
int startup_setup_ui(int *argc, char **argv)
{
    if (ui_setup(argc, argv) < 0) {
        host_report_start_error("Cannot initialize the UI.\n");
        return -1;
    }
    // The first emulation window opens with the machine: an error met
    // until then (a sound device that cannot open) shows over it.
    ui_hold_error_boxes();
    return 0;
}

// Every spelling of help in the start-up options.
bool startup_is_help_option(const char *argument)
{
    for (const option_declaration *o = startup_main_options; o->name != nullptr; o++) {
        if (o->function == startup_show_help && strcmp(o->name, argument) == 0)
            return true;
    }
    return false;
}

// The exit routine: the host runs it once, at exit() or before it.
void startup_exit_routine(void)
{
    log_write_plain("\nExiting...");
    emulator_shutdown();
}

} // namespace

char *startup_decode_hex_escapes(const char *text)
{
    size_t length = strlen(text);
    char *out = static_cast<char *>(heap_alloc(length + 1));
    size_t used = 0;
    for (size_t i = 0; i < length; i++) {
        if (text[i] != '$') {
            out[used++] = text[i];
            continue;
        }
        unsigned value = 0;
        size_t j = i + 1;
        for (; j < length && string_hex_digit(text[j]) >= 0; j++)
            value = (value * 16 + static_cast<unsigned>(string_hex_digit(text[j]))) & 0xff;
        out[used++] = static_cast<char>(value);
        if (j == i + 1)
            break; // no digit: the byte 0 ends the text
        i = j - 1;
    }
    out[used] = '\0';
    return out;
}

void startup_set_run_hook(void (*hook)(void))
{
    startup_run_hook = hook;
}

static int startup_prepare_steps(int argc, char **argv)
{
    for (int i = 0; i < argc; i++) {
        if (strcmp(argv[i], "-console") == 0)
            startup_console_mode = 1;
        if (strcmp(argv[i], "-tunebox") == 0)
            startup_tunebox_mode = 1;
        if (startup_is_help_option(argv[i]))
            startup_help_requested = true;
    }
    host_layer_init(&argc, argv);
    host_set_exit_routine(startup_exit_routine);
    // What the layers below reach of the front end: its message boxes, its
    // part of every frame.
    ui_install();
    psid_set_info_hooks(&tunebox_info_log_hooks);
    if (atexit(host_on_interrupt) != 0) {
        perror("atexit");
        return -1;
    }
    // The processors' records exist before any setting does (the machine
    // binds the drive processors' records with its own).
    maincpu_interrupts_create();
    machine_prepare_chip_contexts();
    maincpu_create_scheduler();
    system_file_setup("C64");

    if (startup_register_resources() < 0 || startup_register_options() < 0)
        return -1;
    if (resource_apply_factory_values() < 0) {
        host_report_start_error("Cannot set defaults.\n");
        return -1;
    }
    if (!startup_console_mode && !startup_help_requested && startup_setup_ui(&argc, argv) < 0)
        return -1;
    if (startup_tunebox_mode)
        startup_force_tune_player_settings();
    else if (startup_read_settings_file() < 0)
        return -1;
    if (startup_parse_command_line(argc, argv) < 0)
        return -1;
    // Still here: what looked like help was the argument of an option. The
    // options are read: the front end gets only the program name.
    int ui_argc = 1;
    if (!startup_console_mode && startup_help_requested && startup_setup_ui(&ui_argc, argv) < 0)
        return -1;
    if (log_start() < 0)
        host_report_start_error("Cannot startup logging system.\n");
    startup_write_banner();
    if (!startup_console_mode && (ui_late_init() < 0 || video_host_init() < 0))
        return -1;
    if (startup_load_tune() < 0)
        return -1;
    if (startup_init_machine() < 0)
        return -1;
    // In console mode the monitor's console is the terminal.
    if (startup_console_mode)
        mon_set_frame_ops(mon_console_frame_ops());
    startup_attach_from_command_line();
    return 0;
}

int startup_prepare(int argc, char **argv)
{
    int result = startup_prepare_steps(argc, argv);
    // No window will come: the boxes that waited go to the terminal. Else
    // the front end shows them once its window is on the screen.
    if (result < 0)
        ui_release_error_boxes();
    return result;
}

int emulator_main(int argc, char **argv)
{
    if (startup_prepare(argc, argv) < 0)
        return -1;
    if (startup_run_hook != nullptr)
        startup_run_hook();
    log_write_info(LOG_DEFAULT, "Main CPU: starting at ($FFFC).");
    maincpu_run();
}

void emulator_shutdown(void)
{
    machine_shutdown_hardware();
    joystick_host_shutdown();
    sound_close_device();
    printer_release();
    graphics_output_shutdown();
    attach_release();
    fliplist_release();
    tape_release();
    rom_trap_free_all();
    serial_release();
    keybuf_free_option_text();
    keyboard_free_keymap();
    mon_cpu_kinds_free();
    // The console windows, then:
    cmdline_table_free();
    resource_store_free();
    drive_teardown();
    maincpu_delete_scheduler();
    maincpu_monitor_interface_free();
    maincpu_interrupts_free();
    video_host_shutdown();
    ui_release_settings();
    ui_exit_hook();
    system_file_release();
    system_file_release_directory();
    log_release_all();
    event_release();
    fsdevice_free_resource_strings();
    machine_free_resources();
    autostart_release();
    heap_free(startup_autostart_name);
    startup_autostart_name = nullptr;
    for (char *&name : startup_disk_names) {
        heap_free(name);
        name = nullptr;
    }
    heap_free(startup_tape_name);
    startup_tape_name = nullptr;
    log_release_file_name();
    log_close_sink();
}
