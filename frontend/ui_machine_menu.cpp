// ui_machine_menu.cpp - the C64's command handler and its toggle and radio
// tables.
//
// The dispatcher calls the handler for every command before its own, the
// common ones included, so everything this handler does not know falls
// through silently.

#include "frontend/ui_machine_menu.h"

#include "core/heap_string.h"
#include "frontend/ui.h"
#include "machine/cart/cartridge.h"
#include "machine/keyboard.h"

// ---- tables ------------------------------------------------------------------------

// Alt+Q arrives as the accelerator form of 40187; the dispatcher honours
// an accelerator form only where a row names it, hence the second Mouse row.
const ui_toggle_command machine_menu_toggles[] = {
    {"VICIIDoubleSize", 40022},
    {"VICIIDoubleScan", 40023},
    {"VICIIScale2x", 40219},
    {"PALEmulation", 40209},
    {"VICIIVideoCache", 40025},
    {"Mouse", 40187},
    {"Mouse", 40187 + UI_ACCELERATOR_FLAG},
    {"CartridgeReset", 40070},
    {nullptr, 0},
};

// The Expert cartridge's three-position switch.
static const ui_radio_pair machine_menu_expert_mode_pairs[] = {
    {0, 40067}, {1, 40068}, {2, 40069}, {0, 0},
};

const ui_radio_group machine_menu_radio_groups[] = {
    {"CartridgeMode", machine_menu_expert_mode_pairs, 0},
    {nullptr, nullptr, 0},
};

namespace {

// Kinds of the cartridge port; a negative kind is a raw image without the
// CRT header, whose hardware the menu item names.
constexpr int CART_CRT = 0, CART_GENERIC_8KB = -3, CART_GENERIC_16KB = -2,
              CART_ACTION_REPLAY = 1, CART_ATOMIC_POWER = 9, CART_EPYX_FASTLOAD = 10,
              CART_IEEE488 = -11, CART_RETRO_REPLAY = -5, CART_IDE64 = -7,
              CART_SUPER_SNAPSHOT_4 = -4, CART_SUPER_SNAPSHOT_5 = 20, CART_EXPERT = 6;

} // namespace

// In the menu's order, which is not the commands' order (IDE64 sits
// before the two Super Snapshots).
const machine_menu_cartridge_entry machine_menu_cartridges[] = {
    {40040, CART_CRT, "Attach CRT cartridge image", UI_FILTER_CRT},
    {40041, CART_GENERIC_8KB, "Attach raw 8KB cartridge image", UI_FILTER_RAW},
    {40042, CART_GENERIC_16KB, "Attach raw 16KB cartridge image", UI_FILTER_RAW},
    {40043, CART_ACTION_REPLAY, "Attach Action Replay cartridge image", UI_FILTER_RAW},
    {40044, CART_ATOMIC_POWER, "Attach Atomic Power cartridge image", UI_FILTER_RAW},
    {40045, CART_EPYX_FASTLOAD, "Attach Epyx fastload cartridge image", UI_FILTER_RAW},
    {40046, CART_IEEE488, "Attach IEEE interface cartridge image", UI_FILTER_RAW},
    {40047, CART_RETRO_REPLAY, "Attach Retro Replay cartridge image", UI_FILTER_RAW},
    {40050, CART_IDE64, "Attach IDE64 interface cartridge image", UI_FILTER_RAW},
    {40048, CART_SUPER_SNAPSHOT_4, "Attach Super Snapshot 4 cartridge image", UI_FILTER_RAW},
    {40049, CART_SUPER_SNAPSHOT_5, "Attach Super Snapshot 5 cartridge image", UI_FILTER_RAW},
};
const int machine_menu_cartridge_count =
    static_cast<int>(sizeof machine_menu_cartridges / sizeof machine_menu_cartridges[0]);

// ---- the cartridge port ----------------------------------------------------------------

namespace {

// The cartridge port itself; tests put a scripted port in its place.
int machine_menu_port_attach(int kind, const char *path)
{
    return cartridge_attach_file(kind, path);
}

void machine_menu_port_nothing(void)
{
}

const machine_menu_cartridge_ops machine_menu_port_ops = {
    machine_menu_port_attach,
    cartridge_detach_current,
    cartridge_store_as_default,
    cartridge_freeze_press,
};

machine_menu_cartridge_ops machine_menu_cart = machine_menu_port_ops;

// A file name from the dialog, freed with the record.
struct machine_menu_chosen_file {
    char *path = nullptr;
    machine_menu_chosen_file() = default;
    ~machine_menu_chosen_file() { heap_free(path); }
    machine_menu_chosen_file(const machine_menu_chosen_file &) = delete;
    machine_menu_chosen_file &operator=(const machine_menu_chosen_file &) = delete;
};

const machine_menu_cartridge_entry *machine_menu_find_cartridge(int command)
{
    for (const machine_menu_cartridge_entry &entry : machine_menu_cartridges)
        if (entry.command == command)
            return &entry;
    return nullptr;
}

void machine_menu_attach_cartridge(int command, ui_window *window)
{
    const machine_menu_cartridge_entry *entry = machine_menu_find_cartridge(command);
    if (entry == nullptr) {
        ui_error_box("Bad cartridge config in UI!");
        return;
    }
    const ui_command_hooks *hooks = ui_command_hooks_current();
    if (hooks->open_file == nullptr)
        return;
    machine_menu_chosen_file file;
    file.path = hooks->open_file(window, entry->title, entry->filter, "Cart", nullptr);
    if (file.path == nullptr)
        return;
    if (machine_menu_cart.attach_file(entry->kind, file.path) < 0)
        ui_error_box("Invalid cartridge image");
}

void machine_menu_attach_expert(void)
{
    if (machine_menu_cart.attach_file(CART_EXPERT, nullptr) < 0)
        ui_error_box("Invalid cartridge");
}

// Keys held down when the freeze menu opens its screen would otherwise
// stay pressed in the matrix.
void machine_menu_freeze(void)
{
    keyboard_matrix_clear();
    machine_menu_cart.freeze_press();
}

// The settings dialogs and sheets of the front end, by command number;
// they are modal and owned by the commanding window. One the front end
// does not have yet is said to be missing.
void machine_menu_dialog(ui_window *window, int command)
{
    const ui_command_hooks *hooks = ui_command_hooks_current();
    if (hooks->dialog == nullptr || hooks->dialog(window, command) < 0)
        ui_report_unavailable(command);
}

} // namespace

void machine_menu_set_cartridge_ops(const machine_menu_cartridge_ops *ops)
{
    machine_menu_cart = ops != nullptr ? *ops : machine_menu_port_ops;
    // An absent slot is an operation the port does not offer.
    if (machine_menu_cart.attach_file == nullptr)
        machine_menu_cart.attach_file = machine_menu_port_ops.attach_file;
    if (machine_menu_cart.detach_current == nullptr)
        machine_menu_cart.detach_current = machine_menu_port_nothing;
    if (machine_menu_cart.store_as_default == nullptr)
        machine_menu_cart.store_as_default = machine_menu_port_nothing;
    if (machine_menu_cart.freeze_press == nullptr)
        machine_menu_cart.freeze_press = machine_menu_port_nothing;
}

// ---- the handler -------------------------------------------------------------------

int machine_menu_setup(void)
{
    ui_set_machine_command_handler(machine_menu_command);
    ui_add_toggle_commands(machine_menu_toggles);
    ui_add_radio_commands(machine_menu_radio_groups);
    return 0;
}

int machine_menu_command(int command, ui_window *window)
{
    if (command >= MACHINE_MENU_CART_FIRST && command <= MACHINE_MENU_CART_LAST) {
        machine_menu_attach_cartridge(command, window);
        return 0;
    }
    switch (command) {
    case MACHINE_MENU_DRIVE_SETTINGS:
    case MACHINE_MENU_VICII_SETTINGS:
    case MACHINE_MENU_REU_SETTINGS:
    case MACHINE_MENU_SID_SETTINGS:
    case MACHINE_MENU_VIDEO_SETTINGS:
    case MACHINE_MENU_ETHERNET_SETTINGS:
        machine_menu_dialog(window, command);
        break;
    case MACHINE_MENU_CART_SET_DEFAULT:
        machine_menu_cart.store_as_default();
        break;
    case MACHINE_MENU_CART_DETACH:
        machine_menu_cart.detach_current();
        break;
    case MACHINE_MENU_CART_EXPERT:
        machine_menu_attach_expert();
        break;
    case MACHINE_MENU_CART_FREEZE:
    case MACHINE_MENU_CART_FREEZE + UI_ACCELERATOR_FLAG:
        machine_menu_freeze();
        break;
    default:
        break;
    }
    return 0;
}
