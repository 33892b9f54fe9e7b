// vicii_registers.cpp - the 64 VIC-II registers: stores placed at the
// beam's position through the raster's change lists, reads with their side
// effects, side-effect-free peeks, the idle-byte RAM hooks, and the chip's
// settings, options and display features (see vicii_types.h).

#include "core/alarm.h"
#include "core/cmdline.h"
#include "core/resources.h"
#include "machine/c64cia.h"
#include "machine/maincpu.h"
#include "video/color.h"
#include "video/vicii.h"
#include "video/vicii_types.h"

namespace {

// A sprite attribute change at x': sprites are drawn from the extra left
// border to the end of the extra right border, so that is the line's span.
void vicii_sprite_change(int x, int *target, int value)
{
    raster_state *raster = &vicii.raster;
    // Left of the extra border nothing of the sprites is drawn yet and the target is written
    // directly. At or beyond this end the line's sprites are finished, so the change waits for the
    // next line.
    int end = static_cast<int>(raster->geometry->screen_width
                               + raster->geometry->extra_offscreen_border_right);
    if (x < -VICII_EXTRA_LEFT_BORDER)
        *target = value;
    else if (x < end)
        raster_add_int_change(raster, &raster->sprite_changes, x, target, value);
    else
        raster_add_int_change(raster, &raster->next_line_changes, 0, target, value);
}

void vicii_next_line_change(int *target, int value)
{
    raster_add_int_change(&vicii.raster, &vicii.raster.next_line_changes, 0, target, value);
}

// The top two bits of the code are the offset of the background register: 0xc5 gives 3, hence
// VICII_BACKGROUND_3.
int vicii_background_by_code(int code)
{
    return vicii.regs[VICII_BACKGROUND_0 + ((code >> 6) & 3)] & 0x0f;
}

// The sprite check of this line runs again (a late DMA start).
void vicii_move_fetch_to_sprite_check(uint32_t clock)
{
    // State, clock and alarm are moved together: reads and the sprite-enable store compare with
    // fetch_clk directly, so it must agree with the alarm.
    vicii.fetch_state = VICII_FETCH_SPRITE_CHECK;
    vicii.fetch_clk = clock;
    alarm_set(vicii.fetch_alarm, clock);
}

void vicii_store_sprite_x(unsigned reg, int value, unsigned cycle)
{
    if (value == vicii.regs[reg])
        return;
    vicii.regs[reg] = value;
    int n = static_cast<int>(reg >> 1);
    // Bit n of VICII_MSBX is bit 8 of the position. Register 6 is sprite 3, and a value of 0x20
    // with bit 3 set there gives X = 0x120, or 288.
    vicii_sprites_set_x(n, value | (((vicii.regs[VICII_MSBX] >> n) & 1) << 8), cycle);
}

void vicii_store_sprite_y(unsigned reg, int value, unsigned cycle)
{
    if (value == vicii.regs[reg])
        return;
    if (cycle == vicii.timing.sprite_fetch_cycle + 1
        && static_cast<unsigned>(value) == (vicii.raster.current_line & 0xff))
        vicii_move_fetch_to_sprite_check(maincpu_clock);
    vicii_sprites_set_y(static_cast<int>(reg >> 1), value);
    vicii.regs[reg] = value;
}

void vicii_store_msb_x(int value, unsigned cycle)
{
    if (value == vicii.regs[VICII_MSBX])
        return;
    vicii.regs[VICII_MSBX] = value;
    // All eight positions are set again, whichever bits changed. The ninth bit is taken from the
    // new value and the low eight from the sprites' own X registers at 0, 2, 4 and so on.
    for (int n = 0; n < 8; n++)
        vicii_sprites_set_x(n, vicii.regs[2 * n] | (((value >> n) & 1) << 8), cycle);
}

void vicii_store_display_rows(int value, unsigned cycle, unsigned line)
{
    raster_state *raster = &vicii.raster;
    const vicii_timing &t = vicii.timing;
    // vicii_store_ctrl1 updates display_disabled after this call, so this is the state from before
    // the store.
    int was_disabled = raster->display_disabled;
    // Each branch tests the border lines of the setting being left, not of the new one. Past cycle
    // 0 the old setting has already been compared on this line, so its border start or stop still
    // takes effect although the limits for later lines have changed.
    if (value & VICII_CTRL1_RSEL) {
        raster->display_ystart = t.row25_start_line;
        raster->display_ystop = t.row25_stop_line;
        if (line == t.row24_stop_line && cycle > 0)
            raster->blank = 1;
        else if (!was_disabled && line == t.row24_start_line && cycle > 0)
            raster->blank = 0;
    } else {
        raster->display_ystart = t.row24_start_line;
        raster->display_ystop = t.row24_stop_line;
        if (!was_disabled && line == t.row25_start_line && cycle > 0)
            raster->blank = 0;
        else if (line == t.row25_stop_line && cycle > 0)
            raster->blank = 1;
    }
}

void vicii_store_ctrl1(int value, unsigned cycle)
{
    raster_state *raster = &vicii.raster;
    const vicii_timing &t = vicii.timing;
    unsigned line = vicii_line(maincpu_clock);
    // This comes before the bad-line permission and YSCROLL change below, so that it works with
    // the values from before the store.
    vicii_fetch_settle_skipped_matrix();
    // Saved before DEN can grant permission just below, so that vicii_bad_line_change gets the
    // state from before this store.
    int old_allowed = vicii.bad_lines_allowed;
    vicii_irq_set_raster_line((vicii.raster_compare_line & 0xff) | ((value & 0x80) << 1),
                              VICII_CTRL1);
    // DEN seen at any cycle of the first DMA line permits bad lines. Nothing here withdraws the
    // permission when DEN is cleared.
    if (line == t.first_dma_line && (value & VICII_CTRL1_DEN))
        vicii.bad_lines_allowed = 1;
    // Has to run while raster->yscroll still holds the old scroll. Outside the range of DMA lines
    // a new YSCROLL cannot make or break a bad line, so it is merely recorded.
    if ((value & VICII_CTRL1_YSCROLL) != raster->yscroll && line >= t.first_dma_line
        && line <= t.last_dma_line)
        vicii_bad_line_change(value, cycle, line, old_allowed);
    raster->yscroll = value & VICII_CTRL1_YSCROLL;
    // The exclusive-or needs the old register value, which is why the register is stored after
    // this test.
    if ((value ^ vicii.regs[VICII_CTRL1]) & VICII_CTRL1_RSEL)
        vicii_store_display_rows(value, cycle, line);
    // Stored before vicii_update_video_mode, which reads the ECM and bitmap bits back from the
    // register.
    vicii.regs[VICII_CTRL1] = value;
    raster->display_disabled = !(value & VICII_CTRL1_DEN);
    vicii_update_video_mode(cycle);
}

void vicii_store_sprite_enable(int value, unsigned cycle)
{
    const vicii_timing &t = vicii.timing;
    raster_sprite_set *set = vicii.raster.sprites;
    vicii_fetch_settle_skipped_matrix();
    int old = vicii.regs[VICII_SPRITE_ENABLE];
    int had_dma = set != nullptr && (set->dma_mask | set->new_dma_mask);
    uint32_t clock = maincpu_clock;
    // A sprite newly enabled one cycle after the check gets the check run again, so that its DMA
    // can still start on this line.
    if (cycle == t.sprite_fetch_cycle + 1 && (value & ~old))
        vicii_move_fetch_to_sprite_check(clock);
    // With no sprite enabled and no DMA running, the fetch events may have been planned without
    // sprite checks. The first sprite to be enabled therefore has to bring the next check forward.
    if (!old && !had_dma && value) {
        uint32_t line_start = clock - cycle;
        unsigned line = vicii_line(clock);
        // A matrix fetch is planned for later while this line's check is still to come, so the
        // check takes its place in the alarm.
        if (vicii.fetch_state == VICII_FETCH_MATRIX && vicii.fetch_clk > clock && cycle > 11
            && cycle <= t.sprite_fetch_cycle) {
            vicii_move_fetch_to_sprite_check(line_start + t.sprite_fetch_cycle);
        } else if (line < t.first_dma_line || line > t.last_dma_line) {
            uint32_t check = line_start + t.sprite_fetch_cycle;
            // The check has passed on this line, so the next line's is used. If it sat at cycle 54
            // of a 63-cycle line, a store at cycle 60 would give the line's start plus 117.
            if (cycle > t.sprite_fetch_cycle)
                check += t.cycles_per_line;
            // An event that is due sooner is left alone. That includes a check just moved to the
            // present clock above, which a check on the next line must not displace.
            if (check < vicii.fetch_clk)
                vicii_move_fetch_to_sprite_check(check);
        }
    }
    if (set != nullptr)
        set->visible_mask = static_cast<uint8_t>(value);
    vicii.regs[VICII_SPRITE_ENABLE] = value;
}

void vicii_store_ctrl2(int value, unsigned cycle)
{
    raster_state *raster = &vicii.raster;
    int old = vicii.regs[VICII_CTRL2];
    int old_scroll = old & VICII_CTRL2_XSCROLL, new_scroll = value & VICII_CTRL2_XSCROLL;
    int c = static_cast<int>(cycle);
    if (old_scroll != new_scroll) {
        // A larger scroll opens a gap to be filled, a smaller one cuts bits off the character
        // being shown. Going from 2 to 5 at cycle 30 fills 3 pixels; going from 5 to 2 cuts 3 bits
        // at column 13, and the new scroll applies from column 14.
        if (new_scroll > old_scroll)
            raster_change_int_at_pixel(raster, &raster->background_changes, vicii_raster_x(cycle),
                                       &raster->scroll_fill_pixels, new_scroll - old_scroll);
        else if (cycle <= 55)
            raster_change_int_at_column(raster, c - 17, &raster->scroll_cut_bits,
                                        old_scroll - new_scroll);
        raster_change_int_at_column(raster, c - 16, &raster->xscroll, new_scroll);
    }
    if ((old ^ value) & VICII_CTRL2_CSEL) {
        int csel = value & VICII_CTRL2_CSEL;
        // Forty columns run from 32 to 352, which is 320 pixels. Thirty-eight run from 39 to 343,
        // 304 pixels, with 7 lost on the left and 9 on the right.
        int xstart = csel ? 32 : 39, xstop = csel ? 352 : 343;
        // Up to cycle 17 the left edge can still move on this line, and up to cycle 56 the right
        // one can. Later stores are queued for the next line.
        if (cycle <= 17)
            raster->display_xstart = xstart;
        else
            vicii_next_line_change(&raster->display_xstart, xstart);
        if (cycle <= 56)
            raster->display_xstop = xstop;
        else
            vicii_next_line_change(&raster->display_xstop, xstop);
        // Widening at this very cycle misses the 40-column left edge and gives up the 38-column
        // one, so the border does not open on this line.
        if (csel && cycle == 17) {
            raster->blank_this_line = 1;
        } else if (!csel && cycle == 56 && !(raster->blank && !raster->open_left_border)) {
            // 38 columns at the very cycle of the right border's start: the
            // border never starts on this line.
            raster->open_right_border = 1;
            // With the border open, the fill colour shows beyond the text and depends on the last
            // matrix byte. The change is placed at 344 when the screen is wider than that,
            // otherwise on the next line.
            if (vicii.gap_color_source == 2 || vicii.gap_color_source == 4) {
                int color = vicii.gap_color_source == 2
                                ? vicii.last_matrix_byte & 0x0f
                                : vicii_background_by_code(vicii.last_matrix_byte);
                if (raster->geometry->screen_width > 344)
                    raster_add_int_change(raster, &raster->background_changes, 344,
                                          &raster->scroll_fill_color, color);
                else
                    vicii_next_line_change(&raster->scroll_fill_color, color);
            }
        }
    }
    // Kept until here because the scroll and column tests need the old value, and stored before
    // the mode update, which reads the multicolour bit from it.
    vicii.regs[VICII_CTRL2] = value;
    vicii_update_video_mode(cycle);
}

void vicii_store_sprite_y_expand(int value, unsigned cycle)
{
    if (value == vicii.regs[VICII_SPRITE_Y_EXPAND])
        return;
    raster_sprite_set *set = vicii.raster.sprites;
    // Without a sprite set the loop does not run, but the register is still stored.
    for (int n = 0; set != nullptr && n < 8; n++) {
        raster_sprite &s = set->sprites[n];
        s.y_expanded = (value >> n) & 1;
        if (s.y_expanded || s.expansion_flop != 0)
            continue;
        // Clearing the expansion while the flip-flop is low: in cycle 15
        // the data counter is crunched, before it the row simply advances.
        if (cycle == 15)
            s.mc_increment = vicii_sprites_crunch_increment(s.mc);
        else if (cycle <= 14)
            s.mc_increment = 3;
        // An unexpanded sprite keeps its flip-flop high, so that it moves on a row on each line.
        // After cycle 15 this is the sole effect, and mc_increment stays as it was.
        s.expansion_flop = 1;
    }
    vicii.regs[VICII_SPRITE_Y_EXPAND] = value;
}

void vicii_store_sprite_priority(int value, unsigned cycle)
{
    int changed = value ^ vicii.regs[VICII_SPRITE_PRIORITY];
    raster_sprite_set *set = vicii.raster.sprites;
    int x = vicii_raster_x(cycle);
    for (int n = 0; set != nullptr && n < 8; n++) {
        if (!((changed >> n) & 1))
            continue;
        raster_sprite &s = set->sprites[n];
        int bit = (value >> n) & 1;
        // A sprite that starts left of the beam keeps its old priority to the end of the line,
        // because the change is not split within a sprite.
        if (s.x < x)
            vicii_next_line_change(&s.behind_foreground, bit);
        else
            s.behind_foreground = bit;
    }
    vicii.regs[VICII_SPRITE_PRIORITY] = value;
}

void vicii_store_sprite_multicolor(int value, unsigned cycle)
{
    int changed = value ^ vicii.regs[VICII_SPRITE_MULTICOLOR];
    raster_sprite_set *set = vicii.raster.sprites;
    // At cycle 20 this is 62. The colour stores use an offset of 103 instead and so land five
    // pixels further left, at 57.
    int x = static_cast<int>(cycle) * 8 - 98;
    for (int n = 0; set != nullptr && n < 8; n++) {
        if ((changed >> n) & 1)
            vicii_sprite_change(x, &set->sprites[n].multicolor, (value >> n) & 1);
    }
    vicii.regs[VICII_SPRITE_MULTICOLOR] = value;
}

void vicii_store_border(int color, unsigned cycle)
{
    // The colour arrives already cut to four bits, so a store that differs just in the upper
    // nibble counts as no change and adds no entry.
    if (color == vicii.regs[VICII_BORDER])
        return;
    raster_state *raster = &vicii.raster;
    raster_change_int_at_pixel(raster, &raster->border_changes, vicii_raster_x(cycle),
                               &raster->border_color, color);
    vicii.regs[VICII_BORDER] = color;
}

void vicii_store_background(int color, unsigned cycle)
{
    if (color == vicii.regs[VICII_BACKGROUND_0])
        return;
    raster_state *raster = &vicii.raster;
    raster_changes *list = &raster->background_changes;
    int x = vicii_raster_x(cycle);
    // In bitmap mode and the invalid modes vicii_update_video_mode sets this flag, since the idle
    // area and the gap do not show background 0 there. Then background_color alone changes.
    if (!vicii.idle_color_black) {
        raster_change_int_at_pixel(raster, list, x, &raster->idle_fill_color, color);
        raster_change_int_at_pixel(raster, list, x, &raster->scroll_fill_color, color);
    }
    raster_change_int_at_pixel(raster, list, x, &raster->background_color, color);
    vicii.regs[VICII_BACKGROUND_0] = color;
}

void vicii_store_ext_background(unsigned reg, int color, unsigned cycle)
{
    if (color == vicii.regs[reg])
        return;
    raster_state *raster = &vicii.raster;
    // Stored first, because vicii_background_by_code below reads the registers and must find the
    // new colour.
    vicii.regs[reg] = color;
    if (vicii.video_mode == VICII_MODE_ECM_TEXT)
        raster_change_int_at_pixel(raster, &raster->background_changes, vicii_raster_x(cycle),
                                   &raster->scroll_fill_color,
                                   vicii_background_by_code(vicii.last_matrix_byte));
    int *target = &vicii.ext_color[reg - VICII_BACKGROUND_1];
    // Cycle 16 corresponds to column 0, so up to there the whole line can take the new colour
    // directly. Cycle 17 is column 1 and needs a change entry.
    if (cycle < 17)
        *target = color;
    else
        raster_change_int_at_column(raster, static_cast<int>(cycle) - 16, target, color);
}

void vicii_store_sprite_color(unsigned reg, int color, unsigned cycle)
{
    if (color == vicii.regs[reg])
        return;
    raster_sprite_set *set = vicii.raster.sprites;
    int x = static_cast<int>(cycle) * 8 - 103;
    // The two multicolour registers are shared by the eight sprites and live in the set; the
    // others each belong to one sprite, indexed from VICII_SPRITE_COLOR_0.
    if (set != nullptr) {
        if (reg == VICII_SPRITE_MC_1)
            vicii_sprite_change(x, &set->multicolor_1, color);
        else if (reg == VICII_SPRITE_MC_2)
            vicii_sprite_change(x, &set->multicolor_2, color);
        else
            vicii_sprite_change(x, &set->sprites[reg - VICII_SPRITE_COLOR_0].color, color);
    }
    vicii.regs[reg] = color;
}

// The raster line as $D011/$D012 show it: at cycle 0 of line 0 the
// counter still holds the last line of the frame.
unsigned vicii_read_raster_line(void)
{
    uint32_t clock = maincpu_clock;
    unsigned line = vicii_line(clock);
    // On a frame of 312 lines this one cycle reads as 311.
    if (line == 0 && vicii_cycle(clock) == 0)
        return vicii.timing.lines_per_frame - 1;
    return line;
}

int vicii_irq_flags_value(void)
{
    // Bits 4 to 6 read as ones.
    int value = 0x70 | vicii.irq_status;
    // The compare can be due before its alarm event has run. The flag is then shown in the value
    // without touching irq_status, and bit 7 joins it when the raster source is enabled.
    if (vicii_irq_raster_due())
        value |= (vicii.regs[VICII_IRQ_MASK] & VICII_IRQ_RASTER) ? 0x81 : 0x01;
    return value;
}

// A read without side effects; the collision registers as they stand.
int vicii_register_value(unsigned reg)
{
    // Bits without a function read as ones: the top two of $D016, bit 0 of $D018, the upper nibble
    // of the mask and colour registers, and the whole of the registers past VICII_EXTRA_CLOCK.
    switch (reg) {
    case VICII_CTRL1:
    case VICII_RASTER:
        return vicii_raster_register_value(reg, vicii_read_raster_line());
    case VICII_LPX:
        return vicii.light_pen_x & 0xff;
    case VICII_LPY:
        return vicii.light_pen_y & 0xff;
    case VICII_CTRL2:
        return vicii.regs[reg] | 0xc0;
    case VICII_MEMPTR:
        return vicii.regs[reg] | 0x01;
    case VICII_IRQ_FLAGS:
        return vicii_irq_flags_value();
    case VICII_SS_COLLISION:
        return vicii.sprite_sprite_collisions;
    case VICII_SB_COLLISION:
        return vicii.sprite_background_collisions;
    case VICII_EXTRA_KEYBOARD:
    case VICII_EXTRA_CLOCK:
        // The two extra registers exist for model 1; other models read 0xff here and ignore stores
        // to them.
        return vicii.model == 1 ? vicii.regs[reg] : 0xff;
    default:
        if (reg == VICII_IRQ_MASK || (reg >= VICII_BORDER && reg <= 0x2e))
            return vicii.regs[reg] | 0xf0;
        if (reg > VICII_EXTRA_CLOCK)
            return 0xff;
        return vicii.regs[reg];
    }
}

// settings

int vicii_set_check_ss(int value, int param)
{
    // Nothing is recomputed: the flag is consulted when the collision register is read, where 0
    // makes the read return 0.
    vicii.check_ss_collisions = value;
    return 0;
}

int vicii_set_check_sb(int value, int param)
{
    vicii.check_sb_collisions = value;
    return 0;
}

int vicii_set_new_luminances(int value, int param)
{
    vicii.new_luminances = value;
    // Before initialization the choice is just remembered. Later it has to rebuild the palette to
    // become visible.
    if (vicii.initialized)
        vicii_select_palette();
    return 0;
}

const resource_declaration vicii_resources[] = {
    resource_int("VICIICheckSsColl", 1, &vicii.check_ss_collisions, vicii_set_check_ss),
    resource_int("VICIICheckSbColl", 1, &vicii.check_sb_collisions, vicii_set_check_sb),
    resource_int("VICIINewLuminances", 1, &vicii.new_luminances, vicii_set_new_luminances),
    resource_end(),
};

// A leading minus stores 1 and a plus stores 0 in the same resource, so the command line and the
// settings share one path through the setters above.
const option_declaration vicii_options[] = {
    option_set("-VICIIchecksb", "VICIICheckSbColl", 1,
               "Enable sprite-background collision registers"),
    option_set("+VICIIchecksb", "VICIICheckSbColl", 0,
               "Disable sprite-background collision registers"),
    option_set("-VICIIcheckss", "VICIICheckSsColl", 1, "Enable sprite-sprite collision registers"),
    option_set("+VICIIcheckss", "VICIICheckSsColl", 0,
               "Disable sprite-sprite collision registers"),
    option_set("-newluminance", "VICIINewLuminances", 1, "Use new luminances"),
    option_set("+newluminance", "VICIINewLuminances", 0, "Use old luminances"),
    option_set_arg("-saturation", "ColorSaturation", "<0-2000>",
                   "Set saturation of internal calculated palette [1000]"),
    option_set_arg("-contrast", "ColorContrast", "<0-2000>",
                   "Set contrast of internal calculated palette [1100]"),
    option_set_arg("-brightness", "ColorBrightness", "<0-2000>",
                   "Set brightness of internal calculated palette [1100]"),
    option_set_arg("-gamma", "ColorGamma", "<0-2000>",
                   "Set gamma of internal calculated palette [900]"),
    option_set("-intpal", "ExternalPalette", 0, "Use an internal calculated palette"),
    option_set("-extpal", "ExternalPalette", 1, "Use an external palette (file)"),
    option_set_arg("-palette", "PaletteFile", "<name>", "Specify name of file of external palette"),
    option_end(),
};

} // namespace

void vicii_write_register(uint16_t address, uint8_t byte)
{
    // The 64 registers repeat through the address space: $D060 reaches register 0x20, the border
    // colour.
    unsigned reg = address & 0x3f;
    int value = byte;
    // Before initialization there is no raster to change, so the raw byte is recorded with no side
    // effects.
    if (!vicii.initialized) {
        vicii.regs[reg] = value;
        return;
    }
    // Events and drawing that come before this store must run with the old register values. The
    // beam position is taken afterwards and passed to the handlers, which place their changes by
    // it.
    vicii_catch_up_events(maincpu_rmw_pending + 1);
    vicii_finish_line_if_due();
    unsigned cycle = vicii_cycle(maincpu_clock);

    if (reg < VICII_MSBX) {
        // The first sixteen registers are X and Y pairs, so odd numbers are Y positions.
        if (reg & 1)
            vicii_store_sprite_y(reg, value, cycle);
        else
            vicii_store_sprite_x(reg, value, cycle);
        return;
    }
    switch (reg) {
    case VICII_MSBX:
        vicii_store_msb_x(value, cycle);
        break;
    case VICII_CTRL1:
        vicii_store_ctrl1(value, cycle);
        break;
    case VICII_RASTER:
        if (value == vicii.regs[reg])
            break;
        vicii.regs[reg] = value;
        // Bit 8 of the compare line belongs to $D011 and is kept from the present setting.
        vicii_irq_set_raster_line((vicii.raster_compare_line & 0x100) | static_cast<unsigned>(value),
                                  VICII_RASTER);
        break;
    case VICII_SPRITE_ENABLE:
        vicii_store_sprite_enable(value, cycle);
        break;
    case VICII_CTRL2:
        vicii_store_ctrl2(value, cycle);
        break;
    case VICII_SPRITE_Y_EXPAND:
        vicii_store_sprite_y_expand(value, cycle);
        break;
    case VICII_MEMPTR:
        if (value == vicii.regs[reg])
            break;
        vicii.regs[reg] = value;
        vicii_recompute_memory_pointers(cycle);
        break;
    // No value is stored in regs for the flags: they live in irq_status, and the ones written
    // clear them.
    case VICII_IRQ_FLAGS:
        vicii_irq_acknowledge(value);
        break;
    case VICII_IRQ_MASK:
        vicii_irq_set_mask(value);
        break;
    case VICII_SPRITE_PRIORITY:
        if (value != vicii.regs[reg])
            vicii_store_sprite_priority(value, cycle);
        break;
    case VICII_SPRITE_MULTICOLOR:
        if (value != vicii.regs[reg])
            vicii_store_sprite_multicolor(value, cycle);
        break;
    case VICII_SPRITE_X_EXPAND:
        if (value == vicii.regs[reg])
            break;
        // The register still holds the old value during this call and is updated right after it.
        vicii_sprites_set_x_expand(value, cycle);
        vicii.regs[reg] = value;
        break;
    case VICII_BORDER:
        vicii_store_border(value & 0x0f, cycle);
        break;
    case VICII_BACKGROUND_0:
        vicii_store_background(value & 0x0f, cycle);
        break;
    case VICII_BACKGROUND_1:
    case VICII_BACKGROUND_2:
    case VICII_BACKGROUND_3:
        vicii_store_ext_background(reg, value & 0x0f, cycle);
        break;
    case VICII_EXTRA_KEYBOARD:
        if (vicii.model == 1) {
            // Three bits are kept and the rest forced high, so 0x05 becomes 0xfd. The same value
            // goes to CIA1 as the extra keyboard rows.
            vicii.regs[reg] = value | 0xf8;
            cia1_set_extra_key_rows(static_cast<uint8_t>(vicii.regs[reg]));
        }
        break;
    case VICII_EXTRA_CLOCK:
        if (vicii.model == 1)
            vicii.regs[reg] = value | 0xfc;
        break;
    default:
        if (reg >= VICII_SPRITE_MC_1 && reg <= 0x2e)
            vicii_store_sprite_color(reg, value & 0x0f, cycle);
        // $D013, $D014, $D01E, $D01F and $D031-$D03F take no stores.
        break;
    }
}

// The read with the chip's events up to date.
static uint8_t vicii_read_register_current(unsigned reg)
{
    // The raster poll's read, ahead of the table of the others.
    if (reg == VICII_RASTER) {
        int line = static_cast<int>(vicii_read_raster_line() & 0xff);
        // Remembered as the value a read-modify-write instruction would store back first;
        // vicii_irq_acknowledge uses last_read in that way for $D019.
        vicii.last_read = line;
        return static_cast<uint8_t>(line);
    }
    int value;
    switch (reg) {
    case VICII_SS_COLLISION:
        // Reading the register withdraws the interrupt and empties the collisions, so a second
        // read gives 0 until new ones occur. This happens with the check switched off too,
        // although the value returned is then 0.
        vicii_irq_sprite_sprite_clear();
        value = vicii.check_ss_collisions ? vicii.sprite_sprite_collisions : 0;
        vicii.sprite_sprite_collisions = 0;
        break;
    case VICII_SB_COLLISION:
        vicii_irq_sprite_background_clear();
        value = vicii.check_sb_collisions ? vicii.sprite_background_collisions : 0;
        vicii.sprite_background_collisions = 0;
        break;
    case VICII_CTRL1:
    case VICII_IRQ_FLAGS:
        // A read-modify-write store to $D019 acknowledges what was read.
        value = vicii_register_value(reg);
        vicii.last_read = value;
        break;
    default:
        value = vicii_register_value(reg);
        break;
    }
    return static_cast<uint8_t>(value);
}

// Out of line, so that a read with no event due (most of a $D012 poll's)
// saves no registers for the catch-up's call.
[[gnu::noinline]] static uint8_t vicii_read_register_after_events(unsigned reg)
{
    vicii_catch_up_events(0);
    return vicii_read_register_current(reg);
}

uint8_t vicii_read_register(uint16_t address)
{
    unsigned reg = address & 0x3f;
    uint32_t clock = maincpu_clock;
    // The catch-up is worth its call just when a fetch or a line's drawing has fallen due. Before
    // initialization the events are not run at all.
    if (vicii.initialized && (clock >= vicii.fetch_clk || clock >= vicii.draw_clk))
        return vicii_read_register_after_events(reg);
    return vicii_read_register_current(reg);
}

uint8_t vicii_peek_register(uint16_t address)
{
    // No events are run, no collisions are cleared and last_read is untouched, so a peek leaves
    // the emulation as it was.
    return static_cast<uint8_t>(vicii_register_value(address & 0x3f));
}

void vicii_ram_write_idle(uint16_t address, uint8_t value)
{
    // The byte goes to RAM whatever follows; the rest handles the case where the chip is showing
    // this byte as its idle pattern, with location 1 meaning $3FFF.
    vicii_ram_write(address, value);
    if ((address & 0x3fff) != 0x3fff || vicii.idle_byte_location != 1)
        return;
    unsigned cycle = vicii_cycle(maincpu_clock);
    // The part of the line left of the beam keeps the old byte, as in
    // vicii_recompute_memory_pointers: a store at cycle 25 changes column 10 onward.
    raster_change_int_at_column(&vicii.raster, static_cast<int>(cycle) - 15, &vicii.idle_byte,
                                value);
    const raster_sprite_set *set = vicii.raster.sprites;
    // The log serves the sprites, so it is filled just while one is enabled, has DMA or is about
    // to get it.
    if (set == nullptr || !(set->visible_mask | set->dma_mask | set->new_dma_mask))
        return;
    // One entry per store cycle is at most a line's cycles, but DMA from an
    // expansion unit can store every cycle on a 65-cycle line: entries
    // beyond the log's size are dropped (the sprites then show the last
    // logged value for the rest of the line).
    if (vicii.idle_log == nullptr || vicii.idle_log_count >= VICII_IDLE_LOG_SIZE)
        return;
    // Entries are appended with their clock, which keeps the log in the order of the stores.
    vicii.idle_log[vicii.idle_log_count++] = {maincpu_clock, value};
}

// The counterpart for ECM, where the idle byte is at $39FF and the location is 2. It queues the
// change for the display but writes no log entry.
void vicii_ram_write_idle_ecm(uint16_t address, uint8_t value)
{
    vicii_ram_write(address, value);
    if ((address & 0x3fff) != 0x39ff || vicii.idle_byte_location != 2)
        return;
    unsigned cycle = vicii_cycle(maincpu_clock);
    raster_change_int_at_column(&vicii.raster, static_cast<int>(cycle) - 15, &vicii.idle_byte,
                                value);
}

void vicii_fill_features(video_chip_features *features)
{
    *features = video_chip_features{};
    features->double_size_allowed = 1;
    features->double_size_factory = 0;
    features->double_size_width_limit = 0;
    features->double_size_height_limit = 0;
    features->double_scan_allowed = 1;
    features->scale2x_allowed = 1;
    features->single_mode = {1, 1, VIDEO_RENDER_PAL_1X1};
    features->double_mode = {2, 2, VIDEO_RENDER_PAL_2X2};
}

int vicii_register_settings(void)
{
    // Filled before the cache settings are registered, because they are given this structure. A
    // failure there returns -1 before the chip's own table is added.
    vicii_fill_features(&vicii_features);
    if (video_register_cache_settings("VICII", &vicii.raster, &vicii_features) < 0)
        return -1;
    return resource_add_table(vicii_resources);
}

int vicii_register_options(void)
{
    // vicii_features gets its contents in vicii_register_settings, so that function has to run
    // before this one.
    if (video_register_cache_options("VICII", &vicii_features) < 0)
        return -1;
    return cmdline_add_table(vicii_options);
}

int vicii_select_palette(void)
{
    // The colour model has to be chosen before the rebuild, which works from it; the rebuild's
    // result is passed on to the caller.
    video_color_set_model(vicii.new_luminances ? &vicii_color_model_new : &vicii_color_model_old);
    return video_color_rebuild_palette();
}
