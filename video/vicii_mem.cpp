// vicii_mem.cpp - where the VIC-II finds its screen matrix, character set
// and bitmap (bank from CIA2, $D018, the character ROM in banks 0 and 2,
// the cartridge's ROMH in ultimax mode), and the video mode chosen by
// $D011 and $D016, each applied at the beam's position (see vicii_types.h).

#include "machine/cart/cartridge.h"
#include "machine/maincpu.h"
#include "video/vicii.h"
#include "video/vicii_types.h"

namespace {

// The result of one pass over $D018 and the bank, handed back as a set so that the caller can
// apply the pointers at once or queue them. They point into RAM, the character ROM or the
// cartridge's ROMH, none of it owned here.
struct vicii_pointers {
    uint8_t *screen, *chargen, *bitmap_low, *bitmap_high;
};

// With a mask of 0x7000 and a value of 0x1000, $1000-$1FFF and $9000-$9FFF match, while $5000
// gives 0x5000 and does not.
bool vicii_sees_chargen(uint32_t address)
{
    return (address & static_cast<uint32_t>(vicii.vaddr_chargen_mask))
           == static_cast<uint32_t>(vicii.vaddr_chargen_value);
}

uint8_t *vicii_chargen_at(uint32_t offset)
{
    // The character ROM is only ever read; the pointers are shared with RAM.
    return const_cast<uint8_t *>(vicii.chargen_rom) + offset;
}

vicii_pointers vicii_compute_pointers(void)
{
    vicii_pointers p;
    uint32_t memptr = static_cast<uint32_t>(vicii.regs[VICII_MEMPTR]);
    // The upper nibble of $D018 counts 1K steps from the bank's base: 0x15 in bank 0 puts the
    // screen at $0400, and its bits 1-3 (here 2) put the characters at $1000.
    uint32_t screen = static_cast<uint32_t>(vicii.bank_phi2) + ((memptr >> 4) & 0x0f) * 1024;
    p.screen = vicii_sees_chargen(screen) ? vicii_chargen_at(screen & 0x800)
                                          : vicii.ram_base_phi2 + screen;

    uint32_t chars = ((memptr >> 1) & 7) * 2048 + static_cast<uint32_t>(vicii.bank_phi1);
    // Keeps the bank and the 8K half of it: 0x18 in $D018 gives characters at $2000 and a bitmap
    // there too. The two 4K halves get a pointer each, because the upper one can come from ROM
    // while the lower stays in RAM.
    uint32_t bitmap = chars & 0xe000;
    p.bitmap_low = vicii.ram_base_phi1 + bitmap;
    p.bitmap_high = p.bitmap_low + 4096;
    const uint8_t *romh = cartridge_ultimax_phi1 ? cartridge_ultimax_phi1_romh() : nullptr;
    if (romh != nullptr) {
        // Ultimax: the cartridge's ROMH answers $3000-$3FFF of every bank.
        uint8_t *rom = const_cast<uint8_t *>(romh);
        // The low 12 bits index the upper 4K of ROMH, so characters at $3800 come from offset
        // 0x1800 of the image.
        p.chargen = (chars & 0x3fff) > 0x2fff ? rom + 0x1000 + (chars & 0xfff)
                                              : vicii.ram_base_phi1 + chars;
        // The left side can be 0x1000 or 0x3000 and nothing else, so the test holds just for a
        // bitmap in the bank's upper 8K.
        if (((bitmap | 0x1000) & 0x3fff) >= 0x2fff)
            p.bitmap_high = rom + 0x1000;
    } else {
        p.chargen = vicii_sees_chargen(chars) ? vicii_chargen_at(chars & 0x800)
                                              : vicii.ram_base_phi1 + chars;
        // A bitmap at $0000 has its second half at $1000, which is where the character ROM can
        // appear; the first half is left in RAM.
        if (vicii_sees_chargen(bitmap + 0x1000))
            p.bitmap_high = vicii_chargen_at(0);
    }
    return p;
}

void vicii_schedule_pointer(int column, uint8_t **current, uint8_t **scheduled, uint8_t *value)
{
    // The comparison is with the value queued last, not with the current one, which lags until the
    // change is applied. Otherwise a switch back within the line would be lost while the earlier
    // change was still pending.
    if (*scheduled == value)
        return;
    *scheduled = value;
    raster_change_ptr_at_column(&vicii.raster, column, current, value);
}

// The byte the chip reads between fetches, at the bank's $3FFF or $39FF.
int vicii_idle_byte_at(int ecm)
{
    return vicii.ram_base_phi2[vicii.bank_phi2 + (ecm ? 0x39ff : 0x3fff)];
}

// Bits 6 and 7 of the character code choose among the four background registers, so code 0x85
// takes the one two after VICII_BACKGROUND_0.
int vicii_background_by_code(int code)
{
    return vicii.regs[VICII_BACKGROUND_0 + ((code >> 6) & 3)] & 0x0f;
}

} // namespace

void vicii_recompute_memory_pointers(unsigned cycle)
{
    vicii_pointers p = vicii_compute_pointers();
    // Cycle 15 is column 0 and cycle 20 is column 5; earlier cycles give a negative column.
    int column = static_cast<int>(cycle) - 15;

    // The idle byte is fetched again when the bank differs from the one seen at the last call,
    // which pointers_bank_phi2 remembers. Location 0 skips this altogether.
    if (vicii.idle_byte_location != 0 && vicii.bank_phi2 != vicii.pointers_bank_phi2) {
        int value = vicii_idle_byte_at(vicii.idle_byte_location == 2);
        if (cycle <= 15)
            vicii.idle_byte = value;
        else
            raster_change_int_at_column(&vicii.raster, column, &vicii.idle_byte, value);
    }
    vicii.pointers_bank_phi2 = vicii.bank_phi2;

    vicii.new_screen_ptr = p.screen;
    // Nothing of the line's text is drawn yet, so no change entry is needed. The scheduled copies
    // must follow the current pointers here, or vicii_schedule_pointer would later compare with a
    // stale value and drop a real change.
    if (cycle <= 15 && maincpu_clock < vicii.draw_clk) {
        vicii.screen_ptr = vicii.scheduled_screen_ptr = p.screen;
        vicii.chargen_ptr = vicii.scheduled_chargen_ptr = p.chargen;
        vicii.bitmap_low_ptr = vicii.scheduled_bitmap_low_ptr = p.bitmap_low;
        vicii.bitmap_high_ptr = vicii.scheduled_bitmap_high_ptr = p.bitmap_high;
        return;
    }
    vicii_schedule_pointer(column, &vicii.screen_ptr, &vicii.scheduled_screen_ptr, p.screen);
    vicii_schedule_pointer(column, &vicii.chargen_ptr, &vicii.scheduled_chargen_ptr, p.chargen);
    vicii_schedule_pointer(column, &vicii.bitmap_low_ptr, &vicii.scheduled_bitmap_low_ptr,
                           p.bitmap_low);
    vicii_schedule_pointer(column, &vicii.bitmap_high_ptr, &vicii.scheduled_bitmap_high_ptr,
                           p.bitmap_high);
}

// Both control registers must already hold their new values when this is called, since the mode
// and the idle byte's address are read from them.
void vicii_update_video_mode(unsigned cycle)
{
    // Bits 5 and 6 of $D011 and bit 4 of $D016 become a number from 0 to 7: 0x3b with 0x08 gives
    // 2, and 0x1b with 0x18 gives 1.
    int mode = ((vicii.regs[VICII_CTRL1] & 0x60) | (vicii.regs[VICII_CTRL2] & 0x10)) >> 4;
    if (mode == vicii.video_mode)
        return;
    raster_state *raster = &vicii.raster;
    int x = vicii_raster_x(cycle);
    int background = vicii.regs[VICII_BACKGROUND_0] & 0x0f;
    int idle_fill, scroll_fill;
    // Each case sets the colours of the idle area and of the gap opened by scrolling. A
    // gap_color_source of 2 means the low nibble of the last matrix byte, 4 the background its top
    // two bits select; vicii_store_ctrl2 reads it again for an open right border.
    switch (mode) {
    case VICII_MODE_BITMAP:
        idle_fill = 0;
        scroll_fill = vicii.last_matrix_byte & 0x0f;
        vicii.gap_color_source = 2;
        vicii.idle_color_black = 1;
        break;
    case VICII_MODE_ECM_TEXT:
        idle_fill = background;
        scroll_fill = vicii_background_by_code(vicii.last_matrix_byte);
        vicii.gap_color_source = 4;
        vicii.idle_color_black = 0;
        break;
    case VICII_MODE_ECM_MC_TEXT:
    case VICII_MODE_ECM_BITMAP:
    case VICII_MODE_ECM_MC_BITMAP:
        // The invalid modes show black, in the gap and the idle state too.
        idle_fill = 0;
        scroll_fill = 0;
        vicii.gap_color_source = 0;
        vicii.idle_color_black = 1;
        break;
    default:
        idle_fill = background;
        scroll_fill = background;
        vicii.gap_color_source = 0;
        vicii.idle_color_black = 0;
        break;
    }
    raster_changes *list = &raster->background_changes;
    int *raster_mode = reinterpret_cast<int *>(&raster->video_mode);
    raster_change_int_at_pixel(raster, list, x, &raster->idle_fill_color, idle_fill);
    raster_change_int_at_pixel(raster, list, x, &raster->scroll_fill_color, scroll_fill);
    raster_change_int_at_pixel(raster, list, x, raster_mode, mode);

    // The foreground follows one character later when MCM itself changed.
    int column;
    if (((mode ^ vicii.video_mode) & 1) == 0 || cycle == 0)
        column = static_cast<int>(cycle) - 15;
    else
        column = static_cast<int>(cycle) - 16;
    raster_change_int_at_column(raster, column, raster_mode, mode);
    // ECM moves the idle fetch between $3FFF and $39FF, so a mode change can change the byte as
    // well.
    if (vicii.idle_byte_location != 0) {
        int value = vicii_idle_byte_at(vicii.regs[VICII_CTRL1] & VICII_CTRL1_ECM);
        raster_change_int_at_column(raster, column, &vicii.idle_byte, value);
    }
    vicii.video_mode = mode;
}

void vicii_set_vbank(int bank)
{
    int base = (bank & 3) * 0x4000;
    if (!vicii.initialized) {
        vicii.bank_phi1 = base;
        vicii.bank_phi2 = base;
        return;
    }
    // Events and drawing due before this store must still see the old bank, so they are brought up
    // to date before the bases change.
    vicii_catch_up_events(maincpu_rmw_pending + 1);
    vicii_finish_line_if_due();
    vicii.bank_phi1 = base;
    vicii.bank_phi2 = base;
    vicii_recompute_memory_pointers(vicii_cycle(maincpu_clock));
}

void vicii_set_chargen_match(uint16_t mask, uint16_t value)
{
    vicii.vaddr_chargen_mask = mask;
    vicii.vaddr_chargen_value = value;
    if (vicii.initialized)
        vicii_recompute_memory_pointers(vicii_cycle(maincpu_clock));
}

void vicii_update_memory_pointers(void)
{
    if (vicii.initialized)
        vicii_recompute_memory_pointers(vicii_cycle(maincpu_clock));
}

// A null argument leaves the earlier image in place. The pointers are kept without copying, so the
// caller's memory has to stay valid while the chip uses it.
void vicii_set_memory_images(const uint8_t *chargen_rom, const uint8_t *color_ram)
{
    if (chargen_rom != nullptr)
        vicii.chargen_rom = chargen_rom;
    if (color_ram != nullptr)
        vicii.color_ram = color_ram;
}
