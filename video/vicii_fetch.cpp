// vicii_fetch.cpp - the VIC-II's bus work: the fetch event (matrix fetch
// at cycle 11, sprite check at the sprite fetch cycle, sprite DMA), the
// cycles it steals from the processor, bad lines created or removed by a
// $D011 store in mid-line, the RAM store that lets due events run first,
// and the byte the chip leaves on the bus (see vicii_types.h).

#include <cstring>
#include <utility>

#include "core/alarm.h"
#include "machine/cart/cartridge.h"
#include "machine/maincpu.h"
#include "video/vicii.h"
#include "video/vicii_types.h"

vicii_dma_step vicii_sprite_dma_table[256][4];
bool vicii_fetch_skip_matrix = true;

namespace {

// The processor's trailing write cycles of the instruction in progress: a
// 6510 that is writing does not give up the bus, so these are not stolen.
struct vicii_write_window {
    bool open;
    uint32_t first, last;
};

vicii_write_window vicii_find_write_window(uint32_t c, uint8_t op)
{
    vicii_write_window w = {false, 0, 0};
    if (op == 0x00) {
        w = {true, c - 5, c - 3}; // BRK's three stack writes
    } else if (op == 0x20) {
        w = {true, c - 3, c - 2}; // JSR's two stack writes
    } else if (int32_t cycles = opcode_write_cycles[op]; cycles != 0) {
        w = {true, c - static_cast<uint32_t>(cycles), c - 1};
    }
    return w;
}

// One run of the fetch event: how late it came, the processor's clock and
// opcode then, and how far the cycles stolen since have moved the write
// window. Only a bad-line fetch and a DMA step can meet the window, so it
// is looked up there and not on every step.
struct vicii_fetch_pass {
    int32_t late;
    uint32_t clock;
    uint32_t shift;
    uint8_t opcode;
};

// The write cycles of the window left from the fetch clock on (0 outside).
// Out of line: most steps come on time, and the lookup would otherwise be
// done ahead on every step.
[[gnu::noinline]] int vicii_write_cycles_at_fetch_late(const vicii_fetch_pass &pass)
{
    vicii_write_window window = vicii_find_write_window(pass.clock, pass.opcode);
    uint32_t first = window.first + pass.shift, last = window.last + pass.shift;
    if (window.open && vicii.fetch_clk >= first && vicii.fetch_clk <= last)
        return static_cast<int>(last - vicii.fetch_clk + 1);
    return 0;
}

int vicii_write_cycles_at_fetch(const vicii_fetch_pass &pass)
{
    return pass.late > 0 ? vicii_write_cycles_at_fetch_late(pass) : 0;
}

unsigned vicii_sprites_with_dma(void)
{
    const raster_sprite_set *set = vicii.raster.sprites;
    if (set == nullptr)
        return 0;
    return set->dma_mask | set->new_dma_mask;
}

unsigned vicii_sprites_enabled(void)
{
    const raster_sprite_set *set = vicii.raster.sprites;
    return set != nullptr ? set->visible_mask : 0;
}

int vicii_is_bad_line(void)
{
    unsigned line = vicii.raster.current_line;
    return (line & 7) == static_cast<unsigned>(vicii.raster.yscroll) && vicii.bad_lines_allowed
           && line >= vicii.timing.first_dma_line && line <= vicii.timing.last_dma_line;
}

uint32_t vicii_line_start_of(uint32_t clock)
{
    return clock - vicii_cycle(clock);
}

void vicii_bad_line_fetch(int w)
{
    vicii_fetch_matrix(0, VICII_TEXT_COLUMNS, 0);
    vicii.raster.idle_state = 0;
    vicii.raster.row_counter = 0;
    vicii.idle_state = 0;
    vicii.idle_byte_location = 0;
    vicii.rc_reset_done = 1;
    vicii.matrix_fetch_done = 2;
    maincpu_steal_cycles(vicii.fetch_clk, static_cast<uint32_t>(43 - w), 0);
    vicii.bad_line_now = 1;
}

// VC from VC base and, on a bad line, the fetch; once per line. The cycles
// the fetch moves the write window by go to the pass.
void vicii_matrix_step(vicii_fetch_pass &pass)
{
    if (vicii.matrix_fetch_done)
        return;
    vicii.vc = vicii.vc_base;
    vicii.matrix_fetch_done = 1;
    if (!vicii_is_bad_line())
        return;
    int w = vicii_write_cycles_at_fetch(pass);
    vicii_bad_line_fetch(w);
    if (w == 0)
        pass.shift += 43;
}

// Without sprites the fetch event visits only the lines that can be bad.
void vicii_schedule_next_matrix_line(void)
{
    const vicii_timing &t = vicii.timing;
    uint32_t start = vicii_line_start_of(vicii.fetch_clk);
    unsigned line = vicii_line(vicii.fetch_clk);
    unsigned lines;
    if (line < t.first_dma_line)
        lines = t.first_dma_line - line;
    else if (line < t.last_dma_line)
        lines = 1;
    else
        lines = t.lines_per_frame - line + t.first_dma_line;
    vicii.fetch_clk = start + lines * t.cycles_per_line + 11;
}

// Whether the line's cycle 11 is sure to find no bad line, as things stand
// before it: only a $D011 store can change that (it settles the left-out
// event first), and the first DMA line's start, which sets the bad-line
// permission, is never judged ahead.
bool vicii_line_cannot_be_bad(unsigned line)
{
    const vicii_timing &t = vicii.timing;
    if (line == t.first_dma_line)
        return false;
    if (line > t.last_dma_line)
        return true;
    return !vicii.bad_lines_allowed || (line & 7) != static_cast<unsigned>(vicii.raster.yscroll);
}

// Whether the next line's cycle 11 will find sprites to check: the line
// end in between makes the DMA mask the new one, and only a $D015 store
// (which settles the left-out event first) changes the enabled ones.
bool vicii_sprites_at_next_cycle_11(void)
{
    const raster_sprite_set *set = vicii.raster.sprites;
    return set != nullptr && (set->visible_mask | set->new_dma_mask) != 0;
}

// The cycle-11 clock of the line whose sprite check is armed.
uint32_t vicii_skipped_matrix_clk(void)
{
    return vicii.fetch_clk - vicii.timing.sprite_fetch_cycle + 11;
}

// The left-out cycle-11 event's work on a line that is not bad.
void vicii_skipped_matrix_step(void)
{
    vicii.matrix_skipped = 0;
    if (vicii.matrix_fetch_done)
        return;
    vicii.vc = vicii.vc_base;
    vicii.matrix_fetch_done = 1;
}

bool vicii_matrix_skip_owed(void)
{
    return vicii.matrix_skipped && vicii.fetch_state == VICII_FETCH_SPRITE_CHECK;
}

// After the sprite work of a line: the matrix fetch of the next line where
// a bad line can come, else the next line's sprite check. The line is the
// one the sprite fetch belongs to (its last DMA steps can run after the
// line has ended). A next line that cannot be bad and will check sprites
// goes straight to its sprite check: its cycle-11 event would only reset
// VC, which that check (or a store or snapshot before it) does instead.
void vicii_schedule_after_sprites(void)
{
    const vicii_timing &t = vicii.timing;
    unsigned line = vicii_line(vicii.sprite_fetch_clk);
    uint32_t next_line_start = vicii.sprite_fetch_clk - t.sprite_fetch_cycle + t.cycles_per_line;
    vicii.matrix_skipped = 0;
    if (line < t.first_dma_line - 1 || line > t.last_dma_line + 1) {
        vicii.fetch_state = VICII_FETCH_SPRITE_CHECK;
        vicii.fetch_clk = next_line_start + t.sprite_fetch_cycle;
    } else if (vicii_fetch_skip_matrix && vicii_line_cannot_be_bad(line + 1)
               && vicii_sprites_at_next_cycle_11()) {
        vicii.fetch_state = VICII_FETCH_SPRITE_CHECK;
        vicii.fetch_clk = next_line_start + t.sprite_fetch_cycle;
        vicii.matrix_skipped = 1;
    } else {
        vicii.fetch_state = VICII_FETCH_MATRIX;
        vicii.fetch_clk = next_line_start + 11;
    }
}

int vicii_fetch_state_matrix(vicii_fetch_pass &pass)
{
    vicii_matrix_step(pass);
    if (vicii_sprites_enabled() == 0 && vicii_sprites_with_dma() == 0) {
        vicii_schedule_next_matrix_line();
        alarm_set(vicii.fetch_alarm, vicii.fetch_clk);
        return 1;
    }
    vicii.fetch_state = VICII_FETCH_SPRITE_CHECK;
    vicii.matrix_skipped = 0;
    vicii.fetch_clk = vicii_line_start_of(maincpu_clock) + vicii.timing.sprite_fetch_cycle;
    if (vicii.fetch_clk > maincpu_clock || pass.late == 0) {
        alarm_set(vicii.fetch_alarm, vicii.fetch_clk);
        return 1;
    }
    return 0;
}

// The cycle-11 event of a line that is not bad, with the next step still
// ahead of the clock: the common case, run here without the full event's
// pass. Returns 0 where the full event must run; that may find the matrix
// step done already, which it then skips as it would on a second visit.
int vicii_fetch_matrix_quick(int32_t late)
{
    if (!vicii.matrix_fetch_done) {
        if (vicii_is_bad_line())
            return 0;
        vicii.vc = vicii.vc_base;
        vicii.matrix_fetch_done = 1;
    }
    if (vicii_sprites_enabled() == 0 && vicii_sprites_with_dma() == 0) {
        vicii_schedule_next_matrix_line();
        alarm_set(vicii.fetch_alarm, vicii.fetch_clk);
        return 1;
    }
    uint32_t check = vicii_line_start_of(maincpu_clock) + vicii.timing.sprite_fetch_cycle;
    if (check <= maincpu_clock && late != 0)
        return 0;
    vicii.fetch_state = VICII_FETCH_SPRITE_CHECK;
    vicii.matrix_skipped = 0;
    vicii.fetch_clk = check;
    alarm_set(vicii.fetch_alarm, vicii.fetch_clk);
    return 1;
}

void vicii_rotate_idle_logs(void)
{
    if (vicii.idle_log == nullptr)
        return;
    std::swap(vicii.idle_log, vicii.idle_log_prev);
    vicii.idle_log_prev_count = vicii.idle_log_count;
    vicii.idle_log_count = 0;
}

int vicii_fetch_state_sprite_check(int32_t late)
{
    if (vicii.matrix_skipped)
        vicii_skipped_matrix_step();
    raster_sprite_set *set = vicii.raster.sprites;
    if (set != nullptr) {
        std::swap(set->current_data, set->new_data);
        vicii_sprites_check_dma();
        if (set->dma_mask | set->new_dma_mask)
            vicii_sprites_clear_occupancy();
    }
    vicii.sprite_fetch_clk = vicii.line_start_clk + vicii.timing.sprite_fetch_cycle;
    vicii.sprite_dma_mask = set != nullptr ? set->new_dma_mask : 0;
    const vicii_dma_step &first = vicii_sprite_dma_table[vicii.sprite_dma_mask][0];
    if (first.offset >= 0) {
        vicii.fetch_state = VICII_FETCH_SPRITE_DMA;
        vicii.sprite_dma_step = 0;
        vicii.fetch_clk = vicii.sprite_fetch_clk + static_cast<uint32_t>(first.offset);
    } else {
        vicii_schedule_after_sprites();
    }
    // A store that met the sprite check lands before the DMA reads memory.
    if (vicii.delayed_store_clk != VICII_NO_CLOCK) {
        if (static_cast<uint32_t>(late) + vicii.delayed_store_clk - 3 < vicii.fetch_clk)
            vicii.ram_base_phi2[vicii.delayed_store_addr] = vicii.delayed_store_value;
        vicii.delayed_store_clk = VICII_NO_CLOCK;
    }
    vicii_rotate_idle_logs();
    if (vicii.fetch_clk <= maincpu_clock && late != 0)
        return 0;
    alarm_set(vicii.fetch_alarm, vicii.fetch_clk);
    return 1;
}

// The 64-byte block a sprite pointer selects, as the chip sees it in the
// first clock phase.
const uint8_t *vicii_sprite_block(unsigned pointer)
{
    if (cartridge_ultimax_phi1 && pointer >= 0xc0) {
        const uint8_t *romh = cartridge_ultimax_phi1_romh();
        if (romh != nullptr)
            return romh + pointer * 64 - 0x2000;
    }
    uint32_t address = pointer * 64 + static_cast<uint32_t>(vicii.bank_phi1);
    if ((address & static_cast<uint32_t>(vicii.vaddr_chargen_mask))
        == static_cast<uint32_t>(vicii.vaddr_chargen_value))
        return vicii.chargen_rom + (pointer & 0x3f) * 64;
    return vicii.ram_base_phi1 + (address & 0xffff);
}

void vicii_fetch_sprite_data(raster_sprite_set *set, unsigned n)
{
    unsigned pointer = vicii.new_screen_ptr[0x3f8 + n];
    const uint8_t *block = vicii_sprite_block(pointer);
    unsigned mc = static_cast<unsigned>(set->sprites[n].mc) & 63;
    uint8_t *data = reinterpret_cast<uint8_t *>(&set->new_data[n]);
    data[0] = block[mc];
    data[1] = block[(mc + 1) & 63];
    data[2] = block[(mc + 2) & 63];
}

int vicii_fetch_state_sprite_dma(vicii_fetch_pass &pass)
{
    int w = vicii_write_cycles_at_fetch(pass);
    const vicii_dma_step &step = vicii_sprite_dma_table[vicii.sprite_dma_mask][vicii.sprite_dma_step];
    raster_sprite_set *set = vicii.raster.sprites;
    if (set != nullptr) {
        for (int n = step.first; n <= step.last; n++) {
            if (vicii.sprite_dma_mask & (1 << n))
                vicii_fetch_sprite_data(set, static_cast<unsigned>(n));
        }
    }
    maincpu_steal_cycles(vicii.fetch_clk, static_cast<uint32_t>(step.cycles - w),
                         static_cast<uint32_t>(w));
    if (w == 0)
        pass.shift += static_cast<uint32_t>(step.cycles);

    vicii.sprite_dma_step++;
    const vicii_dma_step &next = vicii_sprite_dma_table[vicii.sprite_dma_mask][vicii.sprite_dma_step];
    if (vicii.sprite_dma_step < 4 && next.offset >= 0)
        vicii.fetch_clk = vicii.sprite_fetch_clk + static_cast<uint32_t>(next.offset);
    else
        vicii_schedule_after_sprites();

    if (maincpu_clock >= vicii.draw_clk)
        vicii_draw_event(static_cast<int32_t>(maincpu_clock - vicii.draw_clk));
    if (vicii.fetch_clk > maincpu_clock || pass.late == 0) {
        alarm_set(vicii.fetch_alarm, vicii.fetch_clk);
        return 1;
    }
    if (vicii.raster_compare_clk != VICII_NO_CLOCK && maincpu_clock >= vicii.raster_compare_clk)
        vicii_raster_irq_event(static_cast<int32_t>(maincpu_clock - vicii.raster_compare_clk));
    return 0;
}

// The x-scroll gap colour the last matrix byte gives (sources 2 and 4).
int vicii_gap_color(int source)
{
    if (source == 2)
        return vicii.last_matrix_byte & 0x0f;
    int select = (vicii.last_matrix_byte >> 6) & 3;
    return vicii.regs[VICII_BACKGROUND_0 + select] & 0x0f;
}

// Columns first..end-1 of the row at VC. A row that stays inside the 1 KB
// matrix (all but the last rows of a VC past 984) is copied in blocks.
void vicii_copy_matrix(int first, int end)
{
    if (first >= end)
        return;
    if (vicii.vc >= 0 && end + vicii.vc <= 0x400) {
        const uint8_t *screen = vicii.new_screen_ptr + first + vicii.vc;
        const uint8_t *colors = vicii.color_ram + first + vicii.vc;
        uint8_t *color_out = vicii.color_line + first;
        size_t count = static_cast<size_t>(end - first);
        memcpy(vicii.matrix_line + first, screen, count);
        for (size_t i = 0; i < count; i++)
            color_out[i] = colors[i] & 0x0f;
        return;
    }
    for (int column = first; column < end; column++) {
        int offset = (column + vicii.vc) & 0x3ff;
        vicii.matrix_line[column] = vicii.new_screen_ptr[offset];
        vicii.color_line[column] = vicii.color_ram[offset] & 0x0f;
    }
}

} // namespace

void vicii_fetch_build_tables(void)
{
    // Sprites fetched close together share one bus take-over: a sprite
    // joins the group when it is at most 2 above the group's last sprite.
    for (unsigned mask = 0; mask < 256; mask++) {
        int steps = 0;
        int first = -1, last = -1;
        for (int n = 0; n <= 8; n++) {
            bool has = n < 8 && (mask & (1u << n));
            if (has && first >= 0 && n - last <= 2) {
                last = n;
                continue;
            }
            if (first >= 0 && (has || n == 8)) {
                vicii_sprite_dma_table[mask][steps++] = {2 * first, 2 * (last - first + 1) + 3,
                                                         first, last};
                first = -1;
            }
            if (has) {
                first = n;
                last = n;
            }
        }
        for (; steps < 4; steps++)
            vicii_sprite_dma_table[mask][steps] = {-1, -1, 0, 0};
    }
}

void vicii_fetch_event(int32_t late)
{
    vicii_fetch_pass pass = {late, maincpu_clock, 0, static_cast<uint8_t>(maincpu_last_opcode & 0xff)};
    for (;;) {
        int done;
        switch (vicii.fetch_state) {
        case VICII_FETCH_SPRITE_CHECK:
            done = vicii_fetch_state_sprite_check(late);
            break;
        case VICII_FETCH_SPRITE_DMA:
            done = vicii_fetch_state_sprite_dma(pass);
            break;
        default:
            done = vicii_fetch_state_matrix(pass);
            break;
        }
        if (done)
            return;
    }
}

void vicii_fetch_alarm_handler(int32_t late)
{
    // A step can arm the next one at the very clock it ran at (the sprite
    // check at the first DMA step's cycle); the scheduler wants every
    // callback to move its alarm on, so such steps run here, as the
    // scheduler would have run them at once.
    uint32_t due = maincpu_clock - static_cast<uint32_t>(late);
    if (vicii.fetch_state != VICII_FETCH_MATRIX || !vicii_fetch_matrix_quick(late))
        vicii_fetch_event(late);
    while (vicii.fetch_clk == due)
        vicii_fetch_event(static_cast<int32_t>(maincpu_clock - vicii.fetch_clk));
}

void vicii_fetch_settle_skipped_matrix(void)
{
    if (!vicii_matrix_skip_owed())
        return;
    // The store's catch-up has run the events before the store's own
    // cycle; one due at that cycle would run after the store. (A store
    // writes at least two cycles after the boundary before it, so an event
    // the processor loop ran at that boundary lies before the store's cycle.)
    uint32_t at = vicii_skipped_matrix_clk();
    if (at + 1 + static_cast<uint32_t>(maincpu_rmw_pending) < maincpu_clock) {
        vicii_skipped_matrix_step();
        return;
    }
    vicii.matrix_skipped = 0;
    vicii.fetch_state = VICII_FETCH_MATRIX;
    vicii.fetch_clk = at;
    alarm_set(vicii.fetch_alarm, at);
}

int vicii_fetch_visible_vc(void)
{
    if (vicii_matrix_skip_owed() && !vicii.matrix_fetch_done
        && maincpu_clock >= vicii_skipped_matrix_clk())
        return vicii.vc_base;
    return vicii.vc;
}

int vicii_fetch_visible_state(void)
{
    if (vicii_matrix_skip_owed() && maincpu_clock < vicii_skipped_matrix_clk())
        return VICII_FETCH_MATRIX;
    return vicii.fetch_state;
}

uint32_t vicii_fetch_visible_clk(void)
{
    if (vicii_matrix_skip_owed() && maincpu_clock < vicii_skipped_matrix_clk())
        return vicii_skipped_matrix_clk();
    return vicii.fetch_clk;
}

void vicii_fetch_matrix(int p, int n, int k)
{
    int lead = k < n ? k : n;
    uint8_t pc_color = vicii.ram_base_phi2[maincpu_window_pc & 0xffff] & 0x0f;
    for (int i = 0; i < lead && p + i < VICII_TEXT_COLUMNS; i++) {
        vicii.matrix_line[p + i] = 0xff;
        vicii.color_line[p + i] = pc_color;
    }
    if (k >= n) {
        vicii.last_matrix_byte = 0xff;
        return;
    }
    int end = p + n < VICII_TEXT_COLUMNS ? p + n : VICII_TEXT_COLUMNS;
    vicii_copy_matrix(p + k, end);
    vicii.last_matrix_byte = vicii.matrix_line[VICII_TEXT_COLUMNS - 1];
    if (end == VICII_TEXT_COLUMNS
        && (vicii.gap_color_source == 2 || vicii.gap_color_source == 4)) {
        raster_add_int_change(&vicii.raster, &vicii.raster.next_line_changes, 0,
                              &vicii.raster.scroll_fill_color,
                              vicii_gap_color(vicii.gap_color_source));
    }
}

void vicii_bad_line_change(int new_ctrl1, unsigned cycle, unsigned line, int old_bad_lines_allowed)
{
    raster_state *raster = &vicii.raster;
    bool was_bad = old_bad_lines_allowed
                   && (line & 7) == static_cast<unsigned>(raster->yscroll);
    bool now_bad = vicii.bad_lines_allowed
                   && (line & 7) == static_cast<unsigned>(new_ctrl1 & 7);
    int column = static_cast<int>(cycle) - 15;
    int x = vicii_raster_x(cycle);
    if (was_bad == now_bad)
        return;
    if (was_bad) {
        if (cycle <= 10)
            vicii.bad_line_now = 0;
        if (cycle > 0) {
            raster_change_int_at_column(raster, column, &raster->idle_state, 0);
            raster_change_int_at_pixel(raster, &raster->background_changes, x,
                                       &raster->idle_state, 0);
            vicii.idle_state = 0;
            vicii.idle_byte_location = 0;
            if (cycle > 13 && !vicii.rc_reset_done) {
                raster->row_counter = 0;
                vicii.rc_reset_done = 1;
            }
        }
        return;
    }
    if (cycle > 57) {
        vicii.force_display_state = 1;
        return;
    }
    vicii.bad_line_now = 1;
    if (cycle >= 11 && cycle <= 53) {
        if (cycle <= 13)
            raster->row_counter = 0;
        vicii.rc_reset_done = 1;
        maincpu_steal_cycles(maincpu_clock, 54 - cycle, 0);
        int was_idle = vicii.idle_state;
        vicii.vc = vicii.vc_base;
        raster_change_int_at_column(raster, column, &raster->idle_state, 0);
        raster_change_int_at_pixel(raster, &raster->background_changes, x, &raster->idle_state, 0);
        vicii.idle_state = 0;
        vicii.idle_byte_location = 0;
        int d = static_cast<int>(cycle) - 14;
        int count = 54 - static_cast<int>(cycle);
        if (cycle < 14) {
            vicii_fetch_matrix(0, VICII_TEXT_COLUMNS, static_cast<int>(cycle) - 11);
            vicii.vc_increment = VICII_TEXT_COLUMNS;
        } else if (was_idle) {
            // A late bad line in the idle state: the fetched row starts at
            // the screen's column 0 but is shown from column d on.
            vicii_fetch_matrix(0, count, 3);
            vicii.matrix_offset = d;
            vicii.vc_increment = count;
        } else {
            vicii_fetch_matrix(d, count, 3);
            vicii.vc_increment = VICII_TEXT_COLUMNS;
        }
        vicii.matrix_fetch_done = 2;
        raster->blank_off = 1;
        return;
    }
    // Before cycle 11 the regular matrix fetch finds the bad line; at 54-57
    // it is too late for a fetch, but the display state starts.
    if (vicii.idle_state)
        vicii.vc_increment = 0;
    raster_change_int_at_column(raster, column, &raster->idle_state, 0);
    raster_change_int_at_pixel(raster, &raster->background_changes, x, &raster->idle_state, 0);
    vicii.idle_state = 0;
    vicii.idle_byte_location = 0;
}

namespace {

// The store met a due event: run the events up to the store's cycle first,
// then store (here, so that the common path calls nothing and saves nothing).
[[gnu::noinline]] void vicii_ram_write_events(uint16_t address, uint8_t value, uint32_t end)
{
    while (end > vicii.fetch_clk || end > vicii.draw_clk) {
        if (end > vicii.fetch_clk && (end <= vicii.draw_clk || vicii.fetch_clk <= vicii.draw_clk)) {
            uint32_t s = end - 1;
            // A store in the very cycle of a fetch is seen by it.
            if (s == vicii.fetch_clk)
                vicii.ram_base_phi2[address] = value;
            if (vicii.fetch_state == VICII_FETCH_SPRITE_CHECK) {
                vicii.delayed_store_clk = s;
                vicii.delayed_store_addr = address;
                vicii.delayed_store_value = value;
            }
            vicii_fetch_event(static_cast<int32_t>(maincpu_clock - vicii.fetch_clk));
            vicii.delayed_store_clk = VICII_NO_CLOCK;
            end = maincpu_clock - static_cast<uint32_t>(maincpu_rmw_pending);
        } else {
            vicii_draw_event(0);
        }
    }
    vicii.ram_base_phi2[address] = value;
}

} // namespace

void vicii_ram_write(uint16_t address, uint8_t value)
{
    // The store's own cycle is end - 1, where end is the clock less a
    // read-modify-write's extra cycle; "cycle >= event clock" is compared
    // as "end > event clock", which no clock passes while an event clock
    // is VICII_NO_CLOCK (before creation).
    uint32_t end = maincpu_clock - static_cast<uint32_t>(maincpu_rmw_pending);
    if (end > vicii.fetch_clk || end > vicii.draw_clk) [[unlikely]]
        vicii_ram_write_events(address, value, end);
    else
        vicii.ram_base_phi2[address] = value;
}

uint8_t vicii_bus_value(void)
{
    if (vicii.initialized)
        vicii_catch_up_events(0);
    return vicii_bus_value_compute();
}

namespace {

uint8_t vicii_graphics_fetch_value(unsigned column)
{
    const uint8_t *ram = vicii.ram_base_phi1;
    uint32_t bank = static_cast<uint32_t>(vicii.bank_phi1);
    unsigned rc = vicii.raster.row_counter & 7;
    unsigned code = vicii.matrix_line[column];
    unsigned a = rc + ((static_cast<unsigned>(vicii.vc_base) + column) * 8);
    switch (vicii.video_mode) {
    case VICII_MODE_TEXT:
    case VICII_MODE_MC_TEXT:
        return vicii.idle_state ? ram[bank + 0x3fff] : vicii.chargen_ptr[code * 8 + rc];
    case VICII_MODE_BITMAP:
    case VICII_MODE_MC_BITMAP:
        if (vicii.idle_state)
            return ram[bank + 0x3fff];
        return (a & 0x1000) ? vicii.bitmap_high_ptr[a & 0xfff] : vicii.bitmap_low_ptr[a & 0xfff];
    case VICII_MODE_ECM_TEXT:
    case VICII_MODE_ECM_MC_TEXT:
        return vicii.idle_state ? ram[bank + 0x39ff] : vicii.chargen_ptr[(code & 0x3f) * 8 + rc];
    case VICII_MODE_ECM_BITMAP:
    case VICII_MODE_ECM_MC_BITMAP:
        if (vicii.idle_state)
            return ram[bank + 0x39ff];
        return (a & 0x1000) ? vicii.bitmap_high_ptr[a & 0x9ff] : vicii.bitmap_low_ptr[a & 0x9ff];
    default:
        return ram[bank + 0x3fff];
    }
}

} // namespace

uint8_t vicii_bus_value_compute(void)
{
    const uint8_t *ram = vicii.ram_base_phi1;
    uint32_t bank = static_cast<uint32_t>(vicii.bank_phi1);
    if (!vicii.initialized || vicii.chargen_ptr == nullptr)
        return ram[bank + 0x3fff];
    unsigned cycle = vicii_cycle(maincpu_clock);
    uint32_t screen = bank + static_cast<uint32_t>((vicii.regs[VICII_MEMPTR] >> 4) & 0x0f) * 1024;
    if (cycle <= 8 && (cycle & 1) == 0)
        return ram[screen + 0x3fb + cycle / 2]; // sprite pointers 3-7
    if (cycle == 57 || cycle == 59 || cycle == 61)
        return ram[screen + 0x3f8 + (cycle - 57) / 2]; // sprite pointers 0-2
    if (cycle >= 10 && cycle <= 14) {
        // DRAM refresh: a counter that falls by 5 per line.
        unsigned line = vicii_line(maincpu_clock);
        return ram[bank + 0x3f00 + (~(line * 5 + (cycle - 10)) & 0xff)];
    }
    if (cycle >= 15 && cycle <= 54)
        return vicii_graphics_fetch_value(cycle - 15);
    if (cycle >= 63)
        return 0x40;
    return ram[bank + 0x3fff];
}
