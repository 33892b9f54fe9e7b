// cartridge_port.cpp - the expansion port: attach and detach, the deferred
// attach of the settings, the configuration byte, the freeze button and
// the dispatch of the memory map's accesses to the active kind.

#include "machine/cart/cartridge.h"

#include <cstdio>
#include <cstring>

#include "core/alarm.h"
#include "core/cmdline.h"
#include "core/file_util.h"
#include "core/heap_string.h"
#include "core/log.h"
#include "core/maincpu_clock.h"
#include "core/resources.h"
#include "machine/c64.h"
#include "machine/c64mem.h"
#include "machine/cart/cartridge_crt.h"
#include "machine/cart/cartridge_kinds.h"
#include "machine/cart/ide64.h"
#include "machine/maincpu.h"
#include "video/vicii.h"

// Runs the expansion port: it loads an image into a temporary buffer, lets the kind's family set
// itself up from it, and passes the memory map's accesses on by that family. The attached kind is
// what was asked for and may be a CRT file; the active kind is the hardware found in it, whose
// handlers run. Settings collect in a mask, and the attach waits until the mask returns to 0. Map
// changes end in the GAME and EXROM lines, the banks, the RAM enable and the ultimax flags,
// followed by new VIC-II pointers. The freeze button raises an NMI at once and changes the map by
// alarm.
int cartridge_attached_kind = CARTRIDGE_NONE;
// Meaningful while the attached kind is CARTRIDGE_CRT; an attach of another kind leaves an old
// value standing.
int cartridge_crt_type = -1;
int cartridge_active_kind = CARTRIDGE_NONE;
// Counted in 8 KB steps.
int cartridge_roml_bank = 0, cartridge_romh_bank = 0;
int cartridge_ram_enabled = 0;
int cartridge_expert_mode = 0;
// phi1 is the video chip's half of the cycle and phi2 the processor's; a kind can have ultimax in
// one and not in the other.
int cartridge_ultimax_phi1 = 0, cartridge_ultimax_phi2 = 0;

// Four banks of 8 KB. The images below hold 64 ROML and 16 ROMH banks, which is where the masks 3,
// 0x3f and 0x0f come from.
uint8_t cartridge_ram[0x8000];
uint8_t cartridge_roml_image[0x80000];
uint8_t cartridge_romh_image[0x20000];

namespace {

log_id cartridge_log = LOG_DEFAULT;

// Which file serves the active kind's handlers, set with the kind.
enum cartridge_family_number { FAMILY_ROM = 0, FAMILY_FREEZER = 1, FAMILY_IDE64 = 2 };
// Must agree with cartridge_active_kind, as the access functions test the family first and then
// hand over the kind.
int cartridge_family = FAMILY_ROM;

// The file used by the attach. The setting's own string is cartridge_setting_file, so attaching
// from the command line or front end does not alter what the settings name.
char *cartridge_file = nullptr;
// One bit per setting, flipped by its setter; see cartridge_settings_toggle.
int cartridge_settings_mask = 0;
int cartridge_setting_type = CARTRIDGE_NONE;
char *cartridge_setting_file = nullptr;
int cartridge_setting_reset = 1;
char *cartridge_ide64_image = nullptr;
char *cartridge_ide64_config = nullptr;

// While an attach runs: the Expert's mode change inside it must not start
// another attach through the settings' mask.
int cartridge_attaching = 0;
// While the front end or the settings change the port: the VIC-II is not
// to be caught up, since the call may come from inside its own line-end
// event (the frame's host events run there).
int cartridge_outside_cpu = 0;

struct alarm *cartridge_freeze_alarm = nullptr;
// -1 until cartridge_init has registered the source; press and release do nothing while it is
// negative.
int cartridge_nmi_source = -1;

int cartridge_kind_is_freezer(int kind)
{
    switch (kind) {
    case CARTRIDGE_RETRO_REPLAY: case CARTRIDGE_SUPER_SNAPSHOT_4: case CARTRIDGE_ACTION_REPLAY:
    case CARTRIDGE_KCS_POWER: case CARTRIDGE_FINAL_III: case CARTRIDGE_EXPERT:
    case CARTRIDGE_ATOMIC_POWER: case CARTRIDGE_FINAL_I: case CARTRIDGE_SUPER_SNAPSHOT_5:
        return 1;
    default:
        return 0;
    }
}

// The kind the attached cartridge's commands act for.
int cartridge_attached_hardware(void)
{
    // For a CRT file the hardware type stands in for the kind, so both ways of attaching the same
    // cartridge lead to the same handlers.
    return cartridge_attached_kind == CARTRIDGE_CRT ? cartridge_crt_type : cartridge_attached_kind;
}

// Reads the setting through the resource system; a failed lookup counts as no reset.
int cartridge_reset_wanted(void)
{
    int reset = 0;
    return resource_get("CartridgeReset", &reset) == 0 && reset != 0;
}

// ---- loading -------------------------------------------------------------------

// Raw images: their size and whether a shorter file repeats.
struct cartridge_raw_size {
    int kind;
    size_t size;
    int flags;
};
const cartridge_raw_size cartridge_raw_sizes[] = {
    {CARTRIDGE_GENERIC_8KB, 0x2000, LOAD_FILE_SKIP_START_ADDRESS},
    {CARTRIDGE_EPYX_FASTLOAD, 0x2000, LOAD_FILE_SKIP_START_ADDRESS},
    {CARTRIDGE_GENERIC_16KB, 0x4000, LOAD_FILE_SKIP_START_ADDRESS},
    {CARTRIDGE_WESTERMANN, 0x4000, LOAD_FILE_SKIP_START_ADDRESS},
    {CARTRIDGE_WARPSPEED, 0x4000, LOAD_FILE_SKIP_START_ADDRESS},
    {CARTRIDGE_ACTION_REPLAY, 0x8000, LOAD_FILE_SKIP_START_ADDRESS},
    {CARTRIDGE_ATOMIC_POWER, 0x8000, LOAD_FILE_SKIP_START_ADDRESS},
    {CARTRIDGE_SUPER_SNAPSHOT_4, 0x8000, LOAD_FILE_SKIP_START_ADDRESS},
    {CARTRIDGE_SUPER_SNAPSHOT_5, 0x10000, LOAD_FILE_SKIP_START_ADDRESS},
    {CARTRIDGE_RETRO_REPLAY, 0x10000, LOAD_FILE_SKIP_START_ADDRESS | LOAD_FILE_ALLOW_SHORT},
};

// The IEEE-488 interface's ROM: the first 4 KB of the file, which must
// have them.
int cartridge_load_ieee488(const char *name, uint8_t *buffer)
{
    constexpr size_t IEEE488_ROM_SIZE = 0x1000;
    FILE *file = fopen(name, "rb");
    size_t got = 0;
    if (file != nullptr) {
        got = fread(buffer, 1, IEEE488_ROM_SIZE, file);
        fclose(file);
    }
    // got stays 0 when the file cannot be opened, so a missing file and a short one take the same
    // error path. Anything after the first 4 KB is not read.
    if (got != IEEE488_ROM_SIZE) {
        log_write_error(cartridge_log, "Cannot read `%s' as a %zu KB cartridge image.", name,
                        IEEE488_ROM_SIZE / 1024);
        return -1;
    }
    return 0;
}

// Not a kind: the file does not do for the kind asked.
constexpr int CARTRIDGE_LOAD_FAILED = -1000;

// Reads the image into the buffer; the kind the set-up is for, or
// CARTRIDGE_LOAD_FAILED.
int cartridge_load(int kind, const char *name, uint8_t *buffer)
{
    if (kind == CARTRIDGE_CRT) {
        int type = -1;
        // The type may be negative for the generic kinds (-2, -3, -6), which is why failure has a
        // number of its own instead of being tested as less than 0.
        return crt_attach(name, buffer, &type) < 0 ? CARTRIDGE_LOAD_FAILED : type;
    }
    // Nothing is read for the Expert: its memory starts as the caller's 0xff fill.
    if (kind == CARTRIDGE_EXPERT)
        return kind;
    if (kind == CARTRIDGE_IDE64)
        return ide64_attach(name, buffer) < 0 ? CARTRIDGE_LOAD_FAILED : kind;
    if (kind == CARTRIDGE_IEEE488)
        return cartridge_load_ieee488(name, buffer) < 0 ? CARTRIDGE_LOAD_FAILED : kind;
    // Kinds in the table are loaded by size and flags; one missing from it cannot be attached as a
    // raw image and is refused with a log line.
    for (const cartridge_raw_size &raw : cartridge_raw_sizes) {
        if (raw.kind != kind)
            continue;
        if (load_file(name, buffer, raw.size, raw.flags) < 0) {
            log_write_error(cartridge_log, "Cannot read `%s' as a %zu KB cartridge image.", name,
                            raw.size / 1024);
            return CARTRIDGE_LOAD_FAILED;
        }
        return kind;
    }
    log_write_error(cartridge_log, "Cartridge kind %d cannot be attached.", kind);
    return CARTRIDGE_LOAD_FAILED;
}

// Makes the kind active and hands it the buffer, which is needed only during the call in the
// freezer family, as the images are copies. Banks go back to 0 first, so no bank number of the
// previous cartridge is left over.
int cartridge_setup(int kind, const uint8_t *buffer)
{
    cartridge_active_kind = kind;
    cartridge_family = cartridge_kind_is_freezer(kind) ? FAMILY_FREEZER : FAMILY_ROM;
    cartridge_roml_bank = 0;
    cartridge_romh_bank = 0;
    // The IDE64 has a family of its own and its set-up reports no failure.
    if (kind == CARTRIDGE_IDE64) {
        cartridge_family = FAMILY_IDE64;
        ide64_setup(buffer);
        return 0;
    }
    int result = cartridge_family == FAMILY_FREEZER ? cartridge_freezer_setup(kind, buffer)
                                                    : cartridge_rom_setup(kind, buffer);
    // The active kind is taken back, and cartridge_attach then detaches, which also puts the
    // family and the lines right.
    if (result < 0) {
        cartridge_active_kind = CARTRIDGE_NONE;
        return -1;
    }
    return 0;
}

// Leaves the port as if empty: 0 in mem_exrom and mem_game means the line is not asserted. The
// pointers are refreshed last because they depend on the map and the ultimax flags.
void cartridge_release_lines(void)
{
    mem_exrom = 0;
    mem_game = 0;
    cartridge_roml_bank = 0;
    cartridge_romh_bank = 0;
    cartridge_ram_enabled = 0;
    mem_update_config();
    cartridge_ultimax_phi1 = 0;
    cartridge_ultimax_phi2 = 0;
    machine_update_vicii_pointers();
}

void cartridge_detach_kind(int kind, int with_reset)
{
    // The picture up to now has to be drawn with the cartridge still mapped, so this comes before
    // the lines change.
    if (!cartridge_outside_cpu)
        machine_catch_up_video(0);
    if (kind == CARTRIDGE_EXPERT)
        cartridge_expert_detach();
    if (kind == CARTRIDGE_IDE64)
        ide64_close_image();
    // The NMI line has to be let go here, since a cartridge removed while frozen can no longer
    // release it itself.
    cartridge_release_freeze();
    cartridge_release_lines();
    cartridge_active_kind = CARTRIDGE_NONE;
    cartridge_family = FAMILY_ROM;
    // The caller decides whether a reset makes sense at all, the setting whether the user wants
    // it. An attach that removes the old cartridge passes 0 and asks for its own reset at the end.
    if (with_reset && cartridge_reset_wanted())
        machine_request_reset(1);
}

void cartridge_detach(int with_reset)
{
    if (cartridge_attached_kind == CARTRIDGE_NONE)
        return;
    // Comes before the two kind variables are cleared, because cartridge_attached_hardware works
    // from them.
    cartridge_detach_kind(cartridge_attached_hardware(), with_reset);
    cartridge_attached_kind = CARTRIDGE_NONE;
    cartridge_crt_type = -1;
    cartridge_setting_type = CARTRIDGE_NONE;
    // Frees the name that cartridge_current_file hands out, so a pointer obtained there does not
    // outlive the detach.
    heap_free(cartridge_file);
    cartridge_file = nullptr;
}

// Loads first, then removes the old cartridge, then sets up the new one. Returns 0 on success and
// also when there is nothing to attach, such as no kind or an empty name; -1 means the load or the
// set-up failed. After a failed load the old cartridge is still in place, after a failed set-up
// the port is empty.
int cartridge_attach(int kind, const char *name)
{
    if (kind != CARTRIDGE_EXPERT && (kind == CARTRIDGE_NONE || name == nullptr || *name == '\0'))
        return 0;
    // A fixed fill, so that what a short image leaves unfilled is the same
    // on every attach.
    uint8_t *buffer = static_cast<uint8_t *>(heap_alloc(CARTRIDGE_BUFFER_SIZE));
    memset(buffer, 0xff, CARTRIDGE_BUFFER_SIZE);
    // Held over the load and the mode change below: the mode's setter still flips its mask bit,
    // but cannot start a nested attach.
    cartridge_attaching = 1;
    int hardware = cartridge_load(kind, name, buffer);
    // The running cartridge stays until the new image is known good.
    if (hardware == CARTRIDGE_LOAD_FAILED) {
        cartridge_attaching = 0;
        heap_free(buffer);
        return -1;
    }
    // The settings path passes cartridge_file itself as the name, and cartridge_detach would free
    // it. There the kind equals cartridge_attached_kind, so this branch is not taken and the name
    // stays valid.
    if (kind != cartridge_attached_kind)
        cartridge_detach(0);
    // The Expert without a file starts as "Prg", from a CRT file as "On".
    if (kind == CARTRIDGE_EXPERT)
        resource_set("CartridgeMode", 1);
    else if (kind == CARTRIDGE_CRT && hardware == CARTRIDGE_EXPERT)
        resource_set("CartridgeMode", 2);
    cartridge_attaching = 0;
    cartridge_attached_kind = kind;
    // The hardware type is what cartridge_attached_hardware returns for a CRT file, so it must be
    // stored before a detach or a freeze asks for it.
    cartridge_crt_type = kind == CARTRIDGE_CRT ? hardware : cartridge_crt_type;
    cartridge_setting_type = kind;
    if (name != nullptr)
        string_assign(&cartridge_file, name);
    // The images are filled from the buffer here, after which it can be freed whatever the result.
    int result = cartridge_setup(hardware, buffer);
    heap_free(buffer);
    if (result < 0) {
        log_write_error(cartridge_log, "Cartridge kind %d cannot be set up.", hardware);
        cartridge_detach(0);
        return -1;
    }
    if (cartridge_reset_wanted())
        machine_request_reset(1);
    return 0;
}

// ---- settings ------------------------------------------------------------------

// Each setter toggles its bit; the one that brings the mask back to 0
// attaches the cartridge the settings now name.
int cartridge_settings_toggle(int bit)
{
    // Flipped before the test, so the mask stays in step even while an attach is running. After
    // the factory pass the six bits stand at 0x3f; a settings file that sets each once clears them
    // one by one, and the last one attaches. With the mask at 0, changing one setting makes it
    // nonzero and attaches nothing; changing the same one again brings it back to 0.
    cartridge_settings_mask ^= bit;
    if (cartridge_settings_mask != 0 || cartridge_attaching)
        return 0;
    // A counter and not a flag, because guarded calls can nest; the video is left alone while it
    // is above 0.
    cartridge_outside_cpu++;
    int result = cartridge_attach(cartridge_attached_kind, cartridge_file);
    cartridge_outside_cpu--;
    return result;
}

int cartridge_set_type(int value, int param)
{
    cartridge_setting_type = value;
    // The kind is written to the attached variable as well, since that and cartridge_file are what
    // the toggle passes to cartridge_attach. Until then it names a cartridge that may not be
    // loaded yet.
    cartridge_attached_kind = value;
    return cartridge_settings_toggle(1);
}

int cartridge_set_file(const char *value, int param)
{
    string_assign(&cartridge_setting_file, value);
    // The setting and the working name are separate copies, so freeing one leaves the other
    // intact.
    string_assign(&cartridge_file, value);
    return cartridge_settings_toggle(2);
}

int cartridge_set_mode(int value, int param)
{
    cartridge_expert_mode = value;
    // Asks for the attached hardware, so an Expert from a CRT file follows the switch too. The new
    // mode is stored first, as the Expert's hooks read it from the variable.
    if (cartridge_attached_hardware() == CARTRIDGE_EXPERT)
        cartridge_expert_mode_changed(value);
    return cartridge_settings_toggle(4);
}

int cartridge_set_reset(int value, int param)
{
    cartridge_setting_reset = value;
    return cartridge_settings_toggle(8);
}

// Brings the text to exactly 64 characters: a shorter value is filled up with 0x40, a longer one
// is cut. Three characters, for instance, are followed by 61 fill bytes. The length matters
// because the clock chip writes into this string in place.
int cartridge_set_ide64_config(const char *value, int param)
{
    char text[65];
    memset(text, 0x40, 64);
    text[64] = '\0';
    size_t length = value != nullptr ? strlen(value) : 0;
    memcpy(text, value, length < 64 ? length : 64);
    string_assign(&cartridge_ide64_config, text);
    return cartridge_settings_toggle(0x10);
}

int cartridge_set_ide64_image(const char *value, int param)
{
    string_assign(&cartridge_ide64_image, value);
    return cartridge_settings_toggle(0x20);
}

// The setters for type, file, mode, reset, IDE64 configuration and IDE64 image own the mask bits
// 1, 2, 4, 8, 0x10 and 0x20. A new entry that takes part in the deferred attach needs a free bit
// of its own.
const resource_declaration cartridge_resources[] = {
    resource_int("CartridgeType", CARTRIDGE_NONE, &cartridge_setting_type, cartridge_set_type),
    resource_string("CartridgeFile", "", &cartridge_setting_file, cartridge_set_file),
    resource_int("CartridgeMode", 0, &cartridge_expert_mode, cartridge_set_mode),
    resource_int("CartridgeReset", 1, &cartridge_setting_reset, cartridge_set_reset),
    resource_string("IDE64Image", "ide.hdd", &cartridge_ide64_image, cartridge_set_ide64_image),
    resource_string("IDE64Config", "", &cartridge_ide64_config, cartridge_set_ide64_config),
    resource_end(),
};

// The option's parameter is the cartridge kind, so one function serves the whole group of attach
// options.
int cartridge_option_attach(const char *argument, int kind)
{
    return cartridge_attach_file(kind, argument);
}

option_declaration cartridge_attach_option(const char *name, int kind, const char *description)
{
    return option_call(name, cartridge_option_attach, kind, 1, "<name>", description);
}

// The attach options call cartridge_attach_file directly and so do not wait for the settings mask.
// -cartexpert takes no argument, which works because the Expert needs no file name.
const option_declaration cartridge_options[] = {
    option_set("-cartreset", "CartridgeReset", 1, "Reset machine if a cartridge is attached or detached"),
    option_set("+cartreset", "CartridgeReset", 0,
               "Do not reset machine if a cartridge is attached or detached"),
    cartridge_attach_option("-cartcrt", CARTRIDGE_CRT, "Attach CRT cartridge image"),
    cartridge_attach_option("-cart8", CARTRIDGE_GENERIC_8KB, "Attach generic 8KB cartridge image"),
    cartridge_attach_option("-cart16", CARTRIDGE_GENERIC_16KB, "Attach generic 16KB cartridge image"),
    cartridge_attach_option("-cartar", CARTRIDGE_ACTION_REPLAY,
                            "Attach raw 32KB Action Replay cartridge image"),
    cartridge_attach_option("-cartrr", CARTRIDGE_RETRO_REPLAY,
                            "Attach raw 64KB Retro Replay cartridge image"),
    cartridge_attach_option("-cartide", CARTRIDGE_IDE64, "Attach raw 64KB IDE64 cartridge image"),
    cartridge_attach_option("-cartap", CARTRIDGE_ATOMIC_POWER,
                            "Attach raw 32KB Atomic Power cartridge image"),
    cartridge_attach_option("-cartepyx", CARTRIDGE_EPYX_FASTLOAD,
                            "Attach raw 8KB Epyx fastload cartridge image"),
    cartridge_attach_option("-cartss4", CARTRIDGE_SUPER_SNAPSHOT_4,
                            "Attach raw 32KB Super Snapshot cartridge image"),
    cartridge_attach_option("-cartss5", CARTRIDGE_SUPER_SNAPSHOT_5,
                            "Attach raw 64KB Super Snapshot cartridge image"),
    cartridge_attach_option("-cartieee488", CARTRIDGE_IEEE488, "Attach CBM IEEE488 cartridge image"),
    cartridge_attach_option("-cartwestermann", CARTRIDGE_WESTERMANN,
                            "Attach raw 16KB Westermann learning cartridge image"),
    option_call("-cartexpert", cartridge_option_attach, CARTRIDGE_EXPERT, 0, nullptr,
                "Enable expert cartridge"),
    option_end(),
};

// ---- the freeze button ---------------------------------------------------------------

void cartridge_freeze_alarm_fire(int32_t lateness)
{
    // Unset first, so that one press changes the configuration once. If the cartridge has been
    // detached in the meantime, the kind is none and cartridge_freezer_freeze does nothing.
    alarm_unset(cartridge_freeze_alarm);
    cartridge_freezer_freeze(cartridge_attached_hardware());
}

} // namespace

// ---- life cycle and commands -------------------------------------------------------------

int cartridge_register_resources(void)
{
    // The factory pass that follows sets every bit.
    cartridge_settings_mask = 0;
    return resource_add_table(cartridge_resources);
}

int cartridge_register_options(void)
{
    return cmdline_add_table(cartridge_options);
}

void cartridge_free_resources(void)
{
    // Covers the three strings owned by settings and the working file name; the pointers are
    // cleared so that a later look finds nothing instead of freed memory.
    char **strings[] = {&cartridge_setting_file, &cartridge_file, &cartridge_ide64_image,
                        &cartridge_ide64_config};
    for (char **s : strings) {
        heap_free(*s);
        *s = nullptr;
    }
}

void cartridge_init(void)
{
    // The names join the log once it runs; attaches from the settings file
    // and the command line come earlier and write without one.
    if (cartridge_log == LOG_DEFAULT) {
        // The default log marks that no name has been registered, so a second call does not
        // register it again.
        cartridge_log = log_register_name("Cartridge");
        crt_init_log();
    }
    // Created once, and only when the scheduler exists; until both the alarm and the NMI source
    // are there, cartridge_freeze_press returns without effect.
    if (maincpu_alarms != nullptr && cartridge_freeze_alarm == nullptr)
        cartridge_freeze_alarm = alarm_create(maincpu_alarms, "Cartridge", cartridge_freeze_alarm_fire);
    if (maincpu_interrupts != nullptr)
        cartridge_nmi_source = interrupt_add_source(maincpu_interrupts, "Cartridge");
}

// Concerns the freezers, whose registers may have been shut off by a store. The map after a reset
// is set by cartridge_init_config.
void cartridge_reset(void)
{
    if (cartridge_family == FAMILY_FREEZER)
        cartridge_freezer_reset(cartridge_active_kind);
}

void cartridge_shutdown(void)
{
    // Detaches without asking for a reset; raising the counter keeps the detach from catching up
    // the video.
    cartridge_outside_cpu++;
    cartridge_detach(0);
    cartridge_outside_cpu--;
    // The alarm goes with the scheduler.
    cartridge_freeze_alarm = nullptr;
    cartridge_nmi_source = -1;
}

// The entry for the front end and the command line; the counter marks the call as coming from
// outside the processor, so the video is not caught up.
int cartridge_attach_file(int kind, const char *name)
{
    cartridge_outside_cpu++;
    int result = cartridge_attach(kind, name);
    cartridge_outside_cpu--;
    return result;
}

void cartridge_detach_current(void)
{
    cartridge_outside_cpu++;
    cartridge_detach(1);
    cartridge_outside_cpu--;
}

// The cartridge the settings now name is the one attached already: the
// toggles keep the mask's count, but an attach here would only reset the
// running machine (on every second store, after a settings file).
void cartridge_store_as_default(void)
{
    int attaching = cartridge_attaching;
    // Two bits are flipped below. From 0 the first store leaves the mask at 3 and the second
    // brings it back to 0, which is where an attach would start without this guard. The earlier
    // value is put back at the end.
    cartridge_attaching = 1;
    cartridge_setting_type = cartridge_attached_kind;
    cartridge_settings_toggle(1);
    const char *name = cartridge_file != nullptr ? cartridge_file : "";
    string_assign(&cartridge_setting_file, name);
    cartridge_settings_toggle(2);
    cartridge_attaching = attaching;
}

const char *cartridge_current_file(void)
{
    // The string stays the port's and is valid until the next attach or detach. It can be null for
    // an Expert attached without a file.
    return cartridge_attached_kind == CARTRIDGE_NONE ? nullptr : cartridge_file;
}

// The NMI is raised at the current clock and the map changes 3 cycles later through the alarm. A
// kind without a button, an empty port or a Retro Replay that blocks freezing ignores the press.
void cartridge_freeze_press(void)
{
    if (!cartridge_freezer_can_freeze(cartridge_attached_hardware()))
        return;
    if (maincpu_interrupts == nullptr || cartridge_nmi_source < 0 || cartridge_freeze_alarm == nullptr)
        return;
    interrupt_set_nmi(maincpu_interrupts, cartridge_nmi_source, 1, maincpu_clock);
    alarm_set(cartridge_freeze_alarm, maincpu_clock + 3);
}

// Lets go of the port's own NMI source, leaving other sources as they are. It is also called where
// no freeze is active, for instance on each detach.
void cartridge_release_freeze(void)
{
    if (maincpu_interrupts != nullptr && cartridge_nmi_source >= 0)
        interrupt_set_nmi(maincpu_interrupts, cartridge_nmi_source, 0, maincpu_clock);
}

// Decodes a configuration byte: bit 0 asserts GAME, bit 1 set releases EXROM, bits 3-4 are the
// bank, bit 5 enables the RAM and bit 6 releases the freeze NMI. So 0 is 8 KB, 1 is 16 KB, 2 is
// off and 3 is ultimax; 0x23 is ultimax, bank 0, RAM on. The phi1 byte supplies nothing but the
// video side's ultimax flag, the rest comes from the phi2 byte.
void cartridge_config_changed(uint8_t mode_phi1, uint8_t mode_phi2, int write_access)
{
    // Before the lines change, so that the cycles already passed are drawn with the old map.
    if (!cartridge_outside_cpu)
        machine_catch_up_video(write_access ? maincpu_rmw_pending + 1 : 0);
    mem_game = mode_phi2 & 1;
    mem_exrom = (mode_phi2 & 2) ? 0 : 1;
    // Two bits reach banks 0-3; a kind with more banks has to set the bank again after this call,
    // as the Retro Replay does.
    cartridge_roml_bank = (mode_phi2 >> 3) & 3;
    cartridge_romh_bank = cartridge_roml_bank;
    cartridge_ram_enabled = (mode_phi2 >> 5) & 1;
    mem_update_config();
    if (mode_phi2 & 0x40)
        cartridge_release_freeze();
    cartridge_ultimax_phi1 = (mode_phi1 & 3) == 3;
    // Worked out from the lines just set: EXROM released with GAME asserted is ultimax.
    cartridge_ultimax_phi2 = !mem_exrom && mem_game;
    machine_update_vicii_pointers();
}

void cartridge_set_roml_bank(int bank)
{
    // The mask keeps the bank inside the 64 banks of the ROML image, so a larger number wraps:
    // 0x41 selects bank 1.
    cartridge_roml_bank = bank & 0x3f;
}

void cartridge_set_romh_bank(int bank)
{
    // Wraps at the 16 banks of the ROMH image.
    cartridge_romh_bank = bank & 0x0f;
}

// Sets the map the machine starts with after a reset. An empty port gets its lines and flags
// cleared; otherwise the family picks the kind's first configuration, with the counter raised so
// that this does not catch up the video.
void cartridge_init_config(void)
{
    if (cartridge_active_kind == CARTRIDGE_NONE) {
        cartridge_roml_bank = 0;
        cartridge_romh_bank = 0;
        cartridge_ram_enabled = 0;
        cartridge_ultimax_phi1 = 0;
        cartridge_ultimax_phi2 = 0;
        mem_exrom = 0;
        mem_game = 0;
        mem_update_config();
        return;
    }
    cartridge_outside_cpu++;
    if (cartridge_family == FAMILY_IDE64)
        ide64_reset();
    else if (cartridge_family == FAMILY_FREEZER)
        cartridge_freezer_init_config(cartridge_active_kind);
    else
        cartridge_rom_init_config(cartridge_active_kind);
    cartridge_outside_cpu--;
}

const char *cartridge_ide64_image_name(void)
{
    return cartridge_ide64_image;
}

// Not a copy: writes through the pointer change the setting's own string, and setting IDE64Config
// again can make an earlier pointer invalid.
char *cartridge_ide64_config_text(void)
{
    return cartridge_ide64_config;
}

// The 8 KB of ROMH that the video chip sees in ultimax. The IDE64 works out its own offset, the
// other families follow cartridge_romh_bank.
const uint8_t *cartridge_ultimax_phi1_romh(void)
{
    if (cartridge_family == FAMILY_IDE64)
        return cartridge_romh_image + ide64_rom_bank_offset();
    return cartridge_romh_image + (cartridge_romh_bank & 0x0f) * 0x2000;
}

// ---- the memory map's accesses ---------------------------------------------------------

uint8_t cartridge_default_roml_read(uint16_t address)
{
    // The RAM wins over the ROM while enabled, and the bank does not apply to it: this default
    // reaches the first 8 KB, and kinds with banked RAM have their own read.
    if (cartridge_ram_enabled)
        return cartridge_ram[address & 0x1fff];
    return cartridge_roml_image[(cartridge_roml_bank & 0x3f) * 0x2000 + (address & 0x1fff)];
}

uint8_t cartridge_default_romh_read(uint16_t address)
{
    return cartridge_romh_image[(cartridge_romh_bank & 0x0f) * 0x2000 + (address & 0x1fff)];
}

// Hands the access to the family: IDE64 first, then the freezers, then the ROM kinds, which also
// serve an empty port.
uint8_t cartridge_roml_read(uint16_t address)
{
    if (cartridge_family == FAMILY_IDE64)
        return ide64_roml_read(address);
    if (cartridge_family == FAMILY_FREEZER)
        return cartridge_freezer_roml_read(cartridge_active_kind, address);
    return cartridge_rom_roml_read(cartridge_active_kind, address);
}

void cartridge_roml_store(uint16_t address, uint8_t value)
{
    // Outside the freezers a store goes to the first 8 KB of RAM when it is enabled and is dropped
    // otherwise, so the ROM image is not written.
    if (cartridge_family == FAMILY_FREEZER)
        cartridge_freezer_roml_store(cartridge_active_kind, address, value);
    else if (cartridge_ram_enabled)
        cartridge_ram[address & 0x1fff] = value;
}

uint8_t cartridge_romh_read(uint16_t address)
{
    if (cartridge_family == FAMILY_IDE64)
        return ide64_romh_read(address);
    if (cartridge_family == FAMILY_FREEZER)
        return cartridge_freezer_romh_read(cartridge_active_kind, address);
    return cartridge_rom_romh_read(cartridge_active_kind, address);
}

// In ultimax the machine's own RAM is out of the map here. The IDE64 supplies RAM of its own, and
// for other cartridges the read returns what the VIC-II left on the bus.
uint8_t cartridge_ultimax_1000_read(uint16_t address)
{
    if (cartridge_family == FAMILY_IDE64)
        return ide64_ram_read(address);
    return vicii_bus_value();
}

void cartridge_ultimax_1000_store(uint16_t address, uint8_t value)
{
    if (cartridge_family == FAMILY_IDE64)
        ide64_ram_store(address, value);
}

// The IDE64 continues its ROMH here and a freezer may place RAM in the range; the ROM kinds leave
// the bus value.
uint8_t cartridge_ultimax_a000_read(uint16_t address)
{
    if (cartridge_family == FAMILY_IDE64)
        return ide64_romh_read(address);
    if (cartridge_family == FAMILY_FREEZER)
        return cartridge_freezer_ultimax_a000_read(cartridge_active_kind, address);
    return vicii_bus_value();
}

void cartridge_ultimax_a000_store(uint16_t address, uint8_t value)
{
    // Stores matter to the freezers alone: the IDE64 shows ROM in this range, so its stores are
    // dropped like those of the ROM kinds.
    if (cartridge_family == FAMILY_FREEZER)
        cartridge_freezer_ultimax_a000_store(cartridge_active_kind, address, value);
}

// Goes through the same IDE64 RAM functions as the $1000 range, with the full address telling the
// two apart.
uint8_t cartridge_ultimax_c000_read(uint16_t address)
{
    if (cartridge_family == FAMILY_IDE64)
        return ide64_ram_read(address);
    return vicii_bus_value();
}

void cartridge_ultimax_c000_store(uint16_t address, uint8_t value)
{
    if (cartridge_family == FAMILY_IDE64)
        ide64_ram_store(address, value);
}

// A read may change the map or a bank, as it does for several freezers, so it must be made once
// per processor access.
uint8_t cartridge_io1_read(uint16_t address)
{
    if (cartridge_family == FAMILY_IDE64)
        return ide64_io1_read(address);
    if (cartridge_family == FAMILY_FREEZER)
        return cartridge_freezer_io1_read(cartridge_active_kind, address);
    return cartridge_rom_io1_read(cartridge_active_kind, address);
}

void cartridge_io1_store(uint16_t address, uint8_t value)
{
    if (cartridge_family == FAMILY_IDE64) {
        ide64_io1_store(address, value);
        return;
    }
    if (cartridge_family == FAMILY_FREEZER)
        cartridge_freezer_io1_store(cartridge_active_kind, address, value);
    else
        cartridge_rom_io1_store(cartridge_active_kind, address, value);
}

uint8_t cartridge_io2_read(uint16_t address)
{
    // The IDE64 has its registers in the first I/O page; here it answers nothing, and
    // cartridge_io2_store drops its stores to match.
    if (cartridge_family == FAMILY_IDE64)
        return vicii_bus_value();
    if (cartridge_family == FAMILY_FREEZER)
        return cartridge_freezer_io2_read(cartridge_active_kind, address);
    return cartridge_rom_io2_read(cartridge_active_kind, address);
}

void cartridge_io2_store(uint16_t address, uint8_t value)
{
    if (cartridge_family == FAMILY_IDE64)
        return;
    if (cartridge_family == FAMILY_FREEZER)
        cartridge_freezer_io2_store(cartridge_active_kind, address, value);
    else
        cartridge_rom_io2_store(cartridge_active_kind, address, value);
}
