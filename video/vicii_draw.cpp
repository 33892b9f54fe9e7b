// vicii_draw.cpp - the VIC-II's line drawers: the nine entries (video modes
// 0-7 and the idle mode 8) that the chip puts into its raster's mode table.
//
// Each entry turns the chip's line data (matrix and colour line, character
// or bitmap bytes at the row counter, colours, idle byte) into palette
// indices in the draw buffer and into the foreground mask that sprites use
// for priority and sprite-background collisions. The raster reaches them in
// three ways: the whole line; the line cache (fill cache compares what the
// mode draws from with the entry and keeps what differs, draw cached redraws
// columns from the entry); and a background pass by pixels plus a
// foreground pass by columns, which the raster splits at in-line changes.
// Modelled: the invalid ECM combinations (modes 5-7) drawing black over a
// real foreground; the idle state's byte in every mode; the x-scroll gap
// and the x-scroll cut of a $D016 store in mid-line; a late bad line's
// matrix offset.
// Not modelled: the idle byte's foreground in the ECM multicolour bitmap
// mode is its set bits, not its bit pairs (it is black either way; only
// sprite priority and collisions could tell).
// Reference: Christian Bauer's article on the VIC-II ("The MOS 6567/6569
// video controller and its application in the Commodore 64"), the display
// modes and the idle state.
#include <algorithm>
#include <bit>
#include <cstring>
#include <initializer_list>

#include "video/vicii_types.h"

namespace {

constexpr int COLUMNS = VICII_TEXT_COLUMNS;
constexpr int LAST_COLUMN = COLUMNS - 1;
// Foreground mask byte of column 0 (the bytes before it cover the left
// border and the x-scroll gap, which never hold foreground).
constexpr int MASK_COLUMN_0 = 5;
constexpr uint64_t EVERY_PIXEL = 0x0101010101010101ull;

// ---- colour tables ----------------------------------------------------------

struct draw_tables {
    // Data byte -> 8 pixel bytes: 0xFF where the bit is set.
    uint64_t bit_pixels[256];
    // Data byte, pair value 0-3 -> the pixels whose bit pair has that value.
    uint64_t pair_pixels[256][4];
    // Multicolour foreground: pairs 10 and 11 become 11, pairs 00 and 01 00.
    uint8_t multicolor_mask[256];
    // Background, foreground colour -> their 8 pixels' exclusive-or, which
    // the data byte's pixels select (a hires column in one step less).
    uint64_t color_flip[16][16];
    // Colour difference x (background ^ colour), data byte -> x in the
    // pixels whose bit is set: over the background's pixels, a text column
    // of a known colour in one load and one exclusive-or.
    uint64_t ink[16][256];
};

draw_tables tables;
bool tables_built;

void draw_build_tables(void)
{
    for (unsigned d = 0; d < 256; d++) {
        uint8_t bits[8];
        uint8_t pairs[4][8] = {};
        unsigned mask = 0;
        for (int i = 0; i < 8; i++)
            bits[i] = (d & (0x80 >> i)) ? 0xff : 0;
        for (int pair = 0; pair < 4; pair++) {
            unsigned value = (d >> (6 - 2 * pair)) & 3;
            pairs[value][2 * pair] = pairs[value][2 * pair + 1] = 0xff;
            if (value & 2)
                mask |= 0xc0u >> (2 * pair);
        }
        std::memcpy(&tables.bit_pixels[d], bits, 8);
        for (int value = 0; value < 4; value++)
            std::memcpy(&tables.pair_pixels[d][value], pairs[value], 8);
        tables.multicolor_mask[d] = static_cast<uint8_t>(mask);
    }
    for (unsigned bg = 0; bg < 16; bg++)
        for (unsigned fg = 0; fg < 16; fg++)
            tables.color_flip[bg][fg] = EVERY_PIXEL * (bg ^ fg);
    for (unsigned x = 0; x < 16; x++)
        for (unsigned d = 0; d < 256; d++)
            tables.ink[x][d] = tables.bit_pixels[d] & (EVERY_PIXEL * x);
    tables_built = true;
}

// ---- pixels -------------------------------------------------------------------

inline uint64_t pixels_load(const uint8_t *p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline void pixels_store(uint8_t *p, uint64_t v)
{
    std::memcpy(p, &v, 8);
}

inline uint64_t pixels_of(unsigned color)
{
    return EVERY_PIXEL * (color & 0xff);
}

// The 8 pixels of a hires column: set bits in fg, clear bits from under.
inline uint64_t hires_pixels(uint64_t under, unsigned fg, unsigned data)
{
    return under ^ ((under ^ pixels_of(fg)) & tables.bit_pixels[data]);
}

// All 8 pixels of a hires column: set bits in fg, clear bits in bg (0-15).
inline void put_hires(uint8_t *p, unsigned fg, unsigned bg, unsigned data)
{
    pixels_store(p, hires_pixels(pixels_of(bg), fg, data));
}

// The pixels of a multicolour column: pair 00 from under, 01, 10, 11 in
// c1, c2, c3.
inline uint64_t multicolor_pixels(unsigned data, uint64_t under, unsigned c1, unsigned c2,
                                  unsigned c3)
{
    const uint64_t *sel = tables.pair_pixels[data];
    return (under & sel[0]) | (pixels_of(c1) & sel[1]) | (pixels_of(c2) & sel[2]) |
           (pixels_of(c3) & sel[3]);
}

// The set bits of data in fg over the pixels under them.
inline void put_hires_over(uint8_t *p, uint64_t under, unsigned fg, unsigned data)
{
    uint64_t m = tables.bit_pixels[data];
    pixels_store(p, (under & ~m) | (pixels_of(fg) & m));
}

// The pairs other than 00 over what the background pass left. Cut pixels
// (clear in keep) count as data 0 and take the colour the column's first
// pixel had before drawing.
inline void put_multicolor_over(uint8_t *p, unsigned data, unsigned keep, unsigned c1,
                                unsigned c2, unsigned c3)
{
    uint64_t first = pixels_of(p[0]);
    uint64_t drawn = multicolor_pixels(data & keep, pixels_load(p), c1, c2, c3);
    uint64_t kept = tables.bit_pixels[keep];
    pixels_store(p, (drawn & kept) | (first & ~kept));
}

inline void fill_span(uint8_t *line, int from, int to, int color)
{
    if (from <= to)
        std::memset(line + from, static_cast<uint8_t>(color), to - from + 1);
}

// ---- line data -----------------------------------------------------------------

inline uint8_t *graphics_origin(void)
{
    return vicii.raster.draw_ptr + vicii.timing.border_width + (vicii.raster.xscroll & 7);
}

inline unsigned row_counter(void)
{
    return vicii.raster.row_counter & 7;
}

inline unsigned nibble(int value)
{
    return static_cast<unsigned>(value) & 0x0f;
}

// The background colours an ECM text column chooses by matrix bits 6-7.
struct ecm_colors {
    unsigned c[4];
};

inline ecm_colors line_ecm_colors(void)
{
    return {{nibble(vicii.raster.background_color), nibble(vicii.ext_color[0]),
             nibble(vicii.ext_color[1]), nibble(vicii.ext_color[2])}};
}

// The 8 KB bitmap as the chip addresses it for column k: bit 12 picks the
// half. The ECM bitmap modes drive address lines 9 and 10 low, hence the
// 0x9FF index mask in place of 0xFFF.
struct bitmap_view {
    const uint8_t *half[2];
    unsigned base;       // (RC + VC base * 8)
    unsigned index_mask;

    unsigned at(int k) const
    {
        unsigned a = (base + static_cast<unsigned>(k) * 8) & 0x1fff;
        return half[a >> 12][a & index_mask];
    }
};

inline bitmap_view line_bitmap(unsigned index_mask)
{
    return {{vicii.bitmap_low_ptr, vicii.bitmap_high_ptr},
            row_counter() + static_cast<unsigned>(vicii.vc_base) * 8, index_mask};
}

// The matrix and colour line column that a foreground pass reads for
// screen column k. A late bad line fetched its first matrix column offset
// columns late; a column left of that reads column 0 (the fetch's leading
// $FF), never memory before the line.
inline int matrix_column(int k, int offset)
{
    int j = k - offset;
    return j < 0 ? 0 : (j > LAST_COLUMN ? LAST_COLUMN : j);
}

inline bool clamp_columns(int &first, int &last)
{
    if (first < 0)
        first = 0;
    if (last > LAST_COLUMN)
        last = LAST_COLUMN;
    return first <= last;
}

// The data bits a foreground pass keeps: a $D016 store that lowers the
// x-scroll in mid-line cuts the rightmost scroll_cut_bits pixels of the
// columns drawn before the new scroll takes effect.
inline unsigned cut_keep_bits(void)
{
    int c = vicii.raster.scroll_cut_bits;
    if (c <= 0)
        return 0xff;
    if (c >= 8)
        return 0;
    return (0xffu << c) & 0xff;
}

// Where draw cached puts the mask: the entry's copy, which the sprites of a
// cached line are drawn against; lines without a sprite set have none.
uint8_t scratch_mask[RASTER_MASK_SIZE];

inline uint8_t *cached_mask(raster_line_cache_entry *entry)
{
    return (entry->foreground_mask ? entry->foreground_mask : scratch_mask) + MASK_COLUMN_0;
}

inline uint8_t *line_mask(void)
{
    return vicii.raster.foreground_mask + MASK_COLUMN_0;
}

// ---- line cache helpers ---------------------------------------------------------

// The first and the last byte, in memory order, that differ within a word
// of 8 bytes whose exclusive-or is diff (not zero).
inline int diff_first_byte(uint64_t diff)
{
    if constexpr (std::endian::native == std::endian::little)
        return std::countr_zero(diff) / 8;
    else
        return std::countl_zero(diff) / 8;
}

inline int diff_last_byte(uint64_t diff)
{
    if constexpr (std::endian::native == std::endian::little)
        return 7 - std::countl_zero(diff) / 8;
    else
        return 7 - std::countr_zero(diff) / 8;
}

// Copies the columns that differ and widens the range over them. The
// columns are compared 8 at a time; the span from the first to the last
// difference is copied whole (the equal bytes inside it stay as they are).
int cache_columns(uint8_t *cached, const uint8_t *now, int *first, int *last)
{
    static_assert(COLUMNS % 8 == 0, "columns are compared in words of 8");
    int lo = -1, hi = -1;
    for (int k = 0; k < COLUMNS; k += 8) {
        uint64_t a, b;
        std::memcpy(&a, cached + k, 8);
        std::memcpy(&b, now + k, 8);
        const uint64_t diff = a ^ b;
        if (diff == 0)
            continue;
        if (lo < 0)
            lo = k + diff_first_byte(diff);
        hi = k + diff_last_byte(diff);
    }
    if (lo < 0)
        return 0;
    std::memcpy(cached + lo, now + lo, static_cast<size_t>(hi - lo + 1));
    if (lo < *first)
        *first = lo;
    if (hi > *last)
        *last = hi;
    return 1;
}

constexpr uint64_t LOW_NIBBLES = 0x0f0f0f0f0f0f0f0full;

inline int cache_whole_line(int *first, int *last)
{
    *first = 0;
    *last = LAST_COLUMN;
    return 1;
}

// One of the entry's arrays and the line's data it keeps.
struct cache_array {
    int index;
    const uint8_t *now;
};

// With rewrite every array takes the line's data and the whole line counts
// as changed; otherwise only the columns that differ are copied, and the
// range is widened over them.
inline int cache_arrays(raster_line_cache_entry *e, int *first, int *last, int rewrite,
                        std::initializer_list<cache_array> arrays)
{
    if (rewrite) {
        for (const cache_array &a : arrays)
            std::memcpy(e->array[a.index], a.now, COLUMNS);
        return cache_whole_line(first, last);
    }
    int changed = 0;
    for (const cache_array &a : arrays)
        changed |= cache_columns(e->array[a.index], a.now, first, last);
    return changed;
}

inline uintptr_t charset_word(void)
{
    return reinterpret_cast<uintptr_t>(vicii.chargen_ptr);
}

void line_char_bytes(uint8_t *out, unsigned code_mask)
{
    const uint8_t *chars = vicii.chargen_ptr + row_counter();
    for (int k = 0; k < COLUMNS; k++)
        out[k] = chars[(vicii.matrix_line[k] & code_mask) * 8];
}

void line_bitmap_bytes(uint8_t *out, unsigned index_mask)
{
    const bitmap_view bitmap = line_bitmap(index_mask);
    for (int k = 0; k < COLUMNS; k++)
        out[k] = static_cast<uint8_t>(bitmap.at(k));
}

void line_colors(uint8_t *out)
{
    for (int k = 0; k < COLUMNS; k++)
        out[k] = vicii.color_line[k] & 0x0f;
}

// Matrix bytes split as a bitmap mode uses them.
void line_matrix_nibbles(uint8_t *high, uint8_t *low)
{
    for (int k = 0; k < COLUMNS; k++) {
        high[k] = vicii.matrix_line[k] >> 4;
        low[k] = vicii.matrix_line[k] & 0x0f;
    }
}

void line_matrix_ecm_bits(uint8_t *out)
{
    for (int k = 0; k < COLUMNS; k++)
        out[k] = vicii.matrix_line[k] >> 6;
}

// Cache arrays (entry->array[n]) by what they hold.
enum : int { CACHE_A0 = 0, CACHE_A1 = 1, CACHE_A2 = 2, CACHE_A3 = 3, CACHE_A4 = 4 };

// ---- background pass --------------------------------------------------------------

// The colour of the x-scroll gap that a $D016 store opens at column k: what
// the chip shows between the old and the new scroll position.
unsigned gap_color(int mode, int k, unsigned fill)
{
    unsigned m = vicii.matrix_line[matrix_column(k, vicii.matrix_offset)];
    switch (mode) {
    case VICII_MODE_BITMAP:
        return m & 0x0f;
    case VICII_MODE_ECM_TEXT:
        return m > 63 ? line_ecm_colors().c[m >> 6] : fill;
    case VICII_MODE_ECM_MC_TEXT:
    case VICII_MODE_ECM_BITMAP:
    case VICII_MODE_ECM_MC_BITMAP:
        return 0;
    default:
        return fill;
    }
}

// Pixels first..last of the line: scroll_fill_color outside the 320
// graphics pixels, the mode's fill colour inside, then a pending x-scroll
// gap.
void background_fill(int mode, int first, int last, unsigned fill)
{
    raster_state &r = vicii.raster;
    const int width = static_cast<int>(r.geometry->screen_width);
    if (first < 0)
        first = 0;
    if (last > width - 1)
        last = width - 1;
    if (first > last)
        return;
    const int origin = static_cast<int>(vicii.timing.border_width) + (r.xscroll & 7);
    const int end = origin + VICII_GFX_WIDTH;
    uint8_t *line = r.draw_ptr;
    fill_span(line, first, last < origin - 1 ? last : origin - 1, r.scroll_fill_color);
    fill_span(line, first > origin ? first : origin, last < end - 1 ? last : end - 1,
              static_cast<int>(fill));
    fill_span(line, first > end ? first : end, last, r.scroll_fill_color);

    const int n = r.scroll_fill_pixels;
    if (n > 0 && first >= origin && first < end) {
        const int x = first + 8;
        int k = (x - origin) >> 3;
        if (k > LAST_COLUMN)
            k = LAST_COLUMN;
        const int stop = n > width ? width - 1 : x + n - 1;
        fill_span(line, x, stop < width - 1 ? stop : width - 1,
                  static_cast<int>(gap_color(mode, k, fill)));
        r.scroll_fill_pixels = 0;
    }
}

template <int MODE> void draw_background(int first, int last)
{
    const unsigned fill = MODE >= VICII_MODE_ECM_MC_TEXT ? 0 : nibble(vicii.raster.background_color);
    background_fill(MODE, first, last, fill);
}

void draw_background_idle(int first, int last)
{
    const int width = static_cast<int>(vicii.raster.geometry->screen_width);
    if (first < 0)
        first = 0;
    if (last > width - 1)
        last = width - 1;
    fill_span(vicii.raster.draw_ptr, first, last, vicii.raster.idle_fill_color);
}

// ---- foreground pass (columns first..last, matrix read offset columns late) ----

void foreground_text(int first, int last, int offset)
{
    if (!clamp_columns(first, last))
        return;
    const uint8_t *chars = vicii.chargen_ptr + row_counter();
    const unsigned keep = cut_keep_bits();
    uint8_t *p = graphics_origin() + first * 8;
    uint8_t *mask = line_mask();
    for (int k = first; k <= last; k++, p += 8) {
        const int j = matrix_column(k, offset);
        const unsigned d = chars[vicii.matrix_line[j] * 8] & keep;
        put_hires_over(p, pixels_load(p), vicii.color_line[j] & 0x0f, d);
        mask[k] = static_cast<uint8_t>(d);
    }
}

void foreground_mc_text(int first, int last, int offset)
{
    if (!clamp_columns(first, last))
        return;
    const uint8_t *chars = vicii.chargen_ptr + row_counter();
    const unsigned keep = cut_keep_bits();
    const unsigned e1 = nibble(vicii.ext_color[0]), e2 = nibble(vicii.ext_color[1]);
    uint8_t *p = graphics_origin() + first * 8;
    uint8_t *mask = line_mask();
    for (int k = first; k <= last; k++, p += 8) {
        const int j = matrix_column(k, offset);
        const unsigned d = chars[vicii.matrix_line[j] * 8];
        const unsigned c = vicii.color_line[j] & 0x0f;
        if (c & 8) {
            put_multicolor_over(p, d, keep, e1, e2, c & 7);
            mask[k] = tables.multicolor_mask[d & keep] & keep;
        } else {
            put_hires_over(p, pixels_load(p), c, d & keep);
            mask[k] = static_cast<uint8_t>(d & keep);
        }
    }
}

void foreground_bitmap(int first, int last, int offset)
{
    if (!clamp_columns(first, last))
        return;
    const bitmap_view bitmap = line_bitmap(0xfff);
    uint8_t *p = graphics_origin() + first * 8;
    uint8_t *mask = line_mask();
    for (int k = first; k <= last; k++, p += 8) {
        const unsigned m = vicii.matrix_line[matrix_column(k, offset)];
        const unsigned d = bitmap.at(k);
        put_hires(p, m >> 4, m & 0x0f, d);
        mask[k] = static_cast<uint8_t>(d);
    }
}

void foreground_mc_bitmap(int first, int last, int offset)
{
    if (!clamp_columns(first, last))
        return;
    const bitmap_view bitmap = line_bitmap(0xfff);
    const unsigned keep = cut_keep_bits();
    uint8_t *p = graphics_origin() + first * 8;
    uint8_t *mask = line_mask();
    for (int k = first; k <= last; k++, p += 8) {
        const int j = matrix_column(k, offset);
        const unsigned m = vicii.matrix_line[j];
        const unsigned d = bitmap.at(k);
        put_multicolor_over(p, d, keep, m >> 4, m & 0x0f, vicii.color_line[j] & 0x0f);
        mask[k] = tables.multicolor_mask[d & keep] & keep;
    }
}

void foreground_ecm_text(int first, int last, int offset)
{
    if (!clamp_columns(first, last))
        return;
    const uint8_t *chars = vicii.chargen_ptr + row_counter();
    const unsigned keep = cut_keep_bits();
    const ecm_colors bg = line_ecm_colors();
    uint8_t *p = graphics_origin() + first * 8;
    uint8_t *mask = line_mask();
    for (int k = first; k <= last; k++, p += 8) {
        const int j = matrix_column(k, offset);
        const unsigned m = vicii.matrix_line[j];
        const unsigned d = chars[(m & 0x3f) * 8] & keep;
        // Background colour 0 is what the background pass drew already.
        const uint64_t under = m > 63 ? pixels_of(bg.c[m >> 6]) : pixels_load(p);
        put_hires_over(p, under, vicii.color_line[j] & 0x0f, d);
        mask[k] = static_cast<uint8_t>(d);
    }
}

void foreground_ecm_mc_text(int first, int last, int offset)
{
    if (!clamp_columns(first, last))
        return;
    const uint8_t *chars = vicii.chargen_ptr + row_counter();
    uint8_t *p = graphics_origin() + first * 8;
    uint8_t *mask = line_mask();
    for (int k = first; k <= last; k++, p += 8) {
        const int j = matrix_column(k, offset);
        const unsigned d = chars[(vicii.matrix_line[j] & 0x3f) * 8];
        pixels_store(p, 0);
        mask[k] = (vicii.color_line[j] & 8) ? tables.multicolor_mask[d] : static_cast<uint8_t>(d);
    }
}

void foreground_ecm_bitmap(int first, int last, int offset)
{
    if (!clamp_columns(first, last))
        return;
    const bitmap_view bitmap = line_bitmap(0x9ff);
    uint8_t *p = graphics_origin() + first * 8;
    uint8_t *mask = line_mask();
    for (int k = first; k <= last; k++, p += 8) {
        pixels_store(p, 0);
        mask[k] = static_cast<uint8_t>(bitmap.at(k));
    }
}

void foreground_ecm_mc_bitmap(int first, int last, int offset)
{
    if (!clamp_columns(first, last))
        return;
    const bitmap_view bitmap = line_bitmap(0x9ff);
    uint8_t *p = graphics_origin() + first * 8;
    uint8_t *mask = line_mask();
    for (int k = first; k <= last; k++, p += 8) {
        pixels_store(p, 0);
        mask[k] = tables.multicolor_mask[bitmap.at(k)];
    }
}

// The idle byte in colour 0. In multicolour bitmap mode it is read as bit
// pairs (the pairs other than 00 draw colour 0, as the whole-line drawer
// shows them); in every other mode its set bits are the foreground.
void foreground_idle(int first, int last, int offset)
{
    if (!clamp_columns(first, last))
        return;
    const unsigned idle = static_cast<unsigned>(vicii.idle_byte) & 0xff;
    const unsigned keep = cut_keep_bits();
    const bool pairs = (vicii.raster.video_mode & 7) == VICII_MODE_MC_BITMAP;
    const uint8_t m = pairs ? tables.multicolor_mask[idle & keep] & keep
                            : static_cast<uint8_t>(idle & keep);
    uint8_t *p = graphics_origin() + first * 8;
    uint8_t *mask = line_mask();
    for (int k = first; k <= last; k++, p += 8) {
        if (pairs)
            put_multicolor_over(p, idle, keep, 0, 0, 0);
        else
            put_hires_over(p, pixels_load(p), 0, idle & keep);
        mask[k] = m;
    }
}

typedef void (*foreground_fn)(int first, int last, int offset);

template <foreground_fn FOREGROUND> void draw_foreground(int first, int last)
{
    FOREGROUND(first, last, vicii.matrix_offset);
}

// A whole line with an x-scroll cut in force (the chip clears the cut before
// the line is finished, so only a stray value gets here): drawn as the two
// passes, which define what a cut column shows.
void line_in_passes(unsigned fill, foreground_fn foreground)
{
    uint8_t *p = graphics_origin();
    std::memset(p, static_cast<uint8_t>(fill), VICII_GFX_WIDTH);
    foreground(0, LAST_COLUMN, 0);
}

// ---- whole line -------------------------------------------------------------------

void draw_line_text(void)
{
    const unsigned bg = nibble(vicii.raster.background_color);
    if (vicii.raster.scroll_cut_bits > 0) {
        line_in_passes(bg, foreground_text);
        return;
    }
    const uint8_t *chars = vicii.chargen_ptr + row_counter();
    uint8_t *p = graphics_origin();
    uint8_t *mask = line_mask();
    for (int k = 0; k < COLUMNS; k++, p += 8) {
        const unsigned d = chars[vicii.matrix_line[k] * 8];
        put_hires(p, vicii.color_line[k] & 0x0f, bg, d);
        mask[k] = static_cast<uint8_t>(d);
    }
}

void draw_line_mc_text(void)
{
    const unsigned bg = nibble(vicii.raster.background_color);
    if (vicii.raster.scroll_cut_bits > 0) {
        line_in_passes(bg, foreground_mc_text);
        return;
    }
    const uint8_t *chars = vicii.chargen_ptr + row_counter();
    const unsigned e1 = nibble(vicii.ext_color[0]), e2 = nibble(vicii.ext_color[1]);
    const uint64_t bg_pixels = pixels_of(bg);
    uint8_t *p = graphics_origin();
    uint8_t *mask = line_mask();
    for (int k = 0; k < COLUMNS; k++, p += 8) {
        const unsigned d = chars[vicii.matrix_line[k] * 8];
        const unsigned c = vicii.color_line[k] & 0x0f;
        if (c & 8) {
            pixels_store(p, multicolor_pixels(d, bg_pixels, e1, e2, c & 7));
            mask[k] = tables.multicolor_mask[d];
        } else {
            put_hires(p, c, bg, d);
            mask[k] = static_cast<uint8_t>(d);
        }
    }
}

void draw_line_bitmap(void)
{
    // Mode 2 does not cut: every pixel of a column comes from its data.
    foreground_bitmap(0, LAST_COLUMN, 0);
}

void draw_line_mc_bitmap(void)
{
    const unsigned bg = nibble(vicii.raster.background_color);
    if (vicii.raster.scroll_cut_bits > 0) {
        line_in_passes(bg, foreground_mc_bitmap);
        return;
    }
    const bitmap_view bitmap = line_bitmap(0xfff);
    const uint64_t bg_pixels = pixels_of(bg);
    uint8_t *p = graphics_origin();
    uint8_t *mask = line_mask();
    for (int k = 0; k < COLUMNS; k++, p += 8) {
        const unsigned m = vicii.matrix_line[k];
        const unsigned d = bitmap.at(k);
        pixels_store(p, multicolor_pixels(d, bg_pixels, m >> 4, m & 0x0f,
                                          vicii.color_line[k] & 0x0f));
        mask[k] = tables.multicolor_mask[d];
    }
}

void draw_line_ecm_text(void)
{
    const ecm_colors bg = line_ecm_colors();
    if (vicii.raster.scroll_cut_bits > 0) {
        line_in_passes(bg.c[0], foreground_ecm_text);
        return;
    }
    const uint8_t *chars = vicii.chargen_ptr + row_counter();
    uint8_t *p = graphics_origin();
    uint8_t *mask = line_mask();
    for (int k = 0; k < COLUMNS; k++, p += 8) {
        const unsigned m = vicii.matrix_line[k];
        const unsigned d = chars[(m & 0x3f) * 8];
        put_hires(p, vicii.color_line[k] & 0x0f, bg.c[m >> 6], d);
        mask[k] = static_cast<uint8_t>(d);
    }
}

// Modes 5-7 neither cut nor read the matrix late in a whole line: all
// black, with the foreground of what the mode would have drawn.
void draw_line_ecm_mc_text(void)
{
    foreground_ecm_mc_text(0, LAST_COLUMN, 0);
}

void draw_line_ecm_bitmap(void)
{
    foreground_ecm_bitmap(0, LAST_COLUMN, 0);
}

void draw_line_ecm_mc_bitmap(void)
{
    foreground_ecm_mc_bitmap(0, LAST_COLUMN, 0);
}

// The 8 pixels and the mask byte of an idle column, which every column of
// an idle line repeats.
struct idle_column {
    uint64_t pixels;
    uint8_t mask;
};

idle_column idle_column_of(unsigned idle, unsigned video_mode, unsigned bg, unsigned fill)
{
    idle_column col;
    switch (video_mode & 7) {
    case VICII_MODE_TEXT:
    case VICII_MODE_MC_TEXT:
    case VICII_MODE_ECM_TEXT: {
        uint8_t px[8];
        put_hires(px, 0, fill & 0x0f, idle);
        col.pixels = pixels_load(px);
        col.mask = static_cast<uint8_t>(idle);
        break;
    }
    case VICII_MODE_MC_BITMAP:
        col.pixels = multicolor_pixels(idle, pixels_of(bg & 0x0f), 0, 0, 0);
        col.mask = tables.multicolor_mask[idle];
        break;
    default:
        col.pixels = 0;
        col.mask = static_cast<uint8_t>(idle);
        break;
    }
    return col;
}

void put_idle_columns(const idle_column &col, int first, int last, uint8_t *mask)
{
    uint8_t *p = graphics_origin() + first * 8;
    for (int k = first; k <= last; k++, p += 8) {
        pixels_store(p, col.pixels);
        mask[k] = col.mask;
    }
}

void draw_line_idle(void)
{
    raster_state &r = vicii.raster;
    if (r.scroll_cut_bits > 0) {
        line_in_passes(r.idle_fill_color, foreground_idle);
        return;
    }
    const idle_column col = idle_column_of(static_cast<unsigned>(vicii.idle_byte) & 0xff,
                                           r.video_mode, nibble(r.background_color),
                                           static_cast<unsigned>(r.idle_fill_color));
    put_idle_columns(col, 0, LAST_COLUMN, line_mask());
}

// ---- fill cache and draw cached, per mode ----------------------------------------
//
// A single value that differs makes the whole line count as changed; the
// per-column arrays narrow the range to the columns that differ.

// Text lines are the common case (the idle BASIC prompt is one): an
// unchanged line is found by comparing the line's bytes with the entry's
// whole (memcmp runs many bytes at a time) before any column is looked at.
int fill_cache_text(raster_line_cache_entry *e, int *first, int *last, int rewrite)
{
    uint8_t data[COLUMNS], colors[COLUMNS];
    line_char_bytes(data, 0xff);
    line_colors(colors);
    const uint8_t bg = static_cast<uint8_t>(nibble(vicii.raster.background_color));
    if (e->array[CACHE_A0][0] != bg || e->chip_word != charset_word()) {
        e->array[CACHE_A0][0] = bg;
        e->chip_word = charset_word();
        rewrite = 1;
    }
    if (!rewrite && std::memcmp(e->array[CACHE_A1], data, COLUMNS) == 0 &&
        std::memcmp(e->array[CACHE_A2], colors, COLUMNS) == 0)
        return 0;
    return cache_arrays(e, first, last, rewrite, {{CACHE_A1, data}, {CACHE_A2, colors}});
}

// Columns first..last (within the line) of a text line from the entry.
inline void text_columns(raster_line_cache_entry *e, int first, int last)
{
    const unsigned bg = e->array[CACHE_A0][0] & 0x0f;
    uint8_t *p = graphics_origin() + first * 8;
    uint8_t *mask = cached_mask(e);
    for (int k = first; k <= last; k++, p += 8) {
        const unsigned d = e->array[CACHE_A1][k];
        put_hires(p, e->array[CACHE_A2][k] & 0x0f, bg, d);
        mask[k] = static_cast<uint8_t>(d);
    }
}

void draw_cached_text(raster_line_cache_entry *e, int first, int last)
{
    if (clamp_columns(first, last))
        text_columns(e, first, last);
}

// A text line's drawing: the background's pixels and row of
// tables.color_flip, the entry's arrays, where the pixels and the mask go.
struct text_line {
    uint64_t under;
    unsigned bg;
    const uint64_t *flip;
    uint8_t *data, *colors;
    uint8_t *origin, *mask;

    uint64_t pixels(unsigned color, unsigned d) const
    {
        return under ^ (flip[color] & tables.bit_pixels[d]);
    }

    // The columns below are drawn from the entry, which holds the line's
    // bytes by then.
    void column(int k) const
    {
        pixels_store(origin + k * 8, pixels(colors[k], data[k]));
        mask[k] = data[k];
    }

    // Columns k..k+7, the mask in one store. Eight columns in one colour (a
    // screen in one colour is the common case) take that colour's ink row.
    void group(int k) const
    {
        const uint64_t c = pixels_load(colors + k);
        uint8_t *p = origin + k * 8;
        if (c == std::rotl(c, 8)) {
            const uint64_t *ink = tables.ink[(c & 0x0f) ^ bg];
            for (int i = 0; i < 8; i++)
                pixels_store(p + i * 8, under ^ ink[data[k + i]]);
        } else {
            for (int i = 0; i < 8; i++)
                pixels_store(p + i * 8, pixels(colors[k + i], data[k + i]));
        }
        pixels_store(mask + k, pixels_load(data + k));
    }

    // Columns lo..hi: whole groups through group, the columns around them
    // one by one.
    void draw(int lo, int hi) const
    {
        int k = lo;
        for (; k <= hi && (k & 7) != 0; k++)
            column(k);
        for (; k + 7 <= hi; k += 8)
            group(k);
        for (; k <= hi; k++)
            column(k);
    }

    // Columns k..k+7 of a line drawn whole, from the line's bytes as they
    // are read: each character byte goes to the entry and the pixels at
    // once (the mask is copied from the entry when the line is done).
    void fresh_group(int k, const uint8_t *chars) const
    {
        const uint8_t *codes = vicii.matrix_line + k;
        const uint64_t c = pixels_load(vicii.color_line + k) & LOW_NIBBLES;
        pixels_store(colors + k, c);
        uint8_t *p = origin + k * 8;
        const bool one_color = c == std::rotl(c, 8);
        const uint64_t code_word = pixels_load(codes);
        if (code_word == std::rotl(code_word, 8)) {
            // A run of one code (a row of spaces) has one character byte.
            const unsigned d = chars[size_t{codes[0]} * 8];
            pixels_store(data + k, EVERY_PIXEL * d);
            if (one_color) {
                const uint64_t px = under ^ tables.ink[(c & 0x0f) ^ bg][d];
                for (int i = 0; i < 8; i++)
                    pixels_store(p + i * 8, px);
            } else {
                for (int i = 0; i < 8; i++)
                    pixels_store(p + i * 8, pixels(colors[k + i], d));
            }
        } else if (one_color) {
            const uint64_t *ink = tables.ink[(c & 0x0f) ^ bg];
            for (int i = 0; i < 8; i++) {
                const uint8_t d = chars[size_t{codes[i]} * 8];
                data[k + i] = d;
                pixels_store(p + i * 8, under ^ ink[d]);
            }
        } else {
            for (int i = 0; i < 8; i++) {
                const uint8_t d = chars[size_t{codes[i]} * 8];
                data[k + i] = d;
                pixels_store(p + i * 8, pixels(colors[k + i], d));
            }
        }
    }
};

// The character bytes of columns k..k+7 as a word. Eight equal codes (a run
// of spaces) need one character byte; other groups are read into data
// straight away (its old bytes are in hand, and the bytes read are kept
// there in any case once they differ).
inline uint64_t text_read_group(uint8_t *data, const uint8_t *chars, int k)
{
    const uint8_t *codes = vicii.matrix_line + k;
    const uint64_t code_word = pixels_load(codes);
    if (code_word == std::rotl(code_word, 8))
        return EVERY_PIXEL * chars[size_t{codes[0]} * 8];
    for (int i = 0; i < 8; i++)
        data[k + i] = chars[size_t{codes[i]} * 8];
    return pixels_load(data + k);
}

inline text_line text_line_of(raster_line_cache_entry *e, unsigned bg)
{
    return {pixels_of(bg), bg, tables.color_flip[bg], e->array[CACHE_A1], e->array[CACHE_A2],
            graphics_origin(), cached_mask(e)};
}

// Fill cache and draw cached of a text line without the copies between
// them. A line drawn whole goes from its bytes to the entry and the pixels
// in one pass. Otherwise the character and colour bytes of 8 columns at a
// time are compared as words with the entry's, a group that differs is
// kept, and then the columns from the first to the last difference are
// drawn from the entry.
int fill_draw_text(raster_line_cache_entry *e, int *first, int *last, int rewrite)
{
    const uint8_t bg = static_cast<uint8_t>(nibble(vicii.raster.background_color));
    if (e->array[CACHE_A0][0] != bg || e->chip_word != charset_word()) {
        e->array[CACHE_A0][0] = bg;
        e->chip_word = charset_word();
        rewrite = 1;
    }
    const uint8_t *chars = vicii.chargen_ptr + row_counter();
    uint8_t *data = e->array[CACHE_A1], *colors = e->array[CACHE_A2];
    if (rewrite) {
        const text_line line = text_line_of(e, bg);
        for (int k = 0; k < COLUMNS; k += 8)
            line.fresh_group(k, chars);
        std::memcpy(line.mask, data, COLUMNS);
        return cache_whole_line(first, last);
    }
    // The first and the last group that differ, and their differences.
    int lo_k = -1, hi_k = 0;
    uint64_t lo_diff = 0, hi_diff = 0;
    for (int k = 0; k < COLUMNS; k += 8) {
        const uint64_t old_d = pixels_load(data + k);
        const uint64_t d = text_read_group(data, chars, k);
        const uint64_t c = pixels_load(vicii.color_line + k) & LOW_NIBBLES;
        const uint64_t diff = (d ^ old_d) | (c ^ pixels_load(colors + k));
        if (diff == 0)
            continue;
        pixels_store(data + k, d);
        pixels_store(colors + k, c);
        if (lo_k < 0) {
            lo_k = k;
            lo_diff = diff;
        }
        hi_k = k;
        hi_diff = diff;
    }
    if (lo_k < 0)
        return 0;
    const int lo = lo_k + diff_first_byte(lo_diff), hi = hi_k + diff_last_byte(hi_diff);
    text_line_of(e, bg).draw(lo, hi);
    if (lo < *first)
        *first = lo;
    if (hi > *last)
        *last = hi;
    return 1;
}

int fill_cache_mc_text(raster_line_cache_entry *e, int *first, int *last, int rewrite)
{
    uint8_t data[COLUMNS], colors[COLUMNS];
    line_char_bytes(data, 0xff);
    line_colors(colors);
    const uint8_t bg = static_cast<uint8_t>(nibble(vicii.raster.background_color));
    const uint8_t e1 = static_cast<uint8_t>(nibble(vicii.ext_color[0]));
    const uint8_t e2 = static_cast<uint8_t>(nibble(vicii.ext_color[1]));
    if (e->array[CACHE_A0][0] != bg || e->array[CACHE_A2][0] != e1 ||
        e->array[CACHE_A2][1] != e2 || e->chip_word != charset_word()) {
        e->array[CACHE_A0][0] = bg;
        e->array[CACHE_A2][0] = e1;
        e->array[CACHE_A2][1] = e2;
        e->chip_word = charset_word();
        rewrite = 1;
    }
    return cache_arrays(e, first, last, rewrite, {{CACHE_A1, data}, {CACHE_A4, colors}});
}

void draw_cached_mc_text(raster_line_cache_entry *e, int first, int last)
{
    if (!clamp_columns(first, last))
        return;
    const unsigned bg = e->array[CACHE_A0][0] & 0x0f;
    const unsigned e1 = e->array[CACHE_A2][0] & 0x0f, e2 = e->array[CACHE_A2][1] & 0x0f;
    const uint64_t bg_pixels = pixels_of(bg);
    uint8_t *p = graphics_origin() + first * 8;
    uint8_t *mask = cached_mask(e);
    for (int k = first; k <= last; k++, p += 8) {
        const unsigned d = e->array[CACHE_A1][k];
        const unsigned c = e->array[CACHE_A4][k] & 0x0f;
        if (c & 8) {
            pixels_store(p, multicolor_pixels(d, bg_pixels, e1, e2, c & 7));
            mask[k] = tables.multicolor_mask[d];
        } else {
            put_hires(p, c, bg, d);
            mask[k] = static_cast<uint8_t>(d);
        }
    }
}

// Modes 2 and 6 keep the matrix bytes and the bitmap bytes (mode 6 with the
// ECM addressing).
int fill_cache_bitmap_arrays(raster_line_cache_entry *e, int *first, int *last, int rewrite,
                             unsigned index_mask)
{
    uint8_t data[COLUMNS];
    line_bitmap_bytes(data, index_mask);
    return cache_arrays(e, first, last, rewrite, {{CACHE_A0, vicii.matrix_line}, {CACHE_A1, data}});
}

int fill_cache_bitmap(raster_line_cache_entry *e, int *first, int *last, int rewrite)
{
    return fill_cache_bitmap_arrays(e, first, last, rewrite, 0xfff);
}

void draw_cached_bitmap(raster_line_cache_entry *e, int first, int last)
{
    if (!clamp_columns(first, last))
        return;
    uint8_t *p = graphics_origin() + first * 8;
    uint8_t *mask = cached_mask(e);
    for (int k = first; k <= last; k++, p += 8) {
        const unsigned m = e->array[CACHE_A0][k];
        const unsigned d = e->array[CACHE_A1][k];
        put_hires(p, m >> 4, m & 0x0f, d);
        mask[k] = static_cast<uint8_t>(d);
    }
}

// Modes 3 and 7 keep the same arrays: matrix nibbles, colours, bitmap bytes.
int fill_cache_mc_bitmap_arrays(raster_line_cache_entry *e, int *first, int *last,
                                int rewrite, unsigned index_mask)
{
    uint8_t high[COLUMNS], low[COLUMNS], colors[COLUMNS], data[COLUMNS];
    line_matrix_nibbles(high, low);
    line_colors(colors);
    line_bitmap_bytes(data, index_mask);
    return cache_arrays(e, first, last, rewrite,
                        {{CACHE_A2, high}, {CACHE_A3, low}, {CACHE_A4, colors}, {CACHE_A1, data}});
}

int fill_cache_mc_bitmap(raster_line_cache_entry *e, int *first, int *last, int rewrite)
{
    const uint8_t bg = static_cast<uint8_t>(nibble(vicii.raster.background_color));
    if (e->array[CACHE_A0][0] != bg) {
        e->array[CACHE_A0][0] = bg;
        rewrite = 1;
    }
    return fill_cache_mc_bitmap_arrays(e, first, last, rewrite, 0xfff);
}

void draw_cached_mc_bitmap(raster_line_cache_entry *e, int first, int last)
{
    if (!clamp_columns(first, last))
        return;
    const uint64_t bg_pixels = pixels_of(e->array[CACHE_A0][0] & 0x0f);
    uint8_t *p = graphics_origin() + first * 8;
    uint8_t *mask = cached_mask(e);
    for (int k = first; k <= last; k++, p += 8) {
        const unsigned d = e->array[CACHE_A1][k];
        pixels_store(p, multicolor_pixels(d, bg_pixels, e->array[CACHE_A2][k] & 0x0f,
                                          e->array[CACHE_A3][k] & 0x0f,
                                          e->array[CACHE_A4][k] & 0x0f));
        mask[k] = tables.multicolor_mask[d];
    }
}

// Modes 4 and 5 keep character data of code and 0x3F, matrix bits 6-7 and
// colours; mode 4 also the four background colours.
int fill_cache_ecm_text_arrays(raster_line_cache_entry *e, int *first, int *last, int rewrite)
{
    uint8_t data[COLUMNS], bits[COLUMNS], colors[COLUMNS];
    line_char_bytes(data, 0x3f);
    line_matrix_ecm_bits(bits);
    line_colors(colors);
    if (e->chip_word != charset_word()) {
        e->chip_word = charset_word();
        rewrite = 1;
    }
    return cache_arrays(e, first, last, rewrite,
                        {{CACHE_A1, data}, {CACHE_A4, bits}, {CACHE_A2, colors}});
}

int fill_cache_ecm_text(raster_line_cache_entry *e, int *first, int *last, int rewrite)
{
    const ecm_colors bg = line_ecm_colors();
    for (int i = 0; i < 4; i++)
        if (e->array[CACHE_A3][i] != bg.c[i]) {
            e->array[CACHE_A3][i] = static_cast<uint8_t>(bg.c[i]);
            rewrite = 1;
        }
    return fill_cache_ecm_text_arrays(e, first, last, rewrite);
}

void draw_cached_ecm_text(raster_line_cache_entry *e, int first, int last)
{
    if (!clamp_columns(first, last))
        return;
    const uint8_t *bg = e->array[CACHE_A3];
    uint8_t *p = graphics_origin() + first * 8;
    uint8_t *mask = cached_mask(e);
    for (int k = first; k <= last; k++, p += 8) {
        const unsigned d = e->array[CACHE_A1][k];
        put_hires(p, e->array[CACHE_A2][k] & 0x0f, bg[e->array[CACHE_A4][k] & 3] & 0x0f, d);
        mask[k] = static_cast<uint8_t>(d);
    }
}

int fill_cache_ecm_mc_text(raster_line_cache_entry *e, int *first, int *last, int rewrite)
{
    return fill_cache_ecm_text_arrays(e, first, last, rewrite);
}

// Modes 5-7 draw black; they differ only in their foreground bits.
template <class MaskOf>
inline void draw_cached_black(raster_line_cache_entry *e, int first, int last, MaskOf mask_of)
{
    if (!clamp_columns(first, last))
        return;
    uint8_t *p = graphics_origin() + first * 8;
    uint8_t *mask = cached_mask(e);
    for (int k = first; k <= last; k++, p += 8) {
        pixels_store(p, 0);
        mask[k] = mask_of(k);
    }
}

void draw_cached_ecm_mc_text(raster_line_cache_entry *e, int first, int last)
{
    draw_cached_black(e, first, last, [e](int k) {
        const unsigned d = e->array[CACHE_A1][k];
        return (e->array[CACHE_A2][k] & 8) ? tables.multicolor_mask[d] : static_cast<uint8_t>(d);
    });
}

int fill_cache_ecm_bitmap(raster_line_cache_entry *e, int *first, int *last, int rewrite)
{
    return fill_cache_bitmap_arrays(e, first, last, rewrite, 0x9ff);
}

void draw_cached_ecm_bitmap(raster_line_cache_entry *e, int first, int last)
{
    draw_cached_black(e, first, last, [e](int k) { return e->array[CACHE_A1][k]; });
}

int fill_cache_ecm_mc_bitmap(raster_line_cache_entry *e, int *first, int *last, int rewrite)
{
    return fill_cache_mc_bitmap_arrays(e, first, last, rewrite, 0x9ff);
}

void draw_cached_ecm_mc_bitmap(raster_line_cache_entry *e, int first, int last)
{
    draw_cached_black(e, first, last,
                      [e](int k) { return tables.multicolor_mask[e->array[CACHE_A1][k]]; });
}

// Idle: one byte repeated over the line, so any change redraws all of it.
int fill_cache_idle(raster_line_cache_entry *e, int *first, int *last, int rewrite)
{
    const raster_state &r = vicii.raster;
    const uint8_t now[4] = {static_cast<uint8_t>(vicii.idle_byte),
                            static_cast<uint8_t>(nibble(r.background_color)),
                            static_cast<uint8_t>(r.idle_fill_color),
                            static_cast<uint8_t>(r.video_mode & 7)};
    if (!rewrite && e->array[CACHE_A1][0] == now[0] && e->array[CACHE_A2][0] == now[1] &&
        e->array[CACHE_A2][1] == now[2] && e->array[CACHE_A2][2] == now[3])
        return 0;
    e->array[CACHE_A1][0] = now[0];
    std::memcpy(e->array[CACHE_A2], now + 1, 3);
    return cache_whole_line(first, last);
}

void draw_cached_idle(raster_line_cache_entry *e, int first, int last)
{
    if (!clamp_columns(first, last))
        return;
    const idle_column col = idle_column_of(e->array[CACHE_A1][0], e->array[CACHE_A2][2],
                                           e->array[CACHE_A2][0], e->array[CACHE_A2][1]);
    put_idle_columns(col, first, last, cached_mask(e));
}

// ---- the mode table -----------------------------------------------------------------

const raster_modes_entry mode_entries[VICII_MODE_COUNT] = {
    {fill_cache_text, draw_cached_text, draw_line_text,
     draw_background<VICII_MODE_TEXT>, draw_foreground<foreground_text>, fill_draw_text},
    {fill_cache_mc_text, draw_cached_mc_text, draw_line_mc_text,
     draw_background<VICII_MODE_MC_TEXT>, draw_foreground<foreground_mc_text>, nullptr},
    {fill_cache_bitmap, draw_cached_bitmap, draw_line_bitmap,
     draw_background<VICII_MODE_BITMAP>, draw_foreground<foreground_bitmap>, nullptr},
    {fill_cache_mc_bitmap, draw_cached_mc_bitmap, draw_line_mc_bitmap,
     draw_background<VICII_MODE_MC_BITMAP>, draw_foreground<foreground_mc_bitmap>, nullptr},
    {fill_cache_ecm_text, draw_cached_ecm_text, draw_line_ecm_text,
     draw_background<VICII_MODE_ECM_TEXT>, draw_foreground<foreground_ecm_text>, nullptr},
    {fill_cache_ecm_mc_text, draw_cached_ecm_mc_text, draw_line_ecm_mc_text,
     draw_background<VICII_MODE_ECM_MC_TEXT>, draw_foreground<foreground_ecm_mc_text>, nullptr},
    {fill_cache_ecm_bitmap, draw_cached_ecm_bitmap, draw_line_ecm_bitmap,
     draw_background<VICII_MODE_ECM_BITMAP>, draw_foreground<foreground_ecm_bitmap>, nullptr},
    {fill_cache_ecm_mc_bitmap, draw_cached_ecm_mc_bitmap, draw_line_ecm_mc_bitmap,
     draw_background<VICII_MODE_ECM_MC_BITMAP>, draw_foreground<foreground_ecm_mc_bitmap>, nullptr},
    {fill_cache_idle, draw_cached_idle, draw_line_idle, draw_background_idle,
     draw_foreground<foreground_idle>, nullptr},
};

// The order in which the chip has always registered its modes.
constexpr unsigned registration_order[VICII_MODE_COUNT] = {0, 1, 2, 3, 4, 8, 5, 6, 7};

} // namespace

void vicii_draw_init(void)
{
    if (!tables_built)
        draw_build_tables();
    raster_mode_table *table = vicii.raster.modes;
    if (!table)
        return;
    for (unsigned mode : registration_order) {
        const raster_modes_entry &m = mode_entries[mode];
        raster_modes_set(table, mode, m.fill_cache, m.draw_cached, m.draw_line,
                         m.draw_background, m.draw_foreground);
        if (m.fill_draw)
            raster_modes_set_fill_draw(table, mode, m.fill_draw);
    }
    raster_modes_set_idle_mode(table, VICII_MODE_IDLE);
}

const raster_modes_entry *vicii_draw_mode_entry(unsigned mode)
{
    return mode < VICII_MODE_COUNT ? &mode_entries[mode] : nullptr;
}
