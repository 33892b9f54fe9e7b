// vicii.cpp - the VIC-II's record, creation, reset, timing per video
// standard, the line-end event with its frame boundary, and the catch-up
// that runs due events before processor accesses (see vicii_types.h).

#include "video/vicii.h"

#include <string>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/speed.h"
#include "machine/c64.h"
#include "machine/c64mem.h"
#include "machine/maincpu.h"
#include "video/color.h"
#include "video/raster.h"
#include "video/vicii_types.h"

namespace {

// Lines per frame, first and last displayed line, 25-row start and stop,
// 24-row start and stop, border width, cycles per line, draw cycle, sprite
// fetch cycle, sprite X wrap, first and last DMA line.
constexpr vicii_timing vicii_timing_pal = vicii_timing_with_reciprocals({
    312, 16, 287, 51, 251, 55, 247, 32, 63, 63, 54, 504, 48, 247, 0, 0,
});
constexpr vicii_timing vicii_timing_ntsc = vicii_timing_with_reciprocals({
    263, 32, 258, 51, 251, 55, 247, 32, 65, 65, 55, 520, 48, 247, 0, 0,
});
constexpr vicii_timing vicii_timing_ntsc_old = vicii_timing_with_reciprocals({
    262, 32, 258, 51, 251, 55, 247, 32, 64, 64, 54, 512, 48, 247, 0, 0,
});

// Read by the fetches before the memory map has handed over its images.
const uint8_t vicii_no_image[4096] = {};

} // namespace

// Until creation the event clocks lie beyond every clock, so stores and
// accesses that reach the chip before it exists do nothing but store.
// (Designated initializers leave every other field zero.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
vicii_state vicii = {
    .ram_base_phi1 = mem_main_ram,
    .ram_base_phi2 = mem_main_ram,
    .fetch_clk = VICII_NO_CLOCK,
    .draw_clk = VICII_NO_CLOCK,
    .raster_compare_clk = VICII_NO_CLOCK,
    .sprite_fetch_clk = VICII_NO_CLOCK,
    .timing = vicii_timing_pal,
    .delayed_store_clk = VICII_NO_CLOCK,
    .chargen_rom = vicii_no_image,
    .color_ram = vicii_no_image,
};
#pragma GCC diagnostic pop
video_chip_features vicii_features;

namespace {

void vicii_set_geometry(void)
{
    const vicii_timing &t = vicii.timing;
    unsigned width = 2 * t.border_width + VICII_GFX_WIDTH;
    unsigned visible_height = t.last_displayed_line - t.first_displayed_line + 1;
    // The line's pixels beyond the screen: the sprite X wrap is the whole
    // line, of which the extra left border and the screen take the rest.
    unsigned extra_right = t.sprite_x_wrap - VICII_EXTRA_LEFT_BORDER - width;
    raster_change_geometry(&vicii.raster, width, visible_height, width, t.lines_per_frame,
                           VICII_GFX_WIDTH, VICII_GFX_HEIGHT, VICII_TEXT_COLUMNS,
                           VICII_TEXT_ROWS, t.border_width, t.row25_start_line, 0,
                           t.first_displayed_line, t.last_displayed_line,
                           VICII_EXTRA_LEFT_BORDER, extra_right);
}

int vicii_raster_init(void)
{
    raster_state *raster = &vicii.raster;
    video_color_set_raster(raster);
    // Rebuilt palettes go straight to the raster, which owns them.
    video_color_set_palette_sink(raster_replace_palette);
    raster_sprite_set_new(raster, 8);
    raster_install_sprite_cache(raster);
    if (raster_setup(raster, VICII_MODE_COUNT) < 0)
        return -1;
    raster_modes_set_idle_mode(raster->modes, VICII_MODE_IDLE);
    resource_reapply("VICIIVideoCache");
    vicii_set_geometry();
    if (vicii_select_palette() < 0) {
        log_write_error(vicii.log, "Cannot load palette.");
        return -1;
    }
    std::string title = std::string("QARN: ") + "C64" + " emulator";
    raster_set_title(raster, title.c_str());
    if (raster_open_output(raster) < 0)
        return -1;
    raster->display_ystart = vicii.timing.row25_start_line;
    raster->display_ystop = vicii.timing.row25_stop_line;
    raster->display_xstart = 32;
    raster->display_xstop = 352;
    return 0;
}

// Both resets; creation also clears what a machine reset keeps (registers,
// colours, pointers, the interrupt status).
void vicii_reset_state(int creation)
{
    raster_state *raster = &vicii.raster;
    raster_reset(raster);
    vicii.line_start_clk = 0;
    vicii.draw_clk = vicii.timing.draw_cycle;
    alarm_set(vicii.draw_alarm, vicii.draw_clk);
    vicii.fetch_clk = 11;
    vicii.fetch_state = VICII_FETCH_MATRIX;
    alarm_set(vicii.fetch_alarm, vicii.fetch_clk);
    vicii.sprite_dma_step = 0;
    vicii.sprite_dma_mask = 0;
    vicii.sprite_fetch_clk = VICII_NO_CLOCK;
    vicii.raster_compare_line = 0;
    vicii.raster_compare_clk = 1;
    alarm_set(vicii.irq_alarm, vicii.raster_compare_clk);
    vicii.regs[VICII_CTRL1] = 0;
    vicii.regs[VICII_RASTER] = 0;
    raster->display_ystart = vicii.timing.row25_start_line;
    raster->display_ystop = vicii.timing.row25_stop_line;
    vicii.force_display_state = 0;
    vicii.light_pen_latched = 0;
    vicii.light_pen_x = 0;
    vicii.light_pen_y = 0;
    vicii.regs[VICII_IRQ_MASK] = 0;
    vicii.delayed_store_clk = VICII_NO_CLOCK;
    // The stored $D011 is clear now, so is its DEN: the display counts as
    // disabled, or line 48 would allow bad lines that DEN never asked for.
    raster->display_disabled = 1;
    if (!creation)
        return;
    for (int &r : vicii.regs)
        r = 0;
    vicii.irq_status = 0;
    vicii.vc = 0;
    vicii.vc_base = 0;
    vicii.vc_increment = 0;
    vicii.idle_state = 0;
    vicii.matrix_fetch_done = 0;
    vicii.bad_line_now = 0;
    vicii.rc_reset_done = 0;
    vicii.bank_phi1 = 0;
    vicii.bank_phi2 = 0;
    vicii.idle_byte = 0;
    vicii.idle_byte_location = 0;
    vicii.sprite_sprite_collisions = 0;
    vicii.sprite_background_collisions = 0;
    raster->yscroll = 0;
    vicii.ram_base_phi1 = mem_main_ram;
    vicii.ram_base_phi2 = mem_main_ram;
    vicii.bad_lines_allowed = 0;
}

void vicii_free_idle_logs(void)
{
    delete[] vicii.idle_log;
    delete[] vicii.idle_log_prev;
    vicii.idle_log = nullptr;
    vicii.idle_log_prev = nullptr;
    vicii.idle_log_count = 0;
    vicii.idle_log_prev_count = 0;
}

// The frame boundary: the pacer decides whether the next frame is drawn.
void vicii_start_frame(void)
{
    raster_state *raster = &vicii.raster;
    int skip = speed_pace_frame(raster->output, raster->skip_frame);
    raster_set_skip_frame(raster, skip);
    vicii.vc_base = 0;
    vicii.vc = 0;
    vicii.light_pen_latched = 0;
    raster->blank_off = 0;
}

void vicii_advance_row_counter(void)
{
    vicii.raster.row_counter = (vicii.raster.row_counter + 1) & 7;
    vicii.idle_state = 0;
}

// VC, RC and the idle state at the end of a displayed line.
void vicii_end_displayed_line(void)
{
    if (!vicii.idle_state)
        vicii.vc = (vicii.vc + vicii.vc_increment) & 0x3ff;
    vicii.vc_increment = VICII_TEXT_COLUMNS;
    if (vicii.raster.row_counter == 7) {
        vicii.idle_state = 1;
        vicii.vc_base = vicii.vc;
        if (vicii.bad_line_now)
            vicii_advance_row_counter();
    } else if (!vicii.idle_state || vicii.bad_line_now) {
        vicii_advance_row_counter();
    }
    if (vicii.force_display_state) {
        vicii.idle_state = 0;
        vicii.force_display_state = 0;
    }
    vicii.raster.idle_state = vicii.idle_state;
    vicii.bad_line_now = 0;
}

// A line's collisions raise their interrupt only into a clear latch; a
// program that never reads the latches (most of them) keeps them set, so
// that is looked at first.
void vicii_raise_collision_interrupts(uint8_t ss_before, uint8_t sb_before)
{
    const raster_sprite_set *set = vicii.raster.sprites;
    if (set == nullptr)
        return;
    if (ss_before == 0 && set->sprite_sprite_collisions && vicii.check_ss_collisions)
        vicii_irq_sprite_sprite_set();
    if (sb_before == 0 && set->sprite_background_collisions && vicii.check_sb_collisions)
        vicii_irq_sprite_background_set();
}

void vicii_read_idle_byte(void)
{
    if (!vicii.idle_state) {
        vicii.idle_byte_location = 0;
        return;
    }
    if (vicii.regs[VICII_CTRL1] & VICII_CTRL1_ECM) {
        vicii.idle_byte_location = 2;
        vicii.idle_byte = vicii.ram_base_phi2[vicii.bank_phi2 + 0x39ff];
    } else {
        vicii.idle_byte_location = 1;
        vicii.idle_byte = vicii.ram_base_phi2[vicii.bank_phi2 + 0x3fff];
    }
}

} // namespace

raster_state *vicii_create(int model)
{
    vicii.model = model;
    vicii.log = log_register_name(model == 1 ? "VIC-IIe" : "VIC-II");
    vicii.irq_source = interrupt_add_source(maincpu_interrupts, "VICII");
    vicii.irq_alarm = alarm_create(maincpu_alarms, "VicIIRasterIrq", vicii_raster_irq_event);
    vicii.fetch_alarm = alarm_create(maincpu_alarms, "VicIIRasterFetch", vicii_fetch_alarm_handler);
    vicii.draw_alarm = alarm_create(maincpu_alarms, "VicIIRasterDraw", vicii_draw_event);
    vicii_fetch_build_tables();
    if (vicii_raster_init() < 0)
        return nullptr;

    vicii_reset_state(1);
    vicii.video_mode = -1;
    vicii_update_video_mode(0);
    vicii_recompute_memory_pointers(0);
    vicii_draw_init();
    vicii_sprites_init();
    vicii_sprites_set_x_wrap(vicii.timing.sprite_x_wrap);

    vicii_free_idle_logs();
    vicii.idle_log = new vicii_idle_store_entry[VICII_IDLE_LOG_SIZE]();
    vicii.idle_log_prev = new vicii_idle_store_entry[VICII_IDLE_LOG_SIZE]();
    vicii.matrix_offset = 0;
    vicii.initialized = 1;
    if (maincpu_clk_guard != nullptr)
        clk_overflow_add_callback(maincpu_clk_guard, vicii_clk_overflow, nullptr);
    return &vicii.raster;
}

void vicii_reset_chip(void)
{
    if (!vicii.initialized)
        return;
    vicii_reset_state(0);
}

void vicii_power_up(void)
{
    if (!vicii.initialized)
        return;
    for (uint16_t reg = 0; reg < 64; reg++)
        vicii_write_register(static_cast<uint16_t>(0xd000 + reg), 0);
    if (vicii.raster.sprites != nullptr)
        raster_sprites_clear(vicii.raster.sprites);
    // Storing 0 acknowledges nothing and the latches ignore stores: the
    // collisions and interrupt flags of the run before go with the power,
    // or the next run's first collisions would find the latches set.
    vicii.sprite_sprite_collisions = 0;
    vicii.sprite_background_collisions = 0;
    vicii.irq_status = 0;
    vicii_irq_update_line(maincpu_clock);
}

void vicii_destroy(void)
{
    if (!vicii.initialized)
        return;
    for (struct alarm *a : {vicii.fetch_alarm, vicii.draw_alarm, vicii.irq_alarm})
        alarm_unset(a);
    vicii_free_idle_logs();
    vicii_sprites_shutdown();
    raster_sprite_set_destroy(&vicii.raster);
    raster_destroy(&vicii.raster);
    video_color_set_raster(nullptr);
    vicii.initialized = 0;
    vicii.fetch_clk = VICII_NO_CLOCK;
    vicii.draw_clk = VICII_NO_CLOCK;
}

void vicii_load_timing(int video_standard_cycles_per_line)
{
    switch (video_standard_cycles_per_line) {
    case 65:
        vicii.timing = vicii_timing_ntsc;
        break;
    case 64:
        vicii.timing = vicii_timing_ntsc_old;
        break;
    default:
        vicii.timing = vicii_timing_pal;
        break;
    }
    if (vicii.initialized)
        vicii_sprites_set_x_wrap(vicii.timing.sprite_x_wrap);
}

void vicii_apply_video_standard(const frame_timing *timing)
{
    vicii_load_timing(static_cast<int>(timing->cycles_per_line));
    if (!vicii.initialized)
        return;
    vicii_set_geometry();
    raster_resize_all();
}

void vicii_draw_event(int32_t late)
{
    raster_state *raster = &vicii.raster;
    const vicii_timing &t = vicii.timing;
    uint8_t ss_before = vicii.sprite_sprite_collisions;
    uint8_t sb_before = vicii.sprite_background_collisions;
    const unsigned first = t.first_displayed_line;
    const bool displayed = raster->current_line - first <= t.last_displayed_line - first;

    raster->scroll_cut_bits = 0;
    vicii_sprites_reset_line();
    raster_finish_line(raster);

    // The next line's clocks move on before the frame pacing runs: the
    // pacer serves the host's events, and anything there that catches the
    // chip up must find this line finished, not run its end a second time.
    vicii.line_start_clk += t.cycles_per_line;
    vicii.draw_clk = vicii.line_start_clk + t.draw_cycle;
    alarm_set(vicii.draw_alarm, vicii.draw_clk);

    if (raster->current_line == 0)
        vicii_start_frame();
    if (displayed)
        vicii_end_displayed_line();
    vicii.rc_reset_done = 0;
    vicii.matrix_fetch_done = 0;
    vicii.matrix_offset = 0;
    if (raster->current_line == t.first_dma_line)
        vicii.bad_lines_allowed = !raster->display_disabled;
    vicii_raise_collision_interrupts(ss_before, sb_before);
    vicii_read_idle_byte();
}

void vicii_catch_up_events(int32_t pending)
{
    // The access lies pending cycles before the clock: events are run up to
    // it, with the clock lowered meanwhile. When both events are due the
    // earlier runs first (a tie goes to the fetch), as the scheduler would.
    // (An access cannot lie before clock 0: the lowering stops there.)
    if (static_cast<uint32_t>(pending) > maincpu_clock)
        pending = static_cast<int32_t>(maincpu_clock);
    if (pending > 0) {
        maincpu_clock -= static_cast<uint32_t>(pending);
        for (;;) {
            bool fetch_due = vicii.fetch_clk < maincpu_clock;
            bool draw_due = maincpu_clock >= vicii.draw_clk;
            if (fetch_due && (!draw_due || vicii.fetch_clk <= vicii.draw_clk))
                vicii_fetch_event(0);
            else if (draw_due)
                vicii_draw_event(static_cast<int32_t>(maincpu_clock - vicii.draw_clk));
            else
                break;
        }
        maincpu_clock += static_cast<uint32_t>(pending);
        return;
    }
    for (;;) {
        bool fetch_due = maincpu_clock >= vicii.fetch_clk;
        bool draw_due = maincpu_clock >= vicii.draw_clk;
        if (fetch_due && (!draw_due || vicii.fetch_clk <= vicii.draw_clk))
            vicii_fetch_event(0);
        else if (draw_due)
            vicii_draw_event(0);
        else
            break;
    }
}

void vicii_run_pending_events(int32_t pending_write_cycles)
{
    if (!vicii.initialized)
        return;
    vicii_catch_up_events(pending_write_cycles);
}

void vicii_finish_line_if_due(void)
{
    if (maincpu_clock >= vicii.draw_clk)
        vicii_draw_event(static_cast<int32_t>(maincpu_clock - vicii.draw_clk));
}

void vicii_clk_overflow(uint32_t amount, void *data)
{
    // The guard moves by whole frames, so every clock keeps its line and
    // cycle. The sprite fetch clock and the delayed store move too: the
    // rebase runs at a frame boundary, which can fall between the steps of
    // one line's sprite DMA.
    uint32_t *clocks[] = {&vicii.raster_compare_clk, &vicii.line_start_clk, &vicii.fetch_clk,
                          &vicii.draw_clk, &vicii.sprite_fetch_clk, &vicii.delayed_store_clk};
    for (uint32_t *c : clocks) {
        if (*c != VICII_NO_CLOCK)
            *c -= amount;
    }
}

video_output *vicii_get_output(void)
{
    return vicii.raster.output;
}

raster_state *vicii_get_raster(void)
{
    return &vicii.raster;
}

void vicii_fill_screenshot(screenshot_record *record)
{
    raster_fill_screenshot(&vicii.raster, record);
}
