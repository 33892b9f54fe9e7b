// cartridge_freezer.cpp - the cartridges that stop the running program:
// the Retro Replay, Action Replay, Atomic Power, Super Snapshot 4 and 5,
// Final Cartridge III and I and the KCS Power Cartridge through the
// port's freeze button, and the Expert through the machine's own NMI.

#include <cstring>

#include "core/maincpu_clock.h"
#include "machine/c64mem.h"
#include "machine/cart/cartridge.h"
#include "machine/cart/cartridge_kinds.h"
#include "machine/reu.h"
#include "video/vicii.h"

namespace {

// Turns accesses to a freezer cartridge's I/O pages and ROM windows into a configuration byte, a
// bank number, and reads or writes of the ROM images and cartridge RAM shared with the port. The
// set-up first copies the loaded buffer into those images; after that the port passes the active
// kind with an access and a switch picks that kind's registers. A freeze press has two steps: the
// port raises the NMI, and its alarm then calls cartridge_freezer_freeze to map the cartridge in.
// The latches below belong to single kinds, while banks, RAM enable and ultimax flags are the
// port's and change with the configuration.
constexpr uint8_t CONFIG_8KB = 0, CONFIG_16KB = 1, CONFIG_OFF = 2, CONFIG_ULTIMAX = 3,
                  CONFIG_FREEZE = 0x23;

// The kinds' own state survives a detach, as the hardware's latches do
// while the power stays on.
int retro_replay_enabled = 0;
// Set by the first store to $DE01; later stores there are ignored until retro_replay_init_config
// clears it.
int retro_replay_mode_locked = 0;
// This latch, the freeze block and the swap hold the stored byte's own bit (2, 4 and 0x40) rather
// than 1, so the read of $DE00 can OR the select and the swap straight into its result.
int retro_replay_io_bank_select = 0;
int retro_replay_freeze_blocked = 0;
int retro_replay_io_swap = 0;
int action_replay_enabled = 0;
// While set, the cartridge RAM answers at $A000 in place of the ROMH image.
int atompower_ram_at_a000 = 0;
// The last value accepted at $DF01; a store there counts when it lies one below or one above it.
uint8_t super_snapshot_df01_value = 0xff;
// 9 is binary 01001: bits 0-1 give the 16 KB map and bits 3-4 give bank 1.
uint8_t super_snapshot_config = 9;
// Separate from the ROM bank in cartridge_roml_bank: a store that leaves the RAM off does not move
// it.
int super_snapshot_ram_bank = 0;
// Carries a reset seen by expert_reset_hook over to the next expert_init_config, which clears it.
int expert_reset_pending = 0;

uint8_t lo_of(uint16_t address)
{
    return address & 0xff;
}

// The ROML image as seen through a banked window: banks 0-3 only.
uint8_t freezer_roml_low_banks(uint16_t offset)
{
    if (cartridge_roml_bank > 3)
        return 0;
    return cartridge_roml_image[cartridge_roml_bank * 0x2000 + (offset & 0x1fff)];
}

// Splits 16 KB banks: the lower 8 KB of bank n go to ROML bank n, the upper 8 KB to ROMH bank n.
// Bank 1, for example, comes from buffer offsets 0x4000 and 0x6000 and lands at 0x2000 in both
// images, so one bank number selects a matching pair.
void freezer_copy_16k_banks(const uint8_t *buffer, int count)
{
    for (int n = 0; n < count; n++) {
        memcpy(cartridge_roml_image + n * 0x2000, buffer + n * 0x4000, 0x2000);
        memcpy(cartridge_romh_image + n * 0x2000, buffer + n * 0x4000 + 0x2000, 0x2000);
    }
}

// ---- Retro Replay ----------------------------------------------------------------

int retro_replay_bank_of(uint8_t value)
{
    // Bits 3-4 give the low two bits of the bank and bit 7 the third: 0x98 gives 3 | 4 = bank 7.
    return ((value >> 3) & 3) | ((value >> 5) & 4);
}

// The RAM cell the I/O window shows at offset o, with RAM enabled.
uint8_t *retro_replay_io_ram(unsigned offset)
{
    // The RAM has four 8 KB banks, hence the mask with 3; without the bank select the window stays
    // on bank 0 whatever the ROM bank is.
    unsigned base = retro_replay_io_bank_select ? (cartridge_roml_bank & 3) * 0x2000u : 0;
    return &cartridge_ram[base + offset];
}

// RAM is indexed by the caller's offset and ROM by the address, but both reach the same page:
// $DE00 & 0x1fff is 0x1e00 and $DF00 & 0x1fff is 0x1f00.
uint8_t retro_replay_io_window(uint16_t address, unsigned offset)
{
    if (cartridge_ram_enabled)
        return *retro_replay_io_ram(offset);
    return cartridge_roml_image[(cartridge_roml_bank & 7) * 0x2000 + (address & 0x1fff)];
}

uint8_t retro_replay_io1_read(uint16_t address)
{
    if (!retro_replay_enabled)
        return vicii_bus_value();
    if (lo_of(address) <= 1) {
        int bank = cartridge_roml_bank;
        // Puts the bank bits back where retro_replay_bank_of takes them from: bank 5 with the swap
        // on reads as 0x80 | 0x08 | 0x40 = 0xc8. The freeze block and the RAM enable are not
        // shown.
        return static_cast<uint8_t>(((bank & 4) << 5) | ((bank & 3) << 3) | retro_replay_io_bank_select
                                    | retro_replay_io_swap);
    }
    return retro_replay_io_swap ? retro_replay_io_window(address, 0x1e00 + lo_of(address)) : 0;
}

void retro_replay_io1_store(uint16_t address, uint8_t value)
{
    if (!retro_replay_enabled)
        return;
    uint8_t lo = lo_of(address);
    if (lo == 0) {
        // The phi1 mode is passed with bits 0-1 cleared, so cartridge_ultimax_phi1 stays 0 even
        // when the stored value selects ultimax for phi2.
        cartridge_config_changed(value & 0xfc, value, 1);
        // Has to follow the configuration change, which takes the bank from bits 3-4 alone and
        // would drop the third bank bit held in bit 7.
        cartridge_roml_bank = cartridge_romh_bank = retro_replay_bank_of(value);
        // Bit 2 shuts the registers and both I/O windows off after this store has taken effect. A
        // reset, a freeze or a new initial configuration opens them again.
        if (value & 4)
            retro_replay_enabled = 0;
    } else if (lo == 1) {
        // One store per initial configuration: the bank, the window select, the freeze block and
        // the swap are latched together, and the lock is set last.
        if (retro_replay_mode_locked)
            return;
        cartridge_roml_bank = cartridge_romh_bank = retro_replay_bank_of(value);
        retro_replay_io_bank_select = value & 2;
        retro_replay_freeze_blocked = value & 4;
        retro_replay_io_swap = value & 0x40;
        retro_replay_mode_locked = 1;
    } else if (retro_replay_io_swap && cartridge_ram_enabled) {
        *retro_replay_io_ram(0x1e00 + lo) = value;
    }
}

uint8_t retro_replay_io2_read(uint16_t address)
{
    if (!retro_replay_enabled)
        return vicii_bus_value();
    // With the swap on, the cartridge's window has moved to $DE00 and this page belongs to the
    // REU, whose registers are addressed by the low four bits.
    if (retro_replay_io_swap)
        return reu_enabled ? reu_read(address & 0x0f) : 0;
    return retro_replay_io_window(address, 0x1f00 + lo_of(address));
}

void retro_replay_io2_store(uint16_t address, uint8_t value)
{
    if (!retro_replay_enabled)
        return;
    if (retro_replay_io_swap) {
        if (reu_enabled)
            reu_store(address & 0x0f, value);
    } else if (cartridge_ram_enabled) {
        *retro_replay_io_ram(0x1f00 + lo_of(address)) = value;
    }
}

uint8_t retro_replay_roml_read(uint16_t address)
{
    // The same bank register serves both memories but with different ranges: four RAM banks, eight
    // ROM banks. Bank 5 therefore shows ROM bank 5, or RAM bank 1 once the RAM is enabled.
    if (cartridge_ram_enabled)
        return cartridge_ram[(cartridge_roml_bank & 3) * 0x2000 + (address & 0x1fff)];
    return cartridge_roml_image[(cartridge_roml_bank & 7) * 0x2000 + (address & 0x1fff)];
}

// Goes back to the 8 KB map and unlocks $DE01, so the program started after a reset can latch its
// own choice once. cartridge_freezer_reset, in contrast, reopens the registers but leaves these
// latches alone.
void retro_replay_init_config(void)
{
    retro_replay_enabled = 1;
    cartridge_config(CONFIG_8KB, 0);
    retro_replay_mode_locked = 0;
    retro_replay_freeze_blocked = 0;
    retro_replay_io_swap = 0;
    retro_replay_io_bank_select = 0;
}

// ---- Action Replay and Atomic Power ----------------------------------------------------

void action_replay_io1_store(uint8_t value)
{
    if (!action_replay_enabled)
        return;
    // The stored byte is used directly as the configuration. It is applied before bit 2 is looked
    // at, so the store that closes the register still sets the final map.
    cartridge_config(value, 1);
    if (value & 4)
        action_replay_enabled = 0;
}

uint8_t action_replay_io2_read(uint16_t address)
{
    // The window shows the last page of the first 8 KB of RAM, or the same page of the current ROM
    // bank: the helper masks $DFxx down to 0x1fxx.
    if (cartridge_ram_enabled)
        return cartridge_ram[0x1f00 + lo_of(address)];
    return freezer_roml_low_banks(address);
}

void action_replay_io2_store(uint16_t address, uint8_t value)
{
    if (cartridge_ram_enabled)
        cartridge_ram[0x1f00 + lo_of(address)] = value;
}

void atomic_power_io1_store(uint8_t value)
{
    // 0x22 is a special case and not used as a configuration byte: it selects ultimax with the RAM
    // bit clear, so ROML keeps showing ROM while the RAM appears at $A000. Another value is
    // applied as it stands and takes the RAM away from there.
    if (value == 0x22) {
        cartridge_config(CONFIG_ULTIMAX, 1);
        atompower_ram_at_a000 = 1;
    } else {
        cartridge_config(value, 1);
        atompower_ram_at_a000 = 0;
    }
}

// ---- Super Snapshot 4 and 5 ---------------------------------------------------------------

void super_snapshot_4_df00_store(uint8_t value)
{
    // Value 2 selects the 16 KB map with bank 0, the remaining values start from the same map with
    // bank 1. The switch below replaces this for 0, 1, 3, 6 and 9.
    uint8_t c = value == 2 ? 1 : 9;
    // Bit 5 enables the RAM. It lasts only for values that reach the default case, since the
    // listed ones assign c afresh: with $DF01 at 0, storing 2 gives 0x21.
    if (super_snapshot_df01_value == 0)
        c |= 0x20;
    switch (value & 0x7f) {
    case 0:
        c = 0x23;
        break;
    case 1: case 3:
        c = 0;
        break;
    case 6:
        c = 9;
        cartridge_release_freeze();
        break;
    case 9:
        // 6 is binary 00110: cartridge off, bank 0, RAM off.
        c = 6;
        break;
    default:
        break;
    }
    // Kept because a later store to $DF01 changes single bits of it.
    super_snapshot_config = c;
    cartridge_config(c, 1);
}

void super_snapshot_4_df01_store(uint8_t value)
{
    // The register moves in steps of one, wrapping at a byte. From 0xff, storing 0xfe turns
    // configuration 9 into 0x2b, ultimax with RAM and bank 1; storing 0xff again clears bits 1 and
    // 5 and brings 9 back. A value further away leaves the register and the configuration as they
    // are, and the same map is applied again.
    if (value == static_cast<uint8_t>(super_snapshot_df01_value - 1)) {
        super_snapshot_df01_value = value;
        super_snapshot_config |= 0x23;
    } else if (value == static_cast<uint8_t>(super_snapshot_df01_value + 1)) {
        super_snapshot_df01_value = value;
        super_snapshot_config &= static_cast<uint8_t>(~0x22);
    }
    cartridge_config(super_snapshot_config, 1);
}

void super_snapshot_5_store(uint8_t value)
{
    if (value & 1)
        cartridge_release_freeze();
    // Bit 0 clear asserts GAME: 16 KB, or ultimax when the RAM branch below adds bit 1. Bit 0 set
    // gives 8 KB, or cartridge off with that branch.
    uint8_t c = (value & 1) ? 0 : 1;
    // Bit 2 of the value is bank bit 0 and bit 4 is bank bit 1, so 0x14 means bank 3.
    int bank = ((value >> 2) & 1) | ((value >> 3) & 2);
    // Bit 3 set keeps the ROM bank at 0; the RAM bank below is still taken from the same bits.
    if (!(value & 8))
        c |= static_cast<uint8_t>(bank << 3);
    if (!(value & 2)) {
        // The RAM keeps a bank of its own here, and 0x22 sets the RAM enable together with bit 1.
        // Storing 0x14 ends as 1 | 0x18 | 0x22 = 0x3b: ultimax, bank 3, RAM on.
        super_snapshot_ram_bank = bank;
        c |= 0x22;
    }
    // The phi1 mode is fixed at 1, so cartridge_ultimax_phi1 stays 0 while the processor's side
    // may be in ultimax.
    cartridge_config_changed(1, c, 1);
}

// ---- Expert --------------------------------------------------------------------------------

void expert_nmi_hook(void)
{
    // In mode 2 an NMI maps the cartridge in as ultimax. ROMH then covers $E000-$FFFF, so the
    // processor takes its vector from the Expert's 8 KB.
    if (cartridge_active_kind == CARTRIDGE_EXPERT && cartridge_expert_mode == 2)
        cartridge_config(CONFIG_ULTIMAX, 0);
}

void expert_reset_hook(void)
{
    // Only notes the reset; the map is chosen when expert_init_config runs, which would otherwise
    // turn the cartridge off in mode 2.
    if (cartridge_active_kind == CARTRIDGE_EXPERT && cartridge_expert_mode == 2)
        expert_reset_pending = 1;
}

void expert_init_config(void)
{
    if (maincpu_interrupts != nullptr) {
        interrupt_set_nmi_hook(maincpu_interrupts, expert_nmi_hook);
        interrupt_set_reset_hook(maincpu_interrupts, expert_reset_hook);
    }
    // After a reset in mode 2 the cartridge takes over through ultimax, as for an NMI. Without
    // one, mode 1 shows the 8 KB at $8000 and the other modes start switched off.
    if (expert_reset_pending) {
        cartridge_config(CONFIG_ULTIMAX, 0);
        expert_reset_pending = 0;
    } else {
        cartridge_config(cartridge_expert_mode == 1 ? CONFIG_8KB : CONFIG_OFF, 0);
    }
}

// ---- Final Cartridge III, Final Cartridge I, KCS ---------------------------------------------

void final_iii_dfff_store(uint8_t value)
{
    // Bits 4 and 5 work the opposite way to a configuration byte (clear means the line is
    // asserted), so the lines are set here by hand. A value of 0x40 gives bank 0 with both lines
    // asserted, the 16 KB map, and releases the NMI.
    cartridge_roml_bank = cartridge_romh_bank = value & 3;
    mem_game = (value & 0x20) ? 0 : 1;
    mem_exrom = (value & 0x10) ? 0 : 1;
    mem_update_config();
    cartridge_ultimax_phi1 = cartridge_ultimax_phi2 = !mem_exrom && mem_game;
    // Bit 4 set with bit 5 clear is the ultimax setting, and it also acts as a press of the freeze
    // button. The release by bit 6 comes after it, so 0x50 ends with the NMI line released.
    if ((value & 0x30) == 0x10)
        cartridge_freeze_press();
    if (value & 0x40)
        cartridge_release_freeze();
}

} // namespace

// Expects a buffer already laid out for the kind; a kind not listed gives -1 with the images
// untouched. Kinds whose two windows show the same 8 KB bank get the buffer copied whole to both
// images, those with 16 KB banks get it split.
int cartridge_freezer_setup(int kind, const uint8_t *buffer)
{
    switch (kind) {
    case CARTRIDGE_RETRO_REPLAY:
        memcpy(cartridge_roml_image, buffer, 0x10000);
        memcpy(cartridge_romh_image, buffer, 0x10000);
        cartridge_config(CONFIG_8KB, 0);
        break;
    case CARTRIDGE_ACTION_REPLAY: case CARTRIDGE_ATOMIC_POWER:
        memcpy(cartridge_roml_image, buffer, 0x8000);
        memcpy(cartridge_romh_image, buffer, 0x8000);
        cartridge_config(CONFIG_8KB, 0);
        break;
    case CARTRIDGE_SUPER_SNAPSHOT_4:
        freezer_copy_16k_banks(buffer, 2);
        cartridge_config(9, 0);
        break;
    case CARTRIDGE_SUPER_SNAPSHOT_5:
        freezer_copy_16k_banks(buffer, 4);
        // 2 sets neither the release bit nor a bank and leaves the RAM off, which works out as
        // configuration 1: 16 KB, bank 0.
        super_snapshot_5_store(2);
        break;
    case CARTRIDGE_FINAL_III:
        freezer_copy_16k_banks(buffer, 4);
        cartridge_config(CONFIG_16KB, 0);
        break;
    case CARTRIDGE_FINAL_I:
        freezer_copy_16k_banks(buffer, 1);
        cartridge_config(CONFIG_16KB, 0);
        break;
    case CARTRIDGE_KCS_POWER:
        freezer_copy_16k_banks(buffer, 1);
        cartridge_config(CONFIG_8KB, 0);
        break;
    case CARTRIDGE_EXPERT:
        // The Expert's memory is kept in the ROML image, where its stores go as well. No map is
        // chosen here; the mode decides that in expert_init_config and
        // cartridge_expert_mode_changed.
        memcpy(cartridge_roml_image, buffer, 0x2000);
        break;
    default:
        return -1;
    }
    return 0;
}

// Chooses the map a kind starts with, without copying the images again, so what the Expert's
// memory holds is kept.
void cartridge_freezer_init_config(int kind)
{
    switch (kind) {
    case CARTRIDGE_RETRO_REPLAY:
        retro_replay_init_config();
        break;
    case CARTRIDGE_ACTION_REPLAY:
        action_replay_enabled = 1;
        cartridge_config(CONFIG_8KB, 0);
        break;
    case CARTRIDGE_ATOMIC_POWER:
        atompower_ram_at_a000 = 0;
        cartridge_config(CONFIG_8KB, 0);
        break;
    case CARTRIDGE_SUPER_SNAPSHOT_4:
        cartridge_config(9, 0);
        break;
    case CARTRIDGE_SUPER_SNAPSHOT_5:
        super_snapshot_5_store(2);
        break;
    case CARTRIDGE_FINAL_III: case CARTRIDGE_FINAL_I:
        cartridge_config(CONFIG_16KB, 0);
        break;
    case CARTRIDGE_KCS_POWER:
        cartridge_config(CONFIG_8KB, 0);
        break;
    case CARTRIDGE_EXPERT:
        expert_init_config();
        break;
    default:
        break;
    }
}

// Reopens the registers of the two kinds that a store can shut off; the map itself comes from
// cartridge_freezer_init_config.
void cartridge_freezer_reset(int kind)
{
    if (kind == CARTRIDGE_RETRO_REPLAY)
        retro_replay_enabled = 1;
    else if (kind == CARTRIDGE_ACTION_REPLAY)
        action_replay_enabled = 1;
}

int cartridge_freezer_can_freeze(int kind)
{
    switch (kind) {
    case CARTRIDGE_RETRO_REPLAY:
        // Blocked by bit 2 of the byte latched at $DE01. The Expert falls to the default, as it
        // reacts to the machine's own NMI and not to the button.
        return retro_replay_freeze_blocked == 0;
    case CARTRIDGE_SUPER_SNAPSHOT_4: case CARTRIDGE_ACTION_REPLAY: case CARTRIDGE_KCS_POWER:
    case CARTRIDGE_FINAL_III: case CARTRIDGE_ATOMIC_POWER: case CARTRIDGE_FINAL_I:
    case CARTRIDGE_SUPER_SNAPSHOT_5:
        return 1;
    default:
        return 0;
    }
}

// Each listed kind goes to ultimax so that the NMI vector is read from the cartridge. 0x23 also
// puts the RAM over ROML, while the Final Cartridges and the KCS start with ROM there.
void cartridge_freezer_freeze(int kind)
{
    switch (kind) {
    case CARTRIDGE_RETRO_REPLAY:
        // The program may have shut the registers off; the freezer's code needs them to switch
        // banks and to leave again.
        retro_replay_enabled = 1;
        cartridge_config(CONFIG_FREEZE, 0);
        break;
    case CARTRIDGE_ACTION_REPLAY:
        action_replay_enabled = 1;
        cartridge_config(CONFIG_FREEZE, 0);
        break;
    case CARTRIDGE_ATOMIC_POWER: case CARTRIDGE_SUPER_SNAPSHOT_4: case CARTRIDGE_SUPER_SNAPSHOT_5:
        cartridge_config(CONFIG_FREEZE, 0);
        break;
    case CARTRIDGE_FINAL_III: case CARTRIDGE_FINAL_I: case CARTRIDGE_KCS_POWER:
        cartridge_config(CONFIG_ULTIMAX, 0);
        break;
    default:
        break;
    }
}

uint8_t cartridge_freezer_io1_read(int kind, uint16_t address)
{
    uint8_t lo = lo_of(address);
    switch (kind) {
    case CARTRIDGE_RETRO_REPLAY:
        return retro_replay_io1_read(address);
    case CARTRIDGE_SUPER_SNAPSHOT_4:
        return cartridge_ram[0x1e00 + lo];
    case CARTRIDGE_SUPER_SNAPSHOT_5:
        return freezer_roml_low_banks(0x1e00 + lo);
    case CARTRIDGE_EXPERT:
        if (cartridge_expert_mode == 2)
            cartridge_config(CONFIG_OFF, 0);
        return 0;
    case CARTRIDGE_FINAL_III:
        return cartridge_roml_image[(cartridge_roml_bank & 3) * 0x2000 + 0x1e00 + lo];
    case CARTRIDGE_FINAL_I:
        // 0x42 switches the cartridge off and, through bit 6, releases the freeze NMI. On this
        // kind an access to $DExx hides the cartridge and one to $DFxx brings the 16 KB map back.
        cartridge_config(0x42, 0);
        return cartridge_roml_image[0x1e00 + lo];
    case CARTRIDGE_KCS_POWER:
        cartridge_config(CONFIG_8KB, 0);
        return cartridge_roml_image[0x1e00 + lo];
    default:
        return vicii_bus_value();
    }
}

void cartridge_freezer_io1_store(int kind, uint16_t address, uint8_t value)
{
    uint8_t lo = lo_of(address);
    switch (kind) {
    case CARTRIDGE_RETRO_REPLAY:
        retro_replay_io1_store(address, value);
        break;
    case CARTRIDGE_ACTION_REPLAY:
        action_replay_io1_store(value);
        break;
    case CARTRIDGE_ATOMIC_POWER:
        atomic_power_io1_store(value);
        break;
    case CARTRIDGE_SUPER_SNAPSHOT_4:
        cartridge_ram[0x1e00 + lo] = value;
        break;
    case CARTRIDGE_SUPER_SNAPSHOT_5:
        // The control register answers at $DE00 and $DE01; stores to the rest of the page are
        // dropped.
        if (lo <= 1)
            super_snapshot_5_store(value);
        break;
    case CARTRIDGE_EXPERT:
        if (cartridge_expert_mode == 2)
            cartridge_config(CONFIG_OFF, 0);
        break;
    case CARTRIDGE_FINAL_I:
        cartridge_config(0x42, 1);
        break;
    case CARTRIDGE_KCS_POWER:
        cartridge_config(CONFIG_16KB, 1);
        break;
    default:
        break;
    }
}

uint8_t cartridge_freezer_io2_read(int kind, uint16_t address)
{
    uint8_t lo = lo_of(address);
    switch (kind) {
    case CARTRIDGE_RETRO_REPLAY:
        return retro_replay_io2_read(address);
    case CARTRIDGE_ACTION_REPLAY:
        return action_replay_io2_read(address);
    case CARTRIDGE_ATOMIC_POWER:
        return action_replay_enabled ? action_replay_io2_read(address) : vicii_bus_value();
    case CARTRIDGE_SUPER_SNAPSHOT_4:
        // $DF01 reads back the step register, the rest of the page shows the current ROM bank.
        return lo == 1 ? super_snapshot_df01_value : freezer_roml_low_banks(0x1f00 + lo);
    case CARTRIDGE_SUPER_SNAPSHOT_5: case CARTRIDGE_EXPERT:
        return reu_enabled ? reu_read(address & 0x0f) : vicii_bus_value();
    case CARTRIDGE_FINAL_III:
        return freezer_roml_low_banks(address);
    case CARTRIDGE_FINAL_I:
        cartridge_config(CONFIG_16KB, 0);
        return cartridge_roml_image[0x1f00 + lo];
    case CARTRIDGE_KCS_POWER:
        // Reading the upper half of the page selects ultimax and releases the freeze NMI: 0x43 is
        // 3 plus bit 6. The lower half leaves the map alone.
        if (lo & 0x80)
            cartridge_config(0x43, 0);
        return cartridge_ram[0x1f00 + lo];
    default:
        return vicii_bus_value();
    }
}

void cartridge_freezer_io2_store(int kind, uint16_t address, uint8_t value)
{
    uint8_t lo = lo_of(address);
    switch (kind) {
    case CARTRIDGE_RETRO_REPLAY:
        retro_replay_io2_store(address, value);
        break;
    case CARTRIDGE_ACTION_REPLAY:
        action_replay_io2_store(address, value);
        break;
    case CARTRIDGE_ATOMIC_POWER:
        if (action_replay_enabled)
            action_replay_io2_store(address, value);
        break;
    case CARTRIDGE_SUPER_SNAPSHOT_4:
        if (lo == 0)
            super_snapshot_4_df00_store(value);
        else if (lo == 1)
            super_snapshot_4_df01_store(value);
        break;
    case CARTRIDGE_SUPER_SNAPSHOT_5: case CARTRIDGE_EXPERT:
        if (reu_enabled)
            reu_store(address & 0x0f, value);
        break;
    case CARTRIDGE_FINAL_III:
        if (lo == 0xff)
            final_iii_dfff_store(value);
        break;
    case CARTRIDGE_FINAL_I:
        cartridge_config(CONFIG_16KB, 1);
        break;
    case CARTRIDGE_KCS_POWER:
        // A frozen cartridge stays in ultimax, so the freezer's code can write its RAM without
        // losing its own ROM at $E000. The byte is stored either way.
        if (!cartridge_ultimax_phi2)
            cartridge_config(CONFIG_16KB, 1);
        cartridge_ram[0x1f00 + lo] = value;
        break;
    default:
        break;
    }
}

uint8_t cartridge_freezer_roml_read(int kind, uint16_t address)
{
    switch (kind) {
    case CARTRIDGE_RETRO_REPLAY:
        return retro_replay_roml_read(address);
    case CARTRIDGE_SUPER_SNAPSHOT_5:
        // Uses the RAM bank latched by super_snapshot_5_store, since the ROM bank may differ from
        // it.
        if (cartridge_ram_enabled)
            return cartridge_ram[super_snapshot_ram_bank * 0x2000 + (address & 0x1fff)];
        return cartridge_roml_image[(cartridge_roml_bank & 3) * 0x2000 + (address & 0x1fff)];
    case CARTRIDGE_EXPERT:
        return cartridge_roml_image[address & 0x1fff];
    default:
        return cartridge_default_roml_read(address);
    }
}

void cartridge_freezer_roml_store(int kind, uint16_t address, uint8_t value)
{
    switch (kind) {
    case CARTRIDGE_RETRO_REPLAY:
        if (cartridge_ram_enabled)
            cartridge_ram[(cartridge_roml_bank & 3) * 0x2000 + (address & 0x1fff)] = value;
        break;
    case CARTRIDGE_SUPER_SNAPSHOT_5:
        if (cartridge_ram_enabled)
            cartridge_ram[super_snapshot_ram_bank * 0x2000 + (address & 0x1fff)] = value;
        break;
    case CARTRIDGE_EXPERT:
        // The ROML image is the Expert's memory, so this store is seen at once through both the
        // ROML and the ROMH window.
        cartridge_roml_image[address & 0x1fff] = value;
        break;
    default:
        if (cartridge_ram_enabled)
            cartridge_ram[address & 0x1fff] = value;
        break;
    }
}

uint8_t cartridge_freezer_romh_read(int kind, uint16_t address)
{
    switch (kind) {
    case CARTRIDGE_EXPERT:
        return cartridge_roml_image[address & 0x1fff];
    case CARTRIDGE_ATOMIC_POWER:
        if (atompower_ram_at_a000)
            return cartridge_ram[address & 0x1fff];
        return cartridge_default_romh_read(address);
    default:
        return cartridge_default_romh_read(address);
    }
}

uint8_t cartridge_freezer_ultimax_a000_read(int kind, uint16_t address)
{
    // The RAM latch is meaningful for Atomic Power alone; the other kinds leave this range to the
    // bus value.
    if (kind == CARTRIDGE_ATOMIC_POWER)
        return atompower_ram_at_a000 ? cartridge_ram[address & 0x1fff] : 0x55;
    return vicii_bus_value();
}

void cartridge_freezer_ultimax_a000_store(int kind, uint16_t address, uint8_t value)
{
    if (kind == CARTRIDGE_ATOMIC_POWER && atompower_ram_at_a000)
        cartridge_ram[address & 0x1fff] = value;
}

void cartridge_expert_mode_changed(int mode)
{
    // The port calls this by the attached kind, which the settings may name before the attach has
    // run; the active kind tells whether the Expert is really in place.
    if (cartridge_active_kind != CARTRIDGE_EXPERT)
        return;
    // Mode 2 starts switched off as mode 0 does, and waits for the NMI or reset hook to map the
    // cartridge in.
    if (mode == 1)
        cartridge_config(CONFIG_8KB, 0);
    else if (mode == 0 || mode == 2)
        cartridge_config(CONFIG_OFF, 0);
}

void cartridge_expert_detach(void)
{
    // A hook left behind would switch the map to ultimax on the next NMI
    // with no cartridge there.
    if (maincpu_interrupts == nullptr)
        return;
    interrupt_set_nmi_hook(maincpu_interrupts, nullptr);
    interrupt_set_reset_hook(maincpu_interrupts, nullptr);
}
