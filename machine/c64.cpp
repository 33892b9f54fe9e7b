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
#include "drive/drive.h"
#include "drive/drive_settings.h"
#include "drive/drivecpu.h"
#include "drive/iecdrive.h"
#include "drive/ieeedrive.h"
#include "drive/ieee488.h"
#include "machine/c64cia.h"
#include "machine/c64drivehooks.h"
#include "machine/c64freetraps.h"
#include "machine/c64iec.h"
#include "machine/c64mem.h"
#include "machine/c64restore.h"
#include "machine/c64rom.h"
#include "machine/c64snapshot.h"
#include "machine/cart/cart_tpi.h"
#include "machine/cart/cartridge.h"
#include "machine/cia.h"
#include "machine/ciatimer.h"
#include "machine/joystick.h"
#include "machine/kbdbuf.h"
#include "machine/keyboard.h"
#include "machine/maincpu.h"
#include "machine/mouse_host.h"
#include "machine/psid.h"
#include "machine/reu.h"
#include "machine/acia.h"
#include "machine/tfe/tfe.h"
#include "media/attach.h"
#include "media/autostart.h"
#include "media/imagelist.h"
#include "media/datasette.h"
#include "media/printer.h"
#include "media/rs232.h"
#include "media/rsuser.h"
#include "media/serial.h"
#include "media/serial_command.h"
#include "media/tape.h"
#include "monitor/mon.h"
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
// The tune play time last reported, in whole seconds.
unsigned machine_tune_seconds = 0;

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

// The trap rows of each Kernal this machine knows: the original Kernal's
// first, as the fallback for a Kernal that fits neither (its mismatches are
// then logged as the rows install). The free ROM set's BASIC loads from
// unit 8 when LOAD names no device, so autostart names the tape's.
struct machine_trap_rows {
    const rom_trap *serial;
    const rom_trap *tape;
    const char *tape_device_text; // for autostart's tape LOAD
};

constexpr machine_trap_rows machine_trap_row_sets[] = {
    {serial_machine_trap_list, tape_machine_trap_list, ""},
    {machine_free_serial_trap_list, machine_free_tape_trap_list, ",1"},
};

bool machine_trap_rows_fit(const rom_trap *rows)
{
    for (const rom_trap *trap = rows; trap->name != nullptr; trap++) {
        for (int i = 0; i < 3; i++) {
            if (trap->read_fn(static_cast<uint16_t>(trap->address + i)) != trap->check_bytes[i])
                return false;
        }
    }
    return true;
}

// Read while no trap is installed, so the fetch copy holds the ROM's bytes.
const machine_trap_rows &machine_select_trap_rows(void)
{
    for (const machine_trap_rows &rows : machine_trap_row_sets) {
        if (machine_trap_rows_fit(rows.serial) && machine_trap_rows_fit(rows.tape))
            return rows;
    }
    return machine_trap_row_sets[0];
}

// A new Kernal image: the serial bus and the tape take the rows that fit it.
void machine_kernal_replaced(void)
{
    const machine_trap_rows &rows = machine_select_trap_rows();
    serial_set_traps(rows.serial);
    tape_set_traps(rows.tape);
    autostart_set_tape_device_text(rows.tape_device_text);
}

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
    // The machine's components in their fixed order.
    if (rom_trap_register_resources() < 0 || speed_register_resources() < 0
        || video_register_color_settings() < 0 || video_register_palette_settings() < 0)
        return -1;
    if (resource_add_table(machine_resources) < 0 || reu_register_resources() < 0
        || tfe_register_resources() < 0)
        return -1;
    if (vicii_register_settings() < 0)
        return -1;
    if (sound_register_resources() < 0 || sid_register_resources() < 0
        || acia_register_resources() < 0)
        return -1;
    if (rs232_port_register_resources() < 0 || rsuser_register_resources() < 0)
        return -1;
    if (printer_register_resources() < 0 || mouse_register_settings() < 0)
        return -1;
    if (drive_register_resources() < 0 || datasette_register_resources() < 0)
        return -1;
    if (cartridge_register_resources() < 0)
        return -1;
    if (startup_tunebox_mode)
        return psid_register_resources();
    return 0;
}

int machine_register_options(void)
{
    if (startup_tunebox_mode) {
        if (sound_register_options() < 0 || sid_register_options() < 0)
            return -1;
        return psid_register_options();
    }
    // Still to join: the components of machine_register_resources after
    // the machine's own table.
    if (rom_trap_register_options() < 0 || speed_register_options() < 0
        || video_host_register_options() < 0)
        return -1;
    if (cmdline_add_table(machine_options) < 0 || reu_register_options() < 0
        || tfe_register_options() < 0)
        return -1;
    if (vicii_register_options() < 0)
        return -1;
    if (sound_register_options() < 0 || sid_register_options() < 0 || acia_register_options() < 0)
        return -1;
    if (rs232_port_register_options() < 0 || rsuser_register_options() < 0)
        return -1;
    if (printer_register_options() < 0 || mouse_register_options() < 0)
        return -1;
    if (drive_register_options() < 0)
        return -1;
    if (datasette_register_options() < 0)
        return -1;
    return cartridge_register_options();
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
    drive_free_resources();
    reu_free_resources();
    heap_free(tfe_interface);
    tfe_interface = nullptr;
    cartridge_free_resources();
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

// Before any setting exists: the drive setters reach into the processor
// records of both units, bound here with the drive families' chips.
void machine_prepare_chip_contexts(void)
{
    event_set_machine_hooks(&machine_event_hooks);
    // The drive families fill their chip records and offer their settings
    // through the drive hooks, so they are in place before either happens.
    machine_drives_set_families(&iec_drive_family, &ieee_drive_family);
    cia1_setup_context();
    cia2_setup_context();
    cart_tpi_setup_context();
    drive_bind_cpu_contexts();
}

int machine_setup(void)
{
    machine_log = log_register_name("C64");
    if (mem_load_roms() < 0)
        return -1;
    // Outside the tune player: the traps log, the serial bus with the
    // machine's trap rows, units 8-11, then the RS232 layer and the
    // user-port RS232; after them printers, tape, datasette, the drive
    // units and autostart.
    rom_trap_setup(machine_set_ieee_traps);
    // The serial-bus lines take their start values before the drive units
    // start and put their own lines on them.
    iec_bus_state_init();
    if (!startup_tunebox_mode) {
        const machine_trap_rows &rows = machine_select_trap_rows();
        if (serial_setup(rows.serial) < 0)
            return -1;
        serial_set_receive_address(MACHINE_SERIAL_RECEIVE_ADDRESS);
        attach_setup();
        rs232_port_setup();
        cia2_rsuser_setup();
        // A missing MPS-803 palette is logged; the printers still work.
        printer_setup();
        tape_machine_params tape_params = machine_tape_params;
        tape_params.traps = rows.tape;
        tape_setup(&tape_params);
        datasette_setup();
        // Without their DOS ROMs the units stay off (the start-up says so
        // in the log) and the virtual drive serves them: no reason to stop.
        drive_set_machine_clock_rate(machine_timing.cycles_per_second);
        drive_startup();
        // Three seconds after a reset the Kernal shows READY.; the cursor
        // variables are the Kernal's blink flag, line pointer, column and
        // line length. A disk program loads with true drive emulation
        // switched off, and the drive is switched back on after it.
        autostart_setup(2955744, 1, 0xcc, 0xd1, 0xd3, 0xd5);
        autostart_set_tape_device_text(rows.tape_device_text);
        mem_set_kernal_replaced_hook(machine_kernal_replaced);
    } else {
        psid_setup_driver();
    }
    if (vicii_create(0) == nullptr && !startup_console_mode && !startup_tunebox_mode)
        return -1;
    screenshot_set_capture(machine_capture_screen);
    cia_timer_build_table();
    cia1_init();
    cia2_init();
    // The IEEE-488 cartridge's TPI joins here, before the ACIA and RESTORE.
    // The monitor takes the processors' interfaces (the processor kinds
    // join with the command language).
    if (!startup_tunebox_mode) {
        cart_tpi_init();
        acia_init();
        machine_restore_key_setup();
    }
    maincpu_monitor_interface_fill();
    mon_cpu_interface *drive9 = drivecpu_unit9_monitor_interface();
    mon_cpu_interface *drive8 = drivecpu_unit8_monitor_interface();
    mon_setup(maincpu_monitor_interface, drive8, drive9, nullptr);
    speed_setup(machine_frame_hook);
    speed_set_machine_timing(machine_timing.refresh_rate, machine_timing.cycles_per_second);
    sound_setup(machine_timing.cycles_per_second, machine_timing.cycles_per_frame);
    keybuf_init(0x0277, 0x00c6, 10,
                static_cast<uint32_t>(machine_timing.cycles_per_frame * machine_timing.refresh_rate));
    // The cartridge port joins after the serial-bus lines.
    if (startup_tunebox_mode) {
        if (!startup_console_mode)
            psid_info_init();
    } else {
        ui_machine_menu_setup();
    }
    if (!startup_tunebox_mode) {
        reu_init();
        tfe_init();
        mouse_host_init();
    }
    cartridge_init();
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
    if (!startup_tunebox_mode) {
        tpi_reset(&cart_tpi);
        acia_reset();
        rs232_port_on_reset();
        rsuser_on_reset();
        printer_on_reset();
    }
    vicii_reset_chip();
    if (startup_tunebox_mode) {
        machine_tune_seconds = 0;
        psid_install_driver();
        return;
    }
    // The drives reset after the cartridge port, then the datasette and the
    // RAM expansion unit.
    cartridge_reset();
    drive_reset_cpus();
    datasette_on_reset();
    reu_reset();
}

void machine_hard_reset_hook(void)
{
    if (startup_tunebox_mode)
        psid_select_tune(-1);
    vicii_power_up();
}

void machine_shutdown_hardware(void)
{
    // The disks, then the tape and the cartridge; the RAM expansion unit
    // saves its image after the VIC-II is gone.
    if (!startup_tunebox_mode) {
        attach_detach_all_at_exit();
        tape_detach_file(1);
    }
    cartridge_shutdown();
    rsuser_shutdown();
    acia_shutdown();
    vicii_destroy();
    if (!startup_tunebox_mode) {
        reu_shutdown();
        tfe_shutdown();
    }
    psid_release();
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
    drive_set_machine_clock_rate(machine_timing.cycles_per_second);
    sid_machine_clock_changed(machine_timing.cycles_per_second);
    if (maincpu_clk_guard != nullptr)
        clk_overflow_set_base(maincpu_clk_guard, machine_timing.cycles_per_frame);
    vicii_apply_video_standard(&machine_timing);
    machine_request_reset(1);
}

static uint32_t machine_frames_ended = 0;

uint32_t machine_frame_count(void)
{
    return machine_frames_ended;
}

// The whole seconds the tune has played, when they change.
void machine_report_play_time(void)
{
    uint64_t cycles = uint64_t(psid_frame_count()) * machine_timing.cycles_per_frame;
    unsigned seconds = static_cast<unsigned>(cycles / machine_timing.cycles_per_second);
    if (seconds != machine_tune_seconds) {
        machine_tune_seconds = seconds;
        psid_info_play_time(seconds);
    }
}

void machine_frame_hook(void)
{
    machine_frames_ended++;
    if (startup_tunebox_mode) {
        machine_report_play_time();
        if (maincpu_clk_guard != nullptr)
            clk_overflow_check(maincpu_clk_guard);
        return;
    }
    // The drives' frame work runs them up to the frame's end; after the
    // guard they hear how far it moved the machine clock back.
    drive_frame_tick();
    autostart_poll();
    uint32_t amount = maincpu_clk_guard != nullptr ? clk_overflow_check(maincpu_clk_guard) : 0;
    drive_prevent_clk_overflow(amount, 0);
    drive_prevent_clk_overflow(amount, 1);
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

image_listing *machine_list_drive_directory(unsigned int unit)
{
    return image_listing_from_bus(unit);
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
