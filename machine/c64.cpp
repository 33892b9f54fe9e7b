// c64.cpp - the C64 as a whole: settings, options, set-up, reset, timing
// change, the frame hook and shutdown.

#include "machine/c64.h"

#include "core/clkguard.h"
#include "core/cmdline.h"
#include "core/event.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/romtrap.h"
#include "core/speed.h"
#include "core/startup_mode.h"
#include "core/ui_services.h"
#include "drive/ieee488.h"
#include "machine/c64cia.h"
#include "machine/c64drivehooks.h"
#include "machine/c64iec.h"
#include "machine/c64mem.h"
#include "machine/c64restore.h"
#include "machine/c64rom.h"
#include "machine/c64snapshot.h"
#include "machine/cart/cartridge.h"
#include "machine/cia.h"
#include "machine/ciatimer.h"
#include "machine/joystick.h"
#include "machine/kbdbuf.h"
#include "machine/keyboard.h"
#include "machine/maincpu.h"
#include "machine/mouse_host.h"
#include "media/attach.h"
#include "media/autostart.h"
#include "media/datasette.h"
#include "media/printer.h"
#include "media/rs232.h"
#include "media/rsuser.h"
#include "media/serial.h"
#include "media/serial_command.h"
#include "media/tape.h"
#include "sound/sid.h"
#include "sound/sound.h"
#include "video/screenshot.h"
#include "video/vicii.h"
#include "video/video_host.h"
#include "video/video_settings.h"

frame_timing machine_timing = {63, 19656, 985248, 50.124542124542124, 312};
int machine_emu_id = 0;
char *machine_kernal_rev = nullptr;

namespace {

struct machine_standard {
    int standard;
    frame_timing timing;
};

constexpr machine_standard machine_standards[] = {
    {MACHINE_SYNC_PAL, {63, 19656, 985248, 50.124542124542124, 312}},
    {MACHINE_SYNC_NTSC, {65, 17095, 1022730, 59.82626498976309, 263}},
    {MACHINE_SYNC_NTSC_OLD, {64, 16768, 1022730, 60.99296278625955, 262}},
};

// Before any setting is applied, so that the factory value (PAL) takes the
// path of a change and sets the timing up.
int machine_video_standard = 0;
char *machine_chargen_name = nullptr;
char *machine_kernal_name = nullptr;
char *machine_basic_name = nullptr;
int machine_sid_stereo_address = 0;
log_id machine_log = LOG_SILENT;

const machine_standard *machine_find_standard(int standard)
{
    for (const machine_standard &s : machine_standards) {
        if (s.standard == standard)
            return &s;
    }
    return nullptr;
}

int machine_set_video_standard(int value, int param)
{
    if (machine_find_standard(value) == nullptr)
        return -1;
    if (value != machine_video_standard) {
        machine_video_standard = value;
        machine_change_timing(value);
    }
    return 0;
}

// A ROM name change reloads the image only once the machine has loaded its
// ROMs: before that, the first load picks the final names up.
int machine_set_rom_name(char **slot, const char *name, int (*load)(const char *))
{
    if (string_assign(slot, name) < 0)
        return 0;
    if (!mem_roms_loaded())
        return 0;
    return load(*slot);
}

int machine_set_chargen_name(const char *name, int param)
{
    return machine_set_rom_name(&machine_chargen_name, name, mem_load_chargen);
}

int machine_set_kernal_name(const char *name, int param)
{
    return machine_set_rom_name(&machine_kernal_name, name, mem_load_kernal);
}

int machine_set_basic_name(const char *name, int param)
{
    return machine_set_rom_name(&machine_basic_name, name, mem_load_basic);
}

// The identification registers share IO2 with the cartridge, which answers
// first; switching them on under a cartridge would show nothing.
int machine_set_emu_id(int value, int param)
{
    if (value != 0 && cartridge_active_kind != -1)
        return -1;
    machine_emu_id = value != 0;
    return 0;
}

int machine_set_kernal_rev(const char *revision, int param)
{
    string_assign(&machine_kernal_rev, revision);
    return 0;
}

int machine_set_sid_stereo_address(int address, int param)
{
    if (sid_set_stereo_address(address, param) < 0)
        return -1;
    machine_sid_stereo_address = address;
    return 0;
}

const resource_declaration machine_resources[] = {
    resource_int("MachineVideoStandard", MACHINE_SYNC_PAL, &machine_video_standard,
                 machine_set_video_standard),
    resource_string("ChargenName", "chargen", &machine_chargen_name, machine_set_chargen_name),
    resource_string("KernalName", "kernal", &machine_kernal_name, machine_set_kernal_name),
    resource_string("BasicName", "basic", &machine_basic_name, machine_set_basic_name),
    resource_int("EmuID", 0, &machine_emu_id, machine_set_emu_id),
    resource_string("KernalRev", "", &machine_kernal_rev, machine_set_kernal_rev),
    resource_int("KeymapIndex", 1, &keyboard_keymap_index, keyboard_set_keymap_index),
    resource_string("KeymapSymFile", KEYBOARD_DEFAULT_SYM_FILE, &keyboard_keymap_file[0],
                    keyboard_set_keymap_file, 0),
    resource_string("KeymapPosFile", KEYBOARD_DEFAULT_POS_FILE, &keyboard_keymap_file[1],
                    keyboard_set_keymap_file, 1),
    resource_int("SidStereoAddressStart", 0xde00, &machine_sid_stereo_address,
                 machine_set_sid_stereo_address),
    resource_end(),
};

// The Kernal's serial-bus routines that the serial layer serves while no
// drive runs its own processor. Each returns through the common exit at
// $EDAB (clear ATN and restore the interrupt flag); the check bytes are
// those of every released Kernal.
const rom_trap serial_machine_trap_list[] = {
    {"SerialListen", 0xed24, 0xedab, {0x20, 0x97, 0xee}, serial_trap_attention,
     mem_kernal_trap_read, mem_kernal_trap_store},
    {"SerialSaListen", 0xed36, 0xedab, {0x78, 0x20, 0x8e}, serial_trap_attention,
     mem_kernal_trap_read, mem_kernal_trap_store},
    {"SerialSendByte", 0xed40, 0xedab, {0x78, 0x20, 0x97}, serial_trap_send,
     mem_kernal_trap_read, mem_kernal_trap_store},
    {"SerialReceiveByte", 0xee13, 0xedab, {0x78, 0xa9, 0x00}, serial_trap_receive,
     mem_kernal_trap_read, mem_kernal_trap_store},
    {"SerialReady", 0xeea9, 0xedab, {0xad, 0x00, 0xdd}, serial_trap_ready,
     mem_kernal_trap_read, mem_kernal_trap_store},
    {nullptr, 0, 0, {0, 0, 0}, nullptr, nullptr, nullptr},
};

// The Kernal's serial input byte: the receive trap leaves every byte there
// as ACPTR does.
constexpr uint16_t MACHINE_SERIAL_RECEIVE_ADDRESS = 0xa4;

// The Kernal's tape routines that the tape layer serves from a T64 tape:
// the block read inside "find any header" (FAH) and the block read of LOAD.
// The check bytes are those of every released Kernal.
const rom_trap tape_machine_trap_list[] = {
    {"TapeFindHeader", 0xf72f, 0xf732, {0x20, 0x41, 0xf8}, tape_trap_find_header,
     mem_kernal_trap_read, mem_kernal_trap_store},
    {"TapeReceive", 0xf8a1, 0xfc93, {0x20, 0xbd, 0xfc}, tape_trap_receive,
     mem_kernal_trap_read, mem_kernal_trap_store},
    {nullptr, 0, 0, {0, 0, 0}, nullptr, nullptr, nullptr},
};

// Tape buffer pointer, ST, verify flag, the saved IRQ vector (cleared after
// a trap), start and end pointers, the key buffer and its count, and the
// Kernal's pulse classes in cycles (short, medium, long: min and max).
const tape_machine_params machine_tape_params = {
    0xb2, 0x90, 0x93, 0x029f, 0, 0xc1, 0xae, 0x0277, 0xc6, tape_machine_trap_list,
    {288, 432, 440, 584, 592, 800},
};

const option_declaration machine_options[] = {
    option_set("-pal", "MachineVideoStandard", MACHINE_SYNC_PAL, "Use PAL sync factor"),
    option_set("-ntsc", "MachineVideoStandard", MACHINE_SYNC_NTSC, "Use NTSC sync factor"),
    option_set("-ntscold", "MachineVideoStandard", MACHINE_SYNC_NTSC_OLD, "Use old NTSC sync factor"),
    option_set_arg("-kernal", "KernalName", "<name>", "Specify name of Kernal ROM image"),
    option_set_arg("-basic", "BasicName", "<name>", "Specify name of BASIC ROM image"),
    option_set_arg("-chargen", "ChargenName", "<name>",
                   "Specify name of character generator ROM image"),
    option_set("-emuid", "EmuID", 1, "Enable emulator identification"),
    option_set("+emuid", "EmuID", 0, "Disable emulator identification"),
    option_set_arg("-kernalrev", "KernalRev", "<revision>",
                   "Patch the Kernal ROM to the specified <revision>"),
    option_set_arg("-keymap", "KeymapIndex", "<number>",
                   "Specify index of keymap file (0=symbol, 1=positional)"),
    option_set_arg("-symkeymap", "KeymapSymFile", "<name>", "Specify name of symbolic keymap file"),
    option_set_arg("-poskeymap", "KeymapPosFile", "<name>",
                   "Specify name of positional keymap file"),
    option_end(),
};

} // namespace

int machine_register_resources(void)
{
    // The machine's components in their fixed order. Still to join at their
    // places: after the machine's own table the RAM expansion unit and the
    // ethernet cartridge (before the VIC-II), the ACIA between SID and
    // RS232, and the cartridge port after the datasette.
    if (rom_trap_register_resources() < 0 || speed_register_resources() < 0
        || video_register_color_settings() < 0 || video_register_palette_settings() < 0)
        return -1;
    if (resource_add_table(machine_resources) < 0)
        return -1;
    if (vicii_register_settings() < 0)
        return -1;
    if (sound_register_resources() < 0 || sid_register_resources() < 0)
        return -1;
    if (rs232_port_register_resources() < 0 || rsuser_register_resources() < 0)
        return -1;
    if (printer_register_resources() < 0 || mouse_register_settings() < 0)
        return -1;
    if (machine_drives_register_resources() < 0)
        return -1;
    return datasette_register_resources();
}

int machine_register_options(void)
{
    // Still to join: the components of machine_register_resources after
    // the machine's own table.
    if (rom_trap_register_options() < 0 || speed_register_options() < 0
        || video_host_register_options() < 0)
        return -1;
    if (cmdline_add_table(machine_options) < 0)
        return -1;
    if (vicii_register_options() < 0)
        return -1;
    if (sound_register_options() < 0 || sid_register_options() < 0)
        return -1;
    if (rs232_port_register_options() < 0 || rsuser_register_options() < 0)
        return -1;
    if (printer_register_options() < 0 || mouse_register_options() < 0)
        return -1;
    if (machine_drives_register_options() < 0)
        return -1;
    return datasette_register_options();
}

void machine_free_resources(void)
{
    char **strings[] = {&machine_chargen_name, &machine_basic_name, &machine_kernal_name,
                        &machine_kernal_rev};
    for (char **s : strings) {
        heap_free(*s);
        *s = nullptr;
    }
    keyboard_free_keymap_names();
    sound_free_resources();
    rs232_port_free_resources();
    printer_free_resource_strings();
    machine_drives_free_resources();
}

namespace {

static_assert(KEYBOARD_MATRIX_BYTES == EVENT_KEYBOARD_MATRIX_SIZE
              && JOYSTICK_PORTS == EVENT_JOYSTICK_VALUE_SIZE,
              "the event file's payloads are the machine's own records");

const event_machine_hooks machine_event_hooks = {
    keyboard_replay_matrix_event,
    keyboard_replay_restore_event,
    joystick_replay_event,
    datasette_replay_event,
    machine_save_snapshot,
    machine_load_snapshot,
    machine_request_reset,
};

} // namespace

void machine_prepare_chip_contexts(void)
{
    event_set_machine_hooks(&machine_event_hooks);
    cia1_setup_context();
    cia2_setup_context();
}

int machine_setup(void)
{
    machine_log = log_register_name("C64");
    if (mem_load_roms() < 0)
        return -1;
    // Outside the tune player: the traps log, the serial bus with the
    // machine's trap rows, units 8-11, then the RS232 layer and the
    // user-port RS232; after them printers, tape,
    // datasette, drives and autostart join here as they are built.
    rom_trap_setup(machine_set_ieee_traps);
    if (!startup_tunebox_mode) {
        if (serial_setup(serial_machine_trap_list) < 0)
            return -1;
        serial_set_receive_address(MACHINE_SERIAL_RECEIVE_ADDRESS);
        attach_setup();
        rs232_port_setup();
        cia2_rsuser_setup();
        // A missing MPS-803 palette is logged; the printers still work.
        printer_setup();
        tape_setup(&machine_tape_params);
        datasette_setup();
        // Three seconds after a reset the Kernal shows READY.; the cursor
        // variables are the Kernal's blink flag, line pointer, column and
        // line length. True drive emulation is switched around a disk load
        // once the drive units exist: until then the flag stays 0.
        autostart_setup(2955744, 0, 0xcc, 0xd1, 0xd3, 0xd5);
    }
    if (vicii_create(0) == nullptr && !startup_console_mode)
        return -1;
    screenshot_set_capture(machine_capture_screen);
    cia_timer_build_table();
    cia1_init();
    cia2_init();
    // The IEEE-488 cartridge's TPI and the ACIA join here, before RESTORE;
    // the monitor takes the processors' interfaces once it exists.
    if (!startup_tunebox_mode)
        machine_restore_key_setup();
    maincpu_monitor_interface_fill();
    speed_setup(machine_frame_hook);
    speed_set_machine_timing(machine_timing.refresh_rate, machine_timing.cycles_per_second);
    sound_setup(machine_timing.cycles_per_second, machine_timing.cycles_per_frame);
    keybuf_init(0x0277, 0x00c6, 10,
                static_cast<uint32_t>(machine_timing.cycles_per_frame * machine_timing.refresh_rate));
    // The menus, the RAM expansion unit, the ethernet cartridge and the host
    // mouse join here, before the serial-bus lines and the cartridge port.
    ui_machine_menu_setup();
    if (!startup_tunebox_mode)
        mouse_host_init();
    iec_bus_state_init();
    return ui_init_done();
}

int machine_capture_screen(screenshot_record *record, video_output *canvas)
{
    // Only the VIC-II's canvas has a draw buffer the record can describe.
    if (canvas == nullptr || canvas != vicii_get_output())
        return -1;
    vicii_fill_screenshot(record);
    return 0;
}

void machine_reset_hardware(void)
{
    // A reset ends every transfer: the devices' channels close, and a file
    // being written is finished on its disk.
    fsdrive_on_reset();
    cia_chip_reset(&machine_cia1);
    cia_chip_reset(&machine_cia2);
    sid_reset_chips();
    // The TPI and the ACIA reset here, before RS232 and the printers.
    if (!startup_tunebox_mode) {
        rs232_port_on_reset();
        rsuser_on_reset();
        printer_on_reset();
    }
    vicii_reset_chip();
    // The cartridge port and the drives reset here, then the datasette and
    // the RAM expansion unit.
    if (!startup_tunebox_mode)
        datasette_on_reset();
}

void machine_hard_reset_hook(void)
{
    vicii_power_up();
}

void machine_shutdown_hardware(void)
{
    // The disks, then the tape; the cartridge is detached after them once
    // it can be attached; the RAM expansion unit saves its image after the
    // VIC-II is gone.
    if (!startup_tunebox_mode) {
        attach_detach_all_at_exit();
        tape_detach_file(1);
        rsuser_shutdown();
    }
    vicii_destroy();
}

void machine_change_timing(int standard)
{
    const machine_standard *s = machine_find_standard(standard);
    if (s != nullptr)
        machine_timing = s->timing;
    else
        log_write_error(machine_log, "Unknown machine timing.");
    speed_set_machine_timing(machine_timing.refresh_rate, machine_timing.cycles_per_second);
    sound_set_clock_rates(machine_timing.cycles_per_second, machine_timing.cycles_per_frame);
    sid_machine_clock_changed(machine_timing.cycles_per_second);
    // The drives hear of it here.
    if (maincpu_clk_guard != nullptr)
        clk_overflow_set_base(maincpu_clk_guard, machine_timing.cycles_per_frame);
    vicii_apply_video_standard(&machine_timing);
    machine_request_reset(1);
}

void machine_frame_hook(void)
{
    // The drives' frame work comes first once they exist; the drives then
    // also hear how far the guard moved the clock.
    if (!startup_tunebox_mode)
        autostart_poll();
    if (maincpu_clk_guard != nullptr)
        clk_overflow_check(maincpu_clk_guard);
}

uint32_t machine_cycles_per_second(void)
{
    return machine_timing.cycles_per_second;
}

void machine_catch_up_video(int32_t pending_write_cycles)
{
    vicii_run_pending_events(pending_write_cycles);
}

void machine_get_line_cycle(unsigned *line, unsigned *cycle)
{
    *line = (maincpu_clock / machine_timing.cycles_per_line) % machine_timing.lines_per_frame;
    *cycle = maincpu_clock % machine_timing.cycles_per_line;
}

void machine_update_vicii_pointers(void)
{
    vicii_update_memory_pointers();
}

int machine_second_sid_address_valid(int address)
{
    if ((address >= 0xd420 && address <= 0xd7e0) || (address >= 0xde00 && address <= 0xdfe0))
        return 0;
    return -1;
}

int machine_keymap_count(void)
{
    return 2;
}

void machine_request_reset(int mode)
{
    if (mode != 0 && mode != 1)
        return;
    if (mode == 1) {
        // A power cycle: RAM comes up with its pattern, the chips with their
        // power-on state.
        mem_fill_powerup_pattern();
        machine_hard_reset_hook();
    }
    if (maincpu_interrupts != nullptr)
        interrupt_request_reset(maincpu_interrupts);
}

int machine_ask_jam_action(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char *text = string_vformat(format, args);
    va_end(args);
    int answer = ui_cpu_jam_prompt(text);
    heap_free(text);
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
