// ui.cpp - the front end's portable half (see ui.h): its settings and
// options, the emulation-window table with its titles, the message pumps,
// the pause and the portable half of the close path. The toolkit's half
// lives behind the active ui_backend; the message boxes' rules are the
// core's (core/ui_services.h), which reach the backend's boxes through the
// record filled here.
#include "frontend/ui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <string>

#include "core/log.h"
#include "core/resources.h"
#include "core/speed.h"
#include "frontend/fullscreen.h"
#include "frontend/host_frame.h"
#include "frontend/ui_machine_menu.h"
#include "host/host.h"
#include "machine/maincpu.h"

// ---- the active front end ------------------------------------------------------

static const ui_backend *ui_active = &ui_headless_backend;
static const ui_backend *ui_desktop = nullptr;

// What the layers below reach of the active front end.
static ui_services ui_core_services;

void ui_select_backend(const ui_backend *backend)
{
    ui_active = backend != nullptr ? backend : &ui_headless_backend;
    ui_core_services.show_message_box = ui_active->show_message_box;
    ui_core_services.window_count = ui_active->window_count;
    ui_core_services.machine_menu_setup = machine_menu_setup;
    ui_services_set(&ui_core_services);
}

void ui_install(void)
{
    ui_select_backend(ui_active);
    host_frame_install();
}

void ui_set_desktop_backend(const ui_backend *backend)
{
    ui_desktop = backend;
}

const ui_backend *ui_active_backend(void)
{
    return ui_active;
}

// Nothing of the headless front end needs a slot: every absent slot is the
// headless behaviour.
const ui_backend ui_headless_backend = {"headless", nullptr, nullptr, nullptr, nullptr,
                                        nullptr,    nullptr, nullptr, nullptr};

// ---- settings ----------------------------------------------------------------

static int ui_fullscreen_device, ui_fullscreen_bitdepth, ui_fullscreen_width,
    ui_fullscreen_height, ui_fullscreen_refresh_rate, ui_fullscreen_enabled;
static int ui_save_resources, ui_confirm_exit, ui_single_cpu, ui_vblank_sync;
// Window<n>Xpos / Window<n>Ypos, by slot.
static int ui_window_xpos[UI_MAX_WINDOWS], ui_window_ypos[UI_MAX_WINDOWS];

enum ui_string_setting : int {
    UI_MONITOR_DIMENSIONS,
    UI_DIR_DEFAULT,
    UI_DIR_TAPE,
    UI_DIR_DISK,
    UI_DIR_AUTOSTART,
    UI_DIR_CART,
    UI_DIR_SNAPSHOT,
    UI_STRING_SETTINGS
};
static char *ui_strings[UI_STRING_SETTINGS];

static int ui_set_int(int *variable, int value)
{
    *variable = value;
    return 0;
}

static int ui_set_fullscreen_device(int v, int) { return ui_set_int(&ui_fullscreen_device, v); }
static int ui_set_fullscreen_bitdepth(int v, int) { return ui_set_int(&ui_fullscreen_bitdepth, v); }
static int ui_set_fullscreen_width(int v, int) { return ui_set_int(&ui_fullscreen_width, v); }
static int ui_set_fullscreen_height(int v, int) { return ui_set_int(&ui_fullscreen_height, v); }
static int ui_set_fullscreen_refresh(int v, int) { return ui_set_int(&ui_fullscreen_refresh_rate, v); }
static int ui_set_fullscreen_enabled(int v, int) { return ui_set_int(&ui_fullscreen_enabled, v); }
static int ui_set_save_resources(int v, int) { return ui_set_int(&ui_save_resources, v); }
static int ui_set_confirm_exit(int v, int) { return ui_set_int(&ui_confirm_exit, v); }
static int ui_set_vblank_sync(int v, int) { return ui_set_int(&ui_vblank_sync, v); }
static int ui_set_window_xpos(int v, int slot) { return ui_set_int(&ui_window_xpos[slot], v); }
static int ui_set_window_ypos(int v, int slot) { return ui_set_int(&ui_window_ypos[slot], v); }

// A new copy only when the text differs; no text and "" are the same.
static int ui_set_string(const char *value, int which)
{
    const char *wanted = value != nullptr ? value : "";
    const char *stored = ui_strings[which] != nullptr ? ui_strings[which] : "";
    if (strcmp(wanted, stored) != 0 || ui_strings[which] == nullptr) {
        heap_free(ui_strings[which]);
        ui_strings[which] = string_dup(wanted);
    }
    return 0;
}

// ---- SingleCPU ---------------------------------------------------------------

static int ui_host_get_process_mask(cpu_set_t *mask)
{
    return sched_getaffinity(0, sizeof *mask, mask);
}

static int ui_host_set_thread_mask(const cpu_set_t *mask)
{
    return pthread_setaffinity_np(pthread_self(), sizeof *mask, mask) == 0 ? 0 : -1;
}

static const ui_affinity_calls ui_host_affinity = {ui_host_get_process_mask,
                                                   ui_host_set_thread_mask};
static const ui_affinity_calls *ui_affinity = &ui_host_affinity;
// The processors the program may use, as first read. Linux has no system
// mask beside the process's; and once this thread runs on one processor,
// the process's mask is that one bit, so a later "all processors" must come
// from the mask read before.
static cpu_set_t ui_all_processors;
static int ui_all_processors_known;

void ui_set_affinity_calls(const ui_affinity_calls *calls)
{
    ui_affinity = calls != nullptr ? calls : &ui_host_affinity;
    ui_all_processors_known = 0;
}

int ui_set_single_cpu(int value, int param)
{
    ui_single_cpu = value;
    if (!ui_all_processors_known) {
        cpu_set_t mask;
        CPU_ZERO(&mask);
        if (ui_affinity->get_process_mask(&mask) != 0)
            return 0;
        ui_all_processors = mask;
        ui_all_processors_known = 1;
    }
    if (CPU_COUNT(&ui_all_processors) < 2)
        return 0;
    cpu_set_t wanted = ui_all_processors;
    if (value) {
        CPU_ZERO(&wanted);
        for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
            if (CPU_ISSET(cpu, &ui_all_processors)) {
                CPU_SET(cpu, &wanted);
                break;
            }
        }
    }
    ui_affinity->set_thread_mask(&wanted);
    return 0;
}

static const resource_declaration ui_resources[] = {
    resource_int("FullscreenDevice", 0, &ui_fullscreen_device, ui_set_fullscreen_device),
    resource_int("FullscreenBitdepth", 8, &ui_fullscreen_bitdepth, ui_set_fullscreen_bitdepth),
    resource_int("FullscreenWidth", 640, &ui_fullscreen_width, ui_set_fullscreen_width),
    resource_int("FullscreenHeight", 480, &ui_fullscreen_height, ui_set_fullscreen_height),
    resource_int("FullscreenRefreshRate", 0, &ui_fullscreen_refresh_rate, ui_set_fullscreen_refresh),
    resource_int("FullscreenEnabled", 0, &ui_fullscreen_enabled, ui_set_fullscreen_enabled),
    resource_int("SaveResourcesOnExit", 0, &ui_save_resources, ui_set_save_resources),
    resource_int("ConfirmOnExit", 1, &ui_confirm_exit, ui_set_confirm_exit),
    resource_string("MonitorDimensions", "", &ui_strings[UI_MONITOR_DIMENSIONS], ui_set_string,
                    UI_MONITOR_DIMENSIONS),
    resource_string("InitialDefaultDir", "", &ui_strings[UI_DIR_DEFAULT], ui_set_string,
                    UI_DIR_DEFAULT),
    resource_string("InitialTapeDir", "", &ui_strings[UI_DIR_TAPE], ui_set_string, UI_DIR_TAPE),
    resource_string("InitialDiskDir", "", &ui_strings[UI_DIR_DISK], ui_set_string, UI_DIR_DISK),
    resource_string("InitialAutostartDir", "", &ui_strings[UI_DIR_AUTOSTART], ui_set_string,
                    UI_DIR_AUTOSTART),
    resource_string("InitialCartDir", "", &ui_strings[UI_DIR_CART], ui_set_string, UI_DIR_CART),
    resource_string("InitialSnapshotDir", "", &ui_strings[UI_DIR_SNAPSHOT], ui_set_string,
                    UI_DIR_SNAPSHOT),
    resource_int("SingleCPU", 0, &ui_single_cpu, ui_set_single_cpu),
    resource_int("Window0Xpos", UI_DEFAULT_POSITION, &ui_window_xpos[0], ui_set_window_xpos, 0),
    resource_int("Window0Ypos", UI_DEFAULT_POSITION, &ui_window_ypos[0], ui_set_window_ypos, 0),
    resource_int("Window1Xpos", UI_DEFAULT_POSITION, &ui_window_xpos[1], ui_set_window_xpos, 1),
    resource_int("Window1Ypos", UI_DEFAULT_POSITION, &ui_window_ypos[1], ui_set_window_ypos, 1),
    resource_int("VBLANKSync", 1, &ui_vblank_sync, ui_set_vblank_sync),
    resource_end(),
};

int ui_register_settings(void)
{
    return resource_add_table(ui_resources);
}

// -confirmexit asks before closing and +confirmexit does not, as their help
// texts say and as the other pairs of the table go.
static const option_declaration ui_options[] = {
    option_set("-saveres", "SaveResourcesOnExit", 1, "Save settings (resources) on exit"),
    option_set("+saveres", "SaveResourcesOnExit", 0, "Never save settings (resources) on exit"),
    option_set("-confirmexit", "ConfirmOnExit", 1, "Confirm quiting QARN"),
    option_set("+confirmexit", "ConfirmOnExit", 0, "Never confirm quiting QARN"),
    option_set("-singlecpu", "SingleCPU", 0, "Use all CPU on SMP systems"),
    option_set("+singlecpu", "SingleCPU", 1, "Use only first CPU on SMP systems"),
    option_end(),
};

int ui_register_options(void)
{
    return cmdline_add_table(ui_options);
}

void ui_release_settings(void)
{
    for (char *&text : ui_strings) {
        heap_free(text);
        text = nullptr;
    }
}

int ui_confirm_on_exit(void)
{
    return ui_confirm_exit;
}

int ui_save_resources_on_exit(void)
{
    return ui_save_resources;
}

int ui_vblank_sync_setting(void)
{
    return ui_vblank_sync;
}

const char *ui_initial_dir(const char *kind)
{
    static const struct {
        const char *kind;
        int which;
    } dirs[] = {{"Default", UI_DIR_DEFAULT}, {"Tape", UI_DIR_TAPE},
                {"Disk", UI_DIR_DISK},       {"Autostart", UI_DIR_AUTOSTART},
                {"Cart", UI_DIR_CART},       {"Snapshot", UI_DIR_SNAPSHOT}};
    if (kind == nullptr)
        return nullptr;
    for (const auto &dir : dirs) {
        if (strcmp(kind, dir.kind) == 0)
            return ui_strings[dir.which] != nullptr ? ui_strings[dir.which] : "";
    }
    return nullptr;
}

// ---- start-up and exit ---------------------------------------------------------

int ui_setup(int *argc, char **argv)
{
    if (ui_desktop == nullptr)
        return -1;
    ui_select_backend(ui_desktop);
    if (ui_active->setup != nullptr && ui_active->setup(argc, argv) < 0) {
        // Whatever comes next must still reach the user.
        ui_select_backend(nullptr);
        return -1;
    }
    return 0;
}

int ui_late_init(void)
{
    return ui_active->late_init != nullptr ? ui_active->late_init() : 0;
}

static ui_window_slot ui_slots[UI_MAX_WINDOWS];
static int ui_slot_count;
static char *ui_current_titles[UI_MAX_WINDOWS];

static void ui_window_slots_clear(void)
{
    for (int i = 0; i < UI_MAX_WINDOWS; i++) {
        heap_free(ui_slots[i].title);
        heap_free(ui_current_titles[i]);
        ui_slots[i] = ui_window_slot{};
        ui_current_titles[i] = nullptr;
    }
    ui_slot_count = 0;
}

void ui_exit_hook(void)
{
    if (ui_active->shutdown != nullptr)
        ui_active->shutdown();
    ui_window_slots_clear();
    ui_select_backend(nullptr);
}

void ui_settings_changed(void)
{
    // Check marks are computed when a menu opens; nothing to refresh here.
}

// ---- the emulation-window table ---------------------------------------------

int ui_window_slot_add(ui_window *window, const char *title, int width, int height)
{
    if (ui_slot_count >= UI_MAX_WINDOWS)
        return -1;
    int index = ui_slot_count++;
    ui_window_slot &slot = ui_slots[index];
    slot.window = window;
    slot.title = string_dup(title != nullptr ? title : "");
    slot.canvas_width = width;
    slot.canvas_height = height;
    string_assign(&ui_current_titles[index], slot.title);
    return index;
}

void ui_window_slot_remove(ui_window *window)
{
    int index = ui_window_slot_find(window);
    if (index < 0)
        return;
    heap_free(ui_slots[index].title);
    heap_free(ui_current_titles[index]);
    // The later window moves up: slots stay in the order of opening.
    for (int i = index; i + 1 < ui_slot_count; i++) {
        ui_slots[i] = ui_slots[i + 1];
        ui_current_titles[i] = ui_current_titles[i + 1];
    }
    ui_slot_count--;
    ui_slots[ui_slot_count] = ui_window_slot{};
    ui_current_titles[ui_slot_count] = nullptr;
}

int ui_window_slot_find(const ui_window *window)
{
    for (int i = 0; i < ui_slot_count; i++) {
        if (ui_slots[i].window == window)
            return i;
    }
    return -1;
}

int ui_window_slot_count(void)
{
    return ui_slot_count;
}

const ui_window_slot *ui_window_slot_get(int index)
{
    return index >= 0 && index < ui_slot_count ? &ui_slots[index] : nullptr;
}

void ui_window_slot_set_size(int index, int width, int height)
{
    if (index < 0 || index >= ui_slot_count)
        return;
    ui_slots[index].canvas_width = width;
    ui_slots[index].canvas_height = height;
}

void ui_window_slot_position(int index, int *x, int *y)
{
    bool known = index >= 0 && index < UI_MAX_WINDOWS;
    *x = known ? ui_window_xpos[index] : UI_DEFAULT_POSITION;
    *y = known ? ui_window_ypos[index] : UI_DEFAULT_POSITION;
}

// A move stores the position in the settings' variables without their
// setters: nothing else needs to hear of every step of a drag.
void ui_window_slot_store_position(int index, int x, int y)
{
    if (index < 0 || index >= UI_MAX_WINDOWS)
        return;
    ui_window_xpos[index] = x;
    ui_window_ypos[index] = y;
}

// ---- titles ----------------------------------------------------------------------

char *ui_format_speed_title(const char *title, float speed, float fps, int warp)
{
    return string_format("%s at %d%% speed, %d fps%s", title, static_cast<int>(speed + 0.5f),
                         static_cast<int>(fps + 0.5f), warp ? " (warp)" : "");
}

char *ui_format_pause_title(const char *title, int paused)
{
    return string_format("%s (%s)", title, paused ? "paused" : "resumed");
}

static void ui_set_slot_title(int index, char *title)
{
    heap_free(ui_current_titles[index]);
    ui_current_titles[index] = title;
    if (ui_active->set_window_title != nullptr)
        ui_active->set_window_title(ui_slots[index].window, title);
}

void ui_show_speed(float speed_percent, float frames_per_second, int warp)
{
    for (int i = 0; i < ui_slot_count; i++)
        ui_set_slot_title(i, ui_format_speed_title(ui_slots[i].title, speed_percent,
                                                   frames_per_second, warp));
}

void ui_show_pause_state(int paused)
{
    for (int i = 0; i < ui_slot_count; i++)
        ui_set_slot_title(i, ui_format_pause_title(ui_slots[i].title, paused));
}

const char *ui_window_current_title(int index)
{
    return index >= 0 && index < ui_slot_count ? ui_current_titles[index] : nullptr;
}

// ---- pumps and quit ----------------------------------------------------------------

static int ui_quit;

void ui_post_quit(void)
{
    ui_quit = 1;
}

void ui_cancel_quit(void)
{
    ui_quit = 0;
}

int ui_quit_requested(void)
{
    return ui_quit;
}

void ui_check_quit(void)
{
    // The exit routine shuts every component down.
    if (ui_quit)
        host_exit(0);
}

void ui_drain_messages(void)
{
    if (ui_active->drain_messages != nullptr)
        ui_active->drain_messages();
    ui_check_quit();
}

// A modal wait comes back at least this often, so that its loop sees a
// change of its condition that no event announced.
constexpr int UI_WAIT_STEP_MS = 100;

void ui_wait_one_message(void)
{
    if (ui_active->wait_one_message != nullptr)
        ui_active->wait_one_message(UI_WAIT_STEP_MS);
    // A signal must end the program also while the machine is held.
    host_handle_pending_signal();
    ui_check_quit();
}

// ---- pause -----------------------------------------------------------------------

static int ui_paused;

static void ui_host_sleep_ms(int ms)
{
    timespec step = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&step, nullptr);
}

static void (*ui_pause_sleep)(int ms) = ui_host_sleep_ms;

void ui_set_pause_sleep(void (*sleep_ms)(int ms))
{
    ui_pause_sleep = sleep_ms != nullptr ? sleep_ms : ui_host_sleep_ms;
}

int ui_is_paused(void)
{
    return ui_paused;
}

void ui_toggle_pause(void)
{
    ui_paused = !ui_paused;
    if (ui_paused)
        interrupt_request_maincpu_trap(ui_pause_loop, nullptr);
    else
        ui_show_pause_state(0);
}

// Runs as a processor trap, so the machine stands still between two
// instructions while the windows, menus and accelerators keep working.
void ui_pause_loop(uint16_t address, void *data)
{
    // Paused and resumed again before the processor reached the trap: the
    // titles say "resumed" already and must not go back to "paused".
    if (!ui_paused)
        return;
    ui_show_pause_state(1);
    speed_restart_measurement();
    while (ui_paused) {
        ui_pause_sleep(10);
        ui_wait_one_message();
    }
}

// ---- close ---------------------------------------------------------------------

int ui_confirm_close(void)
{
    fullscreen_before_dialog(nullptr);
    speed_restart_measurement();
    if (ui_confirm_exit != 0 &&
        ui_show_message_box("Do you really want to exit?\n\n"
                            "All the data present in the emulated RAM will be lost.",
                            "QARN",
                            UI_BOX_YES_NO | UI_BOX_ICON_QUESTION | UI_BOX_DEFAULT_SECOND) !=
            UI_ANSWER_YES) {
        fullscreen_after_dialog(nullptr);
        return 0;
    }
    // The window goes: full screen ends for good (no resume follows).
    fullscreen_suspend(nullptr);
    if (ui_save_resources != 0 && resource_write_file(nullptr) < 0)
        ui_error_box("Cannot save settings.");
    return 1;
}
