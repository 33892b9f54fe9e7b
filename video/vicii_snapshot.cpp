// vicii_snapshot.cpp - the VIC-II's snapshot module "VIC-II" 1.1: the
// chip's line and fetch state, colour RAM, registers and sprite counters,
// saved at an instruction boundary and restored at the same line and cycle
// (the machine restores the processor clock before this module).
//
// Not saved, so rebuilt or dropped at a load: the sprite data buffers and X
// shifts (sprites come back from their next DMA), the idle-byte store logs,
// the delayed RAM store, the row counter (set again at the next bad line)
// and the change lists of the line under way.
//
// Every value that decides where the chip reads or which fetch step runs
// comes from outside and is checked before any of the module is applied:
// RAM offsets 0, banks on a 16 KB boundary, VC and VC base within 10 bits,
// sprite data counters within their 64 bytes, a fetch state the event
// knows, a fetch clock the chip could have scheduled. A refused module
// leaves the chip as it was.

#include "core/alarm.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/snapshot.h"
#include "machine/c64mem.h"
#include "machine/maincpu.h"
#include "video/raster.h"
#include "video/vicii.h"
#include "video/vicii_types.h"

namespace {

constexpr char VICII_SNAP_NAME[] = "VIC-II";
constexpr uint8_t VICII_SNAP_MAJOR = 1, VICII_SNAP_MINOR = 1;
constexpr int VICII_SNAP_SPRITES = 8;
constexpr uint32_t VICII_SNAP_BANK_STEP = 0x4000, VICII_SNAP_BANK_LAST = 0xc000;
constexpr uint16_t VICII_SNAP_VC_LIMIT = 0x3ff;  // VC and VC base are 10-bit counters
constexpr uint8_t VICII_SNAP_MC_LIMIT = 63;      // a sprite's 64-byte block
constexpr int VICII_SNAP_COLOR_RAM_SIZE = 0x400;
constexpr int VICII_SNAP_SPRITE_X_HIDDEN = 512;  // X positions the chip's counter never reaches

// The module's fields as stored (widths of the file).
struct vicii_snap_fields {
    uint8_t bad_lines_allowed, bad_line_now, blank;
    uint8_t color_line[VICII_TEXT_COLUMNS];
    uint8_t color_ram[VICII_SNAP_COLOR_RAM_SIZE];
    uint8_t idle_state, light_pen_latched, light_pen_x, light_pen_y;
    uint8_t matrix_line[VICII_TEXT_COLUMNS];
    uint8_t new_dma_mask;
    uint32_t ram_offset_phi1;
    uint8_t cycle;
    uint16_t line;
    uint8_t regs[64];
    uint8_t sb_collisions, dma_mask, ss_collisions;
    uint16_t bank_phi1, vc;
    uint8_t vc_increment;
    uint16_t vc_base;
    uint8_t irq_status;
    uint8_t sprite_mc[VICII_SNAP_SPRITES], sprite_mc_increment[VICII_SNAP_SPRITES],
        sprite_expansion_flop[VICII_SNAP_SPRITES];
    uint32_t fetch_offset;
    uint8_t fetch_state;
    uint32_t ram_offset_phi2;
    uint16_t bank_phi2;
};

raster_sprite *vicii_snap_sprite(int n)
{
    raster_sprite_set *set = vicii.raster.sprites;
    if (set == nullptr || n >= static_cast<int>(set->count))
        return nullptr;
    return &set->sprites[n];
}

uint32_t vicii_snap_ram_offset(const uint8_t *base)
{
    return static_cast<uint32_t>(base - mem_main_ram);
}

// ---- writing ----------------------------------------------------------------

int vicii_snap_write_fields(snapshot_module *m)
{
    const raster_state *raster = &vicii.raster;
    const raster_sprite_set *set = raster->sprites;
    uint32_t clock = maincpu_clock;
    uint8_t color_ram[VICII_SNAP_COLOR_RAM_SIZE];
    mem_color_ram_copy_out(color_ram);
    uint8_t regs[64];
    for (int i = 0; i < 64; i++)
        regs[i] = static_cast<uint8_t>(vicii.regs[i]);

    int r = 0;
    r |= snapshot_put_byte(m, static_cast<uint8_t>(vicii.bad_lines_allowed));
    r |= snapshot_put_byte(m, static_cast<uint8_t>(vicii.bad_line_now));
    r |= snapshot_put_byte(m, static_cast<uint8_t>(raster->blank));
    r |= snapshot_put_bytes(m, vicii.color_line, VICII_TEXT_COLUMNS);
    r |= snapshot_put_bytes(m, color_ram, VICII_SNAP_COLOR_RAM_SIZE);
    r |= snapshot_put_byte(m, static_cast<uint8_t>(vicii.idle_state));
    r |= snapshot_put_byte(m, static_cast<uint8_t>(vicii.light_pen_latched));
    r |= snapshot_put_byte(m, static_cast<uint8_t>(vicii.light_pen_x));
    r |= snapshot_put_byte(m, static_cast<uint8_t>(vicii.light_pen_y));
    r |= snapshot_put_bytes(m, vicii.matrix_line, VICII_TEXT_COLUMNS);
    r |= snapshot_put_byte(m, set != nullptr ? set->new_dma_mask : 0);
    r |= snapshot_put_dword(m, vicii_snap_ram_offset(vicii.ram_base_phi1));
    r |= snapshot_put_byte(m, static_cast<uint8_t>(vicii_cycle(clock)));
    r |= snapshot_put_word(m, static_cast<uint16_t>(vicii_line(clock)));
    r |= snapshot_put_bytes(m, regs, 64);
    r |= snapshot_put_byte(m, vicii.sprite_background_collisions);
    r |= snapshot_put_byte(m, set != nullptr ? set->dma_mask : 0);
    r |= snapshot_put_byte(m, vicii.sprite_sprite_collisions);
    r |= snapshot_put_word(m, static_cast<uint16_t>(vicii.bank_phi1));
    r |= snapshot_put_word(m, static_cast<uint16_t>(vicii_fetch_visible_vc()));
    r |= snapshot_put_byte(m, static_cast<uint8_t>(vicii.vc_increment));
    r |= snapshot_put_word(m, static_cast<uint16_t>(vicii.vc_base));
    r |= snapshot_put_byte(m, static_cast<uint8_t>(vicii.irq_status));
    for (int n = 0; n < VICII_SNAP_SPRITES; n++) {
        const raster_sprite *s = vicii_snap_sprite(n);
        r |= snapshot_put_byte(m, s != nullptr ? static_cast<uint8_t>(s->mc) : 0);
        r |= snapshot_put_byte(m, s != nullptr ? static_cast<uint8_t>(s->mc_increment) : 0);
        r |= snapshot_put_byte(m, s != nullptr ? static_cast<uint8_t>(s->expansion_flop) : 0);
    }
    r |= snapshot_put_dword(m, vicii_fetch_visible_clk() - clock);
    r |= snapshot_put_byte(m, static_cast<uint8_t>(vicii_fetch_visible_state()));
    r |= snapshot_put_dword(m, vicii_snap_ram_offset(vicii.ram_base_phi2));
    r |= snapshot_put_word(m, static_cast<uint16_t>(vicii.bank_phi2));
    return r < 0 ? -1 : 0;
}

// ---- reading ----------------------------------------------------------------

int vicii_snap_read_head(snapshot_module *m, vicii_snap_fields *f)
{
    int r = 0;
    r |= snapshot_get_byte(m, &f->bad_lines_allowed);
    r |= snapshot_get_byte(m, &f->bad_line_now);
    r |= snapshot_get_byte(m, &f->blank);
    r |= snapshot_get_bytes(m, f->color_line, VICII_TEXT_COLUMNS);
    r |= snapshot_get_bytes(m, f->color_ram, VICII_SNAP_COLOR_RAM_SIZE);
    r |= snapshot_get_byte(m, &f->idle_state);
    r |= snapshot_get_byte(m, &f->light_pen_latched);
    r |= snapshot_get_byte(m, &f->light_pen_x);
    r |= snapshot_get_byte(m, &f->light_pen_y);
    r |= snapshot_get_bytes(m, f->matrix_line, VICII_TEXT_COLUMNS);
    r |= snapshot_get_byte(m, &f->new_dma_mask);
    r |= snapshot_get_dword(m, &f->ram_offset_phi1);
    r |= snapshot_get_byte(m, &f->cycle);
    r |= snapshot_get_word(m, &f->line);
    return r < 0 ? -1 : 0;
}

int vicii_snap_read_body(snapshot_module *m, vicii_snap_fields *f)
{
    int r = 0;
    r |= snapshot_get_bytes(m, f->regs, 64);
    r |= snapshot_get_byte(m, &f->sb_collisions);
    r |= snapshot_get_byte(m, &f->dma_mask);
    r |= snapshot_get_byte(m, &f->ss_collisions);
    r |= snapshot_get_word(m, &f->bank_phi1);
    r |= snapshot_get_word(m, &f->vc);
    r |= snapshot_get_byte(m, &f->vc_increment);
    r |= snapshot_get_word(m, &f->vc_base);
    r |= snapshot_get_byte(m, &f->irq_status);
    for (int n = 0; n < VICII_SNAP_SPRITES; n++) {
        r |= snapshot_get_byte(m, &f->sprite_mc[n]);
        r |= snapshot_get_byte(m, &f->sprite_mc_increment[n]);
        r |= snapshot_get_byte(m, &f->sprite_expansion_flop[n]);
    }
    r |= snapshot_get_dword(m, &f->fetch_offset);
    r |= snapshot_get_byte(m, &f->fetch_state);
    return r < 0 ? -1 : 0;
}

// Step 3: the beam must stand where it stood when the module was written.
int vicii_snap_check_beam(const vicii_snap_fields *f)
{
    unsigned cycle = vicii_cycle(maincpu_clock);
    unsigned line = vicii_line(maincpu_clock);
    if (f->cycle != cycle) {
        log_write_error(vicii.log, "Not matching raster cycle (%d) in snapshot; should be %d.",
                        f->cycle, cycle);
        return -1;
    }
    if (f->line != line) {
        log_write_error(vicii.log, "VIC-II: Not matching raster line (%d) in snapshot; should be %d.",
                        f->line, line);
        return -1;
    }
    return 0;
}

bool vicii_snap_bank_valid(uint16_t bank)
{
    return bank % VICII_SNAP_BANK_STEP == 0 && bank <= VICII_SNAP_BANK_LAST;
}

int vicii_snap_refuse(const char *what)
{
    log_write_error(vicii.log, "Snapshot value out of range: %s.", what);
    return -1;
}

uint32_t vicii_snap_line_start(uint32_t clock)
{
    return clock - vicii_cycle(clock);
}

// The sprite DMA step that a fetch clock in state 2 belongs to, and the
// sprite fetch clock of its line: the last steps of a line's DMA run in
// the first cycles of the next line. The step is not in the module, so it
// is found from the clock; -1 when no step of the DMA mask falls there.
int vicii_snap_find_dma_step(uint8_t dma_mask, uint32_t fetch_clk, uint32_t *sprite_fetch_clk)
{
    const vicii_timing &t = vicii.timing;
    uint32_t here = vicii_snap_line_start(maincpu_clock) + t.sprite_fetch_cycle;
    for (uint32_t base : {here, here - t.cycles_per_line}) {
        for (int k = 0; k < 4; k++) {
            const vicii_dma_step &step = vicii_sprite_dma_table[dma_mask][k];
            if (step.offset < 0)
                break;
            if (base + static_cast<uint32_t>(step.offset) == fetch_clk) {
                *sprite_fetch_clk = base;
                return k;
            }
        }
    }
    return -1;
}

// Every value that addresses memory or selects code, before anything is
// applied. minor 0 modules take the second phase from the first.
int vicii_snap_validate(const vicii_snap_fields *f, int minor)
{
    if (f->ram_offset_phi1 != 0 || (minor >= 1 && f->ram_offset_phi2 != 0))
        return vicii_snap_refuse("RAM base");
    if (!vicii_snap_bank_valid(f->bank_phi1) || (minor >= 1 && !vicii_snap_bank_valid(f->bank_phi2)))
        return vicii_snap_refuse("VIC bank");
    if (f->vc > VICII_SNAP_VC_LIMIT || f->vc_base > VICII_SNAP_VC_LIMIT)
        return vicii_snap_refuse("video counter");
    for (int n = 0; n < VICII_SNAP_SPRITES; n++) {
        if (f->sprite_mc[n] > VICII_SNAP_MC_LIMIT)
            return vicii_snap_refuse("sprite data counter");
    }
    if (f->fetch_state > VICII_FETCH_SPRITE_DMA)
        return vicii_snap_refuse("fetch state");
    // No fetch is ever scheduled further ahead than the next frame's first
    // bad line; a larger offset (or a "negative" one) is not the chip's.
    if (f->fetch_offset > 2 * vicii_cycles_per_frame())
        return vicii_snap_refuse("fetch clock");
    if (f->fetch_state == VICII_FETCH_SPRITE_DMA) {
        uint32_t unused;
        if (vicii_snap_find_dma_step(f->new_dma_mask, maincpu_clock + f->fetch_offset, &unused) < 0)
            return vicii_snap_refuse("sprite DMA step");
    }
    return 0;
}

// ---- applying ---------------------------------------------------------------

void vicii_snap_apply_head(const vicii_snap_fields *f)
{
    raster_state *raster = &vicii.raster;
    vicii.bad_lines_allowed = f->bad_lines_allowed;
    vicii.bad_line_now = f->bad_line_now;
    raster->blank = f->blank;
    for (int i = 0; i < VICII_TEXT_COLUMNS; i++) {
        vicii.color_line[i] = f->color_line[i];
        vicii.matrix_line[i] = f->matrix_line[i];
    }
    mem_color_ram_copy_in(f->color_ram);
    vicii.idle_state = f->idle_state;
    vicii.light_pen_latched = f->light_pen_latched;
    vicii.light_pen_x = f->light_pen_x;
    vicii.light_pen_y = f->light_pen_y;
    if (raster->sprites != nullptr)
        raster->sprites->new_dma_mask = f->new_dma_mask;
    vicii.ram_base_phi1 = mem_main_ram + f->ram_offset_phi1;
}

void vicii_snap_apply_body(const vicii_snap_fields *f)
{
    for (int i = 0; i < 64; i++)
        vicii.regs[i] = f->regs[i];
    vicii.sprite_background_collisions = f->sb_collisions;
    if (vicii.raster.sprites != nullptr)
        vicii.raster.sprites->dma_mask = f->dma_mask;
    vicii.sprite_sprite_collisions = f->ss_collisions;
    vicii.bank_phi1 = f->bank_phi1;
    vicii.vc = f->vc;
    vicii.vc_increment = f->vc_increment;
    vicii.vc_base = f->vc_base;
    vicii.irq_status = f->irq_status;
    for (int n = 0; n < VICII_SNAP_SPRITES; n++) {
        raster_sprite *s = vicii_snap_sprite(n);
        if (s == nullptr)
            continue;
        s->mc = f->sprite_mc[n];
        s->mc_increment = f->sprite_mc_increment[n];
        s->expansion_flop = f->sprite_expansion_flop[n];
    }
}

// Register X of a sprite as the sprite set places it (the same translation
// as a store, but applied at once: there is no line drawn before it).
int vicii_snap_sprite_x(int n)
{
    int wrap = static_cast<int>(vicii.timing.sprite_x_wrap);
    int value = vicii.regs[2 * n] | (((vicii.regs[VICII_MSBX] >> n) & 1) << 8);
    int x = value + 8;
    if (x >= wrap - VICII_EXTRA_LEFT_BORDER)
        x = x >= VICII_SNAP_SPRITE_X_HIDDEN ? wrap : x - wrap;
    return x;
}

void vicii_snap_rebuild_sprites(void)
{
    raster_sprite_set *set = vicii.raster.sprites;
    uint8_t new_mask = set != nullptr ? set->new_dma_mask : 0;
    vicii.sprite_dma_mask = new_mask;
    vicii.sprite_fetch_clk = vicii_snap_line_start(maincpu_clock) + vicii.timing.sprite_fetch_cycle;
    if (set == nullptr)
        return;
    for (int n = 0; n < VICII_SNAP_SPRITES && n < static_cast<int>(set->count); n++) {
        raster_sprite &s = set->sprites[n];
        int bit = 1 << n;
        s.x = vicii_snap_sprite_x(n);
        s.x_shift = 0;
        s.x_shift_sum = 0;
        s.y = vicii.regs[2 * n + 1];
        s.x_expanded = (vicii.regs[VICII_SPRITE_X_EXPAND] & bit) != 0;
        s.y_expanded = (vicii.regs[VICII_SPRITE_Y_EXPAND] & bit) != 0;
        s.multicolor = (vicii.regs[VICII_SPRITE_MULTICOLOR] & bit) != 0;
        s.behind_foreground = (vicii.regs[VICII_SPRITE_PRIORITY] & bit) != 0;
        s.color = vicii.regs[VICII_SPRITE_COLOR_0 + n] & 0x0f;
        s.dma_active = (new_mask & bit) != 0;
    }
    set->y_bytes_valid = 0;
    set->visible_mask = static_cast<uint8_t>(vicii.regs[VICII_SPRITE_ENABLE]);
    set->multicolor_1 = vicii.regs[VICII_SPRITE_MC_1] & 0x0f;
    set->multicolor_2 = vicii.regs[VICII_SPRITE_MC_2] & 0x0f;
}

// Step 5: what follows from the registers and the beam.
void vicii_snap_rebuild(unsigned cycle)
{
    raster_state *raster = &vicii.raster;
    const vicii_timing &t = vicii.timing;
    int ctrl1 = vicii.regs[VICII_CTRL1], ctrl2 = vicii.regs[VICII_CTRL2];

    vicii_move_raster_compare(static_cast<unsigned>(vicii.regs[VICII_RASTER])
                              | ((static_cast<unsigned>(ctrl1) & VICII_CTRL1_RST8) << 1));
    vicii.ram_base_phi2 = vicii.ram_base_phi1;
    vicii.bank_phi2 = vicii.bank_phi1;
    vicii_recompute_memory_pointers(cycle);
    vicii_snap_rebuild_sprites();

    raster->xscroll = ctrl2 & VICII_CTRL2_XSCROLL;
    raster->yscroll = ctrl1 & VICII_CTRL1_YSCROLL;
    raster->current_line = vicii_line(maincpu_clock);
    raster->border_color = vicii.regs[VICII_BORDER] & 0x0f;
    raster->background_color = vicii.regs[VICII_BACKGROUND_0] & 0x0f;
    for (int i = 0; i < 3; i++)
        vicii.ext_color[i] = vicii.regs[VICII_BACKGROUND_1 + i] & 0x0f;
    raster->display_disabled = !(ctrl1 & VICII_CTRL1_DEN);

    // The idle fill follows the mode the registers select, as a mode store
    // would set it: $D021 in modes 0, 1, 3 and 4, black in the others.
    int mode = ((ctrl1 & 0x60) | (ctrl2 & 0x10)) >> 4;
    bool black = !(mode == VICII_MODE_TEXT || mode == VICII_MODE_MC_TEXT
                   || mode == VICII_MODE_MC_BITMAP || mode == VICII_MODE_ECM_TEXT);
    vicii.idle_color_black = black;
    raster->idle_fill_color = black ? 0 : raster->background_color;

    bool rows25 = (ctrl1 & VICII_CTRL1_RSEL) != 0;
    raster->display_ystart = rows25 ? t.row25_start_line : t.row24_start_line;
    raster->display_ystop = rows25 ? t.row25_stop_line : t.row24_stop_line;
    bool columns40 = (ctrl2 & VICII_CTRL2_CSEL) != 0;
    raster->display_xstart = columns40 ? 32 : 39;
    raster->display_xstop = columns40 ? 352 : 343;
    vicii.matrix_fetch_done = 0;
    vicii_update_video_mode(cycle);

    // What the module does not hold belongs to the session before the load.
    vicii.delayed_store_clk = VICII_NO_CLOCK;
    vicii.idle_log_count = 0;
    vicii.idle_log_prev_count = 0;
}

// Steps 6 and 7: the line-end and fetch events.
void vicii_snap_arm_events(const vicii_snap_fields *f)
{
    const vicii_timing &t = vicii.timing;
    vicii.draw_clk = vicii_snap_line_start(maincpu_clock) + t.draw_cycle;
    vicii.line_start_clk = vicii.draw_clk - t.cycles_per_line;
    alarm_set(vicii.draw_alarm, vicii.draw_clk);

    vicii.fetch_clk = maincpu_clock + f->fetch_offset;
    vicii.fetch_state = f->fetch_state;
    vicii.matrix_skipped = 0;
    if (vicii.fetch_state == VICII_FETCH_SPRITE_DMA)
        vicii.sprite_dma_step = vicii_snap_find_dma_step(static_cast<uint8_t>(vicii.sprite_dma_mask),
                                                         vicii.fetch_clk, &vicii.sprite_fetch_clk);
    alarm_set(vicii.fetch_alarm, vicii.fetch_clk);
}

void vicii_snap_apply_phase2(const vicii_snap_fields *f)
{
    vicii.ram_base_phi2 = mem_main_ram + f->ram_offset_phi2;
    vicii.bank_phi2 = f->bank_phi2;
    vicii_recompute_memory_pointers(vicii_cycle(maincpu_clock));
}

int vicii_snap_read_module(snapshot_module *m, int minor)
{
    vicii_snap_fields f{};
    if (vicii_snap_read_head(m, &f) < 0)
        return -1;
    if (vicii_snap_check_beam(&f) < 0)
        return -1;
    if (vicii_snap_read_body(m, &f) < 0)
        return -1;
    if (minor >= 1
        && (snapshot_get_dword(m, &f.ram_offset_phi2) < 0 || snapshot_get_word(m, &f.bank_phi2) < 0))
        return -1;
    if (vicii_snap_validate(&f, minor) < 0)
        return -1;

    unsigned cycle = vicii_cycle(maincpu_clock);
    vicii_snap_apply_head(&f);
    vicii_snap_apply_body(&f);
    vicii_snap_rebuild(cycle);
    vicii_snap_arm_events(&f);
    if (vicii.irq_status & VICII_IRQ_ANY)
        interrupt_reload_irq(maincpu_interrupts, vicii.irq_source, 1);
    if (minor >= 1)
        vicii_snap_apply_phase2(&f);
    raster_force_full_refresh(&vicii.raster);
    return 0;
}

} // namespace

int vicii_write_snapshot(snapshot_file *file)
{
    snapshot_module *m = snapshot_module_start(file, VICII_SNAP_NAME, VICII_SNAP_MAJOR, VICII_SNAP_MINOR);
    if (m == nullptr)
        return -1;
    int r = vicii_snap_write_fields(m);
    if (snapshot_module_finish(m) < 0)
        r = -1;
    return r;
}

int vicii_snapshot_check_version(uint8_t major, uint8_t minor)
{
    if (major <= VICII_SNAP_MAJOR && minor <= VICII_SNAP_MINOR)
        return 0;
    log_write_error(vicii.log, "Snapshot module version (%d.%d) newer than %d.%d.", major, minor,
                    VICII_SNAP_MAJOR, VICII_SNAP_MINOR);
    return -1;
}

int vicii_read_snapshot(snapshot_file *file)
{
    uint8_t major = 0, minor = 0;
    snapshot_module *m = snapshot_module_find(file, VICII_SNAP_NAME, &major, &minor);
    if (m == nullptr)
        return -1;
    if (vicii_snapshot_check_version(major, minor) < 0) {
        snapshot_module_finish(m);
        return -1;
    }
    int r = vicii_snap_read_module(m, minor);
    snapshot_module_finish(m);
    return r;
}

void vicii_cancel_events_for_snapshot(void)
{
    vicii.fetch_clk = VICII_NO_CLOCK;
    vicii.draw_clk = VICII_NO_CLOCK;
    vicii.raster_compare_clk = VICII_NO_CLOCK;
    for (struct alarm *a : {vicii.fetch_alarm, vicii.draw_alarm, vicii.irq_alarm}) {
        if (a != nullptr)
            alarm_unset(a);
    }
}
