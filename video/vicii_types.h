// vicii_types.h - the VIC-II's record and the entry points its modules
// share (core and timing, fetches and cycle stealing, memory pointers,
// registers, interrupts, sprites, line drawers). Only the chip's own files
// include this; the machine sees video/vicii.h.
//
// The beam position is a pure function of maincpu_clock: line = (clock /
// cycles per line) mod lines per frame, cycle = clock mod cycles per line.
// Three alarms drive the chip: the fetch event (matrix fetch at cycle 11,
// sprite check at the sprite fetch cycle, sprite DMA steps), the line-end
// event at the first cycle of the next line, and the raster compare. Before
// every processor access that can see or change what the chip fetches, the
// due events are run (catch-up), so the chip is never behind the access.
// Pixels come from the raster renderer: register effects inside the current
// line go into the raster's change lists at the beam's position.
// Not modelled: collisions at their pixel (they are found when the line is
// drawn, at its end, and raise their interrupt there); the write cycles of
// an interrupt entry (only an instruction's trailing writes keep the bus);
// the VIC-IIe's $D02F/$D030 beyond storing them.
// Reference: the MOS 6567/6569 data sheet; Christian Bauer's article on the
// VIC-II's timing ("The MOS 6567/6569 video controller and its
// application in the Commodore 64").
#pragma once

#include <cstdint>

#include "video/raster.h"
#include "video/vicii.h"
#include "video/video_settings.h"

struct alarm;

enum vicii_register : uint8_t {
    VICII_S0X = 0x00, VICII_S0Y = 0x01, VICII_MSBX = 0x10,
    VICII_CTRL1 = 0x11, VICII_RASTER = 0x12, VICII_LPX = 0x13, VICII_LPY = 0x14,
    VICII_SPRITE_ENABLE = 0x15, VICII_CTRL2 = 0x16, VICII_SPRITE_Y_EXPAND = 0x17,
    VICII_MEMPTR = 0x18, VICII_IRQ_FLAGS = 0x19, VICII_IRQ_MASK = 0x1a,
    VICII_SPRITE_PRIORITY = 0x1b, VICII_SPRITE_MULTICOLOR = 0x1c,
    VICII_SPRITE_X_EXPAND = 0x1d, VICII_SS_COLLISION = 0x1e, VICII_SB_COLLISION = 0x1f,
    VICII_BORDER = 0x20, VICII_BACKGROUND_0 = 0x21, VICII_BACKGROUND_1 = 0x22,
    VICII_BACKGROUND_2 = 0x23, VICII_BACKGROUND_3 = 0x24,
    VICII_SPRITE_MC_1 = 0x25, VICII_SPRITE_MC_2 = 0x26, VICII_SPRITE_COLOR_0 = 0x27,
    VICII_EXTRA_KEYBOARD = 0x2f, VICII_EXTRA_CLOCK = 0x30,
};

// $D011 and $D016 bits.
constexpr int VICII_CTRL1_YSCROLL = 0x07, VICII_CTRL1_RSEL = 0x08, VICII_CTRL1_DEN = 0x10,
              VICII_CTRL1_BMM = 0x20, VICII_CTRL1_ECM = 0x40, VICII_CTRL1_RST8 = 0x80;
constexpr int VICII_CTRL2_XSCROLL = 0x07, VICII_CTRL2_CSEL = 0x08, VICII_CTRL2_MCM = 0x10;

// Interrupt status bits.
constexpr int VICII_IRQ_RASTER = 0x01, VICII_IRQ_SB_COLLISION = 0x02,
              VICII_IRQ_SS_COLLISION = 0x04, VICII_IRQ_LIGHTPEN = 0x08, VICII_IRQ_ANY = 0x80;

// Video modes: ECM * 4 + BMM * 2 + MCM; 8 is the raster's idle mode.
enum vicii_video_mode : int {
    VICII_MODE_TEXT = 0, VICII_MODE_MC_TEXT = 1, VICII_MODE_BITMAP = 2,
    VICII_MODE_MC_BITMAP = 3, VICII_MODE_ECM_TEXT = 4,
    VICII_MODE_ECM_MC_TEXT = 5, VICII_MODE_ECM_BITMAP = 6,
    VICII_MODE_ECM_MC_BITMAP = 7, VICII_MODE_IDLE = 8, VICII_MODE_COUNT = 9,
};

// Fetch states of the "VicIIRasterFetch" event.
enum vicii_fetch_state : int {
    VICII_FETCH_MATRIX = 0, VICII_FETCH_SPRITE_CHECK = 1, VICII_FETCH_SPRITE_DMA = 2,
};

struct vicii_timing {
    unsigned lines_per_frame;
    unsigned first_displayed_line, last_displayed_line;
    unsigned row25_start_line, row25_stop_line;
    unsigned row24_start_line, row24_stop_line;
    unsigned border_width;           // pixels
    unsigned cycles_per_line;
    unsigned draw_cycle;             // offset of the line-end event
    unsigned sprite_fetch_cycle;
    unsigned sprite_x_wrap;          // pixels per line
    unsigned first_dma_line, last_dma_line;
    // The beam's divisions as multiplications (see vicii_divide).
    uint64_t line_reciprocal, frame_reciprocal;
};

// n / d for every 32-bit n, 2 <= d < 2^32: the high word of n * m with
// m = floor((2^64 - 1) / d) + 1. Then m d = 2^64 + e with 0 <= e < d, and
// for n = q d + r the product over 2^64 is q + (r + n e / 2^64) / d, where
// r <= d - 1 and n e < 2^32 d <= 2^64, so the fraction stays below 1.
constexpr uint64_t vicii_reciprocal(unsigned d)
{
    return UINT64_MAX / d + 1;
}
inline uint32_t vicii_divide(uint32_t n, uint64_t reciprocal)
{
    return static_cast<uint32_t>((static_cast<unsigned __int128>(n) * reciprocal) >> 64);
}
// A timing with its reciprocals filled in from its divisors.
constexpr vicii_timing vicii_timing_with_reciprocals(vicii_timing t)
{
    t.line_reciprocal = vicii_reciprocal(t.cycles_per_line);
    t.frame_reciprocal = vicii_reciprocal(t.lines_per_frame);
    return t;
}

constexpr int VICII_FIRST_DMA_LINE = 48, VICII_LAST_DMA_LINE = 247;
constexpr int VICII_TEXT_COLUMNS = 40, VICII_TEXT_ROWS = 25;
constexpr int VICII_GFX_WIDTH = 320, VICII_GFX_HEIGHT = 200;
constexpr int VICII_EXTRA_LEFT_BORDER = 104;
constexpr uint32_t VICII_NO_CLOCK = 0xffffffffu;

// One store to the bank's idle-byte address while sprites are on: the
// sprites that lack DMA show it at the right end of the line.
struct vicii_idle_store_entry {
    uint32_t clock;
    int value;
};
constexpr int VICII_IDLE_LOG_SIZE = 64;

struct vicii_state {
    int initialized;
    raster_state raster;

    int regs[64];
    int irq_status;
    unsigned raster_compare_line;

    uint8_t *ram_base_phi1;          // character, bitmap, sprite data, bus value
    uint8_t *ram_base_phi2;          // screen matrix, idle byte

    // Character ROM window: a chip address (bank + 14 bits) whose masked
    // value equals the match value reads the character ROM.
    int vaddr_chargen_mask, vaddr_chargen_value;

    uint8_t *screen_ptr;
    uint8_t *chargen_ptr;
    uint8_t *bitmap_low_ptr;         // bitmap $0000-$0FFF
    uint8_t *bitmap_high_ptr;        // bitmap $1000-$1FFF
    uint8_t *new_screen_ptr;            // newly computed screen, used at once by fetches
    // The pointers as last scheduled for the drawers (a change inside the
    // line waits in the change lists, so the current ones may still differ).
    uint8_t *scheduled_screen_ptr, *scheduled_chargen_ptr;
    uint8_t *scheduled_bitmap_low_ptr, *scheduled_bitmap_high_ptr;
    int pointers_bank_phi2;          // second-phase bank at the last pointer update

    int matrix_offset;               // first column of a late bad line's fetch
    uint8_t matrix_line[VICII_TEXT_COLUMNS];   // matrix line
    uint8_t color_line[VICII_TEXT_COLUMNS];   // colour line

    int bad_lines_allowed;
    uint8_t sprite_sprite_collisions;      // $D01E latch
    uint8_t sprite_background_collisions;  // $D01F latch
    int ext_color[3];     // $D022-$D024 low nibbles

    int video_mode;                  // 0-7, -1 after creation
    int idle_state;
    int force_display_state;
    int matrix_fetch_done;           // 0 not looked at, 1 looked at, 2 bad-line fetch done
    int vc_base;                      // VC base
    int vc;                 // VC
    int vc_increment;             // VC increment of this line
    int bad_line_now;
    int rc_reset_done;      // row counter reset done this line
    int idle_color_black; // idle colour black
    int last_matrix_byte;            // last screen code fetched on the line

    int light_pen_latched;
    int light_pen_x, light_pen_y;

    int bank_phi1, bank_phi2;      // bank number * 16384
    int idle_byte;                   // the idle byte
    int idle_byte_location;          // 0 none, 1 bank + $3FFF, 2 bank + $39FF

    int log;
    struct alarm *fetch_alarm;       // "VicIIRasterFetch"
    struct alarm *draw_alarm;        // "VicIIRasterDraw"
    struct alarm *irq_alarm;         // "VicIIRasterIrq"

    int fetch_state;                   // vicii_fetch_state
    // The cycle-11 event of the line the sprite check in fetch_clk belongs
    // to was left out (the line cannot be bad): its VC reset is still owed
    // from cycle 11 on. Read only in VICII_FETCH_SPRITE_CHECK.
    int matrix_skipped;
    int sprite_dma_step;            // step of the sprite DMA table
    int sprite_dma_mask;            // sprite DMA mask of this line

    uint32_t fetch_clk;
    uint32_t draw_clk;
    uint32_t raster_compare_clk;         // VICII_NO_CLOCK when the compare line is out of range
    uint32_t line_start_clk;  // line start clock
    uint32_t sprite_fetch_clk;       // VICII_NO_CLOCK after reset

    vicii_timing timing;

    int gap_color_source;   // x-scroll gap colour source: 0, 2 or 4

    uint32_t delayed_store_clk;              // delayed RAM store; VICII_NO_CLOCK when none
    uint16_t delayed_store_addr;
    uint8_t delayed_store_value;

    // Idle-byte stores of this line and of the previous one.
    int idle_log_count, idle_log_prev_count;
    vicii_idle_store_entry *idle_log, *idle_log_prev;

    int model;                      // chip model: 0 VIC-II, 1 VIC-IIe
    int last_read;                   // last value read from $D011, $D012 or $D019
    video_chip_features *features;
    int irq_source;                     // interrupt source "VICII"

    // Settings.
    int new_luminances;              // VICIINewLuminances
    int check_ss_collisions;         // VICIICheckSsColl
    int check_sb_collisions;         // VICIICheckSbColl

    // Memory the chip reads besides RAM (from the memory map).
    const uint8_t *chargen_rom;      // 4 KB
    const uint8_t *color_ram;        // 1 KB, low nibbles

    // Sprite pixel occupancy of the line: per sprite one bit per raster
    // pixel (sprite X wrap pixels, pixel -104 at the first word's most
    // significant bit), set where the sprite was drawn once the sprite
    // code's short list of drawn pieces is full; the eight bit rows follow
    // one another, sprite_occupancy_words words each.
    uint64_t *sprite_occupancy;
    unsigned sprite_occupancy_size;    // pixels
    unsigned sprite_occupancy_words;   // words per sprite
};

extern vicii_state vicii;
extern video_chip_features vicii_features;

// ---- beam -------------------------------------------------------------------

// The clock's line since clock 0 (not reduced to the frame).
inline uint32_t vicii_absolute_line(uint32_t clock)
{
    return vicii_divide(clock, vicii.timing.line_reciprocal);
}
inline unsigned vicii_cycle(uint32_t clock)
{
    return clock - vicii_absolute_line(clock) * vicii.timing.cycles_per_line;
}
inline unsigned vicii_line(uint32_t clock)
{
    uint32_t line = vicii_absolute_line(clock);
    return line - vicii_divide(line, vicii.timing.frame_reciprocal) * vicii.timing.lines_per_frame;
}
// The pixel of the current line at which a cycle's effects appear.
inline int vicii_raster_x(unsigned cycle)
{
    return static_cast<int>(cycle) * 8 - 104;
}
inline uint32_t vicii_cycles_per_frame(void)
{
    return vicii.timing.cycles_per_line * vicii.timing.lines_per_frame;
}
// $D011 (with the line's bit 8) or $D012 as they read while the counter
// shows line.
inline uint8_t vicii_raster_register_value(unsigned reg, unsigned line)
{
    if (reg == VICII_RASTER)
        return static_cast<uint8_t>(line);
    return static_cast<uint8_t>((vicii.regs[VICII_CTRL1] & 0x7f) | ((line & 0x100) >> 1));
}

// ---- core and timing (vicii.cpp) ----------------------------------------------

void vicii_draw_event(int32_t late);
void vicii_catch_up_events(int32_t pending);
void vicii_load_timing(int video_standard_cycles_per_line);
void vicii_clk_overflow(uint32_t amount, void *data);
// The line-end event if its clock has been reached (after a store's catch-up).
void vicii_finish_line_if_due(void);

// ---- fetches and cycle stealing (vicii_fetch.cpp) -------------------------------

struct vicii_dma_step {
    int offset;      // cycles from the sprite fetch cycle, -1 ends the list
    int cycles;      // cycles stolen, -1 in the end marker
    int first, last; // sprites
};
extern vicii_dma_step vicii_sprite_dma_table[256][4];
// Whether cycle-11 events that could find no bad line are left out (off
// only to compare the two ways).
extern bool vicii_fetch_skip_matrix;
void vicii_fetch_build_tables(void);
void vicii_fetch_event(int32_t late);
// The "VicIIRasterFetch" alarm's callback around vicii_fetch_event.
void vicii_fetch_alarm_handler(int32_t late);
// Before a store that can change what a left-out cycle-11 event would have
// found: the event is put back when still ahead, else its VC reset is made.
void vicii_fetch_settle_skipped_matrix(void);
// What the chip holds as VC and the fetch's state and clock, with a left-out
// cycle-11 event counted as run or as still armed (for the snapshot).
int vicii_fetch_visible_vc(void);
int vicii_fetch_visible_state(void);
uint32_t vicii_fetch_visible_clk(void);
void vicii_bad_line_change(int new_ctrl1, unsigned cycle, unsigned line, int old_bad_lines_allowed);
// Fetches n columns of the matrix line from column p, the first k of them
// 0xFF (a bad line that starts late).
void vicii_fetch_matrix(int p, int n, int k);

// ---- memory pointers, bank and video mode (vicii_mem.cpp) ---------------------

void vicii_recompute_memory_pointers(unsigned cycle);
void vicii_update_video_mode(unsigned cycle);

// ---- registers (vicii_registers.cpp) ----------------------------------------------

int vicii_select_palette(void);
void vicii_fill_features(video_chip_features *features);

// ---- interrupts and light pen (vicii_irq.cpp) -----------------------------------

void vicii_irq_update_line(uint32_t clock);
void vicii_raster_irq_event(int32_t late);
void vicii_move_raster_compare(unsigned line);
// A store that changes the compare line: bits 0-7 from $D012 (register
// VICII_RASTER) or bit 8 from $D011 (register VICII_CTRL1).
void vicii_irq_set_raster_line(unsigned line, int reg);
void vicii_irq_acknowledge(int value);
void vicii_irq_set_mask(int value);
void vicii_irq_raster_set(uint32_t clock);
void vicii_irq_sprite_background_set(void);
void vicii_irq_sprite_background_clear(void);
void vicii_irq_sprite_sprite_set(void);
void vicii_irq_sprite_sprite_clear(void);
void vicii_irq_lightpen_set(uint32_t clock);
// Whether the compare of this line is due but not yet raised (for $D019).
int vicii_irq_raster_due(void);

// ---- sprites (vicii_sprites.cpp) ------------------------------------------------

// Builds the tables and installs the sprite set's three callbacks.
void vicii_sprites_init(void);
void vicii_sprites_shutdown(void);
// Sprite X wrap changed (timing): resizes the occupancy buffer.
void vicii_sprites_set_x_wrap(unsigned wrap);
void vicii_sprites_clear_occupancy(void);
// Sprite check at the sprite fetch cycle: starts, advances and ends DMA,
// sets the new DMA mask.
void vicii_sprites_check_dma(void);
// Register X of sprite n (0-511) stored at the given cycle.
void vicii_sprites_set_x(int n, int value, unsigned cycle);
void vicii_sprites_set_y(int n, int value);
// $D01D stored with the given new value at the given cycle (called before
// the register takes the value: the changed bits come from the old one).
void vicii_sprites_set_x_expand(int value, unsigned cycle);
// Before each line is drawn: x shifts and the line's collision bytes.
void vicii_sprites_reset_line(void);
// The crunch increment of data counter m after a $D017 clear at cycle 15.
int vicii_sprites_crunch_increment(int mc);
// A sprite register effect at pixel x' of the current line: at once left of
// the extra left border, in sprite_changes inside the line (extra borders
// included), else in next_line_changes.
void vicii_sprites_change_at(int x, int *target, int value);
// The sprite set's callbacks, installed by vicii_sprites_init: the whole
// line (-104 to cycles per line * 8 - 105), a pixel range of it, and the
// collisions of a line taken from the line cache.
void vicii_sprites_draw(uint8_t *line, const uint8_t *foreground_mask);
void vicii_sprites_draw_range(uint8_t *line, const uint8_t *foreground_mask, int first_x,
                              int last_x);
void vicii_sprites_cached_collisions(raster_line_cache_entry *entry);

// ---- line drawers (vicii_draw.cpp) ------------------------------------------------

// Builds the colour tables and registers the nine modes in the raster's
// mode table (when the raster has one: call it after raster_setup).
void vicii_draw_init(void);
// The entry of video mode 0-7, or of the idle mode 8, as registered; null
// beyond.
const raster_modes_entry *vicii_draw_mode_entry(unsigned mode);
